/*
 * Connects the renderer's framebuffer to the stage drawable and shows finished frames. attachLayer
 * fetches the context and drawable from the player, makeCurrent activates the context, and
 * setFramebuffer adopts the renderer's framebuffer and has configure build its attachments;
 * present then ends each frame. The sample count decides whether the adopted name sits in
 * m_framebuffer or m_msaaFramebuffer, and a change of count moves it between them. Zero in a name
 * field means not created, and the configuration steps rely on that to know what to generate.
 */
#include "render/gpu/context/CTEAGLSurface.h"

#include "host/gl/GLContext.h"
#include "host/gl/GLDrawable.h"
#include "host/gl/GLFunctions.h"
#include "render/gpu/GpuPlayerServices.h"

std::unique_ptr<CTEAGLSurface> CTEAGLSurface::create(GpuPlayerServices* player) {
    return std::make_unique<CTEAGLSurface>(player);
}

CTEAGLSurface::CTEAGLSurface(GpuPlayerServices* player) : m_player(player) {}

host::GLFunctions* CTEAGLSurface::currentGL() const {
    if (!m_context || host::GLContext::current() != m_context) {
        return nullptr;
    }
    return m_context->functions();
}

// Succeeds even without a player, context or drawable; their absence shows later through
// hasContext, isReady and failing configuration.
bool CTEAGLSurface::attachLayer() {
    m_context = m_player ? m_player->glContext() : nullptr;
    const std::shared_ptr<host::GLDrawable> layer = m_player ? m_player->stageDrawable() : nullptr;
    // Held weakly, so the surface does not keep the drawable alive; each use locks it again and
    // isReady turns false once it is gone.
    m_layer = layer;
    if (layer) {
        layer->setOpaque(true);
        layer->setDrawableProperties({false, host::kGLColorFormatRGBA8});
    }
    return true;
}

bool CTEAGLSurface::makeCurrent() { return m_context && host::GLContext::makeCurrent(m_context); }

bool CTEAGLSurface::isReady() const {
    return !m_layer.expired() && m_framebuffer != 0 && m_renderbuffers[kColour] != 0;
}

bool CTEAGLSurface::isRetainedBacking() const {
    const std::shared_ptr<host::GLDrawable> layer = m_layer.lock();
    return layer && layer->drawableProperties().retainedBacking.value_or(false);
}

// Unbinds both targets and answers false so that error paths can return it directly.
// configureMultisample also uses it for plain unbinding on its last step.
bool CTEAGLSurface::failBound(host::GLFunctions& gl) {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return false;
}

// Expects the target framebuffer to be bound and the colour renderbuffer to be generated. On
// success the colour renderbuffer stays bound; on failure the caller still has to unbind the
// framebuffer.
bool CTEAGLSurface::attachDrawableStorage(host::GLFunctions& gl) {
    const std::shared_ptr<host::GLDrawable> layer = m_layer.lock();
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[kColour]);
    // Without a drawable there is nothing to draw into: a fault, not the
    // detaching a null drawable means to the context.
    const bool stored = layer && m_context->storageFromDrawable(GL_RENDERBUFFER, layer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[kColour]);
    if (gl.glGetError() != GL_NO_ERROR || !stored) {
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        return false;
    }
    // The drawable dictates the size, and the depth, stencil and multisampled storage made
    // afterwards must match it.
    gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &m_width);
    gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &m_height);
    return true;
}

