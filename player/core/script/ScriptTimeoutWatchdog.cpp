#include "player/core/script/ScriptTimeoutWatchdog.h"

#include "vm/core/ElapsedClock.h"

#include <chrono>

namespace tolvane {

namespace {

// True when the deadline lies before now. The clock wraps after 2^31 ms:
// the readings are compared by their distance, so a deadline set just
// before the wrap is reached when its time has come, not at once or never.
bool deadlinePassed(int now, int deadline)
{
    const uint32_t since = static_cast<uint32_t>(elapsedMillisecondsBetween(deadline, now));
    return since > 0 && since < kElapsedClockPeriod / 2;
}

}  // namespace

void ScriptTimerBlock::arm(int now)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_deadline = elapsedDeadlineAfter(now, m_timeLimit);
    m_armed = true;
    m_paused = false;
}

void ScriptTimerBlock::armIfIdle(int now)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_armed)
        arm(now);
}

void ScriptTimerBlock::disarm()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_armed = false;
}

void ScriptTimerBlock::pause(int now)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_paused)
        return;
    m_pauseStart = now;
    m_paused = true;
}

void ScriptTimerBlock::resume(int now)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_paused)
        return;
    // The paused time does not count: the deadline moves by it.
    if (m_armed && deadlinePassed(now, m_pauseStart))
        m_deadline = elapsedDeadlineAfter(m_deadline, elapsedMillisecondsBetween(m_pauseStart, now));
    m_paused = false;
}

bool ScriptTimerBlock::check(int now)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_checkHook)
        m_checkHook();
    if (!m_interruptWord || !m_armed || m_paused || m_suspended || m_samplerHold)
        return false;
    if (!deadlinePassed(now, m_deadline))
        return false;
    // One aligned word: the main thread reads and clears it in its
    // interrupt check without the lock.
    __atomic_store_n(m_interruptWord, kTimeoutRequest, __ATOMIC_RELEASE);
    return true;
}

void ScriptTimerBlock::setTimeLimit(int32_t milliseconds)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The deadline arithmetic holds for limits up to 2^30 ms.
    m_timeLimit = milliseconds < 0 ? 0 : (milliseconds > (1 << 30) ? (1 << 30) : milliseconds);
}

int32_t ScriptTimerBlock::timeLimit()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_timeLimit;
}

void ScriptTimerBlock::setSuspended(bool suspended)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_suspended = suspended;
}

void ScriptTimerBlock::setSamplerHold(bool samplerHold)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_samplerHold = samplerHold;
}

bool ScriptTimerBlock::armed()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_armed;
}

bool ScriptTimerBlock::paused()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_paused;
}

int ScriptTimerBlock::deadline()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_deadline;
}

void ScriptTimerBlock::detachAndStop()
{
    {
        std::lock_guard<std::mutex> hold(m_checksLock);
        m_stopBegun = true;
    }
    m_checksChanged.notify_all();
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_interruptWord = nullptr;
        m_stop = true;
    }
    m_wake.signal();
}

bool ScriptTimerBlock::stopRequested()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_stop;
}

void ScriptTimerBlock::noteCheckDone(int reading)
{
    {
        std::lock_guard<std::mutex> hold(m_checksLock);
        ++m_checks;
        m_lastCheckReading = reading;
    }
    m_checksChanged.notify_all();
}

bool ScriptTimerBlock::waitForChecks(uint64_t count, int realTimeLimitMs)
{
    std::unique_lock<std::mutex> hold(m_checksLock);
    return m_checksChanged.wait_for(hold, std::chrono::milliseconds(realTimeLimitMs),
                                    [&] { return m_checks >= count; });
}

bool ScriptTimerBlock::waitForCheckAt(int reading, int realTimeLimitMs)
{
    std::unique_lock<std::mutex> hold(m_checksLock);
    return m_checksChanged.wait_for(hold, std::chrono::milliseconds(realTimeLimitMs), [&] {
        return m_checks > 0 && elapsedDeadlineReached(m_lastCheckReading, reading);
    });
}

bool ScriptTimerBlock::waitForStopBegun(int realTimeLimitMs)
{
    std::unique_lock<std::mutex> hold(m_checksLock);
    return m_checksChanged.wait_for(hold, std::chrono::milliseconds(realTimeLimitMs), [&] { return m_stopBegun; });
}

uint64_t ScriptTimerBlock::checksDone()
{
    std::lock_guard<std::mutex> hold(m_checksLock);
    return m_checks;
}

void ScriptTimerBlock::setCheckHook(std::function<void()> hook)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_checkHook = std::move(hook);
}

void scriptTimeoutWatchdog(const std::shared_ptr<ScriptTimerBlock>& block)
{
    for (;;) {
        if (block->stopRequested())
            return;
        const int checkedAt = getElapsedMilliseconds();
        block->check(checkedAt);
        block->noteCheckDone(checkedAt);
        // The sleep ends a watch period after the check's reading, however
        // long the check took. The signal (not the time-out) ends the
        // thread: only the core's stop gives it.
        const int slept = elapsedMillisecondsBetween(checkedAt, getElapsedMilliseconds());
        const int rest = slept >= ScriptTimerBlock::kWatchPeriodMs ? 0 : ScriptTimerBlock::kWatchPeriodMs - slept;
        if (!block->wake().wait(rest))
            return;
    }
}

ScriptTimeoutWatchdog::ScriptTimeoutWatchdog(uintptr_t* interruptWord)
    : m_block(std::make_shared<ScriptTimerBlock>(interruptWord))
    , m_thread([block = m_block] { scriptTimeoutWatchdog(block); })
{
}

ScriptTimeoutWatchdog::~ScriptTimeoutWatchdog()
{
    stop();
}

void ScriptTimeoutWatchdog::stop()
{
    if (!m_thread.joinable())
        return;
    m_block->detachAndStop();
    m_thread.join();
}

}  // namespace tolvane
