// The SQL API as content drives it, on a headless player's script core: a synchronous
// SQLConnection opened on a File in a temporary folder, and SQLStatement's execute and next
// natives with a parameters object, each result taken with getResult. Beside each case, in the
// same run, the same statements through the engine's C calls on a file of the same format (page
// size 4096, UTF-16 text, as the connection creates it):
// - 100,000 inserts in one transaction (begin and commit through the connection's natives),
//   beside the C calls on a connection of the library's default threading mode and on one
//   opened without its mutex; and the same inserts paired with the peer's in one loop (batches
//   alternating, each timed by thread CPU time), whose ratio is reported as counters;
// - 100,000 point selects by key, each result's row read back from the item;
// - one select of all 100,000 rows delivered to script as items (execute with a row limit, then
//   next until the result is complete), beside sqlite3_step over the same query copying each
//   value.
#include "bench/HeadlessFilesRuntime.h"
#include "bench/storage/SQLBenchPeer.h"

#include "api.ids.h"
#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/data/SQLConnectionReferences.h"
#include "player/core/script/PlayerAvmCore.h"
#include "storage/sql/SQLConnectionObject.h"
#include "storage/sql/SQLStatementObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayObject.h"

#include "tests/support/timing/ThreadCpuTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace tolvane;
using namespace sqlbench;
using testsupport::threadCpuSeconds;
using tolvane::ScriptObject;

constexpr int32_t kRowsPage = 10000;
constexpr const char* kProgram = "bench_storage_sql";

[[noreturn]] void fail(const char* what)
{
    benchfiles::fail(kProgram, what);
}

// What the cases keep between iterations, beside the file runtime's own.
struct Held : benchfiles::HeldFiles {
    ClassClosure* connectionClass = nullptr;
    ClassClosure* statementClass = nullptr;
    SQLConnectionObject* connection = nullptr;
    SQLStatementObject* statement = nullptr;
    ScriptObject* parameters = nullptr;
    String* names[4] = {};
    Namespace* spaces[4] = {};
};

// A headless player's script core running as content of the newest version
// (which sees the SQL classes) in a security context that allows files.
struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    Runtime() : HeadlessFilesRuntime(kProgram, /*newestApiVersion=*/true, /*applicationSandbox=*/true)
    {
        held.connectionClass = held.toplevel->resolveClassById(int32_t(aot::api::SQLConnection::kClassIndex));
        held.statementClass = held.toplevel->resolveClassById(int32_t(aot::api::SQLStatement::kClassIndex));
        if (!held.connectionClass || !held.statementClass)
            fail("no SQLConnection or SQLStatement class");
    }

    // Counted objects stay alive through a reference of their own, not only
    // through the root.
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
    Atom key(const char* name) { return str(name)->toAtom(); }

    // A public property read as compiled content makes it: the name resolved once, kept by the
    // root with its namespace.
    struct PropertyName {
        Multiname name;
    };
    PropertyName readName(ScriptObject* sample, const char* name, size_t slot)
    {
        PropertyName made{held.toplevel->publicNameOn(sample, name)};
        held.names[slot] = made.name.getName();
        held.spaces[slot] = made.name.getNamespace();
        return made;
    }
    Atom read(ScriptObject* object, const PropertyName& name)
    {
        return held.toplevel->getProperty(object->toAtom(), &name.name, object->vtable);
    }

    // A synchronous connection on a new file at the path (page size 4096).
    SQLConnectionObject* openConnection(const std::string& path)
    {
        SQLConnectionObject* made = nullptr;
        run([&] {
            made = static_cast<SQLConnectionObject*>(held.toplevel->constructWithSignature(held.connectionClass, ""));
            FileObject* file = this->file(path);
            SQLConnectionReferences::internalOpen(made, file->toAtom(), str("create"), false, kPageSize, nullptr);
        });
        hold(held.connection, made);
        return made;
    }
    void closeConnection()
    {
        run([&] { held.connection->internalClose(nullptr); });
        hold(held.connection, static_cast<SQLConnectionObject*>(nullptr));
        hold(held.statement, static_cast<SQLStatementObject*>(nullptr));
    }
    SQLStatementObject* newStatement()
    {
        run([&] {
            hold(held.statement,
                 static_cast<SQLStatementObject*>(held.toplevel->constructWithSignature(held.statementClass, "")));
            held.statement->set_sqlConnection(held.connection);
            hold(held.parameters, held.toplevel->objectClass->newScriptObjectInstance());
        });
        return held.statement;
    }

    // The statement's text once, its execution with the parameters object, the result taken.
    void execute(String* sql, bool first, int32_t prefetch, bool withParameters)
    {
        held.statement->internalExecute(sql, withParameters ? held.parameters->toAtom() : kNullObjectAtom, first,
                                        prefetch, nullptr);
    }

    // The inserts of a run: the compiled statement's text and the parameter keys.
    struct Inserts {
        SQLStatementObject* statement = nullptr;
        String* sql = nullptr;
        Atom id = 0;
        Atom name = 0;
        Atom amount = 0;
        bool first = true;
    };

    // Creates the table of the connection and begins the transaction (inside run).
    Inserts beginInserts()
    {
        Inserts made;
        made.statement = newStatement();
        made.statement->internalExecute(str(kCreate), kNullObjectAtom, true, -1, nullptr);
        made.statement->getResult();
        made.sql = str("insert into t(id, name, amount) values (:id, :name, :amount)");
        made.id = key(":id");
        made.name = key(":name");
        made.amount = key(":amount");
        held.connection->internalBegin(str("begin;"), nullptr);
        return made;
    }

    // Rows first to last (from 1) as content inserts them: the parameters object's three
    // values set, the execution, its result taken (inside run).
    void insertRange(Inserts& inserts, int first, int last)
    {
        for (int i = first; i <= last; ++i) {
            held.parameters->setAtomProperty(inserts.id, core->intToAtom(i));
            held.parameters->setAtomProperty(inserts.name,
                                             core->newStringFromUtf8CString(nameOf(i).c_str())->toAtom());
            held.parameters->setAtomProperty(inserts.amount, core->doubleToAtom(i * 0.5));
            execute(inserts.sql, inserts.first, -1, true);
            inserts.first = false;
            if (!inserts.statement->getResult())
                fail("an insert gave no result");
        }
    }

    // Creates the table of the connection and inserts the rows in one transaction.
    void insertRows()
    {
        run([&] {
            Inserts inserts = beginInserts();
            insertRange(inserts, 1, kRows);
            held.connection->internalCommit(nullptr);
        });
    }
};

