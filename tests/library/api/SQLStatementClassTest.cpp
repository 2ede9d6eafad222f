// SQLStatement's compiled half as application content meets it: a new
// statement's state, the text setter's shortcut, its executing check and
// its carriage returns made line feeds, the order of execute's checks,
// next without an execution, paging with a row limit, the final semicolon
// added only when the text changed after a run, the parameters object
// replaced by clearParameters, and cancel. A seeded driver feeds the text
// setter and the completeness check megabyte texts, runs of line ends and
// unbalanced quotes within a time bound.
#include "tests/library/api/SQLClassesFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <random>

namespace tolvane {
namespace sql_statement_class_test {

using namespace aot::api;

// Application code is imitated through callAs, get, set and invoke: the first three keep a raised
// error in lastError, and invoke under messageOf gives the full message text. Most tests fill a
// table with withRows, attach a statement to that connection and move it between idle and
// executing by choosing a row limit smaller or larger than the table. lastError and lastResult are
// shared and overwritten by later calls, so they are read straight after the call they belong to.
// A refused call is often made twice, once for class and id and once for the message, which works
// because the refusal leaves the statement as it was.
class SQLStatementClassTest : public SQLClassesFixture {
protected:
    // A synchronous connection on a file holding table t with the rows
    // 1..count in v.
    SQLConnectionObject* withRows(int count)
    {
        SQLConnectionObject* c = newConnection();
        // Callers assert on the null before they use the connection.
        if (!c)
            return nullptr;
        EXPECT_FALSE(callAs(c, "open", {fileAtom("rows.db")}).raised) << errorOf(lastError);
        // The create has no "if not exists", so the file must not hold t yet; a second call on the
        // same file would fail in exec. A count of 2 builds the create followed by inserts of 1
        // and 2.
        std::string sql = "create table t(v integer);";
        for (int i = 1; i <= count; ++i)
            sql += "insert into t values (" + std::to_string(i) + ");";
        // The script runs on the connection's native database handle in one call, so filling the
        // table does not depend on the statement class under test.
        EXPECT_EQ(c->connectionDatabase()->exec(sql.c_str()), kSQLOk);
        return c;
    }
    std::string textOf(SQLStatementObject* s) { return utf8(get(s, "text")); }
    // Executes the statement and prints the column of its first row.
    std::string firstColumn(SQLStatementObject* s, const char* column)
    {
        // The order matters: lastResult is looked at only once getResult has succeeded, so it
        // holds that call's answer and not the one of execute. Failures come back as text, so the
        // caller's comparison prints the error.
        if (callAs(s, "execute").raised || callAs(s, "getResult").raised || !isNonNullObject(lastResult))
            return "(failed: " + errorOf(lastError) + ")";
        // data may be null as well as an empty array; the null test comes first because the cast
        // and getLength need an object.
        const Atom data = get(atomToObject(lastResult), "data");
        if (!isNonNullObject(data) || static_cast<ArrayObject*>(atomToObject(data))->getLength() == 0)
            return "(no rows)";
        // A row is an object keyed by column name, so a computed column needs an alias, such as
        // "count(*) as n", to be found here.
        return printed(get(atomToObject(static_cast<ArrayObject*>(atomToObject(data))->getUintProperty(0)), column));
    }
    // The private completeness check entered as the statement's own methods
    // enter it.
    void checkComplete(SQLStatementObject* s)
    {
        lastError = asApplication([&] {
            // methodEnv takes an index one below the disp constant. What the check raises is
            // caught by asApplication and lands in lastError.
            SQLStatement::checkComplete(s, s->vtable->methodEnv(SQLStatement::disp::checkComplete - 1));
        });
    }
};

TEST_F(SQLStatementClassTest, ANewStatementIsIdleWithAnEmptyTextAndParameters)
{
    SQLStatementObject* s = newStatement(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(textOf(s), "");
    EXPECT_EQ(get(s, "executing"), kFalseAtom);
    const Atom parameters = get(s, "parameters");
    ASSERT_TRUE(isNonNullObject(parameters));
    // Enumeration starts at index 0, and an answer of 0 means that there is nothing to visit.
    EXPECT_EQ(atomToObject(parameters)->nextNameIndex(0), 0) << "no own properties";
    EXPECT_EQ(get(s, "parameters"), parameters) << "the same object each time";
    // Text and connection are both missing here, so the error id shows which of the two is checked
    // first.
    EXPECT_EQ(errorOf(callAs(s, "execute")), "IllegalOperationError 3108") << "the text before the connection";
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(s, "execute"); }),
              "Error #3108: Operation is not permitted when the SQLStatement.text property is not set.");
    EXPECT_EQ(newAs(remoteCode, kStatementClassId), nullptr);
    EXPECT_EQ(errorOf(lastError), "SecurityError 3205");
}

