// Application content's whole use of the SQL classes on an asynchronous
// connection to a real file: open with events, a table, 100,000
// parameterised inserts in one transaction with a Responder per statement,
// a select paged by 1,000 rows, generated savepoints, the table's schema,
// update listeners, close, and a synchronous read-only count that the
// sqlite3 command-line tool confirms. Completions arrive on the main
// thread; a cancel while the worker is held between batches ends the
// paging with a "cancel" and no further page.
#include "tests/library/api/SQLClassesFixture.h"

#include "storage/sql/SQLStatementExecution.h"
#include "tests/storage/sql/script/StatementBatchGate.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvane {
namespace sql_application_real_use_test {

// Adds waiting and result reading to the SQL fixture. Asynchronous completions reach content only
// while the test pumps the player, so each wait is a pump loop on the calling thread, ended by a
// condition or a deadline.
class SQLApplicationRealUseTest : public SQLClassesFixture {
protected:
    // Pumps until the condition holds.
    bool pumpUntil(const std::function<bool()>& done, int seconds = 120)
    {
        // A steady clock, so that a change of the system time neither shortens nor extends the
        // wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The condition is tested before the deadline and before the first pump, so one that
        // already holds returns true at once, without delivering further messages.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            player->asyncManager()->pump(20);
            std::this_thread::yield();
        }
        return true;
    }
    bool settleOn(const std::string& entry)
    {
        // Matches a whole entry at any position, so an older entry of the same text satisfies it.
        // Before waiting for a second "result" or "commit", the journal has to be cleared.
        return pumpUntil([&] { return std::find(journal.begin(), journal.end(), entry) != journal.end(); });
    }
    // A Responder whose result function runs the behaviour.
    Atom responderRunning(std::function<void(Atom value)> behaviour)
    {
        AnswerFunction* result = running(std::move(behaviour));
        // A failed statement does not run the behaviour; it shows up in the journal as an entry
        // that starts with "status ".
        AnswerFunction* status = recorder("status ");
        ScriptObject* made = newNamedAs(applicationCode, "zinth.net.Responder", {result->toAtom(), status->toAtom()});
        EXPECT_NE(made, nullptr);
        return made ? made->toAtom() : kNullObjectAtom;
    }
    uint32_t rowsOf(Atom result)
    {
        // A null result and a result without data both count as zero rows.
        const Atom data = isNonNullObject(result) ? toplevel->getPublicProperty(atomToObject(result), "data")
                                                  : kNullObjectAtom;
        return isNonNullObject(data) ? static_cast<ArrayObject*>(atomToObject(data))->getLength() : 0;
    }
    bool isComplete(Atom result)
    {
        // Only the true atom counts; a null result is not complete.
        return isNonNullObject(result) && toplevel->getPublicProperty(atomToObject(result), "complete") == kTrueAtom;
    }
};

