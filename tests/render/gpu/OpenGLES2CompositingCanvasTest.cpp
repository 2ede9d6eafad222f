// The canvases the display context creates: their framebuffers (own, the
// drawing surface's for the screen, none for offscreen targets), the blend
// source of flag 0x2000, storage failures that release what was made, and
// pixels read back top row first as BGRA.
#include "render/gpu/context/OpenGLES2CompositingCanvas.h"

#include "host/gl/GLContext.h"
#include "host/gl/GLDrawable.h"
#include "host/gl/GLFunctions.h"
#include "render/gpu/context/CTEAGLSurface.h"
#include "tests/support/gpu/FakeGpuPlayerServices.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::GLFunctions;

// A display context whose drawing surface is the on-screen surface over a
// drawable, with GL from the test context.
class SurfaceDisplayContext final : public GpuDisplayContext {
public:
    // The display, surface and players are borrowed. They must outlive this context, and the
    // surface may be null.
    SurfaceDisplayContext(gpu_test::TestGpuDisplayContext& display, CTEAGLSurface* surface,
                          GpuPlayerServices* players)
        : m_display(display), m_surface(surface), m_players(players) {}
    host::GLFunctions* gl() override { return m_display.gl(); }
    bool makeCurrent() override { return m_display.makeCurrent(); }
    // With no surface the three framebuffer calls answer false, 0 and false, so a canvas sees a
    // context without a screen framebuffer rather than a null pointer.
    bool hasSurfaceFramebuffer() override { return m_surface != nullptr && m_surface->hasFramebufferSupport(); }
    uint32_t surfaceFramebuffer() override { return m_surface ? m_surface->drawFramebuffer() : 0; }
    bool setSurfaceFramebuffer(uint32_t framebuffer) override {
        return m_surface && m_surface->setFramebuffer(framebuffer);
    }
    GpuPlayerServices* playerServices() override { return m_players; }

private:
    gpu_test::TestGpuDisplayContext& m_display;
    CTEAGLSurface* m_surface;
    GpuPlayerServices* m_players;
};

class CompositingCanvasTest : public ::testing::Test {
public:
    void SetUp() override {
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
        gl = &display.functions();
        // The surface is created from the players, so their context and drawable have to be in
        // place before create and attachLayer.
        players.context = display.context();
        // The same 32 x 16 size is used for the screen canvases below.
        players.drawable = host::GLDrawable::create({32, 16});
        surface = CTEAGLSurface::create(&players);
        ASSERT_TRUE(surface->attachLayer());
        context = std::make_unique<SurfaceDisplayContext>(display, surface.get(), &players);
        isFramebuffer = reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(
            host::GLContext::procAddress("glIsFramebuffer"));
        isTexture =
            reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(host::GLContext::procAddress("glIsTexture"));
    }
    void TearDown() override {
        // After a skipped SetUp the surface is null too, so this one test guards both pointers.
        if (gl) {
            surface->destroyFramebuffers();
            gl->faults() = GLFunctions::Faults{};
            gl->setTracing(false);
            gl->clearTrace();
        }
    }

    gpu_test::TestGpuDisplayContext display{8, 8};
    gpu_test::FakeGpuPlayerServices players;
    std::unique_ptr<CTEAGLSurface> surface;
    // Declared after the surface it points to, and therefore destroyed before it.
    std::unique_ptr<SurfaceDisplayContext> context;
    GLFunctions* gl = nullptr;
    GLboolean(GL_APIENTRY* isFramebuffer)(GLuint) = nullptr;
    GLboolean(GL_APIENTRY* isTexture)(GLuint) = nullptr;
};

