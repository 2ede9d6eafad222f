// A cached surface's image drawn through the GPU renderer, on a renderer
// that records its calls: per dirty rectangle the canvas becomes the
// target, is cleared, gets the scroll clip or mask in the stencil, the
// content, a bitmap mask's alpha and the end of the target; a target the
// renderer refuses stops the render; an opaque background clears with alpha
// 0xFF; the filters run into the filtered canvas.
#include "tests/player/display/SurfaceNodeTest.h"

#include "player/display/list/SubDisp.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/software/DrawTransform.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/raster/RecordingGpu.h"

#include <cstdio>
#include <string>
#include <vector>

namespace surface_gpu_render_test {

using surface_node_test::BoxNode;

// The recording renderer with the target, clear, stencil and blit calls
// written down too; refuses the targets after the first acceptedTargets.
class TargetRecorder : public raster_test::RecordingRenderInterface {
public:
    int32_t acceptedTargets = 1000;
    bool beginRender(Canvas* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override
    {
        const bool ok = acceptedTargets-- > 0;
        log("target " + std::string(target == filtered ? "filtered " : "") + std::to_string(x0) + " " +
            std::to_string(y0) + " " + std::to_string(x1) + " " + std::to_string(y1) + (ok ? "" : " refused"));
        return ok;
    }
    void endRender() override { log("end target"); }
    void clear(uint32_t argb, bool, bool, bool stencil) override
    {
        char text[40];
        std::snprintf(text, sizeof text, "clear %08X%s", argb, stencil ? " with stencil" : "");
        log(text);
    }
    void pushMask() override { log("stencil begin"); }
    void applyMask() override { log("stencil continue"); }
    void popMask() override { log("stencil end"); }
    bool prepareBlit(IGPUTextureInterface*, const SRECT* from, const SRECT* to, const DrawTransform* t) override
    {
        log("blit mode " + std::to_string(t->hasBlendMode ? t->blendMode : 0) + " " + rect(*from) + " to " +
            rect(*to));
        return true;
    }
    bool prepareFill(const DrawTransform*, const void*, GPUFillStyle* style, bool, float, int32_t, int32_t,
                     const void*, bool) override
    {
        char text[40];
        std::snprintf(text, sizeof text, "fill %08X", static_cast<GPUSolidFillStyle*>(style)->color());
        pendingFill = text;
        return true;
    }
    bool fillRect(float x0, float y0, float x1, float y1) override
    {
        log(pendingFill + " " + std::to_string(static_cast<int>(x0)) + " " + std::to_string(static_cast<int>(y0)) +
            " " + std::to_string(static_cast<int>(x1)) + " " + std::to_string(static_cast<int>(y1)));
        return true;
    }
    bool applyFilters(Canvas*, const SRECT* from, const SRECT* to, SurfaceFilter*, const void*, float, float) override
    {
        log("filters " + rect(*from) + " to " + rect(*to));
        return true;
    }
    bool drawTextureScaled(IGPUTextureInterface*, const DrawTransform* t, float scale) override
    {
        log("texture at " + std::to_string(t->matrix.tx) + "," + std::to_string(t->matrix.ty) + " scale " +
            std::to_string(static_cast<int>(scale * 100)) + "%");
        return true;
    }
    bool drawUnitQuad() override
    {
        log("quad");
        return true;
    }
    void log(const std::string& line) { calls.push_back(line); }
    static std::string rect(const SRECT& r)
    {
        return std::to_string(r.xmin) + "," + std::to_string(r.ymin) + "-" + std::to_string(r.xmax) + "," +
               std::to_string(r.ymax);
    }
    Canvas* filtered = nullptr;
    std::string pendingFill;
};

// A canvas with a texture side and no pixels, as the display context makes
// for the renderer's targets.
class CopyCanvas final : public Canvas, public IGPUTextureInterface {
public:
    CopyCanvas(int32_t width, int32_t height, uint32_t flags) : Canvas(nullptr, width, height, 8, flags) {}
    int32_t width() const override { return Canvas::width(); }
    int32_t height() const override { return Canvas::height(); }
    IGPUTextureInterface* textureInterface() override { return this; }
    bool bindTexture(IGPURenderInterface*, int32_t, int32_t) override { return true; }
    void unbindTexture(IGPURenderInterface*, int32_t) override {}
    void discardTexture(IGPURenderInterface*, bool) override {}
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }
};

// A display context that makes such canvases.
class CopyContext final : public MemoryDisplayContext {
public:
    using MemoryDisplayContext::MemoryDisplayContext;
    Canvas* createCanvas(int32_t width, int32_t height, int32_t, uint32_t flags) override
    {
        ++made;
        return new CopyCanvas(width, height, flags);
    }
    int32_t made = 0;
};

class SurfaceGpuRenderTest : public surface_node_test::SurfaceNodeTest {
protected:
    // A cached node drawing box at (x, y) under the top; its first update
    // done and its canvases made.
    coreplayer::Surface* cached(const SRECT& box, uint32_t flags, int32_t x, int32_t y, bool blurred = false)
    {
        auto* n = new (gc) BoxNode();
        n->box = box;
        matrixSetIdentity(&n->matrix, nullptr);
        n->matrix.tx = x;
        n->matrix.ty = y;
        n->character = newCharacter(movie, SCharacter::kSprite, 7 + static_cast<int32_t>(nodes.size()));
        n->parent = top;
        top->addChild(n);
        n->setRenderRecord(target);
        keep(n);
        nodes.push_back(n);
        coreplayer::Surface* surface = player->newSurface(n);
        n->setCachedRenderSettings(surface);
        surface->release();
        surface->requested.flags = flags;
        // A scroll rectangle shows the box.
        surface->requested.scrollWidth = box.xmax;
        surface->requested.scrollHeight = box.ymax;
        if (blurred) {
            SurfaceFilterList blur;
            blur.append(new BlurFilter());
            surface->setFilters(&blur);
        }
        coreplayer::Surface::computeBounds(n, top->matrix);
        DrawTransform t{};
        matrixConcat(&n->matrix, &top->matrix, &t.matrix);
        surface->prepare(n, &t, true);
        EXPECT_TRUE(surface->ensureBitmaps(target, SCharacter::kSprite, false, true, surface->hasFilters(), 0, 0));
        return surface;
    }
    // The recorded calls after the first of them that starts with from.
    static std::vector<std::string> since(const std::vector<std::string>& calls, size_t from)
    {
        return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end());
    }

