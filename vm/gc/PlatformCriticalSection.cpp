/*
 * Creates a recursive mutex once and lets its validity flag gate locking, unlocking and
 * destruction.
 */
#include "vm/gc/PlatformCriticalSection.h"

PlatformCriticalSection::PlatformCriticalSection()
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return;
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0)
        fMutexValid = pthread_mutex_init(&fMutex, &attributes) == 0;
    // An initialised mutex no longer depends on its attributes, so they go whether or not creation
    // succeeded.
    pthread_mutexattr_destroy(&attributes);
}

PlatformCriticalSection::~PlatformCriticalSection()
{
    // A mutex that another thread still holds is left alone.
    if (fMutexValid && pthread_mutex_trylock(&fMutex) == 0) {
        // Destroying a locked mutex is undefined, so the successful trylock is undone first.
        pthread_mutex_unlock(&fMutex);
        pthread_mutex_destroy(&fMutex);
    }
}

void PlatformCriticalSection::platformLock()
{
    if (fMutexValid)
        pthread_mutex_lock(&fMutex);
}

void PlatformCriticalSection::platformUnlock()
{
    if (fMutexValid)
        pthread_mutex_unlock(&fMutex);
}
