/*
 * Packs rendered glyphs into glyph images and builds the keys that identify cached ones. The key
 * builders clear the whole key first, then reduce floats and matrix entries to integer words.
 * Hashing and the marking of empty runs are passed on to the pellior functions after a check of
 * their input.
 */
#include "render/software/GlyphImageHelpers.h"

#include <algorithm>
#include <cstring>

#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/GlyphRunPainters.h"
#include "render/software/RDensityInfo.h"
#include "text/glyphs/GlyphRunParams.h"

namespace {

// Converts to 16.16, so 1.5 becomes 98304; values closer together than this resolution can end up
// in the same key.
int32_t fixedOf(float v) {
    return saturatingRoundToInt32(v * 65536.0f);
}

}  // namespace

void glyphImageCopy(DistanceFieldGlyphRenderer*, const RenderedGlyphBitmap& rendered, bool lcd, int32_t colourClass,
                    uint8_t* out)
{
    // The table is fetched once, before the loops. Only greyscale pixels use it, and class 0
    // copies them unchanged.
    const auto* table = colourClass != 0 ? &coverageTable(colourClass) : nullptr;
    for (int32_t row = 0; row < rendered.rows; ++row) {
        // Source rows start stride bytes apart but out never skips, so it needs width x rows
        // bytes, or four times that for LCD.
        const uint8_t* source = rendered.bytes + static_cast<intptr_t>(row) * rendered.stride;
        for (int32_t x = 0; x < rendered.width; ++x) {
            if (lcd) {
                const uint8_t* p = source + static_cast<intptr_t>(x) * 3;
                // The bytes 0x10, 0, 0x20 give 0xFF100020, while an empty pixel stays a zero word.
                const uint32_t drawn = (p[0] | p[1] | p[2]) ? 0xFF000000u : 0;
                const uint32_t word = drawn | uint32_t {p[0]} << 16 | uint32_t {p[1]} << 8 | p[2];
                std::memcpy(out, &word, sizeof word);
                out += sizeof word;
            } else {
                *out++ = table ? (*table)[source[x]] : source[x];
            }
        }
    }
}

void lcdImageMarkEmptyRuns(DistanceFieldGlyphRenderer*, RGlyphImage* image)
{
    // A null image or one of another format is left untouched.
    if (!image || image->format != kGlyphImageLcd)
        return;
    pellior::pelliorMarkEmptyRuns(image->pixels, image->width, image->height);
}

void glyphKeyHash(const uint8_t* bytes, int32_t length, uint32_t* out)
{
    // A negative length is hashed as no bytes at all.
    pellior::pelliorHashBytes(bytes, length > 0 ? size_t(length) : 0, out);
}

void glyphKeyTransformed(GlyphCacheKey* key, uint32_t colour, uint8_t mode, const void* font, uint16_t glyph,
                         float p, float q, const float parameters[5], int32_t low, int32_t high)
{
    std::memset(key, 0, sizeof *key);
    // The colour's top byte is dropped to make room for the mode: colour 0xFF102030 with mode 2
    // gives 0x10203002.
    key->words[0] = mode | (colour & 0xFFFFFFu) << 8;
    key->words[1] = reinterpret_cast<uintptr_t>(font);
    key->words[2] = glyph;
    // Only the low 16 bits of each value are kept, which is its fraction: p = 1.25 and p = 2.25
    // both put 0x4000 in the upper half.
    key->words[3] = (static_cast<uint32_t>(fixedOf(q)) & 0xFFFF) | static_cast<uint32_t>(fixedOf(p)) << 16;
    for (int i = 0; i < 5; ++i)
        key->words[4 + i] = static_cast<uint32_t>(fixedOf(parameters[i]));
    // Masking low keeps its sign bits out of high: low = -1 and high = 2 give 0x0002FFFF.
    key->words[9] = static_cast<uint32_t>(high) << 16 | (static_cast<uint32_t>(low) & 0xFFFF);
    key->words[10] = 1;
}

void glyphKeyMatrix(GlyphCacheKey* key, uint8_t mode, bool flag, const void* font, uint16_t glyph,
                    const MATRIX& matrix, uintptr_t value, int32_t low, int32_t high)
{
    std::memset(key, 0, sizeof *key);
    // The flag adds 0x100 just above the mode byte: mode 3 gives 0x10103 with it and 0x10003
    // without.
    key->words[0] = (flag ? 0x10100u : 0x10000u) | mode;
    key->words[1] = reinterpret_cast<uintptr_t>(font);
    key->words[2] = glyph;
    // Translations lose everything above 16 bits, so a tx of 0x10005 packs like a tx of 5.
    key->words[3] = (static_cast<uint32_t>(matrix.ty) & 0xFFFF) | static_cast<uint32_t>(matrix.tx) << 16;
    key->words[4] = static_cast<uint32_t>(matrix._fixed.a);
    key->words[5] = static_cast<uint32_t>(matrix._fixed.b);
    key->words[6] = static_cast<uint32_t>(matrix._fixed.c);
    key->words[7] = static_cast<uint32_t>(matrix._fixed.d);
    key->words[8] = value;
    key->words[9] = static_cast<uint32_t>(high) << 16 | (static_cast<uint32_t>(low) & 0xFFFF);
    key->words[10] = 1;
}

void glyphKeyShort(ShortGlyphKey* key, const void* font, uint16_t glyph, float size)
{
    // Clearing the whole struct also zeroes the padding between its members.
    std::memset(key, 0, sizeof *key);
    key->valid = 1;
    key->font = font;
    key->glyph = glyph;
    key->size = fixedOf(size);
}
