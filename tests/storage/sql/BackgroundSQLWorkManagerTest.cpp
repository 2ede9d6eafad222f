// The worker of an asynchronous SQL connection: items run in queue order on
// the connection's own thread and complete on the player's thread; a cancel
// finalizes the connection's statements, rolls back its transaction and
// completes once however often it was asked for; row changes on the worker
// arrive as update events; stop keeps the database open and shut-down
// closes it; synchronous items run and complete at once. Workers are held
// with gates, never raced.
#include "platform/background/BackgroundWorkManager.h"
#include "platform/background/PlatformPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "storage/sql/BackgroundSQLWork.h"
#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/engine/SQLEngine.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sql_work_manager_test {

using tolvane::BackgroundSQLWork;
using tolvane::BackgroundSQLWorkManager;
using tolvane::SQLWorkConnection;
using tolvane::SQLWorkResponder;

// An upper bound of 20 seconds, not a delay: the waits that take it return as soon as their
// condition holds, so the large value costs time only when a test is already failing.
constexpr int kWaitMs = 20000;
constexpr int kPumpBudgetMs = 3600000;

// Lets two threads meet at a known point. Both flags start false and only ever turn true, so a
// gate serves one meeting and a later wait on it passes straight through. One mutex guards both
// flags, and one condition variable carries both signals.
class SQLGate {
public:
    // Announces the arrival first and then sleeps; the wait gives up the mutex, which is what lets
    // the other side read m_arrived and call open(). If open() came first, the predicate already
    // holds and the call returns at once. There is no time limit here, so each gate needs an
    // open() on some path.
    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrived = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Unlike arriveAndWait() this wait is bounded: after kWaitMs it returns false, which the tests
    // assert on, so a worker that never starts gives a failed test instead of a hang.
    bool waitForArrival()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return m_arrived; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_open = false;
};

// Written from the worker as well as from the test's thread, hence the mutex. The order of the
// entries is the order in which add() got the lock, and the tests compare that order directly.
class SQLJournal {
public:
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    // Returns a copy made under the lock and leaves the events in place, so a caller can walk the
    // result while the worker goes on adding.
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Takes the lock only through taken(); locking m_mutex here too would deadlock, since it is
    // not recursive. The whole string must match: "complete long" does not count an entry
    // "complete long cancelled".
    size_t count(const std::string& event)
    {
        size_t found = 0;
        for (const std::string& seen : taken())
            found += seen == event ? 1 : 0;
        return found;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class SQLTestPlayer final : public PlatformPlayerServices {
public:
    explicit SQLTestPlayer(ASyncManager* hub) : messages(hub) {}
    CorePlayerServices* backgroundMessagePlayer() override { return &messages; }
    // Null is enough here because the test items ignore the player that their completion is
    // handed.
    CorePlayer* backgroundCompletionPlayer() override { return nullptr; }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return slot; }
    bool acceptsBackgroundWork() const override { return accepts; }

    FakeCorePlayerServices messages;
    BackgroundWorkManager* slot = nullptr;
    bool accepts = true;
};

// Only counts its references and never deletes itself, so it can live on a test's stack and the
// count can still be read after the last release. The count is atomic because it may be changed
// and read on different threads.
class NamedResponder final : public SQLWorkResponder {
public:
    explicit NamedResponder(std::string name) : name(std::move(name)) {}
    void retainResponder() override { ++references; }
    void releaseResponder() override { --references; }
    std::string name;
    std::atomic<int> references{0};
};

// A connection over a real database: its compiled statements, its manager
// found again by client id, and a journal of what reached it.
class TestConnection final : public SQLWorkConnection {
public:
    TestConnection(SQLTestPlayer* player, ASyncManager* hub, SQLJournal* journal, bool asynchronous)
        : m_player(player), m_hub(hub), m_journal(journal), m_asynchronous(asynchronous)
    {
    }
    // Finalizes what is still listed. resetStatements() empties the list, so a statement it has
    // finalized is not finalized a second time here.
    ~TestConnection()
    {
        for (SQLCompiledStatement* statement : statements)
            statement->finalize();
    }
    void retainConnection() override { ++references; }
    void releaseConnection() override { --references; }
    SQLDatabase* connectionDatabase() override { return database; }
    // The count goes into the journal before the list is cleared: one compiled statement gives
    // "reset 1", none gives "reset 0".
    void resetStatements() override
    {
        for (SQLCompiledStatement* statement : statements)
            statement->finalize();
        m_journal->add("reset " + std::to_string(statements.size()));
        statements.clear();
    }
    // A cancel without a responder is journalled as "cancel event", one with a responder under its
    // name, such as "cancel first". The cast holds because the tests pass no responder type but
    // NamedResponder.
    void completeCancel(SQLWorkResponder* responder) override
    {
        m_journal->add(std::string("cancel ") + (responder ? static_cast<NamedResponder*>(responder)->name : "event"));
    }
    // Checks that the event reaches the thread that built the connection, whichever thread changed
    // the row. The row id comes as a double and is cast back to an integer, so that 7 is
    // journalled as "7" and not "7.000000".
    void dispatchUpdateEvent(int kind, const std::string& table, double rowId) override
    {
        EXPECT_EQ(mainThread, std::this_thread::get_id());
        m_journal->add("update " + std::to_string(kind) + " " + table + " " + std::to_string(int64_t(rowId)));
    }
    // Looks the manager up by client id on every call instead of keeping a pointer. With create
    // false it only looks; with create true it makes a manager when none is found and remembers
    // the new id. If none can be made, the id goes back to -1 and the caller gets null, as it does
    // for a synchronous connection.
    BackgroundSQLWorkManager* workManager(bool create) override
    {
        if (!m_asynchronous)
            return nullptr;
        BackgroundSQLWorkManager* manager = BackgroundSQLWorkManager::find(m_hub, clientId);
        if (!manager && create) {
            manager = BackgroundSQLWorkManager::make(m_player);
            clientId = manager ? manager->clientId() : -1;
        }
        return manager;
    }

