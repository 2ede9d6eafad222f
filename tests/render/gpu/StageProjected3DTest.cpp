// Real use of 3D display objects on the GL frame: the stage movie
// (StageScene.h) with its sun and its outlined star turned in depth about
// their vertical axes, drawn by the screen update into the software context
// and into the GL compositing context and presented. The presented frame
// agrees with the software frame under the GPU comparison rule, and the
// pixels that differ exceed those of the flat frames by a bound that an
// image mapped half a pixel off passes over. Each flat image is drawn once
// into its GPU canvas and projected from that texture while nothing under
// its node changes; a node turned again is projected at its new place on
// both frames. A filtered or blending sprite with a turned child is drawn
// as one image on both frames (on the GL frame from its content and stage
// images in GPU canvases, filtered by the GL filter) and the frames agree
// the same way.
#include "tests/render/gpu/StageMovie.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/Surface3D.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/display/Rotations3D.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace gpu_test {
namespace {

// Depths of the turned nodes (StageScene.cpp): on the main timeline, and
// in the outer sprite (its square outside its clip layer's reach).
constexpr uint16_t kTurnedSunDepth = 3;
constexpr uint16_t kTurnedStarDepth = 6;
constexpr uint16_t kTurnedOuterDepth = 5;
constexpr uint16_t kTurnedSquareDepth = 4;
// The pixels where the two frames may differ beyond those where the flat
// frames do: the outlines of the flat images, drawn without the screen's
// multisampling and resampled through the perspective. A correct run adds
// at most about 510 here; textures mapped half a pixel off add 700 to
// 1,070, a pixel off 1,190 to 1,520.
constexpr int64_t kProjectedOutlinePixels = 800;
// The pixels where a node drawn as one image may differ beyond those where
// the same nodes projected each on its own do: the projected outlines drawn
// into the stage image's canvas without the screen's multisampling. A
// correct run adds 70 to 400 here; the images mapped half a pixel off add
// 1,200 and more.
constexpr int64_t kStageImageOutlinePixels = 500;

class StageProjected3DTest : public StageMovieTest {
protected:
    // The node at depth on the main timeline, turned by degrees about its
    // vertical axis and moved back by depth pixels.
    coreplayer::Surface* turn(uint16_t depth, double degrees, double back)
    {
        return turnNode(childAt(scene->movie->rootNode(), depth), rotations3d::rotatedAboutY(degrees, 0, 0, back));
    }
    static SObject* childAt(SObject* parent, uint16_t depth)
    {
        SObject* node = parent ? static_cast<SObject*>(parent->firstChild) : nullptr;
        while (node && node->depth != depth)
            node = node->nextSibling;
        return node;
    }
    // The node made 3D and turned from where it was placed.
    coreplayer::Surface* turnNode(SObject* node, const Matrix3DData& turned)
    {
        Surface3D* s3 = node ? coreplayer::Surface::enable3D(node) : nullptr;
        if (!s3)
            return nullptr;
        if (!placed.count(node))
            placed[node] = s3->transform3D;
        s3->transform3D = placed[node];
        matrix3DPrepend(&s3->transform3D, &turned);
        node->setDirty(SObject::Changed);
        return node->ext().cachedSurface;
    }
    // The node's filters set to a colour matrix that swaps red and blue, as
    // the filters property sets them.
    void swapRedAndBlue(SObject* node)
    {
        SurfaceFilterList filters;
        auto* swap = new ColorMatrixFilter();
        const float m[ColorMatrixFilter::kValues] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        std::copy(std::begin(m), std::end(m), swap->matrix);
        swap->prepare();
        filters.append(swap);
        coreplayer::Surface* surface = node->ensureCachedSurface();
        surface->setFilters(&filters);
        scene->player()->setSurfaceMode(surface, surface->requested.flags | coreplayer::Surface::kFilters);
        surface->settingsChanged = 1;
        surface->state |= coreplayer::Surface::kRefilter;
        node->setDirty(SObject::Changed);
    }
    void expectFramesAgree(const std::string& name) { expectFramesAgree(name, flatDifference + kProjectedOutlinePixels); }
    void expectFramesAgree(const std::string& name, int64_t mostDiffering)
    {
        const std::vector<uint32_t> cpu = softwareFrame();
        const std::vector<uint32_t> drawn = gpuFrame();
        ASSERT_FALSE(drawn.empty());
        expectAgree(cpu, drawn, name);
        const raster_test::FrameDifference d =
            raster_test::compareFrames(cpu, drawn, kStageWidth, kStageHeight, kStageTolerance);
        EXPECT_LE(d.differing, mostDiffering) << d.describe();
        lastSoftware = cpu;
    }

