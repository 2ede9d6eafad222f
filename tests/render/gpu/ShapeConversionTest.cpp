// Shape, morph shape and glyph records into GPU shapes: style arrays and
// their GPU style objects, shape records into the builder's steps, segments,
// the morph end-edges offset, and failures that leave nothing behind.
#include "render/gpu/shapes/GPUShapeConverter.h"

#include "render/gpu/tessellation/TriangulationMorphShape.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"

#include "player/swf/ShapeParser.h"
#include "player/swf/ShapeParserHost.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/software/RColor.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/raster/RasterTest.h"
#include "tests/support/raster/RecordingGpu.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfBitWriter.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shape_conversion_test {

using swftest::FillStyle;
using swftest::LineStyle;
using swftest::MorphFillStyle;
using swftest::MorphLineStyle;
using swftest::MorphStyles;
using swftest::ShapeRecordWriter;
using swftest::ShapeStyles;
using swftest::StyleChange;
using swftest::SwfBitWriter;

// The dictionary: bitmaps by id; everything else names no bitmap.
class ConverterHost final : public ShapeParserHost {
public:
    void buildFillSource(ShapeParser&, RColor*, bool) override { ++sourcesBuilt; }
    // Takes over the whole linked chain and frees it. The next pointer has to be read before the
    // delete, because the link lives inside the object being freed. A null chain does nothing.
    void recycleRenderObjects(RColor* colours) override
    {
        while (colours) {
            RColor* next = colours->next;
            delete colours;
            colours = next;
        }
    }
    int32_t renderStateScaleFactor() override { return 1; }
    // An id missing from the map answers null, which is how the tests present an id that names
    // something other than a bitmap. The pointers are borrowed: the test that fills the map owns
    // the bitmaps.
    SBitmapCore* findBitmap(ScriptPlayer*, uint16_t id) override
    {
        const auto found = bitmaps.find(id);
        return found == bitmaps.end() ? nullptr : found->second;
    }
    RasterPlayerServices* rasterPlayer() override { return raster; }
    void requestQuit() override { ++quitRequests; }
    // Nothing here resets the count, so one quit request holds for the rest of the test.
    // GoogleTest makes a new fixture, and with it a new host, for each test.
    bool quitRequested() override { return quitRequests > 0; }

    std::map<uint16_t, SBitmapCore*> bitmaps;
    // Null unless a test sets it. Tests whose morph styles include bitmaps point it at the
    // fixture's player, whose version changes how the end matrix is taken.
    RasterPlayerServices* raster = nullptr;
    int32_t quitRequests = 0;
    int32_t sourcesBuilt = 0;
};

// Coefficients are 16.16 fixed point, so 0x10000 is 1.0. The form field has to name the fixed form
// to match the member filled in. The value initialisation leaves the remaining fields zero.
MATRIX identityMatrix()
{
    MATRIX m{};
    m._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    m.form = kMatrixFormFixed;
    return m;
}

// By default the record also moves to (0, 0). Passing {} as the third argument gives a record
// without a move, which is different from a move to the origin. An unset fill or line is left out
// of the record rather than written as index 0.
StyleChange selecting(std::optional<uint32_t> fill0, std::optional<uint32_t> line = {},
                      std::optional<std::pair<int32_t, int32_t>> moveTo = std::pair{0, 0})
{
    StyleChange c;
    c.moveTo = moveTo;
    c.fill0 = fill0;
    c.line = line;
    return c;
}

// A square's records after the styles: move to (0, 0) with the styles,
// four edges of the side, end.
std::vector<uint8_t> squareShape(int version, const ShapeStyles& styles, int32_t side = 100,
                                 std::optional<uint32_t> line = {})
{
    ShapeRecordWriter w(version);
    w.styles(styles);
    // Fill 1 can be selected only if the styles hold a fill. The empty optional is spelled out
    // because both arms of the conditional need a common type.
    w.styleChange(selecting(styles.fills.empty() ? std::optional<uint32_t>{} : 1, line));
    // Edges are relative, so the four deltas must add up to zero for the outline to close: 100,0
    // then 100,100 then 0,100 then 0,0.
    w.straightEdge(side, 0);
    w.straightEdge(0, side);
    w.straightEdge(-side, 0);
    w.straightEdge(0, -side);
    w.end();
    return w.bytes();
}

// A morph body: the end-edges offset, the morph style arrays, the start
// and the end edges.
std::vector<uint8_t> morphBody(const MorphStyles& styles, int morphVersion, const std::vector<uint8_t>& start,
                               const std::vector<uint8_t>& end)
{
    // The arrays go into a writer of their own because the offset that precedes them depends on
    // their size in bytes.
    SwfBitWriter arrays;
    swftest::writeMorphStyleArrays(arrays, styles, morphVersion);
    std::vector<uint8_t> styleBytes = arrays.take();
    SwfBitWriter w;
    // The offset counts from the byte after this four-byte field, not from the start of the body.
    // With 20 style bytes and 10 start bytes it is 30, and the end edges begin at byte 34.
    w.u32(static_cast<uint32_t>(styleBytes.size() + start.size()));
    w.bytes(styleBytes);
    w.bytes(start);
    w.bytes(end);
    return w.take();
}

