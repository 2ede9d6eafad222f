/*
 * Ties the stage's surface, the renderer and the canvases to one GL context and fixes the order in
 * which their GL objects are made and dropped. A restore attaches the layer, configures the
 * surface, restores the registered resources and last gives the screen canvas its storage; a
 * release drops the scratch texture and canvas storage before the base's objects. For a frame,
 * beginFrame makes the context current and present clears the bars and shows the surface. The GL
 * functions come from the player on every request and may be null, so the code that draws checks
 * them first.
 */
#include "render/gpu/context/OpenGLES2DisplayContext.h"

#include "host/gl/GLContext.h"
#include "host/gl/GLFunctions.h"
#include "player/display/list/DisplayList.h"
#include "render/gpu/GpuPlayerServices.h"
#include "render/gpu/context/CTEAGLSurface.h"
#include "render/gpu/context/OpenGLES2CompositingCanvas.h"
#include "render/gpu/context/OpenGLES2YUVTexture.h"
#include "render/gpu/context/StageGLServices.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"

// The player, list and view stay plain pointers. The player must outlive the context, because
// teardown still asks it for the GL functions.
OpenGLES2DisplayContext::OpenGLES2DisplayContext(DisplayContextView* view, GpuPlayerServices* player,
                                                 DisplayList* list)
    : DisplayContext(view), m_surface(CTEAGLSurface::create(player)), m_player(player), m_list(list) {}

OpenGLES2DisplayContext::~OpenGLES2DisplayContext() { destroyBase(); }

// The surface doubles as the "already destroyed" mark: the compositing subclass calls this from
// its own destructor and the base destructor calls it again, and the second call returns at once.
// The renderer goes first, so releaseBase finds none and continues with the framebuffers and
// registered resources while the surface can still make the context current.
void OpenGLES2DisplayContext::destroyBase() {
    if (!m_surface) {
        return;
    }
    makeCurrent();
    m_renderInterface.reset();
    releaseBase();
    m_surface.reset();
}

void OpenGLES2DisplayContext::keepServices(std::unique_ptr<StageGLServices> services) {
    m_ownedServices = std::move(services);
}

host::GLFunctions* OpenGLES2DisplayContext::gl() {
    host::GLContext* context = m_player ? m_player->glContext() : nullptr;
    return context ? context->functions() : nullptr;
}

bool OpenGLES2DisplayContext::makeCurrent() { return m_surface && m_surface->makeCurrent(); }

bool OpenGLES2DisplayContext::hasSurfaceFramebuffer() { return m_surface && m_surface->hasFramebufferSupport(); }

uint32_t OpenGLES2DisplayContext::surfaceFramebuffer() { return m_surface ? m_surface->drawFramebuffer() : 0; }

bool OpenGLES2DisplayContext::setSurfaceFramebuffer(uint32_t framebuffer) {
    return m_surface && m_surface->setFramebuffer(framebuffer);
}

bool OpenGLES2DisplayContext::presentSurface() { return makeCurrent() && m_surface->present(); }

bool OpenGLES2DisplayContext::hasGLExtension(const char* name) {
    host::GLFunctions* functions = gl();
    return functions && name && functions->hasExtension(name);
}

// For n = 100 the loop runs 1, 2, 4 and so on up to 128. The second condition stops the shift
// before it overflows, so the result never passes 2^30, even for a larger n.
int32_t OpenGLES2DisplayContext::roundUpToPowerOfTwo(int32_t n) {
    int32_t power = 1;
    while (power < n && power <= (INT32_MAX >> 1)) {
        power <<= 1;
    }
    return power;
}

IGPURenderInterface* OpenGLES2DisplayContext::renderInterface() {
    // Without a GL context there is nothing to initialise: null now, tried
    // again on the next request.
    if (!m_renderInterface && gl()) {
        makeCurrent();
        auto made = std::make_unique<Opengles2RenderInterface>(this);
        // The renderer is stored only once it has initialised. After a failure the member stays
        // null, so callers get null and the next request builds a new one.
        if (made->initialize()) {
            m_renderInterface = std::move(made);
        }
    }
    return m_renderInterface.get();
}

