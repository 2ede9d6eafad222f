/*
 * Runs a player's queued jobs one at a time on a worker thread and posts each finished one back
 * for completion on the player's thread. The queue, the current job and the stop flag live in the
 * monitor's state, and the worker leaves the monitor while a job runs. When an idle wait runs out
 * with no completion pending, the worker posts a time-out, and its delivery stops the manager if
 * the queue is still empty. Jobs that finish after a stop are retired and deleted later. Test
 * waits read atomic copies of the counters under m_observed, which may be entered under the
 * monitor but not the other way round.
 */
#include "platform/background/BackgroundWorkManager.h"

#include "platform/background/BackgroundIdleClock.h"
#include "platform/background/BackgroundServicesImpl.h"
#include "platform/background/PlatformPlayerServices.h"
#include "vm/gc/HeapEntryFrame.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace {

// Read once, in the constructor: a change affects only managers made afterwards. The clock is not
// owned and has to outlive the managers attached to it.
std::atomic<BackgroundIdleClock*> g_defaultIdleClock{nullptr};

}  // namespace

// ---- The virtual idle clock

void BackgroundIdleClock::advance(int64_t milliseconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The time moves before the managers are notified, so a worker that wakes compares its
    // deadline with the new time.
    m_nowMs.fetch_add(milliseconds, std::memory_order_acq_rel);
    for (BackgroundWorkManager* manager : m_managers)
        manager->clockAdvanced();
}

void BackgroundIdleClock::attach(BackgroundWorkManager* manager)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_managers.push_back(manager);
}

void BackgroundIdleClock::detach(BackgroundWorkManager* manager)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_managers.erase(std::remove(m_managers.begin(), m_managers.end(), manager), m_managers.end());
}

// ---- Making and finding the player's manager

void BackgroundWorkManager::setDefaultIdleClock(BackgroundIdleClock* clock)
{
    g_defaultIdleClock.store(clock);
}

// The slot keeps one manager per player, made and started on the first request.
// acceptsBackgroundWork is asked only while the slot is empty, so a manager already there is still
// returned when the player takes no new work.
BackgroundWorkManager* BackgroundWorkManager::forPlayer(PlatformPlayerServices* player)
{
    if (!player)
        return nullptr;
    BackgroundWorkManager*& slot = player->backgroundWorkManagerSlot();
    if (!slot) {
        if (!player->acceptsBackgroundWork())
            return nullptr;
        slot = new BackgroundWorkManager(player);
        slot->start();
    }
    return slot;
}

// Takes ownership of the job in every case. Without a manager the job is cancelled and deleted at
// once, and its complete() is not called.
void queueBackgroundWork(BackgroundWork* work, PlatformPlayerServices* player)
{
    if (!work)
        return;
    BackgroundWorkManager* manager = BackgroundWorkManager::forPlayer(player);
    if (!manager) {
        work->cancel();
        delete work;
        return;
    }
    manager->addWork(work);
}

BackgroundWorkManager::BackgroundWorkManager(PlatformPlayerServices* player)
    : NetworkASync(player->backgroundMessagePlayer())
    , m_playerServices(player)
    , m_completionPlayer(player->backgroundCompletionPlayer())
    , m_idleClock(g_defaultIdleClock.load())
{
    if (m_idleClock)
        m_idleClock->attach(this);
}

BackgroundWorkManager::~BackgroundWorkManager() noexcept
{
    // Detached before anything else: advance() holds the clock's lock while it calls its managers,
    // so once detach returns no call from the clock can reach this object.
    if (m_idleClock)
        m_idleClock->detach(this);
    // A worker still running (the message manager destroys only finished
    // managers; a destructor called otherwise) is asked to end first.
    {
        MonitorScope<State> scope(m_monitor);
        m_monitor.state.stopRequested = true;
        broadcast();
    }
    m_workerThread.stopAndWait(TSafeThread::kDestroyTimeoutMs);
    {
        MonitorScope<State> scope(m_monitor);
        m_monitor.state.queue.clear();
    }
    destroyRetired();
}

void BackgroundWorkManager::start()
{
    // Cleared before the thread starts. A short-lived worker may set it to true at once, and
    // clearing it afterwards would undo that. If no thread starts, it is set back here, as no
    // worker will do it.
    setCanDelete(false);
    if (!m_workerThread.start(threadEntry, this, 0))
        setCanDelete(true);
}