// Square edges of a morph end (SHAPE records: index widths first).
std::vector<uint8_t> morphEdges(int32_t side, bool withStyles, bool curved = false)
{
    ShapeRecordWriter w;
    // The style arrays sit ahead of both edge sets, so each set opens with its index widths. End
    // edges are written with zero-width indexes, as the start edges alone choose styles.
    w.indexBits(withStyles ? 1 : 0, withStyles ? 1 : 0);
    StyleChange start;
    start.moveTo = std::pair{0, 0};
    if (withStyles)
        start.fill0 = 1;
    w.styleChange(start);
    // The curved variant ends at the same point as the straight one and has its control on the
    // line between, so only the record kind differs. The three edges close as a triangle: side,0
    // then side,side then 0,0.
    if (curved)
        w.curvedEdge(side / 2, 0, side / 2, 0);
    else
        w.straightEdge(side, 0);
    w.straightEdge(0, side);
    w.straightEdge(-side, -side);
    w.end();
    return w.bytes();
}

MorphFillStyle solidMorph(swftest::Rgba start, swftest::Rgba end)
{
    MorphFillStyle f;
    f.type = swftest::kSolidFill;
    f.startColor = start;
    f.endColor = end;
    return f;
}

// Owns what a conversion borrows: the host, the recording builders, the byte blocks and the
// readers. Tests call shapes() or morphs() with a body and then compare the builder's recorded
// steps or look into the recorded shape's styles. Lists made in a test body are destroyed before
// the fixture's members.
class ShapeConversionTest : public raster_test::RasterTest {
protected:
    // A reader over a heap copy of exactly the bytes, so that any read past
    // them is caught under the address sanitizer.
    ShapeParser* parse(const std::vector<uint8_t>& bytes, bool alpha = true)
    {
        m_blocks.push_back(std::make_unique<uint8_t[]>(bytes.size() + 1));
        // An empty vector may hand out a null data pointer, and memcpy must not be given null even
        // for a length of zero.
        if (!bytes.empty())
            std::memcpy(m_blocks.back().get(), bytes.data(), bytes.size());
        m_parsers.push_back(std::make_unique<ShapeParser>(nullptr, &host, m_blocks.back().get(), 0,
                                                           static_cast<int32_t>(bytes.size()), identityMatrix()));
        ShapeParser* p = m_parsers.back().get();
        // Tells the reader whether colours carry a fourth byte. It has to agree with the shape
        // version that wrote the bytes, or each colour would shift what follows it by one byte.
        p->m_colorsHaveAlpha = alpha;
        return p;
    }
    std::unique_ptr<GPUShapeList> shapes(const std::vector<uint8_t>& bytes, bool lineStyle2 = false,
                                         bool alpha = true)
    {
        // The converter returns a raw pointer that the caller owns, or null on failure. Wrapping
        // it at once frees the list however the test ends.
        return std::unique_ptr<GPUShapeList>(
            GPUShapeConverter::buildShapeList(&builder, parse(bytes, alpha), lineStyle2, 0));
    }
    std::unique_ptr<GPUMorphShapeList> morphs(const std::vector<uint8_t>& bytes, bool lineStyle2 = false)
    {
        return std::unique_ptr<GPUMorphShapeList>(
            GPUShapeConverter::buildMorphShapeList(&morphBuilder, parse(bytes), lineStyle2, 0));
    }
    static raster_test::RecordingShape* shapeAt(GPUShapeList* list, int index)
    {
        // Walks the links and answers null when the index lies past the end. The list itself must
        // not be null, so callers assert that first. The cast holds only for shapes made by the
        // fixture's recording builder.
        IGPUShape* s = list->firstShape;
        for (int i = 0; i < index && s; ++i)
            s = s->nextShape;
        return static_cast<raster_test::RecordingShape*>(s);
    }
    // The stored fill at a 1-based index of a recorded shape.
    template <typename T>
    static T* fillAt(raster_test::RecordingShape* shape, int index)
    {
        // Slot 0 is not a style, so a shape with n fills stores n + 1 entries and index n is the
        // last valid one.
        if (!shape || index >= static_cast<int>(shape->fills.size()))
            return nullptr;
        // A fill of another kind gives null, so a caller's null check also checks the kind of
        // fill.
        return dynamic_cast<T*>(shape->fills[static_cast<size_t>(index)]);
    }

    // Members are destroyed in reverse order, so the readers and their bytes go before the host
    // they were given. Keep the host declared ahead of them.
    ConverterHost host;
    // Steps pile up over successive builds in one test, so a test that compares them again has to
    // clear them first.
    raster_test::RecordingShapeBuilder builder;
    raster_test::RecordingMorphShapeBuilder morphBuilder;

private:
    // Each block is a heap array of its own, so the addresses given to earlier readers stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    std::vector<std::unique_ptr<ShapeParser>> m_parsers;
};

using Steps = std::vector<std::string>;

// The first "move 0,0" opens the segment and the second comes from the record. Within that record
// the fill and line selections reach the builder before its move, although all three are written
// as one record.
TEST_F(ShapeConversionTest, ASquareBecomesOneShapeWithItsStyles)
{
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid({0x12, 0x34, 0x56, 0x80}));
    styles.lines.push_back(LineStyle{40, {1, 2, 3, 255}, {}, {}});
    auto list = shapes(squareShape(3, styles, 100, 1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(builder.steps, (Steps{"begin 1 1", "move 0,0", "fill0 1 1", "linestyle 1", "move 0,0", "line 100,0",
                                    "line 100,100", "line 0,100", "line 0,0", "finish"}));
    raster_test::RecordingShape* shape = shapeAt(list.get(), 0);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->nextShape, nullptr);
    auto* fill = fillAt<GPUSolidFillStyle>(shape, 1);
    ASSERT_NE(fill, nullptr);
    // Colours are packed as alpha, red, green, blue from the top byte down: red 0x12, green 0x34,
    // blue 0x56 and alpha 0x80 give 0x80123456.
    EXPECT_EQ(fill->color(), 0x80123456u);
    ASSERT_EQ(shape->lines.size(), 2u);
    ASSERT_NE(shape->lines[1], nullptr);
    EXPECT_EQ(shape->lines[1]->width, 40.0f);
    EXPECT_EQ(static_cast<GPUSolidFillStyle*>(shape->lines[1]->fill)->color(), 0xFF010203u);
    // A plain line style has no miter field, so this limit comes from the converter. The newer
    // line styles tested further down get 1.0 when their join is not a miter.
    EXPECT_EQ(shape->lines[1]->miterLimit, 4.0f);
    // RGB colours (DefineShape1 and 2) are opaque.
    builder.steps.clear();
    styles.fills[0] = FillStyle::solid({0x12, 0x34, 0x56, 0xFF});
    auto rgb = shapes(squareShape(1, styles, 100, 1), false, false);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(fillAt<GPUSolidFillStyle>(shapeAt(rgb.get(), 0), 1)->color(), 0xFF123456u);
}

