/*
 * Applies a matrix to points, vectors, rectangles and lengths. matrixDeltaTransformPoint does the
 * linear part in the matrix's own form; matrixTransformPoint adds the translation to it, and the
 * rectangle functions map corners through that. Integer results round to nearest in float form and
 * wrap on overflow in fixed sums, while matrixTransformPointFloat stays in float throughout.
 */
#include "player/foundation/geometry/MatrixTransform.h"

#include <cassert>

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

// round(65536 / sqrt 2): scales the length of a diagonal back to one axis.
constexpr int32_t kInverseSqrt2 = 46341;

bool hasNoRotation(const MATRIX* m) {
    if (matrixIsFloat(m)) {
        return m->_fp.b == 0.0f && m->_fp.c == 0.0f;
    }
    return m->_fixed.b == 0 && m->_fixed.c == 0;
}

}  // namespace

void matrixTransformPointFloat(const MATRIX* m, const FloatPoint* p, FloatPoint* out) {
    assert(matrixIsFloat(m));
    const float x = p->x;
    const float y = p->y;
    out->x = (m->_fp.c * y + m->_fp.a * x) + static_cast<float>(m->tx);
    out->y = (m->_fp.b * x + m->_fp.d * y) + static_cast<float>(m->ty);
}

void matrixDeltaTransformPoint(const MATRIX* m, const SPOINT* v, SPOINT* out) {
    // Both coordinates are read before out is written, so v and out may be the same point.
    const int32_t x = v->x;
    const int32_t y = v->y;
    if (matrixIsFloat(m)) {
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        out->x = saturatingRoundToInt32(fx * m->_fp.a + m->_fp.c * fy);
        out->y = saturatingRoundToInt32(fx * m->_fp.b + fy * m->_fp.d);
        return;
    }
    out->x = wrapAdd(fixedMul(m->_fixed.a, x), fixedMul(m->_fixed.c, y));
    out->y = wrapAdd(fixedMul(m->_fixed.d, y), fixedMul(m->_fixed.b, x));
}

void matrixTransformPoint(const MATRIX* m, const SPOINT* p, SPOINT* out) {
    // The linear part sums the same two rounded products in both forms
    // (x' = c y + a x is x a + c y), so the translation is simply added.
    SPOINT delta;
    matrixDeltaTransformPoint(m, p, &delta);
    out->x = wrapAdd(delta.x, m->tx);
    out->y = wrapAdd(delta.y, m->ty);
}

// The fourth corner is not returned; apart from rounding it is out2 + out3 - out1.
void matrixTransformRectCorners(const MATRIX* m, const SRECT* r, SPOINT* out1, SPOINT* out2, SPOINT* out3) {
    const SPOINT topLeft{r->xmin, r->ymin};
    const SPOINT topRight{r->xmax, r->ymin};
    const SPOINT bottomLeft{r->xmin, r->ymax};
    matrixTransformPoint(m, &topLeft, out1);
    matrixTransformPoint(m, &topRight, out2);
    matrixTransformPoint(m, &bottomLeft, out3);
}

void matrixTransformRect(const MATRIX* m, const SRECT* r, SRECT* out) {
    if (rectIsEmpty(r)) {
        rectSetEmpty(out);
        return;
    }
    // Without rotation two opposite corners fix the box. A negative scale can put mappedLow above
    // mappedHigh, so their order must not be assumed.
    if (hasNoRotation(m)) {
        const SPOINT low{r->xmin, r->ymin};
        const SPOINT high{r->xmax, r->ymax};
        SPOINT mappedLow;
        SPOINT mappedHigh;
        matrixTransformPoint(m, &low, &mappedLow);
        matrixTransformPoint(m, &high, &mappedHigh);
        rectSetFromPoints(&mappedLow, &mappedHigh, out);
        return;
    }
    SPOINT corners[4];
    // The anchor codes double as array indexes, so they must run from 0 to 3 without a gap.
    for (int code = kRectAnchorBottomLeft; code <= kRectAnchorTopLeft; ++code) {
        rectGetPoint(r, code, &corners[code]);
    }
    // Turning the square -100..100 by 45 degrees sends its corners to about 141 on the axes, so
    // all four must be gathered to find the box.
    SRECT box;
    rectSetEmpty(&box);
    for (const SPOINT& corner : corners) {
        SPOINT mapped;
        matrixTransformPoint(m, &corner, &mapped);
        rectUnionPoint(&mapped, &box);
    }
    *out = box;
}

// Measures how the diagonal (len, len) stretches, which averages the two axes. For a scale of 2
// and len = 100, the diagonal (200, 200) is about 283 long, and dividing by the square root of 2
// gives about 200.
int32_t matrixScaleLength(const MATRIX* m, int32_t len) {
    const SPOINT diagonal{len, len};
    SPOINT mapped;
    matrixDeltaTransformPoint(m, &diagonal, &mapped);
    const int32_t length = fixedMul(fixedVectorLength(&mapped), kInverseSqrt2);
    // A positive length never shrinks away: len = 1 under a scale of 0.1 maps to 0 and is returned
    // as 1.
    return len > 0 && length <= 0 ? 1 : length;
}
