#include "player/foundation/geometry/SRECT.h"

#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/WrappingArithmetic.h"

namespace {

constexpr int32_t minOf(int32_t a, int32_t b) {
    return a < b ? a : b;
}

constexpr int32_t maxOf(int32_t a, int32_t b) {
    return a > b ? a : b;
}

// (a + b) >> 1 on 32-bit words: the sum wraps, the shift is arithmetic.
constexpr int32_t rectMidpoint(int32_t a, int32_t b) {
    return wrapAdd(a, b) >> 1;
}

// The distance between two non-overlapping spans, 0 when they overlap.
constexpr int32_t gap(int32_t min1, int32_t max1, int32_t min2, int32_t max2) {
    if (min1 > max2) {
        return wrapSub(min1, max2);
    }
    if (min2 > max1) {
        return wrapSub(min2, max1);
    }
    return 0;
}

}  // namespace

void rectSetEmpty(SRECT* r) {
    *r = {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
}

void rectSetHuge(SRECT* r) {
    *r = {kRectHugeMin, kRectHugeMax, kRectHugeMin, kRectHugeMax};
}

void rectSetFromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SRECT* out) {
    *out = {minOf(x1, x2), maxOf(x1, x2), minOf(y1, y2), maxOf(y1, y2)};
}

void rectSetPoint(const SPOINT* p, SRECT* out) {
    *out = {p->x, p->x, p->y, p->y};
}

void rectSetFromPoints(const SPOINT* p1, const SPOINT* p2, SRECT* out) {
    rectSetFromCorners(p1->x, p1->y, p2->x, p2->y, out);
}

void rectOffset(int32_t dx, int32_t dy, SRECT* r) {
    if (rectIsEmpty(r)) {
        return;
    }
    r->xmin = wrapAdd(r->xmin, dx);
    r->xmax = wrapAdd(r->xmax, dx);
    r->ymin = wrapAdd(r->ymin, dy);
    r->ymax = wrapAdd(r->ymax, dy);
}

void rectNormalize(SRECT* r) {
    if (r->xmin > r->xmax || r->ymin > r->ymax) {
        rectSetEmpty(r);
    }
}

void rectScale(SRECT* r, int32_t k) {
    if (rectIsEmpty(r)) {
        return;
    }
    r->xmin = wrapMul(r->xmin, k);
    r->xmax = wrapMul(r->xmax, k);
    r->ymin = wrapMul(r->ymin, k);
    r->ymax = wrapMul(r->ymax, k);
    rectNormalize(r);
}

void rectInflate(int32_t n, SRECT* r) {
    if (rectIsEmpty(r)) {
        return;
    }
    r->xmin = wrapSub(r->xmin, n);
    r->xmax = wrapAdd(r->xmax, n);
    r->ymin = wrapSub(r->ymin, n);
    r->ymax = wrapAdd(r->ymax, n);
    rectNormalize(r);
}

void rectInset(int32_t n, SRECT* r) {
    if (rectIsEmpty(r)) {
        return;
    }
    r->xmin = wrapAdd(r->xmin, n);
    r->xmax = wrapSub(r->xmax, n);
    r->ymin = wrapAdd(r->ymin, n);
    r->ymax = wrapSub(r->ymax, n);
    rectNormalize(r);
}

void rectGetPoint(const SRECT* r, int code, SPOINT* out) {
    const int32_t midX = rectMidpoint(r->xmin, r->xmax);
    const int32_t midY = rectMidpoint(r->ymin, r->ymax);
    switch (code) {
    case kRectAnchorBottomLeft: *out = {r->xmin, r->ymax}; break;
    case kRectAnchorBottomRight: *out = {r->xmax, r->ymax}; break;
    case kRectAnchorTopRight: *out = {r->xmax, r->ymin}; break;
    case kRectAnchorTopLeft: *out = {r->xmin, r->ymin}; break;
    case kRectAnchorBottomMid: *out = {midX, r->ymax}; break;
    case kRectAnchorRightMid: *out = {r->xmax, midY}; break;
    case kRectAnchorTopMid: *out = {midX, r->ymin}; break;
    case kRectAnchorLeftMid: *out = {r->xmin, midY}; break;
    default: *out = {midX, midY}; break;
    }
}

void rectUnionPoint(const SPOINT* p, SRECT* r) {
    if (rectIsEmpty(r)) {
        rectSetPoint(p, r);
        return;
    }
    r->xmin = minOf(r->xmin, p->x);
    r->xmax = maxOf(r->xmax, p->x);
    r->ymin = minOf(r->ymin, p->y);
    r->ymax = maxOf(r->ymax, p->y);
}

