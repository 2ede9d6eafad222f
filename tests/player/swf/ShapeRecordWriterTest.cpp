/*
 * Checks encoded shapes and styles in two ways: against bit patterns and bytes spelled out by
 * hand, and by decoding them into short text entries that are compared as a list. The decoder,
 * readShape, walks the records and calls readStyles for the opening arrays and again wherever a
 * style change brings a new group. Both share the two index widths by reference, so a new group
 * alters how later records are read. Exact bytes pin the layout, while the text form covers longer
 * sequences and the order of fields.
 */
#include "tests/support/swf/ShapeRecordWriter.h"

#include "tests/player/swf/SwfTestReader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace swftest {
namespace {

using Bytes = std::vector<uint8_t>;

// The shape records read back as text, one entry per record, by a reader of
// the format written here: "move x y", "fill0 i", "line i", "styles f l",
// "h dx", "v dy", "g dx dy", "c cx cy ax ay", "end".
struct ShapeText {
    std::vector<std::string> records;
    std::vector<uint8_t> fillTypes;
    // Summed over the groups of a shape, whereas each "styles" entry gives the counts of one
    // group.
    size_t lineStyles = 0;
};

// Consumes fills, lines and then the two index widths, which replace the caller's. The text entry
// is added last, so within a style change it follows the move and index entries.
void readStyles(swfcheck::Reader& r, int version, ShapeText& out, unsigned& fillBits, unsigned& lineBits)
{
    const bool rgba = version >= 3;
    // 0xFF is an escape for a 16-bit count, which may itself be small: FF 0A 00 means 10.
    auto count = [&r]() -> unsigned {
        unsigned n = r.u8();
        return n == 0xFF ? r.u16() : n;
    };
    auto fill = [&]() {
        const uint8_t type = r.u8();
        out.fillTypes.push_back(type);
        // The type is sorted by its bits: 0x10 marks gradients, 0x40 bitmaps, and anything else is
        // read as a solid colour.
        if (type & 0x10) {
            swfcheck::readMatrix(r);
            // The count is the low half of the byte; the upper half holds the spread and
            // interpolation modes. 0x92 therefore means two stops.
            const unsigned stops = r.u8() & 0x0F;
            r.bytes(stops * (rgba ? 5 : 4));
            if (type == 0x13)
                r.u16();
        } else if (type & 0x40) {
            r.u16();
            swfcheck::readMatrix(r);
        } else {
            r.bytes(rgba ? 4 : 3);
        }
    };
    const unsigned fills = count();
    for (unsigned i = 0; i < fills; ++i)
        fill();
    const unsigned lines = count();
    for (unsigned i = 0; i < lines; ++i) {
        r.u16();
        if (version == 4) {
            const uint16_t flags = r.u16();
            // The join style sits in bits 4 and 5, and the value 2, a miter join, adds a limit
            // field. Skipping it would shift everything after it.
            if (((flags >> 4) & 3) == 2)
                r.u16();
            // A line has either a fill style or a colour, never both.
            if (flags & 0x08)
                fill();
            else
                r.bytes(4);
        } else {
            r.bytes(rgba ? 4 : 3);
        }
    }
    out.lineStyles += lines;
    fillBits = r.ub(4);
    lineBits = r.ub(4);
    out.records.push_back("styles " + std::to_string(fills) + " " + std::to_string(lines));
}

// Without styles, the data must begin with the two index widths, as a glyph does. Besides the
// text, this checks that the records use up the data exactly.
ShapeText readShape(const Bytes& bytes, int version, bool withStyles)
{
    ShapeText out;
    swfcheck::Reader r(bytes);
    unsigned fillBits = 0, lineBits = 0;
    if (withStyles) {
        readStyles(r, version, out, fillBits, lineBits);
    } else {
        fillBits = r.ub(4);
        lineBits = r.ub(4);
    }
    while (!r.overrun()) {
        if (!r.bit()) {
            const unsigned flags = r.ub(5);
            // Five empty flags mean the end of the shape, so a style change always has at least
            // one flag set.
            if (flags == 0) {
                out.records.push_back("end");
                break;
            }
            if (flags & 0x01) {
                const unsigned n = r.ub(5);
                // Read in a statement of its own: two reads inside one expression could run in
                // either order and swap x and y.
                const int x = r.sb(n);
                out.records.push_back("move " + std::to_string(x) + " " + std::to_string(r.sb(n)));
            }
            if (flags & 0x02)
                out.records.push_back("fill0 " + std::to_string(r.ub(fillBits)));
            if (flags & 0x04)
                out.records.push_back("fill1 " + std::to_string(r.ub(fillBits)));
            if (flags & 0x08)
                out.records.push_back("line " + std::to_string(r.ub(lineBits)));
            // Comes after the indices, which are therefore still read at the old widths; the new
            // ones apply from the next record.
            if (flags & 0x10)
                readStyles(r, version, out, fillBits, lineBits);
            continue;
        }
        const bool straight = r.bit();
        // The field stores the width less two, so edges use between 2 and 17 bits.
        const unsigned n = r.ub(4) + 2;
        if (!straight) {
            const int cx = r.sb(n), cy = r.sb(n), ax = r.sb(n);
            out.records.push_back("c " + std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(ax) +
                                  " " + std::to_string(r.sb(n)));
        } else if (r.bit()) {
            const int dx = r.sb(n);
            out.records.push_back("g " + std::to_string(dx) + " " + std::to_string(r.sb(n)));
        } else {
            const bool vertical = r.bit();
            out.records.push_back((vertical ? "v " : "h ") + std::to_string(r.sb(n)));
        }
    }
    EXPECT_FALSE(r.overrun());
    // A last byte that was only partly used still counts as one, so leftover bytes after the end
    // record fail here.
    EXPECT_EQ(bytes.size(), r.position() + (r.bitOffset() ? 1 : 0));
    return out;
}

// The patterns list the edge bit, the straight bit, the width less two, the general and vertical
// bits, then the deltas. Two signed bits hold -2 to 1, so the pair 3 and -4 needs three, and the
// wider need sets the width for both.
TEST(ShapeRecordWriterTest, EdgesTakeTheSmallestWidthOfAtLeastTwoBits)
{
    ShapeRecordWriter h;
    h.horizontalLine(1);
    EXPECT_EQ(swfcheck::fromBits("1 1 0000 0 0 01"), h.bytes());

    ShapeRecordWriter v;
    v.verticalLine(-1);
    EXPECT_EQ(swfcheck::fromBits("1 1 0000 0 1 11"), v.bytes());

    ShapeRecordWriter g;
    g.generalLine(3, -4);  // 3 bits
    EXPECT_EQ(swfcheck::fromBits("1 1 0001 1 011 100"), g.bytes());

    ShapeRecordWriter c;
    c.curvedEdge(1, 0, 0, -2);
    EXPECT_EQ(swfcheck::fromBits("1 0 0000 01 00 00 10"), c.bytes());

    ShapeRecordWriter forced;
    forced.horizontalLine(1, 17);
    EXPECT_EQ(swfcheck::fromBits("1 1 1111 0 0 00000000000000001"), forced.bytes());
    // The three throws cover a width above 17, one below 2, and a value that does not fit: three
    // signed bits end at 3.
    EXPECT_THROW(ShapeRecordWriter().horizontalLine(1, 18), std::out_of_range);
    EXPECT_THROW(ShapeRecordWriter().horizontalLine(1, 1), std::out_of_range);
    EXPECT_THROW(ShapeRecordWriter().horizontalLine(4, 3), std::out_of_range);
}

TEST(ShapeRecordWriterTest, StraightEdgesChooseHorizontalVerticalOrGeneral)
{
    ShapeRecordWriter w;
    w.indexBits(0, 0);
    w.straightEdge(100, 0);
    w.straightEdge(0, -100);
    w.straightEdge(7, 9);
    // An edge of no length is written as a horizontal line of 0 and is not dropped.
    w.straightEdge(0, 0);
    w.end();
    EXPECT_EQ((std::vector<std::string> {"h 100", "v -100", "g 7 9", "h 0", "end"}),
              readShape(w.bytes(), 1, false).records);
}

TEST(ShapeRecordWriterTest, StyleChangesCarryMoveFillAndLineIndicesAtTheShapeWidths)
{
    ShapeStyles styles;
    styles.fills = {FillStyle::solid({255, 0, 0, 255}), FillStyle::solid({0, 255, 0, 255}),
                    FillStyle::solid({0, 0, 255, 255})};
    styles.lines = {LineStyle {}};
    ShapeRecordWriter w(2);
    w.styles(styles);
    // The width is what the highest index needs: 3 takes two bits, 1 takes one.
    EXPECT_EQ(2u, w.fillBits());
    EXPECT_EQ(1u, w.lineBits());
    StyleChange change;
    change.moveTo = std::pair {-40, 60};
    change.fill0 = 3;
    // An index of 0 that was set is still written; only unset fields are left out.
    change.fill1 = 0;
    change.line = 1;
    w.styleChange(change);
    w.curvedEdge(10, 10, 10, -10);
    w.end();
    EXPECT_EQ((std::vector<std::string> {"styles 3 1", "move -40 60", "fill0 3", "fill1 0", "line 1", "c 10 10 10 -10",
                                         "end"}),
              readShape(w.bytes(), 2, true).records);

    StyleChange beyond;
    beyond.fill0 = 4;  // does not fit the 2-bit width
    EXPECT_THROW(w.styleChange(beyond), std::out_of_range);
    // A change with nothing set would encode as five empty flags, which is the end record, so the
    // writer refuses it.
    EXPECT_THROW(w.styleChange(StyleChange {}), std::invalid_argument);
}

TEST(ShapeRecordWriterTest, IndexWidthsCanBeForcedAndMoveWidthsToo)
{
    ShapeStyles styles;
    styles.fills = {FillStyle::solid({})};
    styles.fillBits = 5;
    styles.lineBits = 0;
    ShapeRecordWriter w(1);
    w.styles(styles);
    StyleChange change;
    change.moveTo = std::pair {0, 0};
    change.moveBits = 3;
    // Only one fill exists, but the writer checks an index against its width and not against the
    // number of styles. Tests of bad indices depend on this.
    change.fill0 = 17;  // any value the forced width holds
    w.styleChange(change);
    w.end();
    const Bytes bytes = w.bytes();
    // Count 1, solid black, count 0, widths 5 and 0, then the records.
    EXPECT_EQ((Bytes {0x01, 0x00, 0, 0, 0, 0x00, 0x50}), Bytes(bytes.begin(), bytes.begin() + 7));
    // Flags 00011 announce a move and a first fill; then come the width 3, two zero deltas, 17 in
    // five bits, and the end record.
    EXPECT_EQ(swfcheck::fromBits("0 00011 00011 000 000 10001 0 00000"), Bytes(bytes.begin() + 7, bytes.end()));
}

TEST(ShapeRecordWriterTest, ExtendedStyleCountsAndNewStyleGroups)
{
    ShapeStyles many;
    many.fills.assign(255, FillStyle::solid({1, 2, 3, 255}));
    many.lines.assign(255, LineStyle {});
    ShapeRecordWriter w(3);
    w.styles(many);
    EXPECT_EQ(8u, w.fillBits());
    EXPECT_EQ(8u, w.lineBits());
    const Bytes start = w.bytes();
    EXPECT_EQ((Bytes {0xFF, 0xFF, 0x00}), Bytes(start.begin(), start.begin() + 3));
    // The line count follows the 3 bytes of the fill count and 255 fills of 5 bytes each: a type
    // and a colour with alpha.
    EXPECT_EQ((Bytes {0xFF, 0xFF, 0x00}), Bytes(start.begin() + 3 + 255 * 5, start.begin() + 6 + 255 * 5));

    ShapeStyles few;
    few.fills.assign(10, FillStyle::solid({}));
    few.extendedFillCount = true;
    few.extendedLineCount = true;
    ShapeRecordWriter e(2);
    e.styles(few);
    const Bytes extended = e.bytes();
    EXPECT_EQ((Bytes {0xFF, 0x0A, 0x00}), Bytes(extended.begin(), extended.begin() + 3));
    // The line count is extended though it is 0. The final 0x40 gives the index widths: 4 bits for
    // ten fills, 0 for no lines.
    EXPECT_EQ((Bytes {0xFF, 0x00, 0x00, 0x40}), Bytes(extended.end() - 4, extended.end()));

    ShapeStyles first;
    first.fills = {FillStyle::solid({})};
    ShapeStyles second;
    second.fills.assign(5, FillStyle::solid({}));
    second.lines.assign(2, LineStyle {});
    ShapeRecordWriter g(2);
    g.styles(first);
    g.moveTo(20, 20);
    StyleChange group;
    group.newStyles = second;
    group.fill0 = 1;  // at the old width, before the group
    g.styleChange(group);
    StyleChange after;
    after.fill1 = 5;  // at the new width (3 bits)
    after.line = 2;
    g.styleChange(after);
    g.end();
    // The writer reports the widths of the latest group: five fills need 3 bits, two lines need 2.
    EXPECT_EQ(3u, g.fillBits());
    EXPECT_EQ(2u, g.lineBits());
    EXPECT_EQ((std::vector<std::string> {"styles 1 0", "move 20 20", "fill0 1", "styles 5 2", "fill1 5", "line 2",
                                         "end"}),
              readShape(g.bytes(), 2, true).records);
}

TEST(ShapeRecordWriterTest, FillStylesFollowTheShapeVersion)
{
    const std::vector<GradientStop> stops = {{0, {255, 0, 0, 128}}, {255, {0, 0, 255, 255}}};
    SwfBitWriter rgb;
    writeFillStyle(rgb, FillStyle::linear({}, stops), 1);
    // The second byte is the identity matrix, which takes a single zero byte. Version 1 drops the
    // alpha of the stops.
    EXPECT_EQ((Bytes {0x10, 0x00, 0x02, 0, 255, 0, 0, 255, 0, 0, 255}), rgb.data());

    SwfBitWriter rgba;
    FillStyle focal = FillStyle::focal({}, stops, -0.5);
    focal.spreadMode = 2;
    focal.interpolationMode = 1;
    writeFillStyle(rgba, focal, 3);
    // 0x92 combines spread mode 2 in the top two bits, interpolation 1 in the next two, and two
    // stops. The focus of -0.5 is -128 in 8.8 fixed point, low byte first: 80 FF.
    EXPECT_EQ((Bytes {0x13, 0x00, 0x92, 0, 255, 0, 0, 128, 255, 0, 0, 255, 255, 0x80, 0xFF}), rgba.data());

    SwfBitWriter bitmap;
    writeFillStyle(bitmap, FillStyle::bitmap(kClippedBitmapNoSmoothing, 7, Matrix::scaling(20, 20)), 2);
    const Bytes bitmapBytes = bitmap.data();
    EXPECT_EQ((Bytes {0x43, 0x07, 0x00}), Bytes(bitmapBytes.begin(), bitmapBytes.begin() + 3));
    swfcheck::Reader r(bitmapBytes, 3);
    EXPECT_EQ(20 << 16, swfcheck::readMatrix(r).scaleX);
    EXPECT_TRUE(r.atEnd());

    // The stop count has four bits, so 15 is the most it can hold.
    FillStyle tooMany = FillStyle::linear({}, std::vector<GradientStop>(16));
    SwfBitWriter w;
    EXPECT_THROW(writeFillStyle(w, tooMany, 4), std::out_of_range);
}

TEST(ShapeRecordWriterTest, LineStyle2WritesFlagsMiterAndFill)
{
    LineStyle line;
    line.width = 40;
    line.color = {1, 2, 3, 4};
    line.flags.startCap = kSquareCap;
    line.flags.join = kMiterJoin;
    line.flags.noHScale = true;
    line.flags.pixelHinting = true;
    line.flags.noClose = true;
    line.flags.endCap = kNoCap;
    line.flags.miterLimit = 0x0180;
    SwfBitWriter w4;
    writeLineStyle(w4, line, 4);
    // 0xA5 joins the square start cap (0x80), the miter join (0x20), no horizontal scaling (0x04)
    // and pixel hinting (0x01). 0x05 joins the no-close flag (0x04) and the end cap (0x01). The
    // miter limit follows, low byte first.
    EXPECT_EQ((Bytes {40, 0, 0xA5, 0x05, 0x80, 0x01, 1, 2, 3, 4}), w4.data());

    SwfBitWriter w3;
    writeLineStyle(w3, line, 3);
    EXPECT_EQ((Bytes {40, 0, 1, 2, 3, 4}), w3.data());
    SwfBitWriter w1;
    writeLineStyle(w1, line, 1);
    EXPECT_EQ((Bytes {40, 0, 1, 2, 3}), w1.data());

    LineStyle filled;
    filled.fill = FillStyle::solid({9, 8, 7, 6});
    SwfBitWriter wf;
    writeLineStyle(wf, filled, 4);
    // Flag 0x08 announces a fill, whose type byte and colour stand where the line colour would be.
    EXPECT_EQ((Bytes {20, 0, 0x08, 0x00, 0x00, 9, 8, 7, 6}), wf.data());
}

TEST(ShapeRecordWriterTest, MorphStylesCarryStartAndEndValues)
{
    MorphStyles styles;
    MorphFillStyle solid;
    solid.startColor = {1, 2, 3, 4};
    solid.endColor = {5, 6, 7, 8};
    MorphFillStyle gradient;
    gradient.type = kLinearGradient;
    gradient.stops = {{0, {1, 1, 1, 1}, 255, {2, 2, 2, 2}}};
    styles.fills = {solid, gradient};
    MorphLineStyle line;
    line.startWidth = 20;
    line.endWidth = 60;
    line.startColor = {9, 9, 9, 9};
    line.endColor = {10, 10, 10, 10};
    styles.lines = {line};

    SwfBitWriter v1;
    writeMorphStyleArrays(v1, styles, 1);
    // Start and end values alternate field by field, and a stop repeats its ratio as well as its
    // colour. Morph colours carry alpha even in version 1.
    EXPECT_EQ((Bytes {2, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x00, 0x00, 0x01, 0, 1, 1, 1, 1, 255, 2, 2, 2, 2,
                      1, 20, 0, 60, 0, 9, 9, 9, 9, 10, 10, 10, 10}),
              v1.data());

    MorphLineStyle filled = line;
    filled.fill = solid;
    filled.flags.join = kBevelJoin;
    SwfBitWriter v2;
    writeMorphLineStyle(v2, filled, 2);
    // 0x18 is the bevel join (0x10) with the fill flag (0x08). The fill replaces both line
    // colours.
    EXPECT_EQ((Bytes {20, 0, 60, 0, 0x18, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}), v2.data());
}

TEST(ShapeRecordWriterTest, AGlyphIsAShapeWithoutStyles)
{
    ShapeRecordWriter glyph;
    glyph.indexBits(1, 0);
    StyleChange start;
    start.moveTo = std::pair {0, -100};
    start.fill1 = 1;
    glyph.styleChange(start);
    glyph.straightEdge(50, 100);
    glyph.straightEdge(-50, 0);
    glyph.end();
    const Bytes bytes = glyph.bytes();
    // The two index widths share the first byte: 1 for fills in the upper half, 0 for lines in the
    // lower.
    EXPECT_EQ(0x10, bytes[0]);
    EXPECT_EQ((std::vector<std::string> {"move 0 -100", "fill1 1", "g 50 100", "h -50", "end"}),
              readShape(bytes, 1, false).records);
}

}  // namespace
}  // namespace swftest
