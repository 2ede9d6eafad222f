// The compiled SQL classes as content calls them, on a headless player's
// script core running as application content: a synchronous SQLConnection
// opened on a File in a temporary folder, SQLStatement's text set once and
// execute and getResult called by name with a parameters object filled
// before each call (the names bound once, as compiled content binds them).
// Beside each case, in the same run, the same statements through the
// engine's C calls on a file of the same format:
// - 100,000 parameterised inserts in one transaction (begin and commit
//   through the connection's compiled members);
// - 100,000 point selects by key, each result's row read back from the
//   item.
#include "bench/HeadlessFilesRuntime.h"
#include "bench/storage/SQLBenchPeer.h"

#include "api.ids.h"
#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "storage/sql/SQLConnectionObject.h"
#include "storage/sql/SQLStatementObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayObject.h"

#include <benchmark/benchmark.h>

#include <iterator>

namespace {

using namespace tolvane;
using namespace sqlbench;
using tolvane::ScriptObject;

// Two workloads, inserts and point selects, run through the script-visible SQL classes, each
// paired with a direct run from the sqlbench helpers. One runtime is shared by the class cases and
// keeps the current connection, statement and parameters object in its held slots. A database has
// to be opened before rows are inserted or selected, and closing it empties those slots for the
// next open. Members are looked up by name once per batch and then reused for each row, so the
// loops mostly measure calls, parameter filling and result reading.
constexpr const char* kProgram = "bench_library_data";

[[noreturn]] void fail(const char* what)
{
    benchfiles::fail(kProgram, what);
}

// The first five pointers are replaced through Runtime::hold, which keeps their reference counts;
// the classes are set once in the constructor. The names and spaces arrays are filled by
// Runtime::member, one slot per bound member, and binding another member to a slot overwrites what
// it held.
struct Held : benchfiles::HeldFiles {
    ClassClosure* connectionClass = nullptr;
    ClassClosure* statementClass = nullptr;
    SQLConnectionObject* connection = nullptr;
    SQLStatementObject* statement = nullptr;
    ScriptObject* parameters = nullptr;
    String* names[8] = {};
    Namespace* spaces[8] = {};
};

// A member name bound once on an object's class, called or read the way
// compiled content calls it.
struct Member {
    Multiname name;
    // Belongs to the traits of the object the member was looked up on, so it should only be used
    // on objects sharing those traits.
    uint32_t binding = 0;
};

struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime(kProgram, /*newestApiVersion=*/true, /*applicationSandbox=*/true)
    {
        held.connectionClass = held.toplevel->resolveClassById(int32_t(aot::api::SQLConnection::kClassIndex));
        held.statementClass = held.toplevel->resolveClassById(int32_t(aot::api::SQLStatement::kClassIndex));
        if (!held.connectionClass || !held.statementClass)
            fail("no SQLConnection or SQLStatement class");
    }

    // Takes the new reference before dropping the old one, so storing the value a slot already
    // holds cannot release it in between. A null value just empties the slot.
    template <class T>
    static void hold(T*& slot, T* value)
    {
        if (value)
            value->incrementRef();
        if (slot)
            slot->decrementRef();
        slot = value;
    }
    String* str(const std::string& text) { return core->internString(core->newStringFromUtf8CString(text.c_str())); }

    // Resolves the name against the sample's traits and records its string and namespace in the
    // given slot, which must be below 8. Members in use at the same time need different slots:
    // insertRows takes 1 to 4, and the selects take 1, 2 and 5 to 7.
    Member member(ScriptObject* sample, const char* name, size_t slot)
    {
        Member made{held.toplevel->publicNameOn(sample, name)};
        made.binding = held.toplevel->getBinding(sample->traits(), &made.name);
        held.names[slot] = made.name.getName();
        held.spaces[slot] = made.name.getNamespace();
        return made;
    }
    Atom call(ScriptObject* object, const Member& m, std::initializer_list<Atom> args = {})
    {
        // Element 0 is the receiver and is not counted in argc, which leaves room for seven
        // arguments. Opening a connection passes four: argc is 4 and they sit in argv[1] to
        // argv[4].
        Atom argv[8] = {object->toAtom()};
        int32_t argc = 0;
        for (Atom arg : args) {
            if (argc + 1 >= int32_t(std::size(argv)))
                fail("too many arguments");
            argv[++argc] = arg;
        }
        return held.toplevel->callPropertyWithBinding(object->toAtom(), &m.name, argc, argv, object->vtable, m.binding);
    }
    // Looks the property up by name through the vtable; unlike call, it does not use the stored
    // binding.
    Atom read(ScriptObject* object, const Member& m)
    {
        return held.toplevel->getProperty(object->toAtom(), &m.name, object->vtable);
    }

    // new SQLConnection() opened synchronously on a new file (page size
    // 4096); a new statement bound to it.
    void openConnection(const std::string& path)
    {
        run([&] {
            auto* made =
                static_cast<SQLConnectionObject*>(held.toplevel->constructWithSignature(held.connectionClass, ""));
            hold(held.connection, made);
            const Member open = member(made, "open", 0);
            call(made, open, {file(path)->toAtom(), str("create")->toAtom(), kFalseAtom, core->intToAtom(kPageSize)});
            hold(held.statement,
                 static_cast<SQLStatementObject*>(held.toplevel->constructWithSignature(held.statementClass, "")));
            held.toplevel->setPublicProperty(held.statement, "sqlConnection", made->toAtom());
            // The statement's own parameters object is kept, so filling it before an execute sets
            // the values without fetching the property for each row.
            hold(held.parameters, atomToObject(held.toplevel->getPublicProperty(held.statement, "parameters")));
        });
    }
    void closeConnection()
    {
        // The close call needs the connection, so the slots are emptied only afterwards.
        run([&] { call(held.connection, member(held.connection, "close", 0)); });
        hold(held.connection, static_cast<SQLConnectionObject*>(nullptr));
        hold(held.statement, static_cast<SQLStatementObject*>(nullptr));
        hold(held.parameters, static_cast<ScriptObject*>(nullptr));
    }
    void setText(const char* sql)
    {
        held.toplevel->setPublicProperty(held.statement, "text", str(sql)->toAtom());
    }

