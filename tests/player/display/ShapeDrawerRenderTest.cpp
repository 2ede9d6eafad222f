// The software replay of the drawing recorder: pixels of fills, closing
// segments and strokes on the memory canvas, the colour sources it leaves on
// the node, stroke widths by scale mode, drawPath and drawTriangles walks,
// clip layers, and exact bounds.
#include "tests/player/display/DrawTest.h"

#include "player/display/shapes/DrawingPathStore.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "render/software/BitmapKinds.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "render/software/REdge.h"

#include <functional>

using namespace drawing;

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr int32_t kPx = 20;  // twips per pixel

int coloursOf(const SObject* node)
{
    int n = 0;
    for (const RColor* c = node->colorSourceCache; c; c = c->next)
        ++n;
    return n;
}

int edgesOf(const SObject* node)
{
    int n = 0;
    for (const REdge* e = node->edgeCache; e; e = e->next)
        ++n;
    return n;
}

std::vector<uint32_t> pixelsOf(raster_test::MemoryCanvas* c)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < c->height(); ++y)
        for (int32_t x = 0; x < c->width(); ++x)
            out.push_back(c->pixel32(x, y));
    return out;
}

// A 2 x 2 bitmap of four colours, row by row.
bool twoByTwo(SBitmapCore* bitmap, const uint32_t colours[4])
{
    if (!bitmap->allocatePixels(kArgb32, 2, 2, nullptr, false, true))
        return false;
    for (int32_t y = 0; y < 2; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bitmap->pixels + static_cast<intptr_t>(y) * bitmap->rowBytes);
        row[0] = colours[2 * y];
        row[1] = colours[2 * y + 1];
    }
    return true;
}

// A bitmap fill of one twip per bitmap pixel, without smoothing.
void beginPixelBitmapFill(ShapeDrawer& d, SBitmapCore* bitmap)
{
    MATRIX identity{};
    identity._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    d.beginBitmapFill(new BitmapUserLink(bitmap, d.owner(), nullptr), identity, false, false, false);
}

// The drawing natives' rectangle.
void drawRect(ShapeDrawer& d, int32_t x, int32_t y, int32_t w, int32_t h)
{
    d.moveTo(x, y);
    d.lineTo(x + w, y);
    d.lineTo(x + w, y + h);
    d.lineTo(x, y + h);
    d.lineTo(x, y);
}

class ShapeDrawerRenderTest : public DrawTest {
protected:
    // A shape node of a movie of the version carrying a recorder.
    SObject* drawnNode(int version = 10)
    {
        SObject* parent = parentIn(version);
        SObject* node = place(parent, character(parent, SCharacter::kShape), 1);
        node->setDynamicShape(new ShapeDrawer(node));
        return node;
    }
    static ShapeDrawer& drawerOf(SObject* node) { return *node->ext().shapeDrawer; }

    // Paints a fresh canvas with what draw makes of the recording.
    raster_test::MemoryCanvas* painted(SObject* node, int32_t w, int32_t h)
    {
        raster_test::MemoryCanvas* c = canvas(w, h);
        node->propagateInvalidation();
        paint(node);
        return c;
    }
};

TEST_F(ShapeDrawerRenderTest, FilledRectangleWithAOnePixelLineIsTheTwelvePixelFixture)
{
    SObject* node = drawnNode();
    ShapeDrawer& d = drawerOf(node);
    d.lineStyle(1, 0x000000, 100, false, 0, 768);
    d.beginFill(0x00FF00, 100, false);
    drawRect(d, kPx, kPx, 10 * kPx, 10 * kPx);
    d.endFill();
    raster_test::MemoryCanvas* c = painted(node, 13, 13);
    std::string rows;
    for (int32_t y = 0; y < 13; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
            const uint32_t p = c->pixel32(x, y);
            rows += p == kBlack ? '#' : p == kGreen ? 'g' : p == kWhite ? '.' : '?';
        }
        rows += '\n';
    }
    // The fill covers pixels 1 to 10; the one-pixel line lies on the
    // pixels of x = 1 and x = 11 (and the same rows), over the fill's edge.
    EXPECT_EQ(rows,
              ".............\n"
              ".###########.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".#ggggggggg#.\n"
              ".###########.\n"
              ".............\n")
        << rows;
    dumpOnFailure(c, "drawer-fixture");
}

