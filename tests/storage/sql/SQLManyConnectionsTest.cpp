// Sixteen asynchronous connections on sixteen workers at once: some are
// cancelled, some closed, and the player shuts down while the rest still run
// long statements. Every item completes or is abandoned exactly once and is
// deleted once, every cancel completes once, every database file is left
// whole. The workers are held at gates, never raced.
#include "platform/background/PlatformPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "storage/sql/BackgroundSQLWork.h"
#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/engine/SQLEngine.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sql_many_connections_test {

using tolvane::BackgroundSQLWork;
using tolvane::BackgroundSQLWorkManager;
using tolvane::SQLWorkConnection;
using tolvane::SQLWorkResponder;

// Puts sixteen workers through cancel, close and shutdown at the level of the work manager, with
// each event counted in an ItemLedger under a name such as "complete long 3". Every connection
// queues a short insert, a select far too long to finish and one more insert. Once all the selects
// are running, the test interrupts the first twelve, pumps the hub until their cancels and closes
// report, and shuts the player down under the other four. The counts and the reopened files then
// show that nothing was lost, doubled or left half-written.
constexpr int kConnections = 16;
constexpr int kWaitMs = 20000;

// Counts what happened to each named item, under one lock.
class ItemLedger {
public:
    // Called from the workers as well as from the test's thread. A name seen for the first time
    // starts at zero.
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[event];
        m_changed.notify_all();
    }
    int count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_counts.find(event);
        return found == m_counts.end() ? 0 : found->second;
    }
    // Waits until the event has been seen n times.
    bool waitFor(const std::string& event, int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested under the lock before any waiting, so an event that came earlier
        // is not missed. Gives false when the count is still short after 20 seconds.
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_counts[event] >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, int> m_counts;
};

class ManyPlayer final : public PlatformPlayerServices {
public:
    explicit ManyPlayer(ASyncManager* hub) : messages(hub) {}
    CorePlayerServices* backgroundMessagePlayer() override { return &messages; }
    CorePlayer* backgroundCompletionPlayer() override { return nullptr; }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return slot; }
    bool acceptsBackgroundWork() const override { return true; }
    FakeCorePlayerServices messages;
    BackgroundWorkManager* slot = nullptr;
};

// The least a work connection needs: retains and releases do nothing, because the test's vector
// owns the connections and keeps them past the shutdown.
class ManyConnection final : public SQLWorkConnection {
public:
    ManyConnection(ManyPlayer* player, ASyncManager* hub, ItemLedger* ledger, int index)
        : m_player(player), m_hub(hub), m_ledger(ledger), m_index(index)
    {
    }
    void retainConnection() override {}
    void releaseConnection() override {}
    SQLDatabase* connectionDatabase() override { return database; }
    void resetStatements() override {}
    void completeCancel(SQLWorkResponder*) override { m_ledger->add("cancel " + std::to_string(m_index)); }
    void dispatchUpdateEvent(int, const std::string&, double) override {}
    BackgroundSQLWorkManager* workManager(bool create) override
    {
        // Only the manager's id is kept, and the manager is looked up in the hub on each call.
        // With create false the result can be null; if making one fails, the id goes back to -1.
        BackgroundSQLWorkManager* manager = BackgroundSQLWorkManager::find(m_hub, clientId);
        if (!manager && create) {
            manager = BackgroundSQLWorkManager::make(m_player);
            clientId = manager ? manager->clientId() : -1;
        }
        return manager;
    }

    // Set by the test before any work is queued; for connections 8 to 11 the close item sets it
    // back to null on the worker.
    SQLDatabase* database = nullptr;
    int clientId = -1;

private:
    ManyPlayer* m_player;
    ASyncManager* m_hub;
    ItemLedger* m_ledger;
    int m_index;
};

