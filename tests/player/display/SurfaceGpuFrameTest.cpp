// Cached sprites on the live frame of a display list drawn through a render
// interface that records its calls: before the frame the image is drawn
// into a GPU canvas made once (the whole image the first time, then only
// the part a moved child covered), and every frame composites the canvas's
// texture onto the screen without drawing the sprite's children there. A
// canvas the renderer refuses as a target leaves the node drawn directly,
// and the image is drawn whole once the renderer takes it again. A node
// with filters runs them from its image into a filtered canvas, which the
// frame composites; a node in a blend mode composites its image in that
// mode. A node masked by a cached mask is masked by the mask image's alpha
// before the frame, into a canvas the frame composites.
#include "tests/player/display/RecordedGpuContext.h"
#include "tests/player/display/RenderTest.h"

#include "player/display/list/SubDisp.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/software/SpanCompositing.h"
#include "render/surfaces/filters/FilterChain.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/raster/InertGpuFilter.h"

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

    // The node's filters set to a blur of 4 pixels, with a shader filter
    // after it when asked.
    void blurFilters(SObject* node, bool withShader = false)
    {
        SurfaceFilterList list;
        auto* blur = new BlurFilter();
        blur->blurX = blur->blurY = 4;
        blur->quality = 1;
        list.append(blur);
        if (withShader)
            list.append(new ShaderFilter());
        setFilterList(node, &list);
    }
    static int countPrefix(const std::vector<std::string>& calls, const std::string& prefix)
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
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

