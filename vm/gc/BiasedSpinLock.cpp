#include "vm/gc/BiasedSpinLock.h"

#include "vm/gc/SpinLock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace Krgc {

namespace {

long membarrier(int command)
{
    return syscall(__NR_membarrier, command, 0, 0);
}

bool registerAsymmetricFences()
{
    const long supported = membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0)
        return false;
    const long needed = MEMBARRIER_CMD_PRIVATE_EXPEDITED | MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED;
    if ((supported & needed) != needed)
        return false;
    return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

const bool s_asymmetricFences = registerAsymmetricFences();

// Makes every thread of the process execute a full memory barrier.
void heavyFence()
{
    if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return;
    // A forked child is not registered: the global form serves it, slower.
    if (membarrier(MEMBARRIER_CMD_GLOBAL) == 0)
        return;
    std::abort();
}

}  // namespace

bool BiasedSpinLock::asymmetricFencesAvailable()
{
    return s_asymmetricFences;
}

void BiasedSpinLock::lockSlow(uintptr_t self)
{
    for (uint32_t round = 0;;) {
        uintptr_t expected = 0;
        if (m_word.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        while (m_word.load(std::memory_order_relaxed) != 0)
            spinPause(round++);
    }
    const uintptr_t bias = m_bias.load(std::memory_order_relaxed);
    if (bias == kUnclaimed) {
        if (s_asymmetricFences)
            m_bias.store(self, std::memory_order_relaxed);
        return;
    }
    if (bias == self || bias == kRevoked)
        return;
    // Another thread owns the bias: revoke it and wait for its critical
    // section to end.
    m_bias.store(kRevoked, std::memory_order_relaxed);
    heavyFence();
    for (uint32_t round = 0; m_ownerActive.load(std::memory_order_acquire) != 0;)
        spinPause(round++);
}

}  // namespace Krgc
