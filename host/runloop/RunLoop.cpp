#include "host/runloop/RunLoop.h"

#include "host/runloop/Timer.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace host {

namespace {

// Loops of threads other than the main thread look at the virtual clock again
// after this long, since only the main loop moves it.
constexpr Nanoseconds kVirtualClockRecheck = kNanosecondsPerMillisecond;
// Invalidated timers leave their heap entries behind until they come due;
// past this many (and half the heap) the heap is rebuilt without them.
constexpr size_t kStaleTimerEntryAllowance = 64;

pid_t currentThreadId() {
    thread_local const pid_t tid = gettid();
    return tid;
}

// The process id, asked of the kernel once (getpid is a system call each
// time, and the main-thread test runs at every timer scheduled); a forked
// child asks again.
std::atomic<pid_t> g_processId{0};

void refreshProcessId() { g_processId.store(getpid(), std::memory_order_relaxed); }

pid_t processId() {
    pid_t id = g_processId.load(std::memory_order_relaxed);
    if (id == 0) [[unlikely]] {
        static const int registered = pthread_atfork(nullptr, nullptr, refreshProcessId);
        (void)registered;
        refreshProcessId();
        id = g_processId.load(std::memory_order_relaxed);
    }
    return id;
}

// A waiting perform from another thread: the poster sleeps on it until the
// task has run, or until the task is discarded unrun (the loop went away).
struct PerformWait {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;
};

// Carried inside the queued task: its destruction, after the task ran or when
// it is dropped, releases the poster.
struct PerformWaitRelease {
    std::shared_ptr<PerformWait> wait;
    ~PerformWaitRelease() {
        std::lock_guard<std::mutex> hold(wait->lock);
        wait->finished = true;
        wait->done.notify_all();
    }
};

timespec timespecOf(Nanoseconds interval) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(interval / kNanosecondsPerSecond);
    ts.tv_nsec = static_cast<long>(interval % kNanosecondsPerSecond);
    return ts;
}

thread_local std::unique_ptr<RunLoop> t_threadLoop;

}  // namespace

RunLoop& RunLoop::main() {
    // Made on first use from whichever thread asks, never destroyed: timers and
    // performs of the shell may be touched until the process ends.
    static RunLoop* const loop = new RunLoop(processId());
    return *loop;
}

bool RunLoop::isMainThread() {
    return currentThreadId() == processId();
}

RunLoop& RunLoop::current() {
    return isMainThread() ? main() : ownLoopOfThisThread();
}

RunLoop& RunLoop::ownLoopOfThisThread() {
    if (!t_threadLoop) {
        t_threadLoop.reset(new RunLoop(currentThreadId()));
    }
    return *t_threadLoop;
}

RunLoop::RunLoop(pid_t ownerThread) : m_ownerThread(ownerThread) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        // Without its wake-up descriptor the loop could never be reached from
        // another thread; there is no useful way on.
        std::perror("host::RunLoop: eventfd");
        std::abort();
    }
}

RunLoop::~RunLoop() {
    for (TimerEntry& entry : m_timerHeap) {
        if (entry.timer->m_loop == this) {
            entry.timer->m_valid = false;
            entry.timer->m_loop = nullptr;
            entry.timer->m_callback = nullptr;
        }
    }
    m_timerHeap.clear();
    m_ready.clear();
    {
        std::lock_guard<std::mutex> hold(m_incomingLock);
        m_incoming.clear();  // releases the posters still waiting
    }
    close(m_wakeFd);
}

bool RunLoop::isCurrent() const {
    return currentThreadId() == m_ownerThread;
}

bool RunLoop::drivesVirtualClock() const {
    return m_ownerThread == processId();
}

void RunLoop::wake() {
    const uint64_t one = 1;
    // EAGAIN (the counter is full) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void RunLoop::stop() {
    bool sleeping;
    {
        std::lock_guard<std::mutex> hold(m_incomingLock);
        m_stopRequested.store(true, std::memory_order_release);
        sleeping = m_sleeping;
        m_sleeping = false;
    }
    if (sleeping) {
        wake();
    }
}