// One table drives both the fills that build and those that fail. A case that fails has no check,
// as there is no shape to look at.
TEST_F(ShapeConversionTest, FillStyleEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<FillStyle> fills;
        bool extended;
        bool builds;
        // Checks the shape's fills when it builds.
        std::function<void(raster_test::RecordingShape*)> check;
    };
    swftest::Matrix m = swftest::Matrix::scaling(2, 2);
    FillStyle eleven = FillStyle::solid({1, 1, 1, 255});
    // Only the type byte is changed after a valid solid fill is made. The case puts a good fill in
    // front of it to show that one unreadable style fails the whole build.
    eleven.type = 0x11;
    // A focal point written as 1.0, which is 0x0100 in 8.8 fixed point, is expected back as
    // 0.9765625, or 250/256. The second stop's alpha of 128 is what makes the gradient
    // translucent.
    FillStyle focal = FillStyle::focal(m, {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 128}}}, 1.0);
    focal.spreadMode = 1;
    focal.interpolationMode = 1;
    FillStyle repeatGradient = FillStyle::linear(m, {{0, {255, 0, 0, 255}}});
    // Spread values are renumbered in conversion: 2 in the file becomes 1 (repeat) in the style,
    // and 1 in the file becomes 2 (reflect).
    repeatGradient.spreadMode = 2;
    std::vector<FillStyle> many;
    // 300 does not fit a one-byte count, so this case needs the extended form. The red value wraps
    // at 256, which lets the last fill be told apart from its neighbours.
    for (int i = 0; i < 300; ++i)
        many.push_back(FillStyle::solid({static_cast<uint8_t>(i), 0, 0, 255}));
    const Case cases[] = {
        {"count 0xFF and 300", many, true, true,
         [](raster_test::RecordingShape* s) {
             ASSERT_EQ(s->fills.size(), 301u);
             EXPECT_EQ(fillAt<GPUSolidFillStyle>(s, 300)->color(), 0xFF2B0000u);  // 299 & 0xFF
         }},
        {"type 0x11 fails", {FillStyle::solid({1, 2, 3, 255}), eleven}, false, false, nullptr},
        {"sound id draws red", {FillStyle::bitmap(swftest::kRepeatingBitmap, 9, m)}, false, true,
         [](raster_test::RecordingShape* s) {
             auto* f = fillAt<GPUSolidFillStyle>(s, 1);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->color(), 0xFFFF0000u);
         }},
        {"focal 0x0100", {focal}, false, true,
         [](raster_test::RecordingShape* s) {
             auto* f = fillAt<GPUGradientFillStyle>(s, 1);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->kind, 2);
             EXPECT_EQ(f->focalPoint, 0.9765625f);
             EXPECT_EQ(f->spreadMode, 2);  // reflect
             EXPECT_EQ(f->linearRGB, 1);
             EXPECT_EQ(f->stopCount, 2u);
             EXPECT_EQ(f->colors[1], 0x800000FFu);
             EXPECT_EQ(f->ratios[1], 255);
             EXPECT_EQ(f->translucent, 1);
         }},
        {"repeating linear", {repeatGradient}, false, true,
         [](raster_test::RecordingShape* s) {
             auto* f = fillAt<GPUGradientFillStyle>(s, 1);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->kind, 0);
             EXPECT_EQ(f->spreadMode, 1);
             EXPECT_EQ(f->linearRGB, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        builder.steps.clear();
        ShapeStyles styles;
        styles.fills = c.fills;
        styles.extendedFillCount = c.extended;
        auto list = shapes(squareShape(3, styles));
        ASSERT_EQ(list != nullptr, c.builds);
        // An empty function tests false, so failing cases stop here. An ASSERT inside a check
        // leaves just that function, not the test, and the loop goes on to the next case.
        if (c.check)
            c.check(shapeAt(list.get(), 0));
    }
}

