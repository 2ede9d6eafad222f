// Engine errors carry a detail id and argument strings; parameter positions
// are reported from 0; a successful bind clears the record; the connection's
// transaction state, format version and column metadata.
#include "tests/storage/sql/engine/SQLEngineTestSupport.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace sql_engine_test {

// Provokes failures on an in-memory connection and checks what is recorded about them: result
// code, detail id, message and arguments. Failing SQL goes through runRestricted or exec, after
// which lastDetail takes the record, copies it and frees it. The parameter tests drive bind, step
// and reset in different orders, and later tests read transaction state and column metadata. Many
// expectations rest on table t and its single row from SetUp, so a change to that schema changes
// expected arguments and counts.
class SQLErrorDetailTest : public MemoryDatabaseTest {
protected:
    void SetUp() override
    {
        // The base opens the connection, so it has to run before the first exec.
        MemoryDatabaseTest::SetUp();
        // The constraints feed the error cases below: id and name each give a duplicate failure,
        // name also the not-null one, and the three columns make a two-value insert fail.
        ASSERT_EQ(kSQLOk, m_db->exec("create table t(id integer primary key, name text not null unique, v)"));
        ASSERT_EQ(kSQLOk, m_db->exec("insert into t values (1, 'one', 1)"));
    }
    // Compiles and steps application SQL to its end; the failing code.
    int runRestricted(const std::string& sql)
    {
        int result = 0;
        SQLCompiledStatement* statement = compileRestricted(sql, &result);
        // Null means the SQL did not compile, and the code to report is the one compile left in
        // result. Errors that show only while running, such as a duplicate name, come from step
        // instead.
        if (!statement)
            return result;
        // Rows are discarded. The loop ends on the first code other than kSQLRow, which is
        // kSQLDone when the statement ran through without failing.
        while ((result = statement->step()) == kSQLRow) {
        }
        statement->finalize();
        return result;
    }
};

TEST_F(SQLErrorDetailTest, EngineMessagesGiveDetailIdsAndArguments)
{
    struct Case {
        const char* sql;
        int detailId;
        std::vector<std::string> arguments;
    };
    // The 2206 and 2411 rows fail in step, since constraints are checked when the insert runs; the
    // others fail while compiling. Arguments keep their order in the message: t, 3, 2 stands for
    // table t, its three columns and the two values supplied. In a select, a qualified name gives
    // two arguments, so t.nope yields t and nope where plain nope yields one.
    const Case cases[] = {
        {"selec 1", 2003, {"selec"}},
        {"select * from missing", 2013, {"missing"}},
        {"select * from main.missing", 2013, {"main", "missing"}},
        {"select nope from t", 2036, {"nope"}},
        {"select t.nope from t", 2036, {"t", "nope"}},
        {"create table t(x)", 2061, {"t"}},
        {"select nofunc(1)", 2094, {"nofunc"}},
        {"select abs(1, 2)", 2095, {"abs"}},
        {"insert into t values (1, 2)", 2100, {"t", "3", "2"}},
        {"insert into t (nope) values (1)", 2409, {"t", "nope"}},
        {"insert into t (id, name) values (2, 'one')", 2206, {"name"}},
        {"insert into t (id, name) values (1, 'uno')", 2206, {"id"}},
        {"insert into t (id) values (3)", 2411, {"t", "name"}},
        {"select * from t where id = ?1000000", 2090, {"250000"}},
        {"select 'unterminated", 2209, {"'unterminated"}},
        {"select * from nosuchdb.t", 2013, {"nosuchdb", "t"}},
    };
    for (const Case& entry : cases) {
        int result = runRestricted(entry.sql);
        EXPECT_NE(kSQLOk, result) << entry.sql;
        // runRestricted returns kSQLDone for a statement that succeeded, so ruling out kSQLOk
        // alone would let a missing error through.
        EXPECT_NE(kSQLDone, result) << entry.sql;
        sqlErrorDetail detail = lastDetail();
        EXPECT_EQ(entry.detailId, detail.detailId) << entry.sql << ": " << detail.message;
        EXPECT_EQ(entry.arguments, detail.arguments) << entry.sql << ": " << detail.message;
        // lastDetail has already taken the record by now, so this also shows that the connection
        // keeps its message text after the take.
        EXPECT_EQ(m_db->errorMessage(), detail.message) << entry.sql;
    }
}

