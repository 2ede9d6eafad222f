// Span compositing and conversion kernels of the software rasteriser.
//
// The rasteriser installs these in its table of span functions once
// gNeonEnabled is set. They are written as plain per-pixel loops whose
// results are the reference; a wider implementation must give identical
// pixels. Pixels are 32-bit premultiplied words (in memory: blue, green,
// red, alpha) or RGB565 words (red bits 11-15, green 5-10, blue 0-4).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct SpanJob {
    void* dst;            // 32-bit or RGB565 pixels
    const uint32_t* src;  // 32-bit pixels
    int32_t count;        // pixels in the span
    int32_t y;            // the span's row (RGB565 destinations only)
    int32_t x;            // its first column (RGB565 destinations only)
};

// The 4x4 ordered-dither words added before packing to RGB565, indexed by
// [y & 3][x & 3]. Each row is stored twice so that four consecutive columns
// can be read from any starting column.
constexpr size_t kDitherRows = 4;
constexpr size_t kDitherRowWords = 8;
extern const std::array<std::array<uint32_t, kDitherRowWords>, kDitherRows> gDither565;

// Per byte: dst = min(255, src + ((dst x (256 - srcAlpha)) >> 8)).
void spanSourceOver32Neon(const SpanJob* job);
// Source-over onto RGB565 with ordered dither.
void spanSourceOver565Neon(const SpanJob* job);
// 32-bit to RGB565 with ordered dither.
void span32To565DitherNeon(const SpanJob* job);
