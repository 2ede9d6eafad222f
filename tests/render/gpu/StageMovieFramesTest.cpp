// Real use of the GL display context: the stage movie (StageMovie.h) played
// 30 frames, each drawn by the display list's screen update into the
// software context and into the GL compositing context and presented; the
// presented frame agrees with the software frame under the GPU comparison
// rule (colour tolerance on smooth areas, larger differences only within a
// pixel of an outline, frame sums within 0.5%). PNGs of both frames are
// written when a frame disagrees.
#include "tests/render/gpu/StageMovie.h"

#include "render/gpu/context/CTEAGLSurface.h"

#include <set>
#include <string>

namespace gpu_test {
namespace {

using StageMovieFramesTest = StageMovieTest;

TEST_F(StageMovieFramesTest, EveryFrameOfTheMovieAgreesWithTheSoftwareFrame)
{
    EXPECT_EQ(gpu->surface()->sampleCount(), kStageFactor);
    for (int f = 0; f < kStageFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        advance();
        const std::vector<uint32_t> cpu = softwareFrame();
        const std::vector<uint32_t> drawn = gpuFrame();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(services.drawable->presentCount(), static_cast<uint64_t>(f + 1));
        if (f == 0) {
            // The scene is drawn, not a clear: many colours on both sides.
            std::set<uint32_t> colours(drawn.begin(), drawn.end());
            EXPECT_GT(colours.size(), 200u);
        }
        expectAgree(cpu, drawn, "stage-frame-" + std::to_string(f + 1));
    }
}

}  // namespace
}  // namespace gpu_test
