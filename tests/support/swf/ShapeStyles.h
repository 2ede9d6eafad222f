#pragma once

// Fill and line styles of shapes and morph shapes, and the style arrays that
// start a shape and every new-style group. The shape version (1 to 4, the
// DefineShape that holds them) decides what is written: RGB colours up to
// version 2, RGBA from version 3, LINESTYLE2 in version 4. Morph styles carry
// a start and an end value of everything and are always RGBA.

#include "tests/support/swf/SwfRecords.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace swftest {

enum FillType : uint8_t {
    kSolidFill = 0x00,
    kLinearGradient = 0x10,
    kRadialGradient = 0x12,
    kFocalRadialGradient = 0x13,
    kRepeatingBitmap = 0x40,
    kClippedBitmap = 0x41,
    kRepeatingBitmapNoSmoothing = 0x42,
    kClippedBitmapNoSmoothing = 0x43,
};

bool isGradientFill(uint8_t type);
bool isBitmapFill(uint8_t type);

struct GradientStop {
    uint8_t ratio = 0;
    Rgba color;
};

struct FillStyle {
    uint8_t type = kSolidFill;
    Rgba color;                       // solid fills
    Matrix matrix;                    // gradient or bitmap matrix
    std::vector<GradientStop> stops;  // gradients (at most 15)
    uint8_t spreadMode = 0;           // 0 pad, 1 reflect, 2 repeat
    uint8_t interpolationMode = 0;    // 0 normal RGB, 1 linear RGB
    int16_t focalPoint = 0;           // 8.8, focal gradients
    uint16_t bitmapId = 0xFFFF;       // bitmap fills

    static FillStyle solid(Rgba color);
    static FillStyle linear(const Matrix& matrix, std::vector<GradientStop> stops);
    static FillStyle radial(const Matrix& matrix, std::vector<GradientStop> stops);
    static FillStyle focal(const Matrix& matrix, std::vector<GradientStop> stops, double focalPoint);
    static FillStyle bitmap(uint8_t type, uint16_t bitmapId, const Matrix& matrix);
};

enum LineCap : uint8_t { kRoundCap = 0, kNoCap = 1, kSquareCap = 2 };
enum LineJoin : uint8_t { kRoundJoin = 0, kBevelJoin = 1, kMiterJoin = 2 };

// The LINESTYLE2 part that plain and morph line styles share.
struct LineStyle2Flags {
    uint8_t startCap = kRoundCap, endCap = kRoundCap;
    uint8_t join = kRoundJoin;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    uint16_t miterLimit = 0x0300;  // 8.8, written for miter joins only
};

struct LineStyle {
    uint16_t width = 20;  // twips
    Rgba color;
    LineStyle2Flags flags;           // shape version 4
    std::optional<FillStyle> fill;   // shape version 4: HasFillFlag and the fill in place of the colour
};

struct ShapeStyles {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    // 0xFF and a 16-bit count even for fewer than 255 styles.
    bool extendedFillCount = false, extendedLineCount = false;
    // The index widths after the arrays; by default the smallest that hold the counts.
    std::optional<unsigned> fillBits, lineBits;
};

struct MorphGradientStop {
    uint8_t startRatio = 0;
    Rgba startColor;
    uint8_t endRatio = 0;
    Rgba endColor;
};

struct MorphFillStyle {
    uint8_t type = kSolidFill;
    Rgba startColor, endColor;
    Matrix startMatrix, endMatrix;
    std::vector<MorphGradientStop> stops;
    uint8_t spreadMode = 0, interpolationMode = 0;
    int16_t startFocalPoint = 0, endFocalPoint = 0;  // focal gradients
    uint16_t bitmapId = 0xFFFF;
};

struct MorphLineStyle {
    uint16_t startWidth = 20, endWidth = 20;
    Rgba startColor, endColor;
    LineStyle2Flags flags;                // DefineMorphShape2
    std::optional<MorphFillStyle> fill;  // DefineMorphShape2
};

struct MorphStyles {
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    bool extendedFillCount = false, extendedLineCount = false;
};

void writeFillStyle(SwfBitWriter& w, const FillStyle& fill, int shapeVersion);
void writeLineStyle(SwfBitWriter& w, const LineStyle& line, int shapeVersion);
// FILLSTYLEARRAY and LINESTYLEARRAY, without the index widths.
void writeStyleArrays(SwfBitWriter& w, const ShapeStyles& styles, int shapeVersion);

void writeMorphFillStyle(SwfBitWriter& w, const MorphFillStyle& fill);
// morphVersion 1: MORPHLINESTYLE; 2: MORPHLINESTYLE2.
void writeMorphLineStyle(SwfBitWriter& w, const MorphLineStyle& line, int morphVersion);
void writeMorphStyleArrays(SwfBitWriter& w, const MorphStyles& styles, int morphVersion);

}  // namespace swftest
