// The one-pixel readers of the bitmap kinds. Each reads through the
// bitmap's published pixels (the caller holds a lock), clamps the position
// into the bitmap and answers an 8-byte premultiplied pixel. A bitmap whose
// pixels cannot be had reads as the empty reader: opaque black.
#pragma once

#include <cstdint>

#include "render/software/RPixel.h"
#include "render/software/SBitmapCore.h"

// Opaque black: the reader of bitmaps without pixels or without size.
void emptyPixelReader(SBitmapCore* bitmap, int32_t x, int32_t y, RPixel* result);

// The reader of a kind (the empty reader for unknown kinds).
SBitmapPixelReader pixelReaderOfKind(int32_t kind);

// The reader a bitmap of a kind and size gets.
inline SBitmapPixelReader pixelReaderFor(int32_t kind, int32_t width, int32_t height) {
    return width != 0 && height != 0 ? pixelReaderOfKind(kind) : emptyPixelReader;
}

// The bitmap's published pixels, brought back first when they were lost
// (not for video frames); null when they cannot be had.
const uint8_t* readablePixels(SBitmapCore* bitmap);

// The 0xAARRGGBB word of pixel x of a row of kinds 0 to 5 (indexed kinds
// through the colours of their table, none reading 0).
uint32_t rowPixelWord(const uint8_t* row, int32_t x, int32_t kind, const uint32_t* colors);

// A 0xAARRGGBB word as an 8-byte pixel.
constexpr RPixel pixelFromArgb(uint32_t argb) {
    return RPixel{static_cast<uint16_t>(argb & 0xFF), static_cast<uint16_t>((argb >> 8) & 0xFF),
                  static_cast<uint16_t>((argb >> 16) & 0xFF), static_cast<uint16_t>(argb >> 24)};
}

constexpr RPixel kOpaqueBlack = RPixel{0, 0, 0, 255};
