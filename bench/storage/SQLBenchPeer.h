// What the SQL benchmarks share: the table and statements they run, the keys
// of the point selects, the fresh files in one temporary folder, and the peer
// that runs the same statements through the engine's C calls directly.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sqlbench {

constexpr int kRows = 100000;
constexpr int kPageSize = 4096;
constexpr const char* kCreate = "create table t(id integer primary key, name text, amount real)";
constexpr const char* kInsert = "insert into t(id, name, amount) values (?, ?, ?)";
constexpr const char* kSelect = "select name, amount from t where id = ?";
constexpr const char* kSelectAll = "select id, name, amount from t";

// A path in the run's temporary folder, with no file or journal left there.
inline std::string freshFile(const char* name)
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sqlbench-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        const std::string kept = made ? made : ".";
        if (made) {
            static const std::string removed = kept;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(removed, ignored);
            });
        }
        return kept;
    }();
    const std::string path = folder + "/" + name;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path + "-journal", ignored);
    return path;
}

// The keys of the point selects: a fixed pseudo-random walk over the rows.
inline const std::vector<int64_t>& selectKeys()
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

inline std::string nameOf(int i)
{
    return "row " + std::to_string(i);
}

// ---- The peer: the engine's C calls

// A new file database with the page size and text encoding given, and the
// table; extra open flags (SQLITE_OPEN_NOMUTEX: no connection mutex in any
// call) beside the library's default threading mode.
inline sqlite3* openDirect(const std::string& path, const char* encoding = "UTF-8", int extraFlags = 0)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | extraFlags, nullptr) !=
        SQLITE_OK)
        return nullptr;
    const std::string setup = "pragma encoding = '" + std::string(encoding) + "'; pragma page_size = " +
                              std::to_string(kPageSize) + "; " + kCreate;
    sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
    return db;
}

// Rows first to last (from 1) through the compiled insert: bind, step, reset.
inline bool directInsertRange(sqlite3_stmt* insert, int first, int last)
{
    bool ok = true;
    for (int i = first; ok && i <= last; ++i) {
        const std::string name = nameOf(i);
        ok = sqlite3_bind_int64(insert, 1, i) == SQLITE_OK &&
             sqlite3_bind_text(insert, 2, name.data(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_bind_double(insert, 3, i * 0.5) == SQLITE_OK && sqlite3_step(insert) == SQLITE_DONE &&
             sqlite3_reset(insert) == SQLITE_OK;
    }
    return ok;
}

// The 100,000 rows in one transaction with one compiled insert.
inline bool directInserts(sqlite3* db)
{
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr) == SQLITE_OK &&
              directInsertRange(insert, 1, kRows);
    sqlite3_finalize(insert);
    return ok && sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The point selects: bind, step, copy both values, reset.
inline double directPointSelects(sqlite3_stmt* select)
{
    double total = 0;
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
    return total;
}

// The peer's two cases: the inserts into a new file of the encoding (the
// open and the close not timed), and the point selects on a filled one.
inline void directInsertsBench(benchmark::State& state, const char* file, const char* encoding, int extraFlags = 0)
{
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = openDirect(freshFile(file), encoding, extraFlags);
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

inline void directPointSelectsBench(benchmark::State& state, const char* file, const char* encoding)
{
    sqlite3* db = openDirect(freshFile(file), encoding);
    if (!db || !directInserts(db)) {
        state.SkipWithError("direct fill failed");
        return;
    }
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
    double total = 0;
    for (auto _ : state)
        total += directPointSelects(select);
    benchmark::DoNotOptimize(total);
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace sqlbench