// The caller owns the returned canvas. The video flag is tested first and so wins over the CPU
// flag; a request with neither flag gets null.
Canvas* OpenGLES2DisplayContext::createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) {
    if (flags & kCanvasVideoTexture) {
        // A decoder's frame texture: its planes and GL textures, or none.
        auto texture = std::make_unique<OpenGLES2YUVTexture>(this, width, height, flags);
        makeCurrent();
        return texture->allocatePlanes() ? texture.release() : nullptr;
    }
    if (!(flags & kCanvasCpu) || !m_player) {
        return nullptr;
    }
    return m_player->createCpuCanvas(width, height, format, flags);
}

void OpenGLES2DisplayContext::present(int32_t) {
    SRECT stage{};
    SRECT viewport{};
    SRECT bars[2] = {};
    Size screen{0, 0};
    const int32_t count = computeViewport(&stage, &viewport, bars, &screen);
    host::GLFunctions* functions = makeCurrent() ? gl() : nullptr;
    if (count > 0 && functions) {
        const uint32_t argb = stageColor();
        int32_t screenWidth = 0;
        int32_t screenHeight = 0;
        if (view()) {
            view()->screenPixelSize(&screenWidth, &screenHeight);
        }
        // Drawing may have left another framebuffer bound, and the bars belong on the surface.
        functions->glBindFramebuffer(GL_FRAMEBUFFER, surfaceFramebuffer());
        // glClear ignores the viewport but obeys the scissor box; without the test each bar's
        // clear would wipe the whole stage.
        functions->glEnable(GL_SCISSOR_TEST);
        // Splits 0xAARRGGBB into floats: 0xFF336699 gives red 0.2, green 0.4, blue 0.6 and alpha
        // 1.
        functions->glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
                                static_cast<float>(argb >> 24) / 255.0f);
        // The bars are counted from the top; GL's rows from the bottom.
        for (int32_t i = count - 1; i >= 0; --i) {
            const SRECT& bar = bars[i];
            // On a screen 1000 pixels high, a top bar with ymin 0 and ymax 100 gets the scissor
            // origin 1000 - 100 = 900 and height 100.
            functions->glScissor(bar.xmin, screenHeight - bar.ymax, bar.xmax - bar.xmin, bar.ymax - bar.ymin);
            functions->glClear(GL_COLOR_BUFFER_BIT);
        }
        functions->glDisable(GL_SCISSOR_TEST);
    }
    // Runs with or without bars, since the frame itself still has to be shown.
    presentSurface();
}

uint32_t OpenGLES2DisplayContext::stageColor() const { return m_list ? m_list->backgroundColor : 0xFFFFFFFFu; }

int32_t OpenGLES2DisplayContext::antialiasFactor() const { return m_list ? m_list->oversampling() : 1; }

bool OpenGLES2DisplayContext::configureSurface() {
    const int32_t factor = antialiasFactor();
    if (!m_surface || !m_surface->configure(0, factor)) {
        return false;
    }
    m_retainedBacking = m_surface->isRetainedBacking();
    host::GLFunctions* functions = makeCurrent() ? gl() : nullptr;
    if (functions && m_surface->drawFramebuffer() != 0) {
        functions->glBindFramebuffer(GL_FRAMEBUFFER, m_surface->drawFramebuffer());
        // A scissor box left enabled by earlier drawing would confine the white clear to part of
        // the framebuffer.
        functions->glDisable(GL_SCISSOR_TEST);
        functions->glClearColor(1, 1, 1, 1);
        functions->glClear(GL_COLOR_BUFFER_BIT);
    }
    return true;
}

bool OpenGLES2DisplayContext::updateSurface(int32_t width, int32_t height) {
    if (!configureSurface()) {
        return false;
    }
    m_surfaceWidth = width;
    m_surfaceHeight = height;
    return true;
}

bool OpenGLES2DisplayContext::restoreResources() {
    if (!m_surface || !m_surface->attachLayer()) {
        return false;
    }
    if (!configureSurface()) {
        return false;
    }
    return GPUResourceManager::restoreResources();
}

// Not virtual, so destroyBase can run it from a destructor without reaching a subclass's release.
// GL deletes act on the current context, hence makeCurrent before each group. The renderer and
// surface objects survive, ready for restoreResources.
void OpenGLES2DisplayContext::releaseBase() {
    if (m_renderInterface) {
        makeCurrent();
        m_renderInterface->releaseResources();
    }
    if (m_surface) {
        makeCurrent();
        m_surface->destroyFramebuffers();
    }
    GPUResourceManager::releaseResources();
}

