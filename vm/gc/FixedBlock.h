// The header at the start of every page of a fixed-size class; the items
// follow it up to the end of the page.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

class FixedAlloc;

struct FixedBlock {
    // Head of the list of free items, linked through each item's first word.
    void* firstFree;
    // Next item never handed out (null once every item was handed out once).
    char* nextItem;
    // All blocks of the class.
    FixedBlock* next;
    FixedBlock* prev;
    uint16_t numAlloc;
    uint16_t size;
    // Blocks of the class that have free items.
    FixedBlock* nextFree;
    FixedBlock* prevFree;
    FixedAlloc* alloc;

    char* items() { return reinterpret_cast<char*>(this) + sizeof(FixedBlock); }

    static FixedBlock* of(const void* item)
    {
        return reinterpret_cast<FixedBlock*>(reinterpret_cast<uintptr_t>(item) & ~(uintptr_t{kBlockSize} - 1));
    }
};

inline constexpr size_t kFixedBlockItemBytes = kBlockSize - sizeof(FixedBlock);

constexpr uint32_t fixedItemsPerBlock(size_t itemSize)
{
    return static_cast<uint32_t>(kFixedBlockItemBytes / itemSize);
}

static_assert(sizeof(FixedBlock) % alignof(void*) == 0, "items must stay pointer-aligned");
static_assert(fixedItemsPerBlock(kLargestFixedItem) >= 1, "the largest class must fit a page");
static_assert(kBlockSize / kMinFixedItemSize <= UINT16_MAX, "item counts are 16-bit");

}  // namespace Krgc