TEST_F(SQLStatementClassTest, ExecuteChecksInItsOrder)
{
    SQLConnectionObject* open = withRows(25);
    ASSERT_NE(open, nullptr);
    SQLConnectionObject* closed = newConnection();
    SQLStatementObject* running = newStatement(open, "select v from t");
    // Five of the 25 rows are fetched and the rest are pending, which holds the statement in the
    // executing state for the first row of the table below.
    ASSERT_FALSE(callAs(running, "execute", {integer(5)}).raised) << errorOf(lastError);
    ASSERT_EQ(get(running, "executing"), kTrueAtom);
    // A null message skips the second execute further down, so the "ready" statement runs just
    // once. The second row lacks both text and connection, the third only the connection, and the
    // fourth has a connection that was never opened.
    const struct Row {
        const char* what;
        SQLStatementObject* statement;
        const char* error;
        const char* message;
    } rows[] = {
        {"executing first", running, "IllegalOperationError 3110",
         "Error #3110: Operation cannot be performed while SQLStatement.executing is true."},
        {"no text before no connection", newStatement(nullptr), "IllegalOperationError 3108", nullptr},
        {"no connection", newStatement(nullptr, "select 1"), "IllegalOperationError 3109",
         "Error #3109: Operation is not permitted when the SQLStatement.sqlConnection property is not set."},
        {"a closed connection", newStatement(closed, "select 1"), "IllegalOperationError 3104",
         "Error #3104: A SQLConnection must be open to perform this operation."},
        {"ready", newStatement(open, "select 1"), "none", nullptr},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.statement, nullptr) << row.what;
        EXPECT_EQ(errorOf(callAs(row.statement, "execute")), row.error) << row.what;
        if (row.message) {
            EXPECT_EQ(messageOf(applicationCode, [&] { invoke(row.statement, "execute"); }), row.message) << row.what;
        }
    }
}

TEST_F(SQLStatementClassTest, TheTextCannotChangeWhileExecutingUnlessItStaysTheSame)
{
    SQLConnectionObject* c = withRows(25);
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = newStatement(c, "select v from t");
    // Ten of 25 rows leave the execution unfinished; without a limit it would end at once and the
    // setter would have nothing to refuse.
    ASSERT_FALSE(callAs(s, "execute", {integer(10)}).raised) << errorOf(lastError);
    ASSERT_EQ(get(s, "executing"), kTrueAtom);
    // An equal text returns before the executing check, so it raises nothing even in the middle of
    // an execution.
    EXPECT_EQ(errorOf(set(s, "text", text("select v from t"))), "none");
    EXPECT_EQ(errorOf(set(s, "text", text("select 2"))), "IllegalOperationError 3106");
    EXPECT_EQ(messageOf(applicationCode, [&] { toplevel->setPublicProperty(s, "text", text("select 3")); }),
              "Error #3106: Property cannot be changed while SQLStatement.executing is true.");
    EXPECT_EQ(textOf(s), "select v from t");
    EXPECT_EQ(errorOf(callAs(s, "cancel")), "none");
    // Cancel drops the pending rows and makes the statement idle, so the very text refused above
    // is now accepted.
    EXPECT_EQ(get(s, "executing"), kFalseAtom);
    EXPECT_EQ(errorOf(set(s, "text", text("select 2"))), "none");
}