// A cached sprite with a blur: its image is drawn into the unfiltered
// canvas, the filters run from a copy of it with its rows turned over (the
// renderer's filter passes count rows bottom-up) into the filtered canvas
// (cleared first, the image placed where the filters' reach puts it), and
// the frame composites the filtered canvas, rows turned back, at the
// filtered image's place. A moved child draws part of the image again and
// runs the filters again; an unchanged frame only composites.
TEST_F(SurfaceGpuFrame, AFilteredImageRunsItsFiltersIntoTheFilteredCanvasThatTheFrameShows)
{
    SObject* holder = cachedSprite(parentIn(10));
    blurFilters(holder);
    const std::vector<std::string> first = frame();
    coreplayer::Surface* surface = holder->ext().cachedSurface;
    ASSERT_NE(surface->bitmap, nullptr);
    ASSERT_NE(surface->filteredBitmap, nullptr) << "drawn through its filtered image";
    EXPECT_EQ(surface->filteredBitmap->flags(), 0x4010u);
    const int32_t w = surface->bitmapWidth;
    const int32_t h = surface->bitmapHeight;
    // The filtered image's size and the image's place in it, as the software
    // filters grow the image.
    const SRECT grown = filteredBoundsOf(*surface->filters, SRECT{0, w, 0, h}, FilterScale{});
    ASSERT_LT(grown.xmin, 0) << "the blur reaches out of the image";
    const int32_t fw = grown.xmax - grown.xmin;
    const int32_t fh = grown.ymax - grown.ymin;
    EXPECT_EQ(surface->filteredWidth, fw);
    EXPECT_EQ(surface->filteredHeight, fh);
    const Canvas* unfiltered = surface->bitmap;
    const Canvas* filtered = surface->filteredBitmap;
    const std::string unfilteredCanvas = context->gpu.nameOf(surface->bitmap);
    const std::string filteredCanvas = context->gpu.nameOf(surface->filteredBitmap);
    // The filter run: the turned copy (a canvas of its own, kept for the
    // next run), then the filters from it into the filtered canvas.
    const auto filterRun = [&](const std::vector<std::string>& calls, std::string* copy) {
        const auto at = std::find(calls.begin(), calls.end(),
                                  "target " + filteredCanvas + " " + rectText(SRECT{0, fw, 0, fh}));
        if (at - calls.begin() < 5 || calls.end() - at < 4)
            return std::vector<std::string>{};
        const std::string& copyTarget = *(at - 5);
        *copy = copyTarget.substr(7, copyTarget.rfind(' ') - 7);
        return std::vector<std::string>(at - 5, at + 4);
    };
    const auto expectedRun = [&](const std::string& copy) {
        return std::vector<std::string>{
            "target " + copy + " " + rectText(SRECT{0, w, 0, h}),
            "clear 00000000",
            "blit " + unfilteredCanvas + " " + rectText(SRECT{0, w, h, 0}) + " to " + rectText(SRECT{0, w, 0, h}),
            "quad",
            "end target",
            "target " + filteredCanvas + " " + rectText(SRECT{0, fw, 0, fh}),
            "clear 00000000",
            "filters " + copy + " " + rectText(SRECT{0, w, 0, h}) + " to " +
                rectText(SRECT{-grown.xmin, -grown.xmin + w, -grown.ymin, -grown.ymin + h}) + " x1",
            "end target"};
    };
    std::string copy;
    const std::vector<std::string> run = filterRun(first, &copy);
    EXPECT_NE(copy, unfilteredCanvas);
    EXPECT_NE(copy, filteredCanvas);
    EXPECT_EQ(run, expectedRun(copy));
    // The frame shows the filtered canvas, at the sprite's place (10, 8)
    // moved by the blur's reach, and draws none of the squares itself.
    const std::string blit = "blit " + filteredCanvas + " " + rectText(SRECT{0, fw, fh, 0}) + " to " +
                             rectText(SRECT{10 + grown.xmin, 10 + grown.xmin + fw, 8 + grown.ymin, 8 + grown.ymin + fh});
    const std::vector<std::string> shown{"target screen " + rectText(SRECT{0, kWidth, 0, kHeight}), "clear FFFFFFFF",
                                         blit, "quad", "end target"};
    EXPECT_EQ(screenPart(first), shown);

    // Nothing changed: composited again, no filter run.
    list->invalidateAll();
    const std::vector<std::string> again = frame();
    EXPECT_EQ(countPrefix(again, "filters"), 0);
    EXPECT_TRUE(canvasTargets(again).empty());
    EXPECT_EQ(screenPart(again), shown);

    // A square moves: part of the image is drawn again, then the filters
    // run again over the whole image into the same canvases.
    const int32_t canvasesMade = context->gpuCanvases;
    moveBy(moving, 4, 0);
    const std::vector<std::string> moved = frame();
    EXPECT_EQ(surface->bitmap, unfiltered) << "both textures kept";
    EXPECT_EQ(surface->filteredBitmap, filtered);
    EXPECT_EQ(surface->partialDrawCount, 1u);
    const int targets = static_cast<int>(canvasTargets(moved).size());
    EXPECT_GE(countPrefix(moved, "target " + unfilteredCanvas + " "), 1);
    EXPECT_EQ(countPrefix(moved, "target " + unfilteredCanvas + " "), targets - 2) << "and the run's two targets";
    const std::string firstCopy = copy;
    const std::vector<std::string> movedRun = filterRun(moved, &copy);
    EXPECT_EQ(movedRun, expectedRun(copy));
    EXPECT_EQ(copy, firstCopy) << "the turned copy's canvas is kept";
    EXPECT_EQ(context->gpuCanvases, canvasesMade) << "no canvas made for the second run";
    // The screen's changed area, the filtered image reaching past the
    // squares, shows the filtered canvas.
    const std::vector<std::string> movedScreen = screenPart(moved);
    ASSERT_EQ(movedScreen.size(), shown.size());
    EXPECT_EQ(movedScreen[2], blit);
    EXPECT_EQ(countDraws(movedScreen), 0);
}

// Filters the renderer refuses to run (or a filtered canvas it refuses as
// target) show nothing half done: the node is drawn directly that frame,
// the filters stay due, and the next render runs them and shows the
// filtered image. A filter with no GPU counterpart (a shader filter) keeps
// the node drawn directly, with no canvas made.
TEST_F(SurfaceGpuFrame, RefusedFiltersLeaveTheNodeDrawnDirectlyUntilTheyRun)
{
    SObject* holder = cachedSprite(parentIn(10));
    blurFilters(holder);
    context->gpu.refuseFilters = true;
    const std::vector<std::string> refused = frame();
    coreplayer::Surface* surface = holder->ext().cachedSurface;
    EXPECT_EQ(countPrefix(refused, "filters"), 1);
    EXPECT_EQ(surface->renderFailed, 1);
    EXPECT_NE(surface->state & coreplayer::Surface::kRefilter, 0u) << "the filters are still due";
    const std::vector<std::string> screen = screenPart(refused);
    EXPECT_EQ(countDraws(screen), 3) << "the squares drawn on the screen";
    EXPECT_EQ(countPrefix(screen, "blit"), 0) << "no image composited, filtered or not";

    context->gpu.refuseFilters = false;
    moveBy(holder, 1, 0);
    const std::vector<std::string> taken = frame();
    EXPECT_EQ(countPrefix(taken, "filters"), 1);
    EXPECT_EQ(surface->renderFailed, 0);
    EXPECT_EQ(surface->state & coreplayer::Surface::kRefilter, 0u);
    ASSERT_NE(surface->filteredBitmap, nullptr);
    const std::vector<std::string> shown = screenPart(taken);
    EXPECT_EQ(countDraws(shown), 0);
    ASSERT_EQ(countPrefix(shown, "blit"), 1);
    EXPECT_EQ(countPrefix(shown, "blit " + context->gpu.nameOf(surface->filteredBitmap) + " "), 1);

    // A shader filter after the blur: no GPU counterpart.
    SObject* other = cachedSprite(parentIn(10));
    blurFilters(other, true);
    context->gpuCanvases = 0;
    const std::vector<std::string> shader = frame();
    EXPECT_EQ(other->ext().cachedSurface->bitmap, nullptr);
    EXPECT_EQ(countPrefix(shader, "target canvas"), 0);
    EXPECT_EQ(countPrefix(shader, "filters"), 0);
    EXPECT_EQ(countDraws(screenPart(shader)), 3) << "the other sprite's squares drawn on the screen";
}

