// A spin lock that is nearly free for the thread that uses it most.
//
// The first thread to take the lock becomes its owner. The owner takes and
// releases it with plain stores: it announces itself in m_ownerActive and
// then checks that no other thread holds the lock word. Any other thread
// takes the lock word with an atomic exchange; the first time it does so it
// revokes the owner's bias for good, forces a memory barrier on every thread
// of the process (an asymmetric fence) and waits until the owner is out of
// its critical section. The fence supplies the store-to-load ordering that
// the owner's fast path leaves out: after it, either the owner sees the lock
// word taken, or the other thread sees the owner active. From then on every
// thread uses the lock word.
//
// Where the system offers no asymmetric fence, nobody is ever biased and the
// lock is a plain test-and-set lock.
#pragma once

#include "vm/gc/OwnerSpinLock.h"

#include <atomic>
#include <cstdint>

namespace Krgc {

class BiasedSpinLock {
public:
    BiasedSpinLock() = default;
    BiasedSpinLock(const BiasedSpinLock&) = delete;
    BiasedSpinLock& operator=(const BiasedSpinLock&) = delete;

    void lock()
    {
        const uintptr_t self = currentThreadId();
        if (m_bias.load(std::memory_order_relaxed) == self) [[likely]] {
            m_ownerActive.store(1, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_word.load(std::memory_order_acquire) == 0 && m_bias.load(std::memory_order_relaxed) == self) {
                m_heldByOwner = true;
                return;
            }
            m_ownerActive.store(0, std::memory_order_release);
        }
        lockSlow(self);
    }

    void unlock()
    {
        if (m_heldByOwner) {
            m_heldByOwner = false;
            m_ownerActive.store(0, std::memory_order_release);
            return;
        }
        m_word.store(0, std::memory_order_release);
    }

    // Forgets holder and owner; only when no thread can hold the lock.
    void reset()
    {
        m_word.store(0, std::memory_order_relaxed);
        m_ownerActive.store(0, std::memory_order_relaxed);
        m_bias.store(kUnclaimed, std::memory_order_relaxed);
        m_heldByOwner = false;
    }

    bool isBiasedTo(uintptr_t thread) const { return m_bias.load(std::memory_order_relaxed) == thread; }
    bool isRevoked() const { return m_bias.load(std::memory_order_relaxed) == kRevoked; }

    // Whether this process can bias locks at all.
    static bool asymmetricFencesAvailable();

private:
    static constexpr uintptr_t kUnclaimed = 0;
    static constexpr uintptr_t kRevoked = 1;

    void lockSlow(uintptr_t self);

    std::atomic<uintptr_t> m_word{0};
    std::atomic<uint32_t> m_ownerActive{0};
    std::atomic<uintptr_t> m_bias{kUnclaimed};
    // Only read and written by the thread that holds the lock.
    bool m_heldByOwner = false;
};

}  // namespace Krgc
