// Cached sprites with filters and blend modes on the GL frame, against the
// software rasteriser's frame of the same display list: over two solid
// bands, a cached sprite with a blur, one with a drop shadow and one in
// multiply mode whose two translucent children overlap. On the GL frame
// each is drawn into its GPU canvas, the filters run from that canvas into
// the filtered one, and the frame composites the image (in the sprite's
// blend mode); the software frame filters and blends its own images. The
// frames agree under the GPU comparison rule, also after a child of the
// blurred sprite moved. The multiplying sprite is composited as one layer
// on both: drawn directly, its children would multiply one by one on the
// GPU.
//
// Cached sprites under cached masks are masked by the alpha of the mask's
// image on both frames.
#include "tests/player/display/RenderTest.h"

#include "player/display/list/SubDisp.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/SpanCompositing.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/render/gpu/GpuListContext.h"
#include "tests/support/raster/FrameComparison.h"

#include <memory>
#include <string>
#include <vector>

namespace cached_surface_effects_test {
namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr int32_t kUnits = 4;
// The GPU filters keep within 2 levels of the software ones per filter,
// the blend programs within 2 of the software blend.
constexpr int kTolerance = 3;

// RGBA bytes (top row first) as 0xAARRGGBB words.
std::vector<uint32_t> argbOf(const std::vector<uint8_t>& rgba)
{
    std::vector<uint32_t> out(rgba.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = &rgba[i * 4];
        out[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                 static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    return out;
}

class CachedSurfaceEffectsTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        if (!gpu.display.ready())
            GTEST_SKIP() << gpu.skipReason();
        ASSERT_TRUE(gpu.start(kUnits));
        attach(kWidth, kHeight, kUnits);
        software = contexts.back().get();
        gpuContext =
            std::make_unique<gpu_test::GpuListContext>(&view, gpu.renderer.get(), gpu.canvas.get(), kWidth, kHeight);
        // The surfaces' canvases are textures the renderer draws into.
        gpuContext->makeOffscreen = [this](int32_t width, int32_t height, uint32_t flags) -> Canvas* {
            return new gpu_test::TestTextureCanvas(gpu.display.functions(), width, height, flags);
        };
    }
    void TearDown() override
    {
        if (gpu.renderer) {
            list->setDisplayContext(nullptr);
            gpuContext.reset();
            player->raster().cachedShapes.clear();
            gpu.stop();
        }
        RenderTest::TearDown();
    }

    // A sprite at (x, y) pixels of root, cached as a bitmap.
    SObject* cachedSprite(SObject* root, int32_t depth, int32_t x, int32_t y)
    {
        SObject* holder = sprite(root, depth);
        moveBy(holder, x, y);
        player->setSurfaceMode(holder->ensureCachedSurface(), coreplayer::Surface::kCacheAsBitmap);
        holder->setDirty(SObject::Changed);
        return holder;
    }
    // A blur of amount pixels on both axes, quality 1.
    static BlurFilter* blurOf(double amount)
    {
        auto* blur = new BlurFilter();
        blur->blurX = blur->blurY = amount;
        blur->quality = 1;
        return blur;
    }
    // The node's filters set to the one filter.
    void setFilter(SObject* node, SurfaceFilter* filter)
    {
        SurfaceFilterList list;
        list.append(filter);
        setFilterList(node, &list);
    }

    std::vector<uint32_t> softwareFrame()
    {
        gpu_test::drawWholeFrame(list, software);
        return argbOf(target()->rgba8());
    }
    // The whole frame through the GL context, which the list keeps until
    // the next software frame (the surfaces' GPU canvases go with it).
    std::vector<uint32_t> gpuFrame()
    {
        list->setDisplayContext(gpuContext.get());
        gpuContext->background = list->backgroundColor | 0xFF000000u;
        list->invalidateAll();
        list->updateScreen();
        return argbOf(gpu.canvas->readTexels());
    }
    void expectAgree(const std::vector<uint32_t>& sw, const std::vector<uint32_t>& gl, const std::string& name)
    {
        const raster_test::FrameDifference d =
            raster_test::compareFrames(sw, gl, kWidth, kHeight, kTolerance);
        if (d.agrees())
            return;
        const std::string folder = ::testing::TempDir();
        raster_test::writeFramePng(folder + "/" + name + "-software.png", sw, kWidth, kHeight);
        raster_test::writeFramePng(folder + "/" + name + "-gpu.png", gl, kWidth, kHeight);
        ADD_FAILURE() << name << ": " << d.describe() << " (frames in " << folder << ")";
    }

    gpu_test::HeadlessRenderer gpu{kWidth, kHeight};
    std::unique_ptr<gpu_test::GpuListContext> gpuContext;
    MemoryDisplayContext* software = nullptr;
};

TEST_F(CachedSurfaceEffectsTest, FilteredAndBlendingImagesOnTheGpuFrameAgreeWithTheSoftwareFrame)
{
    SObject* root = parentIn(10);
    rectangle(root, 1, 0, 0, kWidth, kHeight / 2, 0xFF3366CC);
    rectangle(root, 2, 0, kHeight / 2, kWidth, kHeight / 2, 0xFFE08020);

    SObject* blurred = cachedSprite(root, 3, 12, 12);
    rectangle(blurred, 1, 0, 0, 30, 20, 0xFFFF2020);
    SObject* moving = rectangle(blurred, 2, 6, 26, 20, 14, 0xFFFFFFFF);
    setFilter(blurred, blurOf(4));

    SObject* shadowed = cachedSprite(root, 4, 64, 50);
    rectangle(shadowed, 1, 0, 0, 24, 24, 0xFF20C040);
    auto* shadow = new DropShadowFilter();
    shadow->blurX = shadow->blurY = 4;
    shadow->distance = 4;
    shadow->angle = 0.785398;
    setFilter(shadowed, shadow);

    SObject* multiplied = cachedSprite(root, 5, 104, 36);
    rectangle(multiplied, 1, 0, 0, 30, 30, 0x80FF0000);
    rectangle(multiplied, 2, 15, 15, 30, 30, 0x8000FF00);
    multiplied->setBlendMode(kBlendMultiply);

    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "first frame" : "after a child moved");
        if (step == 1)
            moveBy(moving, 3, 0);
        const std::vector<uint32_t> gl = gpuFrame();
        // Each sprite was shown from its GPU image.
        for (SObject* node : {blurred, shadowed, multiplied}) {
            const coreplayer::Surface* s = node->ext().cachedSurface;
            SCOPED_TRACE("sprite at depth " + std::to_string(node->depth) + " failed " +
                         std::to_string(s->renderFailed) + " active " + std::to_string(s->cacheActive) + " size " +
                         std::to_string(s->bitmapWidth) + "x" + std::to_string(s->bitmapHeight) + " draws " +
                         std::to_string(s->drawCount));
            EXPECT_NE(s->bitmap, nullptr);
            if (s->bitmap) {
                EXPECT_NE(s->bitmap->textureInterface(), nullptr) << "a GPU canvas";
            }
            EXPECT_GE(s->compositedPixels, 1) << "composited onto the screen";
        }
        for (SObject* node : {blurred, shadowed}) {
            const coreplayer::Surface* s = node->ext().cachedSurface;
            ASSERT_NE(s->filteredBitmap, nullptr);
            EXPECT_NE(s->filteredBitmap->textureInterface(), nullptr) << "a filtered GPU canvas";
        }
        const std::vector<uint32_t> sw = softwareFrame();
        ASSERT_EQ(sw.size(), gl.size());
        expectAgree(sw, gl, "cached-effects-" + std::to_string(step + 1));
    }
}