    std::vector<BoxNode*> nodes;
    TargetRecorder gpu;
};

// Each dirty rectangle is drawn in the same order of calls; what lies
// outside the image is not drawn.
TEST_F(SurfaceGpuRenderTest, EachDirtyRectangleIsATargetOfItsOwn)
{
    coreplayer::Surface* s = cached(SRECT{0, 40, 0, 30}, coreplayer::Surface::kCacheAsBitmap, 100, 50);
    ASSERT_EQ(s->bitmapWidth, 40);
    ASSERT_EQ(s->bitmapHeight, 30);
    s->dirtyCount = 0;
    rectSetEmpty(&s->dirtyUnion);
    s->addDirtyRect(SRECT{2, 10, 3, 9}, false);
    s->addDirtyRect(SRECT{30, 38, 20, 28}, false);
    s->addDirtyRect(SRECT{45, 60, 0, 10}, false);
    std::vector<SRECT> drawn;
    coreplayer::Surface::GpuRenderPass pass;
    pass.gpu = &gpu;
    pass.drawContent = [&](const SRECT& r) {
        drawn.push_back(r);
        gpu.log("content");
    };
    ASSERT_TRUE(s->renderDirtyRectsGPU(pass));
    ASSERT_EQ(drawn.size(), 2u) << "the rectangle right of the image is left out";
    const std::vector<std::string> want = {
        "target 2 3 10 9",   "clear 00000000", "content", "end target",
        "target 30 20 38 28", "clear 00000000", "content", "end target",
    };
    EXPECT_EQ(gpu.calls, want);
    EXPECT_EQ(s->dirtyCount, 0) << "the list is drawn";
    EXPECT_EQ(s->renderFailed, 0);
    EXPECT_EQ(s->drawing, 0);
}

