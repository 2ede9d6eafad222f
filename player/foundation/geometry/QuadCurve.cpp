#include "player/foundation/geometry/QuadCurve.h"

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

// (a + b) >> 1 on 32-bit words, arithmetic shift (rounds toward -infinity).
constexpr int32_t half(int32_t a, int32_t b) {
    return wrapAdd(a, b) >> 1;
}

SPOINT midpoint(const SPOINT& a, const SPOINT& b) {
    return {half(a.x, b.x), half(a.y, b.y)};
}

SPOINT roundPoint(const FloatPoint* p) {
    return {saturatingRoundToInt32(p->x), saturatingRoundToInt32(p->y)};
}

// The approximate length |x| + |y| - min(|x|, |y|) / 2 of a vector.
int32_t approxLength(const SPOINT& v) {
    const SPOINT origin{0, 0};
    return pointApproxDistance(&v, &origin);
}

// The coordinate of the curve's interior extreme on one axis, or a (the
// start) when the curve is monotonic on that axis. B(t) = a + t^2 s - 2 t e
// with e = a - b and s = a + c - 2b has its extreme at t = e / s.
int32_t axisExtreme(int32_t a, int32_t b, int32_t c) {
    const int32_t e = wrapSub(a, b);
    const int32_t s = wrapSub(wrapAdd(a, c), wrapShl(b, 1));
    const bool sameSign = (e >= 0 && s > 0) || (e <= 0 && s < 0);
    const int64_t absE = e < 0 ? -int64_t{e} : e;
    const int64_t absS = s < 0 ? -int64_t{s} : s;
    if (!sameSign || absE > absS) {
        return a;
    }
    const int32_t t = e == 0 ? 0 : fixedDiv(e, s);
    return wrapSub(wrapAdd(a, fixedMul(fixedMul(t, t), s)), wrapShl(fixedMul(t, e), 1));
}

// a + t (b - a) per axis.
SPOINT lerp(const SPOINT& a, const SPOINT& b, int32_t t) {
    return {wrapAdd(a.x, fixedMul(t, wrapSub(b.x, a.x))), wrapAdd(a.y, fixedMul(t, wrapSub(b.y, a.y)))};
}

}  // namespace

void quadCurveInit(QuadCurve* curve, const SPOINT* p1, const SPOINT* control, const SPOINT* p2) {
    *curve = {*p1, *control, *p2, 0};
}

void quadCurveInitFromFloat(QuadCurve* curve, const FloatPoint* p1, const FloatPoint* control, const FloatPoint* p2) {
    *curve = {roundPoint(p1), roundPoint(control), roundPoint(p2), 0};
}

void quadCurveInitLine(QuadCurve* curve, const SPOINT* p1, const SPOINT* p2) {
    *curve = {*p1, midpoint(*p1, *p2), *p2, 1};
}

void quadCurveInitLineFromFloat(QuadCurve* curve, const FloatPoint* p1, const FloatPoint* p2) {
    const FloatPoint middle{(p1->x + p2->x) * 0.5f, (p1->y + p2->y) * 0.5f};
    *curve = {roundPoint(p1), roundPoint(&middle), roundPoint(p2), 1};
}

void quadCurveSetLine(const SPOINT* p1, const SPOINT* p2, QuadCurve* out) {
    quadCurveInitLine(out, p1, p2);
}

void quadCurveGetBounds(SRECT* out, const QuadCurve* curve) {
    SRECT box;
    rectSetFromPoints(&curve->anchor1, &curve->anchor2, &box);
    if (!curve->isLine) {
        rectUnionPoint(&curve->control, &box);
    }
    *out = box;
}

void quadCurveTightBounds(SRECT* out, const QuadCurve* curve) {
    SRECT box;
    rectSetFromPoints(&curve->anchor1, &curve->anchor2, &box);
    if (!curve->isLine) {
        // The box is axis-aligned, so one point made of both axes' extremes
        // grows it correctly even when they fall at different t.
        const SPOINT extreme{axisExtreme(curve->anchor1.x, curve->control.x, curve->anchor2.x),
                             axisExtreme(curve->anchor1.y, curve->control.y, curve->anchor2.y)};
        rectUnionPoint(&extreme, &box);
    }
    *out = box;
}

