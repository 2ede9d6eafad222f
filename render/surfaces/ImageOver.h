// Source over of premultiplied ARGB pixels (one word a pixel), the way a
// cached image is composited onto its target: each channel becomes
// sc + round(dc * (255 - sa) / 255), at most 255. A clear source pixel
// leaves the destination as it is and an opaque one replaces it.
#pragma once

#include <algorithm>
#include <cstdint>

// One pixel. t / 255 == (t + 1 + (t >> 8)) >> 8 for every t below 65535,
// and t = dc * keep + 127 stays below 65153.
inline uint32_t overPixel(uint32_t s, uint32_t d)
{
    const uint32_t keep = 255 - (s >> 24);
    auto over = [keep](uint32_t sc, uint32_t dc) {
        const uint32_t t = dc * keep + 127;
        return std::min<uint32_t>(sc + ((t + 1 + (t >> 8)) >> 8), 255);
    };
    return over(s >> 24, d >> 24) << 24 | over((s >> 16) & 0xFF, (d >> 16) & 0xFF) << 16 |
           over((s >> 8) & 0xFF, (d >> 8) & 0xFF) << 8 | over(s & 0xFF, d & 0xFF);
}

// A row of count pixels of in over out. setBits (0, or 0xFF000000 onto a
// target without alpha) are set in every pixel a source pixel with alpha
// lands on; the others are left alone.
void overRow(const uint32_t* in, uint32_t* out, int32_t count, uint32_t setBits);
