/*
 * Sets up, resets and tears down a renderer's GL state. After construction, initialize asks the
 * driver for its abilities; beginRender binds a target and forces GL and the cached flags to the
 * same values. From then on the setters skip GL calls that would change nothing, so GL state
 * changed without them leaves the flags wrong. clear relies on those flags and on the dirty marks
 * beginRender sets. Textures enter a registry that releaseResources walks, both on request and
 * from the destructor.
 */
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/gpu/tessellation/TriangulationMorphShape.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"

#include "host/gl/GLFunctions.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/gpu/renderer/GpuDisplayContext.h"
#include "render/gpu/renderer/Opengles2Textures.h"
#include "render/gpu/context/TextImageCache.h"
#include "render/gpu/shapes/GlesGlyphImageCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Renderers are numbered from 1 as they are made: the owner word of their
// program keys.
uint32_t nextRendererSerial() {
    // One counter serves all renderers, so keys with equal features still differ between two of
    // them.
    static std::atomic<uint32_t> serial{0};
    return ++serial;
}

}  // namespace

Opengles2RenderInterface::Opengles2RenderInterface(GpuDisplayContext* displayContext)
    : m_displayContext(displayContext), m_gl(displayContext->gl()), m_owner(nextRendererSerial()) {
    m_gpuCache.init();
    m_gpuCache.limitBytes = kGpuCacheLimit;
    auto* shapeBuilder = new Triangulation::TriangulationShapeBuilder;
    m_shapeBuilder = shapeBuilder;
    m_morphShapeBuilder = new Triangulation::TriangulationMorphShapeBuilder(shapeBuilder);
    clearAttributeCache();
}

Opengles2RenderInterface::~Opengles2RenderInterface() {
    // Must be set before anything is released: unregisterResource and releaseResources behave
    // differently once it is on.
    m_destroying = true;
    delete m_shapeBuilder;
    m_shapeBuilder = nullptr;
    delete m_morphShapeBuilder;
    m_morphShapeBuilder = nullptr;
    releaseResources();
    delete m_glyphCache;
    m_glyphCache = nullptr;
    m_resources.clear();
    for (GLGPUGradientRamp*& ramp : m_gradientRamps) {
        delete ramp;
        ramp = nullptr;
    }
    // Vertex data still alive (held by a drawer's list or a morph's current
    // shape) outlive the renderer: they keep their names and forget us.
    while (Opengles2VertexData* data = m_liveVertexData) {
        // The head moves on before the links are cleared; otherwise the rest of the list would be
        // lost.
        m_liveVertexData = data->m_nextLive;
        data->m_renderer = nullptr;
        data->m_previousLive = nullptr;
        data->m_nextLive = nullptr;
    }
    m_liveVertexDataCount = 0;
}

// The GL context must be current, as the driver is queried here.
bool Opengles2RenderInterface::initialize() {
    m_hasFramebufferFetch = m_gl->hasExtension("GL_NV_shader_framebuffer_fetch");
    GLint maxTextureSize = 0;
    m_gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    m_maxTextureSize = maxTextureSize;
    initializeTextureFormats();
    return true;
}

void Opengles2RenderInterface::makeCurrent() { m_displayContext->makeCurrent(); }

DisplayList* Opengles2RenderInterface::viewDisplayList() {
    return m_displayContext ? m_displayContext->viewDisplayList() : nullptr;
}

// Besides the value itself, keeps the floor of its base-2 logarithm: for 20, 16 fits and 32 does
// not, so 4. Values of 1 or less give 0. The shift is done in 64 bits because for the largest
// units it reaches 2^31, which an int32_t cannot hold.
void Opengles2RenderInterface::setUnitsPerPixel(int32_t units) {
    m_unitsPerPixel = units;
    int32_t log2 = 0;
    while (units > 1 && (int64_t{1} << (log2 + 1)) <= units) {
        ++log2;
    }
    m_unitsPerPixelLog2 = units > 1 ? log2 : 0;
}

void Opengles2RenderInterface::setTargetSize(int32_t width, int32_t height) {
    m_targetWidth = width;
    m_targetHeight = height;
}

void Opengles2RenderInterface::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    m_gl->glViewport(x, y, width, height);
}