    SQLDatabase* database = nullptr;
    std::vector<SQLCompiledStatement*> statements;
    std::atomic<int> references{0};
    int clientId = -1;
    std::thread::id mainThread = std::this_thread::get_id();

private:
    SQLTestPlayer* m_player;
    ASyncManager* m_hub;
    SQLJournal* m_journal;
    bool m_asynchronous;
};

// One item: its body runs on the worker (or at once when synchronous).
class TestSQLWork final : public BackgroundSQLWork {
public:
    TestSQLWork(SQLJournal* journal, std::string name, std::function<void(TestSQLWork*)> body = nullptr)
        : m_journal(journal), m_name(std::move(name)), m_body(std::move(body))
    {
    }
    // The journal entry makes the end of an item's life visible. The tests hand items over with
    // new and never delete them, so "delete" shows that the receiving side did.
    ~TestSQLWork() override { m_journal->add("delete " + m_name); }
    // The worker's path and the immediate path share execute(), so both leave the same entries and
    // the tests can compare them in the same way.
    void run(BackgroundServices&) override { execute(); }
    void runNow() override { execute(); }
    // The suffix comes from sawCancel, which was fixed when the run ended. A cancel asked for
    // between the run and the completion therefore does not mark the item.
    void complete(CorePlayer*) override { m_journal->add("complete " + m_name + (sawCancel ? " cancelled" : "")); }
    void completeNow(CorePlayer* player) override { complete(player); }
    void abandon() override
    {
        m_journal->add("abandon " + m_name);
        if (onAbandon)
            onAbandon();
    }

    bool sawCancel = false;
    std::function<void()> onAbandon;

private:
    // The cancel flag is read after the body, so a cancel that arrives while the body waits at a
    // gate is still seen. A body that throws skips this read and leaves sawCancel false.
    void execute()
    {
        m_journal->add("run " + m_name);
        if (m_body)
            m_body(this);
        sawCancel = isCancelled();
    }

