// The shape record reader over records written by the test-support builder:
// style arrays (inline and extended counts), fill kinds, line styles, shape
// records with moves, style changes and edges, morph blending, the grid
// mapping, and mutated records under the sanitizers.
#include "player/swf/ShapeParser.h"
#include "player/swf/ShapeParserHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "player/foundation/geometry/MATRIX.h"
#include "render/software/BitmapFill.h"
#include "render/software/Gradient.h"
#include "render/software/RColor.h"
#include "render/software/SBitmapCore.h"
#include "tests/player/swf/TagRunner.h"
#include "tests/support/raster/RasterTest.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfBitWriter.h"

namespace {

using swftest::FillStyle;
using swftest::LineStyle;
using swftest::ShapeRecordWriter;
using swftest::ShapeStyles;
using swftest::StyleChange;
using swftest::SwfBitWriter;

// The display-list side of a drawing pass, recording what it is asked.
class RecordingHost final : public ShapeParserHost {
public:
    // The pointers are kept only to be counted; the parser still owns the colours, and they dangle
    // once it hands them back or deletes them.
    void buildFillSource(ShapeParser&, RColor* colour, bool option) override
    {
        built.push_back(colour);
        options.push_back(option);
    }
    // Takes a whole chain linked through next and owns it from then on. A null chain is an empty
    // one and leaves the count as it was.
    void recycleRenderObjects(RColor* colours) override
    {
        while (colours) {
            // The link has to be read before the delete, since it lives inside the object being
            // freed.
            RColor* next = colours->next;
            delete colours;
            ++recycled;
            colours = next;
        }
    }
    int32_t renderStateScaleFactor() override { return scale; }
    // The id is logged before the search, so misses show up in lookups too. A null answer is what
    // makes the parser fall back to a solid colour.
    SBitmapCore* findBitmap(ScriptPlayer*, uint16_t id) override
    {
        lookups.push_back(id);
        const auto found = bitmaps.find(id);
        return found == bitmaps.end() ? nullptr : found->second;
    }
    RasterPlayerServices* rasterPlayer() override { return raster; }
    void requestQuit() override { ++quitRequests; }
    // Derived from the counter, so a test can put the player into the quitting state by setting
    // quitRequests beforehand.
    bool quitRequested() override { return quitRequests > 0; }

    std::vector<RColor*> built;
    std::vector<bool> options;
    int32_t recycled = 0;
    // Read while styles are parsed, so a test has to set it before getStyles. It matters for line
    // styles that switch off scaling in both directions.
    int32_t scale = 1;
    std::map<uint16_t, SBitmapCore*> bitmaps;
    std::vector<uint16_t> lookups;
    RasterPlayerServices* raster = nullptr;
    int32_t quitRequests = 0;
};

// Shifts every point right by 1000 and doubles line widths.
class ShiftGrid final : public ShapeGridMapping {
public:
    // Leaving y alone and moving x by a large step makes a mapped point easy to tell from an
    // unmapped one: (110, 10) becomes (1110, 10).
    void mapPoint(const SPOINT& point, SPOINT* out) override { *out = SPOINT{point.x + 1000, point.y}; }
    int32_t mapLineWidth(int32_t width) override { return width * 2; }
};

// Coefficients are 16.16 fixed point, so 0x10000 is 1. The empty braces zero the translation, and
// form tells readers to use the fixed set rather than the float one.
MATRIX identity()
{
    MATRIX m{};
    m._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    m.form = kMatrixFormFixed;
    return m;
}

MATRIX scaled(int32_t factor)
{
    MATRIX m = identity();
    // A factor of 2 becomes 0x20000. Only whole factors can be expressed this way.
    m._fixed.a = m._fixed.d = factor << 16;
    return m;
}

// Supplies parsers set up as a given tag would need them. The host and the data block are fixture
// members, so they outlive a parser held by a local in the test body; its destructor still calls
// the host.
class ShapeParserTest : public raster_test::RasterTest {
protected:
    // The bytes in a heap block of exactly their size, so that a read past
    // them is caught.
    std::unique_ptr<ShapeParser> parse(const std::vector<uint8_t>& bytes, const MATRIX& matrix = identity(),
                                       int tagCode = 2)
    {
        // Replaces the block of the previous call and frees it. A parser from an earlier call may
        // still be asked for styles it has already built, but must not read records any more.
        m_data = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(m_data.get(), bytes.data(), bytes.size());
        auto parser = std::make_unique<ShapeParser>(nullptr, &host, m_data.get(), 0,
                                                    static_cast<int32_t>(bytes.size()), matrix);
        parser->m_renderSource = &r;
        // The tag code has to agree with the version the bytes were written with: 32 and 83 go
        // with shape versions 3 and 4, 46 and 84 with morph style versions 1 and 2. A mismatch
        // would make the parser step over colours by the wrong number of bytes.
        parser->m_colorsHaveAlpha = tagCode == 32 || tagCode == 83 || tagCode == 46 || tagCode == 84;
        // Format 2 expects a flags word after the line width, with a miter limit or a fill behind
        // it where the flags ask for one.
        parser->m_lineStyleFormat = tagCode == 83 || tagCode == 84 ? 2 : 0;
        return parser;
    }

