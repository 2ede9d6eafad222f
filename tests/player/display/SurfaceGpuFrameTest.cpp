// Cached sprites on the live frame of a display list drawn through a render
// interface that records its calls: before the frame the image is drawn
// into a GPU canvas made once (the whole image the first time, then only
// the part a moved child covered), and every frame composites the canvas's
// texture onto the screen without drawing the sprite's children there. A
// canvas the renderer refuses as a target leaves the node drawn directly,
// and the image is drawn whole once the renderer takes it again.
#include "tests/player/display/RecordedGpuContext.h"
#include "tests/player/display/RenderTest.h"

#include "player/display/list/SubDisp.h"
#include "render/gpu/interface/IGPUTextureInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using recorded_gpu::RecordedGpuCanvas;
using recorded_gpu::RecordedGpuContext;
using recorded_gpu::rectText;

class SurfaceGpuFrame : public RenderTest {
protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    void SetUp() override
    {
        RenderTest::SetUp();
        context = std::make_unique<RecordedGpuContext>(&view, kWidth, kHeight);
        state.pixelScale = 1;
        list->stageMatrix = stageScale();
        list->setDisplayContext(context.get());
        context->gpu.screen = list->mainSurface->target;
    }
    void TearDown() override
    {
        context->gpu.cache.evictAll();
        list->setDisplayContext(nullptr);
        RenderTest::TearDown();
        context.reset();
    }
    // A sprite at (10, 8) pixels of three squares, cached as a bitmap.
    SObject* cachedSprite(SObject* parent)
    {
        SObject* holder = sprite(parent, 1);
        rectangle(holder, 1, 0, 0, 10, 10, kRed);
        rectangle(holder, 2, 20, 0, 10, 10, kGreen);
        moving = rectangle(holder, 3, 0, 16, 6, 6, kBlue);
        moveBy(holder, 10, 8);
        coreplayer::Surface* surface = holder->ensureCachedSurface();
        player->setSurfaceMode(surface, coreplayer::Surface::kCacheAsBitmap);
        holder->setDirty(SObject::Changed);
        return holder;
    }
    // The calls of one screen update.
    std::vector<std::string> frame()
    {
        context->gpu.calls.clear();
        list->updateScreen();
        return context->gpu.calls;
    }
    // The calls from the screen's target to its end.
    static std::vector<std::string> screenPart(const std::vector<std::string>& calls)
    {
        std::vector<std::string> out;
        bool in = false;
        for (const std::string& c : calls) {
            in = in || c.rfind("target screen", 0) == 0;
            if (in)
                out.push_back(c);
            if (in && c == "end target")
                break;
        }
        return out;
    }
    // The canvas targets begun (their lines).
    static std::vector<std::string> canvasTargets(const std::vector<std::string>& calls)
    {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            if (c.rfind("target canvas", 0) == 0)
                out.push_back(c);
        }
        return out;
    }
    static int countDraws(const std::vector<std::string>& calls)
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.rfind("draw list", 0) == 0 ? 1 : 0;
        return n;
    }

    TestContextView view;
    std::unique_ptr<RecordedGpuContext> context;
    SObject* moving = nullptr;
};

TEST_F(SurfaceGpuFrame, TheTextureIsMadeOnceRedrawnWhereAChildMovedAndCompositedEveryFrame)
{
    SObject* holder = cachedSprite(parentIn(10));
    const std::vector<std::string> first = frame();
    coreplayer::Surface* surface = holder->ext().cachedSurface;
    ASSERT_NE(surface->bitmap, nullptr) << "drawn through its image";
    EXPECT_EQ(context->gpuCanvases, 1);
    EXPECT_EQ(surface->bitmap->flags(), 0x4010u);
    const int32_t w = surface->bitmapWidth;
    const int32_t h = surface->bitmapHeight;
    ASSERT_GE(w, 30);
    ASSERT_GE(h, 22);
    // The image drawn whole into the canvas (its three squares), before the
    // frame.
    const std::vector<std::string> whole{"target canvas 1 " + rectText(SRECT{0, w, 0, h})};
    EXPECT_EQ(canvasTargets(first), whole);
    const std::string blit = "blit canvas 1 " + rectText(SRECT{0, w, 0, h}) + " to " +
                             rectText(SRECT{surface->originPixels().x, surface->originPixels().x + w,
                                            surface->originPixels().y, surface->originPixels().y + h});
    EXPECT_EQ(surface->originPixels().x, 10);
    EXPECT_EQ(surface->originPixels().y, 8);
    EXPECT_EQ(countDraws(first) - countDraws(screenPart(first)), 3) << "the squares drawn into the canvas";
    // The frame shows the texture and draws none of the squares itself.
    const std::vector<std::string> shown{"target screen " + rectText(SRECT{0, kWidth, 0, kHeight}), "clear FFFFFFFF",
                                         blit, "quad", "end target"};
    EXPECT_EQ(screenPart(first), shown);

    // Nothing changed: the texture is composited again, nothing drawn into it.
    list->invalidateAll();
    const std::vector<std::string> again = frame();
    EXPECT_TRUE(canvasTargets(again).empty());
    EXPECT_EQ(screenPart(again), shown);
    EXPECT_EQ(countDraws(again), 0);

    // One square moves 4 pixels right: the canvas (the same one) is drawn
    // again only over the square's old and new places.
    const uint32_t draws = surface->drawCount;
    moveBy(moving, 4, 0);
    const std::vector<std::string> moved = frame();
    EXPECT_EQ(context->gpuCanvases, 1) << "the texture is kept";
    EXPECT_EQ(surface->drawCount, draws + 1);
    EXPECT_EQ(surface->partialDrawCount, 1u);
    const std::vector<std::string> targets = canvasTargets(moved);
    ASSERT_FALSE(targets.empty());
    int64_t area = 0;
    SRECT covered;
    rectSetEmpty(&covered);
    for (const std::string& line : targets) {
        SRECT r{};
        ASSERT_EQ(std::sscanf(line.c_str(), "target canvas 1 %d,%d-%d,%d", &r.xmin, &r.ymin, &r.xmax, &r.ymax), 4)
            << line;
        area += int64_t{r.xmax - r.xmin} * (r.ymax - r.ymin);
        rectUnion(&covered, &r, &covered);
    }
    // The square was at (0, 16)-(6, 22) of the image and is at (4, 16)-(10, 22).
    EXPECT_LE(covered.xmin, 0);
    EXPECT_GE(covered.xmax, 10);
    EXPECT_LE(covered.ymin, 16);
    EXPECT_GE(covered.ymax, 22);
    EXPECT_LT(area, int64_t{w} * h / 3) << "only the moved square's part";
    EXPECT_EQ(surface->redrawnPixels - int64_t{w} * h, area);
    // Drawn into the image where the node's matrix puts it, moved by the
    // image's place: the moved square 4 pixels (units) right of its place.
    EXPECT_NE(std::find(moved.begin(), moved.end(), "draw list 3 m 0.05 0 0 0.05 4 0 cx 256 0"), moved.end());
    // The screen shows the changed part of the texture, where it was.
    const std::vector<std::string> movedScreen = screenPart(moved);
    ASSERT_EQ(movedScreen.size(), shown.size());
    EXPECT_EQ(movedScreen[2].rfind("blit canvas 1 ", 0), 0u) << movedScreen[2];
    EXPECT_EQ(countDraws(movedScreen), 0);
}