TEST_F(ShapeDrawerRenderTest, OpenFillsCloseAtTheEndAndOnNewFills)
{
    struct Case {
        const char* name;
        std::function<void(ShapeDrawer&)> draw;
        std::string picture;  // '#' red
    };
    // A right triangle of 6 px legs from (1, 1): move, line, line, no end.
    const auto triangle = [](ShapeDrawer& d) {
        d.moveTo(kPx, kPx);
        d.lineTo(7 * kPx, kPx);
        d.lineTo(7 * kPx, 7 * kPx);
    };
    const std::string filledTriangle = "........\n"
                                       ".######.\n"
                                       "..#####.\n"
                                       "...####.\n"
                                       "....###.\n"
                                       ".....##.\n"
                                       "......#.\n"
                                       "........\n";
    const Case cases[] = {
        {"closed at the end", [&](ShapeDrawer& d) { d.beginFill(0xFF0000, 100, false); triangle(d); }, filledTriangle},
        {"closed by end fill", [&](ShapeDrawer& d) { d.beginFill(0xFF0000, 100, false); triangle(d); d.endFill(); },
         filledTriangle},
        {"closed by the next fill",
         [&](ShapeDrawer& d) {
             d.beginFill(0xFF0000, 100, false);
             triangle(d);
             // The no-colour fill ends the red one and fills nothing.
             d.beginFill(0xFFFFFF, 100, true);
             d.lineTo(kPx, 7 * kPx);
             d.lineTo(kPx, kPx);
         },
         filledTriangle},
        {"closed by a move",
         [&](ShapeDrawer& d) {
             d.beginFill(0xFF0000, 100, false);
             triangle(d);
             d.moveTo(0, 0);
         },
         filledTriangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SObject* node = drawnNode();
        c.draw(drawerOf(node));
        raster_test::MemoryCanvas* canvasOut = painted(node, 8, 8);
        EXPECT_EQ(picture(canvasOut, kRed), c.picture) << picture(canvasOut, kRed);
        EXPECT_EQ(coloursOf(node), 1);
    }
}

TEST_F(ShapeDrawerRenderTest, TheImplicitClosingLineIsStroked)
{
    // With a line style the closing diagonal from (7, 7) back to (1, 1) is
    // stroked like the two drawn sides (the thin line's pixels lie just
    // below the diagonal).
    SObject* node = drawnNode();
    ShapeDrawer& d = drawerOf(node);
    d.lineStyle(1, 0x000000, 100, false, 0, 768);
    d.beginFill(0xFF0000, 100, false);
    d.moveTo(kPx, kPx);
    d.lineTo(7 * kPx, kPx);
    d.lineTo(7 * kPx, 7 * kPx);
    raster_test::MemoryCanvas* c = painted(node, 8, 8);
    for (int32_t i = 2; i <= 6; ++i)
        EXPECT_EQ(c->pixel32(i - 1, i), kBlack) << i << "\n" << picture(c, kBlack);
    // A closed path followed by a move gets no second closing stroke: the
    // same edges with and without the move.
    SObject* closed = drawnNode();
    drawRect(drawerOf(closed), kPx, kPx, 5 * kPx, 5 * kPx);
    SObject* moved = drawnNode();
    ShapeDrawer& m = drawerOf(moved);
    drawRect(m, kPx, kPx, 5 * kPx, 5 * kPx);
    m.moveTo(7 * kPx, 7 * kPx);
    for (SObject* n : {closed, moved}) {
        drawerOf(n).addCommand(kCommandMarker);
        n->draw(transformOf(n), nullptr, false, false);
    }
    EXPECT_EQ(edgesOf(closed), edgesOf(moved));
}

TEST_F(ShapeDrawerRenderTest, LineColoursAreTransformedAndPremultiplied)
{
    struct Case {
        uint32_t colour;
        float alpha;
        RPixel expected;  // b, g, r, a
    };
    const Case cases[] = {
        {0xFF0000, 50, RPixel{0, 0, 127, 127}},
        {0xFF0000, 100, RPixel{0, 0, 255, 255}},
        {0x00FF80, 0, RPixel{0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        SObject* node = drawnNode();
        ShapeDrawer& d = drawerOf(node);
        d.lineStyle(1, c.colour, c.alpha, false, 0, 768);
        d.moveTo(0, 0);
        d.lineTo(5 * kPx, 0);
        node->draw(transformOf(node), nullptr, true, false);
        ASSERT_EQ(coloursOf(node), 1);
        EXPECT_EQ(node->colorSourceCache->rgba, c.expected);
    }
}

TEST_F(ShapeDrawerRenderTest, StrokeWidthsFollowTheScaleMode)
{
    struct Case {
        const char* name;
        int32_t width;
        uint16_t flags;
        MATRIX matrix;
        int32_t pixelScale;
        int32_t expected;
    };
    const MATRIX one = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    const MATRIX four = fixedMatrix(0x40000, 0, 0, 0x40000, 0, 0);
    const MATRIX flat = fixedMatrix(0x10000, 0, 0, 0, 0, 0);
    const MATRIX mirrored = fixedMatrix(-0x10000, 0, 0, -0x10000, 0, 0);
    const Case cases[] = {
        {"normal at 1", 40, 0, one, 1, 40},
        {"normal at 4", 40, 0, four, 1, 160},
        {"normal hairline", 0, 0, four, 1, 0},
        {"none at 1", 40, 6, one, 1, 2},
        {"none at 4", 40, 6, four, 1, 2},
        {"none at pixel scale 4", 40, 6, four, 4, 8},
        {"none below a pixel", 5, 6, one, 1, 1},
        {"vertical", 40, 2, four, 1, 160},
        {"vertical flattened", 40, 2, mirrored, 1, 1},
        {"horizontal", 40, 4, four, 1, 160},
        {"horizontal flattened", 40, 4, flat, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShapeDrawer::strokeWidthForScaleMode(c.width, c.flags, c.matrix, c.pixelScale), c.expected);
    }
}

TEST_F(ShapeDrawerRenderTest, TriangleCullingKeepsTheWantedWindings)
{
    // Two triangles: the left one clockwise on screen (negative cross
    // product), the right one anticlockwise.
    const double vertices[12] = {0, 0, 3, 0, 0, 6, 4, 0, 4, 6, 7, 0};
    struct Case {
        int32_t culling;
        bool left;
        bool right;
    };
    const Case cases[] = {{0, true, true}, {1, false, true}, {-1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.culling);
        SObject* node = drawnNode();
        ShapeDrawer& d = drawerOf(node);
        d.beginFill(0xFF0000, 100, false);
        d.drawTriangles(vertices, 12, nullptr, 0, nullptr, 0, c.culling);
        raster_test::MemoryCanvas* canvasOut = painted(node, 8, 8);
        EXPECT_EQ(canvasOut->pixel32(1, 1) == kRed, c.left) << picture(canvasOut, kRed);
        EXPECT_EQ(canvasOut->pixel32(5, 1) == kRed, c.right) << picture(canvasOut, kRed);
    }
}

TEST_F(ShapeDrawerRenderTest, TriangleIndicesOutsideTheVerticesEndTheWalk)
{
    const double vertices[12] = {0, 0, 3, 0, 0, 3, 4, 4, 7, 4, 4, 7};
    struct Case {
        std::vector<int32_t> indices;
        bool first;
        bool second;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5}, true, true},
        {{0, 1, 2, 3, 4, 6}, true, false},
        {{0, 1, 7}, false, false},
        {{0, 1, -1, 3, 4, 5}, false, false},
    };
    for (const Case& c : cases) {
        SObject* node = drawnNode();
        ShapeDrawer& d = drawerOf(node);
        d.beginFill(0xFF0000, 100, false);
        d.drawTriangles(vertices, 12, c.indices.data(), c.indices.size(), nullptr, 0, 0);
        raster_test::MemoryCanvas* canvasOut = painted(node, 8, 8);
        EXPECT_EQ(canvasOut->pixel32(1, 1) == kRed, c.first) << picture(canvasOut, kRed);
        EXPECT_EQ(canvasOut->pixel32(5, 5) == kRed, c.second) << picture(canvasOut, kRed);
    }
}

TEST_F(ShapeDrawerRenderTest, BitmapFilledTrianglesMapTheirTextureCoordinates)
{
    // A 2 x 2 bitmap of four colours, left to right and top to bottom.
    constexpr uint32_t kQuadrants[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    SBitmapCore bitmap;
    ASSERT_TRUE(twoByTwo(&bitmap, kQuadrants));
    // An 8 x 8 pixel square as two triangles over the corners 0 (0, 0),
    // 1 (8, 0), 2 (8, 8), 3 (0, 8).
    const double vertices[8] = {0, 0, 8, 0, 8, 8, 0, 8};
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    struct Case {
        const char* what;
        std::vector<double> uvt;
        // The bitmap quadrant seen at pixels (1, 1), (6, 1), (1, 6), (6, 6).
        int quadrant[4];
    };
    const Case cases[] = {
        {"upright", {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 3}},
        {"mirrored left to right", {1, 0, 0, 0, 0, 1, 1, 1}, {1, 0, 3, 2}},
        {"turned a quarter", {0, 1, 0, 0, 1, 0, 1, 1}, {2, 0, 3, 1}},
        {"with a weight per vertex", {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}, {0, 1, 2, 3}},
    };
    const int32_t probes[4][2] = {{1, 1}, {6, 1}, {1, 6}, {6, 6}};
    for (const Case& c : cases) {
        SObject* node = drawnNode();
        ShapeDrawer& d = drawerOf(node);
        beginPixelBitmapFill(d, &bitmap);
        d.drawTriangles(vertices, 8, indices, 6, c.uvt.data(), c.uvt.size(), 0);
        d.endFill();
        raster_test::MemoryCanvas* out = painted(node, 10, 10);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out->pixel32(probes[k][0], probes[k][1]), kQuadrants[c.quadrant[k]])
                << c.what << " at " << probes[k][0] << ", " << probes[k][1];
        }
        EXPECT_EQ(out->pixel32(9, 9), kWhite) << c.what << ": nothing outside the triangles";
        // One colour per triangle besides the fill.
        EXPECT_GE(coloursOf(node), 3) << c.what;
    }
}