TEST_F(SQLStatementClassTest, CarriageReturnsAreStoredAsLineFeeds)
{
    SQLStatementObject* s = newStatement(nullptr);
    ASSERT_NE(s, nullptr);
    // Each carriage return is replaced on its own and the length stays the same: "\r\n" becomes
    // two line feeds, not one.
    const struct Row {
        const char* given;
        const char* stored;
    } rows[] = {{"select 1\r\nfrom t", "select 1\n\nfrom t"},
                {"\r\r\r", "\n\n\n"},
                {"a\rb\nc\r", "a\nb\nc\n"},
                {"no line ends", "no line ends"},
                {"", ""}};
    for (const Row& row : rows) {
        ASSERT_FALSE(set(s, "text", text(row.given)).raised) << errorOf(lastError);
        EXPECT_EQ(textOf(s), row.stored);
    }
    ASSERT_FALSE(set(s, "text", text("kept")).raised);
    // The null is refused before anything is stored, so the earlier text survives.
    EXPECT_EQ(errorOf(set(s, "text", kNullStringAtom)), "TypeError 1009");
    EXPECT_EQ(textOf(s), "kept");
}

TEST_F(SQLStatementClassTest, NextNeedsAnExecutionAndPagesTheRows)
{
    SQLConnectionObject* c = withRows(25);
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = newStatement(c, "select v from t order by v");
    EXPECT_EQ(errorOf(callAs(s, "next")), "IllegalOperationError 3107");
    EXPECT_EQ(messageOf(applicationCode, [&] { invoke(s, "next"); }),
              "Error #3107: SQLStatement.next may not be called unless SQLResult.complete is false.");
    const Atom pages = responder("page");
    std::vector<std::string> executing;
    // The 25 rows arrive as 10, 10 and 5. The third page comes up short of its limit, which marks
    // the result complete and ends the execution.
    ASSERT_FALSE(callAs(s, "execute", {integer(10), pages}).raised) << errorOf(lastError);
    // Read after each call and before the next, since the connection is synchronous and the state
    // already reflects the page just delivered.
    executing.push_back(printed(get(s, "executing")));
    ASSERT_FALSE(callAs(s, "next", {integer(10), pages}).raised) << errorOf(lastError);
    executing.push_back(printed(get(s, "executing")));
    ASSERT_FALSE(callAs(s, "next", {integer(10), pages}).raised) << errorOf(lastError);
    executing.push_back(printed(get(s, "executing")));
    EXPECT_EQ(journal, (std::vector<std::string>{"page result rows 10 more", "page result rows 10 more",
                                                 "page result rows 5 complete"}));
    EXPECT_EQ(executing, (std::vector<std::string>{"true", "true", "false"}));
    EXPECT_EQ(errorOf(callAs(s, "next")), "IllegalOperationError 3107") << "the last page ended the execution";
}

TEST_F(SQLStatementClassTest, ASemicolonIsAddedOnlyWhenTheTextChangedAfterARun)
{
    SQLConnectionObject* c = withRows(3);
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = newStatement(c, "select count(*) from t");
    ASSERT_FALSE(callAs(s, "execute").raised) << errorOf(lastError);
    EXPECT_EQ(textOf(s), "select count(*) from t") << "a first execute leaves the text as set";
    // Changing the text after a run calls for a new preparation, and the completeness check
    // belongs to that step: the next execute stores "select v from t;" as the text itself.
    ASSERT_FALSE(set(s, "text", text("select v from t")).raised);
    ASSERT_FALSE(callAs(s, "execute").raised) << errorOf(lastError);
    EXPECT_EQ(textOf(s), "select v from t;");
    ASSERT_FALSE(set(s, "text", text("select v from t where v > 1;")).raised);
    ASSERT_FALSE(callAs(s, "execute").raised) << errorOf(lastError);
    EXPECT_EQ(textOf(s), "select v from t where v > 1;") << "a complete text keeps its one semicolon";
    // A null text fails after the re-preparation flag was taken from the
    // prepared statement: the unchanged text is completed at the next run.
    SQLStatementObject* fresh = newStatement(c, "select 8");
    ASSERT_FALSE(callAs(fresh, "execute").raised) << errorOf(lastError);
    EXPECT_EQ(errorOf(set(fresh, "text", kNullStringAtom)), "TypeError 1009");
    ASSERT_FALSE(callAs(fresh, "execute").raised) << errorOf(lastError);
    EXPECT_EQ(textOf(fresh), "select 8;");
}

