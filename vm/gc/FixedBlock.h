// The header at the start of every page of a fixed-size class; the items
// follow it up to the end of the page.
//
// The header keeps its 32-bit size on this host, so that a page holds
// (4096 - 32) / size items, as on the 32-bit target (two items of the
// largest class, not one): the links between blocks are page distances, and
// the free list (its head here, its links in the free items' first bytes)
// and the next unused item are offsets into the page. Every block lies in
// the page heap's arena, whose pages are fewer than 2^31 apart; no block
// links to itself, so a distance of 0 and an offset of 0 (inside the header)
// mean none.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

class FixedAlloc;

struct FixedBlock {
    FixedAlloc* alloc;
    // All blocks of the class.
    int32_t nextDistance;
    int32_t prevDistance;
    // Blocks of the class that have free items.
    int32_t nextFreeDistance;
    int32_t prevFreeDistance;
    // Head of the list of free items, linked through each item's first two
    // bytes.
    uint16_t firstFreeOffset;
    // Next item never handed out (0 once every item was handed out once).
    uint16_t nextItemOffset;
    uint16_t numAlloc;
    uint16_t size;

    char* items() { return reinterpret_cast<char*>(this) + sizeof(FixedBlock); }

    void* firstFree() { return itemAt(firstFreeOffset); }
    // Takes the head of the free list (which must not be empty).
    void* popFree()
    {
        char* item = reinterpret_cast<char*>(this) + firstFreeOffset;
        firstFreeOffset = *reinterpret_cast<uint16_t*>(item);
        return item;
    }
    void pushFree(void* item)
    {
        *static_cast<uint16_t*>(item) = firstFreeOffset;
        firstFreeOffset = offsetOf(item);
    }
    char* nextItem() { return static_cast<char*>(itemAt(nextItemOffset)); }
    void setNextItem(void* item) { nextItemOffset = offsetOf(item); }

    FixedBlock* next() { return at(nextDistance); }
    FixedBlock* prev() { return at(prevDistance); }
    FixedBlock* nextFree() { return at(nextFreeDistance); }
    FixedBlock* prevFree() { return at(prevFreeDistance); }
    void setNext(FixedBlock* block) { nextDistance = distanceTo(block); }
    void setPrev(FixedBlock* block) { prevDistance = distanceTo(block); }
    void setNextFree(FixedBlock* block) { nextFreeDistance = distanceTo(block); }
    void setPrevFree(FixedBlock* block) { prevFreeDistance = distanceTo(block); }

    static FixedBlock* of(const void* item)
    {
        return reinterpret_cast<FixedBlock*>(reinterpret_cast<uintptr_t>(item) & ~(uintptr_t{kBlockSize} - 1));
    }

private:
    void* itemAt(uint16_t offset) { return offset ? reinterpret_cast<char*>(this) + offset : nullptr; }
    static uint16_t offsetOf(const void* item)
    {
        // An item's offset in its page; null has offset 0.
        return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(item) & (kBlockSize - 1));
    }
    FixedBlock* at(int32_t distance)
    {
        if (!distance)
            return nullptr;
        return reinterpret_cast<FixedBlock*>(reinterpret_cast<char*>(this) + (intptr_t{distance} << kBlockShift));
    }
    int32_t distanceTo(const FixedBlock* block) const
    {
        if (!block)
            return 0;
        // Both are page addresses: the difference divides exactly.
        return static_cast<int32_t>((reinterpret_cast<intptr_t>(block) - reinterpret_cast<intptr_t>(this)) >> kBlockShift);
    }
};

inline constexpr size_t kFixedBlockItemBytes = kBlockSize - sizeof(FixedBlock);

constexpr uint32_t fixedItemsPerBlock(size_t itemSize)
{
    return static_cast<uint32_t>(kFixedBlockItemBytes / itemSize);
}

static_assert(sizeof(FixedBlock) == 32, "the specified header size: 4064 bytes of items a page");
static_assert(sizeof(FixedBlock) % alignof(void*) == 0, "items must stay pointer-aligned");
static_assert(fixedItemsPerBlock(kLargestFixedItem) == 2, "the largest class holds two items a page");
static_assert(kBlockSize / kMinFixedItemSize <= UINT16_MAX, "item counts are 16-bit");
static_assert(kArenaMaxPages < (size_t{1} << 31), "page distances fit 31 bits");

}  // namespace Krgc
