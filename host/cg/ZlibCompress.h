// One zlib stream made of some bytes, as compress2 makes it: PNG image data
// here, and the compressed SWF bodies and bitmap data of the tests' builders.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Throws std::runtime_error when zlib fails (a level outside -1 to 9).
std::vector<uint8_t> zlibCompress(std::span<const uint8_t> data, int level = 9);

}  // namespace host
