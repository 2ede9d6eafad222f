#include "vm/gc/EntryLock.h"

#include "vm/gc/SpinLock.h"

namespace Krgc {

namespace {
// Entries that end within a few hundred cycles are waited for without a
// system call.
constexpr uint32_t kSpinRounds = 32;
}  // namespace

void EntryLock::lockContended()
{
    for (uint32_t round = 0; round < kSpinRounds; ++round) {
        spinPause(round);
        if (m_state.load(std::memory_order_relaxed) == kUnlocked && tryLock())
            return;
    }
    // From here on the lock is taken as "with waiters", so that every unlock
    // while this thread may sleep wakes a waiter.
    while (m_state.exchange(kLockedWithWaiters, std::memory_order_acquire) != kUnlocked)
        m_state.wait(kLockedWithWaiters, std::memory_order_relaxed);
}

}  // namespace Krgc
