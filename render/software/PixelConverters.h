// Row pixel converters between the canvas formats, and the table copies
// choose them from.
//
// Canvas formats and their sizes: PixelFormats.h.
//
// A converter turns one row: width pixels from source into destination. The
// converters that reduce 32-bit colour to 16 bits add the 4 x 4 ordered
// dither of the pixel's row and column (ditherMatrix4x4); those whose
// source has alpha compose it over the destination (premultiplied
// source-over), so a pixel of alpha 0 leaves the destination as it was.
//
// pixelConverterTable holds one converter per destination x 9 + source
// pair; an empty entry means the pair is not supported. The table is filled
// once per process by initPixelConverters, which every user calls first
// (rasterBuildGlobalTables, the image readers, the canvas copies); it is
// safe to call from any thread, and again once the rasteriser has turned on
// its vector-unit flag, which puts the vector forms of 8 <- 8, 7 <- 8, 5 <- 8
// and 5 <- 7 in place (same results, several pixels a step).
#pragma once

#include <atomic>
#include <cstdint>

#include "render/software/PixelFormats.h"

// One row for a converter. The dither position of the pixel at offset i is
// column firstColumn + i of row `row`.
struct RowConvertJob {
    uint8_t* destination;
    const uint8_t* source;
    int32_t width;
    int32_t row;
    int32_t firstColumn;
};

using PixelConverter = void (*)(const RowConvertJob& job);

constexpr int32_t kPixelConverterEntries = kPixelFormatCount * kPixelFormatCount;

// Entry destination x 9 + source. Entries are atomic so that a reader on a
// decode thread and the one-time fill never race; a copy loads its entry
// once.
extern std::atomic<PixelConverter> pixelConverterTable[kPixelConverterEntries];

// The converter of a pair of formats (null: unsupported or out of range).
inline PixelConverter pixelConverterFor(int32_t destination, int32_t source) {
    if (destination < 0 || destination >= kPixelFormatCount || source < 0 || source >= kPixelFormatCount)
        return nullptr;
    return pixelConverterTable[destination * kPixelFormatCount + source].load(std::memory_order_acquire);
}

void initPixelConverters();

// The plain 4-byte copy (7 <- 7, and 8 <- 8 when the source replaces the
// destination).
void copyRow32(const RowConvertJob& job);

// A row of 32-bit pixels into 5-5-5 pixels with the ordered dither of row
// and firstColumn on: the table's 4 <- 7 entry. Nothing happens while that
// entry is empty (callers run initPixelConverters before their first row).
void convertRowDithered555(int32_t row, int32_t firstColumn, int32_t width, const uint32_t* source,
                           uint16_t* destination);

// Multiplies count premultiplied pixels by their mask pixel's alpha (mask
// word >> 24): alpha 0 makes the pixel 0, alpha 255 leaves it, otherwise each
// of its four channels c becomes (c x alpha) >> 8.
void applyAlphaMaskRow(uint32_t* destination, const uint32_t* mask, int32_t count);

// ---- The per-pixel rules, shared by the converters and their tests.

// Five-bit quantisation of a channel plus dither (at most 262): s >> 3, 31
// from 255 on; six-bit green: s >> 2, 63 from 255 on.
constexpr uint32_t quantise5(uint32_t s) { return (s >= 255 ? 255 : s) >> 3; }
constexpr uint32_t quantise6(uint32_t s) { return (s >= 255 ? 255 : s) >> 2; }
// Six-bit green widened to eight bits.
constexpr uint32_t widen6To8(uint32_t g) { return g ? (g << 2) + 3 : 0; }
