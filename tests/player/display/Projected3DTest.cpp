// 3D display objects drawn in perspective on the display test player's
// software rasteriser: a sprite's flat image drawn through its projection
// (corners against the projection worked out here in double precision,
// pixels against pixman's projective transform of the same image), nested
// 3D nodes, a node made flat again, non-finite matrices, and the flags and
// life of the 3D record.
#include "tests/player/display/RenderTest.h"
#include "tests/player/display/ProjectiveMaps.h"
#include "tests/support/display/Rotations3D.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "player/display/list/SubDisp.h"
#include "player/display/surfaces/DisplayObjectDraw.h"
#include "render/software/TargetFormats.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/Matrix3DData.h"
#include "render/software/Surface3D.h"
#include "render/software/Viewport3D.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using rotations3d::rotatedAboutX;
using rotations3d::rotatedAboutY;

constexpr int32_t kStageWidth = 550;
constexpr int32_t kStageHeight = 400;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr double kPi = 3.14159265358979323846;

using projective::M3;
using projective::apply;
using projective::inverse;
using projective::multiply;

// The default projection of a 550 x 400 stage at k units a pixel, as the
// projection's rules give it: the eye at the stage centre, the focal length
// half the stage width times cot(27.5 degrees).
struct StageProjection {
    double k = 1;
    double fieldOfView = 55.0;
    double focal() const { return kStageWidth / 2.0 * k / std::tan(fieldOfView * kPi / 360.0); }
    double cx() const { return kStageWidth / 2.0 * k; }
    double cy() const { return kStageHeight / 2.0 * k; }
};

// The map from a node's image coordinates (u, v: pixels of its flat image,
// whose top-left lies at (left, top) pixels of the node's space) to stage
// pixels, homogeneous: the node's own 3D matrix (rows, twips), the closing
// into render units at the focal length around the centre, the projection.
M3 imageToStage(const std::vector<const Matrix3DData*>& chain, double left, double top, const StageProjection& p)
{
    // Each point of the image plane: (x, y, 0) twips of the node, through the
    // chain (the node's matrix first), into render units.
    auto world = [&](double x, double y) {
        std::array<double, 3> v{x, y, 0};
        for (const Matrix3DData* m : chain) {
            const float* e = m->m;
            v = {v[0] * e[0] + v[1] * e[4] + v[2] * e[8] + e[12], v[0] * e[1] + v[1] * e[5] + v[2] * e[9] + e[13],
                 v[0] * e[2] + v[1] * e[6] + v[2] * e[10] + e[14]};
        }
        return std::array<double, 3>{v[0] * p.k / 20 - p.cx(), v[1] * p.k / 20 - p.cy(), v[2] * p.k / 20 + p.focal()};
    };
    const auto o = world(left * 20, top * 20);
    const auto ux = world(left * 20 + 20, top * 20);
    const auto vy = world(left * 20, top * 20 + 20);
    // Columns: d/du, d/dv, origin.
    const M3 a{ux[0] - o[0], vy[0] - o[0], o[0], ux[1] - o[1], vy[1] - o[1], o[1], ux[2] - o[2], vy[2] - o[2], o[2]};
    const M3 camera{p.focal() / p.k, 0, p.cx() / p.k, 0, p.focal() / p.k, p.cy() / p.k, 0, 0, 1};
    return multiply(camera, a);
}

// The corners of a 3D node's projected image as its record holds them
// (the order of the projection: bottom-left, bottom-right, top-right,
// top-left) and as the chain of matrices (the node's first) gives them.
std::array<std::array<double, 2>, 4> expectedCorners(const std::vector<const Matrix3DData*>& chain,
                                                     const std::array<int32_t, 4>& area, const StageProjection& p)
{
    const M3 h = imageToStage(chain, area[0], area[1], p);
    return {apply(h, 0, area[3]), apply(h, area[2], area[3]), apply(h, area[2], 0), apply(h, 0, 0)};
}

// A step of the cached-parent tests: a 3D node turned (degrees about an
// axis) and its cached parent moved (pixels).
struct TurnAndMove {
    const char* what;
    double degrees;
    int32_t moveX, moveY;
};

class Projected3D : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        attach(kStageWidth, kStageHeight, 1);
        top = parentIn(10);
        movies.back()->m_frameRect = SRECT{0, kStageWidth * 20, 0, kStageHeight * 20};
    }

    // An 8 x 8 checkerboard of 16-pixel cells at the sprite's origin.
    SObject* checkerboard(SObject* parent, int32_t depth, int32_t cells = 8, int32_t side = 16,
                          uint32_t light = kWhite, uint32_t dark = kBlack)
    {
        SObject* holder = sprite(parent, depth);
        int32_t d = 0;
        for (int32_t y = 0; y < cells; ++y)
            for (int32_t x = 0; x < cells; ++x)
                rectangle(holder, ++d, x * side, y * side, side, side, (x + y) % 2 ? light : dark);
        return holder;
    }

    // The stage's pixels.
    std::vector<uint32_t> stagePixels()
    {
        std::vector<uint32_t> out(static_cast<size_t>(kStageWidth) * kStageHeight);
        for (int32_t y = 0; y < kStageHeight; ++y)
            for (int32_t x = 0; x < kStageWidth; ++x)
                out[static_cast<size_t>(y) * kStageWidth + x] = target()->pixel32(x, y);
        return out;
    }

    void frame()
    {
        list->invalidateAll();
        list->updateScreen();
    }

    // The flat image's top-left in the node's pixels and its size.
    static std::array<int32_t, 4> imageArea(const coreplayer::Surface* s)
    {
        const SPOINT at = s->shownOriginPixels();
        return {at.x, at.y, s->shownWidth(), s->shownHeight()};
    }

    // The record's projected corners within half a pixel of the expected.
    static void expectCorners(const Surface3D* s3, const std::array<std::array<double, 2>, 4>& corners)
    {
        ASSERT_EQ(s3->pointCount, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(s3->points[i].x, corners[i][0], 0.5) << "corner " << i;
            EXPECT_NEAR(s3->points[i].y, corners[i][1], 0.5) << "corner " << i;
        }
    }

    // A checkerboard given the 3D matrix, drawn once.
    Surface3D* projectedBoard(const Matrix3DData& m, SObject** board)
    {
        *board = checkerboard(top, 1);
        Surface3D* s3 = coreplayer::Surface::enable3D(*board);
        if (s3) {
            s3->transform3D = m;
            frame();
        }
        return s3;
    }

    // Pixels of the stage that differ from the background.
    int64_t paintedPixels()
    {
        const uint32_t background = target()->pixel32(0, 0);
        int64_t n = 0;
        for (int32_t y = 0; y < kStageHeight; ++y)
            for (int32_t x = 0; x < kStageWidth; ++x)
                n += target()->pixel32(x, y) != background ? 1 : 0;
        return n;
    }

    // depth 3D sprites each inside the one before, under the top, each of
    // the blend mode; the deepest holds a 40-pixel black square and is
    // *deepest; the outermost is turned. Their records, outermost first.
    std::vector<Surface3D*> nested3DChain(int32_t depth, uint8_t blend, SObject** deepest)
    {
        std::vector<Surface3D*> records;
        SObject* parent = top;
        for (int32_t i = 0; i < depth; ++i) {
            SObject* n = sprite(parent, 1);
            Surface3D* s3 = n ? coreplayer::Surface::enable3D(n) : nullptr;
            if (!s3)
                return records;
            n->setBlendMode(blend);
            records.push_back(s3);
            parent = n;
        }
        rectangle(parent, 1, 0, 0, 40, 40, kBlack);
        records.front()->transform3D = rotatedAboutY(10, 250, 150, 50);
        *deepest = parent;
        return records;
    }

    // One frame's time in seconds.
    // The processor time of this thread's frame, in seconds, divided by the
    // sanitizer build's slowdown: a bound on it holds on a busy machine and
    // in either build, while a quadratic walk still passes it by far.
    double timedFrame()
    {
        const double start = testsupport::threadCpuSeconds();
        frame();
        return (testsupport::threadCpuSeconds() - start) / testsupport::kSanitizerSlowdown;
    }

    SObject* top = nullptr;
};

