// A renderer on the headless test context, initialised, with the trace on.
#pragma once

#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TestTextureCanvas.h"

#include <gtest/gtest.h>

#include <memory>

namespace gpu_test {

// Gives renderer tests a ready renderer on a small headless context, with a call trace that starts
// after set-up. SetUp skips the test when the display is not ready, and TearDown still runs then,
// so it checks again before touching GL. Canvases and renderer go while the functions they use
// still exist, and the injected faults are reset last.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
        renderer = std::make_unique<Opengles2RenderInterface>(&display);
        ASSERT_TRUE(renderer->initialize());
        renderer->setUnitsPerPixel(20);
        // Drops the calls made by initialize, so a trace index counts from the test's own first
        // call.
        gl().clearTrace();
        gl().setTracing(true);
    }
    void TearDown() override {
        if (display.ready()) {
            canvases.clear();
            renderer.reset();
            gl().setTracing(false);
            gl().clearTrace();
            gl().faults() = host::GLFunctions::Faults{};
        }
    }
    host::GLFunctions& gl() { return display.functions(); }
    TestTextureCanvas* offscreen(int32_t width, int32_t height, uint32_t flags = kCanvasOffscreenTarget) {
        canvases.push_back(std::make_unique<TestTextureCanvas>(gl(), width, height, flags));
        return canvases.back().get();
    }
    // Arguments of the index-th call of a name (from the start of the trace).
    const host::GLFunctions::Call* call(const char* name, size_t index = 0) {
        // Starting at -1 makes the first search begin at 0; index 1 then resumes just past the
        // first hit.
        ptrdiff_t at = -1;
        for (size_t i = 0; i <= index; ++i) {
            at = gl().findCall(name, static_cast<size_t>(at + 1));
            if (at < 0) {
                return nullptr;
            }
        }
        return &gl().trace()[static_cast<size_t>(at)];
    }

    // Declared first, so it is destroyed last: the renderer keeps a pointer to it.
    TestGpuDisplayContext display{64, 64};
    std::unique_ptr<Opengles2RenderInterface> renderer;
    std::vector<std::unique_ptr<TestTextureCanvas>> canvases;
};

}  // namespace gpu_test
