// Helpers of the engine layer's tests: a temporary folder that is removed
// with its files, and a fixture with an open in-memory connection.
#pragma once

#include "storage/sql/engine/SQLEngine.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace sql_engine_test {

// The bound on the work for one hostile input: one second of processor time;
// the address sanitizer's allocator (which the engine's many small
// allocations for a megabyte statement go through) makes the same work about
// three times as long.
const double kHostileInputSeconds = 1.0 * testsupport::kSanitizerSlowdown;

// The processor time this thread has used, in seconds: the time bounds of
// hostile input measure the work done, whatever else the machine runs.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sqlengine-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made)
            m_path = made;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Runs one statement of the runtime's own SQL and steps it to the end.
inline int runAll(SQLDatabase* database, const char* sql)
{
    return database->exec(sql);
}

// The first column of the first row of a query, as text.
inline std::string firstText(SQLDatabase* database, const char* sql)
{
    std::string text;
    bool hadRow = false;
    EXPECT_EQ(kSQLOk, database->queryText(sql, &text, &hadRow)) << sql;
    EXPECT_TRUE(hadRow) << sql;
    return text;
}

class MemoryDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kSQLOk, SQLDatabase::open(":memory:", kSQLOpenReadWrite | kSQLOpenCreate, &m_db)); }
    void TearDown() override
    {
        if (m_db)
            m_db->close();
    }
    // Compiles application SQL; the statement or null, with the result code.
    SQLCompiledStatement* compileRestricted(const std::string& sql, int* result)
    {
        SQLCompiledStatement* statement = nullptr;
        *result = SQLCompiledStatement::compile(m_db, sql.data(), sql.size(), true, &statement);
        return statement;
    }
    // The detail id, message and arguments of the connection's last error.
    sqlErrorDetail lastDetail()
    {
        sqlErrorDetail* taken = takeErrorDetail(m_db);
        sqlErrorDetail copy = taken ? *taken : sqlErrorDetail();
        freeErrorDetail(taken);
        return copy;
    }

    SQLDatabase* m_db = nullptr;
};

}  // namespace sql_engine_test