Runtime& runtime()
{
    static Runtime* r = new Runtime;
    return *r;
}

// The properties of a result and of its items that the cases read.
struct ResultNames {
    Runtime::PropertyName data;
    Runtime::PropertyName complete;
    Runtime::PropertyName name;
    Runtime::PropertyName amount;
};

// Taken from the result of one select of a row (not timed).
ResultNames resultNames(Runtime& r, SQLStatementObject* s)
{
    r.execute(r.str("select name, amount from t where id = 1"), true, -1, false);
    ScriptObject* result = s->getResult();
    const Atom data = result ? r.held.toplevel->getPublicProperty(result, "data") : kNullObjectAtom;
    auto* rows = isNonNullObject(data) ? static_cast<ArrayObject*>(atomToObject(data)) : nullptr;
    const Atom item = rows && rows->getLength() == 1 ? rows->getUintProperty(0) : kNullObjectAtom;
    if (!isNonNullObject(item))
        fail("no result or item to take the property names from");
    return {r.readName(result, "data", 0), r.readName(result, "complete", 1),
            r.readName(atomToObject(item), "name", 2), r.readName(atomToObject(item), "amount", 3)};
}

ArrayObject* dataOf(Runtime& r, const ResultNames& names, ScriptObject* result)
{
    const Atom data = r.read(result, names.data);
    return isNonNullObject(data) ? static_cast<ArrayObject*>(atomToObject(data)) : nullptr;
}

// A database in the connection's own format, filled through the C calls.
sqlite3* filledDirect(const char* name)
{
    sqlite3* db = openDirect(freshFile(name), "UTF-16");
    if (!db || !directInserts(db))
        return nullptr;
    return db;
}

