// The colour sources of the drawing recorder's software replay: the inverse
// mappings of gradient and bitmap fills, their re-fit to a projection, and
// the cloning of a colour source onto a node's colour list.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/node/SObject.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixFromShapes.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/BitmapFill.h"
#include "render/software/Gradient.h"
#include "render/software/RColor.h"
#include "render/software/RasterPlayerServices.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int32_t kColoursRampTranslationScale = 255;
constexpr float kCollapsedRadialScale = 0.000001f;

const IContentVersion* contentVersionOf(const SObject* node)
{
    DisplayPlayer* player = DisplayPlayer::ofHeapObject(node);
    return player ? player->displayServices()->rasterServices() : nullptr;
}

int32_t pixelScaleOf(const SObject* node)
{
    const DisplayRenderState* state = node->getSurfaceRenderState();
    return state ? std::max<int32_t>(state->pixelScale, 1) : 1;
}

int32_t shifted(int32_t v, int shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) << shift);
}

// M followed by a uniform scale of 1 / g (the render state's pixel scale),
// in float form for content of SWF 8 and later.
MATRIX coloursScaledByRenderState(const MATRIX& m, int32_t g, const IContentVersion* player)
{
    if (g == 1)
        return m;
    MATRIX scale;
    if (player && player->isVersion8OrLater())
        matrixSetScaleFloat(1.0f / static_cast<float>(g), 1.0f / static_cast<float>(g), &scale);
    else
        matrixSetScale(0x10000 / g, 0x10000 / g, &scale);
    MATRIX out;
    matrixConcat(&m, &scale, &out);
    return out;
}

// The slot keeps the fixed 16.16 form the painters read.
void storeFixed(MATRIX* slot)
{
    if (matrixIsFloat(slot))
        matrixToFixed(slot);
}

struct FloatCoefficients {
    float a, b, c, d;
};

FloatCoefficients coefficientsOf(const MATRIX& m)
{
    if (matrixIsFloat(&m))
        return {m._fp.a, m._fp.b, m._fp.c, m._fp.d};
    return {static_cast<float>(m._fixed.a) / 65536.0f, static_cast<float>(m._fixed.b) / 65536.0f,
            static_cast<float>(m._fixed.c) / 65536.0f, static_cast<float>(m._fixed.d) / 65536.0f};
}

// The direct single-precision inverse of B, then D, then X, then the render
// state's scale, with 16.16 translations (content of SWF 10 and later).
void directBitmapInverse(const MATRIX& b, const MATRIX& d, const MATRIX& x, int32_t g, MATRIX* slot)
{
    const FloatCoefficients kb = coefficientsOf(b);
    const FloatCoefficients kd = coefficientsOf(d);
    const FloatCoefficients kx = coefficientsOf(x);
    const float btx = static_cast<float>(b.tx) * 65536.0f;
    const float bty = static_cast<float>(b.ty) * 65536.0f;
    // P = B then D.
    float pa = kb.a * kd.a + kb.b * kd.c;
    float pb = kb.a * kd.b + kb.b * kd.d;
    float pc = kb.c * kd.a + kb.d * kd.c;
    float pd = kb.c * kd.b + kb.d * kd.d;
    float ptx = btx * kd.a + bty * kd.c + static_cast<float>(d.tx) * 65536.0f;
    float pty = btx * kd.b + bty * kd.d + static_cast<float>(d.ty) * 65536.0f;
    // N = P then X.
    const float xtx = static_cast<float>(x.tx) * 65536.0f;
    const float xty = static_cast<float>(x.ty) * 65536.0f;
    float na = pa * kx.a + pb * kx.c;
    float nb = pa * kx.b + pb * kx.d;
    float nc = pc * kx.a + pd * kx.c;
    float nd = pc * kx.b + pd * kx.d;
    float ntx = ptx * kx.a + pty * kx.c + xtx;
    float nty = ptx * kx.b + pty * kx.d + xty;
    // Then the render state's scale.
    const float s = 1.0f / static_cast<float>(g);
    na *= s, nb *= s, nc *= s, nd *= s, ntx *= s, nty *= s;

    float ia = 1, ib = 0, ic = 0, id = 1, itx = 0, ity = 0;
    if (nb == 0.0f && nc == 0.0f) {
        // A rotation-free product with a zero scale has no inverse: the
        // identity stands for it, as for any other singular product.
        if (na != 0.0f && nd != 0.0f) {
            ia = 1.0f / na;
            id = 1.0f / nd;
            itx = -ia * ntx;
            ity = -id * nty;
        }
    } else {
        const float det = na * nd - nb * nc;
        if (det != 0.0f) {
            ia = nd / det;
            ib = -nb / det;
            ic = -nc / det;
            id = na / det;
            itx = -(ntx * ia + nty * ic);
            ity = -(ntx * ib + nty * id);
        }
    }
    slot->form = kMatrixFormFloat;
    slot->_fp = MatrixFloatCoefficients{ia, ib, ic, id};
    slot->tx = saturatingRoundToInt32(itx);
    slot->ty = saturatingRoundToInt32(ity);
    storeFixed(slot);
}

}  // namespace

