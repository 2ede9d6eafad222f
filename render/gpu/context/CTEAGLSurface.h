// The on-screen surface over the stage's GL drawable.
//
// The colour renderbuffer takes its storage from the drawable (opaque, not
// retained, RGBA8); depth and stencil come from one packed renderbuffer, or
// from a 16-bit depth and an 8-bit stencil renderbuffer when the driver has
// no packed format. With 2 or more samples drawing goes into a multisampled
// framebuffer that is resolved into the drawable's framebuffer at present.
// Attachments that need not reach memory are discarded after each frame.
//
// Renderbuffers are made and deleted in groups of three: the drawable's
// colour, depth (packed or depth only) and stencil (fallback only), and the
// multisampled colour, depth-stencil and a spare.
//
// GL calls go through the player context's function table and need that
// context current (makeCurrent); without it the GL operations fail.
#pragma once

#include "render/gpu/context/GLDrawingSurface.h"

#include <cstdint>
#include <memory>

class GpuPlayerServices;
namespace host {
class GLContext;
class GLDrawable;
class GLFunctions;
}  // namespace host

class CTEAGLSurface final : public GLDrawingSurface {
public:
    static std::unique_ptr<CTEAGLSurface> create(GpuPlayerServices* player);
    explicit CTEAGLSurface(GpuPlayerServices* player);

    bool attachLayer() override;
    bool configure(int32_t format, int32_t samples) override;
    void destroyFramebuffers() override;
    bool makeCurrent() override;
    bool present() override;
    bool isReady() const override;
    bool hasContext() const override { return m_context != nullptr; }
    bool hasFramebufferSupport() const override { return true; }
    bool setFramebuffer(uint32_t framebuffer) override;
    uint32_t drawFramebuffer() const override { return m_sampleCount < 2 ? m_framebuffer : m_msaaFramebuffer; }
    bool isRetainedBacking() const override;

    int32_t sampleCount() const { return m_sampleCount; }
    uint32_t framebuffer() const { return m_framebuffer; }
    uint32_t msaaFramebuffer() const { return m_msaaFramebuffer; }
    uint32_t colourRenderbuffer() const { return m_renderbuffers[kColour]; }
    uint32_t depthRenderbuffer() const { return m_renderbuffers[kDepth]; }
    uint32_t stencilRenderbuffer() const { return m_renderbuffers[kStencil]; }
    uint32_t msaaColourRenderbuffer() const { return m_msaaRenderbuffers[kColour]; }
    uint32_t msaaDepthStencilRenderbuffer() const { return m_msaaRenderbuffers[kDepth]; }
    // The drawable's storage size, read back after configuring.
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    static constexpr int kColour = 0;
    static constexpr int kDepth = 1;
    static constexpr int kStencil = 2;

    // The context's function table while the context is current, else null.
    host::GLFunctions* currentGL() const;
    bool configureSingleSample(host::GLFunctions& gl);
    bool configureMultisample(host::GLFunctions& gl);
    bool attachDrawableStorage(host::GLFunctions& gl);
    bool depthStencilPacked(host::GLFunctions& gl);
    bool depthStencilSeparate(host::GLFunctions& gl);
    // Detaches the drawable's storage and deletes all six renderbuffers.
    void deleteRenderbuffers(host::GLFunctions& gl);
    bool failBound(host::GLFunctions& gl);

    GpuPlayerServices* m_player;
    std::weak_ptr<host::GLDrawable> m_layer;
    host::GLContext* m_context = nullptr;
    int32_t m_sampleCount = 1;
    uint32_t m_renderbuffers[3] = {};
    uint32_t m_framebuffer = 0;
    uint32_t m_msaaRenderbuffers[3] = {};
    uint32_t m_msaaFramebuffer = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
