// Writes an 8-bit RGBA frame as a PNG file (for looking at test frames).
// When the media fixtures' PNG writer is present this becomes a call to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raster_test {

// rgba: height rows of width pixels, 4 bytes each. False when the file
// cannot be written.
bool writeFramePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgba);

}  // namespace raster_test
