// A small test-and-set lock for short critical sections: it spins briefly and
// then yields the processor while another thread holds it.
#pragma once

#include <atomic>
#include <cstdint>

namespace Krgc {

// Gives up the processor for a moment; used by every spinning wait.
void spinPause(uint32_t round);

class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock()
    {
        uint32_t expected = 0;
        if (m_word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        lockContended();
    }

    bool tryLock()
    {
        uint32_t expected = 0;
        return m_word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void unlock() { m_word.store(0, std::memory_order_release); }

    bool isLocked() const { return m_word.load(std::memory_order_relaxed) != 0; }

    // Forgets any holder; only for teardown when no thread can hold it.
    void reset() { m_word.store(0, std::memory_order_relaxed); }

private:
    void lockContended();

    std::atomic<uint32_t> m_word{0};
};

// Holds a SpinLock for a scope. The lock can be given up early (for example
// around a call that must not run under it) and is then not released again.
class SpinLockHolder {
public:
    explicit SpinLockHolder(SpinLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~SpinLockHolder()
    {
        if (m_held)
            m_lock.unlock();
    }
    SpinLockHolder(const SpinLockHolder&) = delete;
    SpinLockHolder& operator=(const SpinLockHolder&) = delete;

    void unlock()
    {
        m_held = false;
        m_lock.unlock();
    }
    void relock()
    {
        m_lock.lock();
        m_held = true;
    }

private:
    SpinLock& m_lock;
    bool m_held = true;
};

}  // namespace Krgc