TEST_F(CompositingCanvasTest, EachKindOfCanvasGetsItsFramebuffer) {
    struct Case {
        const char* name;
        uint32_t flags;
        // An own framebuffer comes with a second texture to draw into, separate from the canvas's
        // texture.
        bool ownFramebuffer;
        // True when framebufferTexture() is the very name texture() returns, so that release must
        // not delete it twice.
        bool framebufferTextureIsTexture;
        bool scaleSet;
    };
    // The offscreen target shows that its flag overrides kCanvasNeedsFramebuffer: both are set,
    // and no framebuffer is made.
    const Case cases[] = {
        {"drawn into", kCanvasNeedsFramebuffer, true, false, true},
        {"offscreen target", kCanvasNeedsFramebuffer | kCanvasOffscreenTarget, false, false, true},
        {"blend source", kCanvasBlendSource, false, true, true},
        {"texture only", 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGLES2CompositingCanvas canvas(context.get(), 20, 10, c.flags);
        // The size follows from the dimensions alone, 20 * 10 pixels of 4 bytes = 800, and is
        // known before storage exists.
        EXPECT_EQ(20 * 10 * 4, canvas.byteSize());
        // Cleared first, so that the dirty state seen below can only come from createStorage.
        canvas.clearDirty();
        ASSERT_TRUE(canvas.createStorage());
        EXPECT_TRUE(canvas.isDirty());
        EXPECT_EQ(c.ownFramebuffer, canvas.framebuffer() != 0);
        EXPECT_EQ(c.ownFramebuffer || c.framebufferTextureIsTexture, canvas.framebufferTexture() != 0);
        if (c.ownFramebuffer) {
            EXPECT_EQ(GL_TRUE, isFramebuffer(canvas.framebuffer()));
            EXPECT_NE(canvas.texture(), canvas.framebufferTexture());
        }
        EXPECT_EQ(c.framebufferTextureIsTexture, canvas.framebufferTexture() == canvas.texture());
        // The scale is one over the size, 0.05 by 0.1 here, and stays 0 for a canvas that is only
        // a texture.
        EXPECT_FLOAT_EQ(c.scaleSet ? 1.0f / 20 : 0.0f, canvas.compositingScaleX());
        EXPECT_FLOAT_EQ(c.scaleSet ? 1.0f / 10 : 0.0f, canvas.compositingScaleY());
        float texel[2] = {};
        // Unlike the compositing scale, this is filled in for every kind of canvas, the
        // texture-only one included.
        canvas.texelScale(texel);
        EXPECT_FLOAT_EQ(1.0f / 20, texel[0]);
        EXPECT_FLOAT_EQ(1.0f / 10, texel[1]);
        EXPECT_EQ(0, canvas.blendKind());
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());

        // The names are copied before the release, which sets the canvas's own to 0.
        const GLuint framebuffer = canvas.framebuffer();
        const GLuint texture = canvas.texture();
        const GLuint framebufferTexture = canvas.framebufferTexture();
        gl->setTracing(true);
        gl->clearTrace();
        canvas.releaseStorage();
        // Every name once: the blend source's texture is the canvas's own.
        EXPECT_EQ(c.ownFramebuffer ? 2u : 1u, gl->countCalls("glDeleteTextures"));
        gl->setTracing(false);
        // GL answers false for name 0, so these checks also hold for the canvases that had no
        // framebuffer or second texture.
        EXPECT_EQ(GL_FALSE, isTexture(texture));
        EXPECT_EQ(GL_FALSE, isTexture(framebufferTexture));
        EXPECT_EQ(GL_FALSE, isFramebuffer(framebuffer));
        EXPECT_FALSE(canvas.hasStorage());
        EXPECT_EQ(0u, canvas.framebuffer());
        EXPECT_EQ(0u, canvas.framebufferTexture());
    }
}

