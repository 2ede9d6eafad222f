// The 32-to-16-bit row converter of the image readers: 0xAARRGGBB pixels to
// the x555 words of bitmap kind 4 (bits 14-10 red, 9-5 green, 4-0 blue, bit
// 15 clear), each channel truncated to its top five bits. The row and the
// first x name the place of the pixels in the image; the conversion does not
// depend on them.
#pragma once

#include <cstdint>

void convertRowTo16(int32_t row, int32_t firstX, int32_t count, const uint32_t* source, uint16_t* destination);

constexpr uint16_t rgb555Of(uint32_t argb) {
    return static_cast<uint16_t>(((argb >> 19) & 0x1F) << 10 | ((argb >> 11) & 0x1F) << 5 | ((argb >> 3) & 0x1F));
}

static_assert(rgb555Of(0xFFFF0000u) == 0x7C00 && rgb555Of(0xFF00FF00u) == 0x03E0 && rgb555Of(0xFF0000FFu) == 0x001F);
