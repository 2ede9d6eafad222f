// 100,000 inserts in one transaction and 100,000 point selects by key, each through the SQL layer
// the connection's natives run on (application SQL compiled under the statement restrictions with
// the authorizer, values bound with their declared-type conversion, rows read as typed values)
// and, as the peer in the same run, through the engine's C calls directly (sqlite3_prepare_v2,
// bind, step, reset). Both use one compiled statement per text, a file database in a temporary
// folder with the same page size, and the same keys.
#include "storage/sql/engine/SQLEngine.h"
#include "storage/sql/engine/SQLTypeCodes.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr const char* kCreate = "create table t(id integer primary key, name text, amount real)";
constexpr const char* kInsert = "insert into t(id, name, amount) values (?, ?, ?)";
constexpr const char* kSelect = "select name, amount from t where id = ?";

std::string freshFile(const char* name)
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sqlbench-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : ".");
    }();
    const std::string path = folder + "/" + name;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path + "-journal", ignored);
    return path;
}

// The keys of the point selects: a fixed pseudo-random walk over the rows.
const std::vector<int64_t>& selectKeys()
{
    static const std::vector<int64_t> keys = [] {
        std::vector<int64_t> out(kRows);
        uint32_t state = 12345;
        for (int64_t& key : out) {
            state = state * 1664525u + 1013904223u;
            key = int64_t(state % kRows) + 1;
        }
        return out;
    }();
    return keys;
}

std::string nameOf(int i)
{
    return "row " + std::to_string(i);
}

// ---- Through the layer

SQLDatabase* openLayer(const std::string& path)
{
    SQLDatabase* database = nullptr;
    if (SQLDatabase::open(path, kSQLOpenReadWrite | kSQLOpenCreate, &database) != kSQLOk)
        return nullptr;
    database->exec("pragma page_size = 4096");
    database->exec(kCreate);
    return database;
}

bool layerInserts(SQLDatabase* database)
{
    SQLCompiledStatement* insert = nullptr;
    if (SQLCompiledStatement::compile(database, kInsert, std::strlen(kInsert), true, &insert) != kSQLOk)
        return false;
    bool ok = database->exec("begin;") == kSQLOk;
    for (int i = 1; ok && i <= kRows; ++i) {
        ok = insert->bind(1, SQLValue::ofInteger(i)) == kSQLOk && insert->bind(2, SQLValue::ofText(nameOf(i))) == kSQLOk &&
             insert->bind(3, SQLValue::ofReal(i * 0.5)) == kSQLOk && insert->step() == kSQLDone &&
             insert->reset() == kSQLOk;
    }
    insert->finalize();
    return ok && database->exec("commit;") == kSQLOk;
}

void BM_InsertsThroughTheLayer(benchmark::State& state)
{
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

void BM_PointSelectsThroughTheLayer(benchmark::State& state)
{
    SQLDatabase* database = openLayer(freshFile("layer-select.db"));
    if (!database || !layerInserts(database)) {
        state.SkipWithError("layer fill failed");
        return;
    }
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
                total += amount.real + double(name.bytes.size());
            }
            select->reset();
        }
    }
    benchmark::DoNotOptimize(total);
    select->finalize();
    database->close();
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ---- Through the engine's C calls

sqlite3* openDirect(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_exec(db, "pragma page_size = 4096", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    return db;
}

bool directInserts(sqlite3* db)
{
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 1; ok && i <= kRows; ++i) {
        const std::string name = nameOf(i);
        ok = sqlite3_bind_int64(insert, 1, i) == SQLITE_OK &&
             sqlite3_bind_text(insert, 2, name.data(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_bind_double(insert, 3, i * 0.5) == SQLITE_OK && sqlite3_step(insert) == SQLITE_DONE &&
             sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    return ok && sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void BM_InsertsDirect(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = openDirect(freshFile("direct-insert.db"));
        state.ResumeTiming();
        if (!db || !directInserts(db)) {
            state.SkipWithError("direct insert failed");
            return;
        }
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PointSelectsDirect(benchmark::State& state)
{
    sqlite3* db = openDirect(freshFile("direct-select.db"));
    if (!db || !directInserts(db)) {
        state.SkipWithError("direct fill failed");
        return;
    }
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
    double total = 0;
    for (auto _ : state) {
        for (int64_t key : selectKeys()) {
            sqlite3_bind_int64(select, 1, key);
            if (sqlite3_step(select) == SQLITE_ROW) {
                // The same copies the layer makes of each value.
                const std::string name(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                       size_t(sqlite3_column_bytes(select, 0)));
                total += sqlite3_column_double(select, 1) + double(name.size());
            }
            sqlite3_reset(select);
        }
    }
    benchmark::DoNotOptimize(total);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_InsertsThroughTheLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointSelectsThroughTheLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointSelectsDirect)->Unit(benchmark::kMillisecond);

}  // namespace
