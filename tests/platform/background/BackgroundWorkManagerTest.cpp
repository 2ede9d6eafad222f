// The background work manager: jobs run one at a time in queue order on the
// player's one worker and complete on the player's thread through the
// message pump (complete, then the job destroyed with its message, then the
// next job's message); the idle worker's time-out on a virtual clock (no
// real waiting); stopping cancels running and queued jobs; the player's
// manager is made on first use and unhooked when it stops. The worker is held
// with the manager's hold or a gate a job waits at, never raced.
#include "platform/background/BackgroundIdleClock.h"
#include "platform/background/BackgroundServicesImpl.h"
#include "platform/background/BackgroundWorkManager.h"
#include "platform/background/PlatformPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/PageHeapScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace background_work_manager_test {

constexpr int kWaitMs = 20000;
constexpr int kPumpBudgetMs = 3600000;

class RunGate {
public:
    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrived = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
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

// What happened to the jobs; the worker's events are taken under the lock.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> runThreads;
    std::atomic<int> wrongThread{0};
    std::atomic<int> deletedWhileRunning{0};
    CorePlayer* completedFor = nullptr;

    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // The events of the player's thread only.
    std::vector<std::string> mainThreadEvents()
    {
        std::vector<std::string> out;
        for (const std::string& event : taken()) {
            if (event.rfind("run ", 0) != 0)
                out.push_back(event);
        }
        return out;
    }
};

using Events = std::vector<std::string>;

class RecordingWork final : public BackgroundWork {
public:
    RecordingWork(Journal* journal, std::string name, RunGate* gate = nullptr)
        : m_journal(journal), m_name(std::move(name)), m_gate(gate)
    {
    }
    ~RecordingWork() override
    {
        if (m_running)
            ++m_journal->deletedWhileRunning;
        if (std::this_thread::get_id() != m_journal->mainThread)
            ++m_journal->wrongThread;
        m_journal->add("delete " + m_name);
    }
    void run(BackgroundServices& services) override
    {
        m_running = true;
        if (std::this_thread::get_id() == m_journal->mainThread)
            ++m_journal->wrongThread;
        {
            std::lock_guard<std::mutex> lock(m_journal->mutex);
            m_journal->runThreads.push_back(std::this_thread::get_id());
        }
        m_journal->add("run " + m_name);
        if (onRun)
            onRun(services);
        if (m_gate)
            m_gate->arriveAndWait();
        m_running = false;
    }
    void complete(CorePlayer* player) override
    {
        if (std::this_thread::get_id() != m_journal->mainThread)
            ++m_journal->wrongThread;
        m_journal->completedFor = player;
        m_journal->add("complete " + m_name);
        if (onComplete)
            onComplete();
    }
    void cancel() override
    {
        if (std::this_thread::get_id() != m_journal->mainThread)
            ++m_journal->wrongThread;
        m_journal->add("cancel " + m_name);
        // A running job's run ends once it is cancelled.
        if (m_gate)
            m_gate->open();
    }

    std::function<void(BackgroundServices&)> onRun;
    std::function<void()> onComplete;

private:
    Journal* m_journal;
    std::string m_name;
    RunGate* m_gate;
    std::atomic<bool> m_running{false};
};

// A player as the manager sees it: its slot, its message manager's view of
// it, and whether it still takes work.
class TestPlayer final : public PlatformPlayerServices {
public:
    explicit TestPlayer(ASyncManager* hub) : messages(hub) {}

    CorePlayerServices* backgroundMessagePlayer() override { return &messages; }
    CorePlayer* backgroundCompletionPlayer() override { return completionPlayer(); }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return slot; }
    bool acceptsBackgroundWork() const override { return accepts; }

    // The pointer complete is given: this object's address as a marker.
    CorePlayer* completionPlayer() { return reinterpret_cast<CorePlayer*>(this); }

    FakeCorePlayerServices messages;
    BackgroundWorkManager* slot = nullptr;
    bool accepts = true;
};

class BackgroundWorkManagerFixture : public ::testing::Test {
protected:
    BackgroundWorkManagerFixture() { BackgroundWorkManager::setDefaultIdleClock(&clock); }
    ~BackgroundWorkManagerFixture() override
    {
        for (auto& player : players) {
            hub.shutdownPlayer(&player->messages);
            hub.deleteFinishedClients(&player->messages);
        }
        BackgroundWorkManager::setDefaultIdleClock(nullptr);
    }

