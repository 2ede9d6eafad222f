#include "render/gpu/context/OpenGLES2CompositingCanvas.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/renderer/GpuDisplayContext.h"

#include <cstring>
#include <vector>

OpenGLES2CompositingCanvas::OpenGLES2CompositingCanvas(GpuDisplayContext* displayContext, int32_t width,
                                                       int32_t height, uint32_t flags, coreplayer::View* view)
    : OpenGLES2Canvas(displayContext, width, height, flags, view) {}

OpenGLES2CompositingCanvas::~OpenGLES2CompositingCanvas() { OpenGLES2CompositingCanvas::releaseStorage(); }

bool OpenGLES2CompositingCanvas::framebufferIsSurfaces() const {
    GpuDisplayContext* context = displayContext();
    return (flags() & kCanvasScreen) && context && context->hasSurfaceFramebuffer() &&
           m_framebuffer == context->surfaceFramebuffer();
}

bool OpenGLES2CompositingCanvas::failStorage() {
    releaseStorage();
    return false;
}

bool OpenGLES2CompositingCanvas::createStorage() {
    m_dirty = true;
    if (!OpenGLES2Canvas::createStorage()) {
        return false;
    }
    host::GLFunctions& gl = *displayContext()->gl();
    m_invTextureWidth = 1.0f / static_cast<float>(textureWidth());
    m_invTextureHeight = 1.0f / static_cast<float>(textureHeight());
    if (flags() & kCanvasNeedsFramebuffer) {
        if (flags() & kCanvasOffscreenTarget) {
            m_framebufferTexture = 0;
        } else if (flags() & kCanvasScreen) {
            GpuDisplayContext* context = displayContext();
            if (context->hasSurfaceFramebuffer()) {
                m_framebuffer = context->surfaceFramebuffer();
                if (m_framebuffer == 0) {
                    gl.glGenFramebuffers(1, &m_framebuffer);
                    if (m_framebuffer == 0) {
                        return false;
                    }
                    // The surface owns the name from here on; a surface that
                    // cannot build on it leaves the screen undrawable.
                    if (!context->setSurfaceFramebuffer(m_framebuffer)) {
                        return false;
                    }
                }
            }
        } else {
            gl.glGenTextures(1, &m_framebufferTexture);
            if (m_framebufferTexture == 0) {
                return failStorage();
            }
            gl.glBindTexture(GL_TEXTURE_2D, m_framebufferTexture);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth(), textureHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            nullptr);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl.glBindTexture(GL_TEXTURE_2D, 0);
            if (gl.glGetError() != GL_NO_ERROR) {
                return failStorage();
            }
            gl.glGenFramebuffers(1, &m_framebuffer);
            if (m_framebuffer == 0) {
                return failStorage();
            }
            gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_framebufferTexture, 0);
            if (gl.glGetError() != GL_NO_ERROR ||
                gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
                return failStorage();
            }
        }
        m_scaleX = 1.0f / static_cast<float>(textureWidth());
        m_scaleY = 1.0f / static_cast<float>(textureHeight());
        return true;
    }
    if (flags() & kCanvasBlendSource) {
        m_scaleX = m_invTextureWidth;
        m_scaleY = m_invTextureHeight;
        m_framebufferTexture = texture();
    }
    return true;
}

void OpenGLES2CompositingCanvas::releaseStorage() {
    host::GLFunctions* gl = displayContext() ? displayContext()->gl() : nullptr;
    const bool deleting = gl && mayDeleteNames();
    if (m_framebuffer != 0 && !framebufferIsSurfaces()) {
        if (deleting) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
            gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl->glDeleteFramebuffers(1, &m_framebuffer);
        }
    }
    m_framebuffer = 0;
    // With flag 0x2000 the framebuffer texture is the canvas texture, which
    // the texture canvas's release deletes.
    if (m_framebufferTexture != 0 && m_framebufferTexture != texture()) {
        if (deleting) {
            gl->glDeleteTextures(1, &m_framebufferTexture);
        }
    }
    m_framebufferTexture = 0;
    OpenGLES2Canvas::releaseStorage();
}

void OpenGLES2CompositingCanvas::texelScale(float* scale) const {
    if (m_framebuffer == 0 || (flags() & kCanvasOffscreenTarget)) {
        scale[0] = 1.0f / static_cast<float>(textureWidth());
        scale[1] = 1.0f / static_cast<float>(textureHeight());
    } else {
        scale[0] = m_scaleX;
        scale[1] = m_scaleY;
    }
}

bool OpenGLES2CompositingCanvas::readPixels(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y,
                                            int32_t width, int32_t height) {
    host::GLFunctions* gl = displayContext() ? displayContext()->gl() : nullptr;
    if (!gl || !destination || width <= 0 || height <= 0) {
        return false;
    }
    if (m_framebuffer != 0) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    }
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t rowLength = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rows(rowLength * static_cast<size_t>(height));
    gl->glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's first row is the bottom one: it goes to the last destination row.
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* from = rows.data() + static_cast<size_t>(row) * rowLength;
        uint8_t* to = destination + static_cast<ptrdiff_t>(height - 1 - row) * rowBytes;
        for (int32_t i = 0; i < width; ++i, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
    return true;
}