TEST_F(ShapeConversionTest, BitmapFillsTakeTheDictionarysBitmap)
{
    SBitmapCore opaque;
    SBitmapCore translucent;
    translucent.hasAlpha = 1;
    // The map holds plain pointers to these locals. The shape lists live inside the loop body, so
    // they are gone before the bitmaps are.
    host.bitmaps[3] = &opaque;
    host.bitmaps[4] = &translucent;
    struct Case {
        uint8_t type;
        uint16_t id;
        int32_t repeat;
        uint8_t smooth;
    };
    // The two low bits of the type act separately. Bit 0 turns repeating off and bit 1 turns
    // smoothing off, so 0x43 expects 0 for both and 0x40 expects 1 for both.
    const Case cases[] = {{0x40, 3, 1, 1}, {0x41, 4, 0, 1}, {0x42, 3, 1, 0}, {0x43, 4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ShapeStyles styles;
        // Unequal scales and a translation on x alone make swapped entries visible: x scale goes
        // to matrix[0], y scale to matrix[3] and the x translation to matrix[4].
        swftest::Matrix m = swftest::Matrix::scaling(2, 0.5);
        m.translateX = 40;
        styles.fills.push_back(FillStyle::bitmap(c.type, c.id, m));
        auto list = shapes(squareShape(3, styles));
        ASSERT_NE(list, nullptr);
        auto* f = fillAt<GPUBitmapFillStyle>(shapeAt(list.get(), 0), 1);
        ASSERT_NE(f, nullptr);
        // Compares addresses: the style has to refer to the dictionary's own bitmap object.
        EXPECT_EQ(f->bitmap, c.id == 3 ? &opaque : &translucent);
        EXPECT_EQ(f->translucent, c.id == 4 ? 1 : 0);
        EXPECT_EQ(f->repeat, c.repeat);
        EXPECT_EQ(f->smooth, c.smooth);
        EXPECT_EQ(f->textureMatrixCached, 0);
        EXPECT_FLOAT_EQ(f->matrix[0], 2.0f);
        EXPECT_FLOAT_EQ(f->matrix[3], 0.5f);
        EXPECT_FLOAT_EQ(f->matrix[4], 40.0f);
    }
}

TEST_F(ShapeConversionTest, LineStyle2CapsJoinsAndFills)
{
    struct Case {
        const char* name;
        LineStyle line;
        bool builds;
        int32_t startCap, endCap, join;
        float miter;
        int32_t scaleFlags;
        // Zero can mark a gradient because the solid colours expected here are opaque, so their
        // top byte is 0xFF and never gives zero.
        uint32_t colour;  // of a solid fill; 0 for a gradient
    };
    LineStyle miter{60, {9, 8, 7, 255}, {}, {}};
    miter.flags.join = swftest::kMiterJoin;
    // The limit is 8.8 fixed point: 0x0280 is 2 + 0x80/256, which is 2.5.
    miter.flags.miterLimit = 0x0280;
    miter.flags.startCap = swftest::kNoCap;
    miter.flags.endCap = swftest::kSquareCap;
    miter.flags.noHScale = true;
    LineStyle bevel{20, {1, 1, 1, 255}, {}, {}};
    bevel.flags.join = swftest::kBevelJoin;
    bevel.flags.noVScale = true;
    LineStyle filled{20, {}, {}, FillStyle::linear(swftest::Matrix::scaling(1, 1), {{0, {1, 2, 3, 255}}})};
    LineStyle badFill{20, {}, {}, FillStyle::solid({0, 0, 0, 255})};
    badFill.fill->type = 0x11;
    // Conversion renumbers the flags: no cap becomes 1 and square 2, bevel becomes 1 and miter 2,
    // while untouched flags give 0. No horizontal scaling sets 4 in scaleFlags and no vertical
    // scaling sets 2.
    const Case cases[] = {
        {"miter", miter, true, 1, 2, 2, 2.5f, 4, 0xFF090807u},
        {"bevel", bevel, true, 0, 0, 1, 1.0f, 2, 0xFF010101u},
        {"gradient fill", filled, true, 0, 0, 0, 1.0f, 0, 0},
        {"bad fill", badFill, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeStyles styles;
        styles.fills.push_back(FillStyle::solid({1, 2, 3, 255}));
        styles.lines.push_back(c.line);
        // The final true asks for the newer line style layout and must go with version 4 in the
        // writer. With a mismatch the converter would read the line array with the wrong field
        // layout.
        auto list = shapes(squareShape(4, styles, 100, 1), true);
        ASSERT_EQ(list != nullptr, c.builds);
        if (!list)
            continue;
        raster_test::RecordingShape* shape = shapeAt(list.get(), 0);
        ASSERT_EQ(shape->lines.size(), 2u);
        const GPUStrokeStyle* s = shape->lines[1];
        EXPECT_EQ(s->startCap, c.startCap);
        EXPECT_EQ(s->endCap, c.endCap);
        EXPECT_EQ(s->join, c.join);
        EXPECT_FLOAT_EQ(s->miterLimit, c.miter);
        EXPECT_EQ(s->scaleFlags, c.scaleFlags);
        ASSERT_NE(s->fill, nullptr);
        // The static cast is not checked at run time, so the case's colour decides first whether
        // the fill is a solid one.
        if (c.colour)
            EXPECT_EQ(static_cast<GPUSolidFillStyle*>(s->fill)->color(), c.colour);
        else
            EXPECT_EQ(s->fill->type, GPUFillStyle::kGradient);
    }
}

// The records hold a straight and a curved edge, but no style is selected, so neither reaches the
// builder. The move still does, and the empty shape counts as a success rather than a failure.
TEST_F(ShapeConversionTest, StyleBitsZeroGiveAShapeWithoutEdges)
{
    ShapeStyles styles;
    styles.fillBits = 0;
    styles.lineBits = 0;
    ShapeRecordWriter w(3);
    w.styles(styles);
    StyleChange move;
    move.moveTo = std::pair{5, 5};
    w.styleChange(move);
    w.straightEdge(10, 0);
    w.curvedEdge(5, 5, 5, 5);
    w.end();
    auto list = shapes(w.bytes());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(builder.steps, (Steps{"begin 0 0", "move 0,0", "move 5,5", "finish"}));
}

// A record with new styles ends the running shape and begins another, so both the style numbering
// and the pen start over. The second shape's edge therefore ends at 30,0, neither 80,50 from the
// skipped move nor 130,100 from the old pen position.
TEST_F(ShapeConversionTest, TwoSegmentsGiveTwoShapesWithTheirOwnStyles)
{
    ShapeStyles first;
    first.fills.push_back(FillStyle::solid({255, 0, 0, 255}));
    ShapeStyles second;
    second.fills.push_back(FillStyle::solid({0, 255, 0, 255}));
    second.fills.push_back(FillStyle::solid({0, 0, 255, 255}));
    ShapeRecordWriter w(3);
    w.styles(first);
    w.styleChange(selecting(1));
    w.straightEdge(100, 0);
    w.straightEdge(0, 100);
    // The new-styles record's own move and selection are not applied.
    StyleChange next = selecting(1, {}, std::pair{50, 50});
    next.newStyles = second;
    w.styleChange(next);
    // Selects from the new arrays, where index 2 exists; the first segment had one fill. It has no
    // move, so the pen stays where the new segment put it.
    w.styleChange(selecting(2, {}, {}));
    w.straightEdge(30, 0);
    w.end();
    auto list = shapes(w.bytes());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(builder.steps, (Steps{"begin 1 0", "move 0,0", "fill0 1 1", "move 0,0", "line 100,0", "line 100,100",
                                    "finish", "begin 2 0", "move 0,0", "fill0 2 1", "line 30,0", "finish"}));
    raster_test::RecordingShape* a = shapeAt(list.get(), 0);
    raster_test::RecordingShape* b = shapeAt(list.get(), 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nextShape, nullptr);
    EXPECT_EQ(list->lastShape, b);
    EXPECT_EQ(fillAt<GPUSolidFillStyle>(a, 1)->color(), 0xFFFF0000u);
    EXPECT_EQ(fillAt<GPUSolidFillStyle>(b, 2)->color(), 0xFF0000FFu);
    // The fill rule follows the reader's winding flag.
    builder.steps.clear();
    ShapeParser* nonZero = parse(squareShape(3, first));
    nonZero->m_fillWinding = 1;
    std::unique_ptr<GPUShapeList> wound(GPUShapeConverter::buildShapeList(&builder, nonZero, false, 0));
    ASSERT_NE(wound, nullptr);
    // Step 2 is the fill selection, after "begin" and the opening move. Its last number is 0 for
    // the non-zero rule, where the same selection above gave 1.
    EXPECT_EQ(builder.steps[2], "fill0 1 0");
}

TEST_F(ShapeConversionTest, TruncatedRecordsBuildNothing)
{
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid({255, 0, 0, 255}));
    styles.fills.push_back(FillStyle::solid({0, 255, 0, 255}));
    styles.lines.push_back(LineStyle{});
    const std::vector<uint8_t> whole = squareShape(3, styles, 3000, 1);
    // The full body must build first; otherwise the failures below would say nothing about the
    // cut.
    ASSERT_NE(shapes(whole), nullptr);
    // Every shorter prefix fails: inside the styles or inside the records.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(shapes(cut), nullptr);
    }
}