TEST_F(CompositingCanvasTest, TheScreenDrawsIntoTheSurfacesFramebuffer) {
    OpenGLES2CompositingCanvas screen(context.get(), 32, 16, kCanvasScreen | kCanvasNeedsFramebuffer);
    ASSERT_TRUE(screen.createStorage());
    // The screen has no texture of its own; its pixels live in the surface's framebuffer.
    EXPECT_EQ(0u, screen.texture());
    ASSERT_NE(0u, screen.framebuffer());
    // Nothing has asked the surface to build yet in this test: making the screen's storage is what
    // gets it ready.
    EXPECT_TRUE(surface->isReady());
    EXPECT_EQ(surface->drawFramebuffer(), screen.framebuffer());
    float texel[2] = {};
    screen.texelScale(texel);
    EXPECT_FLOAT_EQ(1.0f / 32, texel[0]);

    // Releasing leaves the surface's framebuffer to the surface; restoring
    // finds it again.
    const GLuint name = screen.framebuffer();
    screen.releaseStorage();
    EXPECT_EQ(0u, screen.framebuffer());
    EXPECT_EQ(GL_TRUE, isFramebuffer(name));
    ASSERT_TRUE(screen.createStorage());
    // The surface kept its framebuffer, so the screen picks up the same name instead of making
    // another.
    EXPECT_EQ(name, screen.framebuffer());

    // With the surface's framebuffers gone a new name is made and handed over.
    screen.releaseStorage();
    // The screen is released first, so it holds no name when the surface drops its framebuffers.
    surface->destroyFramebuffers();
    ASSERT_TRUE(screen.createStorage());
    EXPECT_NE(0u, screen.framebuffer());
    EXPECT_EQ(surface->drawFramebuffer(), screen.framebuffer());
    EXPECT_TRUE(surface->isReady());

    // What is drawn there is presented.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, screen.framebuffer());
    gl->glViewport(0, 0, 32, 16);
    gl->glClearColor(0, 0, 1, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(surface->present());
    // The presented pixel is read as 0xAARRGGBB: opaque blue has 0xFF in the top and bottom bytes.
    // Pixel (31, 15) is the last of the 32 x 16 image, at the corner opposite its origin.
    EXPECT_EQ(0xFF0000FFu, players.drawable->presentedImage()->pixel(31, 15));
}

TEST_F(CompositingCanvasTest, AScreenWhoseSurfaceCannotBuildFails) {
    players.drawable.reset();
    // Attaching still succeeds with no drawable. The failure shows only when the screen asks for
    // its framebuffer.
    ASSERT_TRUE(surface->attachLayer());
    OpenGLES2CompositingCanvas screen(context.get(), 32, 16, kCanvasScreen | kCanvasNeedsFramebuffer);
    EXPECT_FALSE(screen.createStorage());
}

TEST_F(CompositingCanvasTest, FailedStorageReleasesWhatWasMade) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*inject)(GLFunctions::Faults& faults);
    };
    // The first fault appears only once a framebuffer has been put together, so there are names to
    // give back. The second is a size limit: 20 pixels of width do not fit in 16, although the
    // height of 10 does.
    const Case cases[] = {
        {"incomplete framebuffer", [](GLFunctions::Faults& f) { f.incompleteFramebuffer = true; }},
        {"largest texture too small", [](GLFunctions::Faults& f) { f.maxTextureSize = 16; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGLES2CompositingCanvas canvas(context.get(), 20, 10, kCanvasNeedsFramebuffer);
        c.inject(gl->faults());
        gl->setTracing(true);
        gl->clearTrace();
        EXPECT_FALSE(canvas.createStorage());
        // The faults are lifted before the canvas is looked at and before its destructor runs.
        gl->faults() = GLFunctions::Faults{};
        EXPECT_EQ(0u, canvas.texture());
        EXPECT_EQ(0u, canvas.framebuffer());
        EXPECT_EQ(0u, canvas.framebufferTexture());
        // Equal counts mean that whatever was generated was also deleted. They hold as well when a
        // case fails before generating anything and both are 0.
        EXPECT_EQ(gl->countCalls("glGenTextures"), gl->countCalls("glDeleteTextures"));
        EXPECT_EQ(gl->countCalls("glGenFramebuffers"), gl->countCalls("glDeleteFramebuffers"));
        // Starts at -1 so that a query which writes nothing cannot be taken for framebuffer 0.
        GLint bound = -1;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        // A failed attempt must not leave its deleted or half-built framebuffer bound for the next
        // drawing code.
        EXPECT_EQ(0, bound);
        gl->setTracing(false);
    }
}

TEST_F(CompositingCanvasTest, PixelsAreReadBackTopRowFirstAsBGRA) {
    OpenGLES2CompositingCanvas canvas(context.get(), 6, 4, kCanvasNeedsFramebuffer);
    ASSERT_TRUE(canvas.createStorage());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer());
    // The viewport does not limit glClear. The whole 6 x 4 canvas turns blue because the scissor
    // test is off at this point.
    gl->glViewport(0, 0, 6, 4);
    gl->glClearColor(0, 0, 1, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // GL's bottom row red (0x10, 0x20, 0x30) at its left pixel.
    gl->glEnable(GL_SCISSOR_TEST);
    // glClear does obey the scissor box, so the next clear colours just the one pixel at GL's (0,
    // 0).
    gl->glScissor(0, 0, 1, 1);
    // Dividing by 255 makes the 8-bit target store exactly these byte values, so they can be
    // compared without a tolerance.
    gl->glClearColor(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glDisable(GL_SCISSOR_TEST);
    // With framebuffer 0 bound, readPixels has to bind the canvas's own framebuffer to find these
    // pixels.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Destination rows wider than the area: the padding stays untouched.
    const int32_t rowBytes = 6 * 4 + 8;
    // 0xAB differs from the colour bytes drawn above, so an overwritten padding byte would show.
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * 4, 0xAB);
    ASSERT_TRUE(canvas.readPixels(pixels.data(), rowBytes, 0, 0, 6, 4));
    // GL's row 0 lands in the last destination row, 3 * 32 = 96 bytes in, because the rows are
    // flipped while being read.
    const uint8_t* bottomLeft = pixels.data() + 3 * rowBytes;
    // Blue comes first and red third, the reverse of the order in which the colour was given to
    // glClearColor.
    EXPECT_EQ(0x30, bottomLeft[0]);
    EXPECT_EQ(0x20, bottomLeft[1]);
    EXPECT_EQ(0x10, bottomLeft[2]);
    EXPECT_EQ(0xFF, bottomLeft[3]);
    const uint8_t* topLeft = pixels.data();
    // The top row holds the blue background, so its first byte is 0xFF and its third, red, is 0.
    EXPECT_EQ(0xFF, topLeft[0]);
    EXPECT_EQ(0x00, topLeft[2]);
    // Byte 24 is the first one past the six pixels of the top row.
    EXPECT_EQ(0xAB, pixels[6 * 4]);
    // An area: the 2 x 1 block at GL's (0, 0) holds the coloured pixel first.
    uint8_t area[8] = {};
    // The flip applies to the output rows only. The area itself is still given from GL's bottom
    // left, so y = 0 is the bottom row.
    ASSERT_TRUE(canvas.readPixels(area, 8, 0, 0, 2, 1));
    EXPECT_EQ(0x30, area[0]);
    // The second pixel starts at byte 4 and is background blue.
    EXPECT_EQ(0xFF, area[4]);
    // An area with no width is reported as a failure rather than as an empty success.
    EXPECT_FALSE(canvas.readPixels(area, 8, 0, 0, 0, 1));
}

}  // namespace
