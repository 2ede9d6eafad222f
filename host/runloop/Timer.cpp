/*
 * Puts timers on their loop's heap and ends them; the loop does the firing. Both sides share the
 * timer's flags and generation without a lock, so this code runs on the loop's thread.
 */
#include "host/runloop/Timer.h"

#include "host/runloop/RunLoop.h"

#include <cassert>

namespace host {

// A repeating interval of 0 becomes 100000 ns, which also keeps the loop's division by the
// interval from dividing by zero.
Timer::Timer(Key, RunLoop* loop, Nanoseconds interval, bool repeats, Callback callback)
    : m_loop(loop),
      m_interval(repeats ? (interval > 0 ? interval : kMinimumRepeatInterval) : (interval > 0 ? interval : 0)),
      m_repeats(repeats),
      m_callback(std::move(callback)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::schedule(Nanoseconds interval, bool repeats, Callback callback) {
    return schedule(RunLoop::current(), interval, repeats, std::move(callback));
}

std::shared_ptr<Timer> Timer::scheduleSeconds(double seconds, bool repeats, Callback callback) {
    return schedule(RunLoop::current(), secondsToNanoseconds(seconds), repeats, std::move(callback));
}

std::shared_ptr<Timer> Timer::schedule(RunLoop& loop, Nanoseconds interval, bool repeats, Callback callback) {
    assert(loop.isCurrent());
    auto timer = std::make_shared<Timer>(Key{}, &loop, interval, repeats, std::move(callback));
    timer->m_order = loop.nextTimerOrder();
    timer->m_fireDate = addSaturating(Clock::now(), timer->m_interval);
    ++loop.m_validTimers;
    loop.scheduleTimer(timer);
    return timer;
}

void Timer::invalidate() {
    if (!m_valid) {
        return;
    }
    assert(!m_loop || m_loop->isCurrent());
    m_valid = false;
    ++m_generation;
    // Clearing a std::function while it runs would destroy captures still in use.
    if (!m_firing) {
        m_callback = nullptr;  // the loop clears it after a callback that is running
    }
    // m_inHeap is false once the loop has popped the entry to fire it, so no stale entry is
    // counted then.
    if (m_loop) {
        m_loop->timerInvalidated(m_inHeap);
    }
    m_inHeap = false;
}

}  // namespace host
