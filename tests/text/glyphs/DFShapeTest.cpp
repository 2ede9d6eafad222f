// Shapes from outlines: the normalisation into the unit square, strokes, the
// element copy, the zone words and the degenerate outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "text/glyphs/core/DFShape.h"

namespace {

using namespace pellior;

struct ShapeFixture : ::testing::Test {
    DFContext* context = dfCreateContext(this);
    ~ShapeFixture() override { dfDestroyContext(context); }

    // The result borrows the vector's storage, so the vector must outlive it and must not grow.
    // The bounds are taken as given, not worked out from the elements.
    static DFGlyphOutline outline(std::vector<DFPathElement>& elements, float xMin, float yMin, float xMax, float yMax)
    {
        DFGlyphOutline o{};
        o.kind = kDFKindOutline;
        o.xMin = xMin;
        o.yMin = yMin;
        o.xMax = xMax;
        o.yMax = yMax;
        o.emSize = 1024.0f;
        o.charCode = 'A';
        o.elementCount = int32_t(elements.size());
        o.elements = elements.data();
        return o;
    }
};

TEST_F(ShapeFixture, ContextKeepsTheUserPointer)
{
    EXPECT_EQ(dfGetUserData(context), this);
    EXPECT_EQ(dfGetUserData(nullptr), nullptr);
}

TEST_F(ShapeFixture, WideOutlineFillsFiveSeventhsAndIsCentred)
{
    // The control point at x = 350 lies outside the stated box. It lands near 0.98, past xMax, so
    // the shape's bounds are not widened to hold control points.
    std::vector<DFPathElement> elements = {
        {kDFMoveTo, 0, 0, 0, 0}, {kDFLineTo, 300, 0, 0, 0}, {kDFCurveTo, 300, 100, 350, 50, },
        {kDFLineTo, 0, 100, 0, 0}, {kDFLineTo, 0, 0, 0, 0}};
    DFGlyphOutline o = outline(elements, 0, 0, 300, 100);
    o.charCode = 0x41;
    float scale, offsetX, offsetY, emSize;
    dfShapeNormalisation(&o, &scale, &offsetX, &offsetY, &emSize);
    // The box is 300 x 1.4 in 16.16 and the scale its 16.16 reciprocal.
    const Fixed box = fxMul(300 * 65536, 91750);
    EXPECT_NEAR(box / 65536.0, 420.0, 0.01);
    // Exact equality works because the expected value takes the same fixed-point route. box is
    // 27525000, so the quotient is about 156 and the scale 156 / 65536 = 0.00238. That coarse step
    // is why later checks allow 1e-3.
    EXPECT_EQ(scale, fxToFloat(fxDiv(65536, box, nullptr)));
    DFShape* shape = dfCreateShape(context, &o);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->magic, 0x494D5031u);
    // The elements follow the 80-byte header in the same block, 20 bytes each for a type and four
    // coordinates: 80 + 100 = 180.
    EXPECT_EQ(shape->byteSize, 80u + 20u * 5u);
    EXPECT_EQ(dfShapeSize(shape), shape->byteSize);
    EXPECT_EQ(shape->elementOffset, 80u);
    EXPECT_EQ(shape->elementCount, 5);
    EXPECT_EQ(shape->charCode, 0x41);
    EXPECT_EQ(shape->scale, scale);
    EXPECT_EQ(shape->offsetX, offsetX);
    EXPECT_EQ(shape->offsetY, offsetY);
    EXPECT_NEAR(shape->emSize, 1024.0 / 420.0, 1e-3);
    EXPECT_NEAR(shape->xMin, 1.0 / 7, 1e-3);
    EXPECT_NEAR(shape->xMax, 6.0 / 7, 1e-3);
    EXPECT_NEAR(shape->yMin, 0.5 - 50.0 / 420, 1e-3);
    EXPECT_NEAR(shape->yMax, 0.5 + 50.0 / 420, 1e-3);
    const DFPathElement* e = dfShapeElements(shape);
    EXPECT_EQ(e[2].type, kDFCurveTo);
    EXPECT_NEAR(e[2].x, shape->xMax, 1e-6);
    EXPECT_NEAR(e[2].cx, 350 * scale + offsetX, 1e-3);
    EXPECT_NEAR(e[2].cy, 50 * scale + offsetY, 1e-3);
    EXPECT_NEAR(e[3].y, shape->yMax, 1e-6);
    // A line's control fields stay 0. Mapped like a point, this one would become offsetX, about
    // 0.143.
    EXPECT_EQ(e[3].cx, 0.0f);
    dfDestroyShape(context, shape);
}

