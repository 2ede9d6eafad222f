// Application SQL may not manage transactions, attach databases, change
// settings or read the engine's own tables; the runtime's own SQL may.
#include "tests/storage/sql/engine/SQLEngineTestSupport.h"

#include <string>
#include <strings.h>
#include <vector>

namespace sql_engine_test {

// One statement that must not compile, with the exact detail expected for it. The message is
// compared in full, so a change of wording in the layer must be made here too.
struct RestrictedCase {
    const char* sql;
    int detailId;
    const char* message;
};

class SQLRestrictionsTest : public MemoryDatabaseTest {
protected:
    void SetUp() override
    {
        // The base class must run first, because the next line already uses m_db. The single row
        // (1, 2) is what later counts in this class rely on.
        MemoryDatabaseTest::SetUp();
        ASSERT_EQ(kSQLOk, m_db->exec("create table t(a, b); insert into t values (1, 2);"));
    }
};

TEST_F(SQLRestrictionsTest, RefusedStatementsCarryTheirDetail)
{
    // The entries also cover leading spaces, comments, letter case and EXPLAIN in front, which
    // must not hide the statement behind them. Some statements share a detail: END is reported as
    // COMMIT, and DETACH as ATTACH.
    const RestrictedCase cases[] = {
        {"BEGIN", 2083, "BEGIN is not allowed in SQL."},
        {"  begin immediate transaction;", 2083, "BEGIN is not allowed in SQL."},
        {"/* lead */ COMMIT", 2084, "COMMIT is not allowed in SQL."},
        {"END TRANSACTION", 2084, "COMMIT is not allowed in SQL."},
        {"ROLLBACK", 2085, "ROLLBACK is not allowed in SQL."},
        {"rollback transaction to sp1", 2085, "ROLLBACK is not allowed in SQL."},
        {"SAVEPOINT sp1", 2506, "SAVEPOINT is not allowed in SQL."},
        {"release sp1", 2507, "RELEASE is not allowed in SQL."},
        {"VACUUM", 2037, "VACUUM is not allowed from SQL."},
        {"attach 'x.db' as x", 2053, "ATTACH is not allowed from SQL."},
        {"DETACH x", 2053, "ATTACH is not allowed from SQL."},
        {"create virtual table v using fts5(x)", 2038, "CREATE VIRTUAL TABLE is not allowed in SQL."},
        {"PRAGMA user_version", 2005, "PRAGMA is not allowed in SQL."},
        {"-- comment\n pragma main.page_size = 4096", 2005, "PRAGMA is not allowed in SQL."},
        {"analyze", 2051, "ANALYZE is not allowed in SQL."},
        {"explain begin", 2083, "BEGIN is not allowed in SQL."},
        {"explain query plan pragma user_version", 2005, "PRAGMA is not allowed in SQL."},
    };
    for (const RestrictedCase& entry : cases) {
        int result = 0;
        SQLCompiledStatement* statement = compileRestricted(entry.sql, &result);
        EXPECT_EQ(nullptr, statement) << entry.sql;
        EXPECT_EQ(kSQLError, result) << entry.sql;
        sqlErrorDetail detail = lastDetail();
        EXPECT_EQ(entry.detailId, detail.detailId) << entry.sql;
        EXPECT_EQ(entry.message, detail.message) << entry.sql;
        // These messages are fixed texts, so they carry no arguments, unlike the missing table and
        // missing database details further down.
        EXPECT_TRUE(detail.arguments.empty()) << entry.sql;
        EXPECT_EQ(entry.message, m_db->errorMessage()) << entry.sql;
        // Reached with a statement only when the expectation above has failed. Finalizing it keeps
        // one wrong result from disturbing the cases after it.
        if (statement)
            statement->finalize();
    }
    // The refusal must come before anything runs: none of the BEGIN or SAVEPOINT entries may have
    // left a transaction open.
    EXPECT_FALSE(transactionOpen(m_db));
}

// exec takes the unrestricted way, in contrast to compileRestricted in the test above, and the
// results are checked by their effect and not only by the return code.
TEST_F(SQLRestrictionsTest, RuntimeSqlRunsTheSameStatements)
{
    EXPECT_EQ(kSQLOk, m_db->exec("begin;"));
    EXPECT_TRUE(transactionOpen(m_db));
    // Rolling back to sp1 undoes the insert of (3, 4) but keeps the savepoint itself, so the
    // release after it is still valid. The count at the end is therefore 1, the row from SetUp.
    EXPECT_EQ(kSQLOk, m_db->exec("savepoint sp1; insert into t values (3, 4); rollback to sp1; release sp1;"));
    EXPECT_EQ(kSQLOk, m_db->exec("commit;"));
    EXPECT_FALSE(transactionOpen(m_db));
    EXPECT_EQ(kSQLOk, m_db->exec("analyze; pragma cache_size = 100;"));
    EXPECT_EQ("100", firstText(m_db, "pragma cache_size"));
    EXPECT_EQ("1", firstText(m_db, "select count(*) from t"));
}

TEST_F(SQLRestrictionsTest, EngineTablesAreNotFoundForApplicationSql)
{
    // The table is asked for in capitals, with a schema name, under its other name and inside a
    // subquery, so a check of only the outer FROM clause or of one spelling would fail here.
    const char* queries[] = {
        "select * from sqlite_master",
        "select count(*) from SQLITE_MASTER",
        "select name from main.sqlite_schema",
        "select a from t where a in (select rowid from sqlite_master)",
    };
    for (const char* sql : queries) {
        int result = 0;
        SQLCompiledStatement* statement = compileRestricted(sql, &result);
        EXPECT_EQ(nullptr, statement) << sql;
        EXPECT_EQ(kSQLError, result) << sql;
        sqlErrorDetail detail = lastDetail();
        EXPECT_EQ(2013, detail.detailId) << sql;
        // This has to be an ASSERT, because the next lines read arguments[0].
        ASSERT_EQ(1u, detail.arguments.size()) << sql;
        // The comparison ignores case, since the argument may keep the spelling of the query, as
        // with SQLITE_MASTER.
        EXPECT_EQ(0, strncasecmp(detail.arguments[0].c_str(), "sqlite_", 7)) << sql;
        EXPECT_EQ("no such table: '" + detail.arguments[0] + "'", detail.message) << sql;
    }
    // The runtime's schema queries read the same table.
    EXPECT_EQ("t", firstText(m_db, "select name from sqlite_master where type = 'table'"));
}

TEST_F(SQLRestrictionsTest, SchemaChangesAndQueriesStillCompile)
{
    // The order matters, because each statement is run before the next is compiled: u must exist
    // before its index, and the insert gives the row x = 1 that the update looks for. The trigger
    // comes after the insert and is only compiled, never fired. Its body holds the word begin,
    // which must not be taken for a transaction.
    const char* statements[] = {
        "create table u(x integer primary key, y text)",
        "create index ui on u(y)",
        "alter table u add column z",
        "insert into u(y) values ('a')",
        "update u set y = 'b' where x = 1",
        "create view w as select * from u",
        "create trigger tr after insert on u begin insert into t values (new.x, new.y); end",
        "select * from w",
        "delete from u",
        "drop view w",
        "drop table u",
    };
    for (const char* sql : statements) {
        int result = 0;
        SQLCompiledStatement* statement = compileRestricted(sql, &result);
        ASSERT_EQ(kSQLOk, result) << sql << ": " << m_db->errorMessage();
        ASSERT_NE(nullptr, statement) << sql;
        // One step is enough: the changes finish in it, and the select from w stops at the single
        // row of u.
        int stepped = statement->step();
        EXPECT_TRUE(stepped == kSQLDone || stepped == kSQLRow) << sql << ": " << m_db->errorMessage();
        // The select may still stand on a row here. Without finalizing it, the later drop
        // statements would find the table in use.
        statement->finalize();
    }
}

TEST_F(SQLRestrictionsTest, PragmaOnAMissingDatabaseReportsTheDatabase)
{
    int result = 0;
    SQLCompiledStatement* statement = compileRestricted("pragma nosuch.user_version", &result);
    EXPECT_EQ(nullptr, statement);
    EXPECT_EQ(kSQLError, result);
    sqlErrorDetail detail = lastDetail();
    EXPECT_EQ(2408, detail.detailId);
    EXPECT_EQ("no such database: 'nosuch'", detail.message);
    EXPECT_EQ(std::vector<std::string>{"nosuch"}, detail.arguments);
}

TEST_F(SQLRestrictionsTest, OnlyTheFirstStatementIsCompiledAndTheTailIsGiven)
{
    // The first statement ends after its semicolon at offset 16, so the tail starts with the space
    // before begin.
    std::string sql = "select a from t; begin;";
    SQLCompiledStatement* statement = nullptr;
    size_t tail = 0;
    ASSERT_EQ(kSQLOk, SQLCompiledStatement::compile(m_db, sql.data(), sql.size(), true, &statement, &tail));
    ASSERT_NE(nullptr, statement);
    EXPECT_EQ(" begin;", sql.substr(tail));
    statement->finalize();
    // The rest is copied before the next compile, which writes to tail again. Compiling it shows
    // that the restriction also applies to a statement reached through the tail.
    std::string rest = sql.substr(tail);
    EXPECT_EQ(kSQLError, SQLCompiledStatement::compile(m_db, rest.data(), rest.size(), true, &statement, &tail));
    EXPECT_EQ(2083, lastDetail().detailId);
}

}  // namespace sql_engine_test