TEST_F(Projected3D, ARotatedSpriteIsDrawnAsItsProjectedImage)
{
    SObject* board = checkerboard(top, 1);
    Surface3D* s3 = coreplayer::Surface::enable3D(board);
    ASSERT_NE(s3, nullptr);
    s3->transform3D = rotatedAboutY(45, 200, 136, 200);
    frame();
    coreplayer::Surface* surface = board->ext().cachedSurface;
    ASSERT_NE(surface->shownImage(), nullptr) << "the flat image was drawn";
    EXPECT_EQ(surface->projectedDraws, 1u);
    EXPECT_TRUE(surface->state & coreplayer::Surface::kProjected3D) << "its canvases are not purged";

    // The corners, worked out here from the projection's rules.
    const auto area = imageArea(surface);
    const StageProjection p;
    const M3 h = imageToStage({&s3->transform3D}, area[0], area[1], p);
    const double w = area[2], hgt = area[3];
    const std::array<std::array<double, 2>, 4> corners = {apply(h, 0, hgt), apply(h, w, hgt), apply(h, w, 0),
                                                          apply(h, 0, 0)};
    ASSERT_EQ(s3->pointCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s3->points[i].x, corners[i][0], 0.5) << "corner " << i;
        EXPECT_NEAR(s3->points[i].y, corners[i][1], 0.5) << "corner " << i;
    }

    // The pixels against pixman's projective transform of the same image.
    const Canvas* image = surface->shownImage();
    std::vector<uint32_t> source(static_cast<size_t>(area[2]) * area[3]);
    for (int32_t y = 0; y < area[3]; ++y)
        std::memcpy(&source[static_cast<size_t>(y) * area[2]],
                    const_cast<Canvas*>(image)->pixels() + static_cast<intptr_t>(y) * image->rowBytes(),
                    static_cast<size_t>(area[2]) * 4);
    const uint32_t background = target()->pixel32(0, 0);
    std::vector<uint32_t> reference(static_cast<size_t>(kStageWidth) * kStageHeight, background);
    pixman_image_t* src = pixman_image_create_bits(
        image->pixelFormat() == 8 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, area[2], area[3], source.data(), area[2] * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kStageWidth, kStageHeight, reference.data(), kStageWidth * 4);
    const M3 back = inverse(h);
    // Scaled so that its largest entry nears pixman's 16.16 range: the
    // small perspective terms keep their precision.
    double largest = 0;
    for (const double v : back)
        largest = std::max(largest, std::fabs(v));
    pixman_transform t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.matrix[r][c] = pixman_double_to_fixed(back[r * 3 + c] * 16000.0 / largest);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kStageWidth, kStageHeight);
    pixman_image_unref(src);
    pixman_image_unref(dst);

    // Pixels whose centres lie two pixels or more inside the quadrilateral.
    double twiceArea = 0;
    for (int i = 0; i < 4; ++i)
        twiceArea += corners[i][0] * corners[(i + 1) % 4][1] - corners[(i + 1) % 4][0] * corners[i][1];
    const double winding = twiceArea < 0 ? 1.0 : -1.0;
    auto inside = [&](double x, double y) {
        for (int i = 0; i < 4; ++i) {
            const auto& a = corners[i];
            const auto& b = corners[(i + 1) % 4];
            const double ex = b[0] - a[0], ey = b[1] - a[1];
            const double distance = winding * ((x - a[0]) * ey - (y - a[1]) * ex) / std::hypot(ex, ey);
            if (distance < 2.0)
                return false;
        }
        return true;
    };
    int64_t compared = 0;
    int32_t worst = 0;
    for (int32_t y = 0; y < kStageHeight; ++y) {
        for (int32_t x = 0; x < kStageWidth; ++x) {
            if (!inside(x + 0.5, y + 0.5))
                continue;
            const uint32_t ours = target()->pixel32(x, y);
            const uint32_t theirs = reference[static_cast<size_t>(y) * kStageWidth + x];
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int32_t>((ours >> shift) & 0xFF) -
                                                 static_cast<int32_t>((theirs >> shift) & 0xFF)));
            ++compared;
        }
    }
    EXPECT_GT(compared, 5000) << "the quadrilateral covers the middle of the stage";
    EXPECT_LE(worst, 2);
}

TEST_F(Projected3D, DrawnIntoABitmapTheSpriteIsFlat)
{
    SObject* board = checkerboard(top, 1);
    Surface3D* s3 = coreplayer::Surface::enable3D(board);
    ASSERT_NE(s3, nullptr);
    s3->transform3D = rotatedAboutY(60, 100, 100, 300);
    frame();
    coreplayer::Surface* surface = board->ext().cachedSurface;
    const uint32_t projected = surface->projectedDraws;
    raster_test::MemoryCanvas canvas(160, 160, kPixelFormatArgb32);
    const SRECT all{0, 160, 0, 160};
    canvas.clearRect(&all, 0xFF808080u);
    coreplayer::DisplayObjectDrawRequest request;
    request.canvas = &canvas;
    request.clip = all;
    request.fallbackList = list;
    SRECT changed;
    coreplayer::DrawAccessFailure failure;
    ASSERT_EQ(coreplayer::displayObjectDraw(request, board, &changed, &failure), 0);
    EXPECT_EQ(surface->projectedDraws, projected) << "not projected into the bitmap";
    // The checkerboard as it is flat, at the bitmap's origin.
    for (int32_t cy = 0; cy < 8; ++cy)
        for (int32_t cx = 0; cx < 8; ++cx)
            EXPECT_EQ(canvas.pixel32(cx * 16 + 8, cy * 16 + 8), (cx + cy) % 2 ? kWhite : kBlack) << cx << "," << cy;
    EXPECT_EQ(canvas.pixel32(140, 8), 0xFF808080u) << "nothing beyond the flat board";
    // The node stays 3D and is projected again on the stage.
    EXPECT_TRUE(SObject::has3DTransform(board));
    frame();
    EXPECT_EQ(surface->projectedDraws, projected + 1);
}