void quadCurveSplit(const QuadCurve* curve, QuadCurve* first, QuadCurve* second) {
    const QuadCurve source = *curve;
    const SPOINT q0 = midpoint(source.anchor1, source.control);
    const SPOINT q1 = midpoint(source.control, source.anchor2);
    const SPOINT m = midpoint(q0, q1);
    *first = {source.anchor1, q0, m, source.isLine};
    *second = {m, q1, source.anchor2, source.isLine};
}

void quadCurveSplitAt(const QuadCurve* curve, int32_t t, QuadCurve* first, QuadCurve* second) {
    const QuadCurve source = *curve;
    const SPOINT q0 = lerp(source.anchor1, source.control, t);
    const SPOINT q1 = lerp(source.control, source.anchor2, t);
    const SPOINT m = lerp(q0, q1, t);
    *first = {source.anchor1, q0, m, source.isLine};
    *second = {m, q1, source.anchor2, source.isLine};
}

void quadCurveReverse(const QuadCurve* curve, QuadCurve* out) {
    const QuadCurve source = *curve;
    *out = {source.anchor2, source.control, source.anchor1, source.isLine};
}

void quadCurveReverseInPlace(QuadCurve* curve) {
    quadCurveReverse(curve, curve);
}

int32_t quadCurveFlatness(const QuadCurve* curve) {
    if (curve->isLine) {
        return 0;
    }
    const SPOINT middle = midpoint(curve->anchor1, curve->anchor2);
    return pointApproxDistance(&curve->control, &middle);
}

bool quadCurveIsCurved(const QuadCurve* curve) {
    if (curve->isLine) {
        return false;
    }
    const SPOINT middle = midpoint(curve->anchor1, curve->anchor2);
    const int64_t bulge = pointApproxDistance(&curve->control, &middle);
    return bulge > kQuadCurveCurvedThreshold && pointApproxDistance(&curve->anchor1, &curve->anchor2) < 2 * bulge;
}

int16_t quadCurveCrossings(const QuadCurve* curve, const SPOINT* p, int16_t depth) {
    SRECT bounds;
    quadCurveGetBounds(&bounds, curve);
    if (bounds.xmax < p->x || p->y < bounds.ymin || p->y >= bounds.ymax) {
        return 0;
    }
    if (rectContainsPoint(&bounds, p) && depth <= kQuadCurveMaxSplitDepth && rectDiagonalLength(&bounds) > 4) {
        QuadCurve first;
        QuadCurve second;
        quadCurveSplit(curve, &first, &second);
        const int16_t next = static_cast<int16_t>(depth + 1);
        return static_cast<int16_t>(quadCurveCrossings(&first, p, next) + quadCurveCrossings(&second, p, next));
    }
    // Treated as its chord, counting the lower end and not the upper one.
    const int32_t y1 = curve->anchor1.y;
    const int32_t y2 = curve->anchor2.y;
    if (y1 == y2) {
        return 0;
    }
    const int32_t low = y1 < y2 ? y1 : y2;
    const int32_t high = y1 < y2 ? y2 : y1;
    return low <= p->y && p->y < high ? 1 : 0;
}

void quadCurveRefit(QuadCurve* out, const QuadCurve* curve, const SPOINT* p, const SPOINT* q) {
    const QuadCurve source = *curve;
    const SPOINT from = *p;
    const SPOINT to = *q;
    int32_t k = kFixedOne;
    const int32_t oldLength = pointDistance(&source.anchor1, &source.anchor2);
    if (oldLength > 0) {
        const int32_t newLength = pointDistance(&from, &to);
        k = newLength == 0 ? 0 : fixedDiv(newLength, oldLength);
    }
    // The control point keeps its offset, scaled, from the anchor it lies
    // farther from.
    const SPOINT u{wrapSub(source.control.x, source.anchor1.x), wrapSub(source.control.y, source.anchor1.y)};
    const SPOINT w{wrapSub(source.control.x, source.anchor2.x), wrapSub(source.control.y, source.anchor2.y)};
    const bool fromStart = approxLength(u) > approxLength(w);
    const SPOINT& base = fromStart ? from : to;
    const SPOINT& offset = fromStart ? u : w;
    const SPOINT control{wrapAdd(base.x, fixedMul(k, offset.x)), wrapAdd(base.y, fixedMul(k, offset.y))};
    quadCurveInit(out, &from, &control, &to);
}