// A cached node in a blend mode composites its image (the subtree as one
// layer) in that mode, and a cached node under a blending parent in the
// parent's; alpha and erase, which need a layer around them, and a
// shader's blend leave the node drawn directly.
TEST_F(SurfaceGpuFrame, ABlendingImageIsCompositedInItsMode)
{
    struct Row {
        const char* name;
        uint8_t own;
        uint8_t parent;
        int composited;  // the blit's mode, 0 for the node drawn directly
    };
    const Row rows[] = {
        {"normal", kBlendNormal, kBlendNormal, kBlendNormal},
        {"layer", kBlendLayer, kBlendNormal, kBlendLayer},
        {"multiply", kBlendMultiply, kBlendNormal, kBlendMultiply},
        {"screen", kBlendScreen, kBlendNormal, kBlendScreen},
        {"hard light", kBlendHardLight, kBlendNormal, kBlendHardLight},
        {"under a difference parent", kBlendNormal, kBlendDifference, kBlendDifference},
        {"alpha", kBlendAlpha, kBlendNormal, 0},
        {"erase", kBlendErase, kBlendNormal, 0},
        {"under an erase parent", kBlendNormal, kBlendErase, 0},
    };
    SObject* root = parentIn(10);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SObject* parent = sprite(root, 1);
        parent->setBlendMode(row.parent);
        SObject* holder = cachedSprite(parent);
        holder->setBlendMode(row.own);
        context->gpu.blitModes.clear();
        const std::vector<std::string> calls = frame();
        const std::vector<std::string> screen = screenPart(calls);
        if (row.composited) {
            EXPECT_EQ(countDraws(screen), 0);
            EXPECT_EQ(context->gpu.blitModes, std::vector<int>{row.composited});
            EXPECT_EQ(countDraws(calls), 3) << "the squares drawn into the image";
        } else {
            EXPECT_EQ(countPrefix(screen, "blit"), 0);
            EXPECT_EQ(holder->ext().cachedSurface->bitmap, nullptr);
        }
        ASSERT_NE(DisplayList::removeObject(player.get(), root, 1, nullptr), nullptr);
    }
}

