#include "text/services/fonts/cff/tykBounds.h"

#include <algorithm>
#include <cstdlib>

#include "text/services/fonts/cff/tykCffTransform.h"
#include "text/services/tykFixed.h"

namespace tyk {

namespace {

// How far p reaches towards tracker k's extreme (larger is further).
std::int64_t reach(std::int32_t k, tykPathPoint p)
{
    switch (k) {
    case 0: return -std::int64_t(p.x);
    case 1: return -std::int64_t(p.y);
    case 2: return p.x;
    default: return p.y;
    }
}

constexpr std::int64_t tykReachNone = INT64_MIN;

void widen(tykBoundsAccumulator* b, tykPathPoint p)
{
    b->xMin = std::min(b->xMin, p.x);
    b->yMin = std::min(b->yMin, p.y);
    b->xMax = std::max(b->xMax, p.x);
    b->yMax = std::max(b->yMax, p.y);
}

bool same(tykPathPoint a, tykPathPoint b) { return a.x == b.x && a.y == b.y; }

// A vertex strictly beyond the tracker's extreme becomes it, its turn not yet
// known; true when that happened.
bool extend(tykBoundsTracker* t, std::int64_t r, tykPathPoint p)
{
    if (r <= t->key)
        return false;
    t->key = r;
    t->extreme = p;
    t->sign = 0;
    t->turn = 0;
    return true;
}

} // namespace

void tykBoundsInit(tykBoundsAccumulator* bounds, bool precise)
{
    *bounds = tykBoundsAccumulator{};
    bounds->xMin = bounds->yMin = INT32_MAX;
    bounds->xMax = bounds->yMax = INT32_MIN;
    for (tykBoundsTracker& t : bounds->trackers)
        t.key = tykReachNone;
    bounds->accumulate = precise ? tykBoundsAddPrecise : tykBoundsAddSimple;
}

void tykBoundsAddSimple(tykBoundsAccumulator* bounds, tykPathPoint from, tykPathPoint to)
{
    widen(bounds, from);
    widen(bounds, to);
}

void tykBoundsTurn(tykBoundsTracker* tracker, tykPathPoint a, tykPathPoint b, tykPathPoint c)
{
    // Differences of 16.16 values take 33 bits, their products 66: the cross
    // product is formed in 128 bits and its magnitude kept saturated.
    const __int128 cross = __int128(std::int64_t(c.y) - b.y) * (std::int64_t(b.x) - a.x) -
                           __int128(std::int64_t(c.x) - b.x) * (std::int64_t(b.y) - a.y);
    if (cross == 0)
        return;
    const __int128 mag = cross < 0 ? -cross : cross;
    const std::int64_t magnitude = mag > INT64_MAX ? INT64_MAX : std::int64_t(mag);
    if (magnitude > tracker->turn || tracker->sign == 0) {
        tracker->turn = magnitude;
        tracker->sign = cross < 0 ? -1 : 1;
    }
}

void tykBoundsAddPrecise(tykBoundsAccumulator* bounds, tykPathPoint from, tykPathPoint to)
{
    widen(bounds, from);
    widen(bounds, to);
    if (same(from, to))
        return;  // no direction to turn from or to
    if (!bounds->started) {
        // The contour's first point: a candidate whose turn waits for the
        // segment that closes the contour.
        bounds->started = 1;
        bounds->contourStart = from;
        for (std::int32_t k = 0; k < 4; ++k) {
            tykBoundsTracker& t = bounds->trackers[k];
            const std::int64_t r = reach(k, from);
            extend(&t, r, from);
            t.vertexSeen = r == t.key;
            t.after = to;
        }
    } else {
        for (std::int32_t k = 0; k < 4; ++k) {
            tykBoundsTracker& t = bounds->trackers[k];
            const std::int64_t r = reach(k, from);
            if (extend(&t, r, from))
                t.vertexSeen = 0;  // the first point no longer lies on the extreme
            if (r == t.key) {
                t.previous = bounds->previous;
                tykBoundsTurn(&t, bounds->previous, from, to);
            }
        }
    }
    bounds->previous = from;
    if (same(to, bounds->contourStart)) {
        for (std::int32_t k = 0; k < 4; ++k) {
            tykBoundsTracker& t = bounds->trackers[k];
            if (t.vertexSeen && reach(k, to) == t.key)
                tykBoundsTurn(&t, from, to, t.after);
        }
        // A contour that goes on after returning to its start turns there
        // again; the next segment starts a fresh first point.
        bounds->started = 0;
    }
}

void tykBoundsNewContour(tykBoundsAccumulator* bounds)
{
    for (tykBoundsTracker& t : bounds->trackers)
        t.vertexSeen = 0;
    bounds->started = 0;
}

std::int32_t tykBoundsOrientation(const tykBoundsAccumulator* bounds)
{
    std::int32_t sum = 0;
    for (const tykBoundsTracker& t : bounds->trackers)
        sum += t.sign;
    return sum > 0 ? 1 : sum < 0 ? -1 : 0;
}

bool tykMatrixMirrors(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    return std::int64_t(d) * a - std::int64_t(c) * b < 0;
}

void tykQuadToCubic(tykPathPoint p0, tykPathPoint control, tykPathPoint p3, tykPathPoint* c1, tykPathPoint* c2)
{
    const std::int32_t three = 3 * tykFixed1;
    auto third = [&](std::int32_t from, std::int32_t via) {
        return tykCffSaturate(std::int64_t(via) +
                              tykFixedDiv16(tykCffSaturate(std::int64_t(from) - via), three));
    };
    *c1 = {third(p0.x, control.x), third(p0.y, control.y)};
    *c2 = {third(p3.x, control.x), third(p3.y, control.y)};
}

std::int32_t tykCubicQuadCount(std::uint32_t e)
{
    // The smallest n with 10 n^3 >= e, up to 15.
    static const std::uint32_t limits[] = {1,    80,    270,   640,   1250,  2160,  3430, 5120,
                                           7290, 10000, 13310, 17280, 21970, 27440, 65535};
    for (std::int32_t n = 1; n <= 15; ++n)
        if (e <= limits[n - 1])
            return n;
    return 15;
}

namespace {

// 16.16 product of 64-bit values, rounded half up (the operands here stay
// below 2^40, so the product fits).
std::int64_t mul64(std::int64_t a, std::int64_t b) { return (a * b + 0x8000) >> 16; }

} // namespace

void tykCubicToQuads(tykPathPoint p0, tykPathPoint p1, tykPathPoint p2, tykPathPoint p3,
                     void (*emit)(void* context, const tykPathElement* quadratic), void* context)
{
    // Power form per axis: x(t) = ((a t + b) t + c) t + p0.
    const std::int64_t ax = std::int64_t(p3.x) + 3 * std::int64_t(p1.x) - p0.x - 3 * std::int64_t(p2.x);
    const std::int64_t ay = std::int64_t(p3.y) + 3 * std::int64_t(p1.y) - p0.y - 3 * std::int64_t(p2.y);
    const std::int64_t bx = 3 * (std::int64_t(p0.x) - 2 * std::int64_t(p1.x) + p2.x);
    const std::int64_t by = 3 * (std::int64_t(p0.y) - 2 * std::int64_t(p1.y) + p2.y);
    const std::int64_t cx = 3 * (std::int64_t(p1.x) - p0.x);
    const std::int64_t cy = 3 * (std::int64_t(p1.y) - p0.y);

    const std::int64_t largest = std::max(std::llabs(ax), std::llabs(ay));
    const std::uint64_t e = std::uint64_t(largest + 0xFFFF) >> 16;
    const std::int32_t n = tykCubicQuadCount(e > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(e));
    const std::int64_t dt = (std::int64_t(tykFixed1) + n / 2) / n;

    // Positions carried as halves, tangents (per step) as quarters, each
    // divided rounding toward zero.
    std::int64_t halfX = p0.x / 2, halfY = p0.y / 2;
    std::int64_t quarterX = mul64(cx, dt) / 4, quarterY = mul64(cy, dt) / 4;
    tykPathElement q{};
    q.kind = tykPathQuadratic;
    q.pt0 = p0;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int64_t t = k == n ? tykFixed1 : k * dt;
        const std::int64_t x = mul64(mul64(mul64(ax, t) + bx, t) + cx, t) + p0.x;
        const std::int64_t y = mul64(mul64(mul64(ay, t) + by, t) + cy, t) + p0.y;
        const std::int64_t t2 = mul64(t, t);
        const std::int64_t sx = mul64(3 * mul64(ax, t2) + 2 * mul64(bx, t) + cx, dt);
        const std::int64_t sy = mul64(3 * mul64(ay, t2) + 2 * mul64(by, t) + cy, dt);
        const std::int64_t nextHalfX = x / 2, nextHalfY = y / 2;
        const std::int64_t nextQuarterX = sx / 4, nextQuarterY = sy / 4;
        q.pt1 = {tykCffSaturate(halfX + nextHalfX + quarterX - nextQuarterX),
                 tykCffSaturate(halfY + nextHalfY + quarterY - nextQuarterY)};
        q.pt2 = k == n ? p3 : tykPathPoint{tykCffSaturate(2 * nextHalfX), tykCffSaturate(2 * nextHalfY)};
        emit(context, &q);
        q.pt0 = q.pt2;
        halfX = q.pt2.x / 2;
        halfY = q.pt2.y / 2;
        quarterX = nextQuarterX;
        quarterY = nextQuarterY;
    }
}

} // namespace tyk
