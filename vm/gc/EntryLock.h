// The lock by which threads take turns in a collector. An entry lasts from a
// thread's outermost guard to its end, which can be a whole frame of the
// program, so a thread that waits for it must not burn a processor: after a
// short spin it sleeps in the kernel until the holder lets go.
#pragma once

#include <atomic>
#include <cstdint>

namespace Krgc {

class EntryLock {
public:
    EntryLock() = default;
    EntryLock(const EntryLock&) = delete;
    EntryLock& operator=(const EntryLock&) = delete;

    void lock()
    {
        uint32_t expected = kUnlocked;
        if (m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        lockContended();
    }

    bool tryLock()
    {
        uint32_t expected = kUnlocked;
        return m_state.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void unlock()
    {
        if (m_state.exchange(kUnlocked, std::memory_order_release) == kLockedWithWaiters)
            m_state.notify_one();
    }

private:
    enum : uint32_t {
        kUnlocked = 0,
        kLocked = 1,
        // Some thread may sleep on the lock: the unlock must wake one.
        kLockedWithWaiters = 2,
    };

    void lockContended();

    std::atomic<uint32_t> m_state{kUnlocked};
};

}  // namespace Krgc
