/*
 * Supplies the raw buffers for List, zeroed and scanned from the collector or uncleared from
 * malloc.
 */
#include "vm/values/tables/List.h"

namespace tolvane {

void* ListAllocPolicy_GC::allocateCollector(Krgc::GC* gc, uint64_t bytes)
{
    return gc->alloc(static_cast<size_t>(bytes), Krgc::GC::kZero | Krgc::GC::kContainsPointers);
}

void* ListAllocPolicy_GC::allocateMalloc(uint64_t bytes, uint64_t items)
{
    if (void* memory = std::malloc(static_cast<size_t>(bytes)))
        return memory;
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (heap->status() != Krgc::kMemoryAbort) {
        // Asks for one page per 1024 items plus one, so a small list never asks for zero; 3000
        // items give 3.
        heap->askCallbacksToFreePages(static_cast<size_t>(items / 1024 + 1));
        if (void* memory = std::malloc(static_cast<size_t>(bytes)))
            return memory;
    }
    heap->abortOutOfMemory();
}

}  // namespace tolvane