TEST_F(ShapeDrawerRenderTest, TexturedTrianglesNeverReadPastTheirVertices)
{
    const uint32_t allRed[4] = {kRed, kRed, kRed, kRed};
    SBitmapCore bitmap;
    ASSERT_TRUE(twoByTwo(&bitmap, allRed));
    const double vertices[12] = {0, 0, 3, 0, 0, 3, 4, 4, 7, 4, 4, 7};
    const double uvt[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    struct Case {
        std::vector<int32_t> indices;
        size_t uvtCount;
        bool first;
        bool second;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5}, 12, true, true},
        {{0, 1, 7}, 12, false, false},
        {{0, 1, 2, 3, 4, 6}, 12, true, false},
        // Too few texture coordinates for the vertices: the fill's own
        // mapping, no per-triangle colour.
        {{0, 1, 2, 3, 4, 5}, 10, true, true},
    };
    for (const Case& c : cases) {
        SObject* node = drawnNode();
        ShapeDrawer& d = drawerOf(node);
        beginPixelBitmapFill(d, &bitmap);
        d.drawTriangles(vertices, 12, c.indices.data(), c.indices.size(), uvt, c.uvtCount, 0);
        d.endFill();
        raster_test::MemoryCanvas* out = painted(node, 8, 8);
        EXPECT_EQ(out->pixel32(1, 1) == kRed, c.first) << picture(out, kRed);
        EXPECT_EQ(out->pixel32(5, 5) == kRed, c.second) << picture(out, kRed);
    }
}

