// An auto-reset event: one thread signals, one waiter consumes the signal.
// A signal made before the waiter arrives is kept; several signals before a
// wait count as one. Every wait consumes the signal, whether it came before
// the wait, during it, or together with the time-out.
#pragma once

#include <pthread.h>

class PlatformAutoResetEvent {
public:
    // The owner is a label of the creator (often the thread the event
    // serves); it is kept and never used.
    explicit PlatformAutoResetEvent(const void* owner = nullptr);
    ~PlatformAutoResetEvent();
    PlatformAutoResetEvent(const PlatformAutoResetEvent&) = delete;
    PlatformAutoResetEvent& operator=(const PlatformAutoResetEvent&) = delete;

    // Sets the signal and wakes one waiter.
    void signal();
    // Waits for the signal, at most the milliseconds (-1: no limit), and
    // clears it. True only when the wait ended by the time-out. The time-out
    // is measured on the player's elapsed clock; a wake-up without a signal
    // waits on.
    bool wait(int milliseconds);
    // Clears the signal.
    void reset();

    const void* owner() const { return m_owner; }

private:
    const void* m_owner;
    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
    bool m_signaled = false;
};