    // Writes the style arrays, then the changes in the order given, then the end record. Tests
    // that need edges use ShapeRecordWriter directly.
    static std::vector<uint8_t> shapeBytes(int version, const ShapeStyles& styles,
                                           const std::vector<StyleChange>& changes = {})
    {
        ShapeRecordWriter w(version);
        w.styles(styles);
        for (const StyleChange& change : changes)
            w.styleChange(change);
        w.end();
        return w.bytes();
    }

    RecordingHost host;
    std::unique_ptr<uint8_t[]> m_data;
};

// Red carries the index, so a test can tell which style it got back: style number 3, counted from
// one, has red 2. Past 256 fills the value wraps.
ShapeStyles solidFills(size_t count)
{
    ShapeStyles styles;
    for (size_t i = 0; i < count; ++i)
        styles.fills.push_back(FillStyle::solid({static_cast<uint8_t>(i), 0, 0, 255}));
    return styles;
}

// Fills move to the heap at 255 and lines at 128. The line limit is not tied to the count's
// encoding: 128 and 200 still fit in the single count byte, yet use a heap array.
TEST_F(ShapeParserTest, StyleCountsChooseInlineOrHeapArrays)
{
    struct Case {
        size_t fills;
        size_t lines;
        bool fillsInline;
        bool linesInline;
    };
    for (const Case& c : {Case{254, 127, true, true}, Case{255, 128, false, false}, Case{1, 200, true, false}}) {
        // The host is shared by the three cases, so without this the size check further down would
        // add up the colours of earlier cases.
        host.built.clear();
        ShapeStyles styles = solidFills(c.fills);
        for (size_t i = 0; i < c.lines; ++i)
            styles.lines.push_back(LineStyle{static_cast<uint16_t>(i), {}, {}, {}});
        auto parser = parse(shapeBytes(1, styles));
        ASSERT_TRUE(parser->getStyles()) << c.fills;
        EXPECT_EQ(parser->fillsInline(), c.fillsInline) << c.fills;
        EXPECT_EQ(parser->linesInline(), c.linesInline) << c.lines;
        EXPECT_EQ(parser->m_fillCount, static_cast<int32_t>(c.fills));
        EXPECT_EQ(parser->m_lineCount, static_cast<int32_t>(c.lines));
        // Style indices count from one; zero stands for no style and gives null.
        EXPECT_EQ(parser->fillStyle(0), nullptr);
        const int32_t last = parser->m_fillCount;
        // With 254 fills the last one was written from index 253, so its red is 253. A wrong step
        // between styles would show here.
        EXPECT_EQ(parser->fillStyle(last)->rgba.r, static_cast<uint16_t>((c.fills - 1) & 0xFF));
        EXPECT_EQ(parser->fillStyle(last)->order, static_cast<uint32_t>(last));
        EXPECT_EQ(parser->lineStyle(parser->m_lineCount).colour->order,
                  static_cast<uint32_t>(c.fills + c.lines));
        // One call for each colour, whether it belongs to a fill or to a line.
        EXPECT_EQ(host.built.size(), c.fills + c.lines);
        EXPECT_FALSE(parser->m_outOfRange);
    }
}

// An extended count below the minimum is raised, and that many styles are
// read into an array sized after raising.
TEST_F(ShapeParserTest, SmallExtendedCountsAreRaised)
{
    SwfBitWriter w;
    w.u8(0xFF);
    // The count says 10, but 255 styles follow, because that is how many the parser will read.
    // With only ten, it would take the line data for more fills.
    w.u16(10);
    for (int i = 0; i < 255; ++i)
        swftest::writeFillStyle(w, FillStyle::solid({static_cast<uint8_t>(i), 1, 2, 255}), 1);
    w.u8(0xFF);
    // Lines have their own minimum of 128, so a stated count of 3 is raised to that.
    w.u16(3);
    for (int i = 0; i < 128; ++i)
        swftest::writeLineStyle(w, LineStyle{static_cast<uint16_t>(i + 1), {3, 4, 5, 255}, {}, {}}, 1);
    // The widths of the fill and line indices, four bits each, close the style arrays. Reading
    // them correctly as 8 shows that both arrays were consumed to their exact end.
    w.ub(8, 4);
    w.ub(8, 4);
    auto parser = parse(w.take());
    ASSERT_TRUE(parser->getStyles());
    EXPECT_EQ(parser->m_fillCount, 255);
    EXPECT_EQ(parser->m_lineCount, 128);
    // Red 254 and width 128 belong to the last styles written, so the arrays were filled beyond
    // the stated counts of 10 and 3.
    EXPECT_EQ(parser->fillStyle(255)->rgba.r, 254);
    EXPECT_EQ(parser->lineStyle(128).width, 128);
    EXPECT_EQ(parser->m_fillIndexBits, 8);
    EXPECT_FALSE(parser->m_outOfRange);
}

// With three fills, index 3 is the last valid one. Index 4 becomes 0 in both modes; the lenient
// mode differs only in leaving the range flag clear.
TEST_F(ShapeParserTest, StyleIndicesOutsideTheArraysAreReset)
{
    struct Case {
        uint32_t fill;
        bool lenient;
        int32_t expected;
        bool flagged;
    };
    for (const Case& c : {Case{3, false, 3, false}, Case{4, false, 0, true}, Case{4, true, 0, false}}) {
        StyleChange change;
        change.fill0 = c.fill;
        ShapeStyles styles = solidFills(3);
        // Three fills would get a 2-bit index, which cannot hold 4, and the writer would throw.
        // The third bit lets the bad index reach the parser.
        styles.fillBits = 3;
        auto parser = parse(shapeBytes(1, styles, {change}));
        parser->m_lenientIndices = c.lenient;
        ASSERT_TRUE(parser->getStyles());
        QuadCurve edge{};
        // A style change returns a mask of what it carried, and here that is the first fill alone.
        EXPECT_EQ(parser->getEdge(&edge), ShapeParser::kFill0);
        EXPECT_EQ(parser->m_currentFill0, c.expected) << c.fill;
        EXPECT_EQ(parser->m_outOfRange, c.flagged) << c.fill;
    }
}

// Deltas in the records are doubled by the matrix. The curve shows how they chain: from (142,
// 478), the control delta (10, 20) gives (162, 518), and the anchor delta (30, -40), counted from
// the control point, gives (222, 438).
TEST_F(ShapeParserTest, EdgesFollowThePenThroughTheMatrix)
{
    ShapeRecordWriter w(1);
    w.styles(solidFills(1));
    w.moveTo(100, 200);
    w.verticalLine(40);
    // The last argument forces a width of 2 bits, the narrowest an edge can have.
    w.generalLine(1, -1, 2);
    w.horizontalLine(-30);
    w.curvedEdge(10, 20, 30, -40);
    w.end();
    auto parser = parse(w.bytes(), scaled(2));
    ASSERT_TRUE(parser->getStyles());
    QuadCurve edge{};
    EXPECT_EQ(parser->getEdge(&edge), ShapeParser::kMoveTo);
    EXPECT_EQ(parser->m_currentPoint, (SPOINT{200, 400}));

    struct Expected {
        SPOINT from, control, to;
        uint8_t isLine;
    };
    // A straight edge gets a control point halfway along it, so it can be handled as a curve;
    // isLine keeps the difference. Each edge starts where the one before it ended.
    const Expected expected[] = {
        {{200, 400}, {200, 440}, {200, 480}, 1},    // vertical: x stays
        {{200, 480}, {201, 479}, {202, 478}, 1},    // 2-bit deltas
        {{202, 478}, {172, 478}, {142, 478}, 1},
        {{142, 478}, {162, 518}, {222, 438}, 0},
    };
    for (const Expected& e : expected) {
        // Zero means an edge was read: no change flags and no end of shape.
        ASSERT_EQ(parser->getEdge(&edge), 0);
        EXPECT_EQ(edge.anchor1, e.from);
        EXPECT_EQ(edge.control, e.control);
        EXPECT_EQ(edge.anchor2, e.to);
        EXPECT_EQ(edge.isLine, e.isLine);
    }
    EXPECT_EQ(parser->getEdge(&edge), ShapeParser::kEndOfShape);
    EXPECT_FALSE(parser->m_outOfRange);
}

TEST_F(ShapeParserTest, GeneralLineWithTwoBitFieldReadsTwoBitDeltas)
{
    // 1 1 0000 1 01 11: a straight general edge, n = 0 + 2, dx 1, dy -1.
    SwfBitWriter w;
    w.ub(1, 1);
    w.ub(1, 1);
    w.ub(0, 4);
    w.ub(1, 1);
    w.sb(1, 2);
    w.sb(-1, 2);
    // Six zero bits form the end record: the type bit and five empty flags.
    w.ub(0, 6);
    auto parser = parse(w.take());
    // The data starts straight at an edge record, so getStyles is not called and the test supplies
    // the count itself.
    parser->m_fillCount = 1;
    QuadCurve edge{};
    ASSERT_EQ(parser->getEdge(&edge), 0);
    EXPECT_EQ(edge.anchor2, (SPOINT{1, -1}));
    // The midpoint is taken with a shift, which rounds down: x is (0 + 1) >> 1 = 0, while a
    // division would have turned y into 0 instead of -1.
    EXPECT_EQ(edge.control, (SPOINT{0, -1}));  // (0 + -1) >> 1 is -1
    EXPECT_EQ(parser->getEdge(&edge), ShapeParser::kEndOfShape);
}

// The first group holds three fills and one line, four colours together, so the second group
// starts at base 4. Fill 2 of that group therefore has order 4 + 2 = 6.
TEST_F(ShapeParserTest, NewStyleGroupsMoveTheFillBase)
{
    StyleChange change;
    change.newStyles = solidFills(2);
    // The index precedes the new arrays in the record, so it is written at the old width of 2
    // bits. It is still 2 once the new group is in place and then selects from that group.
    change.fill1 = 2;
    ShapeStyles first = solidFills(3);
    // The line is there to show that the base counts line colours as well; with the fills alone it
    // would be 3.
    first.lines.push_back(LineStyle{});
    auto parser = parse(shapeBytes(1, first, {change}));
    ASSERT_TRUE(parser->getStyles());
    QuadCurve edge{};
    // One record can carry several changes, so the result has to be tested as a set of bits.
    EXPECT_EQ(parser->getEdge(&edge), ShapeParser::kFill1 | ShapeParser::kNewStyles);
    EXPECT_EQ(parser->m_fillBase, 4);
    EXPECT_EQ(parser->m_fillCount, 2);
    EXPECT_EQ(parser->m_currentFill1, 2);
    EXPECT_EQ(parser->fillStyle(2)->order, 6u);
    EXPECT_FALSE(parser->m_outOfRange);
}

// Miter limits are 8.8 fixed point, so 0x100 is 1. A miter join raises 0x80 to that minimum and
// keeps 0x280, while the round joins end up with 0x300 whatever the record says.
TEST_F(ShapeParserTest, LineStyle2MiterAndNonScalingWidths)
{
    struct Case {
        uint16_t width;
        bool noH, noV;
        uint8_t join;
        uint16_t miter;
        int32_t scale;
        MATRIX matrix;
        uint16_t expectedWidth;
        uint16_t expectedMiter;
    };
    // Different factors for x and y reveal which axis was used: a width of 20 becomes 60 through x
    // and 100 through y.
    MATRIX skewed = identity();
    skewed._fixed.a = 3 << 16;
    skewed._fixed.d = 5 << 16;
    // With both scale flags set, the host's scale factor enters the result: 20 at scale 4 gives 4.
    // With neither set, the matrix alone counts and a factor of 2 turns 20 into 40. With one set,
    // the width follows the axis that still scales.
    const Case cases[] = {
        {20, true, true, swftest::kRoundJoin, 0, 4, identity(), 4, 0x300},
        {20, false, false, swftest::kMiterJoin, 0x80, 4, scaled(2), 40, 0x100},
        {20, false, false, swftest::kMiterJoin, 0x280, 4, identity(), 20, 0x280},
        {20, false, true, swftest::kRoundJoin, 0, 1, skewed, 60, 0x300},   // x of (w, w)
        {20, true, false, swftest::kRoundJoin, 0, 1, skewed, 100, 0x300},  // y of (w, w)
        {2, true, true, swftest::kRoundJoin, 0, 1, identity(), 1, 0x300},  // at least 1
    };
    for (const Case& c : cases) {
        ShapeStyles styles;
        LineStyle line;
        line.width = c.width;
        line.flags.noHScale = c.noH;
        line.flags.noVScale = c.noV;
        line.flags.join = c.join;
        line.flags.miterLimit = c.miter;
        styles.lines.push_back(line);
        // Has to precede getStyles, which works out the final line widths.
        host.scale = c.scale;
        // Version 4 and tag 83 belong together: they make the writer emit the flags word and the
        // parser expect it.
        auto parser = parse(shapeBytes(4, styles), c.matrix, 83);
        ASSERT_TRUE(parser->getStyles());
        EXPECT_EQ(parser->lineStyle(1).width, c.expectedWidth);
        EXPECT_EQ(parser->lineStyle(1).miterLimit, c.expectedMiter);
    }
}

TEST_F(ShapeParserTest, SolidColoursAreTransformedAndPremultiplied)
{
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid({200, 100, 50, 255}));
    styles.fills.push_back(FillStyle::solid({200, 100, 50, 0x7F}));
    auto parser = parse(shapeBytes(3, styles), identity(), 32);
    ASSERT_TRUE(parser->getStyles());
    // RPixel lists blue first, so red 200, green 100, blue 50 appears in reverse.
    EXPECT_EQ(parser->fillStyle(1)->rgba, (RPixel{50, 100, 200, 255}));
    EXPECT_EQ(parser->fillStyle(1)->blendMode, kColorOpaque);
    // Colours are multiplied by alpha plus one and shifted down by eight: 200 * 128 >> 8 is 100.
    // With alpha 255 the factor is 256, so opaque colours stay exact. Alpha itself is stored
    // unchanged.
    EXPECT_EQ(parser->fillStyle(2)->rgba, (RPixel{50 * 128 >> 8, 100 * 128 >> 8, 200 * 128 >> 8, 0x7F}));
    EXPECT_EQ(parser->fillStyle(2)->blendMode, kColorNormalAlpha);

