#include "player/foundation/geometry/SPOINT.h"

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/FixedTrig.h"

int32_t pointApproxDistance(const SPOINT* p, const SPOINT* q) {
    const int64_t dx = p->x > q->x ? int64_t{p->x} - q->x : int64_t{q->x} - p->x;
    const int64_t dy = p->y > q->y ? int64_t{p->y} - q->y : int64_t{q->y} - p->y;
    const int64_t minor = dx < dy ? dx : dy;
    return truncateToInt32(dx + dy - (minor >> 1));
}

int32_t pointDistance(const SPOINT* p, const SPOINT* q) {
    return fixedVectorLength(wrapSub(p->x, q->x), wrapSub(p->y, q->y));
}

int32_t pointAngle(const SPOINT* p, const SPOINT* q) {
    return fixedAtan2Deg(wrapSub(p->y, q->y), wrapSub(p->x, q->x), kFixedFracBits, kFixedFracBits);
}

void pointFromPolar(SPOINT* out, int32_t radius, int32_t angle, const SPOINT* center) {
    const int32_t cosine = fixedCosDeg(angle, kFixedFracBits, kFixedFracBits);
    const int32_t sine = fixedSinDeg(angle, kFixedFracBits, kFixedFracBits);
    const SPOINT c = *center;  // out may be the center
    out->x = wrapAdd(fixedMul(radius, cosine), c.x);
    out->y = wrapAdd(fixedMul(radius, sine), c.y);
}
