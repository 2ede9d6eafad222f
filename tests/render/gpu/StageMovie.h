// A stage movie played by its timeline on the display test player and drawn
// every frame by the display list's screen update into two display
// contexts: the software rasteriser's memory context and the GL compositing
// context over a 960 x 640 stage drawable on the headless context, both at
// antialiasing factor 4 (4 x 4 subsamples in software, 4 samples on the
// GPU). The GL frame is what the context presented into the drawable.
//
// The movie (built with the SWF test builders, 30 frames): a sky of a linear
// gradient over the stage colour, the ground, a sun of eight curves in a
// radial gradient, an outlined star turning and moving across, a morph shape
// tweened over the movie, a sprite whose clip layer holds a nested sprite
// with a clip layer of its own, copies under colour transforms (tints and
// translucency over other shapes), and a node masked by a script mask
// (SObject::setMask), all moving every frame.
#pragma once

#include "host/gl/GLDrawable.h"
#include "host/gl/GLFunctions.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/gpu/GpuPlayerServices.h"
#include "render/gpu/context/OpenGLES2DisplayContext.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RRaster.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/display/TestDisplayPlayer.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/raster/FrameComparison.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gpu_test {

inline constexpr int32_t kStageWidth = 960;
inline constexpr int32_t kStageHeight = 640;
inline constexpr int32_t kStageFactor = 4;
inline constexpr int kStageFrames = 30;
// The stage colour of the movie (SetBackgroundColor).
inline constexpr uint32_t kStageColour = 0xFF336699;
// Gradients are the widest of the colour rules (a ramp step and the
// texel premultiply), and the movie has several.
inline constexpr int kStageTolerance = 3;

// The movie's bytes (see above).
std::vector<uint8_t> stageMovieFile(size_t* firstTag, uint16_t* frameCount);

// A GL name alive in a context, with its kind ("program", "shader",
// "texture", "buffer", "framebuffer", "renderbuffer").
struct LiveName {
    const char* kind;
    uint32_t name;
    bool operator<(const LiveName& other) const;
};

// What the GL context asks of the player: the headless context, the stage
// drawable, and CPU canvases as memory canvases.
class StagePlayerServices final : public GpuPlayerServices {
public:
    bool isShuttingDown() const override { return false; }
    bool isQuitRequested() const override { return false; }
    int32_t currentVersion() const override { return 10; }
    host::GLContext* glContext() const override { return context; }
    std::shared_ptr<host::GLDrawable> stageDrawable() const override { return drawable; }
    Canvas* createCpuCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) const override;

    host::GLContext* context = nullptr;
    std::shared_ptr<host::GLDrawable> drawable;
};

class StageMovieTest : public tolvane::CollectorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The next frame of the movie (the first one on the first call).
    void advance();
    // The present frame drawn whole through the screen update into the
    // software context, as 0xAARRGGBB words.
    std::vector<uint32_t> softwareFrame();
    // The same drawn through the GL context and presented; the words of the
    // drawable's presented image.
    std::vector<uint32_t> gpuFrame();
    // Compares the two; on failure writes both frames as PNG files (in
    // ZINTH_GPU_DUMP_DIR, else the temporary folder) and says where.
    void expectAgree(const std::vector<uint32_t>& software, const std::vector<uint32_t>& gpu,
                     const std::string& name);

    host::GLFunctions& gl() { return display.functions(); }

    // The GL names alive in the context, as GL's own queries answer for the
    // names up to kHighestName; those of the test context itself (made
    // before the display context) are left out.
    static constexpr uint32_t kHighestName = 4096;
    std::vector<LiveName> liveNames();

    TestGpuDisplayContext display{8, 8};
    std::unique_ptr<TestDisplayPlayer> player;
    DisplayList* list = nullptr;
    ScriptPlayer* movie = nullptr;
    int frame = -1;
    std::unique_ptr<RasterGlobals> globals;
    RRaster raster{};
    DisplayRenderState state;
    TestContextView view;
    std::unique_ptr<MemoryDisplayContext> software;
    StagePlayerServices services;
    std::unique_ptr<OpenGLES2CompositingDisplayContext> gpu;
    // The node masked by a script mask, and its mask.
    SObject* masked = nullptr;
    SObject* mask = nullptr;

private:
    std::vector<LiveName> allLiveNames();

    std::vector<LiveName> m_testContextNames;
    std::vector<uint8_t> m_file;
    void* m_kept[2] = {};
    std::unique_ptr<Krgc::GCRoot> m_root;
};

}  // namespace gpu_test
