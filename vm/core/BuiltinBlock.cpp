/*
 * Forwards both functions to one file-local registration, which copies the block it is given.
 */
#include "vm/core/BuiltinBlock.h"

namespace tolvane {

namespace {

BlockRegistration g_block;

}  // namespace

void registerBuiltinBlock(const BuiltinBlock& block)
{
    g_block.put(block);
}

const BuiltinBlock* registeredBuiltinBlock()
{
    return g_block.get();
}

}  // namespace tolvane
