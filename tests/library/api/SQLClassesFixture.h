// The compiled SQL classes as application content uses them on a headless
// player: connections, statements and Responders made through their class
// objects, members called late-bound as content calls them, database files
// as File objects in the fixture's temporary folder, and a journal of what
// reaches content (events, responder calls) pumped in from the worker of an
// asynchronous connection.
#pragma once

#include "tests/library/api/DesktopClassesFixture.h"

#include "tests/api/net/AnswerFunction.h"
#include "tests/support/foundation/SqliteTool.h"

#include "api.ids.h"
#include "player/foundation/platform/ASyncManager.h"
#include "storage/sql/SQLConnectionObject.h"
#include "storage/sql/SQLStatementObject.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

class SQLClassesFixture : public DesktopClassesFixture {
protected:
    using DesktopClassesFixture::text;
    using EventClassesFixture::text;

    static constexpr int32_t kConnectionClassId = int32_t(aot::api::SQLConnection::kClassIndex);
    static constexpr int32_t kStatementClassId = int32_t(aot::api::SQLStatement::kClassIndex);

    void SetUp() override
    {
        DesktopClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The classes install the reader of real Responders when none is.
        SQLConnectionObject::setResponderFunctionReader(nullptr);
    }
    void TearDown() override
    {
        AnswerFunction::behaviours().clear();
        DesktopClassesFixture::TearDown();
        SQLConnectionObject::setResponderFunctionReader(nullptr);
    }

