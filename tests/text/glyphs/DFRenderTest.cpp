// Rasterising shapes: the coverage map at its edge values, grey and LCD
// images of simple outlines and strokes, curve flattening, the stroke-width
// factor under mirrored matrices and the analysis grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "text/glyphs/core/DFRender.h"

namespace {

using namespace pellior;

struct RenderFixture : ::testing::Test {
    DFContext* context = dfCreateContext(nullptr);
    std::vector<DFImage*> images;
    std::vector<DFShape*> shapes;

    ~RenderFixture() override
    {
        for (DFImage* image : images)
            dfDestroyImage(context, image);
        for (DFShape* shape : shapes)
            dfDestroyShape(context, shape);
        dfDestroyContext(context);
    }

    // A shape whose elements are exactly `elements` (pixel units under an
    // identity matrix); bounds and stroke width as given.
    DFShape* shapeOf(std::vector<DFPathElement> elements, int32_t kind = kDFKindOutline, float strokeWidth = 0)
    {
        DFGlyphOutline outline{};
        outline.kind = kind;
        outline.emSize = 1024;
        outline.elementCount = int32_t(elements.size());
        outline.elements = elements.data();
        DFShape* shape = dfCreateShape(context, &outline);
        auto* out = reinterpret_cast<DFPathElement*>(reinterpret_cast<char*>(shape) + shape->elementOffset);
        std::memcpy(out, elements.data(), elements.size() * sizeof(DFPathElement));
        shape->strokeWidth = strokeWidth;
        shape->xMin = shape->yMin = -1000;
        shape->xMax = shape->yMax = 1000;
        shapes.push_back(shape);
        return shape;
    }

    DFImage* image(int lcd, int width, int height)
    {
        DFImage* image = dfCreateImage(context, lcd, uint16_t(width), uint16_t(height), 0);
        std::memset(image->pixels, 0xAB, size_t(width) * height * (lcd ? 4 : 1));
        images.push_back(image);
        return image;
    }

