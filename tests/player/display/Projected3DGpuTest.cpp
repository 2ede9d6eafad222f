// 3D display objects on the GPU frame of a display list drawn through a
// render interface that records its calls: the flat image is drawn once
// into a GPU canvas before the frame and kept while nothing under the node
// changes; every frame draws its texture as one textured polygon at the
// corners the software projection gives the same node, with a mapping that
// takes each corner to its corner of the texture (under a stage matrix that
// scales and moves the stage too); a turned node is drawn at its new
// corners. A cached parent over a 3D node is drawn directly on the GPU
// frame, and a software frame after GPU frames draws the node from pixels.
// A node's own filters run on its GPU image and its filtered texture is
// projected with its rows turned over (the unfiltered one while the
// filters are refused); a node drawn as one image has its content image
// and its stage image drawn into GPU canvases, the 3D nodes under it
// projected into the stage image at the software frame's corners, and the
// stage image filtered and composited in its blend mode.
#include "tests/player/display/RecordedGpuContext.h"
#include "tests/player/display/RenderTest.h"
#include "tests/support/display/Rotations3D.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/Surface3D.h"
#include "render/surfaces/filters/FilterChain.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace projected3d_gpu {

using recorded_gpu::RecordedGpuContext;
using rotations3d::rotatedAboutX;
using rotations3d::rotatedAboutY;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The stage matrix of a case: a scale (render units a twip, at one unit a
// pixel) and an offset (pixels).
struct StageCase {
    const char* what;
    double scale;
    int32_t offsetX, offsetY;
};

class Gpu3DFrame : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        gpu = std::make_unique<RecordedGpuContext>(&view, kWidth, kHeight);
        software = std::make_unique<MemoryDisplayContext>(&view, kWidth, kHeight);
        state.pixelScale = 1;
        list->stageMatrix = stageScale();
        list->setDisplayContext(gpu.get());
        gpu->gpu.screen = list->mainSurface->target;
        top = parentIn(10);
        movies.back()->m_frameRect = SRECT{0, kWidth * 20, 0, kHeight * 20};
    }
    void TearDown() override
    {
        gpu->gpu.cache.evictAll();
        list->setDisplayContext(nullptr);
        RenderTest::TearDown();
        gpu.reset();
        software.reset();
    }
    void useStage(const StageCase& c)
    {
        MATRIX m;
        matrixSetScaleFloat(static_cast<float>(c.scale / 20), static_cast<float>(c.scale / 20), &m);
        m.tx = c.offsetX;
        m.ty = c.offsetY;
        list->stageMatrix = m;
    }
    // A 6 x 6 checkerboard of 12-pixel cells, made 3D.
    Surface3D* board(SObject* parent, int32_t depth, SObject** node)
    {
        *node = sprite(parent, depth);
        int32_t d = 0;
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x)
                rectangle(*node, ++d, x * 12, y * 12, 12, 12, (x + y) % 2 ? kWhite : kBlack);
        return coreplayer::Surface::enable3D(*node);
    }
    // One screen update on the recording renderer; its calls.
    std::vector<std::string> gpuFrame(bool everything)
    {
        gpu->gpu.calls.clear();
        gpu->gpu.polygons.clear();
        if (everything)
            list->invalidateAll();
        list->updateScreen();
        return gpu->gpu.calls;
    }
    // One screen update in software, the GPU context back after it.
    void softwareFrame()
    {
        list->setDisplayContext(software.get());
        list->invalidateAll();
        list->updateScreen();
        list->setDisplayContext(gpu.get());
        gpu->gpu.screen = list->mainSurface->target;
    }
    static int count(const std::vector<std::string>& calls, const std::string& prefix)
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // The calls from the screen's target on.
    static std::vector<std::string> screenPart(const std::vector<std::string>& calls)
    {
        const auto at = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& c) { return c.rfind("target screen", 0) == 0; });
        return std::vector<std::string>(at, calls.end());
    }
    // The record's projected points (x, y) as the last projection left them.
    static std::vector<std::array<float, 2>> pointsOf(const Surface3D* s3)
    {
        std::vector<std::array<float, 2>> out;
        for (int32_t i = 0; i < s3->pointCount; ++i)
            out.push_back({s3->points[i].x, s3->points[i].y});
        return out;
    }
    static std::vector<std::array<float, 2>> pointsOf(const raster_test::RecordingRenderInterface::Polygon& p)
    {
        std::vector<std::array<float, 2>> out;
        for (size_t i = 0; i + 3 < p.vertices.size(); i += 4)
            out.push_back({p.vertices[i], p.vertices[i + 1]});
        return out;
    }
    static void expectSamePoints(const std::vector<std::array<float, 2>>& a,
                                 const std::vector<std::array<float, 2>>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i][0], b[i][0], 0.01) << "point " << i;
            EXPECT_NEAR(a[i][1], b[i][1], 0.01) << "point " << i;
        }
    }
    // The polygon's mapping takes its corners (the projection's order:
    // bottom-left, bottom-right, top-right, top-left of the image) to the
    // corners of the texture, as the renderer's projective lookup reads it
    // (u / w, v / w from edge to edge).
    // A texture whose rows lie bottom-up (a filter run's) is read with v
    // turned over.
    static void expectTextureCorners(const raster_test::RecordingRenderInterface::Polygon& p, bool turned = false)
    {
        ASSERT_EQ(p.vertices.size(), 16u);
        const float upright[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        const float rowsTurned[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const auto& expected = turned ? rowsTurned : upright;
        for (int i = 0; i < 4; ++i) {
            const double x = p.vertices[4 * i];
            const double y = p.vertices[4 * i + 1];
            const double u = p.matrix[0] * x + p.matrix[1] * y + p.matrix[2];
            const double v = p.matrix[3] * x + p.matrix[4] * y + p.matrix[5];
            const double w = p.matrix[6] * x + p.matrix[7] * y + p.matrix[8];
            ASSERT_NE(w, 0.0);
            EXPECT_NEAR(u / w, expected[i][0], 2e-3) << "corner " << i;
            EXPECT_NEAR(v / w, expected[i][1], 2e-3) << "corner " << i;
        }
    }

    // The node's filters set to a blur of 4 pixels.
    void blur(SObject* node)
    {
        SurfaceFilterList filters;
        auto* b = new BlurFilter();
        b->blurX = b->blurY = 4;
        b->quality = 1;
        filters.append(b);
        setFilterList(node, &filters);
    }
    std::string nameOf(Canvas* canvas) const { return gpu->gpu.nameOf(canvas); }
    // The calls of the first pass into canvas (from its target to its end).
    static std::vector<std::string> passInto(const std::vector<std::string>& calls, const std::string& canvas)
    {
        const auto at = std::find_if(calls.begin(), calls.end(),
                                     [&](const std::string& c) { return c.rfind("target " + canvas + " ", 0) == 0; });
        const auto end = std::find(at, calls.end(), std::string("end target"));
        return std::vector<std::string>(at, end == calls.end() ? end : end + 1);
    }

    TestContextView view;
    std::unique_ptr<RecordedGpuContext> gpu;
    std::unique_ptr<MemoryDisplayContext> software;
    SObject* top = nullptr;
};

class Projected3DGpu : public Gpu3DFrame, public ::testing::WithParamInterface<StageCase> {};

TEST_P(Projected3DGpu, TheFlatImageIsDrawnOnceIntoATextureAndDrawnAsThePolygonTheSoftwareProjectionGives)
{
    useStage(GetParam());
    SObject* node = nullptr;
    Surface3D* s3 = board(top, 1, &node);
    ASSERT_NE(s3, nullptr);
    s3->transform3D = rotatedAboutY(40, 120, 60, 150);
    node->setDirty(SObject::Changed);
    coreplayer::Surface* surface = node->ext().cachedSurface;

    const std::vector<std::string> first = gpuFrame(false);
    ASSERT_NE(surface->bitmap, nullptr) << "the flat image's canvas";
    ASSERT_NE(surface->bitmap->textureInterface(), nullptr) << "a GPU canvas";
    EXPECT_EQ(gpu->gpuCanvases, 1);
    EXPECT_EQ(surface->drawCount, 1u);
    // Drawn whole into the canvas before the frame, the 36 squares there and
    // none on the screen, which draws the one polygon.
    EXPECT_EQ(count(first, "target canvas 1 " + recorded_gpu::rectText(
                                                    SRECT{0, surface->bitmapWidth, 0, surface->bitmapHeight})),
              1);
    const std::vector<std::string> screen = screenPart(first);
    EXPECT_EQ(count(first, "draw list") - count(screen, "draw list"), 36);
    EXPECT_EQ(count(screen, "draw list"), 0);
    EXPECT_EQ(count(screen, "polygon canvas 1 4"), 1);
    ASSERT_EQ(gpu->gpu.polygons.size(), 1u);
    const auto polygon = gpu->gpu.polygons[0];
    EXPECT_EQ(polygon.texture, surface->bitmap->textureInterface());
    // The points are device positions: the identity matrix, no colour
    // transform.
    EXPECT_EQ(raster_test::describeTransform(polygon.transform), "m 1 0 0 1 0 0 cx 256 0");
    EXPECT_EQ(polygon.transform.colorTransform.flags, 0);
    expectTextureCorners(polygon);
    const std::vector<std::array<float, 2>> onGpu = pointsOf(polygon);

    // Nothing changed: the texture is drawn again as it is.
    const std::vector<std::string> again = gpuFrame(true);
    EXPECT_EQ(count(again, "target canvas"), 0);
    EXPECT_EQ(count(again, "draw list"), 0);
    EXPECT_EQ(count(again, "polygon canvas 1 4"), 1);
    EXPECT_EQ(surface->drawCount, 1u);
    ASSERT_EQ(gpu->gpu.polygons.size(), 1u);
    expectSamePoints(pointsOf(gpu->gpu.polygons[0]), onGpu);

    // Turned: the same texture (the flat image has not changed) at the new
    // corners.
    const uint32_t draws = surface->drawCount;
    s3->transform3D = rotatedAboutX(-30, 100, 50, 80);
    node->setDirty(SObject::Changed);
    gpuFrame(false);
    EXPECT_EQ(gpu->gpuCanvases, 1);
    EXPECT_LE(surface->drawCount, draws + 1);
    ASSERT_EQ(gpu->gpu.polygons.size(), 1u);
    const std::vector<std::array<float, 2>> turned = pointsOf(gpu->gpu.polygons[0]);
    expectTextureCorners(gpu->gpu.polygons[0]);
    EXPECT_GT(std::abs(turned[0][1] - onGpu[0][1]) + std::abs(turned[2][0] - onGpu[2][0]), 5.0f) << "it moved";

    // The software frame projects the node at the same corners, from an
    // image with pixels.
    softwareFrame();
    expectSamePoints(pointsOf(s3), turned);
    EXPECT_EQ(surface->bitmap->textureInterface(), nullptr) << "drawn again from pixels";
    // Back on the GPU with nothing changed: the image is drawn into a GPU
    // canvas again before the frame, and projected.
    const std::vector<std::string> back = gpuFrame(true);
    ASSERT_NE(surface->bitmap->textureInterface(), nullptr);
    EXPECT_EQ(count(back, "target canvas"), 1);
    ASSERT_EQ(gpu->gpu.polygons.size(), 1u);
    expectSamePoints(pointsOf(gpu->gpu.polygons[0]), turned);

    // And the first turn in software gives the first polygon's corners.
    s3->transform3D = rotatedAboutY(40, 120, 60, 150);
    node->setDirty(SObject::Changed);
    softwareFrame();
    expectSamePoints(pointsOf(s3), onGpu);
}

class Projected3DGpuOnePlace : public Projected3DGpu {};

INSTANTIATE_TEST_SUITE_P(Stages, Projected3DGpu,
                         ::testing::Values(StageCase{"Plain", 1.0, 0, 0}, StageCase{"ScaledAndMoved", 1.5, 30, 20}),
                         [](const ::testing::TestParamInfo<StageCase>& info) { return info.param.what; });

// A cached sprite over a 3D node is not an image on the GPU: the 3D node's
// projection is drawn on the screen, and the sprite's own square with it.
TEST_F(Projected3DGpuOnePlace, ACachedSpriteOverA3DNodeIsDrawnDirectlyAndTheNodeProjectedOnTheScreen)
{
    SObject* holder = sprite(top, 1);
    rectangle(holder, 1, 0, 0, 20, 20, kBlue);
    SObject* node = nullptr;
    Surface3D* s3 = board(holder, 2, &node);
    ASSERT_NE(s3, nullptr);
    s3->transform3D = rotatedAboutY(30, 60, 40, 100);
    player->setSurfaceMode(holder->ensureCachedSurface(), coreplayer::Surface::kCacheAsBitmap);
    holder->setDirty(SObject::Changed);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame ? "kept" : "first");
        const std::vector<std::string> screen = screenPart(gpuFrame(frame > 0));
        EXPECT_EQ(count(screen, "blit"), 0) << "no image of the sprite";
        EXPECT_EQ(count(screen, "draw list"), 1) << "its square";
        EXPECT_EQ(count(screen, "polygon canvas"), 1) << "the projection";
    }
    EXPECT_EQ(gpu->gpuCanvases, 1) << "the 3D node's alone";
}