    // ---- Objects as content makes them
    ScriptObject* newAs(CodeContext* context, int32_t classId, std::initializer_list<Atom> args = {})
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr) << "class id " << classId;
        return constructAs(context, cls, args);
    }
    // new <the API class of the qualified name>(args...) as the context's
    // content.
    ScriptObject* newNamedAs(CodeContext* context, const std::string& qualifiedName,
                             std::initializer_list<Atom> args = {})
    {
        ClassClosure* cls = classNamed(qualifiedName);
        EXPECT_NE(cls, nullptr) << qualifiedName;
        return constructAs(context, cls, args);
    }
    // The API class of a qualified name held anywhere (apiClassNamed keeps
    // the text it is given as a constant string).
    ClassClosure* classNamed(const std::string& qualifiedName)
    {
        Atom found = kUndefinedAtom;
        lastError = raised([&] {
            found = toplevel->resolveDefinitionByName(
                toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                core->internString(core->newStringFromUtf8CString(qualifiedName.c_str())));
        });
        return isNonNullObject(found) ? dynamic_cast<ClassClosure*>(atomToObject(found)) : nullptr;
    }
    ScriptObject* constructAs(CodeContext* context, ClassClosure* cls, std::initializer_list<Atom> args)
    {
        if (!cls)
            return nullptr;
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        Atom made = kNullObjectAtom;
        lastError = runAs(context, [&] { made = cls->construct(int32_t(args.size()), argv.data()); });
        return isNonNullObject(made) ? keep(atomToObject(made)) : nullptr;
    }
    SQLConnectionObject* newConnection()
    {
        auto* made = static_cast<SQLConnectionObject*>(newAs(applicationCode, kConnectionClassId));
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return made;
    }
    SQLStatementObject* newStatement(SQLConnectionObject* connection, const char* sql = nullptr)
    {
        auto* made = static_cast<SQLStatementObject*>(newAs(applicationCode, kStatementClassId));
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        if (!made)
            return nullptr;
        if (connection) {
            EXPECT_FALSE(set(made, "sqlConnection", connection->toAtom()).raised);
        }
        if (sql) {
            EXPECT_FALSE(set(made, "text", text(sql)).raised);
        }
        return made;
    }
    // A File of the temporary folder (the database file need not exist).
    Atom fileAtom(const std::string& name)
    {
        ScriptObject* made = newAs(applicationCode, kFileClassId, {text(path(name))});
        EXPECT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        return made ? made->toAtom() : kNullObjectAtom;
    }
    // A Responder whose functions write "name result ..." and "name status
    // ..." into the journal.
    Atom responder(const std::string& name)
    {
        AnswerFunction* result = recorder(name + " result ");
        AnswerFunction* status = recorder(name + " status ");
        ScriptObject* made = newNamedAs(applicationCode, "zinth.net.Responder", {result->toAtom(), status->toAtom()});
        EXPECT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        return made ? made->toAtom() : kNullObjectAtom;
    }
    // A function that journals what it receives after the prefix.
    AnswerFunction* recorder(const std::string& prefix)
    {
        return running([this, prefix](Atom value) { journal.push_back(prefix + describe(value)); });
    }
    // A function that hands its first argument to the behaviour.
    AnswerFunction* running(std::function<void(Atom value)> behaviour)
    {
        m_behaviours.push_back(std::make_unique<AnswerFunction::Behaviour>(
            [behaviour](Atom, const std::vector<Atom>& arguments) {
                behaviour(arguments.empty() ? kUndefinedAtom : arguments[0]);
                return kUndefinedAtom;
            }));
        return keep(AnswerFunction::make(toplevel, m_behaviours.back().get()));
    }
    // Journals each event of the types dispatched on the target.
    void listenFor(ScriptObject* target, std::initializer_list<const char*> types)
    {
        AnswerFunction* function = recorder("");
        for (const char* type : types)
            EXPECT_FALSE(callAs(target, "addEventListener", {text(type), function->toAtom()}).raised) << type;
    }

    // ---- Members as content calls them
    Raised callAs(ScriptObject* object, const char* name, const std::vector<Atom>& args = {})
    {
        lastError = asApplication([&] { lastResult = invoke(object, name, args); });
        return lastError;
    }
    Atom get(ScriptObject* object, const char* name)
    {
        Atom value = kUndefinedAtom;
        lastError = asApplication([&] { value = toplevel->getPublicProperty(object, name); });
        EXPECT_FALSE(lastError.raised) << name << ": " << lastError.className << " " << lastError.id;
        return value;
    }
    Raised set(ScriptObject* object, const char* name, Atom value)
    {
        lastError = asApplication([&] { toplevel->setPublicProperty(object, name, value); });
        return lastError;
    }
    std::string getText(ScriptObject* object, const char* name) { return printed(get(object, name)); }
    // The error a call raises as "Class id" ("none" when it raises nothing).
    static std::string errorOf(const Raised& r)
    {
        return r.raised ? r.className + " " + std::to_string(r.id) : std::string("none");
    }

    // An event as its type ("error <errorID>" for an error event), a
    // SQLResult as "rows N complete|more", an SQLError as "SQLError <errorID>",
    // a schema result as "schema"; anything else printed.
    std::string describe(Atom value)
    {
        if (!isNonNullObject(value))
            return printed(value);
        ScriptObject* object = atomToObject(value);
        const std::string className = text(object->traits()->name());
        if (auto* event = dynamic_cast<EventObject*>(object)) {
            const std::string type = text(event->get_type());
            if (type == "error")
                return "error " + printed(toplevel->getPublicProperty(
                                      atomToObject(toplevel->getPublicProperty(object, "error")), "errorID"));
            return type;
        }
        if (className == "SQLResult") {
            const Atom data = toplevel->getPublicProperty(object, "data");
            const uint32_t rows = isNonNullObject(data) ? static_cast<ArrayObject*>(atomToObject(data))->getLength() : 0;
            const bool complete = toplevel->getPublicProperty(object, "complete") == kTrueAtom;
            return "rows " + std::to_string(rows) + (complete ? " complete" : " more");
        }
        if (className == "SQLError")
            return "SQLError " + printed(toplevel->getPublicProperty(object, "errorID"));
        if (className == "SQLSchemaResult")
            return "schema";
        return printed(value);
    }

    // Pumps the player's messages until the journal holds count entries.
    bool settle(size_t count, int seconds = 30)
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

    std::vector<std::string> journal;
    Atom lastResult = kUndefinedAtom;

private:
    std::vector<std::unique_ptr<AnswerFunction::Behaviour>> m_behaviours;
};

}  // namespace tolvane