// One database goes through its whole life here, and later stages rely on earlier ones: the
// inserted values 0 to 99999 are what the paging, the savepoints, the updates and the final count
// are checked against.
TEST_F(SQLApplicationRealUseTest, ContentRunsADatabaseFromOpenToAReadOnlyCount)
{
    constexpr int kRows = 100000;
    // Number of insert statements in flight together. Each has its own parameters object and
    // Responder, so one slot's values do not overwrite another's.
    constexpr int kWindow = 16;
    constexpr int kPage = 1000;
    const std::thread::id mainThread = std::this_thread::get_id();
    // Completions OR into this flag, so a single one on another thread is still visible at the
    // check after close.
    bool offMainThread = false;

    SQLConnectionObject* c = newConnection();
    ASSERT_NE(c, nullptr);
    listenFor(c, {"open", "begin", "commit", "setSavepoint", "releaseSavepoint", "rollbackToSavepoint", "close",
                  "error"});
    ASSERT_FALSE(callAs(c, "openAsync", {fileAtom("real.db"), text("create")}).raised) << errorOf(lastError);
    EXPECT_EQ(get(c, "connected"), kFalseAtom) << "connected once the background open succeeded";
    ASSERT_TRUE(settleOn("open"));
    EXPECT_EQ(get(c, "connected"), kTrueAtom);

    SQLStatementObject* create =
        newStatement(c, "create table t(id integer primary key autoincrement, n integer not null, label text)");
    listenFor(create, {"result", "error"});
    ASSERT_FALSE(callAs(create, "execute").raised) << errorOf(lastError);
    ASSERT_TRUE(settleOn("result"));
    ASSERT_FALSE(callAs(c, "begin").raised) << errorOf(lastError);
    ASSERT_TRUE(settleOn("begin"));

    // A window of statements, each executing again from its own Responder
    // until every row is issued.
    int issued = 0;
    // Counts completions, while issued counts executions started. The two differ by at most the
    // window of 16 and meet at 100,000.
    int inserted = 0;
    SQLStatementObject* inserts[kWindow] = {};
    Atom responders[kWindow] = {};
    auto issue = [&](int slot) {
        SQLStatementObject* s = inserts[slot];
        // A slot reuses its statement's parameters object. That works because the slot executes
        // again only from its own Responder, after the previous insert has completed.
        ScriptObject* parameters = atomToObject(toplevel->getPublicProperty(s, "parameters"));
        toplevel->setPublicProperty(parameters, ":n", integer(issued));
        toplevel->setPublicProperty(parameters, ":label", text("row " + std::to_string(issued)));
        // Advanced after both parameters have read it, so n and the label carry the same number:
        // the first row is 0 with "row 0", the last 99999 with "row 99999".
        ++issued;
        const Raised r = callAs(s, "execute", {integer(-1), responders[slot]});
        EXPECT_FALSE(r.raised) << errorOf(r);
    };
    for (int slot = 0; slot < kWindow; ++slot) {
        inserts[slot] = newStatement(c, "insert into t (n, label) values (:n, :label)");
        ASSERT_NE(inserts[slot], nullptr);
        // The slot is captured by value because the loop variable is gone when the Responder runs;
        // the counters and arrays are captured by reference and live until the test ends.
        responders[slot] = responderRunning([&, slot](Atom) {
            offMainThread |= std::this_thread::get_id() != mainThread;
            ++inserted;
            // Once the last row is issued, the remaining completions only count and start nothing,
            // so the window drains to empty.
            if (issued < kRows)
                issue(slot);
        });
    }
    for (int slot = 0; slot < kWindow; ++slot)
        issue(slot);
    ASSERT_TRUE(pumpUntil([&] { return inserted == kRows || (!journal.empty() && journal.back() == "error"); }))
        << inserted << " inserted";
    ASSERT_EQ(inserted, kRows);
    // Called only after every insert has reported back, so the transaction holds all 100,000 rows.
    ASSERT_FALSE(callAs(c, "commit").raised) << errorOf(lastError);
    ASSERT_TRUE(settleOn("commit"));

    // The rows paged by 1,000: executing until the complete page.
    SQLStatementObject* select = newStatement(c, "select n from t order by n");
    std::vector<uint32_t> pages;
    std::vector<bool> executingWithMore;
    bool lastPage = false;
    // Declared ahead of its assignment because the behaviour passes this same Responder to next()
    // for the following page.
    Atom pageResponder = kNullObjectAtom;
    pageResponder = responderRunning([&](Atom result) {
        offMainThread |= std::this_thread::get_id() != mainThread;
        pages.push_back(rowsOf(result));
        // The complete page ends the chain; calling next() is only for a statement that still has
        // rows to give.
        if (isComplete(result)) {
            lastPage = true;
            return;
        }
        // Read while the page is being delivered: a statement with rows left must still count as
        // executing, or next() would be refused.
        executingWithMore.push_back(get(select, "executing") == kTrueAtom);
        EXPECT_FALSE(callAs(select, "next", {integer(kPage), pageResponder}).raised) << errorOf(lastError);
    });
    ASSERT_FALSE(callAs(select, "execute", {integer(kPage), pageResponder}).raised) << errorOf(lastError);
    ASSERT_TRUE(pumpUntil([&] { return lastPage; }));
    EXPECT_EQ(get(select, "executing"), kFalseAtom);
    uint32_t total = 0;
    for (uint32_t page : pages)
        total += page;
    EXPECT_EQ(total, uint32_t(kRows));
    // 100,000 rows at 1,000 a page need at least 100 pages. The bound is not exact, so a final
    // page with few or no rows is accepted too.
    EXPECT_GE(pages.size(), size_t(kRows / kPage));
    EXPECT_EQ(pages.front(), uint32_t(kPage));
    EXPECT_EQ(std::count(executingWithMore.begin(), executingWithMore.end(), true),
              std::ptrdiff_t(executingWithMore.size()));

    // The worked example's order: two generated savepoints, the newer
    // released, then a rollback to the older undoes the row between.
    journal.clear();
    // The value -1 makes this row visible if the rollback fails to undo it: the later count would
    // be 100,001 and the sum 4999949999.
    SQLStatementObject* extra = newStatement(c, "insert into t (n, label) values (-1, 'extra')");
    listenFor(extra, {"result"});
    // The six calls from here to the commit are made without waiting in between, so the journal
    // shows that the connection completes queued work in the order of the calls.
    ASSERT_FALSE(callAs(c, "setSavepoint").raised) << errorOf(lastError);
    ASSERT_FALSE(callAs(c, "setSavepoint").raised) << errorOf(lastError);
    ASSERT_FALSE(callAs(extra, "execute").raised) << errorOf(lastError);
    ASSERT_FALSE(callAs(c, "releaseSavepoint").raised) << errorOf(lastError);
    ASSERT_FALSE(callAs(c, "rollbackToSavepoint").raised) << errorOf(lastError);
    ASSERT_FALSE(callAs(c, "commit").raised) << errorOf(lastError);
    // The journal was emptied above, so this waits for the new commit and not the one after the
    // inserts.
    ASSERT_TRUE(settleOn("commit"));
    EXPECT_EQ(journal, (std::vector<std::string>{"setSavepoint", "setSavepoint", "result", "releaseSavepoint",
                                                 "rollbackToSavepoint", "commit"}));

    // The table's schema with its columns.
    ScriptObject* schema = nullptr;
    const Atom schemaResponder = responderRunning([&](Atom result) {
        // Held with keep because the test goes on reading the schema long after the Responder has
        // returned.
        schema = isNonNullObject(result) ? keep(atomToObject(result)) : nullptr;
    });
    ASSERT_FALSE(callAs(c, "loadSchema", {apiClassNamed("zinth.data.SQLTableSchema")->toAtom(), kNullStringAtom,
                                          text("main"), kTrueAtom, schemaResponder})
                     .raised)
        << errorOf(lastError);
    ASSERT_TRUE(pumpUntil([&] { return schema != nullptr; }));
    EXPECT_EQ(text(schema->traits()->name()), "SQLSchemaResult");
    auto* tables = static_cast<ArrayObject*>(atomToObject(get(schema, "tables")));
    // The autoincrement column makes SQLite maintain an internal sqlite_sequence table as well; a
    // length of 1 shows that it is not listed.
    ASSERT_EQ(tables->getLength(), 1u);
    ScriptObject* table = atomToObject(tables->getUintProperty(0));
    EXPECT_EQ(getText(table, "name"), "t");
    auto* columns = static_cast<ArrayObject*>(atomToObject(get(table, "columns")));
    std::string columnNames;
    for (uint32_t i = 0; i < columns->getLength(); ++i)
        columnNames += getText(atomToObject(columns->getUintProperty(i)), "name") + " ";
    EXPECT_EQ(columnNames, "id n label ");

    // Two update listeners register twice; one removed leaves the other.
    journal.clear();
    AnswerFunction* first = recorder("first ");
    AnswerFunction* second = recorder("second ");
    ASSERT_FALSE(callAs(c, "addEventListener", {text("update"), first->toAtom()}).raised);
    ASSERT_FALSE(callAs(c, "addEventListener", {text("update"), second->toAtom()}).raised);
    EXPECT_EQ(c->updateListenerCount(), 2);
    SQLStatementObject* update = newStatement(c, "update t set label = 'changed' where n < 2");
    listenFor(update, {"result"});
    ASSERT_FALSE(callAs(update, "execute").raised);
    ASSERT_TRUE(settleOn("result"));
    ASSERT_FALSE(callAs(c, "removeEventListener", {text("update"), first->toAtom()}).raised);
    EXPECT_EQ(c->updateListenerCount(), 1);
    // The new condition matches one row only, so the remaining listener has exactly one update to
    // report. The first text, with n < 2, changed two rows.
    ASSERT_FALSE(set(update, "text", text("update t set label = 'again' where n = 5")).raised);
    // Drops the first run's "result", which would otherwise end the next wait before the second
    // run is done.
    journal.clear();
    ASSERT_FALSE(callAs(update, "execute").raised);
    ASSERT_TRUE(settleOn("result"));
    // The entry joins the recorder's prefix "second " and the event type. The update is reported
    // before the statement's result, and the removed listener adds nothing.
    EXPECT_EQ(journal, (std::vector<std::string>{"second update", "result"}));

    ASSERT_FALSE(callAs(c, "close").raised);
    ASSERT_TRUE(settleOn("close"));
    EXPECT_EQ(get(c, "connected"), kFalseAtom);
    EXPECT_FALSE(offMainThread) << "every completion ran on the main thread";

    // Read-only and synchronous: the count is there before execute returns.
    SQLConnectionObject* reader = newConnection();
    ASSERT_FALSE(callAs(reader, "open", {fileAtom("real.db"), text("read")}).raised) << errorOf(lastError);
    SQLStatementObject* count = newStatement(reader, "select count(*) as rows, sum(n) as total from t");
    ASSERT_FALSE(callAs(count, "execute").raised) << errorOf(lastError);
    ASSERT_FALSE(callAs(count, "getResult").raised);
    ASSERT_TRUE(isNonNullObject(lastResult));
    auto* data = static_cast<ArrayObject*>(atomToObject(get(atomToObject(lastResult), "data")));
    ScriptObject* row = atomToObject(data->getUintProperty(0));
    EXPECT_EQ(getText(row, "rows"), "100000");
    // The numbers 0 to 99999 add up to 99999 * 100000 / 2 = 4999950000, beyond 32 bits. The undone
    // -1 row would have shown here, as this query has no filter.
    EXPECT_EQ(getText(row, "total"), "4999950000");
    SQLStatementObject* write = newStatement(reader, "insert into t (n) values (1)");
    EXPECT_EQ(errorOf(callAs(write, "execute")), "SQLError 3122") << "a read-only database refuses writes";
    ASSERT_FALSE(callAs(reader, "close").raised);
    // Placed after the other checks, so a machine without the tool skips only the outside
    // confirmation.
    if (!testsupport::sqliteToolInstalled())
        GTEST_SKIP() << testsupport::kNoSqliteTool;
    // The largest label is "row 99999" even after the updates, because "again" and "changed" sort
    // before any text that starts with "row".
    EXPECT_EQ(testsupport::sqliteTool(path("real.db"), "select count(*), sum(n), max(label) from t where n >= 0"),
              "100000|4999950000|row 99999");
}