    SQLJournal* m_journal;
    std::string m_name;
    std::function<void(TestSQLWork*)> m_body;
};

class BackgroundSQLWorkManagerTest : public ::testing::Test {
protected:
    // The order matters. The players' clients are shut down and deleted while the connections they
    // refer to still exist; then the connections go, finalizing their statements; last come the
    // databases that no manager owns, closed when no listed statement is left on them.
    ~BackgroundSQLWorkManagerTest() override
    {
        for (auto& player : players) {
            hub.shutdownPlayer(&player->messages);
            hub.deleteFinishedClients(&player->messages);
        }
        connections.clear();
        for (SQLDatabase* database : unowned)
            database->close();
    }
    // Players, like connections, are held through unique_ptr so that the raw pointers given out
    // stay valid when the vector grows.
    SQLTestPlayer* newPlayer()
    {
        players.push_back(std::make_unique<SQLTestPlayer>(&hub));
        return players.back().get();
    }
    // An asynchronous connection with an open in-memory database its manager
    // owns.
    TestConnection* newConnection(SQLTestPlayer* player, bool asynchronous = true)
    {
        connections.push_back(std::make_unique<TestConnection>(player, &hub, &journal, asynchronous));
        TestConnection* connection = connections.back().get();
        EXPECT_EQ(kSQLOk, SQLDatabase::open(":memory:", kSQLOpenReadWrite | kSQLOpenCreate, &connection->database));
        EXPECT_EQ(kSQLOk, connection->database->exec("create table t(id integer primary key, v)"));
        // There is no manager for a synchronous connection, nor for a player that takes no more
        // work. The database then has no other owner, and the fixture's destructor must close it.
        if (BackgroundSQLWorkManager* manager = connection->workManager(true))
            manager->setDatabase(connection->database);
        else
            unowned.push_back(connection->database);
        return connection;
    }
    void pump() { hub.processMessagesFromCore(kPumpBudgetMs); }
    // The test's thread plays the player's thread, so completions arrive only while it pumps. The
    // condition is checked before each pump: if it already holds, nothing is pumped, and it
    // returns false once kWaitMs has passed.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            pump();
            std::this_thread::yield();
        }
        return true;
    }

    // Members are destroyed in reverse order, so the heap scope outlives everything below it. The
    // hub and the journal stand above the connections because those keep raw pointers to both.
    PageHeapScope heap;
    ASyncManager hub;
    SQLJournal journal;
    std::vector<std::unique_ptr<SQLTestPlayer>> players;
    std::vector<std::unique_ptr<TestConnection>> connections;
    std::vector<SQLDatabase*> unowned;
};

TEST_F(BackgroundSQLWorkManagerTest, ItemsRunInQueueOrderOnTheConnectionsWorker)
{
    TestConnection* connection = newConnection(newPlayer());
    BackgroundSQLWorkManager* manager = connection->workManager(false);
    ASSERT_NE(nullptr, manager);
    std::thread::id workerThread;
    // Without the hold the worker could take "a" before the count below is read, and queuedCount()
    // would not reliably be 3.
    manager->holdWorker();
    for (const char* name : {"a", "b", "c"}) {
        std::string sql = std::string("insert into t(v) values ('") + name + "')";
        // The SQL is captured by value because each string dies with its loop pass, before the
        // held worker runs the item. workerThread may be captured by reference, since the test
        // outlasts all three items.
        tolvane::submitWork(connection, new TestSQLWork(&journal, name, [connection, sql, &workerThread](TestSQLWork*) {
            workerThread = std::this_thread::get_id();
            EXPECT_EQ(kSQLOk, connection->database->exec(sql.c_str()));
        }), nullptr);
    }
    EXPECT_EQ(3u, manager->queuedCount());
    EXPECT_EQ(manager, connection->workManager(true)) << "one manager per connection";
    manager->releaseWorker();
    // Waits without pumping until all three completions are pending. That is why the three "run"
    // entries stand before the first "complete"; pumping in between could interleave them.
    ASSERT_TRUE(manager->waitForPendingCompletions(3, kWaitMs));
    pump();
    EXPECT_EQ((std::vector<std::string>{"run a", "run b", "run c", "complete a", "delete a", "complete b", "delete b",
                                        "complete c", "delete c"}),
              journal.taken());
    EXPECT_NE(std::this_thread::get_id(), workerThread);
    std::string values;
    bool hadRow = false;
    ASSERT_EQ(kSQLOk, connection->database->queryText("select group_concat(v, '') from t order by id", &values, &hadRow));
    EXPECT_EQ("abc", values);
}