    // Halved red, blue raised by 100 and clamped.
    auto transformed = parse(shapeBytes(3, styles), identity(), 32);
    // Set before getStyles, because colours are transformed as they are read. After the leading
    // flag come pairs of factor and offset for alpha, red, green and blue, with 256 as 1. Red
    // becomes 200 * 128 >> 8 = 100 and blue 50 + 100 = 150.
    transformed->m_colorTransform = ColorTransform{1, 256, 0, 128, 0, 256, 0, 256, 100};
    ASSERT_TRUE(transformed->getStyles());
    EXPECT_EQ(transformed->fillStyle(1)->rgba, (RPixel{150, 100, 100, 255}));
}

TEST_F(ShapeParserTest, GradientsKeepTypeStopsAndTransparency)
{
    const std::vector<swftest::GradientStop> opaque = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    // A single stop below full alpha is enough to make the whole fill blend.
    const std::vector<swftest::GradientStop> halfClear = {{0, {255, 0, 0, 0x80}}, {255, {0, 0, 255, 255}}};
    struct Case {
        FillStyle fill;
        uint32_t type;
        int16_t focal;
        uint8_t blendMode;
    };
    FillStyle repeating = FillStyle::radial({}, opaque);
    // A radial gradient with a spread mode other than the default is stored as a focal one with
    // its focus at 0, as the third case expects.
    repeating.spreadMode = 2;
    // The focal position is kept in 8.8 fixed point: -0.5 becomes -128.
    const Case cases[] = {
        {FillStyle::linear({}, opaque), kGradientLinear, 0, kColorOpaque},
        {FillStyle::radial({}, opaque), kGradientRadial, 0, kColorOpaque},
        {repeating, kGradientFocal, 0, kColorOpaque},
        {FillStyle::focal({}, opaque, -0.5), kGradientFocal, -128, kColorOpaque},
        {FillStyle::linear({}, halfClear), kGradientLinear, 0, kColorNormalAlpha},
    };
    for (const Case& c : cases) {
        ShapeStyles styles;
        styles.fills.push_back(c.fill);
        auto parser = parse(shapeBytes(3, styles), identity(), 32);
        ASSERT_TRUE(parser->getStyles());
        RColor* colour = parser->fillStyle(1);
        // Checked with ASSERT because the cast of record below is valid for gradient colours only.
        ASSERT_EQ(colour->kind, kColorGradientFill);
        const auto* gradient = static_cast<const GradientRecord*>(colour->record);
        EXPECT_EQ(gradient->type, c.type);
        EXPECT_EQ(gradient->focal, c.focal);
        EXPECT_EQ(gradient->definition.count, 2);
        EXPECT_EQ(gradient->definition.ratios[1], 255);
        // Stop colours are packed with alpha on top, then red, green and blue. They are not
        // premultiplied: red remains 0xFF at alpha 0x80.
        EXPECT_EQ(gradient->definition.colors[0], (c.fill.stops[0].color.alpha == 255 ? 0xFFFF0000u : 0x80FF0000u));
        // The spread mode sits above the two lowest bits of mode, so a spread of 2 is stored as 8.
        EXPECT_EQ(gradient->mode, c.fill.spreadMode << 2);
        EXPECT_EQ(colour->blendMode, c.blendMode);
    }
}