TEST_F(SQLErrorDetailTest, RuntimeStatementsRecordTheirErrorsToo)
{
    struct Case {
        const char* sql;
        int detailId;
    };
    // Each statement needs something that does not exist here: an open transaction, a savepoint or
    // an attached database.
    const Case cases[] = {
        {"commit;", 2511},
        {"rollback;", 2510},
        {"release nosuch;", 2508},
        {"detach nosuch;", 2408},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(kSQLError, m_db->exec(entry.sql)) << entry.sql;
        EXPECT_EQ(entry.detailId, lastDetail().detailId) << entry.sql << ": " << m_db->errorMessage();
    }
    // A nested begin fails only inside a transaction, so it cannot join the table above. The
    // refused begin leaves the first transaction open, which is why the rollback succeeds.
    ASSERT_EQ(kSQLOk, m_db->exec("begin;"));
    EXPECT_EQ(kSQLError, m_db->exec("begin;"));
    EXPECT_EQ(2509, lastDetail().detailId);
    EXPECT_EQ(kSQLOk, m_db->exec("rollback;"));
}

TEST_F(SQLErrorDetailTest, ParameterPositionsAreReportedFromZero)
{
    int result = 0;
    SQLCompiledStatement* statement = compileRestricted("select * from t where id = ? and v = ?", &result);
    ASSERT_NE(nullptr, statement);
    // bind counts from 1, so two parameters make 1 and 2 valid, and these three values fall on
    // both sides. The message counts from 0, so its upper bound is 2 - 1 = 1, and that bound is
    // the only argument.
    for (int position : {0, 3, -1}) {
        EXPECT_EQ(kSQLRange, statement->bind(position, SQLValue::ofInteger(1))) << position;
        sqlErrorDetail detail = lastDetail();
        EXPECT_EQ(2090, detail.detailId);
        EXPECT_EQ("variable number must be between ?0 and ?1", detail.message);
        EXPECT_EQ(std::vector<std::string>{"1"}, detail.arguments);
    }
    // A bind that succeeds clears the record.
    EXPECT_EQ(kSQLOk, statement->bind(1, SQLValue::ofInteger(1)));
    // Taken directly, because lastDetail turns a null record into a default one and would hide
    // that nothing was recorded.
    sqlErrorDetail* none = takeErrorDetail(m_db);
    EXPECT_EQ(nullptr, none);
    freeErrorDetail(none);
    EXPECT_EQ(kSQLOk, statement->bind(2, SQLValue::ofInteger(1)));
    // id = 1 and v = 1 match the row from SetUp, so the statement stops on a row, in the middle of
    // its run.
    EXPECT_EQ(kSQLRow, statement->step());
    // Stepped and not reset: misuse, with no message of its own.
    EXPECT_EQ(kSQLMisuse, statement->bind(1, SQLValue::ofInteger(2)));
    sqlErrorDetail misuse = lastDetail();
    EXPECT_EQ(-1, misuse.detailId);
    EXPECT_TRUE(misuse.arguments.empty());
    EXPECT_EQ(kSQLOk, statement->reset());
    EXPECT_EQ(kSQLOk, statement->bind(1, SQLValue::ofInteger(2)));
    statement->finalize();
}

