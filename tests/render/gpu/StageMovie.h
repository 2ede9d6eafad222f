// The fixture of the stage movie tests: the stage scene (StageScene.h) on
// the headless GL context, frames of both contexts as 0xAARRGGBB words,
// their comparison under the GPU rule with PNGs of both on failure, and the
// GL names alive in the context.
#pragma once

#include "host/gl/GLFunctions.h"
#include "tests/render/gpu/StageScene.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/raster/FrameComparison.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gpu_test {

// Gradients are the widest of the colour rules (a ramp step and the
// texel premultiply), and the movie has several.
inline constexpr int kStageTolerance = 3;

// A GL name alive in a context, with its kind ("program", "shader",
// "texture", "buffer", "framebuffer", "renderbuffer").
struct LiveName {
    const char* kind;
    uint32_t name;
    bool operator<(const LiveName& other) const;
};

class StageMovieTest : public tolvane::CollectorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The next frame of the movie (the first one on the first call).
    void advance();
    // The present frame drawn whole through the screen update into the
    // software context; the same drawn through the GL context and
    // presented (the words of the drawable's presented image).
    std::vector<uint32_t> softwareFrame();
    std::vector<uint32_t> gpuFrame();
    // Compares the two; on failure writes both frames as PNG files (in
    // ZINTH_GPU_DUMP_DIR, else the temporary folder) and says where.
    void expectAgree(const std::vector<uint32_t>& software, const std::vector<uint32_t>& gpu,
                     const std::string& name);

    // The GL names alive in the context, as GL's own queries answer for the
    // names up to kHighestName; those of the test context itself (made
    // before the display context) are left out.
    static constexpr uint32_t kHighestName = 4096;
    std::vector<LiveName> liveNames();

    host::GLFunctions& gl() { return display.functions(); }

    TestGpuDisplayContext display{8, 8};
    std::unique_ptr<StageScene> scene;

private:
    std::vector<LiveName> allLiveNames();

    std::vector<LiveName> m_testContextNames;
};

}  // namespace gpu_test