// Id 7 is in the host's map and id 9 is not. The missing one becomes an opaque red solid and does
// not count as an error.
TEST_F(ShapeParserTest, BitmapFillsResolveThroughTheDictionary)
{
    SBitmapCore bitmap;
    host.bitmaps[7] = &bitmap;
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::bitmap(swftest::kClippedBitmapNoSmoothing, 7, swftest::Matrix::scaling(2, 2)));
    styles.fills.push_back(FillStyle::bitmap(swftest::kRepeatingBitmap, 9, {}));
    for (bool forced : {false, true}) {
        // Both passes use the same host, and the check on the ids expects those of one pass only.
        host.lookups.clear();
        auto parser = parse(shapeBytes(1, styles));
        parser->m_smoothingForced = forced;
        ASSERT_TRUE(parser->getStyles());
        RColor* found = parser->fillStyle(1);
        ASSERT_EQ(found->kind, kColorBitmapFill);
        EXPECT_EQ(found->bitmapFillRecord()->bitmap, &bitmap);
        // Forced smoothing turns the clipped type without smoothing, 0x43, into its smoothed form,
        // 0x41.
        EXPECT_EQ(found->bitmapFillRecord()->fillType, forced ? 0x41 : 0x43);
        EXPECT_EQ(found->bitmapFillRecord()->matrix._fixed.a, 0x20000);
        RColor* missing = parser->fillStyle(2);
        EXPECT_EQ(missing->kind, kColorSolid);
        EXPECT_EQ(missing->rgba, (RPixel{0, 0, 255, 255}));
        EXPECT_EQ(missing->blendMode, kColorOpaque);
        EXPECT_EQ(host.lookups, (std::vector<uint16_t>{7, 9}));
        EXPECT_FALSE(parser->m_outOfRange);
    }
    // A decode that leaves the player quitting fails the style.
    host.quitRequests = 1;
    // Bitmap 7 is still in the map, so the failure comes from the quitting state and not from the
    // lookup.
    auto parser = parse(shapeBytes(1, styles));
    EXPECT_FALSE(parser->getStyles());
    EXPECT_TRUE(parser->m_outOfRange);
}

