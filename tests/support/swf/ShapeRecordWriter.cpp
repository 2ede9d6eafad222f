/*
 * Writes the records of an SWF shape bit by bit into one SwfBitWriter. A shape begins with
 * styles() or indexBits(), which set the index widths that later style changes use for their fill
 * and line indices; end() closes the record list. Edges hold deltas from the current point, while
 * a move-to holds an absolute position. The writer does not track the point or check that a path
 * closes, so the caller has to see to both.
 */
#include "tests/support/swf/ShapeRecordWriter.h"

#include <algorithm>
#include <stdexcept>

namespace swftest {

namespace {

constexpr unsigned kIndexWidthBits = 4;
constexpr unsigned kMoveWidthBits = 5;
constexpr unsigned kEdgeWidthBits = 4;
// An edge's width field stores the width minus 2.
constexpr unsigned kMinEdgeBits = 2;
// The 4-bit field holds 0 to 15, so widths run from 2 to 2 + 16 - 1 = 17.
constexpr unsigned kMaxEdgeBits = kMinEdgeBits + (1u << kEdgeWidthBits) - 1;

constexpr uint32_t kMoveTo = 0x01;
constexpr uint32_t kFill0 = 0x02;
constexpr uint32_t kFill1 = 0x04;
constexpr uint32_t kLine = 0x08;
constexpr uint32_t kNewStyles = 0x10;

}  // namespace

// The count itself is the largest index, since styles are numbered from 1 and 0 means no style.
// Three styles thus need 2 bits.
unsigned ShapeRecordWriter::indexBitsFor(size_t styleCount)
{
    return SwfBitWriter::unsignedBits(static_cast<uint32_t>(styleCount));
}

void ShapeRecordWriter::writeIndexBits(unsigned fillBits, unsigned lineBits)
{
    m_w.ub(fillBits, kIndexWidthBits);
    m_w.ub(lineBits, kIndexWidthBits);
    // Kept because a style change does not carry these widths: a reader takes them from here, so
    // the writer must use the same ones until the next group.
    m_fillBits = fillBits;
    m_lineBits = lineBits;
}

void ShapeRecordWriter::styles(const ShapeStyles& s)
{
    writeStyleArrays(m_w, s, m_version);
    writeIndexBits(s.fillBits.value_or(indexBitsFor(s.fills.size())),
                   s.lineBits.value_or(indexBitsFor(s.lines.size())));
}

void ShapeRecordWriter::indexBits(unsigned fillBits, unsigned lineBits)
{
    writeIndexBits(fillBits, lineBits);
}

void ShapeRecordWriter::moveTo(int32_t x, int32_t y)
{
    StyleChange change;
    change.moveTo = std::pair {x, y};
    styleChange(change);
}

// The fields must follow in this fixed order, because a reader knows only from the flags which of
// them are present.
void ShapeRecordWriter::styleChange(const StyleChange& c)
{
    const uint32_t flags = (c.moveTo ? kMoveTo : 0) | (c.fill0 ? kFill0 : 0) | (c.fill1 ? kFill1 : 0) |
                           (c.line ? kLine : 0) | (c.newStyles ? kNewStyles : 0);
    if (flags == 0)
        throw std::invalid_argument("a style change without flags is the end record");
    m_w.bit(false);  // not an edge
    m_w.ub(flags, 5);
    if (c.moveTo) {
        const auto [x, y] = *c.moveTo;
        // Both coordinates share one width, that of the wider value.
        const unsigned bits =
            c.moveBits.value_or(std::max(SwfBitWriter::signedBits(x), SwfBitWriter::signedBits(y)));
        m_w.ub(bits, kMoveWidthBits);
        m_w.sb(x, bits);
        m_w.sb(y, bits);
    }
    // These indices use the widths in force before this record. A new-style group in the same
    // record changes m_fillBits and m_lineBits only afterwards, so its new widths apply from the
    // next record on.
    if (c.fill0)
        m_w.ub(*c.fill0, m_fillBits);
    if (c.fill1)
        m_w.ub(*c.fill1, m_fillBits);
    if (c.line)
        m_w.ub(*c.line, m_lineBits);
    if (c.newStyles)
        styles(*c.newStyles);  // the arrays start on a byte boundary
}

// One width serves all deltas of an edge. A forced width replaces the computed one and is checked
// here only against the range of the field; whether it holds the values shows when they are
// written.
unsigned ShapeRecordWriter::edgeBits(std::optional<unsigned> forced, std::initializer_list<int32_t> deltas)
{
    unsigned bits = kMinEdgeBits;
    for (int32_t d : deltas)
        bits = std::max(bits, SwfBitWriter::signedBits(d));
    bits = forced.value_or(bits);
    if (bits < kMinEdgeBits || bits > kMaxEdgeBits)
        throw std::out_of_range("edge fields take 2 to 17 bits");
    return bits;
}

void ShapeRecordWriter::edgeHeader(bool straight, unsigned bits)
{
    m_w.bit(true);  // an edge
    m_w.bit(straight);
    // Deltas of 200 and 0 need 9 bits with the sign, so the field holds 7.
    m_w.ub(bits - kMinEdgeBits, kEdgeWidthBits);
}

void ShapeRecordWriter::straightEdge(int32_t dx, int32_t dy, std::optional<unsigned> bits)
{
    // Tested first, so an edge of (0, 0) becomes a horizontal line of length 0.
    if (dy == 0)
        horizontalLine(dx, bits);
    else if (dx == 0)
        verticalLine(dy, bits);
    else
        generalLine(dx, dy, bits);
}

void ShapeRecordWriter::generalLine(int32_t dx, int32_t dy, std::optional<unsigned> forced)
{
    const unsigned bits = edgeBits(forced, {dx, dy});
    edgeHeader(true, bits);
    m_w.bit(true);  // general line
    m_w.sb(dx, bits);
    m_w.sb(dy, bits);
}

void ShapeRecordWriter::horizontalLine(int32_t dx, std::optional<unsigned> forced)
{
    const unsigned bits = edgeBits(forced, {dx});
    edgeHeader(true, bits);
    m_w.bit(false);  // not general
    m_w.bit(false);  // horizontal
    m_w.sb(dx, bits);
}

void ShapeRecordWriter::verticalLine(int32_t dy, std::optional<unsigned> forced)
{
    const unsigned bits = edgeBits(forced, {dy});
    edgeHeader(true, bits);
    m_w.bit(false);  // not general
    m_w.bit(true);   // vertical
    m_w.sb(dy, bits);
}

// The anchor is relative to the control point, not to the start of the curve: control (10, 0) and
// anchor (0, 10) end at (10, 10).
void ShapeRecordWriter::curvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy,
                                   std::optional<unsigned> forced)
{
    const unsigned bits = edgeBits(forced, {controlDx, controlDy, anchorDx, anchorDy});
    edgeHeader(false, bits);
    m_w.sb(controlDx, bits);
    m_w.sb(controlDy, bits);
    m_w.sb(anchorDx, bits);
    m_w.sb(anchorDy, bits);
}

void ShapeRecordWriter::end()
{
    // A non-edge record whose five flags are all 0, the form that styleChange refuses to write.
    m_w.bit(false);
    m_w.ub(0, 5);
}

std::vector<uint8_t> ShapeRecordWriter::bytes()
{
    return m_w.data();
}

std::vector<uint8_t> filledRectangleShape(int shapeVersion, const FillStyle& fill, int32_t width, int32_t height)
{
    ShapeStyles styles;
    styles.fills.push_back(fill);
    StyleChange start;
    start.moveTo = std::pair {0, 0};
    // Index 1 is the only fill in the array. It stays selected for the four edges, whose deltas
    // add up to (0, 0) and so close the outline.
    start.fill0 = 1;

    ShapeRecordWriter w(shapeVersion);
    w.styles(styles);
    w.styleChange(start);
    w.straightEdge(width, 0);
    w.straightEdge(0, height);
    w.straightEdge(-width, 0);
    w.straightEdge(0, -height);
    w.end();
    return w.bytes();
}

}  // namespace swftest