TEST_F(ShapeFixture, StrokeAroundOnePointIsWidenedByHalfItsWidth)
{
    std::vector<DFPathElement> elements = {{kDFMoveTo, 0, 0, 0, 0}, {kDFLineTo, 0, 0, 0, 0}};
    DFGlyphOutline o = outline(elements, 0, 0, 0, 0);
    o.kind = kDFKindStroke;
    // The bounds have no size, so the stroke width alone sets the fit: 20 x 1.4 = 28. The stroke
    // takes 20 / 28 = 0.714 of the square, from 0.143 to 0.857.
    o.strokeWidth = 20.0f;
    DFShape* shape = dfCreateShape(context, &o);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, kDFKindStroke);
    EXPECT_EQ(shape->scale, fxToFloat(fxDiv(65536, fxMul(20 * 65536, 91750), nullptr)));
    EXPECT_NEAR(shape->strokeWidth, 20.0 / 28, 1e-3);
    for (float bound : {shape->xMin, shape->yMin})
        EXPECT_NEAR(bound, 0.5 - 10.0 / 28, 1e-3);
    for (float bound : {shape->xMax, shape->yMax})
        EXPECT_NEAR(bound, 0.5 + 10.0 / 28, 1e-3);
    EXPECT_NEAR(dfShapeElements(shape)[1].x, 0.5, 1e-3);
    dfDestroyShape(context, shape);
}

TEST_F(ShapeFixture, DegenerateOutlines)
{
    EXPECT_EQ(dfCreateShape(context, nullptr), nullptr);
    dfDestroyShape(context, nullptr);
    EXPECT_EQ(dfShapeSize(nullptr), 0u);
    // No elements: an 80-byte shape of size 1.0.
    DFGlyphOutline empty{};
    empty.emSize = 1024.0f;
    DFShape* shape = dfCreateShape(context, &empty);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->byteSize, 80u);
    // A size of 0 has no reciprocal, so 1.0 takes its place and the scale is 1 / 1.4, about 0.714.
    EXPECT_NEAR(1.0 / shape->scale, 1.4, 1e-3);
    dfDestroyShape(context, shape);
    // A negative count or a null element array is an empty outline too.
    std::vector<DFPathElement> one = {{kDFMoveTo, 5, 5, 0, 0}};
    DFGlyphOutline bad = outline(one, 5, 5, 5, 5);
    // The count alone makes this outline empty, though its element pointer is valid. The shape
    // stores 0, not -3.
    bad.elementCount = -3;
    shape = dfCreateShape(context, &bad);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->elementCount, 0);
    dfDestroyShape(context, shape);
    // One contour of one point: bounds collapse onto the centre.
    DFGlyphOutline point = outline(one, 5, 5, 5, 5);
    shape = dfCreateShape(context, &point);
    ASSERT_NE(shape, nullptr);
    EXPECT_NEAR(shape->xMin, 0.5, 1e-3);
    // The size again counts as 1.0: 5 / 1.4 is about 3.571 and the offset about -3.071, which puts
    // the point on 0.5.
    EXPECT_NEAR(dfShapeElements(shape)[0].x, 0.5, 1e-3);
    dfDestroyShape(context, shape);
}