TEST_F(ShapeParserTest, BadFillTypesAndShortDataSetTheFlag)
{
    SwfBitWriter w;
    w.u8(1);
    w.u8(0x20);  // no such fill type
    w.u8(0);
    auto bad = parse(w.take());
    EXPECT_FALSE(bad->getStyles());
    EXPECT_TRUE(bad->m_outOfRange);

    // Each version 3 solid fill takes five bytes after the one count byte. Eight bytes end inside
    // the colour of the second fill.
    std::vector<uint8_t> cut = shapeBytes(3, solidFills(4));
    cut.resize(8);
    auto shortData = parse(cut, identity(), 32);
    EXPECT_FALSE(shortData->getStyles());
    EXPECT_TRUE(shortData->m_outOfRange);
}

// Red and width rise while blue falls, and at the middle ratio they come out as 128, which pins
// the rounding in both directions. Green goes from 10 to 30 and passes 20.
TEST_F(ShapeParserTest, MorphStylesBlendByTheRatio)
{
    swftest::MorphStyles styles;
    swftest::MorphFillStyle fill;
    fill.startColor = {0, 10, 255, 255};
    fill.endColor = {255, 30, 0, 255};
    styles.fills.push_back(fill);
    swftest::MorphLineStyle line;
    line.startWidth = 0;
    line.endWidth = 255;
    styles.lines.push_back(line);
    SwfBitWriter w;
    swftest::writeMorphStyleArrays(w, styles, 1);
    const std::vector<uint8_t> bytes = w.take();

    struct Case {
        uint16_t ratio;
        uint16_t red, green, blue, width;
    };
    for (const Case& c : {Case{0, 0, 10, 255, 0}, Case{32768, 128, 20, 128, 128}, Case{65535, 255, 30, 0, 255}}) {
        auto parser = parse(bytes, identity(), 46);
        // The ratio is applied while the styles are read, so setting it after getMorphStyles would
        // not change them.
        parser->m_ratio = c.ratio;
        ASSERT_TRUE(parser->getMorphStyles(static_cast<int32_t>(bytes.size())));
        EXPECT_EQ(parser->fillStyle(1)->rgba, (RPixel{c.blue, c.green, c.red, 255})) << c.ratio;
        EXPECT_EQ(parser->lineStyle(1).width, c.width) << c.ratio;
    }
    // An end position inside the styles cuts them short.
    auto parser = parse(bytes, identity(), 46);
    // The last three bytes are part of the line's end colour. They are still present in the block,
    // so only the limit passed in can stop the read.
    EXPECT_FALSE(parser->getMorphStyles(static_cast<int32_t>(bytes.size()) - 3));
    EXPECT_TRUE(parser->m_outOfRange);
}

