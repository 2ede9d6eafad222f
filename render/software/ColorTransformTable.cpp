/*
 * Applies colour transforms either directly to one constant colour or, for spans, through a
 * prepared table. colorTransformBuildTable chooses a mode from the transform, the source's alpha
 * and the content version, and colorTransformApplyToSpan branches on that mode. A null table from
 * the builder means that there is nothing to apply; the span function reads its table without a
 * null test, so it must not be called then. A table that was built goes back through
 * colorTransformFreeTable.
 */
#include "render/software/ColorTransformTable.h"

#include <cstring>

#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Content above this version skips identity transforms and scales alpha
// without maps.
constexpr int32_t kLastVersionWithFullTables = 6;

// Alpha is left out because the callers test it separately, each with its own range.
bool colourPartIsIdentity(const ColorTransform* t) {
    return t->rMul == kColorTransformUnitMultiplier && t->gMul == kColorTransformUnitMultiplier &&
           t->bMul == kColorTransformUnitMultiplier && t->rAdd == 0 && t->gAdd == 0 && t->bAdd == 0;
}

}  // namespace

uint8_t colorTransformChannel(const ColorTransform* t, int32_t channel, int16_t multiplier, int16_t addend)
{
    // The multiplier is 8.8 fixed point, so 256 leaves the channel as it is. Channel 200 with
    // multiplier 128 and addend 10 gives 100 + 10 = 110.
    if (t->flags & kColorTransformHasMultipliers)
        return colorTransformClamp(addend + ((channel * multiplier) >> 8));
    return colorTransformClamp(addend + channel);
}

void colorTransformApplyToColour(RColor* colour, const ColorTransform* transform, uint8_t red, uint8_t green,
                                 uint8_t blue, uint8_t alpha)
{
    int32_t r = red;
    int32_t g = green;
    int32_t b = blue;
    int32_t a = alpha;
    if (transform && transform->flags != 0) {
        a = colorTransformChannel(transform, a, transform->aMul, transform->aAdd);
        r = colorTransformChannel(transform, r, transform->rMul, transform->rAdd);
        g = colorTransformChannel(transform, g, transform->gMul, transform->gAdd);
        b = colorTransformChannel(transform, b, transform->bMul, transform->bAdd);
    }
    if (a > 254) {
        colour->blendMode = kColorOpaque;
    } else {
        // Premultiplies with a + 1 and a shift in place of a division by 255. Red 200 at alpha 127
        // becomes 200 * 128 >> 8 = 100, and no lane can exceed the alpha.
        r = (r * (a + 1)) >> 8;
        g = (g * (a + 1)) >> 8;
        b = (b * (a + 1)) >> 8;
        colour->blendMode = kColorNormalAlpha;
    }
    colour->rgba = RPixel{static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r),
                          static_cast<uint16_t>(a)};
}

void colorTransformChannelRamp(int32_t multiplier, int32_t addend, uint8_t* map)
{
    // v is a running 8.8 value, so each entry costs one addition. With addend 10 and multiplier
    // 128 it starts at 2560, and entry 200 is 28160 >> 8 = 110, as colorTransformChannel gives
    // with multipliers.
    int32_t v = addend * 256;
    for (int i = 0; i < 256; ++i) {
        if (v >= 0 && v < 0x10000)
            map[i] = static_cast<uint8_t>(v >> 8);
        else
            map[i] = v > 0 ? 255 : 0;
        v += multiplier;
    }
}