void BM_NativesInserts(benchmark::State& state)
{
    Runtime& r = runtime();
    for (auto _ : state) {
        state.PauseTiming();
        r.openConnection(freshFile("natives-insert.db"));
        state.ResumeTiming();
        r.insertRows();
        state.PauseTiming();
        r.closeConnection();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_NativesInsertsDirect(benchmark::State& state)
{
    directInsertsBench(state, "direct-insert16.db", "UTF-16");
}

// The peer opened without the connection mutex, as the natives open a
// synchronous connection (its handle is used on the player's thread alone).
void BM_NativesInsertsDirectNoMutex(benchmark::State& state)
{
    directInsertsBench(state, "direct-insert16-nomutex.db", "UTF-16", SQLITE_OPEN_NOMUTEX);
}

// Our inserts and the peer's in one loop: batches of the range argument's rows alternate
// between the two (which side goes first alternating too), each batch timed by the thread's
// CPU time, so that the machine's drift over the run falls on both sides alike. Each side has
// its own file and transaction (begun untimed, committed timed into its sum). The counters:
// the ratio of the summed times and the median of the per-pair ratios (what the row is for),
// and each side's time per iteration.
void BM_NativesInsertsPaired(benchmark::State& state)
{
    const int batch = std::max(1, int(state.range(0)));
    Runtime& r = runtime();
    std::vector<double> pairRatios;
    double oursSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.openConnection(freshFile("paired-natives.db"));
        sqlite3* db = openDirect(freshFile("paired-direct.db"), "UTF-16");
        sqlite3_stmt* insert = nullptr;
        if (!db || sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError("direct open failed");
            return;
        }
        bool ok = true;
        r.run([&] {
            Runtime::Inserts inserts = r.beginInserts();
            state.ResumeTiming();
            for (int first = 1, pair = 0; ok && first <= kRows; first += batch, ++pair) {
                const int last = std::min(kRows, first + batch - 1);
                double ours = 0;
                double peer = 0;
                const auto runOurs = [&] {
                    const double start = threadCpuSeconds();
                    r.insertRange(inserts, first, last);
                    ours = threadCpuSeconds() - start;
                };
                const auto runPeer = [&] {
                    const double start = threadCpuSeconds();
                    ok = directInsertRange(insert, first, last);
                    peer = threadCpuSeconds() - start;
                };
                if (pair % 2 == 0) {
                    runOurs();
                    runPeer();
                } else {
                    runPeer();
                    runOurs();
                }
                oursSeconds += ours;
                peerSeconds += peer;
                if (peer > 0)
                    pairRatios.push_back(ours / peer);
            }
            double start = threadCpuSeconds();
            r.held.connection->internalCommit(nullptr);
            oursSeconds += threadCpuSeconds() - start;
            start = threadCpuSeconds();
            ok = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
            peerSeconds += threadCpuSeconds() - start;
            state.PauseTiming();
        });
        sqlite3_finalize(insert);
        sqlite3_close(db);
        r.closeConnection();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("direct insert failed");
            return;
        }
    }
    if (pairRatios.empty() || peerSeconds <= 0) {
        state.SkipWithError("no pair was timed");
        return;
    }
    std::sort(pairRatios.begin(), pairRatios.end());
    const size_t middle = pairRatios.size() / 2;
    const double median = pairRatios.size() % 2 ? pairRatios[middle]
                                                : (pairRatios[middle - 1] + pairRatios[middle]) / 2;
    state.counters["ratio_sum"] = oursSeconds / peerSeconds;
    state.counters["ratio_median"] = median;
    state.counters["ours_ms"] = benchmark::Counter(oursSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["peer_ms"] = benchmark::Counter(peerSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_NativesPointSelects(benchmark::State& state)
{
    Runtime& r = runtime();
    r.openConnection(freshFile("natives-select.db"));
    r.insertRows();
    SQLStatementObject* s = r.newStatement();
    double total = 0;
    ResultNames names;
    r.run([&] { names = resultNames(r, s); });
    for (auto _ : state) {
        r.run([&] {
            String* select = r.str("select name, amount from t where id = :id");
            const Atom id = r.key(":id");
            bool first = true;
            for (int64_t key : selectKeys()) {
                r.held.parameters->setAtomProperty(id, r.core->intToAtom(int32_t(key)));
                r.execute(select, first, -1, true);
                first = false;
                ScriptObject* result = s->getResult();
                ArrayObject* data = result ? dataOf(r, names, result) : nullptr;
                if (!data || data->getLength() != 1)
                    fail("a point select gave no row");
                ScriptObject* item = atomToObject(data->getUintProperty(0));
                total += r.core->atomToNumber(r.read(item, names.amount)) +
                         double(r.core->atomToString(r.read(item, names.name))->length());
            }
        });
    }
    benchmark::DoNotOptimize(total);
    r.closeConnection();
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_NativesPointSelectsDirect(benchmark::State& state)
{
    directPointSelectsBench(state, "direct-select16.db", "UTF-16");
}

// All rows delivered as items, a page of 10,000 at a time (the range argument 0: every row in
// one execute).
void BM_NativesSelectRows(benchmark::State& state)
{
    const int32_t page = int32_t(state.range(0)) > 0 ? int32_t(state.range(0)) : -1;
    Runtime& r = runtime();
    r.openConnection(freshFile("natives-rows.db"));
    r.insertRows();
    SQLStatementObject* s = r.newStatement();
    uint32_t delivered = 0;
    ResultNames names;
    r.run([&] { names = resultNames(r, s); });
    for (auto _ : state) {
        delivered = 0;
        r.run([&] {
            r.execute(r.str(kSelectAll), true, page, false);
            for (;;) {
                ScriptObject* result = s->getResult();
                if (!result)
                    fail("a page of rows gave no result");
                // The page after the last full one holds no rows.
                if (ArrayObject* data = dataOf(r, names, result))
                    delivered += data->getLength();
                if (r.read(result, names.complete) == kTrueAtom)
                    break;
                s->internalNext(page, nullptr);
            }
        });
    }
    if (delivered != uint32_t(kRows))
        state.SkipWithError("not every row was delivered");
    r.closeConnection();
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_NativesSelectRowsDirect(benchmark::State& state)
{
    sqlite3* db = filledDirect("direct-rows16.db");
    if (!db) {
        state.SkipWithError("direct fill failed");
        return;
    }
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, kSelectAll, -1, &select, nullptr);
    double total = 0;
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        sqlite3_reset(select);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const std::string name(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                                   size_t(sqlite3_column_bytes(select, 1)));
            total += double(sqlite3_column_int64(select, 0)) + sqlite3_column_double(select, 2) + double(name.size());
            ++rows;
        }
    }
    benchmark::DoNotOptimize(total);
    if (rows != kRows)
        state.SkipWithError("not every row was read");
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_NativesInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativesInsertsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativesInsertsDirectNoMutex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativesInsertsPaired)->Arg(1000)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativesPointSelects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativesPointSelectsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativesSelectRows)->Arg(kRowsPage)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativesSelectRowsDirect)->Unit(benchmark::kMillisecond);

}  // namespace
