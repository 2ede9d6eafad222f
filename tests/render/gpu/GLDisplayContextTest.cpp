// The GL display contexts: restore, frames drawn through the render
// interface and presented into the stage drawable (multisampled too),
// letterbox bars in the stage colour, resize, canvas creation, the scratch
// texture, release and restore of every GL name, extension checks.
#include "render/gpu/context/OpenGLES2DisplayContext.h"

#include "host/gl/GLContext.h"
#include "host/gl/GLDrawable.h"
#include "host/gl/GLFunctions.h"
#include "render/gpu/GpuPlayerServices.h"
#include "render/gpu/context/CTEAGLSurface.h"
#include "render/gpu/context/OpenGLES2CompositingCanvas.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using host::GLFunctions;

// Hands the display context its GL context and stage drawable. Both are plain fields which the
// tests swap or clear while a context is alive, to make creation or configuration fail.
class StagePlayers final : public GpuPlayerServices {
public:
    bool isShuttingDown() const override { return false; }
    bool isQuitRequested() const override { return false; }
    int32_t currentVersion() const override { return 32; }
    host::GLContext* glContext() const override { return context; }
    std::shared_ptr<host::GLDrawable> stageDrawable() const override { return drawable; }
    // The method is const, so the counter is mutable; it lets a test tell a canvas made here from
    // one made on the GPU.
    Canvas* createCpuCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) const override {
        ++cpuCanvases;
        return new Canvas(nullptr, width, height, format, flags);
    }

    host::GLContext* context = nullptr;
    std::shared_ptr<host::GLDrawable> drawable;
    mutable int32_t cpuCanvases = 0;
};

// Returns whatever the test put into its fields. It starts windowed, so only tests that need
// letterboxing have to fill in the screen size and source rectangle.
class StageView final : public DisplayContextView {
public:
    bool isFullScreen() const override { return fullScreen; }
    void screenPixelSize(int32_t* width, int32_t* height) const override {
        *width = screenWidth;
        *height = screenHeight;
    }
    SRECT fullScreenSourceRect() const override { return source; }

    bool fullScreen = false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    SRECT source{0, 0, 0, 0};
};

// The stage colour and antialiasing factor a test sets, in place of a
// display list's.
class StageDisplayContext final : public OpenGLES2CompositingDisplayContext {
public:
    using OpenGLES2CompositingDisplayContext::OpenGLES2CompositingDisplayContext;
    // Read from the field at each call, so a test can change the colour after the context has been
    // restored.
    uint32_t stageColor() const override { return color; }
    int32_t antialiasFactor() const override { return factor; }

    uint32_t color = 0xFFFFFFFF;
    int32_t factor = 1;
};

// Members are destroyed in reverse order, so the context goes before the view and players it
// points to, and the display with its GL context goes last. Tests call make to build the context
// and frame to draw and present through it.
class GLDisplayContextTest : public ::testing::Test {
public:
    void SetUp() override {
        // After a skip gl stays null and the test body does not run, but TearDown still does,
        // which is why it checks the pointer.
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
        gl = &display.functions();
        players.context = display.context();
        // The glIs queries are looked up directly; the release test uses them to ask GL itself
        // whether a name still exists, instead of relying on the wrappers' own bookkeeping.
        isFramebuffer = reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(
            host::GLContext::procAddress("glIsFramebuffer"));
        isRenderbuffer = reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(
            host::GLContext::procAddress("glIsRenderbuffer"));
        isTexture =
            reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(host::GLContext::procAddress("glIsTexture"));
    }
    void TearDown() override {
        // The context is dropped before the faults and tracing are reset, while the display's GL
        // context is still there for its deletions. The reset keeps one test's faults from
        // reaching later GL calls.
        context.reset();
        if (gl) {
            gl->faults() = GLFunctions::Faults{};
            gl->setTracing(false);
            gl->clearTrace();
        }
    }
    // A context over a drawable of w x h, restored.
    void make(int32_t w, int32_t h, int32_t factor = 1) {
        // The drawable has to be in place before restoreResources, because the context reaches it
        // through players.
        players.drawable = host::GLDrawable::create({static_cast<float>(w), static_cast<float>(h)});
        context = std::make_unique<StageDisplayContext>(&view, &players, nullptr, w, h, w, h);
        // Set before restoring, since the surface is configured there with this sample count.
        context->factor = factor;
        ASSERT_TRUE(context->restoreResources());
    }
    // One frame: the stage filled with a colour through the renderer, then
    // present.
    void frame(uint32_t argb) {
        // The clear covers the whole screen canvas, so after present each pixel should hold argb.
        // The render must be ended before the frame is presented.
        IGPURenderInterface* renderer = context->renderInterface();
        ASSERT_NE(nullptr, renderer);
        Canvas* screen = context->renderTarget();
        ASSERT_TRUE(renderer->beginRender(screen, 0, 0, screen->width(), screen->height()));
        renderer->clear(argb, true, true, true);
        renderer->endRender();
        context->present(0);
    }
    // Gives the pixel as an ARGB word, which can be compared directly with the colour passed to
    // frame.
    uint32_t presented(int32_t x, int32_t y) { return players.drawable->presentedImage()->pixel(x, y); }