// Cached sprites masked by cached masks, on the GL frame against the
// software frame: a sprite under a mask with an opaque and a 40% opaque
// part, and a blurred sprite under a blurred mask (the mask's soft edge is
// its filtered image's alpha; both filtered images lie in their canvases
// bottom-up, and neither looks the same turned over), and a sprite masked
// by a cached child of its own. On the GL frame each mask's image is drawn into its own
// canvas, the masked composite made from both images before the frame; the
// software frame multiplies its own images. The frames agree, also after
// the masks moved and after a child of the masked sprite moved.
TEST_F(CachedSurfaceEffectsTest, BitmapMaskedImagesOnTheGpuFrameAgreeWithTheSoftwareFrame)
{
    SObject* root = parentIn(10);
    rectangle(root, 1, 0, 0, kWidth, kHeight, 0xFF3366CC);

    SObject* plain = cachedSprite(root, 2, 10, 10);
    rectangle(plain, 1, 0, 0, 50, 40, 0xFFFF2020);
    SObject* moving = rectangle(plain, 2, 10, 30, 20, 20, 0xFF20FF20);
    SObject* plainMask = cachedSprite(root, 3, 20, 4);
    rectangle(plainMask, 1, 0, 0, 16, 60, 0xFF000000);
    rectangle(plainMask, 2, 16, 0, 16, 60, 0x66000000);
    ASSERT_TRUE(plain->setMask(plainMask));

    SObject* blurred = cachedSprite(root, 4, 90, 20);
    rectangle(blurred, 1, 0, 0, 50, 50, 0xFFE08020);
    rectangle(blurred, 2, 0, 0, 50, 12, 0xFFFFFFFF);
    setFilter(blurred, blurOf(4));
    SObject* softMask = cachedSprite(root, 5, 100, 30);
    rectangle(softMask, 1, 0, 0, 30, 18, 0xFF000000);
    rectangle(softMask, 2, 0, 18, 30, 12, 0x55000000);
    setFilter(softMask, blurOf(8));
    ASSERT_TRUE(blurred->setMask(softMask));

    // A mask inside the masked sprite's own subtree.
    SObject* holder = cachedSprite(root, 6, 20, 70);
    rectangle(holder, 1, 0, 0, 60, 40, 0xFF20C040);
    SObject* innerMask = cachedSprite(holder, 2, 30, 4);
    rectangle(innerMask, 1, 0, 0, 20, 32, 0x99000000);
    ASSERT_TRUE(holder->setMask(innerMask));

    const char* steps[] = {"first frame", "after the masks moved", "after a child moved"};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(steps[step]);
        if (step == 1) {
            moveBy(plainMask, 3, 2);
            moveBy(softMask, -4, 0);
            moveBy(innerMask, -6, 0);
        }
        if (step == 2)
            moveBy(moving, 5, 0);
        const std::vector<uint32_t> gl = gpuFrame();
        for (SObject* node : {plain, blurred, holder}) {
            const coreplayer::Surface* s = node->ext().cachedSurface;
            SCOPED_TRACE("sprite at depth " + std::to_string(node->depth));
            ASSERT_NE(s->maskedGpuImage, nullptr) << "masked before the frame";
            EXPECT_NE(s->maskedGpuImage->textureInterface(), nullptr);
            EXPECT_GE(s->compositedPixels, 1) << "composited onto the screen";
        }
        const std::vector<uint32_t> sw = softwareFrame();
        ASSERT_EQ(sw.size(), gl.size());
        expectAgree(sw, gl, "bitmap-masked-" + std::to_string(step + 1));
    }
}

