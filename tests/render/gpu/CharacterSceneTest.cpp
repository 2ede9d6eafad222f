// Real use: SWF shape and morph shape records converted by the renderer's
// own builders and drawn on the headless context into a 480 x 320
// offscreen canvas at 20 units per pixel. Shape pixels away from outlines
// show exactly their fill; a morph drawn at ratio 0, 0.5 and 1 gives the
// same frame, pixel for pixel, as the plain shape of that geometry.
#include "tests/render/gpu/RendererFixture.h"

#include "player/swf/ShapeParser.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/software/DrawTransform.h"
#include "tests/support/gpu/TessellationScenes.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfBitWriter.h"

#include <cstring>
#include <memory>
#include <vector>

namespace gpu_test {
namespace {

// At 20 units per pixel the canvas shows 9600 x 6400 units. Corners used by the scenes must stay
// within that, or part of a shape would be cut off.
constexpr int32_t kSceneWidth = 480;
constexpr int32_t kSceneHeight = 320;

using swftest::FillStyle;
using swftest::MorphFillStyle;
using swftest::MorphStyles;
using swftest::ShapeRecordWriter;
using swftest::ShapeStyles;
using swftest::StyleChange;

// A closed polygon's records from its first corner, with a fill.
void writePolygon(ShapeRecordWriter& w, const std::vector<std::pair<int32_t, int32_t>>& corners, uint32_t fill)
{
    // The polygon must have at least one corner, and the fill must be an index into styles written
    // before it.
    StyleChange start;
    start.moveTo = corners[0];
    start.fill0 = fill;
    w.styleChange(start);
    // Runs one step past the last corner, and the modulo brings it back to the first, so the
    // closing edge is written too. For the square from 1000 to 5000 the steps are (4000, 0), (0,
    // 4000), (-4000, 0) and (0, -4000), which add up to zero.
    for (size_t i = 1; i <= corners.size(); ++i) {
        const auto& from = corners[i - 1];
        const auto& to = corners[i % corners.size()];
        w.straightEdge(to.first - from.first, to.second - from.second);
    }
}

using Polygon = std::vector<std::pair<int32_t, int32_t>>;

// Polygon i uses colour i, so there must be at least as many colours as polygons. Fill indices
// start at 1, because 0 means no fill in SWF records.
std::vector<uint8_t> polygonShape(const std::vector<Polygon>& polygons, const std::vector<uint32_t>& colours)
{
    ShapeStyles styles;
    // Splits 0xAARRGGBB into red, green, blue and alpha bytes: 0xFFC02010 becomes 192, 32, 16 and
    // 255.
    for (uint32_t c : colours)
        styles.fills.push_back(FillStyle::solid({static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                 static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)}));
    ShapeRecordWriter w(3);
    w.styles(styles);
    for (size_t i = 0; i < polygons.size(); ++i)
        writePolygon(w, polygons[i], static_cast<uint32_t>(i + 1));
    w.end();
    return w.bytes();
}

// Writes one side of a morph. Both sides must have the same number of corners in the same order,
// since edges are paired by position. The start side selects the fill; the end side carries
// geometry alone.
std::vector<uint8_t> morphEdgesOf(const Polygon& polygon, bool withStyle)
{
    ShapeRecordWriter w;
    // One bit is enough for fill index 1. The end side names no style, so its index width is 0.
    w.indexBits(withStyle ? 1 : 0, 0);
    StyleChange start;
    start.moveTo = polygon[0];
    if (withStyle)
        start.fill0 = 1;
    w.styleChange(start);
    for (size_t i = 1; i <= polygon.size(); ++i) {
        const auto& from = polygon[i - 1];
        const auto& to = polygon[i % polygon.size()];
        w.straightEdge(to.first - from.first, to.second - from.second);
    }
    w.end();
    return w.bytes();
}

class CharacterScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, with both
        // pointers null, which reset accepts.
        if (!display.ready())
            GTEST_SKIP() << display.skipReason();
        display.bind();
        renderer = std::make_unique<Opengles2RenderInterface>(&display);
        ASSERT_TRUE(renderer->initialize());
        renderer->setUnitsPerPixel(20);
        canvas = std::make_unique<TestTextureCanvas>(display.functions(), kSceneWidth, kSceneHeight);
    }
    void TearDown() override
    {
        // The canvas and the renderer are both built from the display, so they are released here
        // while it still exists.
        canvas.reset();
        renderer.reset();
    }
    ShapeParser* parse(const std::vector<uint8_t>& bytes)
    {
        // The parser gets a raw pointer, and callers may pass a temporary such as body.take(), so
        // the bytes are copied into a block the fixture owns. Growing the vector moves the owning
        // pointers, not the blocks, so earlier parsers stay valid.
        blocks.push_back(std::make_unique<uint8_t[]>(bytes.size()));
        std::memcpy(blocks.back().get(), bytes.data(), bytes.size());
        MATRIX identity{};
        // 65536 is 1.0 in 16.16 fixed point, and the form field marks the matrix as holding fixed
        // values.
        identity._fixed = {65536, 0, 0, 65536};
        identity.form = kMatrixFormFixed;
        parsers.push_back(std::make_unique<ShapeParser>(nullptr, nullptr, blocks.back().get(), 0,
                                                         static_cast<int32_t>(bytes.size()), identity));
        parsers.back()->m_colorsHaveAlpha = true;
        return parsers.back().get();
    }
    // One frame: white, then the drawing.
    template <typename Draw>
    std::vector<uint8_t> frame(Draw draw)
    {
        // An EXPECT is used because the ASSERT macros return without a value and do not compile in
        // a function that returns a vector.
        EXPECT_TRUE(renderer->beginRender(canvas.get(), 0, 0, kSceneWidth, kSceneHeight));
        renderer->clear(0xFFFFFFFFu, true, false, false);
        DrawTransform transform;
        transform.matrix._fixed = {65536, 0, 0, 65536};
        transform.matrix.form = kMatrixFormFixed;
        transform.matrix.tx = 0;
        transform.matrix.ty = 0;
        transform.colorTransform = kIdentityColorTransform;
        draw(&transform);
        renderer->endRender();
        return canvas->readTexels();
    }
    std::vector<uint8_t> shapeFrame(const std::vector<uint8_t>& body)
    {
        // A failed build is recorded as a test failure, and the null check inside the drawing then
        // leaves a white frame instead of crashing.
        std::unique_ptr<GPUShapeList> list(renderer->shapeBuilder()->buildShapeList(parse(body), false, false));
        EXPECT_NE(list, nullptr);
        return frame([&](DrawTransform* t) {
            if (list)
                list->draw(renderer.get(), t, nullptr);
        });
    }

    // Declared first so that it is destroyed last, after the renderer and the canvas that use it.
    TestGpuDisplayContext display{kSceneWidth, kSceneHeight};
    std::unique_ptr<Opengles2RenderInterface> renderer;
    std::unique_ptr<TestTextureCanvas> canvas;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<std::unique_ptr<ShapeParser>> parsers;
};

