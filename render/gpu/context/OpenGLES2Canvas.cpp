/*
 * Keeps a canvas's pixels in a GL texture and brings CPU drawing there through a staging buffer
 * that exists between lockPixels and unlockPixels. GL is reached through displayContext(), which
 * answers null once the context has gone; creating and binding then fail, and releasing merely
 * forgets the name. Storage has to be created before an unlock can upload or a bind can succeed.
 */
#include "render/gpu/context/OpenGLES2Canvas.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/GpuPlayerServices.h"
#include "render/gpu/renderer/GpuDisplayContext.h"

#include <algorithm>

OpenGLES2Canvas::OpenGLES2Canvas(GpuDisplayContext* displayContext, int32_t width, int32_t height, uint32_t flags,
                                 coreplayer::View* view)
    : Canvas(view, width, height, kFormat, flags),
      m_displayContext(displayContext),
      m_contextSerial(displayContext ? displayContext->serial() : 0) {}

// Liveness is looked up by serial, so the stored pointer is not followed when its context may
// already be destroyed.
GpuDisplayContext* OpenGLES2Canvas::displayContext() const {
    return m_displayContext && GpuDisplayContext::isLive(m_contextSerial) ? m_displayContext : nullptr;
}

// A destructor does not dispatch to derived overrides, so the call names this class's version; a
// derived class releases its own part in its own destructor.
OpenGLES2Canvas::~OpenGLES2Canvas() { OpenGLES2Canvas::releaseStorage(); }

bool OpenGLES2Canvas::hasStorage() const { return (flags() & kCanvasScreen) != 0 || m_texture != 0; }

// Answers true when there is no context or player to ask, so callers test for GL separately.
bool OpenGLES2Canvas::mayDeleteNames() const {
    GpuDisplayContext* context = displayContext();
    GpuPlayerServices* player = context ? context->playerServices() : nullptr;
    return !player || (!player->isShuttingDown() && !player->isQuitRequested());
}

bool OpenGLES2Canvas::createStorage() {
    GpuDisplayContext* context = displayContext();
    host::GLFunctions* gl = context ? context->gl() : nullptr;
    if (!gl || Canvas::width() <= 0 || Canvas::height() <= 0) {
        return false;
    }
    if (flags() & kCanvasOffscreenTarget) {
        setPixelMemory(nullptr, 0);
    }
    GLint maxSize = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The larger side decides: with a limit of 4096, a 5000 x 100 canvas is refused. Starting
    // maxSize at 0 refuses every canvas if the query writes nothing.
    if (maxSize < std::max(Canvas::width(), Canvas::height())) {
        return false;
    }
    m_textureWidth = Canvas::width();
    m_textureHeight = Canvas::height();
    if (flags() & kCanvasScreen) {
        return true;
    }
    if (m_texture != 0) {
        // Storage made again without a release in between: the old texture
        // goes rather than leaks.
        OpenGLES2Canvas::releaseStorage();
        m_textureWidth = Canvas::width();
        m_textureHeight = Canvas::height();
    }
    gl->glGenTextures(1, &m_texture);
    if (m_texture == 0) {
        return false;
    }
    gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    const GLenum type = (flags() & kCanvasTexture4444) ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE;
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_textureWidth, m_textureHeight, 0, GL_RGBA, type, pixelMemory());
    // The default minification filter expects mipmaps, which this texture lacks, and OpenGL ES 2
    // samples sizes that are not powers of two only with clamped edges.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return gl->glGetError() == GL_NO_ERROR;
}

void OpenGLES2Canvas::releaseStorage() {
    if (m_texture == 0) {
        return;
    }
    GpuDisplayContext* context = displayContext();
    host::GLFunctions* gl = context ? context->gl() : nullptr;
    if (gl && mayDeleteNames()) {
        gl->glDeleteTextures(1, &m_texture);
    }
    // The name is dropped even when it could not be deleted, so a repeated release does nothing.
    m_texture = 0;
}

// Success does not promise memory: a screen canvas or offscreen target locks with a null pixel
// pointer. For the others lockedArea() must already hold the area to draw.
bool OpenGLES2Canvas::lockPixels() {
    if (flags() & (kCanvasScreen | kCanvasOffscreenTarget)) {
        setPixelMemory(nullptr, 0);
        return true;
    }
    const SRECT& area = lockedArea();
    // For x 10 to 30 and y 5 to 15, a row takes 80 bytes and the buffer 800. The origin lies 40 +
    // 400 bytes before the buffer, so pixel (10, 5) falls on its first byte.
    const int32_t rowBytes = (area.xmax - area.xmin) * 4;
    const size_t rows = static_cast<size_t>(area.ymax - area.ymin);
    m_staging.reset(new uint8_t[rows * static_cast<size_t>(rowBytes)]);
    // The pixel (x, y) of the canvas sits at pixels + y * rowBytes + 4 * x
    // for every (x, y) inside the locked area.
    const uintptr_t origin = reinterpret_cast<uintptr_t>(m_staging.get()) - uintptr_t{4} * area.xmin -
                             static_cast<uintptr_t>(area.ymin) * static_cast<uintptr_t>(rowBytes);
    setPixelMemory(reinterpret_cast<uint8_t*>(origin), rowBytes);
    return true;
}

// Without a staging buffer there is nothing to do, which covers the lock kinds without memory and
// a second unlock. Discarding skips the upload, so the texture keeps its earlier content.
void OpenGLES2Canvas::unlockPixels(bool discard) {
    if (!m_staging) {
        return;
    }
    GpuDisplayContext* context = displayContext();
    host::GLFunctions* gl = context ? context->gl() : nullptr;
    if (!discard && gl && m_texture != 0) {
        const SRECT& area = lockedArea();
        gl->glBindTexture(GL_TEXTURE_2D, m_texture);
        // Staging rows follow each other at width * 4 bytes, which fits GL's default unpack
        // alignment of 4.
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, area.xmin, area.ymin, area.xmax - area.xmin, area.ymax - area.ymin,
                            GL_RGBA, GL_UNSIGNED_BYTE, m_staging.get());
    }
    m_staging.reset();
    setPixelMemory(nullptr, 0);
}

bool OpenGLES2Canvas::bindTexture(IGPURenderInterface*, int32_t unit, int32_t) {
    GpuDisplayContext* context = displayContext();
    host::GLFunctions* gl = context ? context->gl() : nullptr;
    if (m_texture == 0 || !gl) {
        return false;
    }
    gl->glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    return true;
}

void OpenGLES2Canvas::unbindTexture(IGPURenderInterface*, int32_t unit) {
    GpuDisplayContext* context = displayContext();
    host::GLFunctions* gl = context ? context->gl() : nullptr;
    if (!gl) {
        return;
    }
    gl->glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

void OpenGLES2Canvas::discardTexture(IGPURenderInterface* renderInterface, bool) {
    if (!renderInterface) {
        releaseStorage();
    }
}

// Compares with the size noted by the last createStorage. Before the first one that size is 0 x 0,
// so a canvas with any extent gets the flag.
uint32_t OpenGLES2Canvas::textureFormatFlags(IGPURenderInterface*) {
    return m_textureWidth != Canvas::width() || m_textureHeight != Canvas::height() ? kTextureSizeDiffers : 0;
}
