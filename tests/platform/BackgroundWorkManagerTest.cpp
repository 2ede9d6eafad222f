// The background work manager: items run in order on its one worker thread,
// complete only when the main thread delivers them (in the order they
// finished, after their run), and every way of shutting down abandons the
// running and queued items, deletes each item exactly once and never while
// its run is on the worker's stack. The worker is held with the manager's
// hold or with a gate an item waits at, never raced.
#include "platform/BackgroundWorkManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace background_work_manager_test {

constexpr int kWaitMs = 10000;

// A gate the worker waits at inside a run until the test opens it.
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

// What happened to the items, shared with them; events the worker records
// are taken under the lock.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id mainThread = std::this_thread::get_id();
    int wrongThread = 0;
    int deletedWhileRunning = 0;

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
};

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
        m_journal->add("delete " + m_name);
    }
    void run() override
    {
        m_running = true;
        if (std::this_thread::get_id() == m_journal->mainThread)
            ++m_journal->wrongThread;
        m_journal->add("run " + m_name);
        if (m_gate)
            m_gate->arriveAndWait();
        m_running = false;
    }
    void complete() override
    {
        if (std::this_thread::get_id() != m_journal->mainThread)
            ++m_journal->wrongThread;
        m_journal->add("complete " + m_name);
        if (onComplete)
            onComplete();
    }
    void abandon() override
    {
        if (std::this_thread::get_id() != m_journal->mainThread)
            ++m_journal->wrongThread;
        m_journal->add("abandon " + m_name);
        // A running item's run ends once it is abandoned.
        if (m_gate)
            m_gate->open();
    }

    std::function<void()> onComplete;

private:
    Journal* m_journal;
    std::string m_name;
    RunGate* m_gate;
    std::atomic<bool> m_running{false};
};

using Events = std::vector<std::string>;

// Waits until the manager has the number of finished items.
bool waitForFinishedCount(BackgroundWorkManager& manager, size_t count)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (manager.finishedCount() < count) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        manager.waitForFinished(50);
    }
    return true;
}

TEST(BackgroundWorkManager, RunsInOrderOnItsWorkerAndCompletesOnlyWhenDelivered)
{
    Journal journal;
    BackgroundWorkManager manager;
    EXPECT_FALSE(manager.workerStarted()) << "no worker before the first item";
    EXPECT_EQ(manager.deliverCompletions(), 0);
    manager.holdWorker();
    for (const char* name : {"a", "b", "c"})
        manager.queueBackgroundWork(new RecordingWork(&journal, name));
    EXPECT_TRUE(manager.workerStarted());
    EXPECT_EQ(manager.queuedCount(), 3u);
    EXPECT_TRUE(journal.taken().empty()) << "the held worker takes nothing";

    manager.releaseWorker();
    ASSERT_TRUE(waitForFinishedCount(manager, 3));
    EXPECT_EQ(journal.taken(), (Events{"run a", "run b", "run c"})) << "nothing completes before delivery";
    EXPECT_EQ(manager.deliverCompletions(), 3);
    EXPECT_EQ(journal.taken(), (Events{"run a", "run b", "run c", "complete a", "delete a", "complete b", "delete b",
                                       "complete c", "delete c"}));
    EXPECT_EQ(manager.deliverCompletions(), 0);
    EXPECT_EQ(journal.wrongThread, 0);
}

// A completion that queues more work: the new item is not completed by the
// delivery that is under way, but by a later one.
TEST(BackgroundWorkManager, WorkQueuedByACompletionCompletesOnALaterDelivery)
{
    Journal journal;
    BackgroundWorkManager manager;
    auto* first = new RecordingWork(&journal, "first");
    first->onComplete = [&] { manager.queueBackgroundWork(new RecordingWork(&journal, "second")); };
    manager.queueBackgroundWork(first);
    ASSERT_TRUE(waitForFinishedCount(manager, 1));
    // The worker is held through the delivery, so the new item cannot run
    // before the first one is deleted.
    manager.holdWorker();
    EXPECT_EQ(manager.deliverCompletions(), 1);
    EXPECT_EQ(manager.queuedCount(), 1u) << "queued, not completed, by this delivery";
    manager.releaseWorker();
    ASSERT_TRUE(waitForFinishedCount(manager, 1));
    EXPECT_EQ(manager.deliverCompletions(), 1);
    EXPECT_EQ(journal.taken(),
              (Events{"run first", "complete first", "delete first", "run second", "complete second", "delete second"}));
}