// Also serves to rebuild at an unchanged sample count: existing names are kept and their storage
// is specified again at the drawable's present size. Before a framebuffer is adopted it just
// records the count and succeeds.
bool CTEAGLSurface::configure(int32_t /*format*/, int32_t samples) {
    if (samples < 1) {
        return false;
    }
    m_sampleCount = samples;
    host::GLFunctions* gl = currentGL();
    if (samples == 1) {
        if (m_msaaFramebuffer != 0) {
            if (!gl) {
                return false;
            }
            // The drawing framebuffer becomes the presented one; the resolve
            // target it replaces is deleted, not forgotten.
            if (m_framebuffer != 0 && m_framebuffer != m_msaaFramebuffer) {
                gl->glDeleteFramebuffers(1, &m_framebuffer);
            }
            // The renderer's own framebuffer survives the switch. If it is 7, going from 4 samples
            // to 1 moves 7 from m_msaaFramebuffer back to m_framebuffer.
            m_framebuffer = m_msaaFramebuffer;
            m_msaaFramebuffer = 0;
            // The multisampled setup generates only the colour name in m_renderbuffers. Were it
            // kept, configureSingleSample would find colour set, skip generation and be left with
            // depth and stencil names of 0.
            deleteRenderbuffers(*gl);
        }
        if (m_framebuffer == 0) {
            return true;
        }
        return gl && configureSingleSample(*gl);
    }
    if (m_msaaFramebuffer == 0) {
        if (m_framebuffer == 0) {
            return true;
        }
        if (!gl) {
            return false;
        }
        // The reverse move: framebuffer 7 becomes the multisampled drawing target, and the zeroed
        // m_framebuffer makes configureMultisample generate a new one to resolve into.
        m_msaaFramebuffer = m_framebuffer;
        m_framebuffer = 0;
        deleteRenderbuffers(*gl);
    }
    return gl && configureMultisample(*gl);
}

bool CTEAGLSurface::configureSingleSample(host::GLFunctions& gl) {
    while (gl.glGetError() != GL_NO_ERROR) {
        // Errors of earlier callers are not this configuration's.
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    if (m_renderbuffers[kColour] == 0) {
        gl.glGenRenderbuffers(3, m_renderbuffers);
        if (gl.glGetError() != GL_NO_ERROR) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
    }
    if (!attachDrawableStorage(gl)) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    // The separate form runs only if the packed one fails; it gives the same depth renderbuffer
    // new 16-bit storage and replaces the attachments.
    const bool complete = depthStencilPacked(gl) || depthStencilSeparate(gl);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return complete;
}

bool CTEAGLSurface::depthStencilPacked(host::GLFunctions& gl) {
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[kDepth]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, m_width, m_height);
    if (gl.glGetError() != GL_NO_ERROR) {
        return false;
    }
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[kDepth]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[kDepth]);
    // Storage and attachment can succeed without an error while the combination is still
    // unsupported, so completeness is checked too.
    return gl.glGetError() == GL_NO_ERROR && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool CTEAGLSurface::depthStencilSeparate(host::GLFunctions& gl) {
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[kDepth]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, m_width, m_height);
    if (gl.glGetError() != GL_NO_ERROR) {
        return false;
    }
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[kStencil]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, m_width, m_height);
    if (gl.glGetError() != GL_NO_ERROR) {
        return false;
    }
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[kDepth]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[kStencil]);
    return gl.glGetError() == GL_NO_ERROR && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Sets up two framebuffers: m_framebuffer gets just the drawable's colour, while m_msaaFramebuffer
// gets multisampled colour and depth-stencil. The drawable comes first because it supplies m_width
// and m_height for the multisampled storage.
bool CTEAGLSurface::configureMultisample(host::GLFunctions& gl) {
    while (gl.glGetError() != GL_NO_ERROR) {
        // Errors of earlier callers are not this configuration's.
    }
    if (m_framebuffer == 0) {
        gl.glGenFramebuffers(1, &m_framebuffer);
        if (gl.glGetError() != GL_NO_ERROR) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    if (m_renderbuffers[kColour] == 0) {
        gl.glGenRenderbuffers(1, &m_renderbuffers[kColour]);
        if (gl.glGetError() != GL_NO_ERROR) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
    }
    if (!attachDrawableStorage(gl)) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    if (m_msaaRenderbuffers[kColour] == 0) {
        gl.glGenRenderbuffers(3, m_msaaRenderbuffers);
        if (gl.glGetError() != GL_NO_ERROR) {
            return failBound(gl);
        }
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_msaaFramebuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_msaaRenderbuffers[kColour]);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_sampleCount, GL_RGBA8_OES, m_width, m_height);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msaaRenderbuffers[kColour]);
    if (gl.glGetError() != GL_NO_ERROR) {
        return failBound(gl);
    }
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_msaaRenderbuffers[kDepth]);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_sampleCount, GL_DEPTH24_STENCIL8_OES, m_width, m_height);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_msaaRenderbuffers[kDepth]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_msaaRenderbuffers[kDepth]);
    // Must be evaluated before the unbinding below, since the status query examines the currently
    // bound framebuffer.
    const bool complete =
        gl.glGetError() == GL_NO_ERROR && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    failBound(gl);
    return complete;
}