TEST_F(Projected3D, NestedNodesChainTheirMatricesAndAProjectionOfTheirOwnChangesOnlyTheirSubtree)
{
    SObject* outer = checkerboard(top, 1);
    SObject* inner = checkerboard(outer, 100, 4, 8);
    SObject* other = checkerboard(top, 2, 2, 20);
    Surface3D* o3 = coreplayer::Surface::enable3D(outer);
    Surface3D* i3 = coreplayer::Surface::enable3D(inner);
    Surface3D* b3 = coreplayer::Surface::enable3D(other);
    ASSERT_TRUE(o3 && i3 && b3);
    o3->transform3D = rotatedAboutY(30, 150, 100, 100);
    i3->transform3D = rotatedAboutX(40, 40, 30, -20);
    b3->transform3D = rotatedAboutY(-20, 380, 150, 50);
    frame();
    const StageProjection stage;
    auto areaOf = [](SObject* n) { return imageArea(n->ext().cachedSurface); };
    {
        SCOPED_TRACE("under the default projection");
        expectCorners(o3, expectedCorners({&o3->transform3D}, areaOf(outer), stage));
        expectCorners(i3, expectedCorners({&i3->transform3D, &o3->transform3D}, areaOf(inner), stage));
        expectCorners(b3, expectedCorners({&b3->transform3D}, areaOf(other), stage));
    }
    // The inner board is projected once, on its own, not inside the outer
    // image.
    EXPECT_EQ(inner->ext().cachedSurface->projectedDraws, 1u);
    EXPECT_EQ(outer->ext().cachedSurface->projectedDraws, 1u);

    // A 90-degree projection of the outer node's own: the outer and inner
    // boards move, the other does not.
    MATRIX render;
    outer->getUnitRenderMatrix(&render);
    outer->setViewport3D(
        SObject::buildViewport3D(90.0, render, 1, SRECT{0, kStageWidth * 20, 0, kStageHeight * 20}));
    const std::array<Vector4Data, 4> otherBefore{b3->points[0], b3->points[1], b3->points[2], b3->points[3]};
    frame();
    StageProjection wide;
    wide.fieldOfView = 90.0;
    {
        SCOPED_TRACE("the outer node's own projection");
        expectCorners(o3, expectedCorners({&o3->transform3D}, areaOf(outer), wide));
        expectCorners(i3, expectedCorners({&i3->transform3D, &o3->transform3D}, areaOf(inner), wide));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b3->points[i], otherBefore[i]) << "corner " << i;
}

TEST_F(Projected3D, TheRecordLivesWithTheSurfaceAndTheNodeTurnsFlatAgain)
{
    SObject* board = checkerboard(top, 1);
    EXPECT_FALSE(SObject::has3DTransform(board));
    Surface3D* first = coreplayer::Surface::enable3D(board);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(coreplayer::Surface::enable3D(board), first) << "enabling twice keeps one record";
    EXPECT_TRUE(SObject::has3DTransform(board));
    EXPECT_EQ(first->owner, static_cast<Surface3DObject*>(board->ext().cachedSurface));
    EXPECT_TRUE(list->has3DContent);

    // The node's 2D matrix moved into the record.
    SObject* placed = checkerboard(top, 2, 2, 10);
    MATRIX m = placed->matrix;
    m.tx = 300 * 20;
    m.ty = 50 * 20;
    placed->setMatrix(m);
    Surface3D* moved = coreplayer::Surface::enable3D(placed);
    ASSERT_NE(moved, nullptr);
    EXPECT_FLOAT_EQ(moved->transform3D.m[12], 6000.0f);
    EXPECT_FLOAT_EQ(moved->transform3D.m[13], 1000.0f);
    EXPECT_EQ(moved->componentsValid, 0);
    EXPECT_EQ(placed->matrix.tx, 0);
    EXPECT_EQ(placed->matrix.ty, 0);

    // Placed as a mask layer it is no surface root, but still 3D; caching
    // alone is a root without a 3D record.
    placed->setClipDepth(5);
    EXPECT_FALSE(coreplayer::Surface::isSurfaceRoot(placed));
    EXPECT_TRUE(SObject::has3DTransform(placed));
    placed->setClipDepth(0);
    SObject* cached = checkerboard(top, 3, 2, 10);
    const bool on = true;
    cached->setCacheAsBitmapProperty(&on);
    EXPECT_TRUE(coreplayer::Surface::isSurfaceRoot(cached));
    EXPECT_FALSE(SObject::has3DTransform(cached));

    // Flat again: the record goes, the node takes the matrix's 2D part and
    // is drawn without a projection.
    first->transform3D = rotatedAboutY(0, 120, 80, 0);
    frame();
    coreplayer::Surface* surface = board->ext().cachedSurface;
    const uint32_t projected = surface->projectedDraws;
    EXPECT_EQ(projected, 1u);
    coreplayer::Surface::disable3D(board);
    EXPECT_EQ(surface->surface3D, nullptr);
    EXPECT_FALSE(surface->state & coreplayer::Surface::kProjected3D);
    EXPECT_FALSE(SObject::has3DTransform(board));
    EXPECT_EQ(board->matrix.tx, 120 * 20);
    EXPECT_EQ(board->matrix.ty, 80 * 20);
    frame();
    EXPECT_EQ(surface->projectedDraws, projected);
    // The flat board's first cell is black at its place, the second white.
    EXPECT_EQ(target()->pixel32(120 + 8, 80 + 8), kBlack);
    EXPECT_EQ(target()->pixel32(120 + 24, 80 + 8), kWhite);
}