// A canvas the renderer refuses as a target shows nothing of the node (its
// content is not drawn flat on the screen either); the next frame tries
// again, and once the renderer takes the canvas the image is drawn whole
// and projected.
TEST_F(Projected3DGpuOnePlace, ARefusedCanvasShowsNothingUntilTheRendererTakesItAgain)
{
    SObject* node = nullptr;
    Surface3D* s3 = board(top, 1, &node);
    ASSERT_NE(s3, nullptr);
    s3->transform3D = rotatedAboutY(-25, 80, 40, 60);
    node->setDirty(SObject::Changed);
    gpu->gpu.refuseCanvases = true;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame ? "again" : "first");
        const std::vector<std::string> calls = gpuFrame(frame > 0);
        EXPECT_EQ(count(calls, "target canvas"), 1) << "tried";
        EXPECT_EQ(count(screenPart(calls), "draw list"), 0);
        EXPECT_TRUE(gpu->gpu.polygons.empty());
    }
    gpu->gpu.refuseCanvases = false;
    const std::vector<std::string> taken = gpuFrame(true);
    EXPECT_EQ(count(taken, "target canvas"), 1);
    EXPECT_EQ(count(taken, "draw list") - count(screenPart(taken), "draw list"), 36);
    ASSERT_EQ(gpu->gpu.polygons.size(), 1u);
    expectTextureCorners(gpu->gpu.polygons[0]);
}