void rectIntersect(const SRECT* r1, const SRECT* r2, SRECT* out) {
    if (rectIsEmpty(r1) || rectIsEmpty(r2)) {
        rectSetEmpty(out);
        return;
    }
    out->xmin = maxOf(r1->xmin, r2->xmin);
    out->xmax = minOf(r1->xmax, r2->xmax);
    out->ymin = maxOf(r1->ymin, r2->ymin);
    out->ymax = minOf(r1->ymax, r2->ymax);
    rectNormalize(out);
}

void rectUnion(const SRECT* r1, const SRECT* r2, SRECT* out) {
    if (rectIsEmpty(r1)) {
        *out = *r2;
        return;
    }
    if (rectIsEmpty(r2)) {
        *out = *r1;
        return;
    }
    out->xmin = minOf(r1->xmin, r2->xmin);
    out->xmax = maxOf(r1->xmax, r2->xmax);
    out->ymin = minOf(r1->ymin, r2->ymin);
    out->ymax = maxOf(r1->ymax, r2->ymax);
}

bool rectOverlaps(const SRECT* r1, const SRECT* r2) {
    return !rectIsEmpty(r1) && r1->xmin <= r2->xmax && r2->xmin <= r1->xmax && r1->ymin <= r2->ymax &&
           r2->ymin <= r1->ymax;
}

bool rectContainsPoint(const SRECT* r, const SPOINT* p) {
    return r->xmin <= p->x && p->x <= r->xmax && r->ymin <= p->y && p->y <= r->ymax;
}

bool rectContainsRect(const SRECT* outer, const SRECT* inner) {
    return outer->xmin <= inner->xmin && inner->xmax <= outer->xmax && outer->ymin <= inner->ymin &&
           inner->ymax <= outer->ymax;
}

bool rectEqualWithin(const SRECT* r1, const SRECT* r2, int32_t tolerance) {
    if (rectIsEmpty(r1)) {
        return rectIsEmpty(r2);
    }
    if (rectIsEmpty(r2)) {
        return false;
    }
    auto near = [tolerance](int32_t a, int32_t b) {
        const int64_t difference = static_cast<int64_t>(a) - b;
        return (difference < 0 ? -difference : difference) <= tolerance;
    };
    return near(r1->xmin, r2->xmin) && near(r1->xmax, r2->xmax) && near(r1->ymin, r2->ymin) &&
           near(r1->ymax, r2->ymax);
}

void rectRemap(const SRECT* srcRef, const SRECT* r, SRECT* out) {
    // All products are 32-bit; a 64-bit division of the wrapped product keeps
    // INT32_MIN / -1 defined (it wraps back to INT32_MIN).
    auto scaledOffset = [](int32_t extent, int32_t offset, int32_t divisor) {
        return truncateToInt32(static_cast<int64_t>(wrapMul(extent, offset)) / divisor);
    };
    const int32_t dw = wrapSub(out->xmax, out->xmin);
    const int32_t dh = wrapSub(out->ymax, out->ymin);
    const int32_t sw = srcRef->xmax == srcRef->xmin ? 1 : wrapSub(srcRef->xmax, srcRef->xmin);
    const int32_t sh = srcRef->ymax == srcRef->ymin ? 1 : wrapSub(srcRef->ymax, srcRef->ymin);
    const SRECT source = *r;  // r may be out
    const SRECT reference = *srcRef;
    out->xmin = wrapAdd(out->xmin, scaledOffset(dw, wrapSub(source.xmin, reference.xmin), sw));
    out->xmax = wrapAdd(out->xmax, scaledOffset(dw, wrapSub(source.xmax, reference.xmax), sw));
    out->ymin = wrapAdd(out->ymin, scaledOffset(dh, wrapSub(source.ymin, reference.ymin), sh));
    out->ymax = wrapAdd(out->ymax, scaledOffset(dh, wrapSub(source.ymax, reference.ymax), sh));
}

int32_t rectDistance(const SRECT* r1, const SRECT* r2) {
    const int32_t gx = gap(r1->xmin, r1->xmax, r2->xmin, r2->xmax);
    const int32_t gy = gap(r1->ymin, r1->ymax, r2->ymin, r2->ymax);
    return fixedVectorLength(gx, gy);
}

int32_t rectDiagonalLength(const SRECT* r) {
    return fixedVectorLength(wrapSub(r->xmax, r->xmin), wrapSub(r->ymax, r->ymin));
}