// Facing the eye squarely at z = 0, a 3D node's image lands texel on pixel:
// the projected drawing equals the flat one exactly, anti-aliased edges
// included (a sampling position cut down a hair short of a texel mixed
// 1/256 of its neighbour in).
TEST_F(Projected3D, FacingTheEyeAtDepthZeroTheProjectionDrawsAsFlat)
{
    SObject* holder = sprite(top, 1);
    // Columns one pixel wide, black and white in turn, across 300 pixels:
    // any weight of a neighbour shows.
    for (int32_t x = 0; x < 300; x += 2)
        rectangle(holder, 1 + x, x, (x / 2) % 7, 1, 60, kBlack);
    // Edges off the pixel grid: its outer pixels are partly covered.
    SObject* fraction = rectangle(holder, 1000, 40, 70, 77, 30, kWhite);
    MATRIX m = fraction->matrix;
    m.tx += 7;
    m.ty += 13;
    fraction->setMatrix(m);
    moveBy(holder, 137, 121);
    frame();
    std::vector<uint32_t> flat;
    for (int32_t y = 0; y < kStageHeight; ++y)
        for (int32_t x = 0; x < kStageWidth; ++x)
            flat.push_back(target()->pixel32(x, y));
    Surface3D* s3 = coreplayer::Surface::enable3D(holder);
    ASSERT_NE(s3, nullptr);
    frame();
    ASSERT_EQ(holder->ext().cachedSurface->projectedDraws, 1u);
    int64_t differing = 0;
    for (int32_t y = 0; y < kStageHeight; ++y)
        for (int32_t x = 0; x < kStageWidth; ++x)
            differing += target()->pixel32(x, y) != flat[static_cast<size_t>(y) * kStageWidth + x] ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// The stage shown larger than the movie (its matrix scales the movie's
// pixels), drawn at several render units a pixel, moved in by whole or
// part pixels, or all of these: the projection works in the movie's pixels,
// so the projected quadrilateral and its texture are those of the unscaled
// stage, scaled and moved as the stage matrix moves the flat drawing. Each
// cell of the board is found, in its own colour, where the scaled
// projection puts its centre.
TEST_F(Projected3D, UnderAScaledStageTheProjectionScalesWithIt)
{
    const struct {
        const char* what;
        int32_t scale;
        int32_t k;
        int32_t offsetX, offsetY;  // render units the stage is moved in by
    } rows[] = {{"as the movie", 1, 1, 0, 0},
                {"stage shown twice as large", 2, 1, 0, 0},
                {"two units a pixel", 1, 2, 0, 0},
                {"twice as large at two units a pixel", 2, 2, 0, 0},
                {"twice as large, moved in", 2, 1, 30, 20},
                {"as the movie, moved in", 1, 1, 30, 20},
                {"two units a pixel, moved in by whole pixels", 1, 2, 60, 40},
                {"two units a pixel, moved in by half pixels", 1, 2, 61, 39},
                {"four units a pixel, moved in by whole pixels", 1, 4, 120, 80},
                {"four units a pixel, moved in by parts of a pixel", 1, 4, 123, 82},
                {"four units a pixel, moved in by less than a pixel", 1, 4, 3, 1},
                {"twice as large at four units a pixel, moved in", 2, 4, 121, 86},
                {"twice as large at two units a pixel, moved in", 2, 2, 60, 40}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int32_t marginX = (row.offsetX + row.k - 1) / row.k;
        const int32_t marginY = (row.offsetY + row.k - 1) / row.k;
        attach(kStageWidth * row.scale + marginX, kStageHeight * row.scale + marginY, row.k);
        MATRIX stage;
        matrixSetScaleFloat(static_cast<float>(row.scale * row.k) / 20.0f,
                            static_cast<float>(row.scale * row.k) / 20.0f, &stage);
        stage.tx = row.offsetX;
        stage.ty = row.offsetY;
        list->stageMatrix = stage;
        SObject* board = nullptr;
        Surface3D* s3 = projectedBoard(rotatedAboutY(35, 200, 120, 150), &board);
        ASSERT_NE(s3, nullptr);
        coreplayer::Surface* surface = board->ext().cachedSurface;
        ASSERT_EQ(surface->projectedDraws, 1u);
        const auto area = imageArea(surface);
        const StageProjection movie;
        const M3 h = imageToStage({&s3->transform3D}, area[0], area[1], movie);
        // Corners in render units: the movie's pixels times scale times k,
        // then the stage's offset.
        const double units = row.scale * row.k;
        const std::array<std::array<double, 2>, 4> corners = {apply(h, 0, area[3]), apply(h, area[2], area[3]),
                                                              apply(h, area[2], 0), apply(h, 0, 0)};
        ASSERT_EQ(s3->pointCount, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(s3->points[i].x, corners[i][0] * units + row.offsetX, 0.5 * units) << "corner " << i;
            EXPECT_NEAR(s3->points[i].y, corners[i][1] * units + row.offsetY, 0.5 * units) << "corner " << i;
        }
        // Cell centres (the board's own pixels from the image's corner), in
        // device pixels.
        int32_t wrong = 0;
        for (int32_t cy = 0; cy < 8; ++cy) {
            for (int32_t cx = 0; cx < 8; ++cx) {
                const auto at = apply(h, cx * 16 + 8 - area[0], cy * 16 + 8 - area[1]);
                const auto px = static_cast<int32_t>(std::floor(at[0] * row.scale + static_cast<double>(row.offsetX) / row.k));
                const auto py = static_cast<int32_t>(std::floor(at[1] * row.scale + static_cast<double>(row.offsetY) / row.k));
                const uint32_t expected = (cx + cy) % 2 ? kWhite : kBlack;
                if (target()->pixel32(px, py) != expected) {
                    ++wrong;
                    ADD_FAILURE() << "cell " << cx << "," << cy << " at " << px << "," << py << ": " << std::hex
                                  << target()->pixel32(px, py);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        DisplayList::removeChild(player.get(), board, false);
    }
}

// A 3D node under a 2D parent cached as a bitmap is projected into the
// parent's image where the stage would show it: the frame is the same
// cached or not, with the parent moved on the stage between frames, and
// a change of the 3D node's matrix reaches the image.
TEST_F(Projected3D, InsideACachedParentTheProjectionIsDrawnIntoItsImage)
{
    SObject* holder = sprite(top, 1);
    rectangle(holder, 1, 0, 0, 300, 200, 0xFF3366CC);
    SObject* board = checkerboard(holder, 2);
    Surface3D* s3 = coreplayer::Surface::enable3D(board);
    ASSERT_NE(s3, nullptr);
    moveBy(holder, 60, 40);
    const auto capture = [&] {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < kStageHeight; ++y)
            for (int32_t x = 0; x < kStageWidth; ++x)
                out.push_back(target()->pixel32(x, y));
        return out;
    };
    const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int64_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                                 static_cast<int>((b[i] >> shift) & 0xFF)));
            n += worst > 2 ? 1 : 0;
        }
        return n;
    };
    const TurnAndMove steps[] = {{"turned 40 degrees", 40, 0, 0}, {"the parent moved", 40, 35, 25}, {"turned back to -25", -25, 0, 0}};
    const bool on = true, off = false;
    holder->setCacheAsBitmapProperty(&on);
    double degrees = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Cached: the image kept from the step before, changed (moved alone,
        // the parent still sees its child in a new perspective).
        if (step.degrees != degrees) {
            s3->transform3D = rotatedAboutY(step.degrees, 40, 30, 80);
            board->setDirty(SObject::Changed);
            degrees = step.degrees;
        }
        if (step.moveX || step.moveY)
            moveBy(holder, step.moveX, step.moveY);
        frame();
        ASSERT_NE(holder->ext().cachedSurface->shownImage(), nullptr) << "drawn through the parent's image";
        const std::vector<uint32_t> cached = capture();
        holder->setCacheAsBitmapProperty(&off);
        frame();
        ASSERT_GT(paintedPixels(), 1000);
        EXPECT_EQ(differing(cached, capture()), 0);
        holder->setCacheAsBitmapProperty(&on);
    }
}

TEST_F(Projected3D, AMatrixWithANonFiniteEntryDrawsNothingUntilItIsFiniteAgain)
{
    SObject* board = checkerboard(top, 1);
    Surface3D* s3 = coreplayer::Surface::enable3D(board);
    ASSERT_NE(s3, nullptr);
    coreplayer::Surface* surface = board->ext().cachedSurface;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        int index;
        float value;
    };
    const Row rows[] = {{"NaN scale", 0, nan}, {"infinite shear", 4, inf}, {"-infinite depth", 14, -inf},
                        {"NaN w", 15, nan}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s3->transform3D = rotatedAboutY(20, 200, 100, 100);
        frame();
        const uint32_t drawn = surface->projectedDraws;
        ASSERT_GT(paintedPixels(), 0);
        s3->transform3D.m[row.index] = row.value;
        board->setDirty(SObject::Changed);
        frame();
        EXPECT_TRUE(rectIsEmpty(&s3->projectedBounds));
        EXPECT_EQ(surface->projectedDraws, drawn) << "nothing drawn";
        EXPECT_EQ(paintedPixels(), 0);
        s3->transform3D = rotatedAboutY(20, 200, 100, 100);
        frame();
        EXPECT_FALSE(rectIsEmpty(&s3->projectedBounds));
        EXPECT_EQ(surface->projectedDraws, drawn + 1) << "drawn again";
    }
}

