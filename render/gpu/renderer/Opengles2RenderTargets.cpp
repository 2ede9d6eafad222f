// Render targets: the screen's framebuffer, framebuffer 0, or the shared
// offscreen framebuffer whose drawn rectangle is copied into the offscreen
// canvas's texture when the target finishes.
#include "host/gl/GLFunctions.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/gpu/renderer/GpuDisplayContext.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"

#include <algorithm>

namespace {

// The next power of two at or above a size (at least 2).
int32_t offscreenSideFor(int32_t size) {
    // Doubling from 2 turns 300 into 512 and leaves 256 at 256. The cap at 1 << 30 stops the
    // doubling before int32_t would overflow.
    int32_t side = 2;
    while (side < size && side < (1 << 30)) {
        side *= 2;
    }
    return side;
}

}  // namespace

// Finishes the current target before binding the next one, because finishTarget copies out of the
// framebuffer that is still bound and bindTarget would replace it. Passing null finishes the
// current target and returns false; if no target was set either, the first test returns true.
bool Opengles2RenderInterface::setRenderTarget(Canvas* target) {
    if (target == m_target) {
        return true;
    }
    if (m_target) {
        finishTarget();
    }
    // m_target is recorded only after the bind has succeeded. A failed bind leaves framebuffer 0
    // bound and no current target.
    if (target && bindTarget(target)) {
        m_target = target;
        // What is drawn from here on makes a read-back of the canvas stale.
        if (IGPUCompositing* compositing = target->compositingInterface()) {
            compositing->markDirty();
        }
        return true;
    }
    m_target = nullptr;
    return false;
}

void Opengles2RenderInterface::endRender() {
    // Offscreen drawing reaches its canvas's texture here, so a frame that ends without another
    // setRenderTarget call still gets its copy.
    finishTarget();
    m_gl->glDisable(GL_SCISSOR_TEST);
    m_scissorEnabled = false;
    m_stencilBitsSet = 0xFFFFFFFFu;
}

void Opengles2RenderInterface::setScissor(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // x1 and y1 are exclusive corners while GL takes a size: (10, 20, 110, 70) becomes origin 10,
    // 20 and 100 by 50. The corners are kept because finishTarget copies exactly this rectangle,
    // so the scissor set last decides what reaches the canvas's texture.
    m_gl->glScissor(x0, y0, x1 - x0, y1 - y0);
    m_gl->glEnable(GL_SCISSOR_TEST);
    m_scissor[0] = x0;
    m_scissor[1] = y0;
    m_scissor[2] = x1;
    m_scissor[3] = y1;
    m_scissorEnabled = true;
    // What a clear under the old scissor left says nothing about the new.
    m_stencilBitsSet = 0xFFFFFFFFu;
}