    static DFRenderParams params(float outside, float inside, int aaMode = kDFAAGrey)
    {
        DFRenderParams p{};
        p.matrix[0] = p.matrix[4] = p.matrix[8] = 1.0f;
        p.aaMode = aaMode;
        p.outsideCutoff = outside;
        p.insideCutoff = inside;
        p.gamma = 1.0f;
        p.spare = 1.0f;
        p.lcdFilterAmount = 0.0f;
        p.pixelsPerEm = 16.0f;
        return p;
    }
};

DFPathElement mv(float x, float y)
{
    return {kDFMoveTo, x, y, 0, 0};
}
DFPathElement ln(float x, float y)
{
    return {kDFLineTo, x, y, 0, 0};
}
DFPathElement qd(float cx, float cy, float x, float y)
{
    return {kDFCurveTo, x, y, cx, cy};
}

std::vector<DFPathElement> square(float x0, float y0, float x1, float y1)
{
    return {mv(x0, y0), ln(x1, y0), ln(x1, y1), ln(x0, y1), ln(x0, y0)};
}

uint32_t pixel32(const DFImage* image, int x, int y)
{
    uint32_t value;
    std::memcpy(&value, image->pixels + 4 * (size_t(y) * image->width + x), 4);
    return value;
}

TEST_F(RenderFixture, EmptyImagesAndForeignShapes)
{
    DFShape* shape = shapeOf(square(2, 2, 12, 12));
    DFRenderParams p = params(-1, 1);
    DFImage* empty = image(0, 0, 5);
    dfRenderShape(context, shape, &p, empty);  // nothing to touch
    DFImage* grey = image(0, 16, 16);
    DFShape forged = *shape;
    forged.magic = 0x12345678;
    dfRenderShape(context, &forged, &p, grey);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(grey->pixels[i], 0) << i;
    std::memset(grey->pixels, 0xAB, 256);
    p.aaMode = 5;
    dfRenderShape(context, shape, &p, grey);
    EXPECT_EQ(grey->pixels[7 * 16 + 7], 0);
    std::memset(grey->pixels, 0xAB, 256);
    dfRenderShape(context, nullptr, &p, grey);
    EXPECT_EQ(grey->pixels[0], 0);
}

TEST_F(RenderFixture, SquareCoverageInsideOnTheEdgeAndOutside)
{
    DFShape* shape = shapeOf(square(2, 2, 12, 12));
    struct Case {
        float outside, inside;
        int x, y;
        int coverage;
    } cases[] = {
        {-0.5f, 0.5f, 2, 5, 127},   // on the edge: t = 2^31
        {-0.5f, 0.5f, 7, 7, 255},   // deep inside, never reached by the band
        {-0.5f, 0.5f, 0, 5, 0},     // two pixels outside
        {-1, 1, 7, 7, 255},
        {-1, 1, 3, 5, 255},         // one pixel in: at the inside cutoff
        {-1, 1, 1, 5, 0},           // one pixel out
        {-2, 2, 3, 5, 191},         // t = 0.75
        {-2, 2, 1, 5, 63},          // t = 0.25
        {0, 0, 3, 5, 255},          // equal cutoffs: a hard step
        {0, 0, 2, 5, 0},
        {0, 0, 1, 5, 0},
        {-20, 20, 7, 7, 159},       // wide band: 5 pixels deep, t = 25 / 40
    };
    for (const Case& c : cases) {
        DFRenderParams p = params(c.outside, c.inside);
        DFImage* grey = image(0, 16, 16);
        dfRenderShape(context, shape, &p, grey);
        EXPECT_EQ(grey->pixels[c.y * 16 + c.x], c.coverage) << c.outside << ".." << c.inside << " at " << c.x << ","
                                                            << c.y;
    }
}

TEST_F(RenderFixture, GammaBendsTheRamp)
{
    DFShape* shape = shapeOf(square(2, 2, 12, 12));
    DFRenderParams p = params(-0.5f, 0.5f);
    p.gamma = 2.0f;
    DFImage* grey = image(0, 16, 16);
    dfRenderShape(context, shape, &p, grey);
    EXPECT_EQ(grey->pixels[5 * 16 + 2], 63);  // 0.5^2 x 255
    EXPECT_EQ(grey->pixels[7 * 16 + 7], 255);
}

TEST_F(RenderFixture, WindingIsNonZeroAndCountsHoles)
{
    // Two squares wound the same way overlap: still inside. A square wound
    // the other way inside a larger one cuts a hole.
    std::vector<DFPathElement> same = square(1, 1, 9, 9);
    for (const DFPathElement& e : square(5, 5, 14, 14))
        same.push_back(e);
    std::vector<DFPathElement> hole = square(1, 1, 14, 14);
    const std::vector<DFPathElement> inner = {mv(4, 4), ln(4, 11), ln(11, 11), ln(11, 4), ln(4, 4)};
    hole.insert(hole.end(), inner.begin(), inner.end());
    DFRenderParams p = params(-0.5f, 0.5f);
    DFImage* a = image(0, 16, 16);
    dfRenderShape(context, shapeOf(same), &p, a);
    EXPECT_EQ(a->pixels[7 * 16 + 7], 255);
    EXPECT_EQ(a->pixels[12 * 16 + 12], 255);
    EXPECT_EQ(a->pixels[12 * 16 + 2], 0);
    DFImage* b = image(0, 16, 16);
    dfRenderShape(context, shapeOf(hole), &p, b);
    EXPECT_EQ(b->pixels[7 * 16 + 7], 0);
    EXPECT_EQ(b->pixels[2 * 16 + 2], 255);
    EXPECT_EQ(b->pixels[4 * 16 + 7], 127);
}

TEST_F(RenderFixture, LcdRowsInsideAndTheColourFringeLimit)
{
    DFShape* shape = shapeOf(square(-5, -5, 15, 15));
    DFRenderParams p = params(-1, 1, kDFAALcdHorizontal);
    DFImage* lcd = image(1, 8, 4);
    dfRenderShape(context, shape, &p, lcd);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(pixel32(lcd, 0, y), 0xFF00FFFFu);
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(pixel32(lcd, x, y), 0xFFFFFFFFu) << x << "," << y;
    }
    // With the limit on, (0, 255, 255) is pulled toward its grey 178.
    struct Case {
        float amount;
        uint32_t first;
    } cases[] = {{0.0f, 0xC08FC0C0u}, {1.0f, 0xB2B2B2B2u}};
    for (const Case& c : cases) {
        p.lcdFilter = 1;
        p.lcdFilterAmount = c.amount;
        dfRenderShape(context, shape, &p, lcd);
        EXPECT_EQ(pixel32(lcd, 0, 1), c.first) << c.amount;
        EXPECT_EQ(pixel32(lcd, 3, 1), 0xFFFFFFFFu);
    }
    // The vertical modes compute but write nothing.
    p.aaMode = kDFAALcdVertical;
    dfRenderShape(context, shape, &p, lcd);
    EXPECT_EQ(pixel32(lcd, 3, 1), 0u);
}