TEST_F(SQLStatementClassTest, ClearParametersReplacesTheParametersObject)
{
    SQLConnectionObject* c = withRows(5);
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = newStatement(c, "select count(*) as n from t where v > :low");
    const Atom kept = get(s, "parameters");
    // The property name includes the colon, exactly as the parameter is written in the SQL.
    ASSERT_FALSE(set(atomToObject(kept), ":low", integer(3)).raised);
    // Of the values 1 to 5, only 4 and 5 are above 3.
    EXPECT_EQ(firstColumn(s, "n"), "2");
    ASSERT_FALSE(callAs(s, "clearParameters").raised);
    EXPECT_NE(get(s, "parameters"), kept);
    // The two objects get different values so that the count tells them apart: 0 in the old one
    // would count 5 rows, 4 in the new one counts only the row holding 5.
    ASSERT_FALSE(set(atomToObject(kept), ":low", integer(0)).raised);
    ASSERT_FALSE(set(atomToObject(get(s, "parameters")), ":low", integer(4)).raised);
    EXPECT_EQ(firstColumn(s, "n"), "1") << "the old object no longer reaches the statement";
}

TEST_F(SQLStatementClassTest, CancelWhileIdleDoesNothing)
{
    SQLConnectionObject* c = withRows(3);
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = newStatement(c, "select v from t");
    listenFor(s, {"result", "error"});
    EXPECT_EQ(errorOf(callAs(s, "cancel")), "none");
    EXPECT_TRUE(journal.empty());
    // With no limit all three rows are read at once, so the statement is idle again and the second
    // cancel also finds nothing to stop. The journal then holds the one "result" of the execute
    // and no "error".
    ASSERT_FALSE(callAs(s, "execute").raised);
    EXPECT_EQ(errorOf(callAs(s, "cancel")), "none");
    EXPECT_EQ(journal, std::vector<std::string>{"result"});
    EXPECT_EQ(get(s, "executing"), kFalseAtom);
}

TEST_F(SQLStatementClassTest, TheTextSetterAndTheCompletenessCheckTakeHostileTextsInBoundedTime)
{
    SQLConnectionObject* c = withRows(1);
    ASSERT_NE(c, nullptr);
    SQLStatementObject* s = newStatement(c, "select 1");
    ASSERT_NE(s, nullptr);
    // The seed is fixed and the output of mt19937 is set by the standard, so a failing round can
    // be repeated.
    std::mt19937 random(20261220);
    // A char array without a terminating zero, so sizeof is the number of pieces. They are line
    // ends, quotes, comment marks and the semicolon, the characters that matter to the setter and
    // to a scan for the end of a statement.
    const char pieces[] = {'\r', '\n', '\'', '"', ';', '-', '/', '*', 'a', ' ', '[', '`'};
    // CPU time of this thread, so that waiting on a busy machine does not count against the limit.
    const double started = testsupport::threadCpuSeconds();
    for (int round = 0; round < 12; ++round) {
        // Megabyte texts every fourth round, short ones between.
        const size_t length = round % 4 == 0 ? (1u << 20) : 1 + random() % 4096;
        std::string given;
        given.reserve(length);
        while (given.size() < length) {
            const char piece = pieces[random() % sizeof pieces];
            // Runs of one piece: long CR/LF runs and quote runs.
            given.append(1 + random() % (round % 2 ? 64 : 3), piece);
        }
        // The last run may overshoot the length; this cuts it to the exact size.
        given.resize(length);
        std::string expected = given;
        for (char& ch : expected) {
            if (ch == '\r')
                ch = '\n';
        }
        ASSERT_FALSE(set(s, "text", text(given)).raised) << errorOf(lastError);
        ASSERT_EQ(textOf(s), expected) << "round " << round;
        // The expectation comes from the statement's own answer for the converted text, so the
        // test checks that checkComplete acts on that answer and does not judge SQL itself.
        const bool complete = s->isSQLComplete(core->newStringFromUtf8CString(expected.c_str()));
        checkComplete(s);
        ASSERT_FALSE(lastError.raised) << errorOf(lastError);
        // A text judged incomplete gains exactly one semicolon at its end, whatever stands before
        // it.
        ASSERT_EQ(textOf(s), complete ? expected : expected + ";") << "round " << round;
    }
    // One limit covers all twelve rounds, three of them with megabyte texts (rounds 0, 4 and 8).
    // Work that grows with the square of the length would need about 10^12 steps for one such text
    // and overrun it.
    EXPECT_LT(testsupport::threadCpuSeconds() - started, 20.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace sql_statement_class_test
}  // namespace tolvane
