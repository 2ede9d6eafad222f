#pragma once

// Shape records: style changes with move-to and new-style groups, straight
// edges (general, horizontal, vertical), curved edges and the end record,
// after either the style arrays of a shape (SHAPEWITHSTYLE) or the index
// widths alone (SHAPE: font glyphs, the start and end edges of morph shapes).
// Field widths are the smallest that hold the values unless forced; a forced
// width that is too small throws std::out_of_range.
//
//     ShapeStyles styles;
//     styles.fills.push_back(FillStyle::solid({255, 0, 0, 255}));
//     StyleChange start;
//     start.moveTo = std::pair {0, 0};
//     start.fill0 = 1;
//     ShapeRecordWriter w(3);
//     w.styles(styles);
//     w.styleChange(start);
//     w.straightEdge(200, 0);
//     ...
//     w.end();
//     shape.shape = w.bytes();

#include "tests/support/swf/ShapeStyles.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace swftest {

struct StyleChange {
    std::optional<std::pair<int32_t, int32_t>> moveTo;  // absolute, in twips
    std::optional<unsigned> moveBits;
    std::optional<uint32_t> fill0, fill1, line;
    // A new-style group: the arrays and the index widths that the following
    // records use.
    std::optional<ShapeStyles> newStyles;
};

class ShapeRecordWriter {
public:
    // The shape version (1 to 4) decides the style forms of style groups.
    explicit ShapeRecordWriter(int shapeVersion = 1) : m_version(shapeVersion) {}

    // The start of a SHAPEWITHSTYLE: style arrays, then the index widths.
    void styles(const ShapeStyles& styles);
    // The start of a SHAPE: the index widths alone.
    void indexBits(unsigned fillBits, unsigned lineBits);
    // The index widths that hold indices up to the counts.
    static unsigned indexBitsFor(size_t styleCount);

    void styleChange(const StyleChange& change);
    void moveTo(int32_t x, int32_t y);

    // A general line, or a horizontal or vertical one when a delta is zero.
    void straightEdge(int32_t dx, int32_t dy, std::optional<unsigned> bits = {});
    void generalLine(int32_t dx, int32_t dy, std::optional<unsigned> bits = {});
    void horizontalLine(int32_t dx, std::optional<unsigned> bits = {});
    void verticalLine(int32_t dy, std::optional<unsigned> bits = {});
    void curvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy,
                    std::optional<unsigned> bits = {});
    void end();

    unsigned fillBits() const { return m_fillBits; }
    unsigned lineBits() const { return m_lineBits; }
    // The records written so far, padded to a whole byte.
    std::vector<uint8_t> bytes();

private:
    void writeIndexBits(unsigned fillBits, unsigned lineBits);
    void edgeHeader(bool straight, unsigned bits);
    static unsigned edgeBits(std::optional<unsigned> forced, std::initializer_list<int32_t> deltas);

    SwfBitWriter m_w;
    int m_version;
    unsigned m_fillBits = 0;
    unsigned m_lineBits = 0;
};

// The SHAPEWITHSTYLE of a w × h rectangle from (0, 0) filled with fill style 1.
std::vector<uint8_t> filledRectangleShape(int shapeVersion, const FillStyle& fill, int32_t width, int32_t height);

}  // namespace swftest
