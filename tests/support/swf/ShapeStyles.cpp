/*
 * Turns style structures into the bytes of SWF fill and line style arrays, for plain and for morph
 * shapes. An array writer puts out a count and then each style, and the type byte of a fill
 * decides which fields follow it. Line styles can contain a fill and then call the fill writer
 * again. The shape or morph version is handed down from the caller, and fields the chosen form has
 * no room for are left out silently. Counts that do not fit their field throw.
 */
#include "tests/support/swf/ShapeStyles.h"

#include <stdexcept>

namespace swftest {

namespace {

constexpr size_t kMaxGradientStops = 15;
constexpr uint8_t kExtendedCount = 0xFF;
constexpr int kFirstRgbaShape = 3;
constexpr int kLineStyle2Shape = 4;

void writeColor(SwfBitWriter& w, Rgba color, int shapeVersion)
{
    // Below version 3 the alpha value is dropped, so a half-transparent colour is written like an
    // opaque one.
    if (shapeVersion >= kFirstRgbaShape)
        writeRgba(w, color);
    else
        writeRgb(w, {color.red, color.green, color.blue});
}

// Spread mode, interpolation mode and the number of records in one byte.
void writeGradientHeader(SwfBitWriter& w, uint8_t spread, uint8_t interpolation, size_t stops)
{
    // The count has only 4 bits. The fill type and matrices are already in the writer when this
    // throws, so its data is not usable afterwards.
    if (stops > kMaxGradientStops)
        throw std::out_of_range("a gradient holds at most 15 records");
    // Spread 1, interpolation 0 and 3 records give the bits 01 00 0011, or 0x43.
    w.ub(spread, 2);
    w.ub(interpolation, 2);
    w.ub(static_cast<uint32_t>(stops), 4);
}

void writeStyleCount(SwfBitWriter& w, size_t count, bool extended)
{
    if (count > 0xFFFF)
        throw std::out_of_range("more than 65535 styles");
    // 0xFF in the count byte announces a 16-bit count, so 255 itself needs the long form: 254
    // styles take one byte, 255 take three.
    if (extended || count >= kExtendedCount) {
        w.u8(kExtendedCount);
        w.u16(static_cast<uint16_t>(count));
    } else {
        w.u8(static_cast<uint8_t>(count));
    }
}

// The fields fill exactly two bytes, including the five reserved zero bits. A miter join adds the
// 16-bit limit, and a reader expects it for that join alone.
void writeLineStyle2Flags(SwfBitWriter& w, const LineStyle2Flags& f, bool hasFill)
{
    w.ub(f.startCap, 2);
    w.ub(f.join, 2);
    w.bit(hasFill);
    w.bit(f.noHScale);
    w.bit(f.noVScale);
    w.bit(f.pixelHinting);
    w.ub(0, 5);
    w.bit(f.noClose);
    w.ub(f.endCap, 2);
    if (f.join == kMiterJoin)
        w.u16(f.miterLimit);
}

}  // namespace

bool isGradientFill(uint8_t type)
{
    // This bit is set in 0x10, 0x12 and 0x13 and clear in the solid and bitmap types. The writers
    // test it before the bitmap bit, so a type with both is written as a gradient.
    return (type & 0x10) != 0;
}

bool isBitmapFill(uint8_t type)
{
    return (type & 0x40) != 0;
}

FillStyle FillStyle::solid(Rgba color)
{
    FillStyle f;
    f.color = color;
    return f;
}

FillStyle FillStyle::linear(const Matrix& matrix, std::vector<GradientStop> stops)
{
    FillStyle f;
    f.type = kLinearGradient;
    f.matrix = matrix;
    f.stops = std::move(stops);
    return f;
}

FillStyle FillStyle::radial(const Matrix& matrix, std::vector<GradientStop> stops)
{
    FillStyle f = linear(matrix, std::move(stops));
    f.type = kRadialGradient;
    return f;
}

// The focal point is turned into 8.8 fixed point, so 0.5 is stored as 128.
FillStyle FillStyle::focal(const Matrix& matrix, std::vector<GradientStop> stops, double focalPoint)
{
    FillStyle f = linear(matrix, std::move(stops));
    f.type = kFocalRadialGradient;
    f.focalPoint = toFixed8(focalPoint);
    return f;
}

// The type is stored as given. It needs the bitmap bit, or writeFillStyle will not write the id
// and matrix.
FillStyle FillStyle::bitmap(uint8_t type, uint16_t bitmapId, const Matrix& matrix)
{
    FillStyle f;
    f.type = type;
    f.bitmapId = bitmapId;
    f.matrix = matrix;
    return f;
}

void writeFillStyle(SwfBitWriter& w, const FillStyle& fill, int shapeVersion)
{
    w.u8(fill.type);
    if (isGradientFill(fill.type)) {
        writeMatrix(w, fill.matrix);
        writeGradientHeader(w, fill.spreadMode, fill.interpolationMode, fill.stops.size());
        for (const auto& stop : fill.stops) {
            w.u8(stop.ratio);
            writeColor(w, stop.color, shapeVersion);
        }
        // The focal point follows the gradient records and exists for this type only; written for
        // another gradient, it would shift everything after it.
        if (fill.type == kFocalRadialGradient)
            w.s16(fill.focalPoint);
    } else if (isBitmapFill(fill.type)) {
        w.u16(fill.bitmapId);
        writeMatrix(w, fill.matrix);
    } else {
        writeColor(w, fill.color, shapeVersion);
    }
}

void writeLineStyle(SwfBitWriter& w, const LineStyle& line, int shapeVersion)
{
    w.u16(line.width);
    // Before version 4 a line has just a width and a colour; its flags and fill are ignored.
    if (shapeVersion < kLineStyle2Shape) {
        writeColor(w, line.color, shapeVersion);
        return;
    }
    // The fill bit comes from the same optional that selects the branch below, so the bit and the
    // data after it always agree.
    writeLineStyle2Flags(w, line.flags, line.fill.has_value());
    if (line.fill)
        writeFillStyle(w, *line.fill, shapeVersion);
    else
        writeRgba(w, line.color);
}

// Both counts are written even when a list is empty, since the line array follows the fill array
// directly.
void writeStyleArrays(SwfBitWriter& w, const ShapeStyles& styles, int shapeVersion)
{
    writeStyleCount(w, styles.fills.size(), styles.extendedFillCount);
    for (const auto& fill : styles.fills)
        writeFillStyle(w, fill, shapeVersion);
    writeStyleCount(w, styles.lines.size(), styles.extendedLineCount);
    for (const auto& line : styles.lines)
        writeLineStyle(w, line, shapeVersion);
}

void writeMorphFillStyle(SwfBitWriter& w, const MorphFillStyle& fill)
{
    w.u8(fill.type);
    if (isGradientFill(fill.type)) {
        writeMatrix(w, fill.startMatrix);
        writeMatrix(w, fill.endMatrix);
        writeGradientHeader(w, fill.spreadMode, fill.interpolationMode, fill.stops.size());
        // One count covers both ends of the morph: each record pairs a start ratio and colour with
        // an end ratio and colour.
        for (const auto& stop : fill.stops) {
            w.u8(stop.startRatio);
            writeRgba(w, stop.startColor);
            w.u8(stop.endRatio);
            writeRgba(w, stop.endColor);
        }
        if (fill.type == kFocalRadialGradient) {
            w.s16(fill.startFocalPoint);
            w.s16(fill.endFocalPoint);
        }
    } else if (isBitmapFill(fill.type)) {
        w.u16(fill.bitmapId);
        writeMatrix(w, fill.startMatrix);
        writeMatrix(w, fill.endMatrix);
    } else {
        writeRgba(w, fill.startColor);
        writeRgba(w, fill.endColor);
    }
}

void writeMorphLineStyle(SwfBitWriter& w, const MorphLineStyle& line, int morphVersion)
{
    w.u16(line.startWidth);
    w.u16(line.endWidth);
    // Version 1 ignores the flags and the fill and goes straight to the two colours.
    if (morphVersion >= 2) {
        writeLineStyle2Flags(w, line.flags, line.fill.has_value());
        if (line.fill) {
            writeMorphFillStyle(w, *line.fill);
            // The fill takes the place of both colours, so they must not follow it.
            return;
        }
    }
    writeRgba(w, line.startColor);
    writeRgba(w, line.endColor);
}

// No index widths are written here, and MorphStyles has no fields for them. They belong to the
// start of the edge records, where ShapeRecordWriter::indexBits writes them.
void writeMorphStyleArrays(SwfBitWriter& w, const MorphStyles& styles, int morphVersion)
{
    writeStyleCount(w, styles.fills.size(), styles.extendedFillCount);
    for (const auto& fill : styles.fills)
        writeMorphFillStyle(w, fill);
    writeStyleCount(w, styles.lines.size(), styles.extendedLineCount);
    for (const auto& line : styles.lines)
        writeMorphLineStyle(w, line, morphVersion);
}

}  // namespace swftest