TEST_F(RenderFixture, LcdSamplesAThirdOfAPixelApart)
{
    // A vertical edge at x = 3: pixel 3's red sample (x = 2 2/3) is outside,
    // its green (x = 3) on the edge and its blue (x = 3 1/3) inside.
    DFShape* shape = shapeOf(square(3, -5, 20, 15));
    DFRenderParams p = params(-0.5f, 0.5f, kDFAALcdHorizontal);
    DFImage* lcd = image(1, 8, 2);
    dfRenderShape(context, shape, &p, lcd);
    const uint32_t px = pixel32(lcd, 3, 0);
    const int red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
    EXPECT_LT(red, green);
    EXPECT_LT(green, blue);
    EXPECT_NEAR(green, 127, 1);
    EXPECT_EQ(int(px >> 24), blue);
    EXPECT_EQ(pixel32(lcd, 1, 0), 0u);
    EXPECT_EQ(pixel32(lcd, 6, 0), 0xFFFFFFFFu);
}

TEST_F(RenderFixture, CurvesFlattenBySegmentCount)
{
    EXPECT_EQ(dfCurveSegmentCount(0), 1);
    EXPECT_EQ(dfCurveSegmentCount(8191), 6);
    EXPECT_EQ(dfCurveSegmentCount(-1), 121);
    struct Case {
        float deviation;
        int32_t lines;
    } cases[] = {{0.2f, 1}, {50.0f, 16}, {0.0f, 1}, {3.0f, 1 + int32_t(std::floor(std::sqrt(5 * 3.0)))}};
    for (const Case& c : cases) {
        // Chord from (0, 0) to (20, 0); control point c.deviation off its middle.
        DFShape* shape = shapeOf({mv(0, 0), qd(10, c.deviation, 20, 0)});
        DFRenderParams p = params(-1, 1);
        DFPixelPath* path = dfTransformShape(context, shape, &p);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->elementCount, 1 + c.lines) << c.deviation;
        EXPECT_EQ(path->elements[path->elementCount - 1].x, 20 * 65536);
        for (int32_t i = 1; i < path->elementCount; ++i)
            EXPECT_EQ(path->elements[i].type, kDFLineTo);
        if (c.lines >= 3) {
            // The middle line point lies on the curve: y = deviation / 2 at t = 1/2.
            const DFPixelElement& mid = path->elements[c.lines / 2];
            const double t = (c.lines / 2) * std::floor(65536.0 / c.lines) / 65536.0;
            EXPECT_NEAR(mid.y / 65536.0, 2 * t * (1 - t) * c.deviation, 1e-3);
        }
        dfFreePixelPath(context, path);
    }
}

TEST_F(RenderFixture, WideStrokesAreCappedAt216Pixels)
{
    DFShape* shape = shapeOf({mv(0, 0), ln(200, 0)}, kDFKindStroke, 300.0f);
    DFRenderParams p = params(-0.5f, 0.5f);
    DFImage* column = image(0, 1, 120);
    dfRenderShape(context, shape, &p, column);
    EXPECT_EQ(column->pixels[100], 255);
    EXPECT_EQ(column->pixels[107], 255);
    EXPECT_EQ(column->pixels[108], 127);
    EXPECT_EQ(column->pixels[109], 0);
    // Its cutoffs are as they were.
    EXPECT_EQ(p.outsideCutoff, -0.5f);
    EXPECT_EQ(p.insideCutoff, 0.5f);
}

