#pragma once

// zlib streams (the format of CWS movie bodies, lossless bitmap data, alpha
// planes and PNG image data) made with compress2. Every return code is
// checked; a failure throws std::runtime_error.

#include <cstdint>
#include <span>
#include <vector>

namespace mediatest {

std::vector<uint8_t> zlibCompress(std::span<const uint8_t> data, int level = 9);

}  // namespace mediatest