TEST_F(Projected3D, RandomMatricesNeitherCrashNorDrawWhatDoesNotProject)
{
    SObject* board = checkerboard(top, 1, 2, 30);
    Surface3D* s3 = coreplayer::Surface::enable3D(board);
    ASSERT_NE(s3, nullptr);
    coreplayer::Surface* surface = board->ext().cachedSurface;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, 1e30f, -1e30f,
                              std::numeric_limits<float>::denorm_min(), 1.0f};
    int32_t drawnCount = 0;
    for (int round = 0; round < 300; ++round) {
        Matrix3DData m{};
        for (float& v : m.m) {
            const uint32_t r = next();
            v = (r & 7) == 0 ? specials[(r >> 3) % 8] : static_cast<float>(static_cast<int32_t>(r >> 8) % 8001 - 4000);
        }
        if (round % 5 == 0) {
            // Singular: a zero row.
            m.m[0] = m.m[4] = m.m[8] = m.m[12] = 0;
        }
        s3->transform3D = m;
        const uint32_t before = surface->projectedDraws;
        frame();
        bool finite = true;
        for (const float v : m.m)
            finite = finite && std::isfinite(v);
        if (!finite) {
            EXPECT_TRUE(rectIsEmpty(&s3->projectedBounds)) << round;
        }
        if (rectIsEmpty(&s3->projectedBounds) || s3->pointCount < 3) {
            EXPECT_EQ(surface->projectedDraws, before) << round;
        }
        drawnCount += surface->projectedDraws != before ? 1 : 0;
    }
    EXPECT_GT(drawnCount, 0) << "some matrices project onto the stage";
}

TEST_F(Projected3D, TenThousandNested3DNodesAreProjectedWithinTwoSeconds)
{
    constexpr int32_t kDepth = 10000;
    SObject* parent = nullptr;
    const std::vector<Surface3D*> records = nested3DChain(kDepth, 1, &parent);
    ASSERT_EQ(records.size(), static_cast<size_t>(kDepth));
    EXPECT_LT(timedFrame(), 2.0);
    EXPECT_EQ(parent->ext().cachedSurface->projectedDraws, 1u) << "the deepest node's square is drawn";
    EXPECT_GT(paintedPixels(), 100);
    // Every node on the way has a world matrix chained from its parent's.
    EXPECT_EQ(records.back()->viewport, records.front()->viewport);
}

TEST_F(Projected3D, TwoDimensionalNodesBetween3DNodesTake3D)
{
    // a (3D) > b (2D) > c (3D), and a > d (2D, nothing 3D below it).
    SObject* a = sprite(top, 1);
    SObject* b = sprite(a, 1);
    SObject* c = sprite(b, 1);
    SObject* d = sprite(a, 2);
    SObject* e = sprite(d, 1);
    ASSERT_NE(coreplayer::Surface::enable3D(a), nullptr);
    ASSERT_NE(coreplayer::Surface::enable3D(c), nullptr);
    coreplayer::Surface::refresh3DSurfaces(a, nullptr);
    EXPECT_TRUE(SObject::has3DTransform(b)) << "between two 3D nodes";
    EXPECT_FALSE(SObject::has3DTransform(d));
    EXPECT_FALSE(SObject::has3DTransform(e));
    // Upward: a 3D node deep under 2D nodes, up to a stop node.
    SObject* f = sprite(e, 1);
    SObject* g = sprite(f, 1);
    ASSERT_NE(coreplayer::Surface::enable3D(g), nullptr);
    coreplayer::Surface::refresh3DSurfaces(g, d);
    EXPECT_TRUE(SObject::has3DTransform(f));
    EXPECT_TRUE(SObject::has3DTransform(e));
    EXPECT_FALSE(SObject::has3DTransform(d)) << "the stop node is left";

    // A 2D holder of a 3D node moved under a 3D node by script takes 3D.
    SObject* holder = sprite(top, 5);
    SObject* inner = sprite(holder, 1);
    ASSERT_NE(coreplayer::Surface::enable3D(inner), nullptr);
    EXPECT_FALSE(SObject::has3DTransform(holder));
    DisplayList::moveChildToIndex(player.get(), holder, a, 0, false);
    EXPECT_EQ(holder->parent.value(), a);
    EXPECT_TRUE(SObject::has3DTransform(holder));
}

// The viewport's edge list: the default one, a 550 x 400 stage at one unit a
// pixel, and one of 90 degrees over 1000 x 500 pixels at two.
TEST(Viewport3DValues, HalfSizesFocalLengthAndThePerspectiveScale)
{
    struct Row {
        const char* name;
        double degrees;
        int32_t widthPixels, heightPixels, k;
        int32_t halfWidth, halfHeight;
    };
    const Row rows[] = {{"default", 55, 500, 500, 4, 1000, 1000},
                        {"550 x 400 stage", 55, 550, 400, 1, 275, 200},
                        {"wide", 90, 1000, 500, 2, 1000, 500}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Viewport3D v;
        if (row.k == 4 && row.widthPixels == 500) {
            v.setDefault();
            EXPECT_FALSE(v.computed) << "the next update rebuilds the matrices";
            EXPECT_FLOAT_EQ(v.scaledCenterX, 1000.0f);
            EXPECT_FLOAT_EQ(v.centerX, 250.0f);
        } else {
            MATRIX unit;
            matrixSetIdentity(&unit, nullptr);
            v.init(row.degrees, unit, row.k, SRECT{0, row.widthPixels * 20, 0, row.heightPixels * 20});
            EXPECT_FLOAT_EQ(v.centerX, row.widthPixels / 2.0f);
            EXPECT_FLOAT_EQ(v.scaledCenterY, row.heightPixels / 2.0f * row.k);
        }
        EXPECT_EQ(v.halfWidth, row.halfWidth);
        EXPECT_EQ(v.halfHeight, row.halfHeight);
        const double e = 1.0 / std::tan(row.degrees * kPi / 360.0);
        EXPECT_NEAR(v.focalLength, row.halfWidth * e, 1e-3 * row.halfWidth);
        // The perspective's y scale is e x W / H; w takes z.
        EXPECT_NEAR(v.perspective.m[matrix3DIndex(1, 1)] / row.halfHeight, e * row.halfWidth / row.halfHeight, 1e-4);
        // A point on the plane z = focal length lands at focal x / z plus
        // the centre: x itself, moved by the centre.
        Vector4Data p{100.0f, -60.0f, v.focalLength, 1.0f};
        v.projectPoints(&p, 1);
        EXPECT_NEAR(p.x, 100.0 + v.scaledCenterX, 0.01);
        EXPECT_NEAR(p.y, -60.0 + v.scaledCenterY, 0.01);
    }
    Viewport3D standard;
    standard.setDefault();
    EXPECT_NEAR(standard.focalLength, 1920.982, 0.001);
}

TEST_F(Projected3D, ProjectionSearchAndMatrixEdges)
{
    SObject* board = checkerboard(top, 1, 2, 10);
    SObject* inner = sprite(board, 50);
    // No projection anywhere: the top node gets exactly one default one.
    EXPECT_EQ(top->ext().viewport3D, nullptr);
    Viewport3D* found = SObject::findProjectionNode(inner);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(top->ext().viewport3D, found);
    EXPECT_EQ(SObject::findProjectionNode(board), found) << "the same one again";
    EXPECT_EQ(found->halfWidth, kStageWidth / 2);
    // A node's own projection comes before any walk.
    MATRIX render;
    board->getUnitRenderMatrix(&render);
    board->setViewport3D(SObject::buildViewport3D(70.0, render, 1, SRECT{0, 2000, 0, 2000}));
    EXPECT_EQ(SObject::findProjectionNode(board), board->ext().viewport3D);
    EXPECT_EQ(SObject::findProjectionNode(inner), board->ext().viewport3D);
    EXPECT_EQ(SObject::findProjectionNode(nullptr), nullptr);

    // A parentless node without 3D has no matrix and keeps the identity;
    // with 3D its own matrix, rows scaled by k / 20.
    SObject* loose = list->getRootNode();
    ASSERT_EQ(loose->parent.value(), nullptr);
    Matrix3DData out{};
    out.m[3] = 7;
    EXPECT_FALSE(SObject::getMatrix3D(loose, &out, nullptr, found));
    Matrix3DData identity{};
    matrix3DSetDiagonal(&identity, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out.m[i], identity.m[i]) << i;
    EXPECT_FALSE(SObject::findNearest3DAncestor(inner));
    Surface3D* own = coreplayer::Surface::enable3D(board);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(SObject::findNearest3DAncestor(inner), board);
}

