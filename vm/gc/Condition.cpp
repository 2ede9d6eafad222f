/*
 * A condition variable whose timed waits run on the monotonic clock, so that setting the system
 * time does not shift their deadlines.
 */
#include "vm/gc/Condition.h"

#include <cerrno>

timespec monotonicTimeAfter(int milliseconds)
{
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += milliseconds / 1000;
    at.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Without the carry pthread_cond_timedwait would reject the time: 600 ms plus 500 ms is 1 s
    // and 100000000 ns.
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

Condition::Condition()
{
    pthread_condattr_t attributes;
    if (pthread_condattr_init(&attributes) != 0)
        return;
    if (pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0)
        m_valid = pthread_cond_init(&fCondition, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
}

Condition::~Condition()
{
    if (m_valid)
        pthread_cond_destroy(&fCondition);
}

bool Condition::wait(PlatformCriticalSection& section, int milliseconds)
{
    // Returns at once: a timed wait reports a timeout, an unlimited one a wakeup.
    if (!m_valid || !section.isValid())
        return milliseconds < 0;
    if (milliseconds < 0) {
        pthread_cond_wait(&fCondition, section.mutex());
        return true;
    }
    const timespec deadline = monotonicTimeAfter(milliseconds);
    // The caller must hold the section. True can also be a spurious wakeup.
    return pthread_cond_timedwait(&fCondition, section.mutex(), &deadline) != ETIMEDOUT;
}

void Condition::notifyAll()
{
    if (m_valid)
        pthread_cond_broadcast(&fCondition);
}
