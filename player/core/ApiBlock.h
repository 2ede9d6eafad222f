// The API block, registered by the API class library before the player loads
// its globals: its compiled-code descriptor and its two native tables, in the
// record the core's own block uses. The player's core names no library: the
// library fills this seam and loadPlayerGlobals reads it.
#pragma once

#include "vm/core/BuiltinBlock.h"

namespace tolvane {

// The API block of the process; registering again replaces it (the same
// tables in practice). Null before the first registration.
void registerApiBlock(const BuiltinBlock& block);
const BuiltinBlock* registeredApiBlock();

}  // namespace tolvane