    // The table and the rows, inserted in one transaction.
    void insertRows()
    {
        SQLStatementObject* s = held.statement;
        run([&] {
            const Member execute = member(s, "execute", 1);
            const Member getResult = member(s, "getResult", 2);
            const Member begin = member(held.connection, "begin", 3);
            const Member commit = member(held.connection, "commit", 4);
            // The table is created before begin, so only the row inserts fall inside the
            // transaction.
            setText(kCreate);
            call(s, execute);
            call(s, getResult);
            setText("insert into t(id, name, amount) values (:id, :name, :amount)");
            // The keys are interned once here and reused, so the loop creates only the values that
            // change per row.
            const Atom id = str(":id")->toAtom();
            const Atom name = str(":name")->toAtom();
            const Atom amount = str(":amount")->toAtom();
            call(held.connection, begin);
            // Ids start at 1 and run through kRows inclusive; row 3 gets the amount 1.5.
            for (int i = 1; i <= kRows; ++i) {
                held.parameters->setAtomProperty(id, core->intToAtom(i));
                held.parameters->setAtomProperty(name, core->newStringFromUtf8CString(nameOf(i).c_str())->toAtom());
                held.parameters->setAtomProperty(amount, core->doubleToAtom(i * 0.5));
                call(s, execute);
                // The result is fetched after each insert, as content would do, and a missing one
                // stops the program rather than letting a failed insert count as fast.
                if (!isNonNullObject(call(s, getResult)))
                    fail("an insert gave no result");
            }
            call(held.connection, commit);
        });
    }
};

// Built on first use and never destroyed, so the class benchmarks share one player and its
// teardown does not run at exit.
Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

void BM_ClassesInserts(benchmark::State& state)
{
    Runtime& r = runtime();
    for (auto _ : state) {
        // Opening and closing the database are left out of the time. Creating the table, binding
        // the members and committing are inside insertRows and so are counted.
        state.PauseTiming();
        r.openConnection(freshFile("classes-insert.db"));
        state.ResumeTiming();
        r.insertRows();
        state.PauseTiming();
        r.closeConnection();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ClassesInsertsDirect(benchmark::State& state)
{
    directInsertsBench(state, "direct-insert16.db", "UTF-16");
}

void BM_ClassesPointSelects(benchmark::State& state)
{
    Runtime& r = runtime();
    r.openConnection(freshFile("classes-select.db"));
    r.insertRows();
    SQLStatementObject* s = r.held.statement;
    double total = 0;
    r.run([&] {
        r.setText("select name, amount from t where id = :id");
        // The inserts left :id, :name and :amount set, while the select takes only :id. After
        // clearing, the parameters property is read again so that the held pointer is the object
        // the statement now exposes.
        r.call(s, r.member(s, "clearParameters", 1));
        Runtime::hold(r.held.parameters, atomToObject(r.held.toplevel->getPublicProperty(s, "parameters")));
    });
    for (auto _ : state) {
        r.run([&] {
            const Member execute = r.member(s, "execute", 1);
            const Member getResult = r.member(s, "getResult", 2);
            const Atom id = r.str(":id")->toAtom();
            Member data, name, amount;
            // The data member can be bound only once a result exists, and name and amount only
            // once a row does. The first key therefore binds all three, and later keys reuse them.
            bool named = false;
            for (int64_t key : selectKeys()) {
                r.held.parameters->setAtomProperty(id, r.core->intToAtom(int32_t(key)));
                r.call(s, execute);
                const Atom result = r.call(s, getResult);
                if (!isNonNullObject(result))
                    fail("a point select gave no result");
                if (!named)
                    data = r.member(atomToObject(result), "data", 5);
                const Atom rows = r.read(atomToObject(result), data);
                auto* list = isNonNullObject(rows) ? static_cast<ArrayObject*>(atomToObject(rows)) : nullptr;
                // Each key must match exactly one row, so both an empty result and a duplicate
                // stop the run.
                if (!list || list->getLength() != 1)
                    fail("a point select gave no row");
                ScriptObject* item = atomToObject(list->getUintProperty(0));
                if (!named) {
                    name = r.member(item, "name", 6);
                    amount = r.member(item, "amount", 7);
                    named = true;
                }
                // Adding the amount and the length of the name makes both columns be read and
                // converted; the sum goes to DoNotOptimize so this work is kept.
                total += r.core->atomToNumber(r.read(item, amount)) +
                         double(r.core->atomToString(r.read(item, name))->length());
            }
        });
    }
    benchmark::DoNotOptimize(total);
    r.closeConnection();
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ClassesPointSelectsDirect(benchmark::State& state)
{
    directPointSelectsBench(state, "direct-select16.db", "UTF-16");
}

BENCHMARK(BM_ClassesInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassesInsertsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassesPointSelects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassesPointSelectsDirect)->Unit(benchmark::kMillisecond);

}  // namespace