// A cached sprite masked by a cached mask: before the frame the mask's image
// is drawn into a canvas of its own, the sprite's into its canvas, and a
// third canvas of the sprite's image size gets, over the two images'
// overlap, the sprite's image multiplied by the mask image's alpha (blend
// mode 11); the frame composites that canvas at the image's place, with no
// stencil. An unchanged frame draws nothing again; a moved mask makes only
// the composite again; a moved child draws its part of the image and the
// composite again; a grown mask draws the mask's image again. Canvases the
// renderer refuses leave the sprite drawn directly, clipped by the mask's
// fills in the stencil.
TEST_F(SurfaceGpuFrame, ANodeUnderABitmapMaskIsMaskedBeforeTheFrameAndCompositedWithoutStencil)
{
    SObject* root = parentIn(10);
    SObject* holder = cachedSprite(root);
    SObject* maskNode = sprite(root, 2);
    rectangle(maskNode, 1, 0, 0, 12, 30, 0x80000000);
    moveBy(maskNode, 14, 4);
    player->setSurfaceMode(maskNode->ensureCachedSurface(), coreplayer::Surface::kCacheAsBitmap);
    maskNode->setDirty(SObject::Changed);
    ASSERT_TRUE(holder->setMask(maskNode));
    context->gpu.recordMasks = true;
    context->gpu.blitModes.clear();
    const std::vector<std::string> first = frame();
    coreplayer::Surface* image = holder->ext().cachedSurface;
    coreplayer::Surface* mask = maskNode->ext().cachedSurface;
    ASSERT_NE(image->bitmap, nullptr) << "drawn through its image";
    ASSERT_NE(mask->bitmap, nullptr) << "the mask drawn into an image of its own";
    ASSERT_NE(image->maskedGpuImage, nullptr) << "the masked composite made";
    EXPECT_EQ(context->gpuCanvases, 3);
    const std::string imageCanvas = context->gpu.nameOf(image->bitmap);
    const std::string maskCanvas = context->gpu.nameOf(mask->bitmap);
    const std::string maskedCanvas = context->gpu.nameOf(image->maskedGpuImage);
    const int32_t w = image->bitmapWidth;
    const int32_t h = image->bitmapHeight;
    ASSERT_EQ(image->originPixels().x, 10);
    ASSERT_EQ(image->originPixels().y, 8);
    EXPECT_EQ(mask->originPixels().y, 4);
    const std::string compositeTarget = "target " + maskedCanvas + " " + rectText(SRECT{0, w, 0, h});
    // The composite's calls with the mask's image at maskX on the screen.
    const auto composite = [&](int32_t maskX) {
        const SPOINT at = mask->originPixels();
        EXPECT_EQ(at.x, maskX);
        const SRECT overlap{std::max(10, at.x), std::min(10 + w, at.x + mask->bitmapWidth), std::max(8, at.y),
                            std::min(8 + h, at.y + mask->bitmapHeight)};
        const SRECT inImage{overlap.xmin - 10, overlap.xmax - 10, overlap.ymin - 8, overlap.ymax - 8};
        const SRECT inMask{overlap.xmin - at.x, overlap.xmax - at.x, overlap.ymin - at.y, overlap.ymax - at.y};
        return std::vector<std::string>{compositeTarget,
                                        "clear 00000000",
                                        "blit " + imageCanvas + " " + rectText(inImage) + " to " + rectText(inImage),
                                        "quad",
                                        "blit " + maskCanvas + " " + rectText(inMask) + " to " + rectText(inImage),
                                        "quad",
                                        "end target"};
    };
    // The seven calls from the composite's target on (fewer when cut off).
    const auto compositePart = [&](const std::vector<std::string>& calls) {
        const auto at = std::find(calls.begin(), calls.end(), compositeTarget);
        return std::vector<std::string>(at, at + std::min<std::ptrdiff_t>(7, calls.end() - at));
    };
    EXPECT_EQ(compositePart(first), composite(14));
    // Both images were drawn before the composite, the mask's first.
    const std::vector<std::string> targets = canvasTargets(first);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].rfind("target " + maskCanvas + " ", 0), 0u) << targets[0];
    EXPECT_EQ(targets[1].rfind("target " + imageCanvas + " ", 0), 0u) << targets[1];
    // The image copied as it is, the mask's image multiplying by its alpha,
    // and the composite shown in the node's (normal) mode.
    EXPECT_EQ(context->gpu.blitModes, (std::vector<int>{0, 11, kBlendNormal}));
    const std::vector<std::string> shown{"target screen " + rectText(SRECT{0, kWidth, 0, kHeight}), "clear FFFFFFFF",
                                         "blit " + maskedCanvas + " " + rectText(SRECT{0, w, 0, h}) + " to " +
                                             rectText(SRECT{10, 10 + w, 8, 8 + h}),
                                         "quad", "end target"};
    EXPECT_EQ(screenPart(first), shown) << "no stencil, nothing drawn on the screen";

    // Nothing changed: only composited again.
    list->invalidateAll();
    const std::vector<std::string> again = frame();
    EXPECT_TRUE(canvasTargets(again).empty());
    EXPECT_EQ(screenPart(again), shown);

    // The mask moves: neither image is drawn again, the composite is.
    const uint32_t maskDraws = mask->drawCount;
    const uint32_t imageDraws = image->drawCount;
    moveBy(maskNode, 2, 0);
    const std::vector<std::string> maskMoved = frame();
    EXPECT_EQ(mask->drawCount, maskDraws);
    EXPECT_EQ(image->drawCount, imageDraws);
    EXPECT_EQ(canvasTargets(maskMoved), std::vector<std::string>{compositeTarget});
    EXPECT_EQ(compositePart(maskMoved), composite(16));
    EXPECT_EQ(countPrefix(screenPart(maskMoved), "blit " + maskedCanvas + " "), 1);
    EXPECT_EQ(context->gpuCanvases, 3) << "all three canvases kept";

    // A child of the node moves: its part of the image is drawn again, then
    // the composite.
    moveBy(moving, 4, 0);
    const std::vector<std::string> childMoved = frame();
    EXPECT_EQ(image->partialDrawCount, 1u);
    EXPECT_EQ(mask->drawCount, maskDraws);
    const std::vector<std::string> childTargets = canvasTargets(childMoved);
    ASSERT_GE(childTargets.size(), 2u);
    EXPECT_EQ(childTargets.front().rfind("target " + imageCanvas + " ", 0), 0u) << childTargets.front();
    EXPECT_EQ(childTargets.back(), compositeTarget);
    EXPECT_EQ(compositePart(childMoved), composite(16));

    // The mask's drawing grows: its image is drawn again, and the composite.
    rectangle(maskNode, 2, 0, 30, 4, 4, 0xFF000000);
    const std::vector<std::string> grown = frame();
    EXPECT_GT(mask->drawCount, maskDraws);
    ASSERT_NE(image->maskedGpuImage, nullptr);
    ASSERT_FALSE(canvasTargets(grown).empty());
    EXPECT_EQ(canvasTargets(grown).back(), compositeTarget);
    EXPECT_EQ(countPrefix(screenPart(grown), "blit " + maskedCanvas + " "), 1);

    // The mask moves off the image: the composite is left transparent.
    moveBy(maskNode, 40, 0);
    const std::vector<std::string> apart = frame();
    ASSERT_GE(mask->originPixels().x, 10 + w);
    const std::vector<std::string> apartPart = compositePart(apart);
    ASSERT_GE(apartPart.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(apartPart.begin(), apartPart.begin() + 3),
              (std::vector<std::string>{compositeTarget, "clear 00000000", "end target"}));
    moveBy(maskNode, -40, 0);

    // Refused canvases. The node moved by whole pixels keeps its image,
    // but the composite cannot be made again: the image is composited
    // inside the mask's fills in the stencil.
    context->gpu.refuseCanvases = true;
    moveBy(holder, 1, 0);
    const std::vector<std::string> noComposite = screenPart(frame());
    EXPECT_EQ(countPrefix(noComposite, "blit " + maskedCanvas + " "), 0);
    EXPECT_EQ(countPrefix(noComposite, "blit " + imageCanvas + " "), 1);
    EXPECT_EQ(countPrefix(noComposite, "push mask"), 1);
    EXPECT_EQ(countDraws(noComposite), 2) << "the mask's two rectangles into the stencil";
    // A child moves too: the image cannot be drawn again either, and the
    // node is drawn directly inside the mask's fills.
    moveBy(moving, 2, 0);
    const std::vector<std::string> direct = screenPart(frame());
    EXPECT_EQ(countPrefix(direct, "blit"), 0);
    EXPECT_EQ(countPrefix(direct, "push mask"), 1);
    EXPECT_EQ(countDraws(direct), 2 + 3) << "the mask's two rectangles into the stencil, then the squares";
    // Taken again: both images and the composite are made again.
    context->gpu.refuseCanvases = false;
    moveBy(moving, 2, 0);
    const std::vector<std::string> back = frame();
    ASSERT_NE(image->maskedGpuImage, nullptr);
    EXPECT_EQ(canvasTargets(back).back(), "target " + context->gpu.nameOf(image->maskedGpuImage) + " " +
                                              rectText(SRECT{0, w, 0, h}));
    EXPECT_EQ(countPrefix(screenPart(back), "push mask"), 0);
    EXPECT_EQ(countPrefix(screenPart(back), "blit " + context->gpu.nameOf(image->maskedGpuImage) + " "), 1);

    // Unmasked: the composite goes, the image itself is shown.
    ASSERT_TRUE(holder->setMask(nullptr));
    const std::vector<std::string> unmasked = screenPart(frame());
    EXPECT_EQ(image->maskedGpuImage, nullptr);
    EXPECT_EQ(countPrefix(unmasked, "blit " + context->gpu.nameOf(image->bitmap) + " "), 1);
    EXPECT_EQ(countPrefix(unmasked, "push mask"), 0);
}

}  // namespace
