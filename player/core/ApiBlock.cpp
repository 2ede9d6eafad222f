#include "player/core/ApiBlock.h"

namespace tolvane {

namespace {

BlockRegistration g_apiBlock;

}  // namespace

void registerApiBlock(const BuiltinBlock& block)
{
    g_apiBlock.put(block);
}

const BuiltinBlock* registeredApiBlock()
{
    return g_apiBlock.get();
}

}  // namespace tolvane
