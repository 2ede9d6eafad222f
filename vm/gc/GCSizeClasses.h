// The size classes of the collected heap and the table that maps a request to
// its class.
#pragma once

#include "vm/gc/GCLayout.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

// Item sizes in bytes, by class index.
inline constexpr int16_t kSizeClasses[kNumSizeClasses] = {
    8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112,
    120, 128, 144, 160, 168, 176, 184, 192, 200, 216, 224, 240, 256, 280,
    296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968,
};
static_assert(kSizeClasses[kNumSizeClasses - 1] == kLargestSmallItem);
// A free item links its free list through its first word: the smallest class
// must hold a link.
static_assert(static_cast<size_t>(kSizeClasses[0]) >= sizeof(void*));

// Entry k holds the smallest class whose items hold 8k + 8 bytes, so that a
// request of s bytes (1 to kLargestSmallItem) is looked up at (s - 1) / 8.
struct SizeClassTable {
    uint8_t classOf[kSizeClassTableEntries];
};

constexpr SizeClassTable makeSizeClassTable()
{
    SizeClassTable table{};
    int index = 0;
    for (size_t k = 0; k < kSizeClassTableEntries; ++k) {
        while (static_cast<size_t>(kSizeClasses[index]) < 8 * k + 8)
            ++index;
        table.classOf[k] = static_cast<uint8_t>(index);
    }
    return table;
}
inline constexpr SizeClassTable kSizeClassTable = makeSizeClassTable();

// The class serving a request of size bytes (1 to kLargestSmallItem).
constexpr int sizeClassFor(size_t size)
{
    return kSizeClassTable.classOf[(size - 1) >> 3];
}

}  // namespace Krgc
