// A state record shared between a worker thread and the player, guarded by a
// critical section, with one condition variable on which either side waits
// while the other changes the state. Waiting releases the section's mutex for
// the wait; the section must be entered once (not recursively) by the waiter.
#pragma once

#include "vm/gc/CriticalSection.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

template <class State>
class Monitor : public CriticalSection {
public:
    Monitor()
    {
        pthread_condattr_t attributes;
        if (pthread_condattr_init(&attributes) != 0)
            return;
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        m_conditionValid = pthread_cond_init(&m_condition, &attributes) == 0;
        pthread_condattr_destroy(&attributes);
    }
    ~Monitor() override
    {
        if (m_conditionValid)
            pthread_cond_destroy(&m_condition);
    }

    // Waits until notified; the caller has entered the monitor.
    void wait()
    {
        if (!fMutexValid || !m_conditionValid)
            return;
        const Suspension suspended(*this);
        pthread_cond_wait(&m_condition, &fMutex);
    }

    // Waits at most the given milliseconds; false when the time ran out.
    bool wait(int32_t milliseconds)
    {
        if (!fMutexValid || !m_conditionValid)
            return false;
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        const Suspension suspended(*this);
        return pthread_cond_timedwait(&m_condition, &fMutex, &deadline) != ETIMEDOUT;
    }

    void notify()
    {
        if (m_conditionValid)
            pthread_cond_signal(&m_condition);
    }
    void notifyAll()
    {
        if (m_conditionValid)
            pthread_cond_broadcast(&m_condition);
    }

    State state{};

private:
    // While the waiter sleeps the mutex is free: its entry leaves the
    // waiter's abort-release list and its count, so that other threads
    // (inside a heap entry frame or not) enter and leave it as if it were
    // free, and both come back when the wait returns with the mutex held.
    class Suspension {
    public:
        explicit Suspension(Monitor& monitor) : m_monitor(monitor), m_count(monitor.m_enterCount)
        {
            if (m_count != 0 && Krgc::GCHeap::instance())
                m_frame = Krgc::HeapEntryFrame::current();
            if (m_frame)
                m_frame->removeAbortUnwindObject(&m_monitor);
            m_monitor.m_enterCount = 0;
        }
        ~Suspension()
        {
            m_monitor.m_enterCount = m_count;
            if (m_frame)
                m_frame->addAbortUnwindObject(&m_monitor);
        }
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        Monitor& m_monitor;
        uint32_t m_count;
        Krgc::HeapEntryFrame* m_frame = nullptr;
    };

    pthread_cond_t m_condition;
    bool m_conditionValid = false;
};

// Enters a monitor for a scope (recursive entries allowed).
template <class State>
class MonitorScope {
public:
    explicit MonitorScope(Monitor<State>& monitor) : m_monitor(monitor) { m_monitor.enter(); }
    ~MonitorScope() { m_monitor.leave(); }
    MonitorScope(const MonitorScope&) = delete;
    MonitorScope& operator=(const MonitorScope&) = delete;

private:
    Monitor<State>& m_monitor;
};