TEST_F(Projected3D, SurfaceSizesAndHitRectangles)
{
    SObject* board = checkerboard(top, 1, 2, 10);
    Surface3D* s3 = coreplayer::Surface::enable3D(board);
    ASSERT_NE(s3, nullptr);
    coreplayer::Surface* surface = board->ext().cachedSurface;

    // An empty content rectangle becomes (0, 0, 0, 0), filters or not.
    surface->unitSize = 4;
    rectSetEmpty(&surface->contentBounds);
    SRECT grown{0, 40, 0, 40};
    EXPECT_TRUE(s3->updateBounds(4.0f, &grown, nullptr));
    EXPECT_EQ(surface->contentBounds, (SRECT{0, 0, 0, 0}));
    EXPECT_EQ(surface->filteredBounds, (SRECT{0, 0, 0, 0}));
    EXPECT_EQ(grown, (SRECT{0, 40, 0, 40}));
    // Content is widened to whole units of k.
    surface->contentBounds = SRECT{1, 9, -3, 6};
    EXPECT_TRUE(s3->updateBounds(4.0f, &grown, nullptr));
    EXPECT_EQ(surface->contentBounds, (SRECT{0, 12, -4, 8}));

    struct SizeRow {
        int32_t k;
        SRECT rect;
        int32_t width, height;
    };
    const SizeRow sizes[] = {{4, {10, 10, 0, 8}, 0, 2}, {4, {0, 1, 0, 1}, 1, 1}, {4, {0, 4, 0, 5}, 1, 2},
                             {1, {-3, 4, 2, 2}, 7, 0}};
    for (const SizeRow& row : sizes) {
        surface->unitSize = row.k;
        coreplayer::Surface::updateFilteredSize(board, row.rect);
        EXPECT_EQ(surface->filteredWidth, row.width) << row.k << " " << row.rect.xmin;
        EXPECT_EQ(surface->filteredHeight, row.height) << row.k << " " << row.rect.xmin;
    }

    // An empty hit rectangle accepts every point; a set one refuses those
    // outside it (edges included inside).
    MATRIX m;
    SPOINT mapped;
    rectSetEmpty(&s3->hitRect);
    EXPECT_TRUE(coreplayer::Surface::mapHitPoint(s3, board, &m, &mapped, SPOINT{-50000, 90000}));
    s3->hitRect = SRECT{10, 20, 10, 20};
    EXPECT_TRUE(coreplayer::Surface::mapHitPoint(s3, board, &m, &mapped, SPOINT{20, 10}));
    EXPECT_FALSE(coreplayer::Surface::mapHitPoint(s3, board, &m, &mapped, SPOINT{21, 10}));
}


// ---- A 3D node drawn as one image

// Red and blue swapped, as a colour matrix filter.
void addRedBlueSwap(SurfaceFilterList* list)
{
    auto* swap = new ColorMatrixFilter();
    const float m[ColorMatrixFilter::kValues] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    std::copy(std::begin(m), std::end(m), swap->matrix);
    swap->prepare();
    list->append(swap);
}

uint32_t swapRedBlue(uint32_t argb)
{
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

int32_t channelDifference(uint32_t a, uint32_t b)
{
    int32_t worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int32_t>((a >> shift) & 0xFF) -
                                         static_cast<int32_t>((b >> shift) & 0xFF)));
    return worst;
}

class OneImage3D : public Projected3D {
protected:
    // A board turned about Y with a smaller board turned about X on it,
    // overlapping; no colour of either keeps its look when red and blue
    // are swapped.
    void SetUp() override
    {
        Projected3D::SetUp();
        parent = checkerboard(top, 1, 4, 24, 0xFFFF0000u, 0xFF0000FFu);
        child = checkerboard(parent, 100, 3, 20, 0xFFFF8000u, 0xFF00FF80u);
        p3 = coreplayer::Surface::enable3D(parent);
        c3 = coreplayer::Surface::enable3D(child);
        ASSERT_TRUE(p3 && c3);
        p3->transform3D = rotatedAboutY(30, 150, 100, 100);
        c3->transform3D = rotatedAboutX(35, 40, 30, -30);
    }
    coreplayer::Surface* parentSurface() { return parent->ext().cachedSurface; }
    void setFilters(const SurfaceFilterList* filters)
    {
        parentSurface()->setFilters(filters);
        parent->setDirty(SObject::Changed);
    }
    SObject* parent = nullptr;
    SObject* child = nullptr;
    Surface3D* p3 = nullptr;
    Surface3D* c3 = nullptr;
};

// The filter runs once over what the parent and its 3D child show together
// on the stage: the stage equals the unfiltered drawing with red and blue
// swapped, the child included (filtered with its parent's image alone, the
// child kept its colours).
TEST_F(OneImage3D, AFilteredParentWithA3DChildIsFilteredOnceInTheStagesSpace)
{
    frame();
    EXPECT_EQ(p3->projectionMode, 0) << "no filter, no layer: each image is projected on its own";
    const std::vector<uint32_t> plain = stagePixels();
    const uint32_t background = plain[0];
    ASSERT_EQ(swapRedBlue(background), background) << "a background the swap leaves as it is";
    const auto expectSwapped = [&](const std::vector<uint32_t>& unfiltered, const char* what) {
        SCOPED_TRACE(what);
        const std::vector<uint32_t> shown = stagePixels();
        int32_t worst = 0;
        int64_t changed = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            worst = std::max(worst, channelDifference(shown[i], swapRedBlue(unfiltered[i])));
            changed += shown[i] != unfiltered[i] ? 1 : 0;
        }
        EXPECT_LE(worst, 2);
        EXPECT_GT(changed, 5000) << "the filter changed both boards";
    };
    // The child's orange is where the child alone shows.
    int64_t orange = 0;
    for (const uint32_t p : plain)
        orange += p == 0xFFFF8000u ? 1 : 0;
    ASSERT_GT(orange, 500);

    SurfaceFilterList swap;
    addRedBlueSwap(&swap);
    setFilters(&swap);
    frame();
    EXPECT_EQ(p3->projectionMode, 1);
    EXPECT_EQ(c3->projectionMode, 0);
    expectSwapped(plain, "filtered");
    // The image covers both projections.
    SRECT both;
    rectUnion(&p3->projectedBounds, &c3->projectedBounds, &both);
    SRECT covered;
    rectIntersect(&parentSurface()->drawRect, &both, &covered);
    EXPECT_EQ(covered, both);
    EXPECT_NE(parentSurface()->contentImage, nullptr) << "the parent's own content has an image of its own";

    // Nothing changed: the image is shown as it is.
    const uint32_t draws = parentSurface()->drawCount;
    frame();
    EXPECT_EQ(parentSurface()->drawCount, draws);
    expectSwapped(plain, "kept");

    // The child turns: the image is drawn again with it.
    c3->transform3D = rotatedAboutX(-25, 20, 40, 10);
    child->setDirty(SObject::Changed);
    frame();
    EXPECT_EQ(parentSurface()->drawCount, draws + 1);
    const std::vector<uint32_t> moved = stagePixels();

    // Without the filter: each image projected on its own again.
    setFilters(nullptr);
    frame();
    EXPECT_EQ(p3->projectionMode, 0);
    EXPECT_EQ(parentSurface()->contentImage, nullptr);
    const std::vector<uint32_t> movedPlain = stagePixels();
    EXPECT_NE(movedPlain, plain) << "the child moved";
    int32_t worst = 0;
    for (size_t i = 0; i < moved.size(); ++i)
        worst = std::max(worst, channelDifference(moved[i], swapRedBlue(movedPlain[i])));
    EXPECT_LE(worst, 2) << "the image drawn again followed the child";
}

