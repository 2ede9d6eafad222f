// A GL context for the GPU tests, without window or surface: an OpenGL ES
// context on Mesa's surfaceless EGL platform, made current on the calling
// thread, with its function table and a framebuffer object on an RGBA8
// renderbuffer of the asked size. Without a surface GL's initial viewport
// is 0 x 0, so binding the framebuffer also sets the viewport to its size.
//
// Tests skip (GTEST_SKIP) only when the surfaceless display cannot be
// initialised: ready() answers false then, with the reason in skipReason().
#pragma once

#include "host/gl/GLContext.h"
#include "host/gl/GLFunctions.h"
#include "render/gpu/renderer/GpuDisplayContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gpu_test {

// Stands in for the display context the renderer belongs to: its surface
// has no framebuffer of its own (the screen target binds framebuffer 0).
class TestGpuDisplayContext final : public GpuDisplayContext {
public:
    TestGpuDisplayContext(int32_t width, int32_t height);
    ~TestGpuDisplayContext() override;

    host::GLFunctions* gl() override { return m_gl; }
    bool makeCurrent() override { return host::GLContext::makeCurrent(m_context.get()); }
    GpuPlayerServices* playerServices() override { return players; }
    GpuPlayerServices* players = nullptr;

    bool ready() const { return m_gl != nullptr; }
    const std::string& skipReason() const { return m_skipReason; }

    host::GLContext* context() const { return m_context.get(); }
    host::GLFunctions& functions() const { return *m_gl; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    GLuint framebuffer() const { return m_framebuffer; }

    // Makes the context current and binds the framebuffer with the viewport
    // over all of it.
    void bind();
    // The framebuffer's pixels as RGBA bytes, top row first.
    std::vector<uint8_t> readPixels();
    // One pixel (x from the left, y from the top) as 0xAARRGGBB.
    uint32_t pixelAt(int32_t x, int32_t y);
    // Writes RGBA rows, top row first, as a PNG file; false on failure.
    static bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int32_t width, int32_t height);

private:
    int32_t m_width;
    int32_t m_height;
    std::shared_ptr<host::GLContext> m_context;
    host::GLFunctions* m_gl = nullptr;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffer = 0;
    std::string m_skipReason;
};

}  // namespace gpu_test