// Shutting down in each state of the items: the running item (held at a
// gate) and the queued ones are abandoned, the queued and finished ones
// deleted at once, the running one only after its run has returned; no
// item completes, and work queued afterwards is abandoned at once.
TEST(BackgroundWorkManager, ShutdownAbandonsRunningAndQueuedWorkAndDeletesEachItemOnce)
{
    struct Row {
        const char* name;
        bool finishedFirst;  // one item finished (not delivered) before
        bool running;        // one item held inside its run
        int queued;          // items still queued behind it
        Events expected;
    } rows[] = {
        {"nothing queued", false, false, 0, {}},
        {"queued only (worker held)", false, false, 2, {"abandon q0", "delete q0", "abandon q1", "delete q1"}},
        {"running and queued", false, true, 1, {"run r", "abandon r", "abandon q0", "delete q0", "delete r"}},
        {"finished, not delivered", true, false, 0, {"run f", "delete f"}},
        {"finished, running and queued",
         true,
         true,
         2,
         {"run f", "run r", "abandon r", "abandon q0", "delete q0", "abandon q1", "delete q1", "delete f",
          "delete r"}},
    };
    for (const Row& row : rows) {
        Journal journal;
        RunGate gate;
        auto manager = std::make_unique<BackgroundWorkManager>();
        if (row.finishedFirst) {
            manager->queueBackgroundWork(new RecordingWork(&journal, "f"));
            ASSERT_TRUE(waitForFinishedCount(*manager, 1)) << row.name;
        }
        if (row.running) {
            manager->queueBackgroundWork(new RecordingWork(&journal, "r", &gate));
            ASSERT_TRUE(gate.waitForArrival()) << row.name;
        } else {
            manager->holdWorker();
        }
        for (int i = 0; i < row.queued; ++i)
            manager->queueBackgroundWork(new RecordingWork(&journal, "q" + std::to_string(i)));
        manager->shutdown();
        EXPECT_TRUE(manager->isShutDown()) << row.name;
        EXPECT_EQ(journal.taken(), row.expected) << row.name;
        EXPECT_EQ(journal.deletedWhileRunning, 0) << row.name;
        EXPECT_EQ(journal.wrongThread, 0) << row.name;
        EXPECT_EQ(manager->queuedCount() + manager->runningCount() + manager->finishedCount(), 0u) << row.name;

        // Later work is abandoned and deleted at once; nothing is delivered.
        manager->queueBackgroundWork(new RecordingWork(&journal, "late"));
        EXPECT_EQ(manager->deliverCompletions(), 0) << row.name;
        Events expected = row.expected;
        expected.insert(expected.end(), {"abandon late", "delete late"});
        EXPECT_EQ(journal.taken(), expected) << row.name;
        // A second shutdown and the destructor do nothing more.
        manager->shutdown();
        manager.reset();
        EXPECT_EQ(journal.taken(), expected) << row.name;
    }
}

// The destructor shuts down a manager whose worker is held with work queued.
TEST(BackgroundWorkManager, DestroyingAHeldManagerAbandonsItsWork)
{
    Journal journal;
    {
        BackgroundWorkManager manager;
        manager.holdWorker();
        manager.queueBackgroundWork(new RecordingWork(&journal, "q"));
    }
    EXPECT_EQ(journal.taken(), (Events{"abandon q", "delete q"}));
}

}  // namespace background_work_manager_test
