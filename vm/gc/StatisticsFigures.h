// Units and clamping shared by the collector's statistics printers: figures
// are printed as unsigned 32-bit numbers, saturated rather than wrapped.
#pragma once

#include <cstdint>

namespace Krgc {

inline constexpr uint64_t kStatisticsMegabyte = 1024 * 1024;

constexpr unsigned statisticsPrintable(uint64_t value)
{
    return value > UINT32_MAX ? UINT32_MAX : static_cast<unsigned>(value);
}

}  // namespace Krgc
