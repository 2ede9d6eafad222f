// Outlines are outside bytes: random outlines (up to 10,000 points, huge and
// tiny coordinates, self-intersections, floats at the edge of 16.16) through
// shape building and rendering at random sizes, modes and matrices, and
// megabyte and deeply nested outlines, each under a time bound.
// ZINTH_DF_OUTLINE_FUZZ_ITERATIONS sets the number of random outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "tests/support/timing/ThreadCpuTime.h"
#include "text/glyphs/core/DFRender.h"

namespace {

using namespace pellior;

int fuzzIterations()
{
    // An unset variable, text that does not start with a number, zero and negative counts all fall
    // back to 60, because atoi yields 0 for text it cannot read.
    const char* text = std::getenv("ZINTH_DF_OUTLINE_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 60;
}

// outline.elements points into the buffer of elements, so the vector must stay alive and must not
// grow while the outline is in use. Moving the struct keeps the pointer good because a moved
// vector hands over its buffer; a copy would still point into the source.
struct FuzzOutline {
    std::vector<DFPathElement> elements;
    DFGlyphOutline outline{};
};

// Draws one value from the magnitude band that scaleKind selects; anything outside 0 to 3 takes
// the widest band.
float fuzzCoordinate(std::mt19937& rng, int scaleKind)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    switch (scaleKind) {
    case 0:
        return unit(rng) * 1024.0f;
    case 1:
        return unit(rng) * 32767.99f;  // the edge of 16.16
    case 2:
        return unit(rng) * 1e-4f;      // below one 16.16 unit in places
    case 3: {
        // Extremes: exactly the 16.16 bounds, denormals, zero.
        const float picks[] = {32767.0f, -32768.0f, 32767.99998f, 1e-40f, -0.0f, 0.0f, 1.0f / 65536};
        return picks[rng() % 7];
    }
    default:
        return unit(rng) * 3e9f;       // far beyond 16.16
    }
}

FuzzOutline randomOutline(std::mt19937& rng)
{
    FuzzOutline f;
    // Zero points is a possible draw, so building and rendering also have to cope with an outline
    // that has no elements.
    const int points = int(rng() % 10001);
    // One band serves all the points and bounds of an outline, so its coordinates are of
    // comparable size; only the stroke width picks a band of its own.
    const int scaleKind = int(rng() % 5);
    f.elements.reserve(size_t(points));
    for (int i = 0; i < points; ++i) {
        DFPathElement e{};
        const unsigned pick = rng() % 10;
        // The first element is forced to be a move. After that a pick of 0 starts a new contour, 1
        // to 5 give lines and 6 to 9 curves, before a pick of 9 is overwritten with a type from -2
        // to 4.
        e.type = i == 0 || pick == 0 ? kDFMoveTo : pick < 6 ? kDFLineTo : kDFCurveTo;
        if (pick == 9 && i > 0)
            e.type = int32_t(rng() % 7) - 2;  // unknown types
        e.x = fuzzCoordinate(rng, scaleKind);
        e.y = fuzzCoordinate(rng, scaleKind);
        // The control point is filled in for every type, so moves and lines carry arbitrary values
        // there too.
        e.cx = fuzzCoordinate(rng, scaleKind);
        e.cy = fuzzCoordinate(rng, scaleKind);
        f.elements.push_back(e);
    }
    f.outline.kind = int32_t(rng() % 3) == 0 ? kDFKindStroke : kDFKindOutline;
    f.outline.strokeWidth = fuzzCoordinate(rng, int(rng() % 5));
    f.outline.emSize = std::uniform_real_distribution<float>(0.0f, 4096.0f)(rng);
    // Bounds as given by the caller: sometimes true, sometimes nonsense.
    f.outline.xMin = fuzzCoordinate(rng, scaleKind);
    // The four bounds are drawn independently of each other and of the points, so a minimum may
    // exceed its maximum.
    f.outline.xMax = fuzzCoordinate(rng, scaleKind);
    f.outline.yMin = fuzzCoordinate(rng, scaleKind);
    f.outline.yMax = fuzzCoordinate(rng, scaleKind);
    f.outline.elementCount = int32_t(f.elements.size());
    // The pointer is taken only after the last push_back, when the buffer can no longer move.
    f.outline.elements = f.elements.data();
    f.outline.zoneFlags = rng() % 4;
    for (uint16_t& w : f.outline.zoneWords)
        w = uint16_t(rng());
    return f;
}

// Each test gets a fresh context. The fixture destroys it last, so a test has to release its
// shapes and images before it ends.
struct FuzzFixture : ::testing::Test {
    DFContext* context = dfCreateContext(nullptr);
    ~FuzzFixture() override { dfDestroyContext(context); }

