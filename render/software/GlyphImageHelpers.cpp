#include "render/software/GlyphImageHelpers.h"

#include <algorithm>
#include <cstring>

#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/GlyphRunPainters.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RasterPlayer.h"

namespace {

// The largest count an empty run byte holds.
constexpr uint32_t kLongestEmptyRun = 255;

uint32_t halfWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

int32_t fixedOf(float v) {
    return saturatingRoundToInt32(v * 65536.0f);
}

}  // namespace

void glyphImageCopy(DistanceFieldGlyphRenderer*, const RenderedGlyphBitmap& rendered, bool lcd, int32_t colourClass,
                    uint8_t* out)
{
    const auto* table = colourClass != 0 ? &coverageTable(colourClass) : nullptr;
    for (int32_t row = 0; row < rendered.rows; ++row) {
        const uint8_t* source = rendered.bytes + static_cast<intptr_t>(row) * rendered.stride;
        for (int32_t x = 0; x < rendered.width; ++x) {
            if (lcd) {
                const uint8_t* p = source + static_cast<intptr_t>(x) * 3;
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
    if (!image || image->format != kGlyphImageLcd || !image->pixels)
        return;
    for (int32_t row = 0; row < image->height; ++row) {
        uint8_t* pixels = image->pixels + static_cast<intptr_t>(row) * image->width * 4;
        uint32_t run = kLongestEmptyRun;
        for (int32_t x = image->width - 1; x >= 0; --x) {
            uint32_t word;
            std::memcpy(&word, pixels + static_cast<intptr_t>(x) * 4, sizeof word);
            if (word >> 24) {
                word &= 0x00FFFFFFu;
                run = 0;
            } else {
                word = (word & 0x00FFFFFFu) | run << 24;
                run = std::min(run + 1, kLongestEmptyRun);
            }
            std::memcpy(pixels + static_cast<intptr_t>(x) * 4, &word, sizeof word);
        }
    }
}

void glyphKeyHash(const uint8_t* bytes, int32_t length, uint32_t* out)
{
    uint32_t h = static_cast<uint32_t>(length);
    int32_t i = 0;
    for (; length - i >= 4; i += 4) {
        h += halfWord(bytes + i);
        h ^= h << 16;
        h ^= halfWord(bytes + i + 2) << 11;
        h += h >> 11;
    }
    switch (length - i) {
    case 3:
        h += halfWord(bytes + i);
        h ^= h << 16;
        h ^= uint32_t {bytes[i + 2]} << 18;
        h += h >> 11;
        break;
    case 2:
        h += halfWord(bytes + i);
        h ^= h << 11;
        h += h >> 17;
        break;
    case 1:
        h += bytes[i];
        h ^= h << 10;
        h += h >> 1;
        break;
    default:
        break;
    }
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 2;
    h += h >> 15;
    h ^= h << 10;
    *out = h;
}

void glyphKeyTransformed(GlyphCacheKey* key, uint32_t colour, uint8_t mode, const void* font, uint16_t glyph,
                         float p, float q, const float parameters[5], int32_t low, int32_t high)
{
    std::memset(key, 0, sizeof *key);
    key->words[0] = mode | (colour & 0xFFFFFFu) << 8;
    key->words[1] = reinterpret_cast<uintptr_t>(font);
    key->words[2] = glyph;
    key->words[3] = (static_cast<uint32_t>(fixedOf(q)) & 0xFFFF) | static_cast<uint32_t>(fixedOf(p)) << 16;
    for (int i = 0; i < 5; ++i)
        key->words[4 + i] = static_cast<uint32_t>(fixedOf(parameters[i]));
    key->words[9] = static_cast<uint32_t>(high) << 16 | (static_cast<uint32_t>(low) & 0xFFFF);
    key->words[10] = 1;
}

void glyphKeyMatrix(GlyphCacheKey* key, uint8_t mode, bool flag, const void* font, uint16_t glyph,
                    const MATRIX& matrix, uintptr_t value, int32_t low, int32_t high)
{
    std::memset(key, 0, sizeof *key);
    key->words[0] = (flag ? 0x10100u : 0x10000u) | mode;
    key->words[1] = reinterpret_cast<uintptr_t>(font);
    key->words[2] = glyph;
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
    std::memset(key, 0, sizeof *key);
    key->valid = 1;
    key->font = font;
    key->glyph = glyph;
    key->size = fixedOf(size);
}

int32_t textRendererMaxLevel(const void*, const RasterPlayer* player)
{
    return player->textRendererMaxLevel;
}
