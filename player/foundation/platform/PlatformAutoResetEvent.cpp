/*
 * Keeps one flag under a mutex beside a condition variable: signal sets the flag and wakes a
 * waiter, wait blocks until the flag is set or the time runs out, and both wait and reset clear
 * it. The flag carries the signal, not the wake-up, so a signal with nobody waiting is found by
 * the next wait.
 */
#include "player/foundation/platform/PlatformAutoResetEvent.h"

#include "vm/core/ElapsedClock.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "vm/gc/Condition.h"

#include <algorithm>

namespace {

constexpr int kLongestSliceMs = 100;

}  // namespace

PlatformAutoResetEvent::PlatformAutoResetEvent(const void* owner)
    : m_owner(owner)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // pthread_cond_timedwait reads its time on this clock, so it must be the one
    // monotonicTimeAfter uses; the default is the realtime clock.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_condition, &attributes);
    pthread_condattr_destroy(&attributes);
    pthread_mutex_init(&m_mutex, nullptr);
}

PlatformAutoResetEvent::~PlatformAutoResetEvent()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void PlatformAutoResetEvent::signal()
{
    pthread_mutex_lock(&m_mutex);
    m_signaled = true;
    pthread_cond_signal(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

bool PlatformAutoResetEvent::wait(int milliseconds)
{
    pthread_mutex_lock(&m_mutex);
    if (milliseconds < 0) {
        while (!m_signaled)
            pthread_cond_wait(&m_condition, &m_mutex);
    } else {
        const int deadline = elapsedDeadlineAfter(getElapsedMilliseconds(), std::min(milliseconds, kLongestWaitMs));
        // A 250 ms wait sleeps about 100, 100 and 50 ms, reading the elapsed clock again before
        // each slice.
        while (!m_signaled) {
            const int now = getElapsedMilliseconds();
            if (elapsedDeadlineReached(now, deadline))
                break;
            // Slices of at most kLongestSliceMs: the deadline is on the
            // player's clock, which may run apart from the system's.
            const timespec until = monotonicTimeAfter(std::min(elapsedMillisecondsBetween(now, deadline), kLongestSliceMs));
            pthread_cond_timedwait(&m_condition, &m_mutex, &until);
        }
    }
    // Taken from the flag and not from how the loop ended, so a signal that arrives with the
    // deadline still counts.
    const bool timedOut = !m_signaled;
    m_signaled = false;
    pthread_mutex_unlock(&m_mutex);
    return timedOut;
}

void PlatformAutoResetEvent::reset()
{
    pthread_mutex_lock(&m_mutex);
    m_signaled = false;
    pthread_mutex_unlock(&m_mutex);
}
