// What the renderer asks of the display context that owns it: the GL
// function table of its context, making that context current, the drawing
// surface's framebuffer, the view's display list and the player.
#pragma once

#include <cstdint>

class DisplayList;
class GpuPlayerServices;
namespace host {
class GLFunctions;
}

class GpuDisplayContext {
public:
    virtual ~GpuDisplayContext() = default;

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
};