    std::map<const SObject*, Matrix3DData> placed;
    int64_t flatDifference = 0;
    std::vector<uint32_t> lastSoftware;
};

TEST_F(StageProjected3DTest, TurnedNodesOnTheGpuFrameAgreeWithTheSoftwareFrameFromKeptTextures)
{
    advance();
    const std::vector<uint32_t> flat = softwareFrame();
    // The flat frames differ where the two renderers' outlines do.
    flatDifference = raster_test::compareFrames(flat, gpuFrame(), kStageWidth, kStageHeight, kStageTolerance).differing;
    coreplayer::Surface* sun = turn(kTurnedSunDepth, 50, 120);
    coreplayer::Surface* star = turn(kTurnedStarDepth, -35, 60);
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(star, nullptr);
    expectFramesAgree("projected-first");
    // The turns show: the frame is not the flat one.
    const raster_test::FrameDifference turned =
        raster_test::compareFrames(flat, lastSoftware, kStageWidth, kStageHeight, kStageTolerance);
    EXPECT_GT(turned.differing, 2000) << turned.describe();
    for (coreplayer::Surface* s : {sun, star}) {
        ASSERT_NE(s->bitmap, nullptr);
        EXPECT_NE(s->bitmap->textureInterface(), nullptr) << "projected from a GPU canvas";
        EXPECT_GE(s->projectedDraws, 2u) << "on both frames";
    }

    // Nothing changed: the same textures, not drawn again.
    const Canvas* sunTexture = sun->bitmap;
    const uint32_t sunDraws = sun->drawCount;
    const std::vector<uint32_t> again = gpuFrame();
    EXPECT_EQ(sun->bitmap, sunTexture);
    EXPECT_EQ(sun->drawCount, sunDraws);
    expectAgree(lastSoftware, again, "projected-kept");

    // Turned again: both frames follow.
    turn(kTurnedSunDepth, -60, 40);
    turn(kTurnedStarDepth, 25, 150);
    expectFramesAgree("projected-turned");
}

// A turned node with a filter of its own: the GL filter runs on its flat
// image in its GPU canvas and the filtered texture (its rows bottom-up) is
// projected the right way up; the star, which is not symmetric top to
// bottom, shows it.
TEST_F(StageProjected3DTest, ATurnedNodeWithItsOwnFilterAgreesWithTheSoftwareFrame)
{
    advance();
    const std::vector<uint32_t> flat = softwareFrame();
    flatDifference = raster_test::compareFrames(flat, gpuFrame(), kStageWidth, kStageHeight, kStageTolerance).differing;
    coreplayer::Surface* star = turn(kTurnedStarDepth, -35, 60);
    ASSERT_NE(star, nullptr);
    swapRedAndBlue(childAt(scene->movie->rootNode(), kTurnedStarDepth));
    expectFramesAgree("projected-filtered");
    ASSERT_NE(star->filteredBitmap, nullptr);
    EXPECT_NE(star->filteredBitmap->textureInterface(), nullptr);
    EXPECT_EQ(star->gpuFiltered3D, 1) << "projected from the filtered canvas";
    const raster_test::FrameDifference shown =
        raster_test::compareFrames(flat, lastSoftware, kStageWidth, kStageHeight, kStageTolerance);
    EXPECT_GT(shown.differing, 2000) << shown.describe();
}

// The outer sprite turned, with its free square turned inside it, drawn
// as one image: first filtered by a colour matrix that swaps red and blue
// (a filter that moves no pixel: resampling differences at the images'
// edges stay in the outline zone), then in the difference blend mode
// instead.
TEST_F(StageProjected3DTest, ANodeWithATurned3DChildDrawnAsOneImageAgreesWithTheSoftwareFrame)
{
    advance();
    const std::vector<uint32_t> flat = softwareFrame();
    flatDifference = raster_test::compareFrames(flat, gpuFrame(), kStageWidth, kStageHeight, kStageTolerance).differing;
    SObject* outerNode = childAt(scene->movie->rootNode(), kTurnedOuterDepth);
    ASSERT_NE(outerNode, nullptr);
    coreplayer::Surface* outer = turnNode(outerNode, rotations3d::rotatedAboutY(35, 0, 0, 80));
    coreplayer::Surface* square =
        turnNode(childAt(outerNode, kTurnedSquareDepth), rotations3d::rotatedAboutX(40, 0, 0, 30));
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(square, nullptr);
    // Projected each on its own first: the frames' difference for these
    // nodes, which the image drawn as one is held to.
    const int64_t projected = raster_test::compareFrames(softwareFrame(), gpuFrame(), kStageWidth, kStageHeight,
                                                         kStageTolerance)
                                  .differing;
    const int64_t bound = projected + kStageImageOutlinePixels;
    swapRedAndBlue(outerNode);
    expectFramesAgree("one-image-filtered", bound);
    ASSERT_EQ(outer->surface3D->projectionMode, 1);
    EXPECT_EQ(square->surface3D->projectionMode, 0);
    const raster_test::FrameDifference turned =
        raster_test::compareFrames(flat, lastSoftware, kStageWidth, kStageHeight, kStageTolerance);
    EXPECT_GT(turned.differing, 2000) << turned.describe();
    // The GL frame's images: the content image, the stage image and its
    // filtered copy, and the square's flat image, all GPU canvases.
    ASSERT_NE(outer->contentImage, nullptr);
    EXPECT_NE(outer->contentImage->textureInterface(), nullptr);
    ASSERT_NE(outer->filteredBitmap, nullptr);
    EXPECT_NE(outer->filteredBitmap->textureInterface(), nullptr);
    ASSERT_NE(square->bitmap, nullptr);
    EXPECT_NE(square->bitmap->textureInterface(), nullptr);

    // Nothing changed: composited from the kept canvases.
    const uint32_t draws = outer->drawCount;
    const std::vector<uint32_t> again = gpuFrame();
    EXPECT_EQ(outer->drawCount, draws);
    expectAgree(lastSoftware, again, "one-image-kept");

    // Blended instead of filtered, then the square turned again.
    constexpr uint8_t kDifference = 7;
    outer->setFilters(nullptr);
    outerNode->setBlendMode(kDifference);
    outerNode->setDirty(SObject::Changed);
    expectFramesAgree("one-image-blended", bound);
    EXPECT_EQ(outer->surface3D->projectionMode, 1);
    turnNode(childAt(outerNode, kTurnedSquareDepth), rotations3d::rotatedAboutX(-30, 0, 0, 50));
    expectFramesAgree("one-image-turned", bound);
}

}  // namespace
}  // namespace gpu_test