// Maps units to clip space, -1 to 1. With 20 units per pixel and a 100 x 50 viewport at 0, 0, the
// x scale is 0.001 and the offset -1, so x = 1000 lands at 0, the centre. On a screen target 50
// high, y = 0 maps to 1 (top) and y = 1000 to -1; on other targets the sign is reversed. Units,
// width and height must not be zero.
void Opengles2RenderInterface::viewTransform(float out[4]) const {
    const float units = static_cast<float>(m_unitsPerPixel);
    const auto x = static_cast<float>(m_viewport[0]);
    const auto y = static_cast<float>(m_viewport[1]);
    const auto width = static_cast<float>(m_viewport[2]);
    const auto height = static_cast<float>(m_viewport[3]);
    out[0] = 2.0f / (units * width);
    out[2] = -2.0f * x / width - 1.0f;
    if (m_target && (m_target->flags() & kCanvasScreen)) {
        out[1] = -2.0f / (units * height);
        out[3] = -2.0f * (y - static_cast<float>(m_targetHeight)) / height - 1.0f;
    } else {
        out[1] = 2.0f / (units * height);
        out[3] = -2.0f * y / height - 1.0f;
    }
}

void Opengles2RenderInterface::setDepthWrite(bool on) {
    if (m_depthWriteCache != on) {
        m_gl->glDepthMask(on ? GL_TRUE : GL_FALSE);
        m_depthWriteCache = on;
    }
}

void Opengles2RenderInterface::setDepthTest(bool on) {
    if (m_depthTestCache != on) {
        on ? m_gl->glEnable(GL_DEPTH_TEST) : m_gl->glDisable(GL_DEPTH_TEST);
        m_depthTestCache = on;
    }
}

void Opengles2RenderInterface::setStencilWrite(bool on) {
    if (m_stencilWriteCache != on) {
        m_gl->glStencilMask(on ? 0xFFFFFFFFu : 0u);
        m_stencilWriteCache = on;
    }
}

void Opengles2RenderInterface::setBlending(bool on) {
    if (m_blendEnabled != on) {
        on ? m_gl->glEnable(GL_BLEND) : m_gl->glDisable(GL_BLEND);
        m_blendEnabled = on;
    }
}

// When the target is already bound, this returns at once: the new rectangle is ignored and no
// state is reset. False tells the caller not to draw, because binding failed or nothing of the
// rectangle lies inside the target.
bool Opengles2RenderInterface::beginRender(Canvas* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    makeCurrent();
    if (target == m_target) {
        return true;
    }
    if (!setRenderTarget(target)) {
        return false;
    }
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, target->width());
    y1 = std::min(y1, target->height());
    if (x0 >= x1 || y0 >= y1) {
        setScissor(0, 0, 0, 0);
        return false;
    }
    if (target->flags() & kCanvasScreen) {
        // GL counts rows from the bottom. With height 100, rows 10 to 30 become 70 to 90; the old
        // y0 is saved because it is overwritten before y1 needs it.
        const int32_t height = target->height();
        const int32_t top = y0;
        y0 = height - y1;
        y1 = height - top;
    }
    setScissor(x0, y0, x1, y1);
    if (m_offscreenBound) {
        // Everything is drawn into the shared framebuffer; the rectangle
        // stays as the area copied back.
        m_gl->glDisable(GL_SCISSOR_TEST);
        m_scissorEnabled = false;
        m_stencilBitsSet = 0xFFFFFFFFu;
    }

    // GL is called directly here, not through the setters: they trust the cached flags, which may
    // not match GL at this point.
    m_gl->glDepthMask(GL_FALSE);
    m_depthWriteCache = false;
    m_gl->glDisable(GL_DEPTH_TEST);
    m_depthTestCache = false;
    m_gl->glStencilMask(0);
    m_stencilWriteCache = false;
    m_stencilDirty = true;
    m_depthDirty = true;
    m_gl->glDisable(GL_STENCIL_TEST);
    // The source factor GL_ONE expects colours already multiplied by their alpha.
    m_gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_gl->glDisable(GL_BLEND);
    m_blendEnabled = false;
    m_currentProgram = nullptr;
    m_blendState = -1;
    clearAttributeCache();
    return true;
}

