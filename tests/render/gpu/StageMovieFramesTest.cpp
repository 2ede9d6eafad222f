// Real use of the GL display context: the stage movie (StageMovie.h) played
// 30 frames, each drawn by the display list's screen update into the
// software context and into the GL compositing context and presented; the
// presented frame agrees with the software frame under the GPU comparison
// rule (colour tolerance on smooth areas, larger differences only within a
// pixel of an outline, frame sums within 0.5%). PNGs of both frames are
// written when a frame disagrees.
//
// Release and restore mid-movie: releaseResources deletes every GL name the
// context and its renderer made (programs and shaders, gradient ramps and
// other textures, buffers, the surface's framebuffers and renderbuffers, as
// GL's own queries list them), restoreResources rebuilds them, and the
// frame drawn again equals the one before, pixel for pixel; the rest of the
// movie still agrees with the software frames.
//
// The overlays of the render driver, the focus rectangle and the
// redraw-region outline, are drawn by the render interface where the
// software paints them.
//
// A screen whose framebuffer cannot be bound refuses the frame: the render
// driver draws nothing into it (no clear, no draw call), and the next frame
// drawn is whole and right.
#include "tests/render/gpu/StageMovie.h"

#include "render/gpu/context/CTEAGLSurface.h"

#include <map>
#include <set>
#include <string>