void RunLoop::performLater(Task task) {
    if (!isCurrent()) {
        perform(std::move(task), false);
        return;
    }
    m_ready.push_back(std::move(task));
}

bool RunLoop::perform(Task task, bool wait) {
    if (isCurrent()) {
        if (wait) {
            task();
            return true;
        }
        m_ready.push_back(std::move(task));
        return true;
    }
    std::shared_ptr<PerformWait> waitState;
    if (wait) {
        waitState = std::make_shared<PerformWait>();
        // Made in place: a temporary would release the poster as it goes.
        std::shared_ptr<PerformWaitRelease> release(new PerformWaitRelease{waitState});
        task = [body = std::move(task), release, waitState]() {
            {
                std::lock_guard<std::mutex> hold(waitState->lock);
                waitState->ran = true;
            }
            body();
        };
    }
    bool sleeping;
    {
        std::lock_guard<std::mutex> hold(m_incomingLock);
        m_incoming.push_back(std::move(task));
        sleeping = m_sleeping;
        m_sleeping = false;
    }
    if (sleeping) {
        wake();
    }
    if (!waitState) {
        return true;
    }
    std::unique_lock<std::mutex> hold(waitState->lock);
    waitState->done.wait(hold, [&] { return waitState->finished; });
    return waitState->ran;
}

size_t RunLoop::pendingPerformCount() const {
    std::lock_guard<std::mutex> hold(m_incomingLock);
    return m_incoming.size() + (isCurrent() ? m_ready.size() : 0);
}

void RunLoop::takeIncoming() {
    std::lock_guard<std::mutex> hold(m_incomingLock);
    if (m_incoming.empty()) {
        return;
    }
    if (m_ready.empty()) {
        m_ready.swap(m_incoming);
        return;
    }
    for (Task& task : m_incoming) {
        m_ready.push_back(std::move(task));
    }
    m_incoming.clear();
}

// --- sources ---

RunLoop::SourceId RunLoop::addSource(int fd, short events, SourceCallback callback) {
    assert(isCurrent());
    auto source = std::make_shared<Source>();
    source->id = ++m_lastSourceId;
    source->fd = fd;
    source->events = events;
    source->callback = std::move(callback);
    m_sources.emplace(source->id, source);
    m_pollSetChanged = true;
    return source->id;
}

bool RunLoop::setSourceEvents(SourceId id, short events) {
    assert(isCurrent());
    auto it = m_sources.find(id);
    if (it == m_sources.end()) {
        return false;
    }
    it->second->events = events;
    m_pollSetChanged = true;
    return true;
}

bool RunLoop::removeSource(SourceId id) {
    assert(isCurrent());
    auto it = m_sources.find(id);
    if (it == m_sources.end()) {
        return false;
    }
    it->second->removed = true;
    m_sources.erase(it);  // a callback running now keeps its own reference
    m_pollSetChanged = true;
    return true;
}

void RunLoop::rebuildPollSet() {
    m_pollSet.clear();
    m_pollIds.clear();
    m_pollSet.push_back(pollfd{m_wakeFd, POLLIN, 0});
    m_pollIds.push_back(0);
    for (const auto& [id, source] : m_sources) {
        m_pollSet.push_back(pollfd{source->fd, source->events, 0});
        m_pollIds.push_back(id);
    }
    m_pollSetChanged = false;
}