class Blending3D : public OneImage3D, public ::testing::WithParamInterface<bool> {};

// A difference blend composites what both boards show together once: where
// that is opaque the stage is |drawing - background| per channel, the
// overlap included (blended one by one, the child would be differenced
// against its parent's blended pixels). A 3D node without a 3D child blends
// its projected image the same way.
TEST_P(Blending3D, ABlendingParentWithA3DChildBlendsOnceAsOneImage)
{
    constexpr uint8_t kDifference = 7;
    const bool alone = GetParam();
    if (alone)
        coreplayer::Surface::disable3D(child);
    frame();
    const std::vector<uint32_t> plain = stagePixels();
    const uint32_t background = plain[0];
    parent->setBlendMode(kDifference);
    parent->setDirty(SObject::Changed);
    frame();
    EXPECT_EQ(p3->projectionMode, alone ? 0 : 1);
    const std::vector<uint32_t> blended = stagePixels();
    // Pixels two or more away from anything the background shows through.
    const auto solid = [&](int32_t x, int32_t y) {
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const int32_t px = std::clamp(x + dx, 0, kStageWidth - 1);
                const int32_t py = std::clamp(y + dy, 0, kStageHeight - 1);
                if (plain[static_cast<size_t>(py) * kStageWidth + px] == background)
                    return false;
            }
        return true;
    };
    int64_t compared = 0;
    int64_t overlap = 0;
    int32_t worst = 0;
    int32_t worstBackground = 0;
    for (int32_t y = 0; y < kStageHeight; ++y) {
        for (int32_t x = 0; x < kStageWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kStageWidth + x;
            if (plain[i] == background) {
                worstBackground = std::max(worstBackground, channelDifference(blended[i], background));
                continue;
            }
            if (!solid(x, y))
                continue;
            uint32_t expected = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t d = std::abs(static_cast<int32_t>((plain[i] >> shift) & 0xFF) -
                                           static_cast<int32_t>((background >> shift) & 0xFF));
                expected |= static_cast<uint32_t>(d) << shift;
            }
            worst = std::max(worst, channelDifference(blended[i], expected));
            ++compared;
            overlap += plain[i] == 0xFFFF8000u || plain[i] == 0xFF00FF80u ? 1 : 0;
        }
    }
    EXPECT_GT(compared, 5000);
    EXPECT_GT(overlap, 500) << "the child's pixels over its parent are compared";
    EXPECT_LE(worst, 2);
    EXPECT_EQ(worstBackground, 0) << "the background stays where nothing is drawn";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutA3DChild, Blending3D, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ProjectedAlone" : "OneImage";
                         });

// Which 3D nodes are drawn as one image: those with a 3D child and filters
// or a blend mode that needs a layer.
TEST_F(Projected3D, OnlyA3DChildWithFiltersOrALayerMakesOneImage)
{
    struct Row {
        const char* name;
        bool filtered;
        uint8_t blend;
        bool child3D;
        bool child2D;
        int32_t mode;
    };
    const Row rows[] = {
        {"filters and a 3D child", true, 1, true, false, 1},
        {"a layer and a 3D child", false, 2, true, false, 1},
        {"multiply and a 3D child", false, 3, true, false, 1},
        {"a normal blend and a 3D child", false, 1, true, false, 0},
        {"filters and a 2D child", true, 1, false, true, 0},
        {"a layer, no child", false, 2, false, false, 0},
    };
    SurfaceFilterList swap;
    addRedBlueSwap(&swap);
    int32_t depth = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SObject* node = checkerboard(top, depth++, 2, 10);
        Surface3D* s3 = coreplayer::Surface::enable3D(node);
        ASSERT_NE(s3, nullptr);
        s3->transform3D = rotatedAboutY(20, 100 + depth * 10, 100, 50);
        if (row.child3D || row.child2D) {
            SObject* inner = checkerboard(node, 50, 2, 5);
            if (row.child3D) {
                ASSERT_NE(coreplayer::Surface::enable3D(inner), nullptr);
            }
        }
        if (row.filtered)
            node->ext().cachedSurface->setFilters(&swap);
        node->setBlendMode(row.blend);
        frame();
        EXPECT_EQ(s3->projectionMode, row.mode);
        EXPECT_EQ(node->ext().cachedSurface->contentImage != nullptr, row.mode == 1);
        EXPECT_GT(node->ext().cachedSurface->projectedDraws, 0u) << "drawn either way";
    }
}

// Ten thousand 3D nodes, each blending in a layer of its own with a 3D
// child: each is drawn as one image inside its parent's, within two
// seconds, and the deepest node's square shows.
TEST_F(Projected3D, TenThousandNestedImagesOfThe3DKindAreDrawnWithinTwoSeconds)
{
    constexpr int32_t kDepth = 10000;
    constexpr uint8_t kLayer = 2;
    SObject* parent = nullptr;
    const std::vector<Surface3D*> records = nested3DChain(kDepth, kLayer, &parent);
    ASSERT_EQ(records.size(), static_cast<size_t>(kDepth));
    EXPECT_LT(timedFrame(), 2.0);
    EXPECT_EQ(records.front()->projectionMode, 1);
    EXPECT_EQ(records[kDepth - 2]->projectionMode, 1);
    EXPECT_EQ(records.back()->projectionMode, 0) << "the deepest has no 3D child";
    EXPECT_EQ(parent->ext().cachedSurface->projectedDraws, 1u) << "the deepest node's square is drawn";
    EXPECT_GT(paintedPixels(), 100);
}