// At half ratio a scale from 1 to 3 gives 2, a translation from 0 to 100 gives 50, and the stop
// ratios meet at 50 and 205. The version changes only the form in which the scale is held.
TEST_F(ShapeParserTest, MorphMatricesAreFloatFromVersion8)
{
    swftest::MorphStyles styles;
    swftest::MorphFillStyle fill;
    fill.type = swftest::kLinearGradient;
    fill.startMatrix = swftest::Matrix::scaling(1, 1);
    fill.endMatrix = swftest::Matrix::scaling(3, 3);
    fill.endMatrix.translateX = 100;
    fill.stops = {{0, {0, 0, 0, 255}, 100, {0, 0, 0, 255}}, {255, {9, 9, 9, 255}, 155, {9, 9, 9, 255}}};
    styles.fills.push_back(fill);
    SwfBitWriter w;
    swftest::writeMorphStyleArrays(w, styles, 1);
    const std::vector<uint8_t> bytes = w.take();
    // The parser takes the version from the player that the host returns; this pointer is null in
    // the other tests.
    host.raster = &player;
    for (int32_t version : {7, 8}) {
        player.version = version;
        auto parser = parse(bytes, identity(), 46);
        parser->m_ratio = 32768;
        ASSERT_TRUE(parser->getMorphStyles(static_cast<int32_t>(bytes.size())));
        const auto* gradient = static_cast<const GradientRecord*>(parser->fillStyle(1)->record);
        EXPECT_EQ(gradient->matrix.tx, 50);
        EXPECT_EQ(gradient->definition.ratios[0], 50);
        EXPECT_EQ(gradient->definition.ratios[1], 205);
        // The form says which set of coefficients is filled in, so each branch reads only its own.
        // The translation is the same integer in both.
        if (version == 8) {
            EXPECT_EQ(gradient->matrix.form, kMatrixFormFloat);
            EXPECT_FLOAT_EQ(gradient->matrix._fp.a, 2.0f);
        } else {
            EXPECT_EQ(gradient->matrix.form, kMatrixFormFixed);
            EXPECT_EQ(gradient->matrix._fixed.a, 0x20000);
        }
    }
}

