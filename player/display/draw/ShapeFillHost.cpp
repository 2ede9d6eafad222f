// The display list as the host of the shape readers: the inverse mappings of
// gradient and bitmap fills, and the lines that reach the dictionary and the
// core player.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/SwfPlayerServices.h"
#include "render/software/BitmapFill.h"
#include "render/software/Gradient.h"
#include "render/software/RColor.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"

namespace {

// Translations of bitmap matrices up to this many twips keep the 16.16
// product inside 32 bits.
constexpr int32_t kFixedProductTranslationLimit = 0x7FFF;
// Used in place of 256 for gradients that have spread bits set: a translation of 100 becomes 25500
// with this factor and 25600 with the plain shift by 8.
constexpr int32_t kRampTranslationScale = 255;

// Filled once per call of buildFillSource. pixelScale is at least 1 there, so it can be a divisor;
// player may be null, which selects fixed-point matrices.
struct MappingContext {
    const IContentVersion* player;
    int32_t pixelScale;
    int32_t version;
};

bool usesFloat(const MappingContext& c)
{
    return c.player && c.player->isVersion8OrLater();
}

// M followed by a uniform scale of 1 / pixel scale.
MATRIX scaledByRenderState(const MATRIX& m, const MappingContext& c)
{
    // Leaves the matrix in the form it came in, fixed or float, and spares it a rounding step.
    if (c.pixelScale == 1)
        return m;
    MATRIX scale;
    if (usesFloat(c))
        matrixSetScaleFloat(1.0f / static_cast<float>(c.pixelScale), 1.0f / static_cast<float>(c.pixelScale), &scale);
    else
        matrixSetScale(0x10000 / c.pixelScale, 0x10000 / c.pixelScale, &scale);
    MATRIX out;
    // The scale comes second, so the translation is divided along with the coefficients.
    matrixConcat(&m, &scale, &out);
    return out;
}

// The inverse in the 16.16 form the painters read; a singular matrix gives
// the identity.
void storeInverse(const MATRIX& m, const MappingContext& c, MATRIX* slot)
{
    MATRIX inverse;
    // The painters read this slot in any case, so a failed inversion must still leave a usable
    // matrix in it.
    if (!matrixInvert(&m, &inverse, c.player)) {
        matrixSetScale(0x10000, 0x10000, &inverse);
    }
    if (matrixIsFloat(&inverse))
        matrixToFixed(&inverse);
    *slot = inverse;
}

// Shifting as unsigned makes bits pushed past the top drop out instead of being undefined for
// negative values: -2 shifted by 8 gives -512, and 0x01000000 shifted by 8 gives 0.
int32_t wrapShift(int32_t v, int shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) << shift);
}

int32_t saturate(double v)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
    // and never reaches the integer cast.
    if (!(v > static_cast<double>(INT32_MIN)))
        return INT32_MIN;
    if (v >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(std::nearbyint(v));
}

// Concatenates the gradient matrix with the shape matrix, both with translations carrying 8
// fractional bits, and stores the inverse, which leads from pixels back to the gradient.
void mapGradient(const ShapeParser& parser, GradientRecord* gradient, const MappingContext& c)
{
    MATRIX m = gradient->matrix;
    // Up to version 6 the shape matrix is scaled before its translation gains fractional bits;
    // later versions scale the finished product. At pixel scale 4 a translation of 5 becomes 1 and
    // then 256 the old way, but 1280 and then 320 the new way, so the order shows in the result.
    MATRIX p = c.version > 6 ? parser.m_matrix : scaledByRenderState(parser.m_matrix, c);
    p.tx = wrapShift(p.tx, 8);
    p.ty = wrapShift(p.ty, 8);
    // Only the gradient's own translation depends on the spread bits; the shape's translation was
    // shifted by 8 in both cases.
    if (gradient->mode & (3u << kGradientSpreadShift)) {
        m.tx = static_cast<int32_t>(int64_t{m.tx} * kRampTranslationScale);
        m.ty = static_cast<int32_t>(int64_t{m.ty} * kRampTranslationScale);
    } else {
        m.tx = wrapShift(m.tx, 8);
        m.ty = wrapShift(m.ty, 8);
    }
    MATRIX product;
    matrixConcat(&m, &p, &product);
    if (c.version > 6)
        product = scaledByRenderState(product, c);
    storeInverse(product, c, &gradient->inverse);
}

// M x P' with 16.16 translations, computed without overflow: in float when
// the player uses float matrices, else on the 16.16 values in doubles.
MATRIX wideProduct(const MATRIX& m, const MATRIX& p, const MappingContext& c)
{
    // Brings either matrix form to plain real numbers, with 0x10000 as 1.0, so a fixed and a float
    // matrix can be multiplied together.
    const auto coefficients = [](const MATRIX& x, double (&k)[4]) {
        if (matrixIsFloat(&x)) {
            k[0] = x._fp.a, k[1] = x._fp.b, k[2] = x._fp.c, k[3] = x._fp.d;
        } else {
            k[0] = x._fixed.a / 65536.0, k[1] = x._fixed.b / 65536.0, k[2] = x._fixed.c / 65536.0,
            k[3] = x._fixed.d / 65536.0;
        }
    };
    double a[4];
    double b[4];
    coefficients(m, a);
    coefficients(p, b);
    const double ra = a[0] * b[0] + a[1] * b[2];
    const double rb = a[0] * b[1] + a[1] * b[3];
    const double rc = a[2] * b[0] + a[3] * b[2];
    const double rd = a[2] * b[1] + a[3] * b[3];
    MATRIX out{};
    // The translation of m passes through the coefficients of p before p's own is added. The sum
    // is turned to 16.16 last, and a result of 32768 or more sticks at INT32_MAX instead of
    // wrapping.
    out.tx = saturate((static_cast<double>(m.tx) * b[0] + static_cast<double>(m.ty) * b[2] + p.tx) * 65536.0);
    out.ty = saturate((static_cast<double>(m.tx) * b[1] + static_cast<double>(m.ty) * b[3] + p.ty) * 65536.0);
    // The form tag and the coefficient set have to be written together, since matrixIsFloat
    // decides which set is read later.
    if (usesFloat(c)) {
        out.form = kMatrixFormFloat;
        out._fp = MatrixFloatCoefficients{static_cast<float>(ra), static_cast<float>(rb), static_cast<float>(rc),
                                          static_cast<float>(rd)};
    } else {
        out.form = kMatrixFormFixed;
        out._fixed = MatrixFixedCoefficients{saturate(ra * 65536.0), saturate(rb * 65536.0), saturate(rc * 65536.0),
                                             saturate(rd * 65536.0)};
    }
    return out;
}

