/*
 * Gives the texture canvas a framebuffer and the operations around it: clearing, scrolling,
 * reading back and copying to the scratch texture. The flags decide in createStorage whether the
 * framebuffer is the drawing surface's, the canvas's own or absent. Clearing and scrolling draw
 * through the renderer between beginRender and endRender, while reading and copying call GL on
 * m_framebuffer directly. Without a live context storage creation and reading fail, but clear and
 * scroll still answer true.
 */
#include "render/gpu/context/OpenGLES2CompositingCanvas.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/context/GLES2TextureWrapper.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/renderer/GpuDisplayContext.h"
#include "render/software/BitmapKinds.h"
#include "render/software/DrawTransform.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>

#include <cstring>
#include <vector>

OpenGLES2CompositingCanvas::OpenGLES2CompositingCanvas(GpuDisplayContext* displayContext, int32_t width,
                                                       int32_t height, uint32_t flags, coreplayer::View* view)
    : OpenGLES2Canvas(displayContext, width, height, flags, view) {}

// Runs before the base destructor, while texture() still tells whether the framebuffer texture is
// shared with the base. The base then finds its texture already released.
OpenGLES2CompositingCanvas::~OpenGLES2CompositingCanvas() { OpenGLES2CompositingCanvas::releaseStorage(); }

// Tells releaseStorage that the name belongs to the drawing surface and must not be deleted here.
// It answers false once the context has gone, but then nothing is deleted anyway.
bool OpenGLES2CompositingCanvas::framebufferIsSurfaces() const {
    GpuDisplayContext* context = displayContext();
    return (flags() & kCanvasScreen) && context && context->hasSurfaceFramebuffer() &&
           m_framebuffer == context->surfaceFramebuffer();
}

// Undoes a half-built storage, so that a failed createStorage leaves no names behind and can be
// tried again.
bool OpenGLES2CompositingCanvas::failStorage() {
    releaseStorage();
    return false;
}

