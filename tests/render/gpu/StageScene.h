// A stage movie played by its timeline on the display test player and drawn
// by the display list's screen update into two display contexts: the
// software rasteriser's memory context and the GL compositing context over
// a 960 x 640 stage drawable, both at antialiasing factor 4 (4 x 4
// subsamples in software, 4 samples on the GPU). The GL frame is what the
// context presented into the drawable. The GPU tests compare the two; the
// stage frame benchmark times them.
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
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "render/gpu/GpuPlayerServices.h"
#include "render/gpu/context/OpenGLES2DisplayContext.h"
#include "render/software/RRaster.h"
#include "render/software/RasterGlobals.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/display/TestDisplayPlayer.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {
class GLContext;
}

namespace gpu_test {

inline constexpr int32_t kStageWidth = 960;
inline constexpr int32_t kStageHeight = 640;
inline constexpr int32_t kStageFactor = 4;
inline constexpr int kStageFrames = 30;
// The stage colour of the movie (SetBackgroundColor).
inline constexpr uint32_t kStageColour = 0xFF336699;

// The movie's bytes (see above).
std::vector<uint8_t> stageMovieFile(size_t* firstTag, uint16_t* frameCount);

// What the GL context asks of the player: the GL context, the stage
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

class StageScene {
public:
    // On the collector, with the software rasteriser's processor count; the
    // GL context (current) may be null: no GL display context then, and
    // gpu stays null when its first restore fails.
    StageScene(Krgc::GC* gc, host::GLContext* context, int32_t processors = 4);
    ~StageScene();
    StageScene(const StageScene&) = delete;
    StageScene& operator=(const StageScene&) = delete;

    // The next frame of the movie (the first one on the first call; it
    // also pairs the script mask); false with the reason when the movie is
    // not where it should be.
    bool advance(std::string* problem);
    // The present frame drawn whole by the screen update into the software
    // context, or into the GL context (and presented when asked).
    void drawSoftware();
    void drawGpu(bool present);
    // The software canvas, and the drawable's presented image (empty before
    // a present), as 0xAARRGGBB words, top row first.
    std::vector<uint32_t> softwareWords() const;
    std::vector<uint32_t> presentedWords() const;

    TestDisplayPlayer* player() const { return m_player.get(); }

    DisplayList* list = nullptr;
    ScriptPlayer* movie = nullptr;
    int frame = -1;
    std::unique_ptr<MemoryDisplayContext> software;
    StagePlayerServices services;
    std::unique_ptr<OpenGLES2CompositingDisplayContext> gpu;
    // The node masked by a script mask, and its mask.
    SObject* masked = nullptr;
    SObject* mask = nullptr;

private:
    std::unique_ptr<TestDisplayPlayer> m_player;
    std::unique_ptr<RasterGlobals> m_globals;
    RRaster m_raster{};
    DisplayRenderState m_state;
    TestContextView m_view;
    std::vector<uint8_t> m_file;
    void* m_kept[2] = {};
    std::unique_ptr<Krgc::GCRoot> m_root;
};

}  // namespace gpu_test