// A 3D node inside a 3D node: each flat image in a canvas of its own, the
// child's left out of the parent's; the parent's polygon drawn first, then
// the child's, each at the corners of the software frame.
TEST_F(Projected3DGpuOnePlace, NestedNodesEachDrawTheirOwnTextureAtTheSoftwareCorners)
{
    SObject* parent = nullptr;
    Surface3D* outer = board(top, 1, &parent);
    ASSERT_NE(outer, nullptr);
    outer->transform3D = rotatedAboutY(30, 60, 30, 80);
    SObject* child = sprite(parent, 40);
    rectangle(child, 1, 0, 0, 30, 20, kBlue);
    Surface3D* inner = coreplayer::Surface::enable3D(child);
    ASSERT_NE(inner, nullptr);
    inner->transform3D = rotatedAboutX(45, 90, 10, -20);
    parent->setDirty(SObject::Changed);
    const std::vector<std::string> calls = gpuFrame(false);
    EXPECT_EQ(gpu->gpuCanvases, 2);
    EXPECT_EQ(count(calls, "draw list") - count(screenPart(calls), "draw list"), 37) << "36 squares and 1";
    const std::vector<std::string> screen = screenPart(calls);
    const auto first = std::find_if(screen.begin(), screen.end(),
                                    [](const std::string& c) { return c.rfind("polygon", 0) == 0; });
    ASSERT_NE(first, screen.end());
    ASSERT_EQ(gpu->gpu.polygons.size(), 2u);
    coreplayer::Surface* parentSurface = parent->ext().cachedSurface;
    coreplayer::Surface* childSurface = child->ext().cachedSurface;
    EXPECT_EQ(gpu->gpu.polygons[0].texture, parentSurface->bitmap->textureInterface());
    EXPECT_EQ(gpu->gpu.polygons[1].texture, childSurface->bitmap->textureInterface());
    const std::vector<std::array<float, 2>> outerPoints = pointsOf(gpu->gpu.polygons[0]);
    const std::vector<std::array<float, 2>> innerPoints = pointsOf(gpu->gpu.polygons[1]);
    for (const auto& p : gpu->gpu.polygons)
        expectTextureCorners(p);
    softwareFrame();
    expectSamePoints(pointsOf(outer), outerPoints);
    expectSamePoints(pointsOf(inner), innerPoints);
}

