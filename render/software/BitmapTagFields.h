// The pieces of the SWF bitmap tags that the full decode and the reduced
// decode of mip-map levels both read: the tag header of a bitmap, the
// fields before a JPEG-family image, lossless colour tables and rows, and
// the alpha a plane lays over a decoded pixel.
#pragma once

#include <cstdint>

#include "render/software/BitmapKinds.h"
#include "render/software/ZlibInflater.h"

class SBitmapCore;
class SParser;

// Opens the parser on a bitmap's tag (never past the bytes the bitmap
// recorded) and steps over the character id: the tag code; SParser's
// kTagInvalid for a header that is unusable; -1 when the tag cannot be read.
int32_t openBitmapTag(SParser* parser, const SBitmapCore* bitmap);

// After the character id of a JPEG-family tag (21, 35, 90): reads the image
// length (35, 90) and deblocking parameter (90), and ends the parser's tag
// at the image's end, which may not pass the tag's. *alphaEnd receives the
// tag's end. False when the fields do not fit.
bool readJpegTagFields(SParser* parser, int32_t tagCode, uint16_t* deblocking, int32_t* alphaEnd);

// Inflates count colour-table entries (R, G, B, and A with alpha, else alpha
// 255) into table. False on an inflate error or a table cut short.
bool inflateLosslessColorTable(ZlibInflater* inflater, int32_t count, bool withAlpha, BitmapColorTable* table);

// Big-endian 16-bit words (kind 4) or A, R, G, B bytes (kind 5) of a row as
// native pixels; other kinds are left alone.
void swapLosslessRow(uint8_t* row, int64_t bytes, int32_t kind);

// A 32-bit pixel (B, G, R, A in memory) under an alpha byte: each colour
// byte lowered to the alpha, then the alpha stored, so that the pixel stays
// premultiplied.
inline void applyAlphaByte(uint8_t* pixel, uint8_t alpha) {
    for (int i = 0; i < 3; ++i)
        pixel[i] = pixel[i] < alpha ? pixel[i] : alpha;
    pixel[3] = alpha;
}
