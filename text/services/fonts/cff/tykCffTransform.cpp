/*
 * Turns the matrices of a glyph request into the numbers the path code scales with. The font
 * matrix is multiplied into the user matrix, and the product is split into an inner scale and an
 * outer transform that give it back when applied in turn. Separately, the user matrix picks the
 * quantization steps, which must be known before the translation can be rounded. Darkening is
 * worked out from its own arguments. No function keeps state between calls.
 */
#include "text/services/fonts/cff/tykCffTransform.h"

#include "text/services/tykFixed.h"

namespace tyk {

namespace {


} // namespace

tykCffMatrix tykConcatFontMatrix(const tykCffFontMatrixValues& fm, const tykCffMatrix& m)
{
    tykCffMatrix local{};
    local.a = tykCffSum(tykFixedMul30(fm.b, m.c), tykFixedMul30(fm.a, m.a));
    local.b = tykCffSum(tykFixedMul30(fm.b, m.d), tykFixedMul30(fm.a, m.b));
    local.c = tykCffSum(tykFixedMul30(fm.d, m.c), tykFixedMul30(fm.c, m.a));
    local.d = tykCffSum(tykFixedMul30(fm.d, m.d), tykFixedMul30(fm.c, m.b));
    return local;
}

void tykCffDecomposeTransform(const tykCffMatrix& local, tykCffInnerTransform* inner, tykCffMatrix* outer)
{
    *inner = {};
    *outer = {};
    // Negating INT32_MIN saturates rather than overflowing.
    auto neg = [](std::int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; };
    // The signs go to the outer part so that the inner scales are not negative. With a = -2.0, c =
    // 0.5 and d = 3.0, outer.a is -1.0, scaleX 2.0 and scaleC -0.5; -1.0 times -0.5 gives c back.
    if (local.b == 0) {
        outer->a = local.a > 0 ? tykFixed1 : -tykFixed1;
        inner->scaleX = local.a > 0 ? local.a : neg(local.a);
        outer->d = local.d > 0 ? tykFixed1 : -tykFixed1;
        inner->scaleY = local.d > 0 ? local.d : neg(local.d);
        inner->scaleC = local.a > 0 ? local.c : neg(local.c);
    } else if (local.a != 0) {
        *outer = {local.a, local.b, local.c, local.d, 0, 0};
        inner->scaleX = tykFixed1;
        inner->scaleY = tykFixed1;
    } else {
        outer->b = local.b > 0 ? tykFixed1 : -tykFixed1;
        inner->scaleX = local.b > 0 ? local.b : neg(local.b);
        outer->c = local.c > 0 ? tykFixed1 : -tykFixed1;
        inner->scaleY = local.c > 0 ? local.c : neg(local.c);
        inner->scaleC = local.b > 0 ? local.d : neg(local.d);
    }
}

void tykCffQuantizationSteps(const tykCffMatrix& m, std::int32_t size, bool hinting, std::int32_t* stepX,
                             std::int32_t* stepY)
{
    std::int32_t x = tykFixed1, y = tykFixed1;
    // The step counts positions per pixel, so a larger one is a finer grid. Size 20.0 gives 4.0,
    // 24.0 gives 2.0 and 32.0 gives 0, which leaves the other axis at its whole-pixel step.
    auto small = [size] { return size < 24 * tykFixed1 ? 4 * tykFixed1 : size <= 0x1FFFFF ? 2 * tykFixed1 : 0; };
    if (m.b == 0) {
        x = small();
        if (x != 0)
            y = 0;
    } else if (m.a == 0) {
        y = small();
        if (y != 0)
            x = 0;
    }
    if (!hinting)
        x = y = 0;
    *stepX = x;
    *stepY = y;
}

void tykCffQuantizeTranslation(std::int32_t* tx, std::int32_t* ty, std::int32_t stepX, std::int32_t stepY,
                               std::int32_t oversampling)
{
    std::int32_t k = oversampling * tykFixed1;
    if (stepX == 0) {
        *tx = tykFixedMul16(*tx, k);
    } else {
        // With tx 5.3, step 4.0 and oversampling 1, 0.3 * 4 rounds to 1 and tx becomes 5.25. A
        // fraction of 0.9 rounds to 4, the full step, and carries into the next pixel.
        std::int32_t q = tykCffRoundFixed(tykFixedMul16(*tx & 0xFFFF, stepX));
        if (q < stepX)
            *tx = tykCffSum(tykFixedDiv16(tykFixedMul16(k, q), stepX), tykFixedMul16(k, tykCffFloorFixed(*tx)));
        else
            *tx = tykFixedMul16(k, tykCffSum(tykCffFloorFixed(*tx), tykFixed1));
    }
    if (stepY != 0) {
        std::int32_t q = tykCffRoundFixed(tykFixedMul16(*ty & 0xFFFF, stepY));
        if (q < stepY)
            *ty = tykCffSum(tykCffFloorFixed(*ty), tykFixedDiv16(q, stepY));
        else
            *ty = tykCffSum(tykCffFloorFixed(*ty), tykFixed1);
    }
}

std::int32_t tykCffComputeDarkening(std::int32_t emRatio, std::int32_t ppem, std::int32_t stem, std::int32_t bolden,
                                    bool darkened)
{
    if ((bolden == 0 && !darkened) || emRatio <= 654)
        return 0;
    std::int32_t d = 0;
    if (darkened) {
        std::int32_t w = tykFixedMul16(tykCffSum(stem, bolden), emRatio);
        std::int32_t s = tykFixedMul16(w, ppem);
        if (s < 500 * tykFixed1)
            d = tykFixedDiv16(400 * tykFixed1, ppem);
        else if (s < 1000 * tykFixed1)
            d = tykCffSum(tykFixedDiv16(525 * tykFixed1, ppem), -tykFixedMul16(w, 0x4000));
        else if (s < 1667 * tykFixed1)
            d = tykFixedDiv16(275 * tykFixed1, ppem);
        else if (s >= 2333 * tykFixed1)
            d = 0;
        else
            d = tykCffSum(tykFixedDiv16(963 * tykFixed1, ppem), -tykFixedMul16(w, 27066));
        // For emRatio 1.0, stem 50, ppem 12 and no bolden, s is 600 and d is 43.75 - 12.5 = 31.25;
        // the doubled divisor halves it to 15.625.
        d = tykFixedDiv16(d, tykCffSum(emRatio, emRatio));
    }
    return tykCffSum(d, bolden / 2);
}

} // namespace tyk