// Every form of bind refuses a statement stepped and not reset, through the
// whole run (its end included) and again after each new step, and accepts
// it once it is reset; positions outside the statement's fail whatever its
// state.
TEST_F(SQLErrorDetailTest, EveryBindRefusesAStatementInTheMiddleOfARunEachTime)
{
    // Three rows within the limit of 3 give the three kSQLRow steps counted below.
    ASSERT_EQ(kSQLOk, m_db->exec("create table b(v); insert into b values (1), (2), (3);"));
    int result = 0;
    SQLCompiledStatement* statement = compileRestricted("select v, ? from b where v <= ?", &result);
    ASSERT_NE(nullptr, statement);
    struct Form {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so binds with different
        // signatures can share one loop.
        int (*bind)(SQLCompiledStatement*, int);
    };
    const Form forms[] = {
        {"value", [](SQLCompiledStatement* s, int p) { return s->bind(p, SQLValue::ofInteger(3)); }},
        {"integer", [](SQLCompiledStatement* s, int p) { return s->bindInteger(p, 3); }},
        {"real", [](SQLCompiledStatement* s, int p) { return s->bindReal(p, 3.0); }},
        {"units", [](SQLCompiledStatement* s, int p) { return s->bindText16(p, u"3", 1); }},
        {"kept units", [](SQLCompiledStatement* s, int p) {
             std::u16string text = u"3";
             return s->bindText16(p, &text);
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // Works for a freshly compiled statement as well as for one the previous form has already
        // reset.
        EXPECT_EQ(kSQLOk, statement->reset());
        EXPECT_EQ(kSQLRange, form.bind(statement, 0));
        EXPECT_EQ(kSQLRange, form.bind(statement, 3));
        EXPECT_EQ(kSQLOk, form.bind(statement, 1));
        // The limit is bound as an integer whatever the form under test, so that v <= 3 lets all
        // three rows through.
        EXPECT_EQ(kSQLOk, statement->bind(2, SQLValue::ofInteger(3)));
        // Each row of the run: refused, with the misuse recorded.
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(kSQLRow, statement->step()) << row;
            EXPECT_EQ(kSQLMisuse, form.bind(statement, 1)) << row;
            EXPECT_EQ(-1, lastDetail().detailId) << row;
        }
        // Run to its end and not reset: still refused.
        EXPECT_EQ(kSQLDone, statement->step());
        EXPECT_EQ(kSQLMisuse, form.bind(statement, 1));
        // Reset: accepted, and refused again once stepped anew.
        EXPECT_EQ(kSQLOk, statement->reset());
        EXPECT_EQ(kSQLOk, form.bind(statement, 1));
        // The text forms make the limit the text 3. Column v has no declared type, so nothing is
        // converted, and SQLite sorts integers before text; the next step therefore still finds a
        // row.
        EXPECT_EQ(kSQLOk, form.bind(statement, 2));
        EXPECT_EQ(kSQLRow, statement->step());
        EXPECT_EQ(kSQLMisuse, form.bind(statement, 2));
        // The run's state is looked at before the position.
        EXPECT_EQ(kSQLMisuse, form.bind(statement, 3));
        EXPECT_EQ(kSQLOk, statement->reset());
        EXPECT_EQ(kSQLOk, form.bind(statement, 2));
    }
    statement->finalize();
}

TEST_F(SQLErrorDetailTest, ParameterNamesAreFoundAtTheEnginesOwnPositions)
{
    // The layer reads the names once; each look-up must give the position
    // the engine's own look-up gives, on a connection of its own.
    sqlite3* peer = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &peer));
    // The texts are compiled against the peer too, so it needs a table t with the same column
    // names.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(peer, "create table t(id integer primary key, name text, v)", nullptr,
                                      nullptr, nullptr));
    // A repeated name shares one position, and a new name takes the highest so far plus one. In
    // the third text ? is 1, :x is 2, ?3 is 3, @y is 4 and $z is 5; in the fourth ?2 is 2 and :one
    // is 3.
    const char* texts[] = {
        "select * from t where id = :a and v = :b",
        "select * from t where id = :a or v = :a or name = :b",
        "select * from t where id = ? and v = :x and name = ?3 and id = @y and v = $z",
        "select * from t where id = ?2 and v = ?2 and name = :one",
        "select * from t",
    };
    // The later names are near misses, such as another case, no prefix, a longer name or a bare
    // prefix; the engine answers 0 for a name it does not find.
    const std::vector<std::string> names = {":a", ":b", ":x", "?3", "?2", "@y", "$z", ":one", "",
                                            ":A", "a", ":ab", ":", "?", "?1"};
    for (const char* text : texts) {
        int result = 0;
        SQLCompiledStatement* statement = compileRestricted(text, &result);
        ASSERT_NE(nullptr, statement) << text;
        sqlite3_stmt* direct = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(peer, text, -1, &direct, nullptr)) << text;
        // The second round asks the same statement again, so an answer that changed after the
        // first look-up would show.
        for (int round = 0; round < 2; ++round) {
            for (const std::string& name : names)
                EXPECT_EQ(sqlite3_bind_parameter_index(direct, name.c_str()), statement->parameterIndex(name))
                    << text << " " << name;
        }
        // sqlite3_close refuses with SQLITE_BUSY while a statement is left, so each one is
        // finalized before the peer is closed.
        sqlite3_finalize(direct);
        statement->finalize();
    }
    sqlite3_close(peer);
    // A name is matched whole: text after a NUL is part of it.
    int result = 0;
    SQLCompiledStatement* statement = compileRestricted("select * from t where id = :a", &result);
    ASSERT_NE(nullptr, statement);
    EXPECT_EQ(1, statement->parameterIndex(":a"));
    // The explicit length 4 keeps the NUL and the x; built from the literal alone, the string
    // would end at :a and give position 1.
    EXPECT_EQ(0, statement->parameterIndex(std::string(":a\0x", 4)));
    statement->finalize();
}

TEST_F(SQLErrorDetailTest, RecordsAreCopiesThatOutliveTheConnectionsNextError)
{
    EXPECT_NE(kSQLOk, runRestricted("select * from missing"));
    sqlErrorDetail* first = takeErrorDetail(m_db);
    ASSERT_NE(nullptr, first);
    // Fails while the first record is still held, so two records of one connection exist side by
    // side.
    EXPECT_NE(kSQLOk, runRestricted("selec"));
    sqlErrorDetail* second = takeErrorDetail(m_db);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2013, first->detailId);
    EXPECT_EQ(std::vector<std::string>{"missing"}, first->arguments);
    EXPECT_EQ(2003, second->detailId);
    sqlErrorDetail* copy = copyErrorDetail(first);
    // The original is freed before the copy is read, so the copy has to stand on its own.
    freeErrorDetail(first);
    EXPECT_EQ(2013, copy->detailId);
    freeErrorDetail(copy);
    freeErrorDetail(second);
    EXPECT_EQ(nullptr, copyErrorDetail(nullptr));

    // A null connection yields a record that must be freed, whereas a connection without an error
    // yields null.
    sqlErrorDetail* missing = takeErrorDetail(nullptr);
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(-1, missing->detailId);
    EXPECT_EQ("out of memory", missing->message);
    freeErrorDetail(missing);
}

