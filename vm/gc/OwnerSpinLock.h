// A spin lock whose word is the identity of the thread that holds it. A thread
// can therefore ask whether it holds the lock, which lets the page heap's
// operations call each other (and be called back) without deadlock: a thread
// that already holds the lock goes on without taking it again.
#pragma once

#include <atomic>
#include <cstdint>

namespace Krgc {

extern __thread char krgcThreadIdentity;

// A non-zero word that identifies the calling thread while it lives: the
// address of a thread-local byte, unique among the threads alive.
inline uintptr_t currentThreadId()
{
    return reinterpret_cast<uintptr_t>(&krgcThreadIdentity);
}

class OwnerSpinLock {
public:
    OwnerSpinLock() = default;
    OwnerSpinLock(const OwnerSpinLock&) = delete;
    OwnerSpinLock& operator=(const OwnerSpinLock&) = delete;

    void lock();
    void unlock() { m_holder.store(0, std::memory_order_release); }

    // Takes the lock unless the calling thread holds it already; answers
    // whether it was taken here (and so must be released by the caller).
    bool lockIfNotHeld()
    {
        if (heldByCurrentThread())
            return false;
        lock();
        return true;
    }

    bool heldByCurrentThread() const { return m_holder.load(std::memory_order_relaxed) == currentThreadId(); }
    bool isLocked() const { return m_holder.load(std::memory_order_relaxed) != 0; }

    void unlockIfHeld()
    {
        if (heldByCurrentThread())
            unlock();
    }

    // Forgets any holder; only for teardown when no thread can hold it.
    void reset() { m_holder.store(0, std::memory_order_relaxed); }

private:
    std::atomic<uintptr_t> m_holder{0};
};

// Holds an OwnerSpinLock for a scope, re-entrantly: it releases the lock at
// the end only when it took it and the calling thread still holds it (an abort
// may have released it on the way out).
class OwnerSpinLockHolder {
public:
    explicit OwnerSpinLockHolder(OwnerSpinLock& lock) : m_lock(lock), m_took(lock.lockIfNotHeld()) {}
    ~OwnerSpinLockHolder()
    {
        if (m_took)
            m_lock.unlockIfHeld();
    }
    OwnerSpinLockHolder(const OwnerSpinLockHolder&) = delete;
    OwnerSpinLockHolder& operator=(const OwnerSpinLockHolder&) = delete;

private:
    OwnerSpinLock& m_lock;
    bool m_took;
};

// Releases an OwnerSpinLock that the calling thread holds for a scope (around
// a call-back) and takes it again afterwards. When the scope is left by an
// abort the lock stays released: the abort path has let go of it on purpose.
class OwnerSpinLockReleaser {
public:
    explicit OwnerSpinLockReleaser(OwnerSpinLock& lock);
    ~OwnerSpinLockReleaser();
    OwnerSpinLockReleaser(const OwnerSpinLockReleaser&) = delete;
    OwnerSpinLockReleaser& operator=(const OwnerSpinLockReleaser&) = delete;

private:
    OwnerSpinLock& m_lock;
    bool m_released;
    int m_exceptionsAtEntry;
};

}  // namespace Krgc
