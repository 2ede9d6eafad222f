// Real use of cached images on the GL frame: the stage movie (StageScene.h)
// with three of its nodes cached as bitmaps (the sprite whose clip layers
// nest, moving by whole pixels; a tinted and a faded square turning every
// frame) beside the same movie uncached, both drawn through the GL
// compositing context and presented. Every frame of the cached movie agrees
// with the uncached one under the GPU comparison rule; the moving sprite's
// image is drawn once into its GPU canvas and shown from that texture at
// every frame after, while the turning squares' images are drawn again.
// The images are drawn into their canvases without multisampling.
//
// The same movie with the moving sprite blurred and the tinted square in
// multiply mode, both cached, against the software frames: the filtered
// image made in the GL context's canvases and the blending composite agree
// with the software images under the GPU comparison rule.
#include "tests/render/gpu/StageMovie.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "render/software/SpanCompositing.h"
#include "render/surfaces/filters/SurfaceFilter.h"

#include <string>
#include <vector>

namespace gpu_test {
namespace {

// Depths of the movie's cached nodes (StageScene.cpp).
constexpr uint16_t kOuterSpriteDepth = 5;
constexpr uint16_t kTintedSquareDepth = 7;
constexpr uint16_t kFadedSquareDepth = 8;
// Pixels where the cached and uncached frames may differ at most (see the
// test).
constexpr int64_t kAntialiasedOutlinePixels = 1250;

class StageCachedSpritesTest : public StageMovieTest {
protected:
    SObject* nodeAt(uint16_t depth)
    {
        SObject* root = scene->movie->rootNode();
        for (SObject* n = root ? static_cast<SObject*>(root->firstChild) : nullptr; n; n = n->nextSibling) {
            if (n->depth == depth)
                return n;
        }
        return nullptr;
    }
    coreplayer::Surface* cache(uint16_t depth)
    {
        SObject* node = nodeAt(depth);
        if (!node)
            return nullptr;
        coreplayer::Surface* surface = node->ensureCachedSurface();
        scene->player()->setSurfaceMode(surface, coreplayer::Surface::kCacheAsBitmap);
        node->setDirty(SObject::Changed);
        return surface;
    }
};

TEST_F(StageCachedSpritesTest, CachedNodesOnTheGpuFrameAgreeWithTheUncachedFrameAndKeepTheirTextures)
{
    constexpr int kFrames = 12;
    // The cached movie first (one GL display context at a time), then the
    // same movie uncached.
    advance();
    coreplayer::Surface* outer = cache(kOuterSpriteDepth);
    coreplayer::Surface* tinted = cache(kTintedSquareDepth);
    coreplayer::Surface* faded = cache(kFadedSquareDepth);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(tinted, nullptr);
    ASSERT_NE(faded, nullptr);
    const Canvas* texture = nullptr;
    uint32_t outerDraws = 0;
    std::vector<std::vector<uint32_t>> cached;
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        if (f > 0)
            advance();
        cached.push_back(gpuFrame());
        for (coreplayer::Surface* s : {outer, tinted, faded}) {
            ASSERT_NE(s->bitmap, nullptr) << "drawn through its image";
            EXPECT_NE(s->bitmap->textureInterface(), nullptr) << "a GPU canvas";
            EXPECT_GE(s->compositedPixels, 1) << "composited onto the screen";
        }
        if (f == 0) {
            texture = outer->bitmap;
            outerDraws = outer->drawCount;
            EXPECT_EQ(outerDraws, 1u);
        } else {
            EXPECT_EQ(outer->bitmap, texture) << "the moving sprite's texture is kept";
            EXPECT_EQ(outer->drawCount, outerDraws) << "and not drawn again";
        }
    }
    EXPECT_GE(tinted->drawCount, static_cast<uint32_t>(kFrames)) << "a turning image is drawn at every frame";

    scene.reset();
    scene = std::make_unique<StageScene>(gc, display.context());
    ASSERT_NE(scene->gpu, nullptr);
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        advance();
        const std::vector<uint32_t> uncached = gpuFrame();
        expectAgree(uncached, cached[static_cast<size_t>(f)], "cached-sprites-frame-" + std::to_string(f + 1));
        // The rule leaves a pixel of slack around every outline, which an
        // image placed a pixel off would pass. The images are drawn without
        // the screen's multisampling, so their outlines differ by a level of
        // coverage (about a thousand pixels of this stage); an image one
        // pixel off its place differs at half as many again.
        const raster_test::FrameDifference d = raster_test::compareFrames(
            uncached, cached[static_cast<size_t>(f)], kStageWidth, kStageHeight, kStageTolerance);
        EXPECT_LE(d.differing, kAntialiasedOutlinePixels) << d.describe();
    }
}

TEST_F(StageCachedSpritesTest, AFilteredAndABlendingImageOnTheGpuFrameAgreeWithTheSoftwareFrame)
{
    constexpr int kFrames = 6;
    advance();
    coreplayer::Surface* outer = cache(kOuterSpriteDepth);
    coreplayer::Surface* tinted = cache(kTintedSquareDepth);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(tinted, nullptr);
    SurfaceFilterList blur;
    auto* filter = new BlurFilter();
    filter->blurX = filter->blurY = 6;
    filter->quality = 1;
    blur.append(filter);
    outer->setFilters(&blur);
    scene->player()->setSurfaceMode(outer, outer->requested.flags | coreplayer::Surface::kFilters);
    outer->state |= coreplayer::Surface::kRefilter;
    nodeAt(kOuterSpriteDepth)->setDirty(SObject::Changed);
    nodeAt(kTintedSquareDepth)->setBlendMode(kBlendMultiply);
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        if (f > 0)
            advance();
        const std::vector<uint32_t> gpu = gpuFrame();
        ASSERT_NE(outer->filteredBitmap, nullptr) << "drawn through its filtered image";
        EXPECT_NE(outer->filteredBitmap->textureInterface(), nullptr) << "a GPU canvas";
        EXPECT_GE(outer->compositedPixels, 1);
        ASSERT_NE(tinted->bitmap, nullptr);
        EXPECT_NE(tinted->bitmap->textureInterface(), nullptr);
        const std::vector<uint32_t> software = softwareFrame();
        expectAgree(software, gpu, "cached-effects-frame-" + std::to_string(f + 1));
    }
}

}  // namespace
}  // namespace gpu_test
