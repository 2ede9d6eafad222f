// Memory from the system allocator for records that cannot live in the page
// heap. A failed allocation asks the heap's out-of-memory callbacks to free
// memory, tries once more, and then aborts (unless the caller can do without).
#pragma once

#include "vm/gc/AllocFlags.h"

#include <cstddef>

namespace Krgc {

inline constexpr int kSystemAllocZero = kAllocZero;
inline constexpr int kSystemAllocCanFail = kAllocCanFail;

void* systemAlloc(size_t size, int flags = 0);
void systemFree(void* pointer);
void systemFreeIfSet(void* pointer);

}  // namespace Krgc

namespace tolvane {

// The virtual machine's global allocation: as Krgc::systemAlloc without flags.
void* allocOrAbort(size_t size);
void freeIfNonNull(void* pointer);

}  // namespace tolvane