TEST_F(CharacterScene, ConvertedShapesShowTheirFillsWhereTheyCover)
{
    const Polygon square{{1000, 1000}, {5000, 1000}, {5000, 5000}, {1000, 5000}};
    // Overlaps the lower right of the square: its left side crosses x 5000 at y 3250 and reaches
    // the square's bottom edge at about x 4364. Drawing the two in the wrong order would therefore
    // show.
    const Polygon triangle{{6000, 500}, {9000, 5500}, {4000, 6000}};
    const std::vector<uint32_t> colours{0xFFC02010u, 0xFF1040E0u};
    const std::vector<uint8_t> texels = shapeFrame(polygonShape({square, triangle}, colours));
    // The outlines are stated again by hand and closed with an explicit last line, so the expected
    // pixels do not depend on the record writer or the parser.
    const Path squarePath{moveStep(1000, 1000), lineStep(5000, 1000), lineStep(5000, 5000), lineStep(1000, 5000),
                          lineStep(1000, 1000)};
    const Path trianglePath{moveStep(6000, 500), lineStep(9000, 5500), lineStep(4000, 6000), lineStep(6000, 500)};
    const auto squareRings = flattenFinely(squarePath);
    const auto triangleRings = flattenFinely(trianglePath);
    size_t wrong = 0;
    size_t counted[3] = {0, 0, 0};
    for (int32_t y = 0; y < kSceneHeight; ++y) {
        for (int32_t x = 0; x < kSceneWidth; ++x) {
            // Samples the pixel's centre in shape units: pixel 60 is at 60.5 * 20 = 1210. Centres
            // within 30 units, or 1.5 pixels, of either outline are left out, since edge pixels
            // may blend two colours.
            const double sx = (x + 0.5) * 20, sy = (y + 0.5) * 20;
            if (outlineDistance(squareRings, sx, sy) < 1.5 * 20 || outlineDistance(triangleRings, sx, sy) < 1.5 * 20)
                continue;
            // The triangle comes later and covers the square.
            uint32_t expected = 0xFFFFFFFFu;
            int which = 0;
            if (windingAt(triangleRings, sx, sy) & 1) {
                expected = colours[1];
                which = 2;
            } else if (windingAt(squareRings, sx, sy) & 1) {
                expected = colours[0];
                which = 1;
            }
            ++counted[which];
            // Texels are four bytes each, red first, with the top row first. Alpha is not
            // compared.
            const uint8_t* t = texels.data() + (static_cast<size_t>(y) * kSceneWidth + static_cast<size_t>(x)) * 4;
            const bool match = t[0] == ((expected >> 16) & 0xFF) && t[1] == ((expected >> 8) & 0xFF) &&
                               t[2] == (expected & 0xFF);
            // The counter rises for each mismatch, but just the first three are printed, so a
            // wholly wrong frame does not flood the log.
            if (!match && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " shows " << int(t[0]) << "," << int(t[1]) << ","
                              << int(t[2]);
        }
    }
    EXPECT_EQ(wrong, 0u);
    // Guards against passing with nothing compared. The square covers 200 x 200 = 40000 pixels and
    // the triangle about 33000, far above the limit even without their rims.
    EXPECT_GT(counted[1], 1000u);
    EXPECT_GT(counted[2], 1000u);
}

TEST_F(CharacterScene, MorphFramesEqualThePlainShapesOfTheirGeometry)
{
    const Polygon start{{1000, 1000}, {5000, 1000}, {5000, 5000}, {1000, 5000}};
    const Polygon end{{3000, 800}, {9000, 2000}, {7000, 6000}, {2000, 4000}};
    // The corners come to (2000, 900), (7000, 1500), (6000, 5500) and (1500, 4500). Each sum is
    // even, so the integer division loses nothing; odd sums could shift the plain shape against
    // the morph.
    Polygon middle;
    for (size_t i = 0; i < start.size(); ++i)
        middle.push_back({(start[i].first + end[i].first) / 2, (start[i].second + end[i].second) / 2});
    MorphStyles styles;
    MorphFillStyle fill;
    fill.type = swftest::kSolidFill;
    fill.startColor = {255, 0, 0, 255};
    fill.endColor = {0, 0, 255, 255};
    styles.fills.push_back(fill);
    swftest::SwfBitWriter arrays;
    swftest::writeMorphStyleArrays(arrays, styles, 1);
    const std::vector<uint8_t> styleBytes = arrays.take();
    const std::vector<uint8_t> startEdges = morphEdgesOf(start, true);
    const std::vector<uint8_t> endEdges = morphEdgesOf(end, false);
    swftest::SwfBitWriter body;
    // The leading offset counts from just behind itself to the end edges, so it is the length of
    // the styles plus the start edges. This is why those parts are turned into bytes before the
    // body is written.
    body.u32(static_cast<uint32_t>(styleBytes.size() + startEdges.size()));
    body.bytes(styleBytes);
    body.bytes(startEdges);
    body.bytes(endEdges);
    std::unique_ptr<GPUMorphShapeList> morph(
        renderer->morphShapeBuilder()->buildMorphShapeList(parse(body.take()), false, false));
    ASSERT_NE(morph, nullptr);
    struct Case {
        float ratio;
        const Polygon* geometry;
        // At ratio 0.5 red is 255 + (-127.5 + 0.5) = 128 and blue 0 + (127.5 + 0.5) = 128, both
        // 0x80.
        uint32_t colour;
    };
    // The middle colour: each channel start + ((end - start) x 0.5 + 0.5).
    const Case cases[] = {{0.0f, &start, 0xFFFF0000u}, {1.0f, &end, 0xFF0000FFu}, {0.5f, &middle, 0xFF800080u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        // Both frames use the same canvas. The first survives the second because its texels were
        // returned as a separate vector.
        const std::vector<uint8_t> morphed =
            frame([&](DrawTransform* t) { morph->draw(renderer.get(), t, nullptr, c.ratio); });
        const std::vector<uint8_t> plain = shapeFrame(polygonShape({*c.geometry}, {c.colour}));
        // Stops here if the sizes differ, because the loop below indexes both frames by the size
        // of one.
        ASSERT_EQ(morphed.size(), plain.size());
        size_t differing = 0;
        size_t painted = 0;
        for (size_t i = 0; i < plain.size(); i += 4) {
            differing += std::memcmp(&morphed[i], &plain[i], 4) != 0 ? 1 : 0;
            painted += plain[i] != 0xFF || plain[i + 1] != 0xFF || plain[i + 2] != 0xFF ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
        // Two blank frames would also be equal, so a good part of the canvas must differ from
        // white. The start square alone covers about 40000 pixels.
        EXPECT_GT(painted, 10000u);
    }
}

}  // namespace
}  // namespace gpu_test
