// The player's background work manager: one worker thread that runs the
// queued BackgroundWork items in order, and a completion queue that the
// player's main thread drains once a tick (deliverCompletions), calling
// each finished item's complete() and deleting it there.
//
// The worker starts with the first queued item. shutdown() (main thread)
// abandons the running item and every queued one, deletes the queued ones
// and the finished ones not yet completed, waits for the worker to leave
// and then deletes the item that was running: an item is never deleted
// while its run() is on the worker's stack. Items queued after a shutdown
// are abandoned and deleted at once.
//
// Tests hold the worker with holdWorker()/releaseWorker() (it takes no item
// while held) or with a gate in the beforeRun hook, and wait for a finished
// item with waitForFinished(): nothing depends on how fast the worker runs.
#pragma once

#include "render/software/BackgroundWork.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundWorkManager final : public BackgroundWorkQueue {
public:
    BackgroundWorkManager() = default;
    // Shuts down when still running.
    ~BackgroundWorkManager();
    BackgroundWorkManager(const BackgroundWorkManager&) = delete;
    BackgroundWorkManager& operator=(const BackgroundWorkManager&) = delete;

    // Main thread. Appends the item (the manager owns it from now on) and
    // starts the worker on first use.
    void queueBackgroundWork(BackgroundWork* item) override;

    // Main thread. Completes and deletes every item whose run has returned,
    // in the order they finished; answers how many. An item completed here
    // may queue further work: that work's completion comes on a later call.
    int deliverCompletions();

    // Main thread. Abandons and deletes all work; see the file comment.
    void shutdown();
    // The first half of a shutdown, which does not wait for the worker:
    // the running and queued items abandoned, the queued and finished ones
    // deleted, the worker told to stop. The running item is deleted by the
    // shutdown that follows, once its run has returned.
    void abandonAll();
    bool isShutDown() const;

    // Waits until at least one finished item waits for its completion
    // (false after the milliseconds).
    bool waitForFinished(int milliseconds);

    // The worker takes no further item until released (an item already
    // running goes on).
    void holdWorker();
    void releaseWorker();

    // Called on the worker before each item's run (tests put a gate here).
    // Set it before the first item is queued.
    void setBeforeRun(std::function<void()> hook);

    // Counts under the lock: queued (not yet taken), running (0 or 1),
    // finished and waiting for their completion.
    size_t queuedCount() const;
    size_t runningCount() const;
    size_t finishedCount() const;
    // Whether a worker thread was ever started.
    bool workerStarted() const;

private:
    void workerLoop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<BackgroundWork*> m_queue;
    std::deque<BackgroundWork*> m_finished;
    BackgroundWork* m_running = nullptr;
    bool m_held = false;
    bool m_stop = false;
    bool m_shutDown = false;
    // The running item a shutdown abandoned, deleted once the worker left.
    BackgroundWork* m_abandonedRunning = nullptr;
    std::function<void()> m_beforeRun;
    std::thread m_worker;
};