TEST_F(ShapeConversionTest, AStraightEdgeGetsItsMidpointAsControl)
{
    struct Case {
        int32_t dx, dy;
        SPOINT from;
        SPOINT control;
        SPOINT anchor;
    };
    // The control is the sum of both end points halved and rounded down. For y from 0 to 5 that is
    // 5 >> 1 = 2, for x from 0 to -7 it is -7 >> 1 = -4, and for y from 1 to 10 it is 11 >> 1 = 5.
    const Case cases[] = {
        {10, 5, {0, 0}, {5, 2}, {10, 5}},
        {-7, 0, {0, 0}, {-4, 0}, {-7, 0}},  // the sum halved by an arithmetic shift
        {0, 9, {3, 1}, {3, 5}, {3, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        ShapeRecordWriter w;
        w.indexBits(0, 0);
        w.straightEdge(c.dx, c.dy);
        std::vector<uint8_t> bytes = w.bytes();
        ShapeParser* p = parse(bytes);
        // Brings the reader to where readEdge expects it. One byte holds the two index widths, and
        // the next bit, which is 1 for an edge, has to be consumed by the caller.
        p->initBits();
        p->getByte();
        ASSERT_EQ(p->getBits(1), 1u);
        SPOINT current = c.from;
        SPOINT control;
        SPOINT anchor;
        EXPECT_TRUE(GPUShapeConverter::readEdge(p, &current, &control, &anchor));
        EXPECT_EQ(control, c.control);
        EXPECT_EQ(anchor, c.anchor);
        // The current point is moved to the anchor in place, so the next edge continues from
        // there.
        EXPECT_EQ(current, c.anchor);
    }
}

// Each step pairs a start point with an end point, written as start>end. The fill comes from the
// start records alone, since the end records carry no style indexes. The line style is counted in
// "begin 1 1" but not selected, so no line step follows.
TEST_F(ShapeConversionTest, MorphRecordsRunInLockstep)
{
    MorphStyles styles;
    styles.fills.push_back(solidMorph({255, 0, 0, 255}, {0, 0, 255, 128}));
    MorphLineStyle line;
    line.startWidth = 20;
    line.endWidth = 60;
    line.startColor = {1, 1, 1, 255};
    line.endColor = {2, 2, 2, 255};
    styles.lines.push_back(line);
    // The first pair joins a straight edge with a curved one, so the pair becomes a curve. The
    // straight side contributes its midpoint, 50,0, as control against the curved side's 100,0.
    // Pairs with two straight edges stay lines.
    auto list = morphs(morphBody(styles, 1, morphEdges(100, true), morphEdges(200, false, true)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(morphBuilder.steps,
              (Steps{"begin 1 1", "move 0,0>0,0", "fill0 1", "move 0,0>0,0", "curve 50,0>100,0 100,0>200,0",
                     "line 100,100>200,200", "line 0,0>0,0", "finish"}));
    ASSERT_NE(list->firstShape, nullptr);
    EXPECT_EQ(list->firstShape, list->lastShape);
}

TEST_F(ShapeConversionTest, MorphFillStyleEdgeCases)
{
    // Gives the converter access to the player, whose version is changed for each case below.
    host.raster = &player;
    SBitmapCore bitmap;
    host.bitmaps[5] = &bitmap;
    // The real morph builder is used so that the finished morph shape's stored fill styles can be
    // examined.
    Triangulation::TriangulationMorphShapeBuilder realMorphs(&builder);
    MorphFillStyle focal;
    focal.type = 0x13;
    focal.stops = {{0, {1, 1, 1, 255}, 0, {1, 1, 1, 255}}};
    MorphFillStyle sound;
    sound.type = swftest::kClippedBitmap;
    // No bitmap is registered under 9, so the fill falls back to solid blue at both ends. An
    // ordinary shape falls back to red.
    sound.bitmapId = 9;
    MorphFillStyle picture;
    picture.type = swftest::kRepeatingBitmapNoSmoothing;
    picture.bitmapId = 5;
    picture.startMatrix = swftest::Matrix::scaling(1, 1);
    // The end scale of 4 differs from the start so that the version rule shows. A version 7 player
    // expects 0x10000 at the end, the same as the start, while version 8 expects 0x40000.
    picture.endMatrix = swftest::Matrix::scaling(4, 4);
    MorphFillStyle gradient;
    gradient.type = swftest::kRadialGradient;
    gradient.spreadMode = 2;
    gradient.stops = {{0, {255, 0, 0, 255}, 100, {0, 255, 0, 255}}, {255, {0, 0, 255, 255}, 200, {0, 0, 0, 0}}};
    struct Case {
        const char* name;
        MorphFillStyle fill;
        int32_t version;
        bool builds;
        std::function<void(GPUFillStyle*)> check;
    };
    const Case cases[] = {
        {"focal fails", focal, 8, false, nullptr},
        {"sound id draws blue", sound, 8, true,
         [](GPUFillStyle* f) {
             auto* solid = dynamic_cast<GPUSolidMorphFillStyle*>(f);
             ASSERT_NE(solid, nullptr);
             EXPECT_EQ(solid->startColor, 0xFF0000FFu);
             EXPECT_EQ(solid->endColor, 0xFF0000FFu);
         }},
        {"version 7 bitmap", picture, 7, true,
         [&](GPUFillStyle* f) {
             auto* b = dynamic_cast<GPUBitmapMorphFillStyle*>(f);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->bitmap, &bitmap);
             EXPECT_EQ(b->repeat, 1);
             EXPECT_EQ(b->smooth, 0);
             EXPECT_EQ(b->endMatrix.a, 0x10000);
             EXPECT_EQ(b->startMatrix.a, 0x10000);
         }},
        {"version 8 bitmap", picture, 8, true,
         [](GPUFillStyle* f) {
             auto* b = dynamic_cast<GPUBitmapMorphFillStyle*>(f);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->endMatrix.a, 0x40000);
         }},
        {"gradient", gradient, 8, true,
         [](GPUFillStyle* f) {
             auto* g = dynamic_cast<GPUGradientMorphFillStyle*>(f);
             ASSERT_NE(g, nullptr);
             EXPECT_EQ(g->kind, 1);
             EXPECT_EQ(g->spreadMode, 1);
             ASSERT_EQ(g->morphStopCount, 2u);
             EXPECT_EQ(g->startColors[1], 0xFF0000FFu);
             EXPECT_EQ(g->endColors[1], 0x00000000u);
             EXPECT_EQ(g->endRatios[0], 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the build, because the version affects how the styles are converted.
        player.version = c.version;
        MorphStyles styles;
        styles.fills.push_back(c.fill);
        std::unique_ptr<GPUMorphShapeList> list(GPUShapeConverter::buildMorphShapeList(
            &realMorphs, parse(morphBody(styles, 1, morphEdges(100, true), morphEdges(200, false))), false, 0));
        ASSERT_EQ(list != nullptr, c.builds);
        if (!list)
            continue;
        auto* morph = static_cast<Triangulation::TriangulationMorphShape*>(list->firstShape);
        // One fill plus the unused slot 0, so the fill under test is at index 1.
        ASSERT_EQ(morph->fillStyleCount(), 2);
        // The check can be called without testing it: the case with an empty function does not
        // build and has already left through the continue. Calling an empty std::function would
        // throw.
        c.check(morph->fillStyles[1]);
    }
}

TEST_F(ShapeConversionTest, MorphEndOffsetsPastTheDataAreRefused)
{
    MorphStyles styles;
    styles.fills.push_back(solidMorph({255, 0, 0, 255}, {0, 0, 255, 255}));
    const std::vector<uint8_t> good = morphBody(styles, 1, morphEdges(100, true), morphEdges(100, false));
    ASSERT_NE(morphs(good), nullptr);
    struct Case {
        const char* name;
        uint32_t offset;
        bool builds;
    };
    const uint32_t n = static_cast<uint32_t>(good.size());
    // Offsets count from byte 4, so an offset equal to the length points 4 bytes past the end. As
    // signed 32-bit values the others are negative. 0xFFFFFFFF is -1, and adding 4 would give 3, a
    // position inside the data, so a check made only after that addition would accept it.
    const Case cases[] = {
        {"offset = data length", n, false},
        {"offset past 2^31", 0x80000000u, false},
        {"offset 0xFFFFFFFF", 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Patches a fresh copy of the good body, low byte first, so 0x80000000 is written as 00 00
        // 00 80. The rest stays valid, which leaves the offset as the one reason to refuse.
        std::vector<uint8_t> body = good;
        for (int k = 0; k < 4; ++k)
            body[static_cast<size_t>(k)] = static_cast<uint8_t>(c.offset >> (8 * k));
        morphBuilder.steps.clear();
        EXPECT_EQ(morphs(body) != nullptr, c.builds);
        // The refusal has to come before the builder is asked to begin a shape, so that no
        // half-made shape is left over.
        EXPECT_TRUE(morphBuilder.steps.empty());
    }
    // An offset leaving 3 bytes: the end reader gets those 3 bytes and no
    // more; whatever it reads, a list holds its one morph shape.
    std::vector<uint8_t> body = good;
    // The end edges then begin at byte 4 + (n - 7) = n - 3.
    const uint32_t three = n - 4 - 3;
    for (int k = 0; k < 4; ++k)
        body[static_cast<size_t>(k)] = static_cast<uint8_t>(three >> (8 * k));
    auto list = morphs(body);
    if (list) {
        EXPECT_EQ(list->firstShape, list->lastShape);
    }
    // Both outcomes are allowed. Without a list, a non-null marker address that is never
    // dereferenced makes the comparison pass; with a list, its first shape has to exist.
    EXPECT_NE(list ? list->firstShape : reinterpret_cast<IGPUMorphShape*>(1), nullptr);
}

TEST_F(ShapeConversionTest, GlyphRecordsUseTheNonZeroRuleAndOneFill)
{
    ShapeRecordWriter w;
    // Glyph records have no style arrays, yet they use a one-bit fill index. The converter still
    // reports one fill to the builder, as "begin 1 0" shows.
    w.indexBits(1, 0);
    w.styleChange(selecting(1));
    w.straightEdge(500, 0);
    // The deltas chain through the control: from 500,0 the control is 500,250 and the anchor is
    // 500 - 250, 250 + 250, which is 250,500.
    w.curvedEdge(0, 250, -250, 250);
    w.end();
    std::unique_ptr<IGPUShape> glyph(GPUShapeConverter::buildGlyphShape(&builder, parse(w.bytes()), 0));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(builder.steps, (Steps{"begin 1 0", "move 0,0", "fill0 1 0", "move 0,0", "line 500,0",
                                    "curve 500,250 250,500", "finish"}));
    // Without a builder, nothing.
    EXPECT_EQ(GPUShapeConverter::buildGlyphShape(nullptr, parse(w.bytes()), 0), nullptr);
    EXPECT_EQ(GPUShapeConverter::buildShapeList(nullptr, parse(w.bytes()), false, 0), nullptr);
    EXPECT_EQ(GPUShapeConverter::buildMorphShapeList(nullptr, parse(w.bytes()), false, 0), nullptr);
}

// Builder-made bodies of every kind, mutated, through the three builds
// and a draw: no read outside the bytes (asan), no leak, a failure answers
// none.
TEST_F(ShapeConversionTest, MutatedBodiesFailCleanly)
{
    int32_t iterations = 400;
    // The variable allows longer or shorter runs. Text that is not a number gives 0 from atoi and
    // is raised to 1, as are negative values.
    if (const char* text = std::getenv("ZINTH_GPU_SHAPE_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(text));
    host.raster = &player;
    SBitmapCore bitmap;
    host.bitmaps[5] = &bitmap;
    // Real tessellators are used here, not recorders, so that damaged input also passes through
    // triangulation and drawing.
    Triangulation::TriangulationShapeBuilder tessellator;
    Triangulation::TriangulationMorphShapeBuilder realMorphs(&tessellator);
    raster_test::RecordingRenderInterface gpu;
    DrawTransform transform{};
    transform.matrix = identityMatrix();

    struct Seed {
        int kind;  // 0 shape, 1 morph, 2 glyph
        // Has to follow the version that wrote the seed, as it picks the line style layout the
        // converter reads.
        bool lineStyle2;
        std::vector<uint8_t> bytes;
    };
    std::vector<Seed> seeds;
    for (int version = 1; version <= 4; ++version) {
        ShapeStyles styles;
        styles.fills.push_back(FillStyle::solid({255, 0, 0, 200}));
        styles.fills.push_back(FillStyle::linear(swftest::Matrix::scaling(0.1, 0.1),
                                                 {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}}));
        styles.fills.push_back(FillStyle::bitmap(swftest::kClippedBitmap, 5, swftest::Matrix::scaling(20, 20)));
        if (version == 4)
            styles.fills.push_back(FillStyle::focal(swftest::Matrix::scaling(0.1, 0.1),
                                                    {{0, {1, 2, 3, 255}}, {255, {3, 2, 1, 255}}}, -0.5));
        LineStyle line{40, {0, 0, 0, 255}, {}, {}};
        if (version == 4) {
            line.flags.join = swftest::kMiterJoin;
            line.fill = FillStyle::radial(swftest::Matrix::scaling(0.1, 0.1), {{0, {9, 9, 9, 255}}});
        }
        styles.lines.push_back(line);
        ShapeRecordWriter w(version);
        w.styles(styles);
        w.styleChange(selecting(1, 1));
        w.straightEdge(400, 0);
        w.curvedEdge(100, 100, -100, 100);
        w.straightEdge(-400, 200);
        StyleChange next = selecting(2, {}, std::pair{10, 10});
        // Places a second set of styles in the middle of the records, so that edits can also hit
        // the change from one segment to the next.
        next.newStyles = styles;
        w.styleChange(next);
        w.styleChange(selecting(3, 1));
        w.straightEdge(0, 300);
        w.straightEdge(300, -300);
        w.end();
        seeds.push_back({0, version == 4, w.bytes()});
    }
    for (int version = 1; version <= 2; ++version) {
        MorphStyles styles;
        styles.fills.push_back(solidMorph({255, 0, 0, 255}, {0, 0, 255, 128}));
        MorphFillStyle gradient;
        gradient.type = swftest::kLinearGradient;
        gradient.stops = {{0, {255, 0, 0, 255}, 100, {0, 255, 0, 255}}};
        styles.fills.push_back(gradient);
        MorphFillStyle picture;
        picture.type = swftest::kRepeatingBitmap;
        picture.bitmapId = 5;
        styles.fills.push_back(picture);
        MorphLineStyle line;
        if (version == 2)
            line.fill = gradient;
        styles.lines.push_back(line);
        seeds.push_back({1, version == 2, morphBody(styles, version, morphEdges(100, true), morphEdges(300, false, true))});
    }
    {
        ShapeRecordWriter w;
        w.indexBits(1, 0);
        w.styleChange(selecting(1));
        w.straightEdge(500, 0);
        w.curvedEdge(0, 250, -250, 250);
        w.straightEdge(-250, -500);
        w.end();
        seeds.push_back({2, false, w.bytes()});
    }
    // The fixed seed and the plain remainders, used instead of library distributions, give the
    // same edits on each run and platform. A failing iteration can be repeated.
    std::mt19937 random(143);
    int built = 0;
    for (int32_t iteration = 0; iteration < iterations; ++iteration) {
        // Takes the seven seeds in turn, so 400 iterations use each of them 57 times and the first
        // once more.
        const Seed& seed = seeds[static_cast<size_t>(iteration) % seeds.size()];
        std::vector<uint8_t> bytes = seed.bytes;
        const int edits = 1 + static_cast<int>(random() % 6);
        // Stops early once the body is empty, since the remainder by its size would divide by
        // zero. A cut at position 0 can cause that.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 2:
                // The position is below the size, so this shortens the body by at least one byte
                // and may empty it.
                bytes.resize(at);
                break;
            default:
                // Shifts the bytes behind it by one, so later fields are read out of place while
                // their own values stay intact.
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random()));
                break;
            }
        }
        ShapeParser* p = parse(bytes);
        if (seed.kind == 0) {
            std::unique_ptr<GPUShapeList> list(
                GPUShapeConverter::buildShapeList(&tessellator, p, seed.lineStyle2, 0));
            if (list) {
                ++built;
                ASSERT_NE(list->firstShape, nullptr);
                // Drawing matters as much as building here, because bad geometry or style data may
                // not be touched until the shape is drawn.
                list->draw(&gpu, &transform, nullptr);
            }
        } else if (seed.kind == 1) {
            std::unique_ptr<GPUMorphShapeList> list(
                GPUShapeConverter::buildMorphShapeList(&realMorphs, p, seed.lineStyle2, 0));
            if (list) {
                ++built;
                ASSERT_NE(list->firstShape, nullptr);
                // A ratio of 0.5 lies between the two ends, so both the start and the end data go
                // into the result.
                list->draw(&gpu, &transform, nullptr, 0.5f);
            }
        } else {
            std::unique_ptr<IGPUShape> glyph(GPUShapeConverter::buildGlyphShape(&tessellator, p, 0));
            if (glyph) {
                ++built;
                // A glyph takes its fill from the caller at draw time.
                GPUSolidFillStyle fill;
                glyph->drawWithFill(&gpu, &transform, nullptr, &fill);
            }
        }
    }
    // Some mutations leave a readable body, most do not.
    EXPECT_GT(built, 0);
    EXPECT_LT(built, iterations);
}

// A megabyte of edges (a long wiggly outline, tessellated), and a megabyte
// of empty segments, within 2 s of the converting thread's time.
TEST_F(ShapeConversionTest, AMegabyteShapeBodyConvertsInTime)
{
    Triangulation::TriangulationShapeBuilder tessellator;
    ShapeStyles styles;
    styles.fills.push_back(FillStyle::solid({255, 0, 0, 255}));
    ShapeRecordWriter edges(3);
    edges.styles(styles);
    edges.styleChange(selecting(1));
    int32_t count = 0;
    for (; count < 620000; ++count)
        edges.straightEdge(2, count % 2 ? 3 : -3);
    edges.end();
    const std::vector<uint8_t> big = edges.bytes();
    ASSERT_GE(big.size(), 1000000u);

    ShapeStyles none;
    ShapeRecordWriter segments(3);
    segments.styles(none);
    StyleChange fresh;
    fresh.newStyles = none;
    for (int i = 0; i < 300000; ++i)
        segments.styleChange(fresh);
    segments.end();
    const std::vector<uint8_t> many = segments.bytes();
    ASSERT_GE(many.size(), 900000u);

    // Each body is timed on its own.
    auto timed = [&](const std::vector<uint8_t>& body, int expectedShapes) {
        ShapeParser* p = parse(body);
        const double start = testsupport::threadCpuSeconds();
        std::unique_ptr<GPUShapeList> list(GPUShapeConverter::buildShapeList(&tessellator, p, false, 1));
        const double seconds = testsupport::threadCpuSeconds() - start;
        ASSERT_NE(list, nullptr);
        int shapesMade = 0;
        for (IGPUShape* s = list->firstShape; s; s = s->nextShape)
            ++shapesMade;
        EXPECT_EQ(shapesMade, expectedShapes);
        // CPU time of this thread leaves out time spent waiting on a busy machine. The factor
        // widens the limit for builds that run under a sanitizer.
        EXPECT_LT(seconds, 2.0 * testsupport::kSanitizerSlowdown);
    };
    timed(big, 1);
    // One shape for the opening styles plus one for each of the 300,000 new-styles records.
    timed(many, 300001);
}

}  // namespace shape_conversion_test
