// Premultiplied 8-byte pixels for comparing the vector forms of span
// operations with their scalar forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/software/RPixel.h"

namespace raster_test {

// The extremes first (every premultiplied pairing of the lane values 0, 1,
// 127, 128, 254 and 255), then runs of 64 opaque and 64 transparent pixels,
// then random premultiplied pixels up to count.
std::vector<RPixel> premultipliedPixels(size_t count, uint32_t seed);

// How many pixels premultipliedPixels puts before the runs.
size_t premultipliedExtremeCount();

}  // namespace raster_test
