// A point in single precision.
#pragma once

struct FloatPoint {
    float x;
    float y;

    friend constexpr bool operator==(const FloatPoint&, const FloatPoint&) = default;
};
