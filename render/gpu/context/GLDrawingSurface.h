// A drawing surface: the on-screen GL target of the GPU display context.
//
// The surface binds the stage's drawable to a framebuffer with depth and
// stencil, optionally draws through a multisampled framebuffer resolved at
// present, and presents. The display context owns one surface for its life;
// the surface's GL objects come and go with the context's release and restore.
#pragma once

#include <cstdint>
#include <memory>

class GLDrawingSurface {
public:
    virtual ~GLDrawingSurface() = default;

    // Destroys the surface when there is one.
    static void destroy(std::unique_ptr<GLDrawingSurface>& surface) { surface.reset(); }

    // Takes the player's GL context and stage drawable and sets the
    // drawable's properties.
    virtual bool attachLayer() = 0;
    // (Re)builds the framebuffers for a sample count (1: none, 2 or more:
    // multisampled drawing). The format argument is not used by this surface.
    virtual bool configure(int32_t format, int32_t samples) = 0;
    // Called before drawing; nothing to do for a surface that draws into
    // framebuffers.
    virtual bool prepareToDraw() { return true; }
    // Deletes every framebuffer and renderbuffer; the sample count stays.
    virtual void destroyFramebuffers() = 0;
    virtual bool makeCurrent() = 0;
    virtual bool present() = 0;
    virtual bool isReady() const = 0;
    virtual bool hasContext() const = 0;
    virtual bool hasFramebufferSupport() const = 0;
    // Hands over a framebuffer name for the surface to build on.
    virtual bool setFramebuffer(uint32_t framebuffer) = 0;
    // The framebuffer drawing goes into.
    virtual uint32_t drawFramebuffer() const = 0;
    virtual bool isRetainedBacking() const = 0;

protected:
    GLDrawingSurface() = default;
    GLDrawingSurface(const GLDrawingSurface&) = delete;
    GLDrawingSurface& operator=(const GLDrawingSurface&) = delete;
};
