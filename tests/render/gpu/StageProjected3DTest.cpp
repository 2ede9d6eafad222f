// Real use of 3D display objects on the GL frame: the stage movie
// (StageScene.h) with its sun and its outlined star turned in depth about
// their vertical axes, drawn by the screen update into the software context
// and into the GL compositing context and presented. The presented frame
// agrees with the software frame under the GPU comparison rule, and the
// pixels that differ exceed those of the flat frames by a bound that an
// image mapped half a pixel off passes over. Each flat image is drawn once
// into its GPU canvas and projected from that texture while nothing under
// its node changes; a node turned again is projected at its new place on
// both frames.
#include "tests/render/gpu/StageMovie.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/Surface3D.h"
#include "tests/support/display/Rotations3D.h"

#include <map>
#include <string>
#include <vector>

namespace gpu_test {
namespace {

// Depths of the turned nodes (StageScene.cpp).
constexpr uint16_t kTurnedSunDepth = 3;
constexpr uint16_t kTurnedStarDepth = 6;
// The pixels where the two frames may differ beyond those where the flat
// frames do: the outlines of the flat images, drawn without the screen's
// multisampling and resampled through the perspective. A correct run adds
// at most about 510 here; textures mapped half a pixel off add 700 to
// 1,070, a pixel off 1,190 to 1,520.
constexpr int64_t kProjectedOutlinePixels = 800;

class StageProjected3DTest : public StageMovieTest {
protected:
    // The node at depth on the main timeline, turned by degrees about its
    // vertical axis and moved back by depth pixels.
    coreplayer::Surface* turn(uint16_t depth, double degrees, double back)
    {
        SObject* root = scene->movie->rootNode();
        SObject* node = root ? static_cast<SObject*>(root->firstChild) : nullptr;
        while (node && node->depth != depth)
            node = node->nextSibling;
        Surface3D* s3 = node ? coreplayer::Surface::enable3D(node) : nullptr;
        if (!s3)
            return nullptr;
        if (!placed.count(depth))
            placed[depth] = s3->transform3D;
        s3->transform3D = placed[depth];
        const Matrix3DData turned = rotations3d::rotatedAboutY(degrees, 0, 0, back);
        matrix3DPrepend(&s3->transform3D, &turned);
        node->setDirty(SObject::Changed);
        return node->ext().cachedSurface;
    }
    void expectFramesAgree(const std::string& name)
    {
        const std::vector<uint32_t> cpu = softwareFrame();
        const std::vector<uint32_t> drawn = gpuFrame();
        ASSERT_FALSE(drawn.empty());
        expectAgree(cpu, drawn, name);
        const raster_test::FrameDifference d =
            raster_test::compareFrames(cpu, drawn, kStageWidth, kStageHeight, kStageTolerance);
        EXPECT_LE(d.differing, flatDifference + kProjectedOutlinePixels) << d.describe();
        lastSoftware = cpu;
    }

    std::map<uint16_t, Matrix3DData> placed;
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

}  // namespace
}  // namespace gpu_test