// The plain edge keeps its unmapped points, and the second edge gets the same points passed
// through the grid. The curve from (100, 0) has its control at (110, 10) and its end at (120, 0),
// each shifted by 1000.
TEST_F(ShapeParserTest, GridMappingGivesTheSecondEdgeAndDisablesTheFillOption)
{
    ShiftGrid grid;
    ShapeStyles styles = solidFills(1);
    styles.lines.push_back(LineStyle{30, {}, {}, {}});
    ShapeRecordWriter w(1);
    w.styles(styles);
    // No move comes first, so the pen starts at the origin.
    w.straightEdge(100, 0);
    w.curvedEdge(10, 10, 10, -10);
    w.end();
    auto parser = parse(w.bytes());
    // Set before getStyles, since line widths are mapped there: 30 becomes 60.
    parser->m_gridMapping = &grid;
    ASSERT_TRUE(parser->getStyles());
    EXPECT_EQ(parser->lineStyle(1).width, 60);
    // One entry for the fill and one for the line's colour; both lose the option while a grid is
    // set.
    EXPECT_EQ(host.options, (std::vector<bool>{false, false}));
    QuadCurve edge{};
    QuadCurve gridEdge{};
    ASSERT_EQ(parser->getEdge(&edge, &gridEdge), 0);
    EXPECT_EQ(edge.anchor2, (SPOINT{100, 0}));
    EXPECT_EQ(gridEdge.anchor1, (SPOINT{1000, 0}));
    EXPECT_EQ(gridEdge.anchor2, (SPOINT{1100, 0}));
    EXPECT_EQ(gridEdge.control, (SPOINT{1050, 0}));
    ASSERT_EQ(parser->getEdge(&edge, &gridEdge), 0);
    EXPECT_EQ(gridEdge.anchor1, (SPOINT{1100, 0}));
    EXPECT_EQ(gridEdge.control, (SPOINT{1110, 10}));
    EXPECT_EQ(gridEdge.anchor2, (SPOINT{1120, 0}));
}

TEST_F(ShapeParserTest, PlacementOutsideTheDataAsksToQuit)
{
    uint8_t data[4] = {};
    {
        // A start equal to the size is accepted: it is an empty read at the end, not a position
        // outside the data.
        ShapeParser inside(nullptr, &host, data, 4, 4, identity());
        EXPECT_EQ(host.quitRequests, 0);
    }
    // One position before the data and one beyond its end. Each constructor asks once, even though
    // the host is already quitting by the second, hence the total of 2.
    for (int32_t start : {-1, 5}) {
        ShapeParser parser(nullptr, &host, data, start, 4, identity());
        EXPECT_TRUE(parser.m_outOfRange);
    }
    EXPECT_EQ(host.quitRequests, 2);
}

TEST_F(ShapeParserTest, ColoursGoBackToThePoolOrAreDeleted)
{
    const std::vector<uint8_t> bytes = shapeBytes(1, solidFills(3));
    {
        // The inner scope ends the parser's life, and its destructor passes the three colours to
        // the host as one chain.
        auto parser = parse(bytes);
        ASSERT_TRUE(parser->getStyles());
    }
    EXPECT_EQ(host.recycled, 3);
    // Without a display list the parser deletes its colours (the leak
    // checker of the sanitizer build sees any it keeps).
    m_data = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(m_data.get(), bytes.data(), bytes.size());
    // Built without the helper, which would attach the fixture's host. Styles must be readable
    // with no host as well.
    ShapeParser alone(nullptr, nullptr, m_data.get(), 0, static_cast<int32_t>(bytes.size()), identity());
    EXPECT_TRUE(alone.getStyles());
    EXPECT_EQ(alone.fillStyle(3)->rgba.r, 2);
}