void colorTransformBuildTable(const RRaster* r, const ColorTransform* transform, ColorTransformTable** out,
                              bool sourceHasAlpha)
{
    *out = nullptr;
    if (transform->flags == 0)
        return;
    const bool laterContent = r->version > kLastVersionWithFullTables;
    if (laterContent && colourPartIsIdentity(transform) && transform->aAdd == 0 &&
        transform->aMul == kColorTransformUnitMultiplier)
        return;

    auto* table = static_cast<ColorTransformTable*>(Krgc::systemAlloc(sizeof(ColorTransformTable), Krgc::kSystemAllocZero));
    // A transform that can lower alpha needs the premultiplied path, because the maps expect
    // straight colour and the result must be scaled by the new alpha. Otherwise an opaque source
    // stays opaque, and its lanes are already straight.
    if (transform->aMul < kColorTransformUnitMultiplier || transform->aAdd < 0)
        table->mode = kColorTablePremultiplied;
    else
        table->mode = sourceHasAlpha ? kColorTablePremultiplied : kColorTableStraight;

    // A pure fade scales all four premultiplied lanes alike, so only aMul is stored and the maps
    // stay zero. The unit multiplier itself has already returned above.
    if (laterContent && colourPartIsIdentity(transform) && transform->aAdd == 0 && transform->aMul >= 0 &&
        transform->aMul <= kColorTransformUnitMultiplier) {
        table->mode = kColorTableAlphaScale;
        table->aMul = transform->aMul;
        *out = table;
        return;
    }

    table->bMul = transform->bMul;
    table->gMul = transform->gMul;
    table->rMul = transform->rMul;
    table->aMul = transform->aMul;
    table->bAdd = transform->bAdd;
    table->gAdd = transform->gAdd;
    table->rAdd = transform->rAdd;
    table->aAdd = transform->aAdd;
    colorTransformChannelRamp(transform->rMul, transform->rAdd, table->red);
    colorTransformChannelRamp(transform->gMul, transform->gAdd, table->green);
    colorTransformChannelRamp(transform->bMul, transform->bAdd, table->blue);
    colorTransformChannelRamp(transform->aMul, transform->aAdd, table->alpha);
    // Keeps fully transparent pixels transparent: with aAdd 50, the ramp would have given them
    // alpha 50.
    table->alpha[0] = 0;
    *out = table;
}

void colorTransformFreeTable(ColorTransformTable* table)
{
    Krgc::systemFreeIfSet(table);
}

void colorTransformApplyToSpan(const ColorTransformTable* table, RPixel* pixels, int32_t count)
{
    if (count <= 0)
        return;
    if (table->mode == kColorTableStraight) {
        for (int32_t i = 0; i < count; ++i) {
            RPixel& p = pixels[i];
            // Lanes are 16 bits wide, and the masks keep each index inside its 256-entry map.
            p = RPixel{table->blue[p.b & 0xFF], table->green[p.g & 0xFF], table->red[p.r & 0xFF], table->alpha[p.a & 0xFF]};
        }
        return;
    }
    if (table->mode == kColorTableAlphaScale) {
        // aMul is never negative in this mode, so the cast keeps its value. At 128, a lane of 200
        // becomes 100.
        const uint32_t m = static_cast<uint16_t>(table->aMul);
        for (int32_t i = 0; i < count; ++i) {
            RPixel& p = pixels[i];
            p = RPixel{static_cast<uint16_t>((p.b * m) >> 8), static_cast<uint16_t>((p.g * m) >> 8),
                       static_cast<uint16_t>((p.r * m) >> 8), static_cast<uint16_t>((p.a * m) >> 8)};
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        RPixel& p = pixels[i];
        const uint32_t alpha = table->alpha[p.a & 0xFF];
        // Also covers a source alpha of 0, since alpha[0] is 0, so the reciprocal lookup below is
        // never made for it.
        if (alpha == 0) {
            p = RPixel{0, 0, 0, 0};
            continue;
        }
        uint32_t b = p.b & 0xFF;
        uint32_t g = p.g & 0xFF;
        uint32_t r = p.r & 0xFF;
        // Recovers straight colour before the maps are applied. Opaque pixels skip this, as their
        // lanes are straight already.
        if (p.a < 255) {
            const uint32_t reciprocal = kReciprocalA[p.a];
            b = ((p.b * reciprocal) >> 8) & 0xFF;
            g = ((p.g * reciprocal) >> 8) & 0xFF;
            r = ((p.r * reciprocal) >> 8) & 0xFF;
        }
        // Premultiplies by the new alpha: a mapped value of 240 at alpha 63 gives 240 * 64 >> 8 =
        // 60.
        p = RPixel{static_cast<uint16_t>((table->blue[b] * (alpha + 1)) >> 8),
                   static_cast<uint16_t>((table->green[g] * (alpha + 1)) >> 8),
                   static_cast<uint16_t>((table->red[r] * (alpha + 1)) >> 8), static_cast<uint16_t>(alpha)};
    }
}
