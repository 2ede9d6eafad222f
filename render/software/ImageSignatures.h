// The first bytes that tell image data apart: the PNG signature and the two
// GIF signatures (exact, case included). Movie intake sniffs loaded data and
// the bitmap decoder classifies image data inside JPEG-family tags with them.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

inline bool isPngSignature(const uint8_t* data, int64_t length) {
    return length >= 8 && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

inline bool isGifSignature(const uint8_t* data, int64_t length) {
    return length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}