// Mutated style arrays and records of shapes (1 to 4), morphs and glyphs:
// every read stays inside the data, and the reader ends.
TEST_F(ShapeParserTest, MutatedRecordsStayInsideTheirData)
{
    // Registered under the id that the bitmap fill uses. A mutation of that id leads to the
    // missing-bitmap path instead.
    SBitmapCore bitmap;
    host.bitmaps[1] = &bitmap;
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid({1, 2, 3, 200}));
    styles.fills.push_back(FillStyle::focal({}, {{0, {1, 2, 3, 4}}, {255, {5, 6, 7, 8}}}, 0.25));
    styles.fills.push_back(FillStyle::bitmap(swftest::kRepeatingBitmap, 1, swftest::Matrix::scaling(0.5, 2)));
    LineStyle line;
    // The miter join adds a limit field, and the second line a fill in place of its colour, but
    // only in version 4 records; earlier versions write a plain width and colour.
    line.flags.join = swftest::kMiterJoin;
    line.flags.noHScale = true;
    styles.lines.push_back(line);
    LineStyle filled;
    filled.fill = FillStyle::linear({}, {{0, {}}, {255, {}}});
    styles.lines.push_back(filled);
    StyleChange change;
    change.moveTo = std::pair{-300, 400};
    change.fill0 = 1;
    change.line = 2;
    // The new group changes the counts and index widths in the middle of the records, so mutations
    // also strike the switch between groups.
    change.newStyles = solidFills(2);

    // The tag code configures the parser through parse, and the kind decides which entry point
    // reads the bytes.
    struct Seed {
        std::vector<uint8_t> bytes;
        int tagCode;
        int kind;  // 0 shape, 1 morph styles, 2 glyph
    };
    std::vector<Seed> seeds;
    for (int version = 1; version <= 4; ++version) {
        ShapeRecordWriter w(version);
        w.styles(styles);
        w.styleChange(change);
        w.straightEdge(100, 5);
        w.curvedEdge(-10, 20, 30, -40);
        w.verticalLine(-7);
        w.end();
        seeds.push_back({w.bytes(), version == 1 ? 2 : version == 2 ? 22 : version == 3 ? 32 : 83, 0});
    }
    swftest::MorphStyles morph;
    swftest::MorphFillStyle morphFill;
    morphFill.type = swftest::kFocalRadialGradient;
    morphFill.stops = {{0, {}, 10, {}}, {200, {}, 255, {}}};
    morph.fills.push_back(morphFill);
    swftest::MorphLineStyle morphLine;
    morphLine.flags.join = swftest::kMiterJoin;
    morphLine.fill = swftest::MorphFillStyle{};
    morph.lines.push_back(morphLine);
    SwfBitWriter mw;
    swftest::writeMorphStyleArrays(mw, morph, 2);
    seeds.push_back({mw.take(), 84, 1});
    ShapeRecordWriter glyph(1);
    // A glyph has no style arrays, only the two index widths: one bit for fills and none for
    // lines.
    glyph.indexBits(1, 0);
    StyleChange glyphStart;
    glyphStart.moveTo = std::pair{20, -30};
    glyphStart.fill0 = 1;
    glyph.styleChange(glyphStart);
    glyph.curvedEdge(1, 2, 3, 4);
    glyph.end();
    seeds.push_back({glyph.bytes(), 10, 2});

    // A fixed seed yields the same sequence on each run, so a failing iteration can be repeated.
    std::mt19937 random(47);
    const uint64_t iterations = definitionFuzzIterations();
    for (uint64_t i = 0; i < iterations; ++i) {
        const Seed& seed = seeds[i % seeds.size()];
        std::vector<uint8_t> bytes = seed.bytes;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < flips; ++k)
            bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        // About a quarter of the records are also cut short. The remainder plus one lies between 1
        // and the current size, so the data is never empty.
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size() + 1);
        auto parser = parse(bytes, scaled(1 + static_cast<int32_t>(random() % 3)), seed.tagCode);
        parser->m_ratio = static_cast<uint16_t>(random());
        parser->m_lenientIndices = random() % 2 == 0;
        bool stylesRead = true;
        if (seed.kind == 1) {
            stylesRead = parser->getMorphStyles(static_cast<int32_t>(bytes.size()));
        } else if (seed.kind == 2) {
            // Does by hand what getStyles does for shapes: one fill is assumed, then the fill
            // width and the line width are read, in that order.
            parser->m_fillCount = 1;
            parser->m_fillIndexBits = static_cast<int32_t>(parser->getBits(4));
            parser->m_lineIndexBits = static_cast<int32_t>(parser->getBits(4));
        } else {
            stylesRead = parser->getStyles();
        }
        // Morph seeds hold style arrays only, so no shape records follow them; after failed styles
        // there is no valid position to read on from.
        if (!stylesRead || seed.kind == 1)
            continue;
        QuadCurve edge{};
        QuadCurve gridEdge{};
        // Every record takes at least six bits, so a reader past its data
        // is flagged well before this bound.
        for (int records = 0; records < 4 * static_cast<int>(bytes.size()) + 64; ++records) {
            if (parser->getEdge(&edge, &gridEdge) == ShapeParser::kEndOfShape || parser->m_outOfRange)
                break;
            // Reached only while the range flag is clear. In lenient mode a bad index does not set
            // the flag, so it must already have been reset to 0 for this to hold.
            ASSERT_LE(parser->m_currentFill0, parser->m_fillCount);
            ASSERT_LE(parser->m_currentLine, parser->m_lineCount);
        }
    }
}

}  // namespace
