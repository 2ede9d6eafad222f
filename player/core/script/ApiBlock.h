// The API block, registered by the API class library before the player loads
// its globals: its compiled-code descriptor and its two native tables, in the
// record the core's own block uses. The player's core names no library: the
// library fills this seam and loadPlayerGlobals reads it.
#pragma once

#include "vm/core/BuiltinBlock.h"

#include <cstdint>

namespace tolvane {

// The API block of the process; registering again replaces it (the same
// tables in practice). Null before the first registration.
void registerApiBlock(const BuiltinBlock& block);
const BuiltinBlock* registeredApiBlock();

// The pinned class ids of the API block: the natives name API classes by id,
// and while the block is declared in part a class may stand at another index
// than its id. ids ascend; indices[i] is the index of the class with ids[i].
// The arrays are the library's and live as long as the process.
struct ApiClassIds {
    const uint32_t* ids = nullptr;
    const uint32_t* indices = nullptr;
    uint32_t count = 0;
};
void registerApiClassIds(const ApiClassIds& table);
// The index in the API block of the class with a pinned id; the id itself
// when no table was registered (a complete block), -1 for an id the table
// does not hold.
int64_t apiClassIndexOfId(int32_t classId);
// One more than the largest pinned id (0 without a table).
uint32_t apiClassIdLimit();

}  // namespace tolvane