// A node's own filters run on its GPU image: the blur runs once, from the
// unfiltered canvas into the filtered one, and the frame projects the
// filtered texture (its rows bottom-up, so read turned over) at the corners
// the software frame gives the filtered image. While the renderer refuses
// the run, the unfiltered texture is projected upright and the run is
// tried again at each render, until it holds.
TEST_F(Projected3DGpuOnePlace, AFilteredNodeProjectsItsFilteredTextureAndTheUnfilteredOneWhileFiltersAreRefused)
{
    SObject* node = nullptr;
    Surface3D* s3 = board(top, 1, &node);
    ASSERT_NE(s3, nullptr);
    s3->transform3D = rotatedAboutY(35, 90, 50, 120);
    blur(node);
    coreplayer::Surface* surface = node->ext().cachedSurface;
    gpu->gpu.refuseFilters = true;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame ? "tried again" : "refused");
        const std::vector<std::string> calls = gpuFrame(frame > 0);
        EXPECT_EQ(count(calls, "filters"), 1);
        EXPECT_EQ(count(calls, "draw list") - count(screenPart(calls), "draw list"), 36) << "the image drawn";
        ASSERT_NE(surface->bitmap, nullptr);
        ASSERT_EQ(gpu->gpu.polygons.size(), 1u) << "shown unfiltered, not left out";
        EXPECT_EQ(gpu->gpu.polygons[0].texture, surface->bitmap->textureInterface());
        expectTextureCorners(gpu->gpu.polygons[0]);
        EXPECT_EQ(count(screenPart(calls), "draw list"), 0) << "not drawn flat on the screen";
    }

    gpu->gpu.refuseFilters = false;
    const std::vector<std::string> taken = gpuFrame(true);
    EXPECT_EQ(count(taken, "filters"), 1);
    EXPECT_EQ(std::count_if(taken.begin(), taken.end(),
                            [](const std::string& c) { return c.find("refused") != std::string::npos; }),
              0);
    ASSERT_NE(surface->filteredBitmap, nullptr);
    ASSERT_EQ(gpu->gpu.polygons.size(), 1u);
    const auto filtered = gpu->gpu.polygons[0];
    EXPECT_EQ(filtered.texture, surface->filteredBitmap->textureInterface());
    expectTextureCorners(filtered, true);
    EXPECT_EQ(count(screenPart(taken), "polygon " + nameOf(surface->filteredBitmap) + " 4"), 1);
    // The filtered image reaches past the unfiltered one by the blur.
    EXPECT_GT(surface->filteredWidth, surface->bitmapWidth);
    const std::vector<std::array<float, 2>> onGpu = pointsOf(filtered);

    // Kept: no run, no drawing, the same polygon.
    const std::vector<std::string> kept = gpuFrame(true);
    EXPECT_EQ(count(kept, "filters"), 0);
    EXPECT_EQ(count(kept, "target canvas"), 0);
    ASSERT_EQ(gpu->gpu.polygons.size(), 1u);
    expectSamePoints(pointsOf(gpu->gpu.polygons[0]), onGpu);

    // The software frame projects its filtered image at the same corners.
    softwareFrame();
    expectSamePoints(pointsOf(s3), onGpu);
}