TEST_F(BackgroundSQLWorkManagerTest, TwoCancelsMakeOneCompletionForTheFirstResponder)
{
    TestConnection* connection = newConnection(newPlayer());
    BackgroundSQLWorkManager* manager = connection->workManager(false);
    SQLGate started;
    NamedResponder first("first");
    NamedResponder second("second");
    // A statement that would run for very long, stopped by the interrupt
    // that comes with the cancel.
    int stepResult = -1;
    // Captures the test's locals by reference, which holds only because the test waits for the
    // cancel to complete before it returns.
    tolvane::submitWork(connection, new TestSQLWork(&journal, "long", [&](TestSQLWork*) {
        const char* sql = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000000) "
                          "select i from n";
        SQLCompiledStatement* statement = nullptr;
        ASSERT_EQ(kSQLOk, SQLCompiledStatement::compile(connection->database, sql, std::strlen(sql), true, &statement));
        // The statement has its first row, and is running, before the gate
        // opens: the interrupt then always finds it active.
        stepResult = statement->step();
        started.open();
        while (stepResult == kSQLRow)
            stepResult = statement->step();
        statement->finalize();
    }), nullptr);
    // Waits until the worker has the statement running.
    started.arriveAndWait();
    auto cancelledAt = std::chrono::steady_clock::now();
    // The interrupt makes the step in progress return something other than kSQLRow, which ends the
    // item's loop. Without it the worker would stay in the query, which has a billion rows to
    // give, and would not get to the cancel.
    connection->database->interrupt();
    manager->requestCancel(connection, &first);
    manager->requestCancel(connection, &second);
    // The first request keeps its responder alive until the completion; the second finds a cancel
    // already pending and retains nothing.
    EXPECT_EQ(1, first.references.load());
    EXPECT_EQ(0, second.references.load());
    ASSERT_TRUE(pumpUntil([&] { return journal.count("cancel first") == 1; }));
    // The short bound shows that the interrupt ended the query and not its last row. It is scaled
    // because instrumented builds run slower.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt,
              std::chrono::seconds(1) * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(kSQLInterrupted, stepResult);
    // One more pump gives a second completion the chance to arrive, so the zero counted next means
    // something.
    pump();
    EXPECT_EQ(0u, journal.count("cancel second"));
    EXPECT_EQ(1u, journal.count("complete long cancelled"));
    EXPECT_FALSE(manager->cancelRequested());
    EXPECT_EQ(0, first.references.load());
}

TEST_F(BackgroundSQLWorkManagerTest, CancelOnAnIdleConnectionResetsStatementsAndRollsBack)
{
    TestConnection* connection = newConnection(newPlayer());
    BackgroundSQLWorkManager* manager = connection->workManager(false);
    // Run on the test's own thread, straight on the database, so the cancel meets a transaction
    // that no queued item began.
    ASSERT_EQ(kSQLOk, connection->database->exec("begin; insert into t(v) values ('gone');"));
    SQLCompiledStatement* statement = nullptr;
    const char* sql = "select * from t";
    ASSERT_EQ(kSQLOk, SQLCompiledStatement::compile(connection->database, sql, std::strlen(sql), true, &statement));
    connection->statements.push_back(statement);
    uint64_t idleWaits = 0;
    // Makes sure that the worker is idle before the cancel is asked for, so the request itself has
    // to get it going.
    ASSERT_TRUE(manager->waitUntilIdle(kWaitMs, &idleWaits));
    manager->requestCancel(connection, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return journal.count("cancel event") == 1; }));
    EXPECT_EQ(1u, journal.count("reset 1"));
    EXPECT_FALSE(transactionOpen(connection->database));
    std::string count;
    bool hadRow = false;
    ASSERT_EQ(kSQLOk, connection->database->queryText("select count(*) from t", &count, &hadRow));
    // The inserted row went with the rollback. The table is still there because newConnection()
    // created it before the transaction began.
    EXPECT_EQ("0", count);
    EXPECT_EQ(0, connection->references.load()) << "the message let go of the connection";
}

