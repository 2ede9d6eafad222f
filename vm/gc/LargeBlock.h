// The header in front of every large object: the object starts right after it
// in the first page of its own run of pages. The object's state byte lies in
// the header.
#pragma once

#include "vm/gc/GCBlockHeader.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

class GCLargeAlloc;

struct LargeBlock : GCBlockHeader {
    enum Flags : uint8_t {
        // Parts of the object are still on the mark stack: a free waits.
        kSplitInProgress = 1,
    };

    uint8_t state;
    uint8_t flags;

    LargeBlock* nextLarge() const { return static_cast<LargeBlock*>(next); }
    void* object();
    static LargeBlock* of(const void* object) { return static_cast<LargeBlock*>(GCBlockHeader::of(object)); }
    // Pages of the run, header included.
    size_t pages() const;
};

// Where a large object starts in its first page.
inline constexpr size_t kLargeObjectOffset = sizeof(LargeBlock);
static_assert(kLargeObjectOffset % 16 == 0, "large objects keep the malloc alignment");
static_assert(kLargeObjectOffset >> kBlockShift == 0, "the state byte is at index 0");

inline void* LargeBlock::object()
{
    return reinterpret_cast<char*>(this) + kLargeObjectOffset;
}

inline size_t LargeBlock::pages() const
{
    return (size_t{size} + kLargeObjectOffset) >> kBlockShift;
}

}  // namespace Krgc