void Opengles2RenderInterface::clear(uint32_t argb, bool clearColour, bool clearDepth, bool clearStencil) {
    GLbitfield mask = 0;
    if (clearColour) {
        const float k = 1.0f / 255.0f;
        m_gl->glClearColor(static_cast<float>((argb >> 16) & 0xFF) * k, static_cast<float>((argb >> 8) & 0xFF) * k,
                           static_cast<float>(argb & 0xFF) * k, static_cast<float>(argb >> 24) * k);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    bool depthCleared = false;
    bool stencilCleared = false;
    // Depth and stencil share one buffer: asking for either clears both
    // (each only when dirty).
    if (clearDepth || clearStencil) {
        // glClear obeys the depth mask, so writing has to be on before the call below. A second
        // request with nothing drawn to depth in between finds the mark unset and costs nothing.
        if (m_depthDirty) {
            setDepthWrite(true);
            setDepthTest(true);
            m_gl->glDepthFunc(GL_ALWAYS);
            m_gl->glClearDepthf(0.0f);
            m_depthValue = 0;
            m_depthDirty = false;
            mask |= GL_DEPTH_BUFFER_BIT;
            depthCleared = true;
        }
        if (m_stencilDirty) {
            setStencilWrite(true);
            m_gl->glClearStencil(0);
            m_stencilDirty = false;
            m_stencilBitsSet = 0;
            mask |= GL_STENCIL_BUFFER_BIT;
            stencilCleared = true;
        }
    }
    if (mask) {
        m_gl->glClear(mask);
    }
    // Writing and testing end up off, not back at the values they had before the call.
    if (depthCleared) {
        setDepthWrite(false);
        setDepthTest(false);
    }
    if (stencilCleared) {
        setStencilWrite(false);
    }
}

// Keeps a plain pointer once, however often it is registered, so a texture must unregister before
// it is destroyed.
void Opengles2RenderInterface::registerResource(IGPUTextureInterface* texture) {
    if (std::find(m_resources.begin(), m_resources.end(), texture) != m_resources.end()) {
        return;
    }
    if (m_resources.size() == m_resources.capacity()) {
        m_resources.reserve(std::max({size_t{16}, m_resources.size() + 1, 2 * m_resources.capacity()}));
    }
    m_resources.push_back(texture);
}

void Opengles2RenderInterface::unregisterResource(IGPUTextureInterface* texture) {
    const auto at = std::find(m_resources.begin(), m_resources.end(), texture);
    if (at == m_resources.end()) {
        return;
    }
    if (m_destroying) {
        // The release loop walks the registry: keep its places.
        *at = nullptr;
    } else {
        m_resources.erase(at);
    }
}

bool Opengles2RenderInterface::isResourceRegistered(IGPUTextureInterface* texture) {
    // The null test matters during destruction, when the registry holds null entries that a search
    // for null would match.
    return texture && std::find(m_resources.begin(), m_resources.end(), texture) != m_resources.end();
}

void Opengles2RenderInterface::releaseResources() {
    destroyTextImageCaches(this);
    m_gpuCache.evictAll();
    destroyOffscreen();
    // GL puts off deleting a program while it is current, so it is unbound first.
    m_gl->glUseProgram(0);
    m_currentProgram = nullptr;
    m_programs.empty();
    // From last to first; a resource may unregister itself (and, while
    // destroying, others) as it lets go.
    for (size_t i = m_resources.size(); i-- > 0;) {
        // Outside destruction, unregistering erases entries and the list can shrink by more than
        // one per step. If entry 4 of 5 takes three entries with it, two remain, so 3 and 2 are
        // skipped and the walk goes on at 1.
        if (i >= m_resources.size()) {
            continue;
        }
        if (IGPUTextureInterface* texture = m_resources[i]) {
            texture->discardTexture(m_destroying ? nullptr : this, false);
        }
    }
    if (m_destroying) {
        m_resources.clear();
    }
    // Zeroing the name lets bindFilterFramebuffer make a new framebuffer if the renderer is used
    // again.
    if (m_filterFramebuffer) {
        m_gl->glDeleteFramebuffers(1, &m_filterFramebuffer);
        m_filterFramebuffer = 0;
    }
    for (Opengles2Texture& scratch : m_scratchTextures) {
        scratch.discardTexture(this, false);
    }
    // Comes last so that names handed back during the steps above are deleted too. Names still
    // held by live vertex data are not in the pool and stay valid.
    if (!m_bufferPool.empty()) {
        m_gl->glDeleteBuffers(static_cast<GLsizei>(m_bufferPool.size()), m_bufferPool.data());
        m_bufferPool.clear();
    }
}