void BackgroundWorkManager::threadEntry(void* manager)
{
    auto* self = static_cast<BackgroundWorkManager*>(manager);
    self->threadMain();
    // The last touch of the manager: from here on the message manager may
    // destroy it.
    self->setCanDelete(true);
}

// ---- The queue

void BackgroundWorkManager::broadcast()
{
    // The caller holds the monitor. The count lets a wait on the virtual clock tell a real wake
    // from a mere advance of the clock, which notifies without raising it.
    ++m_monitor.state.wakeCount;
    m_monitor.notifyAll();
}

// The caller holds the monitor. A second job pushed behind a first needs no wake, because the
// worker looks at the queue again before it waits.
void BackgroundWorkManager::appendLocked(BackgroundWork* work)
{
    // Only the step from empty to not empty wakes the worker.
    if (m_monitor.state.queue.push(work))
        broadcast();
}

BackgroundWork* BackgroundWorkManager::takeFirstLocked()
{
    return m_monitor.state.queue.pop();
}

void BackgroundWorkManager::addWork(BackgroundWork* work)
{
    if (!work)
        return;
    MonitorScope<State> scope(m_monitor);
    // Checked in the same hold as the append, so no job can slip into the queue after abort() has
    // emptied it.
    if (m_monitor.state.stopRequested) {
        // A stopped manager runs nothing more.
        work->cancel();
        delete work;
        return;
    }
    appendLocked(work);
}

bool BackgroundWorkManager::isQueueEmpty()
{
    MonitorScope<State> scope(m_monitor);
    return m_monitor.state.queue.isEmpty();
}

void BackgroundWorkManager::wake()
{
    MonitorScope<State> scope(m_monitor);
    broadcast();
}

// ---- Stopping

void BackgroundWorkManager::stop()
{
    {
        // Closed under the monitor: the worker, which checks under it, then
        // never posts to a closed manager.
        MonitorScope<State> scope(m_monitor);
        setClosed(true);
    }
    shutdown();
    abort();
}

void BackgroundWorkManager::abort()
{
    if (m_playerServices) {
        BackgroundWorkManager*& slot = m_playerServices->backgroundWorkManagerSlot();
        // The slot is cleared only while it still names this manager; the next forPlayer call can
        // then make a new one.
        if (slot == this)
            slot = nullptr;
        m_playerServices = nullptr;
    }
    MonitorScope<State> scope(m_monitor);
    State& state = m_monitor.state;
    // The worker clears currentWork under the monitor before it hands the job on, so the pointer
    // is still valid here. The job is only told to cancel; it is deleted after its run has
    // returned.
    if (state.currentWork)
        state.currentWork->cancel();
    BackgroundWork* queued = state.queue.takeAll();
    while (queued) {
        BackgroundWork* work = queued;
        // The successor is read before the link is cleared and the job deleted, or the rest of the
        // chain would be lost.
        queued = WorkItemQueue<BackgroundWork>::following(work);
        work->next = nullptr;
        work->cancel();
        delete work;
    }
    state.stopRequested = true;
    broadcast();
}

void BackgroundWorkManager::waitForThread()
{
    // One stopAndWait may return before the thread has ended, hence the loop. The retired jobs are
    // destroyed only afterwards, when the worker can add no more.
    while (m_workerThread.isRunning())
        m_workerThread.stopAndWait(kThreadWaitMs);
    destroyRetired();
}

void BackgroundWorkManager::destroyRetired()
{
    std::vector<BackgroundWork*> retired;
    {
        MonitorScope<State> scope(m_monitor);
        // Swapped out under the monitor so that the jobs' destructors run without it.
        retired.swap(m_monitor.state.retired);
    }
    for (BackgroundWork* work : retired)
        delete work;
}

// ---- Deliveries on the player's thread

void BackgroundWorkManager::onCompletion(CompletionMessage* message)
{
    {
        MonitorScope<State> scope(m_monitor);
        // Counted down before complete() runs, and copied to the atomic for test waits that must
        // not enter the monitor.
        --m_monitor.state.pendingCompletions;
        m_pendingSeen.store(m_monitor.state.pendingCompletions, std::memory_order_release);
    }
    if (message->work)
        message->work->complete(m_completionPlayer);
}

