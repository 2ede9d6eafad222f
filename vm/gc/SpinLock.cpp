#include "vm/gc/SpinLock.h"

#include <sched.h>

namespace Krgc {

namespace {
// Rounds of busy waiting before a waiter starts yielding its time slice.
constexpr uint32_t kSpinRoundsBeforeYield = 64;
}  // namespace

void spinPause(uint32_t round)
{
    if (round < kSpinRoundsBeforeYield) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        return;
    }
    sched_yield();
}

void SpinLock::lockContended()
{
    for (uint32_t round = 0;;) {
        // Wait on a plain load so that waiters do not fight over the line.
        while (m_word.load(std::memory_order_relaxed) != 0)
            spinPause(round++);
        if (tryLock())
            return;
    }
}

}  // namespace Krgc
