// The header at the start of every page of a size-class allocator. The page
// holds, after the header, the state bytes when they are kept in the page,
// unused slack, and the items, packed against the end of the page.
#pragma once

#include "vm/gc/GCBlockHeader.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

struct SmallBlock : GCBlockHeader {
    enum Flags : uint8_t {
        // On the allocator's list of blocks with dead items still to sweep.
        kPendingSweep = 1,
        // A weak reference was made for one of the block's items.
        kWeakRefsMade = 2,
    };

    // What a free and the marker read shares the header's first cache line
    // with the common fields: the small fields, the item index's reciprocal
    // (a copy of the allocator's) and the first item's address.
    int16_t numFree;
    uint8_t flags;
    // Bit 0: the collector's sweep parity at the block's last finalize pass.
    uint8_t parity;
    // An item's index from a byte offset d past the first item:
    // (d * indexMultiple) >> indexShift.
    uint16_t indexMultiple;
    uint16_t indexShift;
    char* items;
    // The block's own free list, linked through the items' first word.
    void* firstFree;
    // Previous block in the allocator's list of all blocks.
    SmallBlock* prev;
    // Links of the free-block list or of the pending-sweep list.
    SmallBlock* prevFree;
    SmallBlock* nextFree;

    static SmallBlock* of(const void* item) { return static_cast<SmallBlock*>(GCBlockHeader::of(item)); }
    // The index of the item at a byte offset past the first item.
    uint32_t itemIndex(uintptr_t offset) const { return static_cast<uint32_t>((offset * indexMultiple) >> indexShift); }
    SmallBlock* nextBlock() const { return static_cast<SmallBlock*>(next); }
    bool isPendingSweep() const { return flags & kPendingSweep; }

    // Calls visit(item, state) for every item of the block in address order,
    // with the item's state byte. The items end where the page ends; the walk
    // holds the block's layout in registers, whatever visit writes.
    template <typename Visit>
    void forEachItem(Visit&& visit)
    {
        auto* const page = reinterpret_cast<char*>(this);
        uint8_t* const stateBytes = bits;
        const uint32_t itemSize = size;
        const uint8_t shift = sizeShift;
        for (uintptr_t offset = static_cast<uintptr_t>(items - page); offset < kBlockSize; offset += itemSize)
            visit(page + offset, stateBytes + (offset >> shift));
    }
};

// Bytes of a page after the header: state bytes (when kept in the page),
// slack and items.
inline constexpr size_t kSmallBlockUsableBytes = kBlockSize - sizeof(SmallBlock);

constexpr uint32_t itemsPerSmallBlock(size_t itemSize)
{
    return static_cast<uint32_t>(kSmallBlockUsableBytes / itemSize);
}

static_assert(sizeof(SmallBlock) % kObjectAlignment == 0);
static_assert(sizeof(GCBlockHeader) + sizeof(int16_t) + 2 * sizeof(uint8_t) + 2 * sizeof(uint16_t) + sizeof(char*)
                      + sizeof(void*)
                  <= 64,
              "the fields up to the block's free list fill one cache line");
static_assert(itemsPerSmallBlock(kLargestSmallItem) >= 2, "the largest class holds two items a page");
static_assert(kSmallBlockUsableBytes / 8 <= INT16_MAX, "free counts are 16-bit");

}  // namespace Krgc