void BackgroundWorkManager::onTimeout(TimeoutMessage*)
{
    bool idle = false;
    {
        MonitorScope<State> scope(m_monitor);
        // Looked at again on delivery: a job queued since the message was posted either is still
        // in the queue or has made the worker clear timedOut, and the manager lives on.
        idle = m_monitor.state.timedOut && m_monitor.state.queue.isEmpty();
    }
    if (idle)
        stop();
}

// ---- The worker

bool BackgroundWorkManager::idleWait()
{
    // Called with the monitor held. Returns true only when the idle time ran out; any other wake
    // returns false and the caller looks at the state again.
    State& state = m_monitor.state;
    ++state.idleWaits;
    m_idleWaitsSeen.store(state.idleWaits, std::memory_order_release);
    // Set while the monitor is still held. A test that sees it and then enters the monitor gets in
    // only once the worker is really waiting or has moved on.
    m_waitingSeen.store(true, std::memory_order_release);
    m_observed.enter();
    m_observed.notifyAll();
    m_observed.leave();
    bool ranOut = false;
    // A negative time-out means the worker waits without limit.
    if (m_idleTimeoutMs < 0 || state.held) {
        // A held worker waits for its release, whatever the time.
        m_monitor.wait();
    } else if (!m_idleClock) {
        ranOut = !m_monitor.wait(m_idleTimeoutMs);
    } else {
        // With the clock at 1000 and a time-out of 5000 the deadline is 6000. An advance of 3000
        // wakes the worker, but wakeCount is unchanged and it waits on; a second one brings 7000
        // and the time has run out. A broadcast in between ends the wait early.
        const int64_t deadline = m_idleClock->nowMs() + m_idleTimeoutMs;
        for (;;) {
            if (m_idleClock->nowMs() >= deadline) {
                ranOut = true;
                break;
            }
            const uint64_t seen = state.wakeCount;
            m_monitor.wait();
            if (state.wakeCount != seen)
                break;
        }
    }
    m_waitingSeen.store(false, std::memory_order_release);
    return ranOut;
}

void BackgroundWorkManager::threadMain()
{
    BackgroundServicesImpl services(this);
    // Jobs run inside the runtime, as on the player's own threads: an
    // out-of-memory abort during a run ends that run, and the job is
    // completed as any other.
    Krgc::HeapEntryFrame frame;
    State& state = m_monitor.state;
    m_monitor.enter();
    for (;;) {
        // A stop request ends the waiting even for a held worker.
        while (state.queue.isEmpty() || state.held) {
            if (state.stopRequested)
                break;
            onIdle();
            if (!idleWait()) {
                state.timedOut = false;
                continue;
            }
            state.timedOut = true;
            // A job arrived just as the time ran out: it is taken and no time-out is posted.
            if (!state.queue.isEmpty() && !state.held)
                break;
            // While completions are undelivered no time-out is posted, and the worker waits
            // another round. Posting one does not end the worker either; it goes on waiting until
            // a stop or a job comes.
            if (!state.stopRequested && state.pendingCompletions == 0) {
                // Posted outside the monitor: the message manager's lock is
                // never taken under it.
                m_monitor.leave();
                postMessage(new TimeoutMessage);
                m_monitor.enter();
            }
        }
        state.timedOut = false;
        // A stop wins over queued jobs: the worker takes none and leaves the loop.
        BackgroundWork* work = state.stopRequested ? nullptr : takeFirstLocked();
        if (!work)
            break;
        state.currentWork = work;
        // Copied under the monitor, so setBeforeRun can replace the hook while this copy is being
        // called.
        std::function<void()> beforeRun = m_beforeRun;
        // Left for the length of the run, so other threads can queue jobs, or cancel this one,
        // meanwhile.
        m_monitor.leave();
        if (beforeRun)
            beforeRun();
        frame.run([&] { work->run(services); });
        m_monitor.enter();
        state.currentWork = nullptr;
        if (state.stopRequested || isClosed()) {
            // Its completion would be discarded: the job waits for the
            // player's thread to destroy it.
            state.retired.push_back(work);
            continue;
        }
        // Raised before the post, so a completion counts as pending until it is delivered and
        // holds off the idle time-out.
        ++state.pendingCompletions;
        m_pendingSeen.store(state.pendingCompletions, std::memory_order_release);
        postMessage(new CompletionMessage(work));
        // Notifying inside m_observed keeps the wake from falling between a waiter's check and its
        // wait.
        m_observed.enter();
        m_observed.notifyAll();
        m_observed.leave();
    }
    m_monitor.leave();
    onThreadExit();
}

