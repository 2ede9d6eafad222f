// The GPU renderer on the headless GL context with an offscreen canvas of
// the context's size, and a display context whose render interface it is,
// for tests that let the display list draw on the GPU. The display list's
// render driver begins each rectangle on the offscreen canvas (its render
// target) and clears it to the list's background; a frame ends with
// whatever the test draws after the tree.
#pragma once

#include "player/display/list/DisplayList.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "tests/support/display/MemoryDisplayContext.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TestTextureCanvas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gpu_test {

class GpuListContext final : public MemoryDisplayContext {
public:
    GpuListContext(DisplayContextView* view, Opengles2RenderInterface* renderer, Canvas* target, int32_t width,
                   int32_t height)
        : MemoryDisplayContext(view, width, height), m_renderer(renderer), m_target(target), m_width(width),
          m_height(height)
    {
    }
    int32_t contextKind() const override { return 2; }
    IGPURenderInterface* renderInterface() override { return m_renderer; }
    Canvas* renderTarget() override { return m_target; }
    // The offscreen targets (the cached surfaces' GPU canvases) from
    // makeOffscreen when it is set; every other canvas from memory.
    Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) override
    {
        if ((flags & kCanvasOffscreenTarget) && makeOffscreen)
            return makeOffscreen(width, height, flags);
        return MemoryDisplayContext::createCanvas(width, height, format, flags);
    }
    void endFrame() override
    {
        if (!afterTree || !m_renderer->beginRender(m_target, 0, 0, m_width, m_height))
            return;
        afterTree();
        m_renderer->endRender();
    }

    uint32_t background = 0xFFFFFFFFu;
    std::function<void()> afterTree;
    std::function<Canvas*(int32_t width, int32_t height, uint32_t flags)> makeOffscreen;

private:
    Opengles2RenderInterface* m_renderer;
    Canvas* m_target;
    int32_t m_width;
    int32_t m_height;
};

// The list's whole frame drawn by its screen update through a display
// context, which the list keeps.
inline void drawWholeFrame(DisplayList* list, DisplayContext* context)
{
    list->setDisplayContext(context);
    list->invalidateAll();
    list->updateScreen();
}

// The list's whole frame drawn through the GPU context over the list's
// background and read from the context's target canvas; the list is then
// handed back to its software context.
inline std::vector<uint8_t> gpuFrameOf(DisplayList* list, GpuListContext* gpu, TestTextureCanvas* target,
                                       DisplayContext* software)
{
    list->setDisplayContext(gpu);
    gpu->background = list->backgroundColor | 0xFF000000u;
    list->invalidateAll();
    list->updateScreen();
    std::vector<uint8_t> frame = target->readTexels();
    list->setDisplayContext(software);
    return frame;
}

// The renderer and its canvas; start() makes them (false: no headless
// context here, with the reason in skipReason()), stop() lets them go.
struct HeadlessRenderer {
    HeadlessRenderer(int32_t width, int32_t height) : display(width, height) {}

    bool start(int32_t unitsPerPixel)
    {
        if (!display.ready())
            return false;
        display.bind();
        renderer = std::make_unique<Opengles2RenderInterface>(&display);
        if (!renderer->initialize())
            return false;
        renderer->setUnitsPerPixel(unitsPerPixel);
        canvas = std::make_unique<TestTextureCanvas>(display.functions(), display.width(), display.height());
        return true;
    }
    void stop()
    {
        canvas.reset();
        renderer.reset();
    }
    const std::string& skipReason() const { return display.skipReason(); }

    TestGpuDisplayContext display;
    std::unique_ptr<Opengles2RenderInterface> renderer;
    std::unique_ptr<TestTextureCanvas> canvas;
};

// Writes a software frame and a GPU frame (RGBA rows, top first) as
// <stem>-software.png and <stem>-gpu.png into a folder of the test's
// temporary folder; answers where, for the failure message.
inline std::string writeFramePair(const std::string& folderName, const std::string& stem,
                                  const std::vector<uint8_t>& software, const std::vector<uint8_t>& gpu,
                                  int32_t width, int32_t height)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / folderName;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const std::string path = (folder / stem).string();
    TestGpuDisplayContext::writePng(path + "-software.png", software, width, height);
    TestGpuDisplayContext::writePng(path + "-gpu.png", gpu, width, height);
    return path + "-software.png and " + path + "-gpu.png";
}

}  // namespace gpu_test