    TestPlayer* newPlayer()
    {
        players.push_back(std::make_unique<TestPlayer>(&hub));
        return players.back().get();
    }
    void pump() { hub.processMessagesFromCore(kPumpBudgetMs); }
    // Pumps until the condition holds (at most kWaitMs of real time).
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
    int clientCount()
    {
        int count = 0;
        for (NetworkASync* client = hub.firstClient(); client; client = client->next())
            ++count;
        return count;
    }

    // Workers and deliveries enter the runtime only while a page heap exists.
    PageHeapScope heap;
    BackgroundIdleClock clock;
    ASyncManager hub;
    std::vector<std::unique_ptr<TestPlayer>> players;
};

TEST_F(BackgroundWorkManagerFixture, JobsRunInQueueOrderOnOneWorkerAndCompleteInOrderOnThePlayersThread)
{
    Journal journal;
    TestPlayer* player = newPlayer();
    EXPECT_EQ(player->slot, nullptr) << "no manager before the first job";
    queueBackgroundWork(new RecordingWork(&journal, "a"), player);
    BackgroundWorkManager* manager = player->slot;
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(BackgroundWorkManager::forPlayer(player), manager) << "one manager per player";
    ASSERT_TRUE(manager->waitForPendingCompletions(1, kWaitMs));
    manager->holdWorker();
    for (const char* name : {"b", "c"})
        queueBackgroundWork(new RecordingWork(&journal, name), player);
    EXPECT_EQ(manager->queuedCount(), 2u);
    EXPECT_EQ(journal.taken(), (Events{"run a"})) << "nothing completes before delivery";
    manager->releaseWorker();
    ASSERT_TRUE(manager->waitForPendingCompletions(3, kWaitMs));
    pump();
    EXPECT_EQ(journal.taken(), (Events{"run a", "run b", "run c", "complete a", "delete a", "complete b", "delete b",
                                       "complete c", "delete c"}));
    EXPECT_EQ(manager->pendingCompletions(), 0);
    EXPECT_EQ(journal.completedFor, player->completionPlayer());
    ASSERT_EQ(journal.runThreads.size(), 3u);
    EXPECT_EQ(journal.runThreads[0], journal.runThreads[1]);
    EXPECT_EQ(journal.runThreads[1], journal.runThreads[2]);
    EXPECT_EQ(journal.wrongThread, 0);
}

// A completion that queues more work, ungated and many times over: on the
// player's thread the order is always complete, then the job destroyed with
// its message, then the next job's message.
TEST_F(BackgroundWorkManagerFixture, WorkQueuedByACompletionCompletesOnALaterDelivery)
{
    TestPlayer* player = newPlayer();
    for (int round = 0; round < 1000; ++round) {
        Journal journal;
        auto* first = new RecordingWork(&journal, "first");
        first->onComplete = [&] { queueBackgroundWork(new RecordingWork(&journal, "second"), player); };
        queueBackgroundWork(first, player);
        ASSERT_TRUE(pumpUntil([&] { return journal.mainThreadEvents().size() == 4; })) << round;
        ASSERT_EQ(journal.mainThreadEvents(),
                  (Events{"complete first", "delete first", "complete second", "delete second"}))
                << round;
        Events all = journal.taken();
        EXPECT_LT(std::find(all.begin(), all.end(), "run second"), std::find(all.begin(), all.end(), "complete second"))
                << round;
        ASSERT_EQ(journal.wrongThread, 0) << round;
    }
}

// The idle worker on the virtual clock: 10 s without work and without a
// completion waiting posts one TimeoutMessage; handled with the queue still
// empty it stops the manager, which leaves the player and is destroyed; the
// next job makes a new manager with a new worker.
TEST_F(BackgroundWorkManagerFixture, TenIdleSecondsStopTheManagerAndTheNextJobStartsANewOne)
{
    Journal journal;
    TestPlayer* player = newPlayer();
    queueBackgroundWork(new RecordingWork(&journal, "a"), player);
    BackgroundWorkManager* manager = player->slot;
    ASSERT_TRUE(manager->waitForPendingCompletions(1, kWaitMs));
    pump();
    ASSERT_EQ(manager->pendingCompletions(), 0);
    uint64_t waits = 0;
    ASSERT_TRUE(manager->waitUntilIdle(kWaitMs, &waits));
    clock.advance(BackgroundWorkManager::kIdleTimeoutMs - 1);
    EXPECT_FALSE(hub.hasQueuedMessages()) << "9.999 s are not enough";
    clock.advance(1);
    ASSERT_TRUE(manager->waitForIdleWaits(waits + 1, kWaitMs)) << "the worker waits on after posting";
    EXPECT_TRUE(manager->isTimedOut());
    EXPECT_TRUE(hub.hasQueuedMessages()) << "one TimeoutMessage";
    pump();
    EXPECT_EQ(player->slot, nullptr) << "the stopped manager left the player";
    ASSERT_TRUE(pumpUntil([&] {
        hub.deleteFinishedClients(&player->messages);
        return clientCount() == 0;
    })) << "the ended manager is destroyed";

    queueBackgroundWork(new RecordingWork(&journal, "b"), player);
    ASSERT_NE(player->slot, nullptr);
    EXPECT_EQ(clientCount(), 1);
    ASSERT_TRUE(pumpUntil([&] { return journal.taken().size() == 6; }));
    EXPECT_EQ(journal.taken(), (Events{"run a", "complete a", "delete a", "run b", "complete b", "delete b"}));
    EXPECT_EQ(journal.wrongThread, 0);
}