bool OpenGLES2CompositingCanvas::createStorage() {
    // New storage makes any earlier readback stale, so the next describePixels reads again even
    // into a bitmap that has pixels.
    m_dirty = true;
    if (!OpenGLES2Canvas::createStorage()) {
        return false;
    }
    // The base's success proves that both the context and its GL functions are there, so neither
    // is tested again.
    host::GLFunctions& gl = *displayContext()->gl();
    // Multiplying by the inverse size turns pixels into texture coordinates: in a texture 256
    // wide, pixel edge 64 becomes 0.25.
    m_invTextureWidth = 1.0f / static_cast<float>(textureWidth());
    m_invTextureHeight = 1.0f / static_cast<float>(textureHeight());
    if (flags() & kCanvasNeedsFramebuffer) {
        if (flags() & kCanvasOffscreenTarget) {
            // An offscreen target gets no framebuffer of its own; its drawing goes into the base's
            // texture through the renderer's shared framebuffer.
            m_framebufferTexture = 0;
        } else if (flags() & kCanvasScreen) {
            GpuDisplayContext* context = displayContext();
            // A surface that already has a framebuffer name lends it. When the name is still 0,
            // one is generated here and handed over for the surface to build on.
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
            // This is a second texture of the canvas's size, apart from the one the base class
            // uploads into; the framebuffer made below draws into this one.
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
            // The error check catches a refused attachment, the status check a combination the
            // driver cannot render to. On success the new framebuffer stays bound.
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
        // A blend source has no framebuffer here; the framebuffer texture is just another name for
        // the base's texture and is not owned separately.
        m_framebufferTexture = texture();
    }
    return true;
}

// Lets go of the framebuffer first, then its texture, then the base's texture. Names are deleted
// only while GL is reachable and the player is not shutting down or quitting; otherwise they are
// just forgotten.
void OpenGLES2CompositingCanvas::releaseStorage() {
    host::GLFunctions* gl = displayContext() ? displayContext()->gl() : nullptr;
    const bool deleting = gl && mayDeleteNames();
    if (m_framebuffer != 0 && !framebufferIsSurfaces()) {
        if (deleting) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
            // Detaching the texture first means the framebuffer no longer refers to it when the
            // texture is deleted below.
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
    // This has to come last because it sets texture() to 0. If both names were 7 and the base went
    // first, the comparison above would see 7 against 0 and delete the same name twice.
    OpenGLES2Canvas::releaseStorage();
}

// Writes two floats, the size of one texel across and down. Canvases without a framebuffer and
// offscreen targets derive it from the current texture size, the others use the factors stored by
// createStorage, so storage must exist first.
void OpenGLES2CompositingCanvas::texelScale(float* scale) const {
    if (m_framebuffer == 0 || (flags() & kCanvasOffscreenTarget)) {
        scale[0] = 1.0f / static_cast<float>(textureWidth());
        scale[1] = 1.0f / static_cast<float>(textureHeight());
    } else {
        scale[0] = m_scaleX;
        scale[1] = m_scaleY;
    }
}

// Puts GL's first row last whatever the canvas's own row order, unlike describePixels, which asks
// storesBottomUp().
bool OpenGLES2CompositingCanvas::readPixels(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y,
                                            int32_t width, int32_t height) {
    return readRows(destination, rowBytes, x, y, width, height, true);
}

// Copies a rectangle into 32-bit pixels. x and y go to glReadPixels unchanged, so y counts GL
// rows, not canvas rows. With no framebuffer of its own the canvas reads whichever one is bound.
// The destination must have room for height rows at rowBytes apart.
bool OpenGLES2CompositingCanvas::readRows(uint8_t* destination, int32_t rowBytes, int32_t x, int32_t y,
                                          int32_t width, int32_t height, bool bottomRowLast) {
    host::GLFunctions* gl = displayContext() ? displayContext()->gl() : nullptr;
    if (!gl || !destination || width <= 0 || height <= 0) {
        return false;
    }
    if (m_framebuffer != 0) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    }
    // Keeps GL's rows at exactly width * 4 bytes. Under an alignment of 8, a row of 3 pixels would
    // take 16 bytes instead of 12 and overrun the buffer.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t rowLength = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rows(rowLength * static_cast<size_t>(height));
    gl->glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* from = rows.data() + static_cast<size_t>(row) * rowLength;
        // GL's first row is the bottom one.
        const int32_t to_row = bottomRowLast ? height - 1 - row : row;
        // With height 3 and bottomRowLast set, GL rows 0, 1, 2 go to rows 2, 1, 0. Just width * 4
        // bytes of a row are written, so padding up to rowBytes is left alone.
        uint8_t* to = destination + static_cast<ptrdiff_t>(to_row) * rowBytes;
        for (int32_t i = 0; i < width; ++i, from += 4, to += 4) {
            // Swaps red and blue: GL's bytes 11 22 33 44 (red, green, blue, alpha) are stored as
            // 33 22 11 44.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
    return true;
}

// Answers 0 for the screen, whose framebuffer is the surface's, and for offscreen targets, which
// have none.
uint32_t OpenGLES2CompositingCanvas::ownFramebuffer() const {
    return (flags() & (kCanvasScreen | kCanvasOffscreenTarget)) ? 0 : m_framebuffer;
}

// Fills a bitmap with the canvas's pixels, reading from GL only when needed. The extent read is
// the bitmap's own, starting at (0, 0), not the canvas's.
bool OpenGLES2CompositingCanvas::describePixels(SBitmapCore* bitmap) {
    if (!bitmap) {
        return false;
    }
    // A bitmap without pixels is allocated and then read even when m_dirty is false, since it
    // holds nothing yet. One that has pixels is read again only when the canvas is dirty.
    if (!bitmap->pixels && !bitmap->externalPixels) {
        if (!bitmap->allocatePixels(kArgb32, bitmap->m_width, bitmap->m_height, nullptr, false, true)) {
            return false;
        }
        bitmap->lockBits(true);
    } else if (!m_dirty) {
        return true;
    }
    uint8_t* memory = bitmap->pixels;
    // The pointer is fetched again because ensurePixels may have set it. If it is still null,
    // readRows refuses it and this method answers false.
    if (bitmap->kind != kVideoFrame && !memory) {
        bitmap->ensurePixels();
        memory = bitmap->pixels;
    }
    // The bitmap's rows run top row first; so do those of every canvas but
    // the screen in GL.
    if (!readRows(memory, bitmap->rowBytes, 0, 0, bitmap->m_width, bitmap->m_height,
                  storesBottomUp())) {
        return false;
    }
    // Cleared only after a successful read, so a failed one is tried again at the next call.
    m_dirty = false;
    return true;
}

// The answer is true even when no renderer exists or beginRender declines, so it does not tell
// whether anything was cleared.
bool OpenGLES2CompositingCanvas::clear(uint32_t argb) {
    IGPURenderInterface* renderer = displayContext() ? displayContext()->renderInterface() : nullptr;
    if (!renderer) {
        return true;
    }
    // The renderer clears what is bound: this canvas, all of it.
    if (renderer->beginRender(this, 0, 0, width(), height())) {
        renderer->clear(argb, true, true, true);
        renderer->endRender();
    }
    return true;
}

// Copies an area of the framebuffer, or all of it for null, to the same coordinates of the scratch
// texture. The area's rows are passed to GL as they are, without flipping.
void OpenGLES2CompositingCanvas::copyToScratch(const SRECT* area) {
    GpuDisplayContext* context = displayContext();
    host::GLFunctions* gl = context ? context->gl() : nullptr;
    if (!gl) {
        return;
    }
    // glCopyTexSubImage2D reads from the bound framebuffer, so this canvas's must be bound before
    // the copy.
    if (m_framebuffer != 0) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    }
    int32_t scratchWidth = 0;
    int32_t scratchHeight = 0;
    // The scratch texture is requested at the full canvas size, not the area's, because the copy
    // keeps its position.
    const uint32_t scratch = context->scratchTexture(width(), height(), &scratchWidth, &scratchHeight);
    if (scratch == 0) {
        return;
    }
    SRECT copy = area ? *area : SRECT{0, width(), 0, height()};
    // On a canvas 100 wide, x from -5 to 20 becomes 0 to 20, while 120 to 140 becomes 120 to 100,
    // which counts as empty and skips the copy.
    copy.xmin = std::max(copy.xmin, 0);
    copy.ymin = std::max(copy.ymin, 0);
    copy.xmax = std::min(copy.xmax, width());
    copy.ymax = std::min(copy.ymax, height());
    gl->glBindTexture(GL_TEXTURE_2D, scratch);
    if (copy.xmin < copy.xmax && copy.ymin < copy.ymax) {
        gl->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, copy.xmin, copy.ymin, copy.xmin, copy.ymin, copy.xmax - copy.xmin,
                                copy.ymax - copy.ymin);
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

// Moves the block of width x height at the canvas's origin by (dx, dy). Note that height comes
// before width in the parameters. Only the destination is drawn; the answer is true on every path,
// also when nothing could be moved.
bool OpenGLES2CompositingCanvas::scroll(int32_t dx, int32_t dy, int32_t height, int32_t width) {
    const int32_t canvasWidth = this->width();
    const int32_t canvasHeight = this->height();
    SRECT source{0, width, 0, height};
    // On an 80-row canvas, a full-height block with dy = -20 has destination rows -20 to 60.
    // Clipping makes them 0 to 60 and the source rows 20 to 80, so both keep the same height.
    SRECT destination{dx, width + dx, dy, height + dy};
    // Clip the destination to the canvas on every side, moving the source
    // edge with it.
    if (destination.ymin < 0) {
        source.ymin -= destination.ymin;
        destination.ymin = 0;
    }
    if (destination.ymax > canvasHeight) {
        source.ymax -= destination.ymax - canvasHeight;
        destination.ymax = canvasHeight;
    }
    if (destination.xmin < 0) {
        source.xmin -= destination.xmin;
        destination.xmin = 0;
    }
    if (destination.xmax > canvasWidth) {
        source.xmax -= destination.xmax - canvasWidth;
        destination.xmax = canvasWidth;
    }
    // The block has moved entirely off the canvas, or was empty from the start.
    if (destination.xmin >= destination.xmax || destination.ymin >= destination.ymax) {
        return true;
    }
    GpuDisplayContext* context = displayContext();
    IGPURenderInterface* renderer = context ? context->renderInterface() : nullptr;
    if (!renderer) {
        return true;
    }
    // The source: an offscreen target's texture (drawn through the
    // renderer's shared framebuffer, so reading it while drawing is safe);
    // otherwise a copy of the framebuffer in the scratch texture, since a
    // framebuffer's own texture cannot be read while drawn into.
    uint32_t sourceTexture = 0;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    if (flags() & kCanvasOffscreenTarget) {
        sourceTexture = texture();
        sourceWidth = textureWidth();
        sourceHeight = textureHeight();
    } else if (m_framebuffer != 0) {
        const SRECT whole{0, canvasWidth, 0, canvasHeight};
        copyToScratch(&whole);
        // Asks again with the size copyToScratch used, this time to learn the texture's name and
        // its real width and height, which the wrapper needs for the fill.
        sourceTexture = context->scratchTexture(canvasWidth, canvasHeight, &sourceWidth, &sourceHeight);
    }
    // Also reached by a canvas that has no framebuffer and is not an offscreen target: there is
    // nothing to copy from.
    if (sourceTexture == 0) {
        return true;
    }
    GLES2TextureWrapper wrapper(sourceTexture, sourceWidth, sourceHeight, 4);
    GPUBitmapFillStyle fill;
    // The fill points at the local wrapper, which therefore has to live until endRender; it does
    // not own the texture, so its end deletes nothing.
    fill.bitmap = &wrapper;
    // Texel (u, v) lands at the destination pixel; a bottom-up framebuffer
    // holds canvas row r in GL row height - 1 - r.
    const auto tx = static_cast<float>(destination.xmin - source.xmin);
    if (storesBottomUp()) {
        // With 80 rows, source.ymin 20 and destination.ymin 0, the offset is 60. The top edge of
        // canvas row 20 sits at texel edge 80 - 20 = 60 and lands at 60 - 60 = 0.
        fill.setMatrix(1, 0, 0, -1, tx, static_cast<float>(canvasHeight - (source.ymin - destination.ymin)));
    } else {
        fill.setMatrix(1, 0, 0, 1, tx, static_cast<float>(destination.ymin - source.ymin));
    }
    DrawTransform transform;
    // Falls back to 1 so that the matrix never gets a zero or negative scale.
    const int32_t units = renderer->unitsPerPixel() > 0 ? renderer->unitsPerPixel() : 1;
    // The scale is in 16.16 fixed point: 1 unit per pixel gives 65536, 4 give 262144. It lets the
    // fill and the rectangle below be stated in canvas pixels.
    transform.matrix._fixed = {units * 65536, 0, 0, units * 65536};
    transform.matrix.tx = 0;
    transform.matrix.ty = 0;
    transform.matrix.form = kMatrixFormFixed;
    transform.colorTransform = kIdentityColorTransform;
    if (renderer->beginRender(this, destination.xmin, destination.ymin, destination.xmax, destination.ymax)) {
        // Blend mode 0: the moved pixels replace what was there.
        if (renderer->prepareFill(&transform, nullptr, &fill, false, 0, 0, 0, nullptr, false)) {
            renderer->fillRect(static_cast<float>(destination.xmin), static_cast<float>(destination.ymin),
                               static_cast<float>(destination.xmax), static_cast<float>(destination.ymax));
        }
        // Pairs with the successful beginRender, even when prepareFill declined and nothing was
        // drawn.
        renderer->endRender();
    }
    return true;
}

// Notes the target even without a context. When there is no renderer to do it, this also derives
// the viewport and projection from the area, or from the whole canvas for null.
void OpenGLES2CompositingCanvas::setTarget(Canvas* target, const SRECT* area) {
    m_compositingTarget = target;
    GpuDisplayContext* context = displayContext();
    if (!context) {
        return;
    }
    if (context->renderInterface()) {
        // The renderer sets the viewport when the canvas becomes its target.
        return;
    }
    const auto canvasHeight = static_cast<float>(height());
    int32_t viewport[4];
    if (area) {
        viewport[0] = area->xmin;
        // GL counts viewport rows from the bottom: on a canvas 100 high, an area of rows 10 to 40
        // starts at 100 - 40 = 60.
        viewport[1] = height() - area->ymax;
        viewport[2] = area->xmax - area->xmin;
        viewport[3] = area->ymax - area->ymin;
    } else {
        viewport[0] = 0;
        viewport[1] = 0;
        viewport[2] = width();
        viewport[3] = height();
    }
    // The projection maps canvas pixels (rows from the top) into the
    // viewport's clip space; the whole canvas when no area is given.
    if (viewport[2] > 0 && viewport[3] > 0) {
        // An empty viewport skips this step, which avoids dividing by zero and leaves the previous
        // projection in place.
        m_projectionScaleX = 2.0f / static_cast<float>(viewport[2]);
        m_projectionScaleY = -2.0f / static_cast<float>(viewport[3]);
        m_projectionOffsetX = -1.0f - static_cast<float>(viewport[0]) * m_projectionScaleX;
        // For rows 10 to 40 of 100, the viewport starts at 60 and is 30 high. The scale is -2/30
        // and the offset (60 - 100) * (-2/30) - 1 = 1.667, so row 10 maps to 1 (top) and row 40 to
        // -1 (bottom).
        m_projectionOffsetY = (static_cast<float>(viewport[1]) - canvasHeight) * m_projectionScaleY - 1.0f;
    }
    // The context is told the viewport even when GL is not reachable; the flag says whether it
    // came from an area or is the whole canvas.
    context->setCompositingViewport(viewport, area != nullptr);
    if (host::GLFunctions* gl = context->gl()) {
        gl->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
}