namespace gpu_test {
namespace {

using StageMovieFramesTest = StageMovieTest;

TEST_F(StageMovieFramesTest, EveryFrameOfTheMovieAgreesWithTheSoftwareFrame)
{
    EXPECT_EQ(scene->gpu->surface()->sampleCount(), kStageFactor);
    for (int f = 0; f < kStageFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        advance();
        const std::vector<uint32_t> cpu = softwareFrame();
        const std::vector<uint32_t> drawn = gpuFrame();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(scene->services.drawable->presentCount(), static_cast<uint64_t>(f + 1));
        if (f == 0) {
            // The scene is drawn, not a clear: many colours on both sides.
            std::set<uint32_t> colours(drawn.begin(), drawn.end());
            EXPECT_GT(colours.size(), 200u);
        }
        expectAgree(cpu, drawn, "stage-frame-" + std::to_string(f + 1));
    }
}

TEST_F(StageMovieFramesTest, TheFocusRectangleAndTheRedrawOutlineAreDrawnWhereTheSoftwarePaintsThem)
{
    advance();
    scene->player()->m_showRedrawRegions = 1;
    scene->list->redrawRegionsColor = 0xFF00FF40;
    // A drawn node holds the focus; its rectangle is in render units.
    scene->list->rememberedNode = scene->masked;
    scene->list->focusRect = SRECT{120 * kStageFactor, 360 * kStageFactor, 200 * kStageFactor, 280 * kStageFactor};
    const std::vector<uint32_t> cpu = softwareFrame();
    const std::vector<uint32_t> drawn = gpuFrame();
    ASSERT_FALSE(drawn.empty());
    auto at = [](const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
        return frame[static_cast<size_t>(y) * kStageWidth + static_cast<size_t>(x)] | 0xFF000000u;
    };
    // Three pixels of yellow inside the focus rectangle's edge, one of the
    // outline's colour inside the frame's.
    for (const std::vector<uint32_t>* frame : {&cpu, &drawn}) {
        EXPECT_EQ(at(*frame, 121, 240), DisplayList::kFocusRectColor);
        EXPECT_EQ(at(*frame, 240, 278), DisplayList::kFocusRectColor);
        EXPECT_NE(at(*frame, 124, 240), DisplayList::kFocusRectColor);
        EXPECT_EQ(at(*frame, 0, 320), 0xFF00FF40u);
        EXPECT_EQ(at(*frame, 480, kStageHeight - 1), 0xFF00FF40u);
    }
    expectAgree(cpu, drawn, "overlays");
    scene->list->rememberedNode = nullptr;
}

TEST_F(StageMovieFramesTest, AScreenThatCannotBeBoundIsNotDrawnAndTheNextFrameIsWhole)
{
    advance();
    gpuFrame();
    advance();
    gl().clearTrace();
    gl().setTracing(true);
    gl().faults().incompleteFramebuffer = true;
    scene->drawGpu(false);
    gl().faults().incompleteFramebuffer = false;
    gl().setTracing(false);
    EXPECT_GE(gl().countCalls("glCheckFramebufferStatus"), 1u) << "the driver tried to begin";
    EXPECT_EQ(gl().countCalls("glClear"), 0u);
    EXPECT_EQ(gl().countCalls("glDrawElements") + gl().countCalls("glDrawArrays"), 0u);
    gl().clearTrace();
    gl().faults() = host::GLFunctions::Faults{};

    const std::vector<uint32_t> cpu = softwareFrame();
    expectAgree(cpu, gpuFrame(), "after-refusal-frame-2");
}

std::map<std::string, size_t> countByKind(const std::vector<LiveName>& names)
{
    std::map<std::string, size_t> counts;
    for (const LiveName& n : names)
        ++counts[n.kind];
    return counts;
}

TEST_F(StageMovieFramesTest, ReleaseMidMovieDeletesEveryNameAndRestoreDrawsTheSameFrame)
{
    constexpr int kReleaseAt = 15;
    std::vector<uint32_t> before;
    for (int f = 0; f < kReleaseAt; ++f) {
        advance();
        before = gpuFrame();
    }
    const std::map<std::string, size_t> made = countByKind(liveNames());
    // What the scene made: the programs of its fills, the gradient ramps,
    // the shapes' vertex buffers, and the surface's multisampled and
    // presented framebuffers.
    EXPECT_GE(made.count("program") ? made.at("program") : 0, 2u);
    EXPECT_GE(made.count("shader") ? made.at("shader") : 0, 4u);
    EXPECT_GE(made.count("buffer") ? made.at("buffer") : 0, 10u) << "the shapes' buffers";
    EXPECT_GE(made.count("texture") ? made.at("texture") : 0, 3u) << "a ramp for each gradient";
    EXPECT_GE(made.count("framebuffer") ? made.at("framebuffer") : 0, 2u);
    EXPECT_GE(made.count("renderbuffer") ? made.at("renderbuffer") : 0, 3u);

    gl().clearTrace();
    gl().setTracing(true);
    scene->gpu->releaseResources();
    gl().setTracing(false);
    std::string left;
    for (const LiveName& n : liveNames())
        left += std::string(" ") + n.kind + " " + std::to_string(n.name);
    EXPECT_EQ(left, "") << "names left after the release";
    EXPECT_GE(gl().countCalls("glDeleteProgram"), made.count("program") ? made.at("program") : 0);
    EXPECT_GE(gl().countCalls("glDeleteTextures"), 1u);
    EXPECT_GE(gl().countCalls("glDeleteFramebuffers"), 1u);
    EXPECT_GE(gl().countCalls("glDeleteRenderbuffers"), 1u);
    EXPECT_EQ(gl().countCalls("glGenTextures") + gl().countCalls("glCreateProgram"), 0u) << "release makes nothing";
    gl().clearTrace();

    ASSERT_TRUE(scene->gpu->restoreResources());
    // The same movie frame, drawn again from nothing.
    const std::vector<uint32_t> again = gpuFrame();
    ASSERT_EQ(again.size(), before.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i)
        differing += before[i] != again[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the frame after the restore";
    EXPECT_EQ(countByKind(liveNames()), made) << "everything made again, nothing more";

    for (int f = kReleaseAt; f < kStageFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        advance();
        const std::vector<uint32_t> cpu = softwareFrame();
        expectAgree(cpu, gpuFrame(), "restored-frame-" + std::to_string(f + 1));
    }
}

}  // namespace
}  // namespace gpu_test