bool Opengles2RenderInterface::bindTarget(Canvas* target) {
    // Takes an error left pending by earlier GL calls, which the glGetError checks below would
    // otherwise blame on this bind.
    m_gl->glGetError();
    // The order of the cases matters: the offscreen flag wins over the screen flag, and a screen
    // canvas whose context has no surface framebuffer falls through to its own framebuffer or,
    // lacking one, to framebuffer 0.
    const uint32_t flags = target->flags();
    if (flags & kCanvasOffscreenTarget) {
        if (!ensureOffscreen(target)) {
            m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_offscreenFramebuffer);
        if (m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
            m_gl->glGetError() != GL_NO_ERROR) {
            m_target = nullptr;
            // Gives the claim made by ensureOffscreen back; otherwise each later offscreen bind
            // would be refused as if the framebuffer were still in use.
            m_offscreenBound = false;
            m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
    } else if ((flags & kCanvasScreen) && m_displayContext->hasSurfaceFramebuffer()) {
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_displayContext->surfaceFramebuffer());
        if (m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
            m_gl->glGetError() != GL_NO_ERROR) {
            m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
    } else if (const uint32_t own = target->ownFramebuffer()) {
        // A canvas with a framebuffer over its own colour texture.
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, own);
        if (m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
            m_gl->glGetError() != GL_NO_ERROR) {
            m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
    } else {
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The viewport follows the canvas, not the framebuffer, which may be larger when it is the
    // shared one. Drawing therefore fills the corner at the origin, and finishTarget can use the
    // same coordinates for source and destination.
    setViewport(0, 0, target->width(), target->height());
    setTargetSize(target->width(), target->height());
    // Depth and stencil may still hold what another canvas left in the shared buffers, so nothing
    // known about their contents carries over to the new target.
    m_stencilDirty = true;
    m_stencilBitsSet = 0xFFFFFFFFu;
    m_depthDirty = true;
    return true;
}

// Claims the shared framebuffer for one target at a time and grows it when needed; sides that are
// large enough are kept. Starting from nothing, a 300 by 20 canvas gives 512 by 32, and a
// following 100 by 200 canvas gives 512 by 256. The claim lasts until finishTarget or a failure
// clears m_offscreenBound.
bool Opengles2RenderInterface::ensureOffscreen(Canvas* target) {
    if (m_offscreenBound) {
        return false;
    }
    m_offscreenBound = true;
    const int32_t wantedWidth = std::max(target->width(), 32);
    const int32_t wantedHeight = std::max(target->height(), 32);
    if (m_offscreenWidth >= target->width() && m_offscreenHeight >= target->height() && m_offscreenFramebuffer) {
        return true;
    }
    const int32_t width = m_offscreenWidth < wantedWidth ? offscreenSideFor(wantedWidth) : m_offscreenWidth;
    const int32_t height = m_offscreenHeight < wantedHeight ? offscreenSideFor(wantedHeight) : m_offscreenHeight;
    // createOffscreen reads its size from these members, so they must be set before the call.
    m_offscreenWidth = width;
    m_offscreenHeight = height;
    if (!createOffscreen()) {
        m_offscreenBound = false;
        destroyOffscreen();
        return false;
    }
    return true;
}

// Serves both first creation and growth: names that exist are reused and only their storage is
// specified again. Expects no pending GL error, which bindTarget has seen to, since each format is
// judged by the glGetError after it.
bool Opengles2RenderInterface::createOffscreen() {
    host::GLFunctions& gl = *m_gl;
    if (!m_offscreenFramebuffer) {
        gl.glGenFramebuffers(1, &m_offscreenFramebuffer);
    }
    if (!m_colorRenderbuffer) {
        gl.glGenRenderbuffers(1, &m_colorRenderbuffer);
    }
    // Missing after a packed depth-stencil setup too, because that path deletes this buffer;
    // growth then generates it again in case separate buffers are needed.
    if (!m_stencilRenderbuffer) {
        gl.glGenRenderbuffers(1, &m_stencilRenderbuffer);
    }
    if (!m_depthRenderbuffer) {
        gl.glGenRenderbuffers(1, &m_depthRenderbuffer);
    }
    if (!m_offscreenFramebuffer || !m_colorRenderbuffer || !m_stencilRenderbuffer || !m_depthRenderbuffer) {
        return false;
    }
    const int32_t width = m_offscreenWidth;
    const int32_t height = m_offscreenHeight;
    // Leaves no framebuffer or renderbuffer bound when a step fails.
    auto fail = [&gl] {
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    };
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_offscreenFramebuffer);
    // Old attachments still have the previous size. Removing them lets the colour check below
    // judge the colour buffer alone instead of failing on mismatched dimensions.
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);

    // Colour: the first format that stores and completes the framebuffer.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    bool colourAccepted = false;
    for (const GLenum format : {static_cast<GLenum>(GL_RGBA8_OES), static_cast<GLenum>(GL_RGBA4),
                                static_cast<GLenum>(GL_RGBA)}) {
        gl.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        if (gl.glGetError() != GL_NO_ERROR) {
            continue;
        }
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderbuffer);
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            colourAccepted = true;
            break;
        }
        // Detached again so that a rejected format does not linger while the next one is tried.
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    }
    if (!colourAccepted) {
        return fail();
    }

    // Depth and stencil: packed when the driver has it, else separate
    // buffers, else the ES 3 depth-stencil attachment.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    GLenum error = gl.glGetError();
    if (error == GL_NO_ERROR) {
        // One renderbuffer serves both attachment points, so the separate stencil buffer is not
        // needed. Its name is zeroed after deletion to make the next growth generate a new one.
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
        gl.glDeleteRenderbuffers(1, &m_stencilRenderbuffer);
        m_stencilRenderbuffer = 0;
    } else {
        // Running out of memory ends the attempt, whereas another error is taken to mean that the
        // format is not supported and the next layout is tried.
        if (error == GL_OUT_OF_MEMORY) {
            return fail();
        }
        // The depth renderbuffer is still bound here, so this replaces the storage request that
        // just failed.
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        error = gl.glGetError();
        if (error == GL_OUT_OF_MEMORY) {
            return fail();
        }
        bool separate = false;
        if (error == GL_NO_ERROR) {
            gl.glBindRenderbuffer(GL_RENDERBUFFER, m_stencilRenderbuffer);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
            error = gl.glGetError();
            if (error == GL_NO_ERROR) {
                gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                             m_stencilRenderbuffer);
                gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                             m_depthRenderbuffer);
                // Drivers that cannot combine separate depth and stencil
                // buffers call the framebuffer unsupported: try the packed
                // attachment below instead of failing every bind later.
                separate = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
                if (!separate) {
                    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
                    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
                }
            } else if (error == GL_OUT_OF_MEMORY) {
                return fail();
            }
        }
        if (!separate) {
            // The attempt with separate buffers may have left the stencil renderbuffer bound, and
            // the storage call acts on whatever is bound.
            gl.glBindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_STENCIL_OES, width, height);
            if (gl.glGetError() != GL_NO_ERROR) {
                return fail();
            }
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                         m_depthRenderbuffer);
            gl.glDeleteRenderbuffers(1, &m_stencilRenderbuffer);
            m_stencilRenderbuffer = 0;
        }
    }
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void Opengles2RenderInterface::destroyOffscreen() {
    if (!m_offscreenFramebuffer) {
        return;
    }
    // GL names belong to a context, so the deletes must run with the renderer's own context
    // current.
    makeCurrent();
    m_gl->glDeleteFramebuffers(1, &m_offscreenFramebuffer);
    const GLuint renderbuffers[] = {m_colorRenderbuffer, m_stencilRenderbuffer, m_depthRenderbuffer};
    // The stencil name is 0 after a packed setup; GL ignores zeros in this list.
    m_gl->glDeleteRenderbuffers(3, renderbuffers);
    m_offscreenFramebuffer = 0;
    m_colorRenderbuffer = 0;
    m_stencilRenderbuffer = 0;
    m_depthRenderbuffer = 0;
    m_offscreenWidth = 0;
    m_offscreenHeight = 0;
}

void Opengles2RenderInterface::finishTarget() {
    if (m_offscreenBound) {
        // The offscreen framebuffer must still be bound at this point, since glCopyTexSubImage2D
        // reads from the bound framebuffer. Without a texture to bind, the drawing is dropped but
        // the claim on the framebuffer is still released.
        IGPUTextureInterface* texture = m_target ? m_target->textureInterface() : nullptr;
        if (texture && texture->bindTexture(this, 0, 0)) {
            const int32_t x0 = m_scissor[0];
            const int32_t y0 = m_scissor[1];
            // With corners (10, 20) and (110, 70) this copies 100 by 50 pixels from 10, 20 to the
            // same place in the texture; texels outside the rectangle keep their old contents.
            m_gl->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, m_scissor[2] - x0, m_scissor[3] - y0);
            texture->unbindTexture(this, 0);
        }
        m_offscreenBound = false;
    }
    m_target = nullptr;
}
