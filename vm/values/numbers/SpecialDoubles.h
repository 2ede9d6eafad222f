// The special double values and the int32 test the number and date code
// shares.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvane {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Significant bits of a double, the hidden bit included (53).
inline constexpr int32_t kDoubleDigits = std::numeric_limits<double>::digits;

// Whether the double holds a whole number inside the int32 range.
inline bool isInt32(double value)
{
    return value >= INT32_MIN && value <= INT32_MAX && value == std::trunc(value);
}

}  // namespace tolvane