TEST_F(RenderFixture, MirroredStrokeIsTheMirrorImage)
{
    // An L-shaped centre line, 2 pixels wide, with round ends.
    DFShape* shape = shapeOf({mv(3, 2), ln(3, 12), ln(10, 12)}, kDFKindStroke, 2.0f);
    const int width = 16, height = 16;
    DFRenderParams plain = params(-0.75f, 0.75f);
    DFImage* a = image(0, width, height);
    dfRenderShape(context, shape, &plain, a);
    struct Case {
        float m0, m2, m4, m5;
        bool flipX, flipY;
    } cases[] = {
        {-1, float(width - 1), 1, 0, true, false},                   // mirrored across a vertical axis
        {1, 0, -1, float(height - 1), false, true},                  // across a horizontal one
        {-1, float(width - 1), -1, float(height - 1), true, true},   // half a turn: uniform, negative scale
    };
    int inked = 0;
    for (int i = 0; i < width * height; ++i)
        inked += a->pixels[i] != 0;
    ASSERT_GT(inked, 20);
    for (const Case& c : cases) {
        DFRenderParams p = plain;
        p.matrix[0] = c.m0;
        p.matrix[2] = c.m2;
        p.matrix[4] = c.m4;
        p.matrix[5] = c.m5;
        DFImage* b = image(0, width, height);
        dfRenderShape(context, shape, &p, b);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int mx = c.flipX ? width - 1 - x : x;
                const int my = c.flipY ? height - 1 - y : y;
                ASSERT_EQ(b->pixels[my * width + mx], a->pixels[y * width + x]) << x << "," << y << " m0 " << c.m0;
            }
    }
}

TEST_F(RenderFixture, AnalysisGridHoldsSignedDistances)
{
    // A square from 0.25 to 0.75 of the unit square on a 40 x 20 grid: the
    // unit square spans 20 samples down and the long axis is sampled twice
    // as finely.
    DFShape* shape = shapeOf(square(0.25f, 0.25f, 0.75f, 0.75f));
    std::vector<float> out(40 * 20, 99.0f);
    dfRenderDistanceGrid(context, shape, 4.0f, out.data(), 40, 20);
    auto at = [&](int x, int y) { return out[size_t(y) * 40 + x]; };
    // Sample (j, i) lies at (j / 2, i) pixels; the square spans 5..15 both ways.
    EXPECT_NEAR(at(20, 10), 128.0f, 1e-3);    // centre: beyond the radius, inside
    EXPECT_NEAR(at(14, 10), 2.0f, 1e-3);      // x = 7: two pixels in from x = 5
    EXPECT_NEAR(at(8, 10), -1.0f, 1e-3);      // x = 4: one pixel out
    EXPECT_NEAR(at(20, 3), -2.0f, 1e-3);      // y = 3
    EXPECT_NEAR(at(6, 2), -std::sqrt(4.0f + 9.0f), 1e-3);  // off the corner (5, 5)
    EXPECT_NEAR(at(0, 0), -128.0f, 1e-3);
    // A null shape gives zeros; an empty grid touches nothing.
    dfRenderDistanceGrid(context, nullptr, 4.0f, out.data(), 40, 20);
    EXPECT_EQ(out[123], 0.0f);
    out[0] = 5.0f;
    dfRenderDistanceGrid(context, shape, 4.0f, out.data(), 0, 20);
    EXPECT_EQ(out[0], 5.0f);
}

TEST_F(RenderFixture, ImagesAreOneBlock)
{
    DFImage* plain = dfCreateImage(context, 0, 3, 2, 0);
    EXPECT_EQ(plain->extra, nullptr);
    EXPECT_EQ(plain->pixels, reinterpret_cast<uint8_t*>(plain + 1));
    EXPECT_EQ(plain->refCount, 0u);
    DFImage* withInfo = dfCreateImage(context, 1, 3, 2, 12);
    EXPECT_EQ(withInfo->format, 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(withInfo->extra), reinterpret_cast<uint8_t*>(withInfo + 1));
    EXPECT_EQ(withInfo->pixels, reinterpret_cast<uint8_t*>(withInfo->extra + 12));
    EXPECT_EQ(dfImageBytes(1, 3, 2, 12), sizeof(DFImage) + 48 + 24);
    EXPECT_EQ(dfImageBytes(1, 40000, 40000, 0), sizeof(DFImage) + 6400000000ull);
    dfDestroyImage(context, plain);
    dfDestroyImage(context, withInfo);
}

} // namespace