// A 3D parent with a 3D child, drawn as one image because of its filters
// or its blend mode.
class OneImage3DGpu : public Gpu3DFrame {
protected:
    void SetUp() override
    {
        Gpu3DFrame::SetUp();
        p3 = board(top, 1, &parent);
        child = sprite(parent, 40);
        rectangle(child, 1, 0, 0, 30, 20, kBlue);
        c3 = coreplayer::Surface::enable3D(child);
        ASSERT_TRUE(p3 && c3);
        p3->transform3D = rotatedAboutY(30, 60, 30, 80);
        c3->transform3D = rotatedAboutX(45, 90, 10, -20);
        parent->setDirty(SObject::Changed);
    }
    coreplayer::Surface* parentSurface() { return parent->ext().cachedSurface; }
    coreplayer::Surface* childSurface() { return child->ext().cachedSurface; }
    // The screen's pass: the stage image (filtered: bottom-up in its
    // canvas) copied to its place.
    std::vector<std::string> shownStage(bool filtered)
    {
        coreplayer::Surface* s = parentSurface();
        Canvas* image = filtered ? s->filteredBitmap : s->bitmap;
        const int32_t f = std::max(s->unitSize, 1);
        const SPOINT at = filtered ? s->filteredOrigin : s->origin;
        const int32_t w = filtered ? s->filteredWidth : s->bitmapWidth;
        const int32_t h = filtered ? s->filteredHeight : s->bitmapHeight;
        const SRECT from = filtered ? SRECT{0, w, h, 0} : SRECT{0, w, 0, h};
        const SRECT to{at.x / f, at.x / f + w, at.y / f, at.y / f + h};
        return {"target screen " + recorded_gpu::rectText(SRECT{0, kWidth, 0, kHeight}), "clear FFFFFFFF",
                "blit " + nameOf(image) + " " + recorded_gpu::rectText(from) + " to " + recorded_gpu::rectText(to),
                "quad", "end target"};
    }
    SObject* parent = nullptr;
    SObject* child = nullptr;
    Surface3D* p3 = nullptr;
    Surface3D* c3 = nullptr;
};

struct OneImageCase {
    const char* what;
    bool filtered;
    uint8_t blendMode;
};

class OneImage3DGpuCases : public OneImage3DGpu, public ::testing::WithParamInterface<OneImageCase> {};

