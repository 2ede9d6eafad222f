/*
 * Spins on a compare-and-swap that writes the caller's identity, and steps out of the lock around
 * a call-back.
 */
#include "vm/gc/OwnerSpinLock.h"

#include "vm/gc/SpinLock.h"

#include <exception>

namespace Krgc {

__thread char krgcThreadIdentity;

// Not re-entrant: a holder calling this would spin forever, so lockIfNotHeld checks first.
void OwnerSpinLock::lock()
{
    const uintptr_t self = currentThreadId();
    for (uint32_t round = 0;;) {
        uintptr_t expected = 0;
        if (m_holder.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        while (m_holder.load(std::memory_order_relaxed) != 0)
            spinPause(round++);
    }
}

OwnerSpinLockReleaser::OwnerSpinLockReleaser(OwnerSpinLock& lock)
    : m_lock(lock), m_released(lock.heldByCurrentThread()), m_exceptionsAtEntry(std::uncaught_exceptions())
{
    if (m_released)
        m_lock.unlock();
}

OwnerSpinLockReleaser::~OwnerSpinLockReleaser()
{
    // Comparing counts lets a releaser built while another exception unwinds still retake the
    // lock.
    if (m_released && std::uncaught_exceptions() == m_exceptionsAtEntry)
        m_lock.lock();
}

}  // namespace Krgc