void OpenGLES2DisplayContext::releaseResources() { releaseBase(); }

OpenGLES2CompositingDisplayContext::OpenGLES2CompositingDisplayContext(DisplayContextView* view,
                                                                       GpuPlayerServices* player, DisplayList* list,
                                                                       int32_t canvasWidth, int32_t canvasHeight,
                                                                       int32_t surfaceWidth, int32_t surfaceHeight)
    : OpenGLES2DisplayContext(view, player, list),
      m_mainCanvas(std::make_unique<OpenGLES2CompositingCanvas>(this, canvasWidth, canvasHeight,
                                                                kCanvasNeedsFramebuffer | kCanvasScreen)) {
    (void)surfaceWidth;
    (void)surfaceHeight;
}

// The canvas is reset by hand because members are destroyed only after this body, when destroyBase
// has already dropped the surface.
OpenGLES2CompositingDisplayContext::~OpenGLES2CompositingDisplayContext() {
    releaseResources();
    m_mainCanvas.reset();
    destroyBase();
}

Canvas* OpenGLES2CompositingDisplayContext::renderTarget() { return m_mainCanvas.get(); }

bool OpenGLES2CompositingDisplayContext::resize(const Size& size, const Size& stageSize) {
    (void)stageSize;
    if (!updateSurface(size.width, size.height)) {
        return false;
    }
    if (!m_mainCanvas) {
        return false;
    }
    // The surface is configured again even at an unchanged size, but the canvas is replaced only
    // when its size differs. A pointer taken earlier from renderTarget is then dangling.
    if (m_mainCanvas->width() == size.width && m_mainCanvas->height() == size.height) {
        return true;
    }
    const uint32_t flags = m_mainCanvas->flags();
    m_mainCanvas.reset();
    m_mainCanvas = std::make_unique<OpenGLES2CompositingCanvas>(this, size.width, size.height, flags);
    m_mainCanvas->createStorage();
    return true;
}

bool OpenGLES2CompositingDisplayContext::beginFrame(int32_t) {
    makeCurrent();
    return true;
}

Canvas* OpenGLES2CompositingDisplayContext::createCanvas(int32_t width, int32_t height, int32_t format,
                                                         uint32_t flags) {
    // CPU and video requests go straight to the base class. A GPU canvas whose storage fails also
    // falls through to it, and gets null there because it carries neither flag.
    if (!(flags & (kCanvasCpu | kCanvasVideoTexture))) {
        auto canvas = std::make_unique<OpenGLES2CompositingCanvas>(this, width, height, flags);
        if (canvas->createStorage()) {
            return canvas.release();
        }
    }
    return OpenGLES2DisplayContext::createCanvas(width, height, format, flags);
}

void OpenGLES2CompositingDisplayContext::releaseResources() {
    makeCurrent();
    m_scratch.release(gl());
    if (m_mainCanvas) {
        m_mainCanvas->releaseStorage();
    }
    OpenGLES2DisplayContext::releaseResources();
}

bool OpenGLES2CompositingDisplayContext::restoreResources() {
    if (!OpenGLES2DisplayContext::restoreResources()) {
        return false;
    }
    // Comes last because the screen canvas draws through the surface's framebuffer, which the base
    // restore sets up.
    return m_mainCanvas && m_mainCanvas->createStorage();
}

uint32_t OpenGLES2CompositingDisplayContext::scratchTexture(int32_t minWidth, int32_t minHeight, int32_t* width,
                                                            int32_t* height) {
    host::GLFunctions* functions = gl();
    // Both sizes are written even when the name is 0. Callers should compute with the returned
    // size, not with the minimum they asked for.
    const uint32_t name = functions ? m_scratch.ensure(*functions, minWidth, minHeight) : 0;
    *width = m_scratch.width();
    *height = m_scratch.height();
    return name;
}

void OpenGLES2CompositingDisplayContext::setCompositingViewport(const int32_t viewport[4], bool custom) {
    for (int i = 0; i < 4; ++i) {
        m_viewport[i] = viewport[i];
    }
    m_viewportIsCustom = custom;
}