// Before the frame: the child's flat image, the parent's content image
// (its 36 squares, the child left out) and the stage image, into which both
// are projected, the content first, at the corners the software frame
// projects them at in its stage image; the filter runs once over the stage
// image. The screen only composites the stage image, in the parent's blend
// mode. Kept while nothing changes; a child that turns draws its own image
// and the stage image again, not the content image.
TEST_P(OneImage3DGpuCases, TheStageImageIsDrawnFromGpuImagesAndComposited)
{
    const OneImageCase& c = GetParam();
    if (c.filtered)
        blur(parent);
    if (c.blendMode)
        parent->setBlendMode(c.blendMode);
    parent->setDirty(SObject::Changed);
    const std::vector<std::string> first = gpuFrame(false);
    ASSERT_EQ(p3->projectionMode, 1);
    ASSERT_EQ(c3->projectionMode, 0);
    coreplayer::Surface* stage = parentSurface();
    ASSERT_NE(stage->contentImage, nullptr);
    ASSERT_NE(stage->contentImage->textureInterface(), nullptr) << "a GPU canvas";
    ASSERT_NE(stage->bitmap, nullptr);
    ASSERT_NE(childSurface()->bitmap, nullptr);
    const std::string content = nameOf(stage->contentImage);
    const std::string stageCanvas = nameOf(stage->bitmap);
    const std::string childCanvas = nameOf(childSurface()->bitmap);
    EXPECT_EQ(count(passInto(first, childCanvas), "draw list"), 1);
    EXPECT_EQ(count(passInto(first, content), "draw list"), 36);
    const std::vector<std::string> projected{
        "target " + stageCanvas + " " + recorded_gpu::rectText(SRECT{0, stage->bitmapWidth, 0, stage->bitmapHeight}),
        "clear 00000000", "polygon " + content + " 4", "polygon " + childCanvas + " 4", "end target"};
    EXPECT_EQ(passInto(first, stageCanvas), projected);
    EXPECT_EQ(count(first, "filters"), c.filtered ? 1 : 0);
    EXPECT_EQ(screenPart(first), shownStage(c.filtered));
    EXPECT_EQ(gpu->gpu.blitModes.back(), c.blendMode ? c.blendMode : SObjectExtension::kBlendNormal);
    ASSERT_EQ(gpu->gpu.polygons.size(), 2u);
    EXPECT_EQ(gpu->gpu.polygons[0].texture, stage->contentImage->textureInterface());
    EXPECT_EQ(gpu->gpu.polygons[1].texture, childSurface()->bitmap->textureInterface());
    for (const auto& p : gpu->gpu.polygons) {
        expectTextureCorners(p);
        EXPECT_EQ(p.transform.hasBlendMode ? p.transform.blendMode : 0, 0) << "the blend is the composite's";
    }
    const std::vector<std::array<float, 2>> contentPoints = pointsOf(gpu->gpu.polygons[0]);
    const std::vector<std::array<float, 2>> childPoints = pointsOf(gpu->gpu.polygons[1]);

    // Nothing changed: composited again, nothing drawn.
    const std::vector<std::string> kept = gpuFrame(true);
    EXPECT_EQ(count(kept, "target canvas"), 0);
    EXPECT_EQ(screenPart(kept), shownStage(c.filtered));

    // The software frame projects both into its stage image at the same
    // corners.
    softwareFrame();
    expectSamePoints(pointsOf(p3), contentPoints);
    expectSamePoints(pointsOf(c3), childPoints);
    EXPECT_EQ(stage->bitmap->textureInterface(), nullptr) << "the software frame's own pixels";

    // Back on the GPU, the child turned: its image and the stage image are
    // drawn, the content image too (the software frame took its canvas).
    c3->transform3D = rotatedAboutX(-30, 80, 20, 10);
    child->setDirty(SObject::Changed);
    const std::vector<std::string> back = gpuFrame(true);
    ASSERT_NE(stage->contentImage->textureInterface(), nullptr);
    EXPECT_EQ(count(passInto(back, nameOf(stage->contentImage)), "draw list"), 36);
    EXPECT_EQ(count(passInto(back, nameOf(childSurface()->bitmap)), "draw list"), 1);
    EXPECT_EQ(count(passInto(back, nameOf(stage->bitmap)), "polygon"), 2);
    EXPECT_EQ(screenPart(back), shownStage(c.filtered));

    // Turned again on the GPU: the child's flat image is kept (what it
    // shows did not change), the stage image is drawn again with the child
    // at its new corners, and the screen composites it where it changed.
    const std::string keptChild = nameOf(childSurface()->bitmap);
    const std::vector<std::array<float, 2>> before = pointsOf(gpu->gpu.polygons.back());
    c3->transform3D = rotatedAboutX(20, 60, 30, 40);
    child->setDirty(SObject::Changed);
    const std::vector<std::string> turned = gpuFrame(false);
    EXPECT_EQ(count(turned, "target " + keptChild + " "), 0);
    // (Its canvas is new where its size changed.)
    const std::vector<std::string> again = passInto(turned, nameOf(stage->bitmap));
    ASSERT_EQ(again.size(), projected.size());
    EXPECT_EQ(again[3], "polygon " + keptChild + " 4");
    ASSERT_GE(gpu->gpu.polygons.size(), 2u);
    const std::vector<std::array<float, 2>> after = pointsOf(gpu->gpu.polygons.back());
    EXPECT_GT(std::abs(after[0][1] - before[0][1]) + std::abs(after[2][1] - before[2][1]), 5.0f) << "it moved";
    EXPECT_EQ(count(turned, "filters"), c.filtered ? 1 : 0);
    const std::vector<std::string> screen = screenPart(turned);
    EXPECT_GE(count(screen, "blit " + nameOf(c.filtered ? stage->filteredBitmap : stage->bitmap) + " "), 1);
    EXPECT_EQ(count(screen, "blit"), count(screen, "blit " + nameOf(c.filtered ? stage->filteredBitmap : stage->bitmap) + " "));
    EXPECT_EQ(count(screen, "polygon") + count(screen, "draw list"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OneImage3DGpuCases,
                         ::testing::Values(OneImageCase{"Blurred", true, 0}, OneImageCase{"Difference", false, 7},
                                           OneImageCase{"BlurredAndMultiplied", true, 3}),
                         [](const ::testing::TestParamInfo<OneImageCase>& info) { return info.param.what; });

// A refused filter run over the stage image leaves it unfiltered: the
// frame composites the unfiltered canvas, the run is tried again at each
// render (from the kept content and child images), and once it holds the
// filtered canvas is shown.
TEST_F(OneImage3DGpu, RefusedFiltersShowTheStageImageUnfilteredUntilTheyRun)
{
    blur(parent);
    gpu->gpu.refuseFilters = true;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame ? "tried again" : "refused");
        const std::vector<std::string> calls = gpuFrame(frame > 0);
        ASSERT_EQ(p3->projectionMode, 1);
        EXPECT_EQ(count(calls, "filters"), 1);
        EXPECT_EQ(count(calls, "draw list"), frame ? 0 : 37) << "the content and the child drawn once";
        EXPECT_EQ(screenPart(calls), shownStage(false));
    }
    gpu->gpu.refuseFilters = false;
    const std::vector<std::string> taken = gpuFrame(true);
    EXPECT_EQ(count(taken, "filters"), 1);
    EXPECT_EQ(screenPart(taken), shownStage(true));
    const std::vector<std::string> kept = gpuFrame(true);
    EXPECT_EQ(count(kept, "filters"), 0);
    EXPECT_EQ(screenPart(kept), shownStage(true));
}