TEST_F(BackgroundSQLWorkManagerTest, ItemsQueuedBehindACancelSeeIt)
{
    TestConnection* connection = newConnection(newPlayer());
    BackgroundSQLWorkManager* manager = connection->workManager(false);
    SQLGate gate;
    // Keeps the worker inside "held", so the cancel is requested while an item runs and "after" is
    // queued strictly behind the request.
    tolvane::submitWork(connection, new TestSQLWork(&journal, "held", [&](TestSQLWork*) { gate.arriveAndWait(); }), nullptr);
    ASSERT_TRUE(gate.waitForArrival());
    manager->requestCancel(connection, nullptr);
    tolvane::submitWork(connection, new TestSQLWork(&journal, "after"), nullptr);
    gate.open();
    ASSERT_TRUE(pumpUntil([&] { return journal.count("cancel event") == 1; }));
    pump();
    EXPECT_EQ(1u, journal.count("complete held cancelled"));
    EXPECT_EQ(1u, journal.count("complete after cancelled"));
    // Once the cancel has completed, new work runs uncancelled.
    tolvane::submitWork(connection, new TestSQLWork(&journal, "later"), nullptr);
    // Waits for the deletion because it follows the completion; once it is seen, the "complete
    // later" entry must be there too.
    ASSERT_TRUE(pumpUntil([&] { return journal.count("delete later") == 1; }));
    EXPECT_EQ(1u, journal.count("complete later"));
}

TEST_F(BackgroundSQLWorkManagerTest, RowChangesOnTheWorkerArriveAsUpdateEvents)
{
    TestConnection* connection = newConnection(newPlayer());
    BackgroundSQLWorkManager* manager = connection->workManager(false);
    struct HookContext {
        TestConnection* connection;
        BackgroundSQLWorkManager* manager;
    } context{connection, manager};
    // A lambda without captures converts to the plain function pointer the hook takes, so the
    // connection and manager travel through the raw pointer. That context is a local, which is why
    // the hook is removed before the test ends.
    connection->database->setUpdateHook(
        [](void* raw, int kind, const char* database, const char* table, int64_t rowId) {
            auto* hook = static_cast<HookContext*>(raw);
            hook->manager->postUpdate(hook->connection, kind, database, table, rowId);
        },
        &context);
    tolvane::submitWork(connection, new TestSQLWork(&journal, "writes", [&](TestSQLWork*) {
        EXPECT_EQ(kSQLOk, connection->database->exec("insert into t values (7, 'x'); update t set v = 'y' where id = 7; "
                                                     "delete from t where id = 7;"));
    }), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return journal.count("delete writes") == 1; }));
    pump();
    std::vector<std::string> updates;
    for (const std::string& event : journal.taken()) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test that passes over the item's own entries.
        if (event.rfind("update", 0) == 0)
            updates.push_back(event);
    }
    // The kinds 18, 23 and 9 belong to the insert, the update and the delete, in the order the
    // item ran them, each on row 7.
    EXPECT_EQ((std::vector<std::string>{"update 18 t 7", "update 23 t 7", "update 9 t 7"}), updates);
    connection->database->setUpdateHook(nullptr, nullptr);
}

