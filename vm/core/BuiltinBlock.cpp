#include "vm/core/BuiltinBlock.h"

#include <atomic>

namespace tolvane {

namespace {

BuiltinBlock g_block;
std::atomic<bool> g_registered{false};

}  // namespace

void registerBuiltinBlock(const BuiltinBlock& block)
{
    g_block = block;
    g_registered.store(true, std::memory_order_release);
}

const BuiltinBlock* registeredBuiltinBlock()
{
    return g_registered.load(std::memory_order_acquire) ? &g_block : nullptr;
}

}  // namespace tolvane