// A node drawn as one image whose image the player refuses (its content
// wider than the largest bitmap) shows nothing, and no image is made for
// the 3D child it would have projected; once the content fits, the child's
// image is made and projected into the stage image.
TEST_F(OneImage3DGpu, NoImageIsMadeUnderANodeDrawnAsOneImageThatShowsNothing)
{
    parent->setBlendMode(7);
    SObject* wide = rectangle(parent, 50, 0, 0, 3000, 20, kBlack);
    parent->setDirty(SObject::Changed);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<std::string> calls = gpuFrame(frame > 0);
        ASSERT_EQ(p3->projectionMode, 1);
        EXPECT_EQ(parentSurface()->usable3D, 0);
        EXPECT_EQ(count(calls, "target canvas"), 0);
        EXPECT_EQ(gpu->gpuCanvases, 0);
        EXPECT_EQ(childSurface()->bitmap, nullptr);
        EXPECT_EQ(screenPart(calls).size(), 3u) << "the screen's target and clear only";
    }
    MATRIX narrow;
    matrixSetScaleFloat(0.01f, 1.0f, &narrow);
    wide->setMatrix(narrow);
    wide->setDirty(SObject::Changed);
    const std::vector<std::string> shown = gpuFrame(true);
    EXPECT_EQ(parentSurface()->usable3D, 1);
    ASSERT_NE(childSurface()->bitmap, nullptr);
    EXPECT_EQ(count(passInto(shown, nameOf(parentSurface()->bitmap)), "polygon"), 2);
    EXPECT_EQ(screenPart(shown), shownStage(false));
}