// On a stage shown at twice its size the filters of both frames reach as
// far as the stage is scaled: a hard shadow lands twice its distance from
// its square on the GL frame as on the software frame, and blurred and
// shadowed images agree, also after a child of the blurred one moved.
TEST_F(CachedSurfaceEffectsTest, FilteredImagesOnAStageShownAtTwiceItsSizeAgreeWithTheSoftwareFrame)
{
    const float scale = 2.0f * kUnits / 20.0f;
    matrixSetScaleFloat(scale, scale, &list->stageMatrix);
    list->stageResized();
    // 80 x 60 movie pixels fill the frame.
    SObject* root = parentIn(10);
    rectangle(root, 1, 0, 0, 80, 30, 0xFF3366CC);
    rectangle(root, 2, 0, 30, 80, 30, 0xFFE08020);

    SObject* blurred = cachedSprite(root, 3, 6, 6);
    rectangle(blurred, 1, 0, 0, 15, 10, 0xFFFF2020);
    SObject* moving = rectangle(blurred, 2, 3, 13, 10, 7, 0xFFFFFFFF);
    setFilter(blurred, blurOf(4));

    SObject* soft = cachedSprite(root, 4, 34, 8);
    rectangle(soft, 1, 0, 0, 12, 12, 0xFF20C040);
    auto* shadow = new DropShadowFilter();
    shadow->blurX = shadow->blurY = 2;
    shadow->distance = 4;
    shadow->angle = 0.785398;
    setFilter(soft, shadow);

    // A square over 56..66 x 36..46, its hard shadow 5 to the right.
    SObject* hard = cachedSprite(root, 5, 56, 36);
    rectangle(hard, 1, 0, 0, 10, 10, 0xFF20C040);
    auto* offset = new DropShadowFilter();
    offset->blurX = offset->blurY = 0;
    offset->distance = 5;
    offset->angle = 0;
    setFilter(hard, offset);

    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "first frame" : "after a child moved");
        if (step == 1)
            moveBy(moving, 3, 0);
        const std::vector<uint32_t> gl = gpuFrame();
        for (SObject* node : {blurred, soft, hard}) {
            const coreplayer::Surface* s = node->ext().cachedSurface;
            SCOPED_TRACE("sprite at depth " + std::to_string(node->depth));
            ASSERT_NE(s->filteredBitmap, nullptr);
            EXPECT_NE(s->filteredBitmap->textureInterface(), nullptr) << "a filtered GPU canvas";
        }
        const std::vector<uint32_t> sw = softwareFrame();
        ASSERT_EQ(sw.size(), gl.size());
        // The shadow's last screen column (movie pixel 70) and the one past
        // it, on the square's middle row (movie pixel 41).
        const size_t row = static_cast<size_t>(41 * 2) * kWidth;
        for (const auto* frame : {&sw, &gl}) {
            SCOPED_TRACE(frame == &sw ? "software frame" : "GL frame");
            EXPECT_EQ((*frame)[row + 70 * 2 + 1], 0xFF000000u) << "the shadow's last column";
            EXPECT_EQ((*frame)[row + 71 * 2], 0xFFE08020u) << "past the shadow";
        }
        expectAgree(sw, gl, "scaled-stage-filters-" + std::to_string(step + 1));
    }
}

}  // namespace
}  // namespace cached_surface_effects_test
