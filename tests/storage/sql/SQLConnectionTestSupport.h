// A connection for the tests of the connection's natives and operations:
// what reaches the script (completions, errors, thrown errors, cancels) is
// written to a journal; asynchronous connections get a worker of their own
// whose completions are pumped on the test's thread.
#pragma once

#include "platform/background/PlatformPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/SQLConnectionCore.h"
#include "storage/sql/engine/SQLEngine.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sql_connection_test {

// Stands in for the script side of a SQL connection: the callbacks of TestSQLConnection become
// text in a journal, and SQLConnectionFixture owns the hub, the players and the connections.
// Completions of asynchronous work wait in the hub until settle() pumps it, so they are recorded
// on the test's thread and only while a test settles. A failure raised with throwError and no
// responder leaves as a ThrownSQLError and adds no journal entry; a test that counts entries has
// to catch it and push one itself.
constexpr int kSettleMs = 20000;

class ConnectionTestPlayer final : public PlatformPlayerServices {
public:
    explicit ConnectionTestPlayer(ASyncManager* hub) : messages(hub) {}
    CorePlayerServices* backgroundMessagePlayer() override { return &messages; }
    CorePlayer* backgroundCompletionPlayer() override { return nullptr; }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return slot; }
    bool acceptsBackgroundWork() const override { return true; }

    FakeCorePlayerServices messages;
    // Handed out by reference, so whoever creates the manager can store it here.
    BackgroundWorkManager* slot = nullptr;
};

class TestResponder final : public tolvane::SQLWorkResponder {
public:
    explicit TestResponder(std::string name) : name(std::move(name)) {}
    // The count deletes nothing at zero: the test owns the responder and reads the count to see
    // that retains and releases balance.
    void retainResponder() override { ++references; }
    void releaseResponder() override { --references; }
    std::string name;
    int references = 0;
};

// An error a synchronous connection throws to the script.
struct ThrownSQLError {
    tolvane::SQLOperationFailure failure;
};

class TestSQLConnection final : public tolvane::SQLConnectionCore {
public:
    TestSQLConnection(ConnectionTestPlayer* player, ASyncManager* hub) : m_player(player), m_hub(hub) {}
    // Called from the destructor of the final class, while the overrides below and the player and
    // hub pointers can still be used; from the base destructor the virtual calls would no longer
    // arrive here.
    ~TestSQLConnection() { releaseOnDestruction(); }

    void retainConnection() override { ++references; }
    void releaseConnection() override { --references; }
    // Goes to events only, so a reset never counts towards the number of entries settle() waits
    // for.
    void resetStatements() override { events.push_back("reset statements"); }
    void completeCancel(tolvane::SQLWorkResponder* responder) override { deliver("CANCEL", responder); }
    void dispatchUpdateEvent(int kind, const std::string& table, double rowId) override
    {
        // Recorded before the throw, so the journal shows the update even when the handler fails.
        // The cast makes row 5 read "5" and not "5.000000".
        record("update " + std::to_string(kind) + " " + table + " " + std::to_string(int64_t(rowId)));
        if (throwFromUpdate)
            throw ThrownSQLError{};
    }
    int activeContentVersion() override { return contentVersion; }
    bool debuggerAttached() override { return debugger; }
    void dispatchCompletion(const char* verb, tolvane::SQLWorkResponder* responder) override
    {
        deliver(verb, responder);
    }
    // Every failure is kept in failures, whichever way it leaves. A responder takes precedence
    // over throwError; without one, throwError decides between the exception and an "event" entry.
    void raiseError(const tolvane::SQLOperationFailure& failure, bool throwError,
                    tolvane::SQLWorkResponder* responder) override
    {
        failures.push_back(failure);
        if (responder) {
            record(std::string("error ") + failure.verb + " to " + static_cast<TestResponder*>(responder)->name);
            return;
        }
        if (throwError)
            throw ThrownSQLError{failure};
        record(std::string("error ") + failure.verb + " event");
    }

    // What reached the script, in order.
    std::vector<std::string> journal;
    // The same with the statement resets among them.
    std::vector<std::string> events;
    std::vector<tolvane::SQLOperationFailure> failures;
    int references = 0;
    int contentVersion = 10;
    bool throwFromUpdate = false;
    bool debugger = false;

protected:
    CorePlayer* completionPlayer() override { return nullptr; }
    PlatformPlayerServices* workPlayer() override { return m_player; }
    ASyncManager* workHub() override { return m_hub; }

private:
    // The downcast requires that each responder given to this connection is a TestResponder.
    void deliver(const char* verb, tolvane::SQLWorkResponder* responder)
    {
        record(std::string(verb) + (responder ? " to " + static_cast<TestResponder*>(responder)->name : " event"));
    }
    void record(const std::string& delivery)
    {
        journal.push_back(delivery);
        events.push_back(delivery);
    }

    ConnectionTestPlayer* m_player;
    ASyncManager* m_hub;
};

class SQLTestFolder {
public:
    SQLTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sqlconnection-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so it needs the string's own writable
        // buffer. On failure the path stays empty and the destructor removes nothing.
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~SQLTestFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline tolvane::SQLDatabaseReference fileReference(const std::string& path)
{
    tolvane::SQLDatabaseReference reference;
    reference.inMemory = false;
    reference.path = path;
    // Looked up at the moment of the call, so build a new reference for each open or attach.
    reference.exists = std::filesystem::exists(path);
    return reference;
}

// Connections, their players and the hub that carries their completions.
class SQLConnectionFixture : public ::testing::Test {
protected:
    ~SQLConnectionFixture() override
    {
        // The players shut down first, while the connections their queued work points to still
        // exist; only then are the connections destroyed.
        for (auto& player : m_players) {
            hub.shutdownPlayer(&player->messages);
            hub.deleteFinishedClients(&player->messages);
        }
        m_connections.clear();
    }
    TestSQLConnection* newConnection()
    {
        // One player per connection, pushed at the same index, so playerOf(3) belongs to the
        // fourth connection made. Both are held by pointer and stay put when the vectors grow.
        m_players.push_back(std::make_unique<ConnectionTestPlayer>(&hub));
        m_connections.push_back(std::make_unique<TestSQLConnection>(m_players.back().get(), &hub));
        return m_connections.back().get();
    }
    ConnectionTestPlayer* playerOf(size_t index) { return m_players[index].get(); }
    // Pumps completions until the connection's journal holds count entries.
    bool settle(TestSQLConnection* connection, size_t count)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
        // The count is the journal's total, not an increment. A synchronous connection that has
        // already recorded its entry returns at once without pumping.
        while (connection->journal.size() < count) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            hub.processMessagesFromCore(kSettleMs);
            std::this_thread::yield();
        }
        return true;
    }
    // The first column of the first row of a query on the connection's
    // handle (empty without a row).
    static std::string firstText(TestSQLConnection* connection, const char* sql)
    {
        std::string text;
        bool hadRow = false;
        SQLDatabase* database = connection->connectionDatabase();
        // A closed connection, a failed statement and a query without rows all give the empty
        // string.
        if (!database || database->queryText(sql, &text, &hadRow) != kSQLOk || !hadRow)
            return std::string();
        return text;
    }

    // Declared first and so destroyed last, after the folder, the hub and the private vectors
    // below.
    PageHeapScope heap;
    ASyncManager hub;
    SQLTestFolder folder;

private:
    std::vector<std::unique_ptr<ConnectionTestPlayer>> m_players;
    std::vector<std::unique_ptr<TestSQLConnection>> m_connections;
};

}  // namespace sql_connection_test
