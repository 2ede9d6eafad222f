/*
 * Turns a format code into a converter object and copies one image into another through a small
 * buffer of canonical pixels. createConverter fixes the layout in template arguments, so
 * scalePixels needs no knowledge of formats and only pairs readRow with writeRow. A 4-4-4-4
 * destination calls back into addOrderedDither from its writeRow, which changes the buffer in
 * place.
 */
#include "render/gpu/renderer/PixelConverter.h"

#include <algorithm>

namespace {

constexpr uint8_t kOrderedDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

// The layout that calls this keeps the top four bits, so adding 0..15 first turns the lost bits
// into a pattern: 72 becomes 5 in the eight cells of 8 or more and 4 in the others. All four
// channels get the same offset, so a colour byte not above its alpha stays so. Saturation keeps
// 250 + 15 from wrapping.
void addOrderedDither(uint8_t* rgba, int32_t x, int32_t y, int32_t count) {
    const uint8_t* row = kOrderedDither[y & 3];
    for (int32_t i = 0; i < count; ++i, rgba += 4) {
        const uint32_t d = row[(x + i) & 3];
        for (int c = 0; c < 4; ++c) {
            rgba[c] = static_cast<uint8_t>(std::min<uint32_t>(255, rgba[c] + d));
        }
    }
}

PixelConverterDescription* createConverter(int32_t format, uint8_t* data, int32_t stride, int32_t width,
                                           int32_t height, const uint32_t* palette) {
    // Bit fields list shifts, then widths; whole-byte layouts list byte positions. Code 16, no
    // format, ends in the default, so callers must test for null.
    switch (format) {
    case 0:
        return new PixelConverterDescriptionIndexedLut<2, 1, 0, 3, 1, 3>(data, stride, width, height, palette);
    case 1:
        return new PixelConverterDescriptionIndexedLut<2, 1, 0, 3, 2, 2>(data, stride, width, height, palette);
    case 2:
        return new PixelConverterDescriptionIndexedLut<2, 1, 0, 3, 4, 1>(data, stride, width, height, palette);
    case 3:
        return new PixelConverterDescriptionIndexedLut<2, 1, 0, 3, 8, 0>(data, stride, width, height, palette);
    case 4:
        return new PixelConverterDescription16Bits<12, 8, 4, 0, 4, 4, 4, 4, 8>(data, stride, width, height);
    case 5:
    case 6:
        return new PixelConverterDescription16Bits<10, 5, 0, 15, 5, 5, 5, 1, 8>(data, stride, width, height);
    case 7:
        return new PixelConverterDescription16Bits<10, 5, 0, 15, 5, 5, 5, 0, 8>(data, stride, width, height);
    case 8:
        return new PixelConverterDescription16Bits<11, 5, 0, 0, 5, 6, 5, 0, 8>(data, stride, width, height);
    case 9:
        return new PixelConverterDescriptionInt<0, 1, 2, -1, 3, unsigned char>(data, stride, width, height);
    case 10:
        return new PixelConverterDescriptionInt<2, 1, 0, -1, 4, unsigned char>(data, stride, width, height);
    case 11:
    case 12:
        return new PixelConverterDescriptionInt<2, 1, 0, 3, 4, unsigned char>(data, stride, width, height);
    case 13:
        return new PixelConverterDescriptionInt<0, 1, 2, -1, 4, unsigned char>(data, stride, width, height);
    case 14:
        return new PixelConverterDescriptionRSingle<unsigned char>(data, stride, width, height);
    case 15:
        return new PixelConverterDescriptionInt<0, 1, 2, 3, 4, unsigned char>(data, stride, width, height);
    default:
        return nullptr;
    }
}

bool scalePixels(const PixelConverterDescription& source, PixelConverterDescription& destination) {
    const int32_t sw = source.width();
    const int32_t sh = source.height();
    const int32_t dw = destination.width();
    const int32_t dh = destination.height();
    // An empty image counts as done; this must precede the divisions below.
    if (dh <= 0 || dw <= 0 || sw <= 0 || sh <= 0) {
        return true;
    }
    // Steps round down: 300 pixels into 200 give 384, so columns 0, 1, 2 read 0, 1, 3. The product
    // is 64-bit because a width of 8388608 times 256 overflows 32 bits.
    const int64_t xStep = (int64_t{sw} * 256) / dw;
    const int64_t yStep = (int64_t{sh} * 256) / dh;
    constexpr int32_t kRun = 256;
    uint8_t run[kRun * 4];
    int64_t yAccumulated = 0;
    for (int32_t y = 0; y < dh; ++y, yAccumulated += yStep) {
        const auto sy = static_cast<int32_t>(std::min<int64_t>(yAccumulated >> 8, sh - 1));
        if (sw == dw) {
            for (int32_t x = 0; x < dw; x += kRun) {
                const int32_t n = std::min(kRun, dw - x);
                source.readRow(x, sy, run, n);
                destination.writeRow(x, y, run, n);
            }
        } else {
            // Set once per row, outside the run loop, so that sampling continues across runs.
            int64_t xAccumulated = 0;
            for (int32_t x = 0; x < dw; x += kRun) {
                const int32_t n = std::min(kRun, dw - x);
                for (int32_t i = 0; i < n; ++i, xAccumulated += xStep) {
                    const auto sx = static_cast<int32_t>(std::min<int64_t>(xAccumulated >> 8, sw - 1));
                    source.readRow(sx, sy, run + i * 4, 1);
                }
                destination.writeRow(x, y, run, n);
            }
        }
    }
    return true;
}

// Alpha is not multiplied in: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void colorToFloats(uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}