// Jobs queued at intervals shorter than the idle time-out keep the worker
// from ever timing out.
TEST_F(BackgroundWorkManagerFixture, JobsQueuedEveryNineSecondsNeverLetTheWorkerTimeOut)
{
    Journal journal;
    TestPlayer* player = newPlayer();
    queueBackgroundWork(new RecordingWork(&journal, "j0"), player);
    BackgroundWorkManager* manager = player->slot;
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(manager->waitForPendingCompletions(1, kWaitMs)) << i;
        pump();
        ASSERT_TRUE(manager->waitUntilIdle(kWaitMs, nullptr)) << i;
        clock.advance(9000);
        queueBackgroundWork(new RecordingWork(&journal, "j" + std::to_string(i)), player);
        EXPECT_EQ(player->slot, manager) << i;
    }
    ASSERT_TRUE(manager->waitForPendingCompletions(1, kWaitMs));
    pump();
    EXPECT_FALSE(manager->isStopRequested());
    EXPECT_FALSE(manager->isTimedOut());
    EXPECT_EQ(journal.taken().size(), 7u * 3u) << "every job ran, completed and went";
}

// A TimeoutMessage handled after a job was queued leaves the manager running.
TEST_F(BackgroundWorkManagerFixture, ATimeOutHandledAfterAJobWasQueuedKeepsTheManager)
{
    Journal journal;
    TestPlayer* player = newPlayer();
    queueBackgroundWork(new RecordingWork(&journal, "a"), player);
    BackgroundWorkManager* manager = player->slot;
    ASSERT_TRUE(manager->waitForPendingCompletions(1, kWaitMs));
    pump();
    uint64_t waits = 0;
    ASSERT_TRUE(manager->waitUntilIdle(kWaitMs, &waits));
    clock.advance(BackgroundWorkManager::kIdleTimeoutMs);
    ASSERT_TRUE(manager->waitForIdleWaits(waits + 1, kWaitMs));
    ASSERT_TRUE(hub.hasQueuedMessages());
    // The job comes between the time-out and its handling.
    queueBackgroundWork(new RecordingWork(&journal, "b"), player);
    pump();
    EXPECT_EQ(player->slot, manager);
    EXPECT_FALSE(manager->isStopRequested());
    ASSERT_TRUE(pumpUntil([&] { return journal.taken().size() == 6; }));
    EXPECT_EQ(journal.taken(), (Events{"run a", "complete a", "delete a", "run b", "complete b", "delete b"}));
}

// While a completion waits for delivery, the idle worker posts no
// TimeoutMessage.
TEST_F(BackgroundWorkManagerFixture, NoTimeOutIsPostedWhileACompletionWaitsForDelivery)
{
    Journal journal;
    TestPlayer* player = newPlayer();
    queueBackgroundWork(new RecordingWork(&journal, "a"), player);
    BackgroundWorkManager* manager = player->slot;
    ASSERT_TRUE(manager->waitForPendingCompletions(1, kWaitMs));
    uint64_t waits = 0;
    ASSERT_TRUE(manager->waitUntilIdle(kWaitMs, &waits));
    clock.advance(BackgroundWorkManager::kIdleTimeoutMs);
    ASSERT_TRUE(manager->waitForIdleWaits(waits + 1, kWaitMs));
    EXPECT_TRUE(manager->isTimedOut()) << "the wait ran out";
    pump();
    EXPECT_EQ(journal.taken(), (Events{"run a", "complete a", "delete a"}));
    EXPECT_EQ(player->slot, manager) << "only the completion was posted";
    EXPECT_FALSE(manager->isStopRequested());
    EXPECT_FALSE(hub.hasQueuedMessages());
}