    gpu_test::TestGpuDisplayContext display{8, 8};
    StagePlayers players;
    StageView view;
    std::unique_ptr<StageDisplayContext> context;
    GLFunctions* gl = nullptr;
    GLboolean(GL_APIENTRY* isFramebuffer)(GLuint) = nullptr;
    GLboolean(GL_APIENTRY* isRenderbuffer)(GLuint) = nullptr;
    GLboolean(GL_APIENTRY* isTexture)(GLuint) = nullptr;
};

TEST_F(GLDisplayContextTest, FramesArePresentedSingleAndMultisampled) {
    for (int32_t factor : {1, 4}) {
        SCOPED_TRACE(factor);
        make(64, 48, factor);
        EXPECT_EQ(2, context->contextKind());
        EXPECT_FALSE(context->isValid());  // not retained: the view redraws all
        ASSERT_TRUE(context->renderTarget()->hasStorage());
        CTEAGLSurface* surface = context->surface();
        EXPECT_TRUE(surface->isReady());
        EXPECT_EQ(factor, surface->sampleCount());
        // The separate multisample framebuffer exists only for a factor above 1; at 1 its name is
        // 0.
        EXPECT_EQ(factor > 1, surface->msaaFramebuffer() != 0);
        EXPECT_EQ(context->surfaceFramebuffer(), surface->drawFramebuffer());
        frame(0xFF204080);
        // make creates a new drawable in each round, so the count starts again from zero.
        EXPECT_EQ(1u, players.drawable->presentCount());
        EXPECT_EQ(0xFF204080u, presented(0, 0));
        // The corner opposite to (0, 0) in a 64 x 48 image, so the frame is checked across its
        // full extent.
        EXPECT_EQ(0xFF204080u, presented(63, 47));
        // A second colour shows that present delivers the new frame and not the contents left from
        // the first.
        frame(0xFFFF0000);
        EXPECT_EQ(0xFFFF0000u, presented(31, 20));
        EXPECT_TRUE(context->beginFrame(4));
        // Drops the context before the next make replaces the drawable it was using.
        context.reset();
    }
}

