// A condition variable used with the mutex of a PlatformCriticalSection.
// Timed waits run on the monotonic clock, so changes of the wall clock
// neither shorten nor stretch them.
#pragma once

#include "vm/gc/PlatformCriticalSection.h"

#include <pthread.h>

#include <ctime>

// The monotonic clock's time the milliseconds (0 or more) from now: the
// deadline form of timed condition waits.
timespec monotonicTimeAfter(int milliseconds);

class Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // Waits once on the condition with the section's mutex, which the caller
    // holds (entered once). -1 waits without a time-out. Answers false only
    // when the wait timed out; a wake-up without a notification answers true,
    // so callers re-check their state in a loop.
    bool wait(PlatformCriticalSection& section, int milliseconds);
    // Wakes every waiter.
    void notifyAll();

    bool isValid() const { return m_valid; }

private:
    pthread_cond_t fCondition;
    bool m_valid = false;
};