    // Renders `shape` into an image of the given size; answers the processor
    // seconds it took.
    double render(const DFShape* shape, DFRenderParams& params, int width, int height, int lcd)
    {
        DFImage* image = dfCreateImage(context, lcd, uint16_t(width), uint16_t(height), 0);
        // Processor time of this thread is measured, so a busy machine does not push a run over
        // its bound.
        const double start = testsupport::threadCpuSeconds();
        dfRenderShape(context, shape, &params, image);
        const double spent = testsupport::threadCpuSeconds() - start;
        // Every pixel is defined: no byte stays as the allocator left it.
        uint32_t sum = 0;
        // An LCD image has four bytes a pixel, a grey one a single byte. The sum reads every one
        // of them; it may wrap, since its value carries no meaning.
        for (size_t i = 0; i < size_t(width) * height * (lcd ? 4 : 1); ++i)
            sum += image->pixels[i];
        EXPECT_GE(sum, 0u);
        dfDestroyImage(context, image);
        return spent;
    }
};

TEST_F(FuzzFixture, RandomOutlinesBuildAndRenderWithinBounds)
{
    // The fixed seed repeats the same sequence on a given standard library, so the outline number
    // in a failure message identifies the case, and a higher iteration count extends the same run.
    std::mt19937 rng(20261218);
    const double bound = 2.0 * testsupport::kSanitizerSlowdown;
    const int iterations = fuzzIterations();
    for (int n = 0; n < iterations; ++n) {
        FuzzOutline f = randomOutline(rng);
        const double start = testsupport::threadCpuSeconds();
        DFShape* shape = dfCreateShape(context, &f.outline);
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->elementCount, f.outline.elementCount);
        // The size is an 80-byte head plus 20 bytes an element: 10,000 points make 200,080 bytes.
        ASSERT_EQ(dfShapeSize(shape), 80u + 20u * uint32_t(shape->elementCount));
        DFRenderParams p{};
        const float size = std::uniform_real_distribution<float>(1.0f, 96.0f)(rng);
        const float angle = std::uniform_real_distribution<float>(-7.0f, 7.0f)(rng);
        const bool rotate = rng() % 3 == 0;
        const float mirror = rng() % 4 == 0 ? -1.0f : 1.0f;
        // The mirror flips only this entry, not the whole first row. Combined with a rotation the
        // determinant becomes size squared times (sin² - cos²), so angles near 45 degrees also
        // produce nearly singular matrices.
        p.matrix[0] = size * (rotate ? std::cos(angle) : 1.0f) * mirror;
        p.matrix[1] = rotate ? -size * std::sin(angle) : 0.0f;
        p.matrix[3] = rotate ? size * std::sin(angle) : 0.0f;
        p.matrix[4] = size * (rotate ? std::cos(angle) : 1.0f);
        p.matrix[2] = std::uniform_real_distribution<float>(-20.0f, 20.0f)(rng);
        p.matrix[5] = std::uniform_real_distribution<float>(-20.0f, 20.0f)(rng);
        p.matrix[8] = 1.0f;
        p.aaMode = int32_t(rng() % 6);
        p.hintMode = rng() % 2 ? kDFHintGridFit : 0;
        // The two cutoffs are drawn from opposite sides of zero, which keeps the outside one at or
        // below the inside one.
        p.outsideCutoff = -std::uniform_real_distribution<float>(0.0f, 4.0f)(rng);
        p.insideCutoff = std::uniform_real_distribution<float>(0.0f, 4.0f)(rng);
        p.gamma = rng() % 2 ? 1.0f : std::uniform_real_distribution<float>(0.2f, 3.0f)(rng);
        p.lcdFilter = int32_t(rng() % 2);
        p.lcdFilterAmount = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        p.pixelsPerEm = size;
        // The image size is independent of the glyph size, so a glyph of up to 96 pixels may have
        // to be clipped to an image of a single pixel.
        const int width = 1 + int(rng() % 64), height = 1 + int(rng() % 64);
        // The image format must follow the mode: mode 0 renders into one byte a pixel, the other
        // modes into four.
        render(shape, p, width, height, p.aaMode == 0 ? 0 : 1);
        std::vector<float> grid(220 * 100);
        dfRenderDistanceGrid(context, shape, 4.0f, grid.data(), 220, 100);
        dfDestroyShape(context, shape);
        // The time covers building, rendering, the distance grid and the release of the shape, not
        // just the render call.
        const double spent = testsupport::threadCpuSeconds() - start;
        EXPECT_LT(spent, bound) << "outline " << n << " of " << f.elements.size() << " points";
    }
}

