// Not-a-number and the infinities under the names the value tests use. Test
// sources bring them in with using-declarations, which may repeat, so that the
// sources of one test program can be compiled together.
#pragma once

#include <limits>

namespace special_doubles {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kNaNValue = kNaN;
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kInfinity = kInf;

}  // namespace special_doubles