TEST_F(GLDisplayContextTest, LetterboxBarsInTheStageColour) {
    struct Case {
        const char* name;
        SRECT source;
        int32_t bars;
    };
    // On a 960 x 720 screen both stages scale by 2. A height of 320 becomes 640 and leaves 80
    // rows, split into two bars of 40; a height of 360 becomes 720 and leaves none.
    const Case cases[] = {
        {"wide stage", {0, 480, 0, 320}, 2},
        {"matching stage", {0, 480, 0, 360}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.fullScreen = true;
        view.screenWidth = 960;
        view.screenHeight = 720;
        view.source = c.source;
        make(960, 720);
        // Changed after make, so the bars show the colour current at present and not one captured
        // at creation.
        context->color = 0xFF336699;
        gl->setTracing(true);
        gl->clearTrace();
        // The stage drawn in red over the viewport only.
        IGPURenderInterface* renderer = context->renderInterface();
        ASSERT_NE(nullptr, renderer);
        SRECT stage{};
        SRECT viewport{};
        SRECT bars[2] = {};
        DisplayContext::Size size{};
        ASSERT_EQ(c.bars, context->computeViewport(&stage, &viewport, bars, &size));
        // Only the viewport is rendered, which leaves the bar areas to present.
        ASSERT_TRUE(renderer->beginRender(context->renderTarget(), viewport.xmin, viewport.ymin, viewport.xmax,
                                          viewport.ymax));
        renderer->clear(0xFFFF0000, true, false, false);
        renderer->endRender();
        // Rendering the stage may set scissors as well, so the count is taken here and only what
        // present adds is compared: one scissor per bar.
        const size_t scissorsBefore = gl->countCalls("glScissor");
        context->present(0);
        EXPECT_EQ(static_cast<size_t>(c.bars), gl->countCalls("glScissor") - scissorsBefore);
        gl->setTracing(false);
        if (c.bars == 2) {
            // 960 x 640 of stage between two 40-pixel bars.
            EXPECT_EQ(0xFF336699u, presented(0, 0));
            // The samples sit on both sides of each edge: row 39 is the last of the first bar and
            // row 40 the first of the stage, then 679 is the last stage row and 680 the first of
            // the second bar.
            EXPECT_EQ(0xFF336699u, presented(959, 39));
            EXPECT_EQ(0xFFFF0000u, presented(0, 40));
            EXPECT_EQ(0xFFFF0000u, presented(959, 679));
            EXPECT_EQ(0xFF336699u, presented(0, 680));
            EXPECT_EQ(0xFF336699u, presented(959, 719));
        } else {
            EXPECT_EQ(0xFFFF0000u, presented(0, 0));
            EXPECT_EQ(0xFFFF0000u, presented(959, 719));
        }
        context.reset();
    }
}

TEST_F(GLDisplayContextTest, ResizeKeepsACanvasOfTheSameSizeButReconfigures) {
    make(64, 48);
    Canvas* before = context->renderTarget();
    gl->setTracing(true);
    gl->clearTrace();
    ASSERT_TRUE(context->resize({64, 48}, {64, 48}));
    EXPECT_EQ(before, context->renderTarget());
    // The canvas object is kept, but the surface behind it must get its storage again even though
    // the size has not changed.
    EXPECT_LT(0u, gl->countCalls("glRenderbufferStorage"));
    EXPECT_EQ(64, context->surfaceWidth());

    // The drawable gets its new size before the resize, so that the surface is configured against
    // matching bounds.
    players.drawable->setBounds({80, 60});
    ASSERT_TRUE(context->resize({80, 60}, {80, 60}));
    gl->setTracing(false);
    Canvas* after = context->renderTarget();
    EXPECT_EQ(80, after->width());
    EXPECT_EQ(60, after->height());
    EXPECT_TRUE(after->hasStorage());
    EXPECT_EQ(kCanvasScreen | kCanvasNeedsFramebuffer, after->flags());
    frame(0xFF00FF00);
    // This pixel lies outside the old 64 x 48 area, so it can only be right if the storage really
    // grew.
    EXPECT_EQ(0xFF00FF00u, presented(79, 59));

    // A surface that cannot be configured fails the resize.
    players.drawable.reset();
    // Called after the drawable is dropped, so the surface has no drawable left to configure. The
    // size is the current one, which shows that the failure does not depend on a change of size.
    context->surface()->attachLayer();
    EXPECT_FALSE(context->resize({80, 60}, {80, 60}));
}

TEST_F(GLDisplayContextTest, CanvasCreationByFlags) {
    make(32, 32);
    struct Case {
        const char* name;
        int32_t width;
        uint32_t flags;
        int32_t maxTextureSize;
        bool gpu;
        bool cpu;
    };
    // The gpu and cpu columns say which kind of canvas is expected; with both false the result
    // must be null. The 4000-pixel canvas exceeds the limit of 2048 and is refused without falling
    // back to a CPU canvas.
    const Case cases[] = {
        {"video frame of width 0", 0, kCanvasVideoTexture, 0, false, false},
        {"video frame", 16, kCanvasVideoTexture, 0, true, false},
        {"framebuffer canvas", 16, kCanvasNeedsFramebuffer, 0, true, false},
        {"blend source", 16, kCanvasBlendSource, 0, true, false},
        {"too large for the texture size", 4000, kCanvasNeedsFramebuffer, 2048, false, false},
        {"CPU canvas", 16, kCanvasCpu, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl->faults().maxTextureSize = c.maxTextureSize;
        // The counter runs on over the cases, so each one compares only its own increase.
        const int32_t cpuBefore = players.cpuCanvases;
        gl->setTracing(true);
        gl->clearTrace();
        std::unique_ptr<Canvas> canvas(context->createCanvas(c.width, 10, 8, c.flags));
        EXPECT_EQ(c.gpu || c.cpu, canvas != nullptr);
        EXPECT_EQ(c.cpu ? 1 : 0, players.cpuCanvases - cpuBefore);
        if (canvas) {
            EXPECT_EQ(c.gpu, canvas->textureInterface() != nullptr);
        }
        // Destroyed before the counts are compared. Names generated and deleted must balance, also
        // when creation was refused and there is no canvas to destroy.
        canvas.reset();
        EXPECT_EQ(gl->countCalls("glGenTextures"), gl->countCalls("glDeleteTextures"));
        EXPECT_EQ(gl->countCalls("glGenFramebuffers"), gl->countCalls("glDeleteFramebuffers"));
        gl->setTracing(false);
        gl->faults() = GLFunctions::Faults{};
    }
    // The scratch texture only grows.
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_NE(0u, context->scratchTexture(100, 50, &w, &h));
    // Each dimension keeps its maximum: 100 x 50 followed by a request for 60 x 80 gives 100 x 80,
    // so the caller has to use the returned size and not the one it asked for.
    EXPECT_NE(0u, context->scratchTexture(60, 80, &w, &h));
    EXPECT_EQ(100, w);
    EXPECT_EQ(80, h);
}

TEST_F(GLDisplayContextTest, ReleaseDeletesEveryNameAndRestoreDrawsTheSame) {
    // Four samples are used so that the multisample objects exist too. GL answers false for the
    // name 0, so without them those checks would pass with nothing released.
    make(64, 48, 4);
    frame(0xFF4080C0);
    const uint32_t before = presented(10, 10);
    std::unique_ptr<Canvas> cached(context->createCanvas(16, 16, 8, kCanvasNeedsFramebuffer));
    ASSERT_NE(nullptr, cached);
    int32_t w = 0;
    int32_t h = 0;
    const GLuint scratch = context->scratchTexture(64, 48, &w, &h);
    CTEAGLSurface* surface = context->surface();
    // The names are copied before the release, as the surface cannot be relied on to report them
    // afterwards.
    const GLuint framebuffers[] = {surface->framebuffer(), surface->msaaFramebuffer()};
    const GLuint renderbuffers[] = {surface->colourRenderbuffer(), surface->depthRenderbuffer(),
                                    surface->msaaColourRenderbuffer(), surface->msaaDepthStencilRenderbuffer()};
    IGPURenderInterface* renderer = context->renderInterface();

    context->releaseResources();
    for (GLuint name : framebuffers) {
        EXPECT_EQ(GL_FALSE, isFramebuffer(name)) << name;
    }
    for (GLuint name : renderbuffers) {
        EXPECT_EQ(GL_FALSE, isRenderbuffer(name)) << name;
    }
    EXPECT_EQ(GL_FALSE, isTexture(scratch));
    EXPECT_EQ(0u, context->scratch().name());
    EXPECT_FALSE(surface->isReady());
    // The renderer object survives the release, and the same one must come back after the restore,
    // so pointers to it stay valid across both.
    EXPECT_EQ(renderer, context->existingRenderInterface());

    ASSERT_TRUE(context->restoreResources());
    EXPECT_EQ(renderer, context->renderInterface());
    frame(0xFF4080C0);
    EXPECT_EQ(before, presented(10, 10));
    // The drawable was not replaced, so it counts the frame before the release and the one after
    // the restore.
    EXPECT_EQ(2u, players.drawable->presentCount());
}

TEST_F(GLDisplayContextTest, RenderInterfaceCreationIsRetriedAfterAFailure) {
    make(16, 16);
    context->releaseResources();
    host::GLContext* glContext = players.context;
    // Without a GL context the render interface cannot be created. The null result must not be
    // remembered, since the next call, with the context back, has to succeed.
    players.context = nullptr;
    EXPECT_EQ(nullptr, context->renderInterface());
    players.context = glContext;
    EXPECT_NE(nullptr, context->renderInterface());
}

TEST_F(GLDisplayContextTest, ExtensionsMatchWholeNamesAndPowersOfTwo) {
    make(16, 16);
    const std::string list = reinterpret_cast<const char*>(gl->glGetString(GL_EXTENSIONS));
    // The search starts one character before the end, so a single trailing space in the list is
    // not taken for the separator in front of the last name. If no space is found, the whole list
    // is one name.
    const size_t space = list.find_last_of(' ', list.size() > 1 ? list.size() - 2 : 0);
    std::string last = list.substr(space == std::string::npos ? 0 : space + 1);
    while (!last.empty() && last.back() == ' ') {
        last.pop_back();
    }
    ASSERT_FALSE(last.empty());
    EXPECT_TRUE(context->hasGLExtension(last.c_str()));
    // The name without its last character is still a substring of the list, so a plain substring
    // search would wrongly accept it.
    EXPECT_FALSE(context->hasGLExtension(last.substr(0, last.size() - 1).c_str()));
    EXPECT_FALSE(context->hasGLExtension(nullptr));
    EXPECT_FALSE(context->hasGLExtension(""));
    gl->faults().hiddenExtension = last;
    // The same name was found a moment ago; hiding it must take effect at once, so an earlier
    // answer may not be reused.
    EXPECT_FALSE(context->hasGLExtension(last.c_str()));

    EXPECT_FALSE(OpenGLES2DisplayContext::needsPowerOfTwoTextures());
    // Covers the edges: 0 goes up to 1, exact powers such as 1024 stay as they are, and one more,
    // 1025, doubles to 2048.
    const int32_t cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {640, 1024}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases) {
        EXPECT_EQ(c[1], OpenGLES2DisplayContext::roundUpToPowerOfTwo(c[0])) << c[0];
    }
}

}  // namespace
