// 100,000 inserts in one transaction and 100,000 point selects by key through the SQL engine
// layer alone (application SQL compiled under the statement restrictions with the authorizer,
// values bound with their declared-type conversion, rows read as typed values), beside the same
// statements through the engine's C calls. The natives above the layer are measured in
// SQLNativesBench.cpp; this shows what the layer itself costs.
#include "bench/storage/SQLBenchPeer.h"

#include "storage/sql/engine/SQLEngine.h"
#include "storage/sql/engine/SQLTypeCodes.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace sqlbench;

SQLDatabase* openLayer(const std::string& path)
{
    SQLDatabase* database = nullptr;
    if (SQLDatabase::open(path, kSQLOpenReadWrite | kSQLOpenCreate, &database) != kSQLOk)
        return nullptr;
    database->exec(("pragma page_size = " + std::to_string(kPageSize)).c_str());
    database->exec(kCreate);
    return database;
}

// Stops at the first call that does not give its expected result, and commits only when no call in
// the loop failed. Returns false in the other cases.
bool layerInserts(SQLDatabase* database)
{
    SQLCompiledStatement* insert = nullptr;
    if (SQLCompiledStatement::compile(database, kInsert, std::strlen(kInsert), true, &insert) != kSQLOk)
        return false;
    bool ok = database->exec("begin;") == kSQLOk;
    for (int i = 1; ok && i <= kRows; ++i) {
        // Row 3, for example, gets key 3, the text nameOf(3) and the amount 1.5. The reset ends
        // the chain because SQLite refuses new bindings on a statement that was stepped and not
        // reset.
        ok = insert->bind(1, SQLValue::ofInteger(i)) == kSQLOk && insert->bind(2, SQLValue::ofText(nameOf(i))) == kSQLOk &&
             insert->bind(3, SQLValue::ofReal(i * 0.5)) == kSQLOk && insert->step() == kSQLDone &&
             insert->reset() == kSQLOk;
    }
    insert->finalize();
    return ok && database->exec("commit;") == kSQLOk;
}

void BM_LayerInserts(benchmark::State& state)
{
    // Opening, creating the table and closing stay out of the time. The compile, the begin and the
    // commit lie inside layerInserts and count, spread over the kRows rows.
    for (auto _ : state) {
        state.PauseTiming();
        SQLDatabase* database = openLayer(freshFile("layer-insert.db"));
        state.ResumeTiming();
        if (!database || !layerInserts(database)) {
            state.SkipWithError("layer insert failed");
            return;
        }
        state.PauseTiming();
        database->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LayerPointSelects(benchmark::State& state)
{
    SQLDatabase* database = openLayer(freshFile("layer-select.db"));
    if (!database || !layerInserts(database)) {
        state.SkipWithError("layer fill failed");
        return;
    }
    // Compiled once before the loop, so a timed select is a bind, a step, two column reads and a
    // reset, with no compile in it.
    SQLCompiledStatement* select = nullptr;
    if (SQLCompiledStatement::compile(database, kSelect, std::strlen(kSelect), true, &select) != kSQLOk) {
        state.SkipWithError("layer compile failed");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        for (int64_t key : selectKeys()) {
            select->bind(1, SQLValue::ofInteger(key));
            if (select->step() == kSQLRow) {
                SQLValue name = select->columnValue(0);
                SQLValue amount = select->columnValue(1);
                // The sum gives both column values a use, which DoNotOptimize below keeps alive,
                // so the reads cannot be dropped as dead work. A key without a row adds nothing.
                total += amount.real + double(name.bytes.size());
            }
            // Runs whether or not a row came back, so the next key can be bound.
            select->reset();
        }
    }
    benchmark::DoNotOptimize(total);
    select->finalize();
    database->close();
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LayerInsertsDirect(benchmark::State& state)
{
    directInsertsBench(state, "direct-insert.db", "UTF-8");
}

void BM_LayerPointSelectsDirect(benchmark::State& state)
{
    directPointSelectsBench(state, "direct-select.db", "UTF-8");
}

// Registered in pairs, so a layer case and its direct peer stand next to each other in the output.
BENCHMARK(BM_LayerInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerInsertsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerPointSelects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerPointSelectsDirect)->Unit(benchmark::kMillisecond);

}  // namespace
