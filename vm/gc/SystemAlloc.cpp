/*
 * Passes requests to a replaceable malloc and, when one fails, has the heap's call-backs free
 * pages before a single retry. A request that may fail skips that and gets null at once; the
 * others end in an abort if the retry fails too. Freeing goes straight to std::free, so a
 * replacement must return memory that std::free accepts.
 */
#include "vm/gc/SystemAlloc.h"

#include "vm/gc/GCHeap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace Krgc {

namespace {

void* mallocOfTheSystem(size_t size)
{
    return std::malloc(size);
}

std::atomic<SystemMalloc> s_malloc{&mallocOfTheSystem};

}  // namespace

SystemMalloc replaceSystemMalloc(SystemMalloc replacement)
{
    return s_malloc.exchange(replacement ? replacement : &mallocOfTheSystem);
}

void adviseLargePages(void* memory, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<uintptr_t>(memory);
    // Rounds inwards to whole large pages: 0x500000 bytes at 0x300000 give 0x400000 to 0x800000.
    // For 0x80000 bytes there, last (0x200000) falls below first, hence the test.
    const uintptr_t first = (start + kLargePageBytes - 1) & ~uintptr_t{kLargePageBytes - 1};
    const uintptr_t last = (start + size) & ~uintptr_t{kLargePageBytes - 1};
    if (last > first)
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)size;
#endif
}

void* systemAlloc(size_t size, int flags)
{
    const SystemMalloc allocate = s_malloc.load(std::memory_order_relaxed);
    void* memory = allocate(size);
    if (!memory) {
        if (flags & kSystemAllocCanFail)
            return nullptr;
        GCHeap* heap = GCHeap::instance();
        // A thread recorded as the heap's owner is inside a call-back already:
        // asking again could not help.
        if (heap && !heap->hasRecordedOwner()) {
            // The added page covers the division's remainder, so even a request smaller than a
            // block asks for one page.
            heap->askCallbacksToFreePages(size / kBlockSize + 1);
            memory = allocate(size);
        }
        if (!memory) {
            if (heap)
                heap->abortOutOfMemory();
            tracePrint("error: out of memory\n");
            std::fflush(stdout);
            std::abort();
        }
    }
    if (flags & kSystemAllocZero)
        std::memset(memory, 0, size);
    return memory;
}

void systemFree(void* pointer)
{
    std::free(pointer);
}

void systemFreeIfSet(void* pointer)
{
    if (pointer)
        std::free(pointer);
}

}  // namespace Krgc

namespace tolvane {

void* allocOrAbort(size_t size)
{
    return Krgc::systemAlloc(size, 0);
}

void freeIfNonNull(void* pointer)
{
    Krgc::systemFreeIfSet(pointer);
}

}  // namespace tolvane
