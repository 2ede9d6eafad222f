// The pixel kinds of a bitmap, their row strides and the GPU format index
// each is uploaded as.
//
// | kind | bits | stride before alignment                  | pixels                       |
// |------|------|------------------------------------------|------------------------------|
// | 0    | 1    | ((width + 31) >> 3) with the low 2 bits clear | colour-table index, MSB leftmost |
// | 1    | 2    | ((width + 15) >> 2) & ~3                 | index, leftmost in bits 7-6  |
// | 2    | 4    | ((width + 7) >> 1) & ~3                  | index, leftmost in bits 7-4  |
// | 3    | 8    | (width + 3) & ~3                         | index                        |
// | 4    | 16   | (2 width + 3) & ~3                       | x555 word, always opaque     |
// | 5    | 32   | 4 width                                  | 0xAARRGGBB premultiplied     |
// | 6    | 32   | 4 width                                  | a video decompressor's frame |
#pragma once

#include <cstdint>

enum SBitmapKind : int32_t {
    kIndexed1 = 0,
    kIndexed2 = 1,
    kIndexed4 = 2,
    kIndexed8 = 3,
    kRgb555 = 4,
    kArgb32 = 5,
    kVideoFrame = 6,
};

constexpr int32_t kBitmapKindCount = 7;

// Widths and heights of this many pixels or more are refused.
constexpr int32_t kMaxBitmapSide = 0x8000;
// The largest pixel buffer, in bytes.
constexpr int64_t kMaxBitmapBytes = 0x7FFFFFFF;

constexpr bool isIndexedKind(int32_t kind) {
    return kind >= kIndexed1 && kind <= kIndexed8;
}

// The row stride of a kind in 64 bits (a width below 0 counts as 0), rounded
// up to a multiple of 16 when align16 is set.
constexpr int64_t bitmapRowBytes(int32_t kind, int32_t width, bool align16) {
    const int64_t w = width < 0 ? 0 : width;
    int64_t bytes = 0;
    switch (kind) {
    case kIndexed1: bytes = ((w + 31) >> 3) & ~int64_t {3}; break;
    case kIndexed2: bytes = ((w + 15) >> 2) & ~int64_t {3}; break;
    case kIndexed4: bytes = ((w + 7) >> 1) & ~int64_t {3}; break;
    case kIndexed8: bytes = (w + 3) & ~int64_t {3}; break;
    case kRgb555: bytes = (2 * w + 3) & ~int64_t {3}; break;
    default: bytes = 4 * w; break;
    }
    if (align16)
        bytes = (bytes + 15) & ~int64_t {15};
    return bytes;
}

// The GPU format index of each kind.
constexpr int32_t kGpuFormatOfKind[kBitmapKindCount] = {0, 1, 2, 3, 7, 11, 11};

constexpr int32_t gpuFormatIndexOfKind(int32_t kind) {
    return kind >= 0 && kind < kBitmapKindCount ? kGpuFormatOfKind[kind] : 11;
}

static_assert(bitmapRowBytes(kIndexed1, 1, false) == 4);
static_assert(bitmapRowBytes(kIndexed8, 5, false) == 8);
static_assert(bitmapRowBytes(kRgb555, 3, false) == 8);
static_assert(bitmapRowBytes(kArgb32, 5, true) == 32);

// The colour table of the indexed kinds: a count, then 256 entries
// 0xAARRGGBB (zero beyond the count).
struct BitmapColorTable {
    static constexpr int32_t kEntries = 256;
    uint32_t count;
    uint32_t colors[kEntries];
};
