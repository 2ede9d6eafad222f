/*
 * Packs the SWF records bit by bit, following one pattern: find the smallest width that holds the
 * values, let a forced width replace it, check it against the record's count field, then write the
 * count and the fields. The rectangle, matrix and colour transform writers flush before and after
 * themselves, so each record starts and ends on a byte boundary. The functions that return bytes
 * run the same writers on a fresh SwfBitWriter.
 */
#include "tests/support/swf/SwfRecords.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace swftest {

namespace {

constexpr unsigned kRectWidthBits = 5;
constexpr unsigned kMatrixWidthBits = 5;
constexpr unsigned kCxformWidthBits = 4;

unsigned widestOf(std::initializer_list<int32_t> values)
{
    unsigned width = 0;
    for (int32_t v : values)
        width = std::max(width, SwfBitWriter::signedBits(v));
    return width;
}

// Only the count field is checked: with 5 bits, 31 passes and 32 throws. A forced width too narrow
// for the values is not noticed here.
unsigned chosenWidth(std::optional<unsigned> forced, unsigned minimal, unsigned widthBits)
{
    const unsigned width = forced.value_or(minimal);
    if (width >= (1u << widthBits))
        throw std::out_of_range("field width does not fit its count field");
    return width;
}

void writeSignedFields(SwfBitWriter& w, unsigned width, std::initializer_list<int32_t> values)
{
    for (int32_t v : values)
        w.sb(v, width);
}

}  // namespace

Matrix Matrix::translation(int32_t x, int32_t y)
{
    Matrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

Matrix Matrix::scaling(double x, double y)
{
    Matrix m;
    m.scaleX = toFixed16(x);
    m.scaleY = toFixed16(y);
    return m;
}

void writeRgb(SwfBitWriter& w, Rgb color)
{
    w.u8(color.red);
    w.u8(color.green);
    w.u8(color.blue);
}

void writeRgba(SwfBitWriter& w, Rgba color)
{
    writeRgb(w, {color.red, color.green, color.blue});
    w.u8(color.alpha);
}

void writeRect(SwfBitWriter& w, const Rect& r)
{
    w.flush();
    const unsigned width = chosenWidth(r.bits, widestOf({r.xmin, r.xmax, r.ymin, r.ymax}), kRectWidthBits);
    w.ub(width, kRectWidthBits);
    writeSignedFields(w, width, {r.xmin, r.xmax, r.ymin, r.ymax});
    w.flush();
}

void writeMatrix(SwfBitWriter& w, const Matrix& m)
{
    w.flush();
    // Forcing the flag on with default scales writes 1.0 twice, and 0x10000 needs 18 bits as a
    // signed field.
    const bool hasScale = m.hasScale.value_or(m.scaleX != 0x10000 || m.scaleY != 0x10000);
    w.bit(hasScale);
    if (hasScale) {
        const unsigned width = chosenWidth(m.scaleBits, widestOf({m.scaleX, m.scaleY}), kMatrixWidthBits);
        w.ub(width, kMatrixWidthBits);
        writeSignedFields(w, width, {m.scaleX, m.scaleY});
    }
    const bool hasRotate = m.hasRotate.value_or(m.rotateSkew0 != 0 || m.rotateSkew1 != 0);
    w.bit(hasRotate);
    if (hasRotate) {
        const unsigned width =
            chosenWidth(m.rotateBits, widestOf({m.rotateSkew0, m.rotateSkew1}), kMatrixWidthBits);
        w.ub(width, kMatrixWidthBits);
        writeSignedFields(w, width, {m.rotateSkew0, m.rotateSkew1});
    }
    // The translation has no flag in front of it, so its width and both fields are written even
    // when they are zero.
    const unsigned width =
        chosenWidth(m.translateBits, widestOf({m.translateX, m.translateY}), kMatrixWidthBits);
    w.ub(width, kMatrixWidthBits);
    writeSignedFields(w, width, {m.translateX, m.translateY});
    w.flush();
}

void writeColorTransform(SwfBitWriter& w, const ColorTransform& c, bool withAlpha)
{
    w.flush();
    // Alpha counts only when the record carries it. Otherwise a change to alpha alone would
    // announce terms that hold nothing but defaults.
    const bool multChanged = c.redMult != 256 || c.greenMult != 256 || c.blueMult != 256 ||
                             (withAlpha && c.alphaMult != 256);
    const bool addChanged = c.redAdd != 0 || c.greenAdd != 0 || c.blueAdd != 0 || (withAlpha && c.alphaAdd != 0);
    const bool hasMult = c.hasMult.value_or(multChanged);
    const bool hasAdd = c.hasAdd.value_or(addChanged);

    // Multipliers and addends share one width, so they are gathered before anything is written. A
    // multiplier of 128 needs 9 bits and an addend of -300 needs 10, so each field gets 10. With
    // neither group present the list is empty and the minimal width is 0.
    std::vector<int32_t> fields;
    if (hasMult) {
        fields.insert(fields.end(), {c.redMult, c.greenMult, c.blueMult});
        if (withAlpha)
            fields.push_back(c.alphaMult);
    }
    if (hasAdd) {
        fields.insert(fields.end(), {c.redAdd, c.greenAdd, c.blueAdd});
        if (withAlpha)
            fields.push_back(c.alphaAdd);
    }
    unsigned minimal = 0;
    for (int32_t v : fields)
        minimal = std::max(minimal, SwfBitWriter::signedBits(v));
    // The 4-bit count stops at 15, so unless a width is forced, a value outside -16384 to 16383
    // makes this throw.
    const unsigned width = chosenWidth(c.bits, minimal, kCxformWidthBits);

    // The flag for addends comes first, although the multipliers precede the addends in the
    // fields.
    w.bit(hasAdd);
    w.bit(hasMult);
    w.ub(width, kCxformWidthBits);
    for (int32_t v : fields)
        w.sb(v, width);
    w.flush();
}

std::vector<uint8_t> rectBytes(const Rect& rect)
{
    SwfBitWriter w;
    writeRect(w, rect);
    return w.take();
}

std::vector<uint8_t> matrixBytes(const Matrix& matrix)
{
    SwfBitWriter w;
    writeMatrix(w, matrix);
    return w.take();
}

std::vector<uint8_t> colorTransformBytes(const ColorTransform& transform, bool withAlpha)
{
    SwfBitWriter w;
    writeColorTransform(w, transform, withAlpha);
    return w.take();
}

}  // namespace swftest