// The clear and the stencil by the surface's settings and mask: a table of
// the sequence one rectangle gets.
TEST_F(SurfaceGpuRenderTest, ClearsAndStencilsFollowTheBackgroundAndTheMask)
{
    coreplayer::Surface* mask = cached(SRECT{0, 20, 0, 20}, coreplayer::Surface::kCacheAsBitmap, 110, 60);
    const std::string maskImage = "blit mode 0 0,0-20,20 to 10,10-30,30";
    struct Row {
        const char* name;
        uint32_t flags;
        uint32_t background;
        bool rotated, vectorMask, bitmapMask;
        std::vector<std::string> want;
    };
    const uint32_t opaqueFlags = coreplayer::Surface::kCacheAsBitmap | coreplayer::Surface::kOpaqueBackground;
    const Row rows[] = {
        {"transparent", coreplayer::Surface::kCacheAsBitmap, 0, false, false, false,
         {"target 0 0 40 30", "clear 00000000", "content", "end target"}},
        {"opaque", opaqueFlags, 0x336699, false, false, false,
         {"target 0 0 40 30", "clear FF336699", "content", "end target"}},
        {"opaque under a turned matrix", opaqueFlags, 0x336699, true, false, false,
         {"target 0 0 40 30", "clear 00000000", "fill FF336699 0 0 40 30", "content", "end target"}},
        {"a scroll rectangle turned",
         coreplayer::Surface::kCacheAsBitmap | coreplayer::Surface::kScrollRect, 0, true, false, false,
         {"target 0 0 40 30", "clear 00000000 with stencil", "stencil begin", "fill FF00FFFF 0 0 40 30",
          "stencil continue", "content", "stencil end", "end target"}},
        {"a vector mask", coreplayer::Surface::kCacheAsBitmap, 0, false, true, false,
         {"target 0 0 40 30", "clear 00000000 with stencil", "stencil begin", "mask", "stencil continue", "content",
          "stencil end", "end target"}},
        {"a bitmap mask", coreplayer::Surface::kCacheAsBitmap, 0, false, false, true,
         {"target 0 0 40 30", "clear 00000000 with stencil", "stencil begin", maskImage, "quad", "stencil continue",
          "content", "stencil end", "blit mode 11 0,0-20,20 to 10,10-30,30", "quad", "fill 00000000 0 0 10 30",
          "fill 00000000 30 0 40 30", "fill 00000000 10 0 30 10", "end target"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        coreplayer::Surface* s = cached(SRECT{0, 40, 0, 30}, row.flags, 100, 50);
        s->requested.setBackgroundColor(row.background);
        ASSERT_EQ(s->dirtyCount, 1) << "a fresh canvas is dirty all over";
        coreplayer::Surface::GpuRenderPass pass;
        pass.gpu = &gpu;
        pass.rotated = row.rotated;
        pass.drawContent = [&](const SRECT&) { gpu.log("content"); };
        if (row.vectorMask)
            pass.drawVectorMask = [&] { gpu.log("mask"); };
        if (row.bitmapMask)
            pass.bitmapMask = mask;
        const size_t from = gpu.calls.size();
        ASSERT_TRUE(s->renderDirtyRectsGPU(pass));
        EXPECT_EQ(since(gpu.calls, from), row.want);
    }
}

// A refused target stops the render: renderFailed is set, nothing more is
// drawn, the dirty list stays for the next try; a later accepted render
// clears the failure.
TEST_F(SurfaceGpuRenderTest, ARefusedTargetFailsTheRender)
{
    coreplayer::Surface* s = cached(SRECT{0, 40, 0, 30}, coreplayer::Surface::kCacheAsBitmap, 100, 50);
    s->dirtyCount = 0;
    rectSetEmpty(&s->dirtyUnion);
    s->addDirtyRect(SRECT{0, 10, 0, 10}, false);
    s->addDirtyRect(SRECT{20, 30, 20, 30}, false);
    int contents = 0;
    coreplayer::Surface::GpuRenderPass pass;
    pass.gpu = &gpu;
    pass.drawContent = [&](const SRECT&) { ++contents; };
    gpu.acceptedTargets = 1;
    EXPECT_FALSE(s->renderDirtyRectsGPU(pass));
    EXPECT_EQ(s->renderFailed, 1);
    EXPECT_EQ(contents, 1) << "the second rectangle is not drawn";
    EXPECT_EQ(gpu.calls.back(), "target 20 20 30 30 refused");
    EXPECT_EQ(s->dirtyCount, 2);
    EXPECT_EQ(s->drawing, 0);
    gpu.acceptedTargets = 10;
    EXPECT_TRUE(s->renderDirtyRectsGPU(pass));
    EXPECT_EQ(s->renderFailed, 0);
    EXPECT_EQ(contents, 3);
}

// A pending scroll cannot move GPU pixels: the whole image is drawn; the
// filters then run from a copy of the image with its rows turned over (the
// display context's canvas, made for the run) into the filtered canvas, a
// refusal of either target failing the render with the filters still due.
TEST_F(SurfaceGpuRenderTest, AScrollDrawsAllAndTheFiltersRunIntoTheFilteredCanvas)
{
    coreplayer::Surface* s = cached(SRECT{0, 40, 0, 30}, coreplayer::Surface::kCacheAsBitmap, 100, 50, true);
    ASSERT_NE(s->filteredBitmap, nullptr);
    // The copies come from the list's display context.
    TestContextView view;
    CopyContext context(&view, 64, 64);
    list->displayContext = &context;
    gpu.filtered = s->filteredBitmap;
    s->dirtyCount = 0;
    rectSetEmpty(&s->dirtyUnion);
    s->addDirtyRect(SRECT{0, 5, 0, 5}, false);
    s->scrollPending = SPOINT{3, 0};
    coreplayer::Surface::GpuRenderPass pass;
    pass.gpu = &gpu;
    pass.drawContent = [&](const SRECT&) { gpu.log("content"); };
    ASSERT_TRUE(s->renderDirtyRectsGPU(pass));
    const int32_t k = std::max(s->unitSize, 1);
    const int32_t dx = (s->origin.x - s->filteredOrigin.x) / k;
    const int32_t dy = (s->origin.y - s->filteredOrigin.y) / k;
    ASSERT_GT(dx, 0) << "the blur grows the image";
    EXPECT_EQ(context.made, 1) << "the copy";
    const std::vector<std::string> want = {
        "target 0 0 40 30",
        "clear 00000000",
        "content",
        "end target",
        "target 0 0 40 30",
        "clear 00000000",
        "blit mode 0 0,30-40,0 to 0,0-40,30",
        "quad",
        "end target",
        "target filtered 0 0 " + std::to_string(s->filteredWidth) + " " + std::to_string(s->filteredHeight),
        "clear 00000000",
        "filters 0,0-40,30 to " + TargetRecorder::rect(SRECT{dx, dx + 40, dy, dy + 30}),
        "end target",
    };
    EXPECT_EQ(gpu.calls, want);
    EXPECT_EQ(s->scrollPending.x, 0);

    // The copy refused as a target, then the filtered canvas.
    for (const int32_t accepted : {1, 2}) {
        SCOPED_TRACE(accepted == 1 ? "the copy refused" : "the filtered canvas refused");
        s->addDirtyRect(SRECT{0, 5, 0, 5}, false);
        gpu.acceptedTargets = accepted;
        EXPECT_FALSE(s->renderDirtyRectsGPU(pass));
        EXPECT_EQ(s->renderFailed, 1);
        EXPECT_NE(s->state & coreplayer::Surface::kRefilter, 0u) << "the filters still due";
        EXPECT_EQ(s->drawing, 0);
    }
    list->displayContext = nullptr;
}

// The image composited into the renderer's target: the part inside the
// clip, at the image's place in whole pixels of the target; nothing for a
// clip beside it; the texture path draws the whole canvas there.
TEST_F(SurfaceGpuRenderTest, TheImageIsCompositedInsideTheClipAtItsPlace)
{
    coreplayer::Surface* s = cached(SRECT{0, 40, 0, 30}, coreplayer::Surface::kCacheAsBitmap, 100, 50);
    struct Row {
        const char* name;
        SRECT clip;
        int32_t factor;
        bool texturePath;
        std::vector<std::string> want;
    };
    const Row rows[] = {
        {"inside", {0, 500, 0, 500}, 1, false, {"blit mode 0 0,0-40,30 to 100,50-140,80", "quad"}},
        {"clipped left and below", {120, 500, 0, 70}, 1, false, {"blit mode 0 20,0-40,20 to 120,50-140,70", "quad"}},
        {"at two units a pixel", {0, 500, 0, 500}, 2, false, {"blit mode 0 0,0-40,30 to 50,25-90,55", "quad"}},
        {"a clip beside it", {200, 300, 0, 500}, 1, false, {}},
        {"the texture path", {0, 500, 0, 500}, 1, true, {"texture at 100,50 scale 50%"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t from = gpu.calls.size();
        EXPECT_EQ(s->compositeIntoGPU(&gpu, row.clip, row.factor, 0.5f, row.texturePath), !row.want.empty());
        EXPECT_EQ(since(gpu.calls, from), row.want);
    }
}

}  // namespace surface_gpu_render_test
