// The size classes of fixed-size memory and the table that maps a request to
// its class.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

// Item sizes in bytes.
inline constexpr int16_t kFixedSizeClasses[kNumFixedSizeClasses] = {
    4,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104,
    112, 120, 128, 144, 160, 176, 184, 192, 200, 208, 224, 232, 248, 264,
    288, 312, 336, 368, 400, 448, 504, 576, 672, 808, 1016, 1352, 2032,
};
static_assert(kFixedSizeClasses[kNumFixedSizeClasses - 1] == kLargestFixedItem);

// A free item holds its block's free-list link, so a class smaller than a
// link (the 4-byte class on a 64-bit host) can never serve a request: small
// requests go to the first class that holds a link, and an allocator for a
// smaller class is given items of link size.
constexpr int firstClassHoldingLink()
{
    int index = 0;
    while (static_cast<size_t>(kFixedSizeClasses[index]) < kMinFixedItemSize)
        ++index;
    return index;
}
inline constexpr int kFirstLinkClass = firstClassHoldingLink();

constexpr size_t fixedItemSizeOfClass(int index)
{
    const auto size = static_cast<size_t>(kFixedSizeClasses[index]);
    return size < kMinFixedItemSize ? kMinFixedItemSize : size;
}

// Entry i names the smallest class whose items hold a request of up to 8 * i
// bytes; a request of s bytes (1 to 2032) is looked up at (s + 7) / 8.
struct FixedClassIndexTable {
    uint8_t classOf[kFixedClassIndexCount];
};

constexpr FixedClassIndexTable makeFixedClassIndexTable()
{
    FixedClassIndexTable table{};
    int index = kFirstLinkClass;
    for (size_t i = 0; i < kFixedClassIndexCount; ++i) {
        while (static_cast<size_t>(kFixedSizeClasses[index]) < i * 8)
            ++index;
        table.classOf[i] = static_cast<uint8_t>(index);
    }
    return table;
}
inline constexpr FixedClassIndexTable kFixedClassIndex = makeFixedClassIndexTable();

// The class that serves a request of size bytes (at most kLargestFixedItem).
inline int fixedSizeClassFor(size_t size)
{
    return kFixedClassIndex.classOf[(size + 7) / 8];
}

}  // namespace Krgc