bool bitmapAvailable(const SBitmapCore* bitmap)
{
    return bitmap && (bitmap->pixels || bitmap->externalPixels || bitmap->cacheItem);
}

// Sets the inverse mapping first, then the blend mode, and last falls back to a solid colour if
// there are no pixels to draw from.
void mapBitmap(const ShapeParser& parser, RColor* colour, const MappingContext& c)
{
    BitmapFillRecord* fill = colour->bitmapFillRecord();
    // Tried only from version 8 on. When it succeeds, fill->inverse is kept as it is and the
    // general product below is skipped.
    const bool direct =
        c.version > 7 && bitmapPixelMapping(parser.m_matrix, fill->matrix, c.pixelScale, &fill->inverse, c.player);
    if (!direct) {
        MATRIX p = c.version > 6 ? parser.m_matrix : scaledByRenderState(parser.m_matrix, c);
        // A copy, because the shifts below must not change the matrix stored in the fill record.
        MATRIX m = fill->matrix;
        MATRIX product;
        // 32767 shifted by 16 is 0x7FFF0000 and still positive, while 32768 would turn negative;
        // larger translations therefore take the path through doubles.
        if (std::abs(m.tx) <= kFixedProductTranslationLimit && std::abs(m.ty) <= kFixedProductTranslationLimit) {
            // Both translations in 16.16: the product stays inside 32 bits.
            m.tx = wrapShift(m.tx, 16);
            m.ty = wrapShift(m.ty, 16);
            p.tx = wrapShift(p.tx, 16);
            p.ty = wrapShift(p.ty, 16);
            matrixConcat(&m, &p, &product);
        } else {
            product = wideProduct(m, p, c);
        }
        // Same version rule as for gradients: the older versions already scaled p above.
        if (c.version > 6)
            product = scaledByRenderState(product, c);
        storeInverse(product, c, &fill->inverse);
    }
    const ColorTransform& t = parser.m_colorTransform;
    // The multiplier counts only when flags is set. An alpha multiplier of 256 with no negative
    // addend leaves the fill opaque, unless the bitmap has alpha itself.
    const bool lowersAlpha = t.flags != 0 && (t.aMul <= 255 || t.aAdd < 0);
    colour->blendMode = lowersAlpha || (fill->bitmap && fill->bitmap->hasAlpha) ? kColorNormalAlpha : kColorOpaque;
    if (!bitmapAvailable(fill->bitmap))
        colour->setColorType(kColorSolid);
}

}  // namespace

// Computes the inverse mapping for gradient and bitmap colours; other kinds go straight to setUp.
// The mapping has to come first, as setUp works on the finished record.
void DisplayList::buildFillSource(ShapeParser& parser, RColor* colour, bool prepare)
{
    if (!parser.m_renderSource || !colour)
        return;
    RasterPlayerServices* raster = rasterPlayer();
    // A stored version of 0 means not known yet, so the movie is asked. Without a movie it stays 0
    // and the oldest rules apply.
    int32_t version = parser.m_movie ? parser.m_movie->m_version : 0;
    if (version == 0 && parser.m_movie)
        version = parser.m_movie->getVersion();
    // Clamped to 1 because scaledByRenderState divides by it.
    const MappingContext context{raster, renderState ? std::max<int32_t>(renderState->pixelScale, 1) : 1, version};
    if (colour->kind == kColorGradientFill)
        mapGradient(parser, static_cast<GradientRecord*>(colour->record), context);
    else if (colour->kind == kColorBitmapFill)
        mapBitmap(parser, colour, context);
    if (prepare)
        colour->setUp();
}

// Works on the address of the local parameter, so the caller's own pointer keeps its old value.
void DisplayList::recycleRenderObjects(RColor* colours)
{
    recycleRenderObjects(&colours);
}

// Returns the stored scale without the clamp that buildFillSource applies.
int32_t DisplayList::renderStateScaleFactor()
{
    return renderState ? renderState->pixelScale : 1;
}

SBitmapCore* DisplayList::findBitmap(ScriptPlayer* movie, uint16_t id)
{
    SCharacter* character = movie ? CharacterDictionary::find(movie, id) : nullptr;
    // The type is checked before u.bitmap is read, as that member only has meaning for bitmap
    // characters.
    if (!character || character->m_type != SCharacter::kBitmap)
        return nullptr;
    return character->u.bitmap.bitmap;
}

// Null for a list without a player, which usesFloat accepts.
RasterPlayerServices* DisplayList::rasterPlayer()
{
    return player ? player->displayServices()->rasterServices() : nullptr;
}

void DisplayList::requestQuit()
{
    if (player && player->services())
        player->services()->requestQuit();
}

bool DisplayList::quitRequested()
{
    // Without a player the answer is false, so walkMorph carries on.
    return player && player->quitRequested();
}