TEST_F(FuzzFixture, MegabyteOutlineRendersWithinABound)
{
    // 60,000 elements (1.2 MB): a star of long spikes crossing the image
    // many times over, every one a curve, with the grid fitter on.
    FuzzOutline f;
    const int spikes = 20000;
    for (int i = 0; i < spikes; ++i) {
        // Steps of 0.61803 radians do not divide a full turn evenly, so the spikes keep taking new
        // directions instead of falling on top of each other.
        const float a = float(i) * 0.61803f;
        f.elements.push_back({kDFMoveTo, 512, 512, 0, 0});
        f.elements.push_back({kDFCurveTo, 512 + 500 * std::cos(a), 512 + 500 * std::sin(a), 600, 512});
        f.elements.push_back({kDFLineTo, 512, 512, 0, 0});
    }
    f.outline.kind = kDFKindOutline;
    f.outline.emSize = 1024;
    f.outline.xMin = f.outline.yMin = 0;
    f.outline.xMax = f.outline.yMax = 1024;
    f.outline.elementCount = int32_t(f.elements.size());
    f.outline.elements = f.elements.data();
    const double start = testsupport::threadCpuSeconds();
    DFShape* shape = dfCreateShape(context, &f.outline);
    ASSERT_NE(shape, nullptr);
    // One shape is rendered without and then with the grid fitter, and the bound below holds for
    // its creation and both renders together.
    for (int hint : {0, kDFHintGridFit}) {
        DFRenderParams p{};
        p.matrix[0] = p.matrix[4] = 48.0f;
        p.matrix[8] = 1.0f;
        p.hintMode = hint;
        p.outsideCutoff = -1.0f;
        p.insideCutoff = 1.0f;
        p.gamma = 1.0f;
        p.pixelsPerEm = 48.0f;
        render(shape, p, 48, 48, 0);
    }
    dfDestroyShape(context, shape);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(FuzzFixture, DeeplyNestedAndStackedContoursStayLinear)
{
    // 5,000 nested squares (the hinter's containment walk) and 5,000
    // horizontal bars stacked one 16.16 unit apart on one row (the edge
    // linking and lowering), with grid fitting on.
    for (int variant = 0; variant < 2; ++variant) {
        FuzzOutline f;
        for (int i = 0; i < 5000; ++i) {
            float x0, y0, x1, y1;
            if (variant == 0) {
                // The last square still has an area: its corners are at about 499.9 and 524.1.
                x0 = y0 = float(i) * 0.1f;
                x1 = y1 = 1024 - float(i) * 0.1f;
            } else {
                x0 = 0;
                x1 = 1024;
                // All 5,000 bars together rise by less than 0.08 outline units, so each one
                // overlaps many others.
                y0 = 500 + float(i) / 65536.0f;
                y1 = y0 + 0.002f;
            }
            // Alternate contours run the other way round, so neighbouring nested squares have
            // opposite winding.
            const bool reverse = i % 2;
            f.elements.push_back({kDFMoveTo, x0, y0, 0, 0});
            f.elements.push_back({kDFLineTo, reverse ? x0 : x1, reverse ? y1 : y0, 0, 0});
            f.elements.push_back({kDFLineTo, x1, y1, 0, 0});
            f.elements.push_back({kDFLineTo, reverse ? x1 : x0, reverse ? y0 : y1, 0, 0});
            f.elements.push_back({kDFLineTo, x0, y0, 0, 0});
        }
        f.outline.emSize = 1024;
        f.outline.xMax = f.outline.yMax = 1024;
        f.outline.elementCount = int32_t(f.elements.size());
        f.outline.elements = f.elements.data();
        const double start = testsupport::threadCpuSeconds();
        DFShape* shape = dfCreateShape(context, &f.outline);
        for (int kind : {kDFKindOutline, kDFKindStroke}) {
            // The kind is switched on the finished shape, so the same elements go through both the
            // outline and the stroke treatment without being built again. The width matters for
            // the stroke pass.
            shape->kind = kind;
            shape->strokeWidth = 0.01f;
            DFRenderParams p{};
            p.matrix[0] = p.matrix[4] = 64.0f;
            p.matrix[8] = 1.0f;
            p.hintMode = kDFHintGridFit;
            p.outsideCutoff = -1.0f;
            p.insideCutoff = 1.0f;
            p.gamma = 1.0f;
            p.pixelsPerEm = 64.0f;
            render(shape, p, 64, 64, 0);
        }
        dfDestroyShape(context, shape);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown) << variant;
    }
}

} // namespace
