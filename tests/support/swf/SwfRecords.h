#pragma once

// The bit-packed records of the SWF format: RECT, MATRIX, CXFORM and
// CXFORMWITHALPHA, and the RGB and RGBA colours. Widths and flags are minimal
// (or chosen from the values) by default; every one can be forced, within
// what the record can express.

#include "tests/support/swf/SwfBitWriter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace swftest {

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
};

struct Rgba {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0xFF;
};

// In twips (1/20 pixel).
struct Rect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    // The field width (0 to 31); by default the smallest that holds all four.
    std::optional<unsigned> bits{};
};

struct Matrix {
    int32_t scaleX = 0x10000, scaleY = 0x10000;  // 16.16
    int32_t rotateSkew0 = 0, rotateSkew1 = 0;    // 16.16
    int32_t translateX = 0, translateY = 0;      // twips
    // By default HasScale is set when a scale is not 1.0 and HasRotate when a
    // skew is not 0; forcing a flag off drops its values.
    std::optional<bool> hasScale, hasRotate;
    // Field widths; by default the smallest that holds the values.
    std::optional<unsigned> scaleBits, rotateBits, translateBits;

    static Matrix translation(int32_t x, int32_t y);
    static Matrix scaling(double x, double y);
};

struct ColorTransform {
    int16_t redMult = 256, greenMult = 256, blueMult = 256, alphaMult = 256;  // 8.8
    int16_t redAdd = 0, greenAdd = 0, blueAdd = 0, alphaAdd = 0;
    // By default HasMultTerms is set when a multiplier that the record carries
    // is not 256 and HasAddTerms when an addend is not 0.
    std::optional<bool> hasMult, hasAdd;
    std::optional<unsigned> bits;  // the field width (0 to 15)
};

void writeRgb(SwfBitWriter& w, Rgb color);
void writeRgba(SwfBitWriter& w, Rgba color);
void writeRect(SwfBitWriter& w, const Rect& rect);
void writeMatrix(SwfBitWriter& w, const Matrix& matrix);
// CXFORM (withAlpha false: the alpha terms are neither written nor looked at)
// or CXFORMWITHALPHA.
void writeColorTransform(SwfBitWriter& w, const ColorTransform& transform, bool withAlpha);

// The records alone, flushed to whole bytes.
std::vector<uint8_t> rectBytes(const Rect& rect);
std::vector<uint8_t> matrixBytes(const Matrix& matrix);
std::vector<uint8_t> colorTransformBytes(const ColorTransform& transform, bool withAlpha);

}  // namespace swftest