// ---- Test holds and counts

void BackgroundWorkManager::holdWorker()
{
    MonitorScope<State> scope(m_monitor);
    // No wake is needed: a running job goes on, and the worker sees the flag before it takes the
    // next one.
    m_monitor.state.held = true;
}

void BackgroundWorkManager::releaseWorker()
{
    MonitorScope<State> scope(m_monitor);
    m_monitor.state.held = false;
    broadcast();
}

void BackgroundWorkManager::setBeforeRun(std::function<void()> hook)
{
    MonitorScope<State> scope(m_monitor);
    m_beforeRun = std::move(hook);
}

size_t BackgroundWorkManager::queuedCount()
{
    MonitorScope<State> scope(m_monitor);
    size_t count = 0;
    // The running job is not counted, as it left the queue when it was taken.
    for (BackgroundWork* work = m_monitor.state.queue.head(); work; work = WorkItemQueue<BackgroundWork>::following(work))
        ++count;
    return count;
}

size_t BackgroundWorkManager::runningCount()
{
    MonitorScope<State> scope(m_monitor);
    return m_monitor.state.currentWork ? 1 : 0;
}

int32_t BackgroundWorkManager::pendingCompletions()
{
    MonitorScope<State> scope(m_monitor);
    return m_monitor.state.pendingCompletions;
}

bool BackgroundWorkManager::isStopRequested()
{
    MonitorScope<State> scope(m_monitor);
    return m_monitor.state.stopRequested;
}

bool BackgroundWorkManager::isTimedOut()
{
    MonitorScope<State> scope(m_monitor);
    return m_monitor.state.timedOut;
}

void BackgroundWorkManager::clockAdvanced()
{
    MonitorScope<State> scope(m_monitor);
    // Notifies without raising wakeCount, so an idle wait on the clock only checks its deadline
    // again.
    m_monitor.notifyAll();
}

// True once at least n completions are pending at the same time; delivered ones no longer count.
// The state is checked before the time, so a wait of 0 milliseconds still answers correctly.
bool BackgroundWorkManager::waitForPendingCompletions(int32_t n, int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Never the monitor under this lock: the worker takes them the other
        // way round.
        m_observed.enter();
        if (m_pendingSeen.load(std::memory_order_acquire) >= n) {
            m_observed.leave();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_observed.leave();
            return false;
        }
        // Waits in slices of at most a second: 2500 milliseconds become about 1000, 1000 and 500,
        // with the count checked after each.
        m_observed.wait(static_cast<int32_t>(std::min<int64_t>(left.count(), 1000)));
        m_observed.leave();
    }
}

bool BackgroundWorkManager::waitUntilIdle(int milliseconds, uint64_t* idleWaits)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        m_observed.enter();
        if (m_waitingSeen.load(std::memory_order_acquire)) {
            // Read under the monitor: the worker holds it until it waits.
            m_observed.leave();
            MonitorScope<State> scope(m_monitor);
            // Checked a second time, because the worker may have woken between leaving m_observed
            // and entering the monitor.
            if (m_waitingSeen.load(std::memory_order_acquire)) {
                if (idleWaits)
                    *idleWaits = m_monitor.state.idleWaits;
                return true;
            }
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_observed.leave();
            return false;
        }
        m_observed.wait(static_cast<int32_t>(std::min<int64_t>(left.count(), 1000)));
        m_observed.leave();
    }
}

// The number of idle waits only grows, so even a short one is not missed. A test that got 3 from
// waitUntilIdle can queue a job and wait for 4 to know that the worker has run it and is idle
// again.
bool BackgroundWorkManager::waitForIdleWaits(uint64_t n, int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        m_observed.enter();
        if (m_idleWaitsSeen.load(std::memory_order_acquire) >= n) {
            m_observed.leave();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_observed.leave();
            return false;
        }
        m_observed.wait(static_cast<int32_t>(std::min<int64_t>(left.count(), 1000)));
        m_observed.leave();
    }
}