TEST_F(SQLErrorDetailTest, TransactionStateAndFormatVersion)
{
    EXPECT_FALSE(transactionOpen(m_db));
    EXPECT_FALSE(transactionOpen(nullptr));
    ASSERT_EQ(kSQLOk, m_db->exec("begin;"));
    EXPECT_TRUE(transactionOpen(m_db));
    ASSERT_EQ(kSQLOk, m_db->exec("insert into t values (5, 'five', 5); commit;"));
    EXPECT_FALSE(transactionOpen(m_db));
    EXPECT_EQ(0, formatVersion(m_db));
    setFormatVersion(m_db, kSQLCreatedFormatVersion);
    EXPECT_EQ(kSQLCreatedFormatVersion, formatVersion(m_db));
    // The row from SetUp and the one inserted here make 2; creating the table adds nothing. The
    // last row id is 5 because an integer primary key is the row id itself.
    EXPECT_EQ(2, m_db->totalChanges());
    EXPECT_EQ(5, m_db->lastInsertRowId());
}

TEST_F(SQLErrorDetailTest, ColumnMetadataOfTablesViewsAndRowIds)
{
    ASSERT_EQ(kSQLOk, m_db->exec("create view tv as select * from t; create table plain(a TEXT, b)"));
    std::string type;
    std::string collation;
    bool notNull = false;
    bool primaryKey = false;
    // Starts as true so that the false expected below has to be written by a call.
    bool autoIncrement = true;
    // The column was declared as name, so asking for NAME shows that the look-up ignores case.
    ASSERT_EQ(kSQLOk, m_db->tableColumnMetadata("main", "t", "NAME", &type, &collation, &notNull, &primaryKey,
                                                &autoIncrement));
    EXPECT_EQ('a', declaredTypeCode(type.c_str())) << type;
    EXPECT_TRUE(notNull);
    EXPECT_FALSE(primaryKey);
    // plain declares no primary key, so rowid means the table's implicit key, for which SQLite
    // reports INTEGER, BINARY and primary key, but not not-null.
    ASSERT_EQ(kSQLOk, m_db->tableColumnMetadata(nullptr, "plain", "rowid", &type, &collation, &notNull, &primaryKey,
                                                &autoIncrement));
    EXPECT_EQ("INTEGER", type);
    EXPECT_EQ("BINARY", collation);
    EXPECT_FALSE(notNull);
    EXPECT_TRUE(primaryKey);
    EXPECT_FALSE(autoIncrement);
    struct Missing {
        const char* table;
        const char* column;
    };
    // An unknown table, an unknown column and a view end in the same error, the view even though
    // it has a column id. The message joins the two names, as in plain.zz, while the arguments
    // keep them apart.
    for (Missing missing : {Missing{"nosuch", "a"}, Missing{"plain", "zz"}, Missing{"tv", "id"}}) {
        EXPECT_EQ(kSQLError, m_db->tableColumnMetadata(nullptr, missing.table, missing.column, &type, nullptr, nullptr,
                                                       nullptr, nullptr));
        sqlErrorDetail detail = lastDetail();
        EXPECT_EQ(2036, detail.detailId);
        EXPECT_EQ(std::string("no such table column: '") + missing.table + "." + missing.column + "'", detail.message);
        EXPECT_EQ((std::vector<std::string>{missing.table, missing.column}), detail.arguments);
    }
}

TEST(SQLEngineMessageDetail, UnknownMessagesHaveNoDetail)
{
    // Filled beforehand to show that a message without a match empties the list.
    std::vector<std::string> arguments{"left over"};
    EXPECT_EQ(-1, engineMessageDetail("something the table does not know", 1, &arguments));
    EXPECT_TRUE(arguments.empty());
    // Shares its id with the insert into t above, but this wording names no table, so it gives two
    // arguments instead of three.
    EXPECT_EQ(2100, engineMessageDetail("3 values for 2 columns", 1, &arguments));
    EXPECT_EQ((std::vector<std::string>{"3", "2"}), arguments);
    EXPECT_EQ(2016, engineMessageDetail("1st ORDER BY term out of range - should be between 1 and 2", 1, &arguments));
    // The fixed lower bound 1 is left out of the arguments, as it is for variable numbers.
    EXPECT_EQ((std::vector<std::string>{"1st", "ORDER", "2"}), arguments);
}

}  // namespace sql_engine_test
