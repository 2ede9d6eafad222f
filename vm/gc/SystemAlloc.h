// Memory from the system allocator for records that cannot live in the page
// heap. A failed allocation asks the heap's out-of-memory callbacks to free
// memory, tries once more, and then aborts (unless the caller can do without).
#pragma once

#include "vm/gc/AllocFlags.h"

#include <cstddef>
#include <memory>

namespace Krgc {

inline constexpr int kSystemAllocZero = kAllocZero;
inline constexpr int kSystemAllocCanFail = kAllocCanFail;

void* systemAlloc(size_t size, int flags = 0);
void systemFree(void* pointer);
void systemFreeIfSet(void* pointer);

// The system's malloc, which systemAlloc calls. Tests put a failing one in
// its place to take the retry path; null restores the system's. Answers the
// one that was in place.
using SystemMalloc = void* (*)(size_t size);
SystemMalloc replaceSystemMalloc(SystemMalloc replacement);

// Large buffers that are written from end to end (movie data, byte arrays)
// pay mostly for the first touch of each fresh page. Where the system backs
// memory with large pages on request, the whole-large-page part of such a
// range asks for them: a few hundred faults fewer per megabyte, and no memory
// that would stay unused. Advice only: a refusal leaves ordinary pages.
inline constexpr size_t kLargePageBytes = size_t{2} << 20;
void adviseLargePages(void* memory, size_t size);

// Ownership of memory from systemAlloc (and of texts the player hands out in
// it, such as atomToNewCString's): freed with systemFree when the owner goes.
struct SystemFreeDeleter {
    void operator()(void* memory) const { systemFree(memory); }
};
template <class T>
using SystemOwned = std::unique_ptr<T, SystemFreeDeleter>;
using SystemText = SystemOwned<char>;

}  // namespace Krgc

namespace tolvane {

// The virtual machine's global allocation: as Krgc::systemAlloc without flags.
void* allocOrAbort(size_t size);
void freeIfNonNull(void* pointer);

}  // namespace tolvane