TEST_F(ShapeDrawerRenderTest, DrawPathFillsOnlySubPathsOfTwoSegments)
{
    struct Case {
        const char* name;
        std::vector<int32_t> commands;
        std::vector<double> coords;
        int32_t winding;
        std::string picture;
    };
    const Case cases[] = {
        // A square drawn twice over: even-odd empties it, non-zero keeps it.
        {"even-odd",
         {1, 2, 2, 2, 2, 1, 2, 2, 2, 2},
         {1, 1, 6, 1, 6, 6, 1, 6, 1, 1, 1, 1, 6, 1, 6, 6, 1, 6, 1, 1},
         1,
         "........\n........\n........\n........\n........\n........\n........\n........\n"},
        {"non-zero",
         {1, 2, 2, 2, 2, 1, 2, 2, 2, 2},
         {1, 1, 6, 1, 6, 6, 1, 6, 1, 1, 1, 1, 6, 1, 6, 6, 1, 6, 1, 1},
         2,
         "........\n.#####..\n.#####..\n.#####..\n.#####..\n.#####..\n........\n........\n"},
        // Left open: the fill closes with an edge of its own.
        {"open", {1, 2, 2}, {1, 1, 6, 1, 6, 6}, 1,
         "........\n.#####..\n..####..\n...###..\n....##..\n.....#..\n........\n........\n"},
        {"one segment", {1, 2}, {1, 1, 6, 6}, 1,
         "........\n........\n........\n........\n........\n........\n........\n........\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SObject* node = drawnNode();
        ShapeDrawer& d = drawerOf(node);
        d.beginFill(0xFF0000, 100, false);
        // Coordinates in pixels: the recorder keeps them x 20.
        d.drawPath(c.commands.data(), c.commands.size(), c.coords.data(), c.coords.size(), c.winding);
        raster_test::MemoryCanvas* canvasOut = painted(node, 8, 8);
        EXPECT_EQ(picture(canvasOut, kRed), c.picture) << picture(canvasOut, kRed);
    }
}

TEST_F(ShapeDrawerRenderTest, ClipLayersTurnEveryFillIntoAClipColour)
{
    SObject* node = drawnNode();
    node->setClipDepth(3);
    ShapeDrawer& d = drawerOf(node);
    d.lineStyle(1, 0, 100, false, 0, 768);
    d.beginFill(0xFF0000, 100, false);
    drawRect(d, 0, 0, 100, 100);
    const uint32_t colours[2] = {0xFF0000, 0x00FF00};
    float alphas[2] = {100, 100};
    const int32_t ratios[2] = {0, 255};
    MATRIX box = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    d.beginGradientFill(1, 2, colours, alphas, ratios, box, false, 0, false);
    drawRect(d, 0, 0, 50, 50);
    node->draw(transformOf(node), nullptr, false, false);
    ASSERT_GE(coloursOf(node), 3);
    for (const RColor* c = node->colorSourceCache; c; c = c->next)
        EXPECT_EQ(c->kind, kColorClipRegion);
}

TEST_F(ShapeDrawerRenderTest, ExactBoundsByVersion)
{
    struct Case {
        int version;
        SRECT expected;
    };
    // A 100-twip square stroked 2 px (40 twips) and a drawPath segment far
    // away, (2000, 2000) to (2000, 0), without caps: older content leaves
    // the path out.
    const Case cases[] = {
        {9, SRECT{-20, 120, -20, 120}},
        {10, SRECT{-20, 2020, -20, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SObject* node = drawnNode(c.version);
        ShapeDrawer& d = drawerOf(node);
        d.lineStyle(2, 0, 100, false, 0x100 | 0x40 | 0x10, 768);  // no caps, bevel
        drawRect(d, 0, 0, 100, 100);
        const int32_t commands[2] = {1, 2};
        const double coords[4] = {100, 100, 100, 0};
        d.drawPath(commands, 2, coords, 4, 1);
        SRECT bounds;
        MATRIX identity = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
        d.computeExactBounds(identity, &bounds);
        // The replay's colours are gone again.
        EXPECT_EQ(coloursOf(node), 0);
        EXPECT_GE(bounds.xmin, c.expected.xmin - 2);
        EXPECT_LE(bounds.xmin, c.expected.xmin + 2);
        EXPECT_GE(bounds.xmax, c.expected.xmax - 2);
        EXPECT_LE(bounds.xmax, c.expected.xmax + 2);
        EXPECT_GE(bounds.ymax, c.expected.ymax - 2);
        EXPECT_LE(bounds.ymax, c.expected.ymax + 2);
    }
}

TEST_F(ShapeDrawerRenderTest, MiterDrawingsGetExactStrokeBounds)
{
    // A sharp spike with a miter limit of 255: the recorder's estimate
    // grows every segment by the whole miter reach; the exact bounds keep
    // the bevelled spike.
    SObject* node = drawnNode();
    ShapeDrawer& d = drawerOf(node);
    d.lineStyle(4, 0, 100, false, 0x20 | 0x100 | 0x40, 255 << 8);
    d.moveTo(0, 0);
    d.lineTo(2000, 0);
    d.lineTo(0, 10);
    ASSERT_TRUE(d.exactBoundsStale());
    const SRECT estimate = d.strokeBounds();
    d.updateExactBounds();
    EXPECT_FALSE(d.exactBoundsStale());
    const SRECT exact = d.strokeBounds();
    EXPECT_FALSE(rectIsEmpty(&exact));
    EXPECT_LT(exact.ymax - exact.ymin, estimate.ymax - estimate.ymin);
    // The geometry itself is inside.
    EXPECT_LE(exact.xmin, 0);
    EXPECT_GE(exact.xmax, 2000);
    // Nothing to do once fresh.
    d.updateExactBounds();
    EXPECT_EQ(d.strokeBounds(), exact);
}

TEST_F(ShapeDrawerRenderTest, ACopiedMixedStreamPaintsLikeItsSource)
{
    // Every record type in one stream; the copy replays to the same pixels.
    auto drawAll = [](ShapeDrawer& d, SBitmapCore* bitmap) {
        d.lineStyle(1, 0x0000FF, 100, false, 0, 768);
        d.beginFill(0xFF0000, 100, false);
        drawRect(d, kPx, kPx, 3 * kPx, 3 * kPx);
        const uint32_t colours[2] = {0x00FF00, 0x00FF00};
        float alphas[2] = {100, 100};
        const int32_t ratios[2] = {0, 255};
        MATRIX box{};
        box._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
        d.beginGradientFill(1, 2, colours, alphas, ratios, box, false, 0, false);
        d.moveTo(5 * kPx, kPx);
        d.curveTo(7 * kPx, kPx, 7 * kPx, 3 * kPx);
        d.lineTo(5 * kPx, 3 * kPx);
        d.endFill();
        d.beginBitmapFill(new BitmapUserLink(bitmap, d.owner(), nullptr), box, false, false, false);
        d.endFill();
        d.addCommand(kCommandShaderFill, 0, reinterpret_cast<uintptr_t>(new MATRIX(box)), 0, 0);
        d.beginFill(0xFF0000, 100, false);
        const int32_t commands[3] = {1, 2, 2};
        const double coords[6] = {kPx, 5 * kPx, 3 * kPx, 5 * kPx, 3 * kPx, 7 * kPx};
        d.drawPath(commands, 3, coords, 6, 1);
        const double vertices[6] = {5 * kPx, 5 * kPx, 7 * kPx, 5 * kPx, 7 * kPx, 7 * kPx};
        d.drawTriangles(vertices, 6, nullptr, 0, nullptr, 0, 0);
        d.addCommand(kCommandMarker);
    };
    SObject* source = drawnNode();
    drawAll(drawerOf(source), nullptr);
    raster_test::MemoryCanvas* first = painted(source, 8, 8);
    const std::vector<uint32_t> expected = pixelsOf(first);

    // The target's own recorder goes, as when a drawing is copied over it.
    SObject* target = drawnNode();
    ShapeDrawer* replaced = &drawerOf(target);
    target->setDynamicShape(drawerOf(source).copyTo(target));
    delete replaced;
    drawerOf(source).clear(true);
    raster_test::MemoryCanvas* second = painted(target, 8, 8);
    EXPECT_EQ(pixelsOf(second), expected);
    // Something of every kind of drawing is there.
    EXPECT_EQ(second->pixel32(2, 2), kRed);
    EXPECT_EQ(second->pixel32(5, 2) & 0xFF00FF00, kGreen);
}

}  // namespace
