// A headless player with the API block for the script object of
// SQLConnection: connections made through their class as application
// content, File references into the fixture's temporary folder, listeners
// and responder functions that write what reaches them into a journal, and
// the player's message pump run until the asynchronous completions are in.
#pragma once

#include "library/api/data/SQLConnectionReferences.h"
#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/SQLConnectionObject.h"
#include "storage/sql/engine/SQLEngine.h"
#include "tests/api/desktop/DesktopFixture.h"
#include "tests/support/foundation/SqliteTool.h"
#include "vm/objects/FunctionObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tolvane {
namespace sql_script_test {

// A Function whose call hands the test its first argument.
class SQLValueFunction final : public FunctionObject {
public:
    using Behaviour = std::function<void(Atom value)>;

    SQLValueFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}

    static SQLValueFunction* make(Toplevel* toplevel, Behaviour* behaviour)
    {
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<SQLValueFunction>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        behaviours()[f] = behaviour;
        return f;
    }
    Atom call(int32_t argc, Atom* argv) override
    {
        const auto found = behaviours().find(this);
        if (found != behaviours().end())
            (*found->second)(argc >= 1 ? argv[1] : kUndefinedAtom);
        return kUndefinedAtom;
    }
    static std::unordered_map<const SQLValueFunction*, Behaviour*>& behaviours()
    {
        static std::unordered_map<const SQLValueFunction*, Behaviour*> table;
        return table;
    }
};

// The responder functions as the test's stand-in responders carry them: a
// plain object with "result" and "status" properties.
inline ScriptObject* readTestResponder(ScriptObject* responder, bool status)
{
    auto* tl = static_cast<PlayerToplevel*>(responder->toplevel());
    const Atom function = tl->getPublicProperty(responder, status ? "status" : "result");
    return isNonNullObject(function) ? atomToObject(function) : nullptr;
}

class SQLScriptFixture : public DesktopFixture {
protected:
    static constexpr int32_t kSQLConnectionClassId = 378;

    void SetUp() override
    {
        DesktopFixture::SetUp();
        if (HasFatalFailure())
            return;
        SQLConnectionObject::setResponderFunctionReader(readTestResponder);
        m_record = [this](Atom value) { journal.push_back(describe(value)); };
    }
    void TearDown() override
    {
        SQLConnectionObject::setResponderFunctionReader(nullptr);
        SQLValueFunction::behaviours().clear();
        DesktopFixture::TearDown();
    }

    SQLConnectionObject* connection()
    {
        SQLConnectionObject* made = nullptr;
        const Thrown thrown = runAsApplication([&] {
            made = static_cast<SQLConnectionObject*>(
                toplevel->constructWithSignature(toplevel->resolveClassById(kSQLConnectionClassId), ""));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        return made ? keep(made) : nullptr;
    }

    // A function that writes what it receives into the journal.
    SQLValueFunction* recorder() { return SQLValueFunction::make(toplevel, &m_record); }
    // Listens for each type on the connection with the journal's recorder.
    void listen(SQLConnectionObject* connection, std::initializer_list<const char*> types)
    {
        SQLValueFunction* function = recorder();
        for (const char* type : types)
            ASSERT_FALSE(runAsApplication([&] { connection->addEventListener(str(type), function, false, 0, false); })
                             .raised);
    }
    // A stand-in responder whose functions journal with a prefix.
    ScriptObject* responder(const std::string& name)
    {
        auto* behaviourResult = new SQLValueFunction::Behaviour(
            [this, name](Atom value) { journal.push_back(name + " result " + describe(value)); });
        auto* behaviourStatus = new SQLValueFunction::Behaviour(
            [this, name](Atom value) { journal.push_back(name + " status " + describe(value)); });
        m_owned.emplace_back(behaviourResult);
        m_owned.emplace_back(behaviourStatus);
        ScriptObject* object = keep(toplevel->objectClass->newScriptObjectInstance());
        toplevel->setPublicProperty(object, "result", SQLValueFunction::make(toplevel, behaviourResult)->toAtom());
        toplevel->setPublicProperty(object, "status", SQLValueFunction::make(toplevel, behaviourStatus)->toAtom());
        return object;
    }

    // An event as "type", an error event as "error <id> <operation> <detailID>",
    // an SQLError as "SQLError <id> <operation> <detailID>", an update event
    // as "type table rowID".
    std::string describe(Atom value)
    {
        if (!isNonNullObject(value))
            return "null";
        ScriptObject* object = atomToObject(value);
        if (auto* event = dynamic_cast<EventObject*>(object)) {
            const std::string type = text(event->get_type());
            if (type == "error")
                return "error " + describeError(toplevel->getPublicProperty(object, "error"));
            if (type == "insert" || type == "update" || type == "delete")
                return type + " " + text(toplevel->getPublicProperty(object, "table")) + " " +
                       text(toplevel->getPublicProperty(object, "rowID"));
            return type;
        }
        return "SQLError " + describeError(value);
    }
    std::string describeError(Atom error)
    {
        if (!isNonNullObject(error))
            return "null";
        ScriptObject* object = atomToObject(error);
        return text(toplevel->getPublicProperty(object, "errorID")) + " " +
               text(toplevel->getPublicProperty(object, "operation")) + " " +
               text(toplevel->getPublicProperty(object, "detailID"));
    }

    Atom fileAtom(const std::string& name) { return fileIn(name)->toAtom(); }

    // ---- Natives as the compiled class calls them
    Thrown open(SQLConnectionObject* c, Atom reference, const char* mode = "create", int32_t pageSize = 1024,
                bool autoCompact = false)
    {
        return runAsApplication([&] {
            SQLConnectionReferences::internalOpen(c, reference, mode ? str(mode) : nullptr, autoCompact, pageSize,
                                                  nullptr);
        });
    }
    Thrown openAsync(SQLConnectionObject* c, Atom reference, const char* mode = "create",
                     ScriptObject* responder = nullptr, int32_t pageSize = 1024)
    {
        return runAsApplication([&] {
            SQLConnectionReferences::internalOpenAsync(c, reference, mode ? str(mode) : nullptr, responder, false,
                                                       pageSize, nullptr);
        });
    }
    Thrown call(const std::function<void()>& body) { return runAsApplication(body); }

    // Pumps the player's messages until the journal holds count entries (at
    // most the seconds given).
    bool settle(size_t count, int seconds = 10)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (journal.size() < count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            player->asyncManager()->pump(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The first column of the first row of a query on the connection's own
    // handle ("" without one).
    static std::string firstText(SQLConnectionObject* c, const char* sql)
    {
        std::string value;
        bool hadRow = false;
        SQLDatabase* database = c->connectionDatabase();
        if (!database || database->queryText(sql, &value, &hadRow) != kSQLOk || !hadRow)
            return std::string();
        return value;
    }

    // The sqlite3 command-line tool on a file (tests/support's).
    static bool sqliteToolInstalled() { return testsupport::sqliteToolInstalled(); }
    static constexpr const char* kNoSqliteTool = testsupport::kNoSqliteTool;
    static std::string sqliteTool(const std::string& file, const std::string& sql)
    {
        return testsupport::sqliteTool(file, sql);
    }

    std::vector<std::string> journal;

private:
    SQLValueFunction::Behaviour m_record;
    std::vector<std::unique_ptr<SQLValueFunction::Behaviour>> m_owned;
};

}  // namespace sql_script_test
}  // namespace tolvane