// A node drawn as one image inside another: the inner one's stage image is
// drawn first (its content and its 3D child projected into it, then
// blurred) in the stage's space, then composited into the outer one's
// stage image after the outer content's polygon, moved into that image;
// the screen shows the outer stage image alone. The inner content's corners
// in its own stage image are those of the software frame.
TEST_F(OneImage3DGpu, ANodeDrawnAsOneImageInsideAnotherIsCompositedIntoItsStageImage)
{
    SObject* leaf = sprite(child, 2);
    rectangle(leaf, 1, 0, 0, 16, 12, kWhite);
    Surface3D* l3 = coreplayer::Surface::enable3D(leaf);
    ASSERT_NE(l3, nullptr);
    l3->transform3D = rotatedAboutY(-30, 10, 10, 15);
    blur(child);
    parent->setBlendMode(7);
    parent->setDirty(SObject::Changed);
    const std::vector<std::string> calls = gpuFrame(false);
    ASSERT_EQ(p3->projectionMode, 1);
    ASSERT_EQ(c3->projectionMode, 1);
    coreplayer::Surface* outer = parentSurface();
    coreplayer::Surface* inner = childSurface();
    ASSERT_NE(inner->filteredBitmap, nullptr);
    ASSERT_NE(outer->bitmap, nullptr);
    ASSERT_NE(inner->contentImage, nullptr);
    ASSERT_NE(leaf->ext().cachedSurface->bitmap, nullptr);
    const std::string innerStage = nameOf(inner->bitmap);
    const std::vector<std::string> innerPass = passInto(calls, innerStage);
    ASSERT_EQ(innerPass.size(), 5u);
    EXPECT_EQ(innerPass[2], "polygon " + nameOf(inner->contentImage) + " 4");
    EXPECT_EQ(innerPass[3], "polygon " + nameOf(leaf->ext().cachedSurface->bitmap) + " 4");
    EXPECT_EQ(count(calls, "filters"), 1);
    const int32_t f = std::max(outer->unitSize, 1);
    const int32_t fw = inner->filteredWidth;
    const int32_t fh = inner->filteredHeight;
    const SPOINT at{inner->filteredOrigin.x / f - outer->origin.x / f, inner->filteredOrigin.y / f - outer->origin.y / f};
    const std::vector<std::string> outerPass{
        "target " + nameOf(outer->bitmap) + " " +
            recorded_gpu::rectText(SRECT{0, outer->bitmapWidth, 0, outer->bitmapHeight}),
        "clear 00000000", "polygon " + nameOf(outer->contentImage) + " 4",
        "blit " + nameOf(inner->filteredBitmap) + " " + recorded_gpu::rectText(SRECT{0, fw, fh, 0}) + " to " +
            recorded_gpu::rectText(SRECT{at.x, at.x + fw, at.y, at.y + fh}),
        "quad", "end target"};
    EXPECT_EQ(passInto(calls, nameOf(outer->bitmap)), outerPass);
    EXPECT_EQ(screenPart(calls), shownStage(false));
    // The inner content's polygon is the third; its corners in the software
    // frame's stage image of the inner node are the same.
    ASSERT_EQ(gpu->gpu.polygons.size(), 3u);
    const std::vector<std::array<float, 2>> innerContent = pointsOf(gpu->gpu.polygons[0]);
    EXPECT_EQ(gpu->gpu.polygons[0].texture, inner->contentImage->textureInterface());
    softwareFrame();
    expectSamePoints(pointsOf(c3), innerContent);
}

// Ten thousand nested 3D nodes, each in a layer blend with a 3D child (so
// each is drawn as one image inside its parent's): on the GPU frame every
// stage image is drawn, innermost first, within two seconds of this
// thread's processor time; the deepest node's square is drawn once into its
// flat image and projected once, and the screen composites the outermost
// stage image alone.
TEST_F(Projected3DGpuOnePlace, TenThousandNestedImagesOfThe3DKindAreDrawnOnTheGpuFrameWithinTwoSeconds)
{
    constexpr int32_t kDepth = 10000;
    constexpr uint8_t kLayer = 2;
    SObject* parent = top;
    std::vector<Surface3D*> records;
    for (int32_t i = 0; i < kDepth; ++i) {
        SObject* n = sprite(parent, 1);
        Surface3D* s3 = coreplayer::Surface::enable3D(n);
        ASSERT_NE(s3, nullptr);
        n->setBlendMode(kLayer);
        records.push_back(s3);
        parent = n;
    }
    rectangle(parent, 1, 0, 0, 40, 40, kBlack);
    records.front()->transform3D = rotatedAboutY(10, 100, 60, 50);
    const double start = testsupport::threadCpuSeconds();
    const std::vector<std::string> calls = gpuFrame(false);
    EXPECT_LT((testsupport::threadCpuSeconds() - start) / testsupport::kSanitizerSlowdown, 2.0);
    EXPECT_EQ(records.front()->projectionMode, 1);
    EXPECT_EQ(records.back()->projectionMode, 0) << "the deepest has no 3D child";
    coreplayer::Surface* deepest = parent->ext().cachedSurface;
    EXPECT_EQ(deepest->projectedDraws, 1u);
    EXPECT_EQ(count(calls, "draw list"), 1) << "the square, into the deepest node's image";
    EXPECT_EQ(count(calls, "polygon"), 1);
    EXPECT_EQ(count(calls, "blit"), kDepth - 1) << "each stage image composited once";
    EXPECT_EQ(count(screenPart(calls), "blit"), 1);
}

}  // namespace projected3d_gpu
