// What the renderer asks of the display context that owns it: the GL
// function table of its context, making that context current, the drawing
// surface's framebuffer, the view's display list and the player.
#pragma once

#include <cstdint>

class DisplayList;
class IGPURenderInterface;
class GpuPlayerServices;
namespace host {
class GLFunctions;
}

class GpuDisplayContext {
public:
    GpuDisplayContext();
    virtual ~GpuDisplayContext();
    GpuDisplayContext(const GpuDisplayContext&) = delete;
    GpuDisplayContext& operator=(const GpuDisplayContext&) = delete;

    // Each context has a serial of its own, live until the context goes:
    // what it made (a canvas kept by a cached surface, say) may outlive it,
    // and then must not reach it through its address, which a later context
    // may take.
    uint64_t serial() const { return m_serial; }
    static bool isLive(uint64_t serial);

    virtual host::GLFunctions* gl() = 0;
    // Makes the context's GL context current on the calling thread.
    virtual bool makeCurrent() = 0;
    // The drawing surface's framebuffer, when the surface has one.
    virtual bool hasSurfaceFramebuffer() { return false; }
    virtual uint32_t surfaceFramebuffer() { return 0; }
    // Hands a framebuffer name to the drawing surface, which builds its
    // renderbuffers on it; false when the surface cannot.
    virtual bool setSurfaceFramebuffer(uint32_t /*framebuffer*/) { return false; }
    virtual DisplayList* viewDisplayList() { return nullptr; }
    virtual GpuPlayerServices* playerServices() { return nullptr; }
    // The render interface, made on first request; null when it cannot be.
    virtual IGPURenderInterface* renderInterface() { return nullptr; }
    // The scratch texture that receives framebuffer copies, grown to cover
    // at least minWidth x minHeight: its name (0: none could be made) and
    // its allocated size.
    virtual uint32_t scratchTexture(int32_t /*minWidth*/, int32_t /*minHeight*/, int32_t* width, int32_t* height) {
        *width = 0;
        *height = 0;
        return 0;
    }
    // The viewport a canvas drawn without the renderer set (x, y, width,
    // height in GL window coordinates), and whether it is an area of its own.
    virtual void setCompositingViewport(const int32_t /*viewport*/[4], bool /*custom*/) {}

private:
    uint64_t m_serial;
};
