// The quarter-degree sine table of the fixed-point trigonometry.
//
// Entry i is sin(i/4 degrees) x 2^31 rounded toward zero, for i from 0 to 511
// (0 to 127.75 degrees); entry 360 (90 degrees) is exactly 2^31. The lookups
// read entries 0 to 361 only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kFixedSineTableSize = 512;

extern const std::array<uint32_t, kFixedSineTableSize> gFixedSineTable;
