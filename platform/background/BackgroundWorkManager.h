// The player's background work manager: one worker thread per player that
// runs the queued BackgroundWork jobs one at a time, in the order they were
// queued, and hands each finished job back to the player's thread as a
// CompletionMessage, whose delivery (the player's message pump) calls the
// job's complete and then destroys it.
//
// The manager is a receiver of the player's message manager: it is made on
// first use (forPlayer, which starts the worker), and the message manager
// destroys it once its worker has ended and it is closed. A worker that has
// found nothing to do for idleTimeoutMs (10 s), while no completion waits for
// delivery, posts a TimeoutMessage; when the player's thread handles it and
// the worker is still idle, the manager stops itself. Stopping (stop, or the
// player's shut-down through abort) cancels the running job and cancels and
// destroys the queued ones.
//
// Jobs are destroyed on the player's thread only: a job that finishes after
// the manager was stopped is kept until the worker has ended
// (waitForThread) or the manager is destroyed, never destroyed on the
// worker.
//
// Test holds: holdWorker keeps the worker from taking a job until released;
// setBeforeRun installs a hook the worker calls before each run (a gate);
// setDefaultIdleClock gives managers made afterwards a virtual clock for the
// idle wait. Nothing depends on how fast the worker runs.
#pragma once

#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/foundation/platform/TSafeThread.h"
#include "render/software/BackgroundWork.h"
#include "vm/gc/Monitor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class BackgroundIdleClock;
class PlatformPlayerServices;

class BackgroundWorkManager : public NetworkASync, public BackgroundWorkQueue {
public:
    // How long the idle worker waits before it reports a time-out; -1
    // waits without limit.
    static constexpr int32_t kIdleTimeoutMs = 10000;
    // The step at which waitForThread waits for the worker.
    static constexpr int kThreadWaitMs = 500000;

    struct State {
        // The queued jobs, linked through their WorkItem links.
        WorkItemQueue<BackgroundWork> queue;
        BackgroundWork* currentWork = nullptr;
        bool stopRequested = false;
        // Set by a wait that ran out with nothing queued; cleared by any
        // wake-up that finds work and before each job is taken.
        bool timedOut = false;
        // Completion messages posted and not yet delivered.
        int32_t pendingCompletions = 0;
        // The test hold: no job is taken while it is set.
        bool held = false;
        // Broadcasts made by queueing, waking and stopping (a virtual
        // clock's advance is none of them).
        uint64_t wakeCount = 0;
        // Idle waits begun (tests wait for the worker to be idle).
        uint64_t idleWaits = 0;
        // Jobs that finished after the stop, destroyed on the player's thread.
        std::vector<BackgroundWork*> retired;
    };

    class CompletionMessage final : public NetworkASyncMessage<CompletionMessage, BackgroundWorkManager> {
    public:
        explicit CompletionMessage(BackgroundWork* finished) : work(finished) {}
        // Destroying the message destroys the job.
        ~CompletionMessage() override { delete work; }
        BackgroundWork* work;
    };

    class TimeoutMessage final : public NetworkASyncMessage<TimeoutMessage, BackgroundWorkManager> {};

    // The player's manager, made and started when the player has none; none
    // when the player takes no more work.
    static BackgroundWorkManager* forPlayer(PlatformPlayerServices* player);
    // Managers made afterwards wait on the clock when idle (none: the
    // system's). Tests only.
    static void setDefaultIdleClock(BackgroundIdleClock* clock);

    explicit BackgroundWorkManager(PlatformPlayerServices* player);
    // Destroys the jobs still queued (without cancel) and those retired;
    // waits up to 2 s for a worker still running.
    ~BackgroundWorkManager() noexcept override;

    // Starts the worker; the manager is not deletable while it runs.
    void start();
    // Any thread. The manager owns the job from here on. A manager that has
    // been stopped cancels and destroys the job at once.
    void addWork(BackgroundWork* work);
    bool isQueueEmpty();
    void wake();
    // Closes the manager, then abort.
    virtual void stop();
    // Unhooks the manager from its player; cancels the running job; cancels
    // and destroys the queued ones in queue order; asks the worker to end.
    virtual void abort();
    // Returns once the worker has ended; jobs retired by it are destroyed.
    void waitForThread();

    // Deliveries on the player's thread.
    void handleMessage(CompletionMessage* message) { onCompletion(message); }
    void handleMessage(TimeoutMessage* message) { onTimeout(message); }
    void onCompletion(CompletionMessage* message);
    void onTimeout(TimeoutMessage* message);

    // NetworkASync
    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    void cancelPendingWork() override { abort(); }

    // BackgroundWorkQueue
    void queueBackgroundWork(BackgroundWork* work) override { addWork(work); }

    int32_t idleTimeoutMs() const { return m_idleTimeoutMs; }
    // The worker's thread record (running while the worker loop runs).
    TSafeThread& workerThread() { return m_workerThread; }
    // Before start.
    void setIdleTimeoutMs(int32_t milliseconds) { m_idleTimeoutMs = milliseconds; }

    // ---- Test holds and counts (under the monitor)
    void holdWorker();
    void releaseWorker();
    // Set before the first job is queued.
    void setBeforeRun(std::function<void()> hook);
    size_t queuedCount();
    size_t runningCount();
    int32_t pendingCompletions();
    bool isStopRequested();
    bool isTimedOut();
    // Wait (at most the milliseconds of real time) until the count of posted
    // and undelivered completions reaches n, or until the worker has begun
    // its n-th idle wait since it started.
    bool waitForPendingCompletions(int32_t n, int milliseconds);
    bool waitForIdleWaits(uint64_t n, int milliseconds);
    // Waits until the worker is in its idle wait; gives the idle waits begun
    // so far.
    bool waitUntilIdle(int milliseconds, uint64_t* idleWaits);
    // The virtual clock moved: the idle wait looks at the time again.
    void clockAdvanced();

protected:
    // With the monitor held: nothing by default (the SQL manager posts an
    // update it has been holding).
    virtual void onIdle() {}
    // On the worker after its loop: nothing by default.
    virtual void onThreadExit() {}

    Monitor<State> m_monitor;

private:
    static void threadEntry(void* manager);
    void threadMain();
    // With the monitor held: waits for work; true when the wait ran out.
    bool idleWait();
    void broadcast();
    // Every entry of the monitor in one place, so a test count wakes too.
    void appendLocked(BackgroundWork* work);
    BackgroundWork* takeFirstLocked();
    void destroyRetired();

    PlatformPlayerServices* m_playerServices;
    CorePlayer* m_completionPlayer;
    int32_t m_idleTimeoutMs = kIdleTimeoutMs;
    BackgroundIdleClock* m_idleClock;
    std::function<void()> m_beforeRun;
    // A condition of its own for the tests' waits, so that their polling
    // never wakes the worker's idle wait.
    Monitor<int> m_observed;
    std::atomic<uint64_t> m_idleWaitsSeen{0};
    std::atomic<bool> m_waitingSeen{false};
    std::atomic<int32_t> m_pendingSeen{0};
    TSafeThread m_workerThread;
};

// The entry every user but the SQL manager calls, on the player's thread:
// adds the job to the player's manager (made on first use). A player that
// takes no more work cancels and destroys the job at once.
void queueBackgroundWork(BackgroundWork* work, PlatformPlayerServices* player);