// Stopping in each state of the jobs: queued jobs are cancelled in queue
// order and destroyed at once, never run or completed; a running job is
// cancelled once, finishes its run, never completes, and is destroyed on
// the player's thread once the worker has ended.
TEST_F(BackgroundWorkManagerFixture, StoppingCancelsRunningAndQueuedJobsAndNoneCompletes)
{
    struct Row {
        const char* name;
        bool running;
        int queued;
        Events expected;
    } rows[] = {
        {"nothing", false, 0, {}},
        {"three queued", false, 3, {"cancel q0", "delete q0", "cancel q1", "delete q1", "cancel q2", "delete q2"}},
        {"running", true, 0, {"run r", "cancel r", "delete r"}},
        {"running and queued", true, 2, {"run r", "cancel r", "cancel q0", "delete q0", "cancel q1", "delete q1", "delete r"}},
    };
    for (const Row& row : rows) {
        Journal journal;
        RunGate gate;
        TestPlayer* player = newPlayer();
        BackgroundWorkManager* manager = BackgroundWorkManager::forPlayer(player);
        ASSERT_NE(manager, nullptr) << row.name;
        if (row.running) {
            queueBackgroundWork(new RecordingWork(&journal, "r", &gate), player);
            ASSERT_TRUE(gate.waitForArrival()) << row.name;
        } else {
            manager->holdWorker();
        }
        for (int i = 0; i < row.queued; ++i)
            queueBackgroundWork(new RecordingWork(&journal, "q" + std::to_string(i)), player);
        manager->stop();
        EXPECT_EQ(player->slot, nullptr) << row.name;
        manager->waitForThread();
        pump();
        EXPECT_EQ(journal.taken(), row.expected) << row.name;
        EXPECT_EQ(journal.deletedWhileRunning, 0) << row.name;
        EXPECT_EQ(journal.wrongThread, 0) << row.name;
        // Work added to the stopped manager is cancelled at once.
        manager->addWork(new RecordingWork(&journal, "late"));
        Events expected = row.expected;
        expected.insert(expected.end(), {"cancel late", "delete late"});
        EXPECT_EQ(journal.taken(), expected) << row.name;
        hub.deleteFinishedClients(&player->messages);
    }
}

// The player's shut-down reaches the manager through the message manager
// (abort of every unfinished receiver); a player that takes no more work
// cancels a job at once and makes no manager.
TEST_F(BackgroundWorkManagerFixture, ThePlayersShutDownAbortsTheManagerAndLaterJobsAreCancelled)
{
    Journal journal;
    TestPlayer* player = newPlayer();
    BackgroundWorkManager* manager = BackgroundWorkManager::forPlayer(player);
    manager->holdWorker();
    queueBackgroundWork(new RecordingWork(&journal, "q"), player);
    hub.shutdownPlayer(&player->messages);
    EXPECT_EQ(player->slot, nullptr);
    EXPECT_EQ(journal.taken(), (Events{"cancel q", "delete q"}));
    EXPECT_EQ(clientCount(), 0) << "the ended manager was destroyed";

    player->accepts = false;
    queueBackgroundWork(new RecordingWork(&journal, "late"), player);
    EXPECT_EQ(player->slot, nullptr);
    EXPECT_EQ(journal.taken(), (Events{"cancel q", "delete q", "cancel late", "delete late"}));
}

// A running job is given its worker's own file manager, made once per
// worker and tagged as a worker thread's.
TEST_F(BackgroundWorkManagerFixture, JobsOfOneWorkerShareTheWorkersOwnFileManager)
{
    Journal journal;
    TestPlayer* player = newPlayer();
    std::vector<CoreFileManager*> seen;
    for (const char* name : {"a", "b"}) {
        auto* work = new RecordingWork(&journal, name);
        work->onRun = [&](BackgroundServices& services) {
            CoreFileManager* files = services.getFileManager();
            seen.push_back(files);
            seen.push_back(services.getFileManager());
        };
        queueBackgroundWork(work, player);
    }
    ASSERT_TRUE(pumpUntil([&] { return journal.taken().size() == 6; }));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[1], seen[2]) << "one manager for the worker's whole loop";
    EXPECT_NE(dynamic_cast<CTFileManager*>(seen[0]), nullptr);

    BackgroundServicesImpl services(nullptr);
    EXPECT_FALSE(services.hasFileManager()) << "made on first use only";
    EXPECT_NE(services.getFileManager(), nullptr);
    EXPECT_TRUE(services.hasFileManager());
}

}  // namespace background_work_manager_test