// Polls the wake-up descriptor and the sources for at most `wait` (kForever:
// no limit) and notes the ready sources. Answers whether anything was ready.
bool RunLoop::waitForEvents(Nanoseconds wait) {
    m_readyIds.clear();
    m_readyEvents.clear();
    if (wait == 0 && m_sources.empty()) {
        return false;  // nothing to look at; other threads' posts are in the queue
    }
    if (m_pollSetChanged) {
        rebuildPollSet();
    }
    bool sleeping = false;
    if (wait != 0) {
        std::lock_guard<std::mutex> hold(m_incomingLock);
        if (!m_incoming.empty() || m_stopRequested.load(std::memory_order_acquire)) {
            wait = 0;
        } else {
            m_sleeping = true;
            sleeping = true;
        }
    }
    timespec timeout = timespecOf(wait == kForever ? 0 : wait);
    int count;
    do {
        count = ppoll(m_pollSet.data(), m_pollSet.size(), wait == kForever ? nullptr : &timeout, nullptr);
    } while (count < 0 && errno == EINTR);
    if (sleeping) {
        std::lock_guard<std::mutex> hold(m_incomingLock);
        m_sleeping = false;
    }
    if (count <= 0) {
        return false;
    }
    if (m_pollSet[0].revents & POLLIN) {
        uint64_t drained;
        [[maybe_unused]] const ssize_t got = read(m_wakeFd, &drained, sizeof drained);
    }
    for (size_t i = 1; i < m_pollSet.size(); ++i) {
        if (m_pollSet[i].revents != 0) {
            m_readyIds.push_back(m_pollIds[i]);
            m_readyEvents.push_back(m_pollSet[i].revents);
        }
    }
    return true;
}

void RunLoop::dispatchSources() {
    if (m_readyIds.empty()) {
        return;
    }
    // Callbacks may change the sources: work from copies of what was ready.
    const std::vector<SourceId> ids = m_readyIds;
    const std::vector<short> events = m_readyEvents;
    m_readyIds.clear();
    m_readyEvents.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
        auto it = m_sources.find(ids[i]);
        if (it == m_sources.end()) {
            continue;  // removed by an earlier callback of this turn
        }
        const std::shared_ptr<Source> source = it->second;
        source->callback(source->fd, events[i]);
    }
}

// --- timers ---

void RunLoop::scheduleTimer(const std::shared_ptr<Timer>& timer) {
    timer->m_inHeap = true;
    m_timerHeap.push_back(TimerEntry{timer->m_fireDate, timer->m_order, timer->m_generation, timer});
    std::push_heap(m_timerHeap.begin(), m_timerHeap.end(), LaterEntry());
}

void RunLoop::timerInvalidated(bool leftEntry) {
    --m_validTimers;
    if (!leftEntry) {
        return;
    }
    ++m_staleTimerEntries;
    if (m_staleTimerEntries > kStaleTimerEntryAllowance && m_staleTimerEntries * 2 > m_timerHeap.size()) {
        dropStaleTimerEntries();
    }
}

void RunLoop::dropStaleTimerEntries() {
    std::erase_if(m_timerHeap, [](const TimerEntry& entry) {
        return !entry.timer->m_valid || entry.generation != entry.timer->m_generation;
    });
    std::make_heap(m_timerHeap.begin(), m_timerHeap.end(), LaterEntry());
    m_staleTimerEntries = 0;
}

// The fire date of the earliest valid timer; UINT64_MAX without one.
uint64_t RunLoop::nextTimerDate() {
    while (!m_timerHeap.empty()) {
        const TimerEntry& top = m_timerHeap.front();
        if (top.timer->m_valid && top.generation == top.timer->m_generation) {
            return top.fireDate;
        }
        std::pop_heap(m_timerHeap.begin(), m_timerHeap.end(), LaterEntry());
        m_timerHeap.pop_back();
        if (m_staleTimerEntries > 0) {
            --m_staleTimerEntries;
        }
    }
    return UINT64_MAX;
}

