#include "platform/util/SpanConversion.h"

#include <cstring>

const uint32_t ditherTable4x4[4][4] = {
    {0x070707, 0x000000, 0x050505, 0x010101},
    {0x020202, 0x060606, 0x040404, 0x030303},
    {0x040404, 0x030303, 0x070707, 0x020202},
    {0x000000, 0x060606, 0x010101, 0x050505},
};

namespace {

constexpr uint32_t kColourBytes = 0x00FFFFFF;
constexpr uint32_t kLowBits = 0x007F7F7F;
constexpr uint32_t kHighBits = 0x00808080;

// The byte-wise saturating sum of the three colour bytes of a and b.
inline uint32_t addSaturating3(uint32_t a, uint32_t b)
{
    a &= kColourBytes;
    b &= kColourBytes;
    const uint32_t sum = ((a & kLowBits) + (b & kLowBits)) ^ ((a ^ b) & kHighBits);
    const uint32_t carried = ((a & b) | ((a | b) & ~sum)) & kHighBits;
    return sum | ((carried >> 7) * 0xFF);
}

}  // namespace

uint16_t ditherTo15(uint32_t x, uint32_t ditherWord)
{
    // Red and blue in 16-bit lanes, green alone: the dithered sums cannot
    // carry out of their lanes, and (s >> 3) - (s >> 8) is min(s, 255) >> 3
    // for the sums up to 262 a dither value of at most 7 gives.
    const uint32_t redBlue = (x & 0x00FF00FF) + (ditherWord & 0x00FF00FF);
    const uint32_t green = ((x >> 8) & 0xFF) + (ditherWord & 0xFF);
    const uint32_t qRedBlue = ((redBlue >> 3) & 0x003F003F) - ((redBlue >> 8) & 0x00010001);
    const uint32_t qGreen = (green >> 3) - (green >> 8);
    return static_cast<uint16_t>(((qRedBlue >> 6) & 0x7C00) | (qGreen << 5) | (qRedBlue & 0x1F));
}

void convertRowXRGB32To15(SpanConversion* span)
{
    uint16_t* out = span->destination;
    const uint32_t* in = span->source;
    int32_t count = span->count;
    if (count <= 0)
        return;
    const uint32_t* dither = ditherTable4x4[span->row & 3];
    uint32_t column = static_cast<uint32_t>(span->column);
    if (reinterpret_cast<uintptr_t>(out) & 3) {
        *out++ = ditherTo15(*in++, dither[column & 3]);
        ++column;
        --count;
    }
    const uint32_t d0 = dither[column & 3];
    const uint32_t d1 = dither[(column + 1) & 3];
    const uint32_t d2 = dither[(column + 2) & 3];
    const uint32_t d3 = dither[(column + 3) & 3];
    for (; count >= 4; count -= 4) {
        const uint32_t first = uint32_t(ditherTo15(in[0], d0)) | (uint32_t(ditherTo15(in[1], d1)) << 16);
        const uint32_t second = uint32_t(ditherTo15(in[2], d2)) | (uint32_t(ditherTo15(in[3], d3)) << 16);
        // The earlier pixel in the low half: little-endian stores.
        std::memcpy(out, &first, sizeof first);
        std::memcpy(out + 2, &second, sizeof second);
        in += 4;
        out += 4;
    }
    for (int32_t k = 0; k < count; ++k)
        out[k] = ditherTo15(in[k], dither[(column + static_cast<uint32_t>(k)) & 3]);
}

void blendRowARGB32Over15(SpanConversion* span)
{
    uint16_t* out = span->destination;
    const uint32_t* in = span->source;
    const uint32_t* dither = ditherTable4x4[span->row & 3];
    uint32_t column = static_cast<uint32_t>(span->column);
    const int32_t count = span->count;
    for (int32_t k = 0; k < count; ++k, ++column) {
        const uint32_t source = in[k];
        const uint32_t alpha = source >> 24;
        if (alpha == 0)
            continue;
        uint32_t value = source;
        if (alpha != 255) {
            const uint32_t p = out[k];
            // The 5-bit channels as 8-bit ones (three low bits zero); red and
            // blue share one multiply, their products stay apart.
            const uint32_t redBlue = ((p & 0x7C00) << 9) | ((p & 0x001F) << 3);
            const uint32_t green = (p & 0x03E0) << 6;
            const uint32_t keep = 256 - alpha;
            const uint32_t scaled = (((redBlue * keep) >> 8) & 0x00FF00FF) | (((green * keep) >> 8) & 0x0000FF00);
            // Saturating: a source that is not premultiplied cannot carry
            // into the next channel.
            value = addSaturating3(source, scaled);
        }
        out[k] = ditherTo15(value, dither[column & 3]);
    }
}