// A work item whose body is a function and whose fate goes into the ledger: completed or
// abandoned, and deleted. The destructor writes there too, so the ledger must outlive every item.
class LedgerWork final : public BackgroundSQLWork {
public:
    LedgerWork(ItemLedger* ledger, std::string name, std::function<void()> body)
        : m_ledger(ledger), m_name(std::move(name)), m_body(std::move(body))
    {
    }
    ~LedgerWork() override { m_ledger->add("delete " + m_name); }
    void run(BackgroundServices&) override { m_body(); }
    void runNow() override { m_body(); }
    void complete(CorePlayer*) override { m_ledger->add("complete " + m_name); }
    void completeNow(CorePlayer* player) override { complete(player); }
    void abandon() override { m_ledger->add("abandon " + m_name); }

private:
    ItemLedger* m_ledger;
    std::string m_name;
    std::function<void()> m_body;
};

TEST(SQLManyConnections, CancelsClosesAndAShutdownInTheMiddle)
{
    PageHeapScope heap;
    ASyncManager hub;
    ItemLedger ledger;
    // A single player serves all sixteen connections, so one shutdown reaches every worker still
    // busy.
    ManyPlayer player(&hub);
    std::string folder = (std::filesystem::temp_directory_path() / "sqlmany-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(folder.data()));
    std::vector<std::unique_ptr<ManyConnection>> connections;
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kConnections; ++i) {
        connections.push_back(std::make_unique<ManyConnection>(&player, &hub, &ledger, i));
        ManyConnection* connection = connections.back().get();
        std::string path = folder + "/db" + std::to_string(i) + ".db";
        ASSERT_EQ(kSQLOk, SQLDatabase::open(path, kSQLOpenReadWrite | kSQLOpenCreate, &connection->database));
        ASSERT_EQ(kSQLOk, connection->database->exec("create table t(id integer primary key, v)"));
        BackgroundSQLWorkManager* manager = connection->workManager(true);
        ASSERT_NE(nullptr, manager);
        // From here on the worker's items use the handle; the test's thread only interrupts it.
        manager->setDatabase(connection->database);
        std::string suffix = " " + std::to_string(i);
        SQLDatabase* database = connection->database;
        // The item is created with new and never deleted by the test; the "delete" counts at the
        // end check that this happens exactly once. The handle is captured by value because the
        // body runs after this pass of the loop has ended.
        tolvane::submitWork(connection, new LedgerWork(&ledger, "insert" + suffix, [database] {
            EXPECT_EQ(kSQLOk, database->exec("begin; insert into t(v) values (1); insert into t(v) values (2); commit;"));
        }), nullptr);
        // A statement of very many rows: it has its first row (and is
        // running) before the ledger says it started.
        tolvane::submitWork(connection, new LedgerWork(&ledger, "long" + suffix, [database, &ledger, suffix] {
            // A billion rows, produced one per step: the first step returns quickly, while the
            // whole statement keeps the worker busy until something interrupts it.
            const char* sql = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000000) "
                              "select i from n";
            SQLCompiledStatement* statement = nullptr;
            ASSERT_EQ(kSQLOk, SQLCompiledStatement::compile(database, sql, std::strlen(sql), true, &statement));
            int result = statement->step();
            ledger.add("started" + suffix);
            while (result == kSQLRow)
                result = statement->step();
            // For connection 3 this adds "interrupted 3" if the interrupt stopped it and "ended 3"
            // for any other result, and the test later requires the first.
            ledger.add(result == kSQLInterrupted ? "interrupted" + suffix : "ended" + suffix);
            // Finalized before the item ends, because the close queued behind it expects the
            // handle to close with kSQLOk.
            statement->finalize();
        }), nullptr);
        tolvane::submitWork(connection, new LedgerWork(&ledger, "after" + suffix, [database] {
            // The result is not checked: a cancel or the shutdown may keep this insert from taking
            // effect, so the file check at the end leaves the value 3 out.
            database->exec("insert into t(v) values (3)");
        }), nullptr);
    }
    // All sixteen selects must be running before the first interrupt, since an interrupt is meant
    // to stop a statement in progress, not one still waiting in the queue.
    for (int i = 0; i < kConnections; ++i)
        ASSERT_TRUE(ledger.waitFor("started " + std::to_string(i), 1)) << i;

    // Connections 0-7 are cancelled, 8-11 closed behind their long statement.
    for (int i = 0; i < 12; ++i) {
        ManyConnection* connection = connections[size_t(i)].get();
        BackgroundSQLWorkManager* manager = connection->workManager(false);
        // Called from the test's thread while the worker is stepping. It ends the long select, and
        // the worker can then get to the cancel or the close.
        connection->database->interrupt();
        if (i < 8) {
            manager->requestCancel(connection, nullptr);
            continue;
        }
        std::string suffix = " " + std::to_string(i);
        tolvane::submitWork(connection, new LedgerWork(&ledger, "close" + suffix, [connection, manager] {
            // Runs on the worker, behind the select and the last insert. The manager lets go of
            // the handle before it is closed, so it never holds a closed one.
            manager->setDatabase(nullptr);
            EXPECT_EQ(kSQLOk, connection->database->close());
            connection->database = nullptr;
        }), nullptr);
    }
    // Completions are delivered only while this thread pumps the hub, so waiting on the ledger
    // alone would not bring them. The condition is tested first, and the limit is 20 seconds.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            hub.processMessagesFromCore(3600000);
            std::this_thread::yield();
        }
        return true;
    };
    ASSERT_TRUE(pumpUntil([&] {
        for (int i = 0; i < 12; ++i) {
            std::string suffix = " " + std::to_string(i);
            // Connections 0 to 7 are done at "cancel 0" to "cancel 7", connections 8 to 11 at
            // "complete close 8" to "complete close 11".
            if (i < 8 ? ledger.count("cancel" + suffix) == 0 : ledger.count("complete close" + suffix) == 0)
                return false;
        }
        return true;
    }));

    // The player shuts down with four long statements still running.
    hub.shutdownPlayer(&player.messages);
    hub.deleteFinishedClients(&player.messages);

    for (int i = 0; i < kConnections; ++i) {
        std::string suffix = " " + std::to_string(i);
        // Required of all sixteen: the first twelve were interrupted by the test, the last four by
        // the shutdown.
        EXPECT_EQ(1, ledger.count("interrupted" + suffix)) << i;
        for (const char* item : {"insert", "long", "after"}) {
            std::string name = item + suffix;
            EXPECT_EQ(1, ledger.count("delete " + name)) << name;
            // The sum must be one: an item that was both completed and abandoned would give two, a
            // lost one zero.
            EXPECT_EQ(1, ledger.count("complete " + name) + ledger.count("abandon " + name)) << name;
        }
        if (i < 12) {
            // An interrupted select still counts as completed when the player is alive to receive
            // it; under the shutdown the same item is abandoned, along with the insert behind it.
            EXPECT_EQ(1, ledger.count("complete long" + suffix)) << i;
            EXPECT_EQ(i < 8 ? 1 : 0, ledger.count("cancel" + suffix)) << i;
        } else {
            EXPECT_EQ(1, ledger.count("abandon long" + suffix)) << i;
            EXPECT_EQ(1, ledger.count("abandon after" + suffix)) << i;
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60) * testsupport::kSanitizerSlowdown);

    // Every file is whole and has its first transaction; nothing is left
    // half-written.
    for (int i = 0; i < kConnections; ++i) {
        std::string path = folder + "/db" + std::to_string(i) + ".db";
        // Looked for before the file is opened again, so that the new handle cannot affect the
        // answer. A journal left here would mean a transaction that was never finished.
        EXPECT_FALSE(std::filesystem::exists(path + "-journal")) << i;
        SQLDatabase* check = nullptr;
        ASSERT_EQ(kSQLOk, SQLDatabase::open(path, kSQLOpenReadOnly, &check)) << i;
        std::string text;
        bool hadRow = false;
        EXPECT_EQ(kSQLOk, check->queryText("pragma integrity_check", &text, &hadRow));
        EXPECT_EQ("ok", text) << i;
        // The values 1 and 2 were committed in one transaction, so the count must be 2 on every
        // connection, whether or not the insert of 3 took place.
        EXPECT_EQ(kSQLOk, check->queryText("select count(*) from t where v in (1, 2)", &text, &hadRow));
        EXPECT_EQ("2", text) << i;
        check->close();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace sql_many_connections_test