void ShapeDrawer::setUpGradientColour(RColor* colour, SObject* node, const MATRIX& d, const MATRIX* x)
{
    if (!colour || colour->kind != kColorGradientFill)
        return;
    auto* gradient = static_cast<GradientRecord*>(colour->record);
    const IContentVersion* player = contentVersionOf(node);
    MATRIX m = gradient->matrix;
    if (gradient->mode & (3u << kGradientSpreadShift)) {
        m.tx = static_cast<int32_t>(static_cast<uint32_t>(m.tx) * kColoursRampTranslationScale);
        m.ty = static_cast<int32_t>(static_cast<uint32_t>(m.ty) * kColoursRampTranslationScale);
    } else {
        m.tx = shifted(m.tx, 8);
        m.ty = shifted(m.ty, 8);
    }
    MATRIX dp = d;
    dp.tx = shifted(dp.tx, 8);
    dp.ty = shifted(dp.ty, 8);
    matrixConcat(&m, &dp, &m);
    if (x) {
        MATRIX xp = *x;
        xp.tx = shifted(xp.tx, 8);
        xp.ty = shifted(xp.ty, 8);
        matrixConcat(&m, &xp, &m);
    }
    m = coloursScaledByRenderState(m, pixelScaleOf(node), player);

    if (!matrixInvert(&m, &gradient->inverse, player)) {
        // Gradients squeezed flat still map: a linear one by its other axis,
        // a radial one as a very thin ellipse.
        // The repair is made in float form, where 0.000001 is not 0.
        MATRIX repaired = m;
        if (!matrixIsFloat(&repaired))
            matrixToFloat(&repaired);
        bool retry = false;
        if (gradient->type == kGradientLinear && matrixGetD(&m) == 0.0) {
            matrixSetD(&repaired, 1.0);
            retry = true;
        } else if (gradient->type == kGradientRadial && matrixGetB(&m) == 0.0 && matrixGetC(&m) == 0.0) {
            if (matrixGetA(&m) == 0.0)
                matrixSetA(&repaired, kCollapsedRadialScale);
            if (matrixGetD(&m) == 0.0)
                matrixSetD(&repaired, kCollapsedRadialScale);
            retry = true;
        }
        if (retry && !matrixInvert(&repaired, &gradient->inverse, player))
            matrixSetScale(0x10000, 0x10000, &gradient->inverse);
    }
    storeFixed(&gradient->inverse);
}

bool ShapeDrawer::setUpBitmapColour(RColor* colour, SObject* node, const MATRIX& d, const MATRIX* x)
{
    if (!colour || colour->kind != kColorBitmapFill)
        return false;
    BitmapFillRecord* fill = colour->bitmapFillRecord();
    const IContentVersion* player = contentVersionOf(node);
    const int32_t g = pixelScaleOf(node);
    if (!x)
        return bitmapPixelMapping(d, fill->matrix, g, &fill->inverse, player);
    MATRIX fitted;
    matrixConcatToFloat(&fill->matrix, x, &fitted, false);
    const bool mapped = bitmapPixelMapping(d, fitted, g, &fill->inverse, player);
    // From SWF 10 on the fit acts after the drawing matrix.
    if (node->getVersion() >= 10)
        directBitmapInverse(fill->matrix, d, *x, g, &fill->inverse);
    return mapped;
}

void ShapeDrawer::refitProjectedColours(SObject* node, RColor* stop, const MATRIX& d)
{
    const IContentVersion* player = contentVersionOf(node);
    for (RColor* colour = node->colorSourceCache; colour && colour != stop; colour = colour->next) {
        const bool mapped = colour->kind == kColorBitmapFill || colour->kind == kColorGradientFill;
        if (mapped && colour->boundRects && !rectIsEmpty(&colour->boundRects[0]) &&
            !rectIsEmpty(&colour->boundRects[1])) {
            MATRIX x;
            matrixFromRectToRect(&colour->boundRects[0], &colour->boundRects[1], &x, player);
            if (colour->kind == kColorGradientFill)
                setUpGradientColour(colour, node, d, &x);
            else
                setUpBitmapColour(colour, node, d, &x);
        }
        colour->setUp();
    }
}

RColor* SObject::cloneColorSource(const RColor* source, bool deferSetUp, int32_t* order)
{
    const DisplayRenderState* state = getSurfaceRenderState();
    auto* clone = new RColor(state ? state->raster : nullptr, false);
    clone->setColorType(source->kind);
    switch (source->kind) {
    case kColorSolid:
        if (source->record && clone->record)
            *clone->solidRecord() = *source->solidRecord();
        break;
    case kColorBitmapFill: {
        // A clean record of the same fill: what set-up acquired stays the
        // source's. The stored inverse is the full-size bitmap's (set-up
        // keeps its reduced copy apart), so the clone maps the full bitmap.
        const BitmapFillRecord* from = source->bitmapFillRecord();
        clone->setBitmapFill(&from->transform, from->bitmap, &from->matrix,
                             (from->fillType & kBitmapFillClippedBit) != 0,
                             (from->fillType & kBitmapFillNoSmoothingBit) == 0);
        if (clone->kind == kColorBitmapFill) {
            clone->bitmapFillRecord()->inverse = from->inverse;
            clone->bitmapFillRecord()->sampling = from->sampling;
        }
        break;
    }
    case kColorGradientFill: {
        const auto* from = static_cast<const GradientRecord*>(source->record);
        clone->setGradientFill(nullptr, from->type == kGradientLinear, from->mode, from->focal, &from->matrix,
                               &from->definition);
        auto* to = static_cast<GradientRecord*>(clone->record);
        to->type = from->type;
        to->inverse = from->inverse;
        break;
    }
    default:
        break;
    }
    clone->blendMode = source->blendMode;
    clone->rgba = source->rgba;
    clone->order = static_cast<uint32_t>((*order)++);
    clone->next = colorSourceCache;
    colorSourceCache = clone;
    if (!deferSetUp && state && state->hasTarget())
        clone->setUp();
    return clone;
}
