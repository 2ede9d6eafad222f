// The lock of the player's thread objects: a critical section over a
// recursive mutex (when the mutex cannot be set up the section is invalid and
// locking does nothing), and a scope that holds it.
#pragma once

#include "vm/gc/PlatformCriticalSection.h"

class TMutex {
public:
    TMutex() = default;
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    void lock() { fCriticalSection.enter(); }
    void unlock() { fCriticalSection.leave(); }
    bool isValid() const { return fCriticalSection.isValid(); }

    PlatformCriticalSection fCriticalSection;
};

class TMutexLocker {
public:
    explicit TMutexLocker(TMutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~TMutexLocker() { m_mutex.unlock(); }
    TMutexLocker(const TMutexLocker&) = delete;
    TMutexLocker& operator=(const TMutexLocker&) = delete;

private:
    TMutex& m_mutex;
};
