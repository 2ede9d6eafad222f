// The integer point (twips in the display list, pixels in bitmap code) and
// the point operations.
#pragma once

#include <cstdint>

struct SPOINT {
    int32_t x;
    int32_t y;

    friend constexpr bool operator==(const SPOINT&, const SPOINT&) = default;
};

// |dx| + |dy| - min(|dx|, |dy|) / 2: a cheap estimate of the distance.
int32_t pointApproxDistance(const SPOINT* p, const SPOINT* q);

// The distance from q to p by fixedVectorLength.
int32_t pointDistance(const SPOINT* p, const SPOINT* q);

// The direction from q to p in 16.16 degrees (-180 exclusive to 180).
int32_t pointAngle(const SPOINT* p, const SPOINT* q);

// The point at radius and angle (16.16 degrees) from center.
void pointFromPolar(SPOINT* out, int32_t radius, int32_t angle, const SPOINT* center);
