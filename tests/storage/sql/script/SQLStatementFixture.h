// The script fixture with SQLStatement objects: statements made through
// their class as application content and given a connection, responders
// that keep the results and errors they receive, parameters objects, and
// execute and next called as the compiled class calls the natives.
#pragma once

#include "tests/storage/sql/script/SQLScriptFixture.h"

#include "storage/sql/SQLStatementObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tolvane {
namespace sql_script_test {

class SQLStatementFixture : public SQLScriptFixture {
protected:
    static constexpr int32_t kSQLStatementClassId = 379;

    // What a statement's responder received.
    struct Outcome {
        std::vector<ScriptObject*> results;
        std::vector<ScriptObject*> errors;
    };

    SQLStatementObject* statement(SQLConnectionObject* c)
    {
        SQLStatementObject* made = nullptr;
        const Thrown thrown = runAsApplication([&] {
            made = static_cast<SQLStatementObject*>(
                toplevel->constructWithSignature(toplevel->resolveClassById(kSQLStatementClassId), ""));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        if (!made)
            return nullptr;
        keep(made);
        made->set_sqlConnection(c);
        return made;
    }

    // Keeps the object alive for the rest of the test (in one kept array).
    ScriptObject* hold(ScriptObject* object)
    {
        if (!m_held) {
            auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
            m_held = keep(arrays->newArray(0));
        }
        Atom value = object->toAtom();
        m_held->push(&value, 1);
        return object;
    }

    // A responder whose result and status functions keep what they receive.
    ScriptObject* catcher(Outcome* outcome)
    {
        auto* onResult = new SQLValueFunction::Behaviour([this, outcome](Atom value) {
            outcome->results.push_back(isNonNullObject(value) ? hold(atomToObject(value)) : nullptr);
        });
        auto* onStatus = new SQLValueFunction::Behaviour([this, outcome](Atom value) {
            outcome->errors.push_back(isNonNullObject(value) ? hold(atomToObject(value)) : nullptr);
        });
        m_behaviours.emplace_back(onResult);
        m_behaviours.emplace_back(onStatus);
        ScriptObject* object = hold(toplevel->objectClass->newScriptObjectInstance());
        toplevel->setPublicProperty(object, "result", SQLValueFunction::make(toplevel, onResult)->toAtom());
        toplevel->setPublicProperty(object, "status", SQLValueFunction::make(toplevel, onStatus)->toAtom());
        return object;
    }

    // A parameters object with the values under their keys.
    ScriptObject* params(std::initializer_list<std::pair<const char*, Atom>> values)
    {
        ScriptObject* object = hold(toplevel->objectClass->newScriptObjectInstance());
        for (const auto& [key, value] : values)
            object->setAtomProperty(core->internString(str(key))->toAtom(), value);
        return object;
    }

    // As the compiled execute calls the native: a changed text asks for the
    // statement to be compiled again.
    Thrown execute(SQLStatementObject* s, const std::string& sql, ScriptObject* parameters = nullptr,
                   int32_t prefetch = -1, ScriptObject* responder = nullptr)
    {
        std::string& last = m_lastText[s];
        const bool finalize = last != sql;
        last = sql;
        return call([&] {
            s->internalExecute(str(sql), parameters ? parameters->toAtom() : kNullObjectAtom, finalize, prefetch,
                               responder);
        });
    }
    Thrown next(SQLStatementObject* s, int32_t prefetch, ScriptObject* responder)
    {
        return call([&] { s->internalNext(prefetch, responder); });
    }

    // Pumps until the outcome holds count results and errors together.
    bool settleOutcome(const Outcome& outcome, size_t count, int seconds = 20)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (outcome.results.size() + outcome.errors.size() < count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            player->asyncManager()->pump(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    Atom prop(ScriptObject* object, const char* name) { return toplevel->getPublicProperty(object, name); }
    double number(ScriptObject* object, const char* name) { return core->atomToNumber(prop(object, name)); }
    ArrayObject* rows(ScriptObject* result)
    {
        const Atom data = prop(result, "data");
        return isNonNullObject(data) ? static_cast<ArrayObject*>(atomToObject(data)) : nullptr;
    }
    ScriptObject* row(ScriptObject* result, uint32_t index)
    {
        ArrayObject* data = rows(result);
        if (!data)
            return nullptr;
        const Atom item = data->getUintProperty(index);
        return isNonNullObject(item) ? atomToObject(item) : nullptr;
    }
    // errorID detailID details
    std::string errorText(ScriptObject* error)
    {
        if (!error)
            return "null";
        return text(prop(error, "errorID")) + " " + text(prop(error, "detailID")) + " " + text(prop(error, "details"));
    }
    // The keys of an object as its enumeration visits them, joined by
    // commas, and quoted as a names error lists them.
    std::string enumerationOrder(ScriptObject* object)
    {
        std::string out;
        for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
            out += (out.empty() ? "" : ",") + text(object->nextName(i));
        return out;
    }
    std::string quotedInEnumerationOrder(ScriptObject* object)
    {
        std::vector<std::string> keys;
        for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
            keys.push_back(text(object->nextName(i)));
        std::string out;
        for (size_t i = 0; i < keys.size(); ++i)
            out += (i == 0 ? "'" : i + 1 < keys.size() ? ", '" : " and '") + keys[i] + "'";
        return out;
    }
    std::string detailArguments(ScriptObject* error)
    {
        const Atom arguments = prop(error, "detailArguments");
        if (!isNonNullObject(arguments))
            return "null";
        auto* array = static_cast<ArrayObject*>(atomToObject(arguments));
        std::string out;
        for (uint32_t i = 0; i < array->getLength(); ++i)
            out += (i ? "," : "") + text(array->getUintProperty(i));
        return out;
    }

    SQLConnectionObject* openedSynchronously(const char* name)
    {
        SQLConnectionObject* c = connection();
        if (!c)
            return nullptr;
        const Thrown opened = open(c, fileAtom(name));
        EXPECT_FALSE(opened.raised) << opened.message;
        return c;
    }
    SQLConnectionObject* openedAsynchronously(const char* name)
    {
        SQLConnectionObject* c = connection();
        if (!c)
            return nullptr;
        listen(c, {"open"});
        const Thrown opened = openAsync(c, fileAtom(name));
        EXPECT_FALSE(opened.raised) << opened.message;
        EXPECT_TRUE(settle(journal.size() + 1));
        journal.clear();
        return c;
    }

    // A connection opened in the mode on the file "<stem>-s.db" or "<stem>-a.db".
    SQLConnectionObject* openedIn(bool synchronous, const std::string& stem)
    {
        return synchronous ? openedSynchronously((stem + "-s.db").c_str())
                           : openedAsynchronously((stem + "-a.db").c_str());
    }

    void storeAndPageContacts(SQLConnectionObject* c);

    // A statement of a new synchronous connection on the file that has run
    // the CREATE text (its result taken); null when either failed.
    SQLStatementObject* statementWithTable(const char* file, const std::string& create, SQLConnectionObject** made)
    {
        SQLConnectionObject* c = openedSynchronously(file);
        *made = c;
        SQLStatementObject* s = c ? statement(c) : nullptr;
        if (!s)
            return nullptr;
        const Thrown thrown = execute(s, create);
        EXPECT_FALSE(thrown.raised) << create << " " << thrown.message;
        if (thrown.raised || !s->getResult())
            return nullptr;
        return s;
    }

    // A ByteArray holding the text's bytes.
    ByteArrayObject* keyArray(const std::string& bytes)
    {
        auto* arrays = static_cast<ByteArrayClass*>(toplevel->byteArrayClass());
        ByteArrayObject* made = arrays->newByteArray();
        made->byteArray().write(bytes.data(), uint32_t(bytes.size()));
        return static_cast<ByteArrayObject*>(hold(made));
    }
    // What grep -c prints for the text in the file.
    static std::string grepCount(const std::string& file, const std::string& text)
    {
        const std::string command = "grep -c -a -F '" + text + "' '" + file + "'";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[64];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
                out.append(buffer, n);
            ::pclose(pipe);
        }
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    std::vector<std::unique_ptr<SQLValueFunction::Behaviour>> m_behaviours;
    std::unordered_map<SQLStatementObject*, std::string> m_lastText;
    ArrayObject* m_held = nullptr;
};

}  // namespace sql_script_test
}  // namespace tolvane
