// The run loop of a thread: what the shell's main thread runs between events.
//
// A turn of the loop does, in this order:
//   1. take the performs other threads posted, and wait when there is nothing
//      to do (see below);
//   2. call the descriptor sources whose descriptors are ready;
//   3. fire the timers that are due, earliest first, timers due at the same
//      instant in the order they were created;
//   4. run the performs that were queued before the turn started, in FIFO
//      order. A perform queued during the turn runs on a later turn, never
//      inside its caller.
//
// Waiting. With nothing to do the loop sleeps in ppoll until a descriptor is
// ready, another thread posts, or the next timer (or the caller's limit) is
// due. On the virtual clock (host::Clock::useVirtualTime) the main loop does
// not sleep for a due time: it takes whatever is ready at once and then sets
// the clock to the due time, so that a virtual second passes in no real time
// and every run is the same. With nothing due at all it still sleeps for real
// events (descriptors, other threads). Loops of other threads never move the
// virtual clock; they look at it again every millisecond.
//
// Timers, sources and performLater belong to the loop's own thread (the
// calls assert it); perform, performOnMain and stop may be called from any
// thread. One loop serves what the platform calls the default and the common
// modes alike.
#pragma once

#include "host/base/Clock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/types.h>

namespace host {

class Timer;

class RunLoop {
public:
    using Task = std::function<void()>;
    // Called with the descriptor and the events poll reported (POLLIN,
    // POLLOUT, POLLERR, POLLHUP ...).
    using SourceCallback = std::function<void(int fd, short revents)>;
    // A pointer-sized handle; 0 is never a source.
    using SourceId = uintptr_t;

    // The loop of the process's main thread (the thread the process started
    // with), created on first use from any thread and never destroyed.
    static RunLoop& main();
    // The calling thread's loop: main() on the main thread, else a loop made
    // for the thread on first use and destroyed when the thread ends.
    static RunLoop& current();
    static bool isMainThread();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

    // True on the loop's own thread.
    bool isCurrent() const;

    // One turn, waiting at most maxWait for something to do.
    void runOneTurn(Nanoseconds maxWait = kForever);
    // Runs turns until the predicate holds (checked before the first turn and
    // after each), `limit` has passed on the host clock, or stop() is called.
    // Answers whether the predicate held. Timers due exactly at the limit
    // still fire.
    bool runUntil(const std::function<bool()>& predicate, Nanoseconds limit = kForever);
    // Runs turns until stop().
    void run();
    // Ends the innermost run() or runUntil() of this loop after its current
    // turn (a wait is cut short). Any thread.
    void stop();

    // Queues a task for a later turn. From another thread it is the same as
    // perform(task, false).
    void performLater(Task task);
    // Runs a task on the loop's thread. Called on that thread: with wait the
    // task runs at once, inline (so a waiting call cannot deadlock), without
    // wait it is queued as by performLater. From another thread the task is
    // queued and the loop woken; with wait the call returns once the task
    // has run (or thrown) on the loop's thread. Answers whether the task ran
    // (a waiting call) or was queued; false only when a waiting task was
    // discarded because the loop went away first.
    bool perform(Task task, bool wait);
    static bool performOnMain(Task task, bool wait) { return main().perform(std::move(task), wait); }

    // Watches a descriptor for poll events. The callback runs on a turn of
    // this loop while the descriptor is ready, until the source is removed;
    // it may add, change and remove sources, its own included. The loop
    // neither reads nor closes the descriptor.
    SourceId addSource(int fd, short events, SourceCallback callback);
    bool setSourceEvents(SourceId id, short events);
    bool removeSource(SourceId id);

    // What is queued: performs not run yet (other threads' posts included),
    // timers that are valid, sources.
    size_t pendingPerformCount() const;
    size_t timerCount() const { return m_validTimers; }
    size_t sourceCount() const { return m_sources.size(); }

private:
    friend class Timer;

    struct TimerEntry {
        uint64_t fireDate;
        uint64_t order;
        uint64_t generation;
        std::shared_ptr<Timer> timer;
    };
    struct LaterEntry {
        bool operator()(const TimerEntry& a, const TimerEntry& b) const {
            return a.fireDate != b.fireDate ? a.fireDate > b.fireDate : a.order > b.order;
        }
    };
    struct Source {
        SourceId id;
        int fd;
        short events;
        SourceCallback callback;
        bool removed = false;
    };

    explicit RunLoop(pid_t ownerThread);
    static RunLoop& ownLoopOfThisThread();

    void takeIncoming();
    bool waitForEvents(Nanoseconds wait);
    void dispatchSources();
    void fireDueTimers();
    void runQueuedPerforms(size_t count);
    void rebuildPollSet();
    bool drivesVirtualClock() const;
    void wake();

    // Timers (called by Timer).
    uint64_t nextTimerOrder() { return ++m_timerOrder; }
    void scheduleTimer(const std::shared_ptr<Timer>& timer);
    // A timer became invalid; leftEntry: its heap entry is still there.
    void timerInvalidated(bool leftEntry);
    void dropStaleTimerEntries();
    uint64_t nextTimerDate();

    const pid_t m_ownerThread;
    int m_wakeFd = -1;

    // Other threads' posts, under m_incomingLock.
    mutable std::mutex m_incomingLock;
    std::deque<Task> m_incoming;
    bool m_sleeping = false;
    std::atomic<bool> m_stopRequested{false};

    // The loop thread's own state.
    std::deque<Task> m_ready;
    std::vector<TimerEntry> m_timerHeap;
    size_t m_validTimers = 0;
    size_t m_staleTimerEntries = 0;
    uint64_t m_timerOrder = 0;
    std::map<SourceId, std::shared_ptr<Source>> m_sources;
    SourceId m_lastSourceId = 0;
    bool m_pollSetChanged = true;
    std::vector<pollfd> m_pollSet;
    std::vector<SourceId> m_pollIds;
    std::vector<SourceId> m_readyIds;
    std::vector<short> m_readyEvents;
};

}  // namespace host