// A word holds a sign bit, five exponent bits biased by 17, an explicit leading one in bit 9 and
// nine fraction bits. 0.5 is 1.0 x 2^(16 - 17), so exponent 16 gives 0x4000 and the leading one
// adds 0x200. This is not the IEEE half format, where 0x4200 means 3. The result is 0 when the
// value fits, -1 when it is too small and 1 when it is too large.
TEST(DFZoneWords, PackAndUnpack)
{
    struct Case {
        float value;
        int32_t result;
        uint16_t word;
    } cases[] = {
        {0.5f, 0, 0x4200},
        {-0.5f, 0, 0xC200},
        {0.0f, 0, 0},
        {1e-6f, -1, 0},
        {40000.0f, 1, 0xBEEF},  // word untouched
        {32767.0f, 0, uint16_t((31 << 10) | 0x200 | 0x1FF)},
        {std::ldexp(1.0f, -17), 0, 0x0200},
    };
    for (const Case& c : cases) {
        // The filler tells a word that was never written from one that was set to 0.
        uint16_t word = 0xBEEF;
        EXPECT_EQ(dfPackHalf(c.value, &word), c.result) << c.value;
        EXPECT_EQ(word, c.word) << c.value;
    }
    EXPECT_EQ(dfUnpackHalf(0x4200), 0.5f);
    EXPECT_EQ(dfUnpackHalf(0), 0.0f);
    // Nine fraction bits survive, the rest is truncated.
    for (float v : {0.123456f, -3.75f, 100.3f, 0.0009f}) {
        uint16_t word;
        ASSERT_EQ(dfPackHalf(v, &word), 0);
        EXPECT_NE(word & 0x3FF, 0);
        const float back = dfUnpackHalf(word);
        EXPECT_LE(std::fabs(back), std::fabs(v));
        // At 100.3 the kept bits step by 64 / 512 = 0.125, so 100.25 comes back.
        EXPECT_NEAR(back, v, std::fabs(v) / 512) << v;
    }
}

TEST_F(ShapeFixture, ZonesGoThroughTheOutlineWords)
{
    std::vector<DFPathElement> elements = {{kDFMoveTo, 0, 0, 0, 0}, {kDFLineTo, 10, 10, 0, 0}};
    DFGlyphOutline o = outline(elements, 0, 0, 10, 10);
    DFShape* shape = dfCreateShape(context, &o);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->zoneFlags, 0u);
    EXPECT_EQ(shape->zoneXLen, 0.0f);
    EXPECT_EQ(shape->zoneYLen, 0.0f);
    // Powers of two need no fraction bits, so 0.25, -0.125 and 0.5 survive the 16-bit words
    // unchanged and can be compared exactly.
    shape->zoneXPos = 0.25f;
    shape->zoneYPos = -0.125f;
    shape->zoneXLen = 40000.0f;  // beyond the 16-bit form: stored as 0
    shape->zoneYLen = 0.5f;
    shape->zoneFlags = kDFZoneX | kDFZoneY;
    dfStoreGlyphZones(shape, &o);
    EXPECT_EQ(o.zoneFlags, 3u);
    EXPECT_EQ(o.zoneWords[2], 0);
    EXPECT_EQ(o.zoneWords[3], 0x4200);
    DFShape* again = dfCreateShape(context, &o);
    EXPECT_EQ(again->zoneXPos, 0.25f);
    EXPECT_EQ(again->zoneYPos, -0.125f);
    EXPECT_EQ(again->zoneXLen, 0.0f);
    EXPECT_EQ(again->zoneYLen, 0.5f);
    // Only the y zone: the x length reads 0.
    o.zoneFlags = kDFZoneY;
    // This replaces the zones of an existing shape. Changing zoneFlags left zoneWords alone, so
    // the y length still comes from word 3.
    dfLoadShapeZones(&o, again);
    EXPECT_EQ(again->zoneXLen, 0.0f);
    EXPECT_EQ(again->zoneYLen, 0.5f);
    EXPECT_EQ(again->zoneFlags, 2u);
    dfDestroyShape(context, again);
    dfDestroyShape(context, shape);
}

} // namespace