TEST_F(BackgroundSQLWorkManagerTest, StopKeepsTheDatabaseAndShutdownClosesIt)
{
    SQLTestPlayer* player = newPlayer();
    TestConnection* kept = newConnection(player);
    BackgroundSQLWorkManager* stopped = kept->workManager(false);
    stopped->stop();
    // Once the thread has exited, the test's thread is the only one left to use the database, and
    // the insert below shows that it still works.
    stopped->waitForThreadExit();
    EXPECT_EQ(kept->database, stopped->database());
    EXPECT_EQ(kSQLOk, kept->database->exec("insert into t(v) values (1)"));

    TestConnection* closed = newConnection(player);
    BackgroundSQLWorkManager* manager = closed->workManager(false);
    // A statement still compiled keeps the handle's wrapper for the checks
    // below (the engine frees the connection with the statement).
    SQLCompiledStatement* statement = nullptr;
    // The length 8 is that of "select 1", without the terminating zero.
    ASSERT_EQ(kSQLOk, SQLCompiledStatement::compile(closed->database, "select 1", 8, false, &statement));
    closed->statements.push_back(statement);
    SQLGate gate;
    auto* running = new TestSQLWork(&journal, "running", [&](TestSQLWork*) { gate.arriveAndWait(); });
    // The running item ends when it is abandoned, as an operation's run ends
    // once its statement is interrupted.
    running->onAbandon = [&] { gate.open(); };
    // The abandon callback has to be set before this call, which gives the item away. Without the
    // callback nothing would open the gate, and the worker would stay inside the item while the
    // manager shuts down.
    tolvane::submitWork(closed, running, nullptr);
    tolvane::submitWork(closed, new TestSQLWork(&journal, "queued"), nullptr);
    // Only after the arrival is it certain that "running" has started and "queued" still waits,
    // which is what the checks after the abort rest on.
    ASSERT_TRUE(gate.waitForArrival());
    manager->abort();
    EXPECT_EQ(nullptr, manager->database());
    EXPECT_FALSE(closed->database->isOpen());
    EXPECT_EQ(1u, journal.count("abandon queued"));
    EXPECT_EQ(1u, journal.count("delete queued"));
    EXPECT_EQ(0u, journal.count("complete running"));
}

TEST_F(BackgroundSQLWorkManagerTest, SynchronousItemsRunAndCompleteAtOnce)
{
    TestConnection* connection = newConnection(newPlayer(), false);
    tolvane::submitWork(connection, new TestSQLWork(&journal, "now", [&](TestSQLWork* item) {
        EXPECT_TRUE(item->synchronous);
        EXPECT_EQ(nullptr, item->manager);
        EXPECT_EQ(kSQLOk, connection->database->exec("insert into t(v) values ('s')"));
    }), nullptr);
    // Nothing was pumped: the item has run, completed and been deleted by the time submitWork
    // returns.
    EXPECT_EQ((std::vector<std::string>{"run now", "complete now", "delete now"}), journal.taken());
    // The exception passes through submitWork to the caller. The item is still deleted on the way
    // out, but its completion is skipped.
    EXPECT_THROW(tolvane::submitWork(connection, new TestSQLWork(&journal, "throws", [](TestSQLWork*) {
                     throw std::runtime_error("thrown by the item");
                 }), nullptr),
                 std::runtime_error);
    EXPECT_EQ(1u, journal.count("delete throws"));
    EXPECT_EQ(0u, journal.count("complete throws"));
    EXPECT_EQ(0, hub.firstClient() ? 1 : 0) << "a synchronous connection makes no worker";
}

TEST_F(BackgroundSQLWorkManagerTest, NoWorkerOnceThePlayerTakesNoMoreWork)
{
    SQLTestPlayer* player = newPlayer();
    // Has to be cleared before the connection is made, because newConnection() already asks for a
    // manager.
    player->accepts = false;
    TestConnection* connection = newConnection(player);
    EXPECT_EQ(nullptr, connection->workManager(true));
    // The connection is asynchronous, yet without a manager its item runs, completes and is
    // deleted within this call, just as on a synchronous one.
    tolvane::submitWork(connection, new TestSQLWork(&journal, "inline"), nullptr);
    EXPECT_EQ((std::vector<std::string>{"run inline", "complete inline", "delete inline"}), journal.taken());
}

}  // namespace sql_work_manager_test
