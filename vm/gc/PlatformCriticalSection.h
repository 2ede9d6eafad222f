// A critical section over a recursive pthread mutex. When the mutex cannot be
// created the section records it and locking does nothing.
#pragma once

#include "vm/gc/CoreCriticalSectionBase.h"

#include <pthread.h>

class PlatformCriticalSection : public CoreCriticalSectionBase {
public:
    PlatformCriticalSection();
    ~PlatformCriticalSection() override;

    bool isValid() const { return fMutexValid; }
    // The mutex, for waiting on a condition variable with it held.
    pthread_mutex_t* mutex() { return &fMutex; }

protected:
    void platformLock() override;
    void platformUnlock() override;

    pthread_mutex_t fMutex;
    bool fMutexValid = false;
};