void CTEAGLSurface::deleteRenderbuffers(host::GLFunctions& gl) {
    if (m_renderbuffers[kColour] != 0) {
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[kColour]);
        // A null drawable releases the storage of the bound renderbuffer, so this has to happen
        // while the colour name is bound and before it is deleted.
        m_context->storageFromDrawable(GL_RENDERBUFFER, nullptr);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    // GL ignores names of 0, so partly filled groups can be passed whole.
    gl.glDeleteRenderbuffers(3, m_renderbuffers);
    m_renderbuffers[kColour] = m_renderbuffers[kDepth] = m_renderbuffers[kStencil] = 0;
    gl.glDeleteRenderbuffers(3, m_msaaRenderbuffers);
    m_msaaRenderbuffers[kColour] = m_msaaRenderbuffers[kDepth] = m_msaaRenderbuffers[kStencil] = 0;
}

// Needs the context current; otherwise it returns with all names still held. The adopted
// framebuffer is deleted along with the generated one.
void CTEAGLSurface::destroyFramebuffers() {
    host::GLFunctions* gl = currentGL();
    if (!gl) {
        return;
    }
    gl->glDeleteFramebuffers(1, &m_msaaFramebuffer);
    m_msaaFramebuffer = 0;
    gl->glDeleteFramebuffers(1, &m_framebuffer);
    m_framebuffer = 0;
    deleteRenderbuffers(*gl);
}

// Takes ownership of the name. Whatever was held before is destroyed first, so the argument must
// not be the framebuffer already in use.
bool CTEAGLSurface::setFramebuffer(uint32_t framebuffer) {
    if (m_framebuffer != 0 || m_msaaFramebuffer != 0) {
        destroyFramebuffers();
    }
    if (m_sampleCount < 2) {
        m_framebuffer = framebuffer;
    } else {
        m_msaaFramebuffer = framebuffer;
    }
    return configure(0, m_sampleCount);
}

bool CTEAGLSurface::present() {
    host::GLFunctions* gl = currentGL();
    if (!gl) {
        return false;
    }
    if (m_sampleCount < 2) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        const GLenum attachments[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        // Depth and stencil are not needed once the frame is drawn; colour is left out because it
        // is about to be shown.
        gl->glDiscardFramebufferEXT(GL_FRAMEBUFFER, 2, attachments);
    } else {
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_msaaFramebuffer);
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        gl->glResolveMultisampleFramebuffer(m_width, m_height);
        const GLenum attachments[] = {GL_STENCIL_ATTACHMENT, GL_DEPTH_ATTACHMENT, GL_COLOR_ATTACHMENT0};
        // Comes after the resolve, when the multisampled colour has been copied to m_framebuffer
        // and can be dropped as well.
        gl->glDiscardFramebufferEXT(GL_READ_FRAMEBUFFER, 3, attachments);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // The context presents whichever renderbuffer is bound, so the drawable's colour buffer must
    // be bound here.
    gl->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[kColour]);
    const bool presented = m_context->presentRenderbuffer(GL_RENDERBUFFER);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Leaves nothing bound, so the next frame has to bind drawFramebuffer() again before drawing.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return presented;
}
