/*
 * Derives the matrix that carries one shape onto another. Rectangles need only a scale per axis
 * and a translation, computed in float or 16.16 as the player prefers. Triangles go through a unit
 * basis: the source edges are inverted, then multiplied by the destination edges, with the result
 * always in float form.
 */
#include "player/foundation/geometry/MatrixFromShapes.h"

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/numeric/SaturatingConversion.h"

void matrixFromRectToRect(const SRECT* src, const SRECT* dst, MATRIX* out, const IContentVersion* player) {
    const int32_t sourceWidth = wrapSub(src->xmax, src->xmin);
    const int32_t sourceHeight = wrapSub(src->ymax, src->ymin);
    // Reversed extents also become 1 here, which keeps the divisor positive in both forms.
    const int32_t sw = sourceWidth > 1 ? sourceWidth : 1;
    const int32_t sh = sourceHeight > 1 ? sourceHeight : 1;
    const int32_t dw = wrapSub(dst->xmax, dst->xmin);
    const int32_t dh = wrapSub(dst->ymax, dst->ymin);
    if (prefersFloatMatrices(player)) {
        const float a = static_cast<float>(dw) / static_cast<float>(sw);
        const float d = static_cast<float>(dh) / static_cast<float>(sh);
        out->_fp = {a, 0.0f, 0.0f, d};
        out->tx = saturatingRoundToInt32(static_cast<float>(dst->xmin) - static_cast<float>(src->xmin) * a);
        out->ty = saturatingRoundToInt32(static_cast<float>(dst->ymax) - static_cast<float>(src->ymax) * d);
        out->form = kMatrixFormFloat;
        return;
    }
    const int32_t a = dw == 0 ? 0 : fixedDiv(dw, sw);
    const int32_t d = dh == 0 ? 0 : fixedDiv(dh, sh);
    out->_fixed = {a, 0, 0, d};
    // The translation is what remains after scaling the anchored edge. Mapping x from 10..210 to
    // 100..500 gives a = 2.0 and tx = 100 - 20 = 80, so 210 lands on 420 + 80 = 500.
    out->tx = wrapSub(dst->xmin, fixedMul(src->xmin, a));
    out->ty = wrapSub(dst->ymax, fixedMul(src->ymax, d));
    out->form = kMatrixFormFixed;
}

void matrixFromTriangles(const SPOINT src[3], const SPOINT dst[3], MATRIX* out) {
    auto f = [](int32_t v) { return static_cast<float>(v); };
    const float s0x = f(src[0].x);
    const float s0y = f(src[0].y);
    const float g = f(src[1].x) - s0x;
    const float e1 = f(src[1].y) - s0y;
    const float h = f(src[2].x) - s0x;
    const float e2 = f(src[2].y) - s0y;
    const float d0x = f(dst[0].x);
    const float d0y = f(dst[0].y);
    const float fx = f(dst[1].x) - d0x;
    const float p = f(dst[1].y) - d0y;
    const float q = f(dst[2].x) - d0x;
    const float e = f(dst[2].y) - d0y;

    // The inverse of the source basis; identity when it is degenerate,
    // including an axis-aligned source of zero width or height.
    float ia = 1.0f;
    float ib = 0.0f;
    float ic = 0.0f;
    float id = 1.0f;
    float itx = 0.0f;
    float ity = 0.0f;
    // With the first edge horizontal and the second vertical, the inverse is two reciprocals.
    // Edges of 100 and 50 give ia = 0.01 and id = 0.02; destination edges of 200 and 100 then
    // yield a scale of 2 on both axes.
    if (e1 == 0.0f && h == 0.0f) {
        if (g != 0.0f && e2 != 0.0f) {
            ia = 1.0f / g;
            id = 1.0f / e2;
            itx = -(s0x * ia);
            ity = -(s0y * id);
        }
    } else {
        // This is twice the signed area of the source triangle; it is 0 when the points lie on one
        // line, and the identity set above then stays.
        const float w = g * e2 - e1 * h;
        if (w != 0.0f) {
            ia = e2 / w;
            ib = -e1 / w;
            ic = -h / w;
            id = g / w;
            itx = -(s0y * ic + s0x * ia);
            ity = -(s0x * ib + s0y * id);
        }
    }

    float x;
    float y;
    // Both shapes are axis-aligned here, so b and c are written as exact zeros.
    if (ib == 0.0f && ic == 0.0f && p == 0.0f && q == 0.0f) {
        out->_fp = {fx * ia, 0.0f, 0.0f, e * id};
        x = d0x + fx * itx;
        y = d0y + e * ity;
    } else {
        out->_fp = {fx * ia + q * ib, p * ia + e * ib, q * id + fx * ic, e * id + p * ic};
        x = (d0x + fx * itx) + q * ity;
        y = (d0y + e * ity) + p * itx;
    }
    out->tx = saturatingRoundToInt32(x);
    out->ty = saturatingRoundToInt32(y);
    out->form = kMatrixFormFloat;
}