// Holds the worker at a known point so that the cancel reliably falls between two batches instead
// of racing with the statement.
TEST_F(SQLApplicationRealUseTest, ACancelWhileAStatementPagesEndsItWithoutAnotherPage)
{
    SQLConnectionObject* c = newConnection();
    ASSERT_NE(c, nullptr);
    listenFor(c, {"open", "cancel", "error"});
    ASSERT_FALSE(callAs(c, "openAsync", {fileAtom("cancel.db")}).raised) << errorOf(lastError);
    ASSERT_TRUE(settleOn("open"));
    // Rows of about 50 kB: each fills a batch of its own.
    ASSERT_EQ(c->connectionDatabase()->exec("create table t(v text)"), kSQLOk);
    // Eight rows against a first page of four, so the statement still has work left when it is
    // cancelled.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(c->connectionDatabase()->execWithTexts("insert into t values (?1)", {std::string(25599, 'c')}),
                  kSQLOk);
    SQLStatementObject* s = newStatement(c, "select v from t");
    const Atom pages = responder("page");
    StatementBatchGate gate;
    // The hook finds the gate through this pointer, so it is set before the hook is installed.
    g_statementGate = &gate;
    ExecuteSQLStatement::setBatchPostedHook(&holdAfterFirstBatch);
    journal.clear();
    ASSERT_FALSE(callAs(s, "execute", {integer(4), pages}).raised) << errorOf(lastError);
    {
        std::unique_lock<std::mutex> held(gate.lock);
        // The predicate covers both a batch posted before the wait began and a spurious wakeup;
        // the time limit turns a worker that never posts into a failure instead of a hang.
        ASSERT_TRUE(gate.changed.wait_for(held, std::chrono::seconds(30), [&] { return gate.posted; }));
    }
    EXPECT_EQ(get(s, "executing"), kTrueAtom);
    // Called while the worker is still held, so the cancel is requested before the worker can go
    // on to another batch.
    ASSERT_FALSE(callAs(c, "cancel").raised) << errorOf(lastError);
    {
        std::lock_guard<std::mutex> held(gate.lock);
        // Changed under the gate's lock so that the waiting worker cannot miss it; the
        // notification follows once the lock is released.
        gate.open = true;
        g_statementGate = nullptr;
    }
    gate.changed.notify_all();
    // Kept in a variable so that the hook is removed before the assertion, which would leave the
    // test at once on failure.
    const bool cancelled = settleOn("cancel");
    ExecuteSQLStatement::setBatchPostedHook(nullptr);
    ASSERT_TRUE(cancelled);
    // Whatever was still under way is delivered before the pump is idle.
    pumpUntil([] { return false; }, 1);
    // The pump before this had a condition that never holds, so it ran for its full second and
    // gave a late page the chance to arrive.
    EXPECT_EQ(get(s, "executing"), kFalseAtom);
    // Compares the start of each entry: a page would be journaled as "page result rows 4 more",
    // whereas the Responder's "page status" entries are not counted.
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& entry) { return entry.rfind("page result", 0) == 0; }),
              0)
        << "no result page follows the cancel";
    // The cancel ended the execution, so there is nothing left to page through and next() raises.
    EXPECT_EQ(errorOf(callAs(s, "next")), "IllegalOperationError 3107");
}

}  // namespace sql_application_real_use_test
}  // namespace tolvane
