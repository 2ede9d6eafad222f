// Double to 32-bit integer conversions that truncate toward zero and
// saturate: NaN gives 0 and values beyond the range give the nearest limit.
//
// The virtual machine's conversions (truncate with saturation) were made for a
// processor whose conversion instruction behaves this way. A plain C++ cast is
// undefined out of range (x86 answers INT_MIN), so every such conversion of
// the virtual machine goes through here; the player's conversions
// (player/foundation/numeric) build on it.
#pragma once

#include <cstdint>
#include <limits>

namespace tolvane {

constexpr int32_t saturatingDoubleToInt32(double value)
{
    if (value != value)
        return 0;
    if (value >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The unsigned form: negative values (and NaN) give 0.
constexpr uint32_t saturatingDoubleToUint32(double value)
{
    if (!(value > -1.0))
        return 0;
    if (value >= 4294967296.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

}  // namespace tolvane