void RunLoop::fireDueTimers() {
    const uint64_t now = Clock::now();
    if (nextTimerDate() > now) {
        return;
    }
    // Take every entry due now first, so that a timer scheduled by a callback
    // of this turn waits for the next turn even when it is due already.
    std::vector<TimerEntry> due;
    while (nextTimerDate() <= now) {
        std::pop_heap(m_timerHeap.begin(), m_timerHeap.end(), LaterEntry());
        due.push_back(std::move(m_timerHeap.back()));
        m_timerHeap.pop_back();
        due.back().timer->m_inHeap = false;
    }
    for (size_t index = 0; index < due.size(); ++index) {
        TimerEntry& entry = due[index];
        Timer& timer = *entry.timer;
        if (!timer.m_valid || entry.generation != timer.m_generation) {
            continue;  // invalidated by an earlier callback of this turn
        }
        ++timer.m_fireCount;
        timer.m_firing = true;
        try {
            timer.m_callback(timer);
        } catch (...) {
            // The exception reaches the loop's caller; every timer keeps its
            // schedule, the ones that have not fired yet this turn included.
            timer.m_firing = false;
            if (!timer.m_valid) {
                timer.m_callback = nullptr;
            } else if (!timer.m_repeats) {
                timer.invalidate();
            } else {
                timer.m_fireDate = addSaturating(timer.m_fireDate, timer.m_interval);
                ++timer.m_generation;
                scheduleTimer(entry.timer);
            }
            for (size_t rest = index + 1; rest < due.size(); ++rest) {
                const TimerEntry& waiting = due[rest];
                if (waiting.timer->m_valid && waiting.generation == waiting.timer->m_generation) {
                    scheduleTimer(waiting.timer);
                }
            }
            throw;
        }
        timer.m_firing = false;
        if (!timer.m_valid) {
            timer.m_callback = nullptr;  // invalidated inside its own callback
            continue;
        }
        if (!timer.m_repeats) {
            timer.invalidate();
            continue;
        }
        // Next date on the timer's grid strictly after now.
        const uint64_t interval = static_cast<uint64_t>(timer.m_interval);
        const uint64_t late = now - timer.m_fireDate;
        const uint64_t steps = late / interval + 1;
        const uint64_t advance = steps > UINT64_MAX / interval ? UINT64_MAX : steps * interval;
        timer.m_fireDate = advance > UINT64_MAX - timer.m_fireDate ? UINT64_MAX : timer.m_fireDate + advance;
        ++timer.m_generation;
        scheduleTimer(entry.timer);
    }
}

// --- turns ---

void RunLoop::runQueuedPerforms(size_t count) {
    while (count > 0 && !m_ready.empty()) {
        --count;
        Task task = std::move(m_ready.front());
        m_ready.pop_front();
        task();
    }
}

void RunLoop::runOneTurn(Nanoseconds maxWait) {
    assert(isCurrent());
    takeIncoming();
    Nanoseconds wait = maxWait < 0 ? 0 : maxWait;
    const uint64_t now = Clock::now();
    const uint64_t nextTimer = nextTimerDate();
    if (!m_ready.empty() || nextTimer <= now || m_stopRequested.load(std::memory_order_acquire)) {
        wait = 0;
    } else if (nextTimer != UINT64_MAX) {
        const uint64_t untilTimer = nextTimer - now;
        if (untilTimer < static_cast<uint64_t>(wait)) {
            wait = static_cast<Nanoseconds>(untilTimer);
        }
    }
    if (wait == 0 || !Clock::isVirtual()) {
        waitForEvents(wait);
    } else if (drivesVirtualClock()) {
        // What is ready now comes first; otherwise the time passes at once.
        // With nothing ever due, wait for real events.
        if (!waitForEvents(0) && !m_stopRequested.load(std::memory_order_acquire)) {
            takeIncoming();
            if (m_ready.empty()) {
                if (wait == kForever) {
                    waitForEvents(kForever);
                } else {
                    Clock::advanceTo(addSaturating(now, wait));
                }
            }
        }
    } else {
        waitForEvents(std::min(wait, kVirtualClockRecheck));
    }
    takeIncoming();
    const size_t performs = m_ready.size();
    dispatchSources();
    fireDueTimers();
    runQueuedPerforms(performs);
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, Nanoseconds limit) {
    assert(isCurrent());
    const uint64_t deadline = addSaturating(Clock::now(), limit < 0 ? 0 : limit);
    for (;;) {
        if (predicate && predicate()) {
            return true;
        }
        if (m_stopRequested.exchange(false, std::memory_order_acq_rel)) {
            return false;
        }
        const uint64_t now = Clock::now();
        if (now >= deadline && limit != kForever) {
            return false;
        }
        runOneTurn(limit == kForever ? kForever : static_cast<Nanoseconds>(deadline - now));
    }
}

void RunLoop::run() {
    runUntil(nullptr, kForever);
}

}  // namespace host
