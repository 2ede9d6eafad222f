// The display contexts of GPU drawing: the view draws each frame through the
// render interface into the on-screen surface over the stage's drawable,
// then presents, with the letterbox bars around a full-screen stage cleared
// in the stage colour.
//
// OpenGLES2DisplayContext holds the surface, the render interface (made on
// first request, again after a failure) and the frame presentation, and
// releases and restores every GPU object it and its registered resources
// own. OpenGLES2CompositingDisplayContext adds the canvas that stands for
// the screen, the scratch texture that framebuffer copies go into, and the
// GPU canvases it creates for cached surfaces and offscreen drawing.
//
// Construction makes no GL object: restoreResources must follow, and a
// context whose first restore fails is destroyed by its maker. Everything
// runs on the main thread with the player's GL context current.
#pragma once

#include "player/display/context/DisplayContext.h"
#include "player/display/context/GPUResourceManager.h"
#include "render/gpu/context/GLScratchTexture.h"
#include "render/gpu/renderer/GpuDisplayContext.h"

#include <cstdint>
#include <memory>

class CTEAGLSurface;
class StageGLServices;
class OpenGLES2CompositingCanvas;
class Opengles2RenderInterface;

class OpenGLES2DisplayContext : public DisplayContext, public GPUResourceManager, public GpuDisplayContext {
public:
    OpenGLES2DisplayContext(DisplayContextView* view, GpuPlayerServices* player, DisplayList* list);
    ~OpenGLES2DisplayContext() override;

    // Letterbox bars in the stage colour, then the surface resolves and
    // presents.
    void present(int32_t flags) override;
    bool isValid() override { return m_retainedBacking; }
    // A drawable whose backing is not retained loses its pixels each frame.
    bool preservesContents() const override { return m_retainedBacking; }
    // CPU canvases (flag 0x100) and video frame textures (flag 0x1000).
    Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    IGPURenderInterface* renderInterface() override;
    void invalidateRect(int32_t, int32_t, int32_t, int32_t) override {}
    // The surface's drawing framebuffer is drawn again whole each frame.
    void releaseResources() override;
    bool restoreResources() override;

    // The renderer's side.
    host::GLFunctions* gl() override;
    bool makeCurrent() override;
    bool hasSurfaceFramebuffer() override;
    uint32_t surfaceFramebuffer() override;
    bool setSurfaceFramebuffer(uint32_t framebuffer) override;
    DisplayList* viewDisplayList() override { return m_list; }
    GpuPlayerServices* playerServices() override { return m_player; }

    // Makes the context current and presents the surface.
    bool presentSurface();
    // Whether GL_EXTENSIONS lists the name as a whole word.
    bool hasGLExtension(const char* name);
    static bool needsPowerOfTwoTextures() { return false; }
    // The smallest power of two at least n (1 for n <= 1).
    static int32_t roundUpToPowerOfTwo(int32_t n);

    CTEAGLSurface* surface() const { return m_surface.get(); }
    bool retainedBacking() const { return m_retainedBacking; }
    int32_t surfaceWidth() const { return m_surfaceWidth; }
    int32_t surfaceHeight() const { return m_surfaceHeight; }
    // Keeps the services the context was made with alive as long as it.
    void keepServices(std::unique_ptr<StageGLServices> services);
    // The render interface as made, without making one.
    Opengles2RenderInterface* existingRenderInterface() const { return m_renderInterface.get(); }

    // The display list's stage colour (0xAARRGGBB) and antialiasing factor
    // (the surface's sample count).
    virtual uint32_t stageColor() const;
    virtual int32_t antialiasFactor() const;

protected:
    // Configures the surface for the display list's antialiasing factor,
    // records its retained-backing flag and clears it white.
    bool configureSurface();
    // Configures the surface and records the size on success.
    bool updateSurface(int32_t width, int32_t height);
    // The release steps below the subclass's own.
    void releaseBase();
    // Destroys the render interface and the surface (destructors).
    void destroyBase();

private:
    // Declared first, so destroyed after everything that may ask them.
    std::unique_ptr<StageGLServices> m_ownedServices;
    std::unique_ptr<CTEAGLSurface> m_surface;
    bool m_retainedBacking = false;
    int32_t m_surfaceWidth = 0;
    int32_t m_surfaceHeight = 0;
    std::unique_ptr<Opengles2RenderInterface> m_renderInterface;
    GpuPlayerServices* m_player;
    DisplayList* m_list;
};

class OpenGLES2CompositingDisplayContext : public OpenGLES2DisplayContext {
public:
    // Canvas and surface sizes in pixels; the screen canvas is made without
    // storage.
    OpenGLES2CompositingDisplayContext(DisplayContextView* view, GpuPlayerServices* player, DisplayList* list,
                                       int32_t canvasWidth, int32_t canvasHeight, int32_t surfaceWidth,
                                       int32_t surfaceHeight);
    ~OpenGLES2CompositingDisplayContext() override;

    Canvas* renderTarget() override;
    int32_t contextKind() const override { return 2; }
    bool resize(const Size& size, const Size& stageSize) override;
    // Makes the GL context current for the frame; always true.
    bool beginFrame(int32_t oversampling) override;
    // GPU canvases, then CPU canvases; video frame textures are not made
    // here (null).
    Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    void releaseResources() override;
    bool restoreResources() override;

    uint32_t scratchTexture(int32_t minWidth, int32_t minHeight, int32_t* width, int32_t* height) override;
    void setCompositingViewport(const int32_t viewport[4], bool custom) override;

    OpenGLES2CompositingCanvas* mainCanvas() const { return m_mainCanvas.get(); }
    const GLScratchTexture& scratch() const { return m_scratch; }
    bool viewportIsCustom() const { return m_viewportIsCustom; }
    const int32_t* compositingViewport() const { return m_viewport; }

private:
    GLScratchTexture m_scratch;
    std::unique_ptr<OpenGLES2CompositingCanvas> m_mainCanvas;
    bool m_viewportIsCustom = false;
    int32_t m_viewport[4] = {0, 0, 0, 0};
};