// A 3D node whose image the player refuses (9000 pixels wide here) draws
// nothing and warns once with the image's size, however many frames
// follow; taken again, it draws, and a later refusal warns again.
TEST_F(Projected3D, ARefusedImageSizeWarns98OnceAndDrawsNothing)
{
    SObject* holder = sprite(top, 1);
    SObject* wide = rectangle(holder, 1, 0, 0, 3000, 20, kBlack);
    Surface3D* s3 = coreplayer::Surface::enable3D(holder);
    ASSERT_NE(s3, nullptr);
    s3->transform3D = rotatedAboutY(10, 20, 100, 200);
    coreplayer::Surface* surface = holder->ext().cachedSurface;
    struct Row {
        const char* name;
        float widen;  // of the 3000-pixel rectangle in the node's own space
        bool usable;
        size_t warnings;
    };
    const Row rows[] = {{"refused", 3.0f, false, 1}, {"half as wide", 1.5f, true, 1}, {"refused again", 3.0f, false, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MATRIX m;
        matrixSetScaleFloat(row.widen, 1.0f, &m);
        wide->setMatrix(m);
        wide->setDirty(SObject::Changed);
        for (int i = 0; i < 3; ++i) {
            const uint32_t draws = surface->projectedDraws;
            frame();
            EXPECT_EQ(surface->usable3D, row.usable ? 1 : 0);
            EXPECT_EQ(surface->projectedDraws != draws, row.usable) << "frame " << i;
        }
        if (!row.usable) {
            EXPECT_EQ(paintedPixels(), 0);
        }
        const std::vector<std::string> warnings = player->callsStartingWith("warning 98");
        ASSERT_EQ(warnings.size(), row.warnings);
        // The flat image's size: the rectangle and the edge's margin.
        int width = 0;
        int height = 0;
        ASSERT_EQ(std::sscanf(warnings.back().c_str(), "warning 98 %d %d", &width, &height), 2);
        EXPECT_GE(width, 9000);
        EXPECT_LE(width, 9020);
        EXPECT_GE(height, 20);
        EXPECT_LE(height, 40);
    }
}


// A device point taken onto a 3D ancestor's plane for the nodes under it
// lands where the projection worked out here in double precision puts it,
// to the render unit: at four units a pixel, points between pixels too.
TEST_F(Projected3D, APointUnderA3DAncestorIsTakenOntoItsPlaneToTheRenderUnit)
{
    constexpr int32_t k = 4;
    attach(kStageWidth, kStageHeight, k);
    SObject* board = nullptr;
    Surface3D* s3 = projectedBoard(rotatedAboutY(40, 180, 110, 160), &board);
    ASSERT_NE(s3, nullptr);
    SObject* inner = sprite(board, 200);
    frame();
    StageProjection p;
    p.k = k;
    // Stage pixels back to pixels of the board's own space.
    const M3 back = inverse(imageToStage({&s3->transform3D}, 0, 0, p));
    // Inside the projected image, on whole pixels and between them.
    const SPOINT devicePoints[] = {{1001, 803}, {900, 611}, {1050, 707}, {833, 902}, {1099, 513}, {952, 650}};
    for (const SPOINT& device : devicePoints) {
        SCOPED_TRACE(::testing::Message() << device.x << ", " << device.y);
        SPOINT at = device;
        DrawTransform t{};
        ASSERT_TRUE(inner->getConcatenatedParentTransform(&t, &at));
        const auto expected = apply(back, device.x / static_cast<double>(k), device.y / static_cast<double>(k));
        EXPECT_NEAR(at.x, expected[0] * k, 1.0);
        EXPECT_NEAR(at.y, expected[1] * k, 1.0);
    }
    // Outside the projected image the point is on no plane of the nodes
    // under it.
    SPOINT outside{100, 100};
    DrawTransform t{};
    ASSERT_TRUE(inner->getConcatenatedParentTransform(&t, &outside));
    EXPECT_LT(outside.x, -0x3FFFFFF);
}


// A 3D node drawn as one image inside a cached parent: its stage image lies
// in the parent's image, moved with it; the stage shows what it shows
// with the parent drawn directly, as the child turns and the parent moves.
TEST_F(Projected3D, InsideACachedParentOneImageOfThe3DKindIsDrawnIntoItsImage)
{
    SObject* holder = sprite(top, 1);
    rectangle(holder, 1, 0, 0, 320, 240, 0xFF808080u);
    SObject* parent = checkerboard(holder, 2, 4, 24, 0xFFFF0000u, 0xFF0000FFu);
    SObject* child = checkerboard(parent, 100, 3, 20, 0xFFFF8000u, 0xFF00FF80u);
    Surface3D* p3 = coreplayer::Surface::enable3D(parent);
    Surface3D* c3 = coreplayer::Surface::enable3D(child);
    ASSERT_TRUE(p3 && c3);
    p3->transform3D = rotatedAboutY(30, 100, 60, 100);
    SurfaceFilterList swap;
    addRedBlueSwap(&swap);
    parent->ext().cachedSurface->setFilters(&swap);
    moveBy(holder, 60, 40);
    const TurnAndMove steps[] = {{"turned 35 degrees", 35, 0, 0}, {"the parent moved", 35, 33, 21}, {"turned back to -20", -20, 0, 0}};
    const bool on = true, off = false;
    holder->setCacheAsBitmapProperty(&on);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        c3->transform3D = rotatedAboutX(step.degrees, 40, 30, -30);
        child->setDirty(SObject::Changed);
        if (step.moveX || step.moveY)
            moveBy(holder, step.moveX, step.moveY);
        frame();
        ASSERT_NE(holder->ext().cachedSurface->shownImage(), nullptr) << "drawn through the parent's image";
        EXPECT_EQ(p3->projectionMode, 1);
        const std::vector<uint32_t> cached = stagePixels();
        holder->setCacheAsBitmapProperty(&off);
        frame();
        const std::vector<uint32_t> direct = stagePixels();
        int64_t orange = 0;
        int32_t worst = 0;
        for (size_t i = 0; i < direct.size(); ++i) {
            orange += direct[i] == swapRedBlue(0xFFFF8000u) ? 1 : 0;
            worst = std::max(worst, channelDifference(cached[i], direct[i]));
        }
        EXPECT_GT(orange, 300) << "the child is drawn filtered with its parent";
        EXPECT_LE(worst, 2);
        holder->setCacheAsBitmapProperty(&on);
    }
}


// A cached parent's image holds what the 3D nodes under it project, the 3D
// child of a 3D node included where it projects outside its parent's own
// image: the stage shows what it shows with the parent drawn directly.
TEST_F(Projected3D, ACachedParentsImageHoldsA3DGrandchildProjectedOutsideItsParent)
{
    SObject* holder = sprite(top, 1);
    rectangle(holder, 1, 0, 0, 60, 40, 0xFF808080u);
    SObject* board = checkerboard(holder, 2, 2, 20);
    SObject* far = checkerboard(board, 100, 2, 20, 0xFFFF8000u, 0xFF0000FFu);
    Surface3D* b3 = coreplayer::Surface::enable3D(board);
    Surface3D* f3 = coreplayer::Surface::enable3D(far);
    ASSERT_TRUE(b3 && f3);
    b3->transform3D = rotatedAboutY(20, 30, 20, 60);
    f3->transform3D = rotatedAboutX(25, 300, 180, -40);
    moveBy(holder, 40, 30);
    const bool on = true, off = false;
    holder->setCacheAsBitmapProperty(&on);
    frame();
    ASSERT_NE(holder->ext().cachedSurface->shownImage(), nullptr) << "drawn through the holder's image";
    const std::vector<uint32_t> cached = stagePixels();
    holder->setCacheAsBitmapProperty(&off);
    frame();
    const std::vector<uint32_t> direct = stagePixels();
    int64_t orange = 0;
    int32_t worst = 0;
    for (size_t i = 0; i < direct.size(); ++i) {
        orange += direct[i] == 0xFFFF8000u ? 1 : 0;
        worst = std::max(worst, channelDifference(cached[i], direct[i]));
    }
    EXPECT_GT(orange, 300) << "the far board shows";
    EXPECT_LE(worst, 2);
}

}  // namespace