TEST_F(SurfaceGpuFrame, ARefusedCanvasLeavesTheNodeDrawnDirectlyUntilTheRendererTakesItAgain)
{
    SObject* holder = cachedSprite(parentIn(10));
    context->gpu.refuseCanvases = true;
    const std::vector<std::string> refused = frame();
    coreplayer::Surface* surface = holder->ext().cachedSurface;
    EXPECT_EQ(surface->renderFailed, 1);
    const std::vector<std::string> screen = screenPart(refused);
    EXPECT_EQ(countDraws(screen), 3) << "the squares drawn on the screen";
    for (const std::string& c : screen)
        EXPECT_EQ(c.rfind("blit", 0), std::string::npos) << c;

    // Taken again: the image is drawn whole into a canvas and composited.
    context->gpu.refuseCanvases = false;
    moveBy(holder, 1, 0);
    const std::vector<std::string> taken = frame();
    ASSERT_NE(surface->bitmap, nullptr);
    EXPECT_EQ(surface->renderFailed, 0);
    EXPECT_EQ(canvasTargets(taken),
              std::vector<std::string>{"target canvas " + std::to_string(context->gpuCanvases) + " " +
                                       rectText(SRECT{0, surface->bitmapWidth, 0, surface->bitmapHeight})});
    EXPECT_EQ(countDraws(screenPart(taken)), 0);
    EXPECT_EQ(screenPart(taken).size(), 5u);
}

// Back in software after GPU frames, with nothing changed since: the GPU
// canvas (no pixels of its own) is not composited; the image is drawn again
// in software, and the squares show where they are.
TEST_F(SurfaceGpuFrame, ASoftwareFrameAfterAGpuFrameDrawsTheImageAgain)
{
    SObject* holder = cachedSprite(parentIn(10));
    frame();
    coreplayer::Surface* surface = holder->ext().cachedSurface;
    ASSERT_NE(surface->bitmap, nullptr);
    ASSERT_NE(surface->bitmap->textureInterface(), nullptr);
    MemoryDisplayContext software(&view, kWidth, kHeight);
    list->setDisplayContext(&software);
    list->invalidateAll();
    list->updateScreen();
    ASSERT_NE(surface->bitmap, nullptr) << "drawn through its image";
    EXPECT_EQ(surface->bitmap->textureInterface(), nullptr) << "a software image";
    auto* canvas = static_cast<raster_test::MemoryCanvas*>(software.renderTarget());
    EXPECT_EQ(canvas->pixel32(15, 13), kRed);
    EXPECT_EQ(canvas->pixel32(35, 13), kGreen);
    EXPECT_EQ(canvas->pixel32(13, 27), kBlue);
    EXPECT_EQ(canvas->pixel32(25, 27), canvas->pixel32(60, 44)) << "the stage between them";
    list->setDisplayContext(context.get());
}

// A cached sprite inside a cached sprite is drawn into the outer image: one
// canvas, one composite.
TEST_F(SurfaceGpuFrame, ANestedCachedSpriteIsDrawnIntoTheOuterImage)
{
    SObject* parent = parentIn(10);
    SObject* outer = cachedSprite(parent);
    SObject* inner = sprite(outer, 4);
    rectangle(inner, 1, 0, 30, 8, 8, kGreen);
    player->setSurfaceMode(inner->ensureCachedSurface(), coreplayer::Surface::kCacheAsBitmap);
    inner->setDirty(SObject::Changed);
    const std::vector<std::string> first = frame();
    EXPECT_EQ(context->gpuCanvases, 1);
    EXPECT_EQ(inner->ext().cachedSurface->bitmap, nullptr);
    EXPECT_EQ(countDraws(first) - countDraws(screenPart(first)), 4);
    int blits = 0;
    for (const std::string& c : screenPart(first))
        blits += c.rfind("blit", 0) == 0 ? 1 : 0;
    EXPECT_EQ(blits, 1);
}

}  // namespace
