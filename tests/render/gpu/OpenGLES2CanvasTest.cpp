// Texture-backed GPU canvases: storage made and refused, areas locked into a
// staging buffer and uploaded at unlock, 4-4-4-4 texels, the texture bound
// for the renderer, and names deleted or forgotten on release.
#include "render/gpu/context/OpenGLES2Canvas.h"

#include "host/gl/GLContext.h"
#include "host/gl/GLFunctions.h"
#include "tests/support/gpu/FakeGpuPlayerServices.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/gpu/TraceOnlyDisplayContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using host::GLFunctions;

// Each test gets its own display, players and GL table. Canvases are locals of the test bodies, so
// they are destroyed while the display they were given still exists.
class GLES2CanvasTest : public ::testing::Test {
public:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once. The test body is then not run, but TearDown still
        // is, and it finds gl null.
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
        display.players = &players;
        gl = &display.functions();
        // glIsTexture is looked up by name and called through this plain pointer, not through the
        // gl table whose calls the tests trace and count.
        isTexture =
            reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(host::GLContext::procAddress("glIsTexture"));
        ASSERT_NE(nullptr, isTexture);
    }
    void TearDown() override {
        // A null gl means SetUp skipped and there is nothing to undo. Otherwise faults and tracing
        // are reset here, which also covers a test that an ASSERT ended early.
        if (gl) {
            gl->faults() = GLFunctions::Faults{};
            gl->setTracing(false);
            gl->clearTrace();
        }
    }

    // The texture's pixels as RGBA bytes, GL's bottom row first.
    std::vector<uint8_t> readTexture(const OpenGLES2Canvas& canvas) {
        GLuint reader = 0;
        // OpenGL ES 2 has no call that reads a texture directly, so the texture is attached to a
        // temporary framebuffer and read through that.
        gl->glGenFramebuffers(1, &reader);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, reader);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, canvas.texture(), 0);
        std::vector<uint8_t> rgba(static_cast<size_t>(canvas.width()) * canvas.height() * 4);
        // Reading from an incomplete framebuffer is a GL error and would leave the vector's zeros
        // in place, which could pass for black pixels. This check tells the two apart.
        EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl->glCheckFramebufferStatus(GL_FRAMEBUFFER));
        gl->glReadPixels(0, 0, canvas.width(), canvas.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffers(1, &reader);
        return rgba;
    }

    // Fills the locked area of the canvas with one RGBA colour through its
    // pixels, in canvas coordinates.
    static void fillLocked(OpenGLES2Canvas& canvas, const uint8_t rgba[4]) {
        // The area is half open: xmax and ymax are one past the last pixel written.
        const SRECT& area = canvas.lockedArea();
        for (int32_t y = area.ymin; y < area.ymax; ++y) {
            for (int32_t x = area.xmin; x < area.xmax; ++x) {
                // pixels() is addressed from the canvas's origin, not from the corner of the
                // locked area. For x 10 to 20, y 5 to 15 and 40 bytes a row, the first pixel goes
                // to offset 5 * 40 + 4 * 10 = 240 and the last to 14 * 40 + 4 * 19 = 636, which
                // spans just the 400 bytes of a 10 x 10 area.
                std::memcpy(canvas.pixels() + y * canvas.rowBytes() + 4 * x, rgba, 4);
            }
        }
    }

    gpu_test::TestGpuDisplayContext display{8, 8};
    gpu_test::FakeGpuPlayerServices players;
    GLFunctions* gl = nullptr;
    GLboolean(GL_APIENTRY* isTexture)(GLuint) = nullptr;
};

TEST_F(GLES2CanvasTest, StorageIsMadeOrRefused) {
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        uint32_t flags;
        // Zero injects no limit: the 64 x 32 cases succeed with it.
        GLint maxTextureSize;
        // Success and having a texture are separate answers, because the screen canvas reports
        // storage without owning a texture name.
        bool made;
        bool texture;
    };
    const Case cases[] = {
        {"plain canvas", 64, 32, 0, 0, true, true},
        {"offscreen target", 64, 32, kCanvasOffscreenTarget, 0, true, true},
        {"4-4-4-4 texels", 16, 16, kCanvasTexture4444, 0, true, true},
        {"the screen has no texture", 64, 32, kCanvasScreen | kCanvasNeedsFramebuffer, 0, true, false},
        {"wider than the largest texture", 4000, 10, 0, 2048, false, false},
        {"taller than the largest texture", 10, 2049, kCanvasOffscreenTarget, 2048, false, false},
        {"exactly the largest texture", 2048, 1, 0, 2048, true, true},
        {"empty", 0, 10, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, so a limit of 2048 does not carry over into the next one.
        gl->faults().maxTextureSize = c.maxTextureSize;
        gl->setTracing(true);
        gl->clearTrace();
        OpenGLES2Canvas canvas(&display, c.width, c.height, c.flags);
        // Construction only records the arguments. A canvas that is never given storage therefore
        // has no GL names to release.
        EXPECT_EQ(0u, gl->trace().size()) << "no GL object before createStorage";
        EXPECT_EQ(c.made, canvas.createStorage());
        EXPECT_EQ(c.texture, canvas.texture() != 0);
        EXPECT_EQ(c.made, canvas.hasStorage());
        if (!c.made) {
            // An impossible size is refused before a name is generated, so the failure path has no
            // texture to give back.
            EXPECT_EQ(0u, gl->countCalls("glGenTextures"));
        }
        if (c.texture) {
            EXPECT_EQ(c.width, canvas.textureWidth());
            EXPECT_EQ(0u, canvas.textureFormatFlags(nullptr));
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
        }
        // The reported format is the same for every case, including 4-4-4-4 texels and canvases
        // whose storage was refused.
        EXPECT_EQ(OpenGLES2Canvas::kFormat, canvas.pixelFormat());
        // The call goes through the Canvas base, and the canvas answers with itself even when it
        // holds no texture. A non-null interface is thus no proof of a texture.
        EXPECT_EQ(&canvas, static_cast<Canvas&>(canvas).textureInterface());
    }
}

TEST_F(GLES2CanvasTest, ALockedAreaIsUploadedAtUnlock) {
    OpenGLES2Canvas canvas(&display, 64, 64, 0);
    ASSERT_TRUE(canvas.createStorage());
    // Alpha is zero as well, so both the red and the alpha byte tell the filled area from the rest
    // later on.
    const uint8_t black[4] = {0, 0, 0, 0};
    // A null area locks the whole canvas. This first upload gives every texel a known value before
    // the partial one.
    ASSERT_TRUE(canvas.lock(nullptr));
    fillLocked(canvas, black);
    canvas.unlock(false);

    // SRECT lists xmin, xmax, ymin, ymax: columns 10 to 19 and rows 5 to 14.
    const SRECT area{10, 20, 5, 15};
    ASSERT_TRUE(canvas.lock(&area));
    // The staging rows are as wide as the area, 10 pixels of 4 bytes, and not the canvas's 64 * 4
    // = 256.
    EXPECT_EQ(40, canvas.rowBytes());
    const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
    fillLocked(canvas, red);
    gl->setTracing(true);
    gl->clearTrace();
    canvas.unlock(false);
    // Unlocking clears the pointer and the row size, so a pointer taken during the lock must not
    // be used afterwards.
    EXPECT_EQ(nullptr, canvas.pixels());
    EXPECT_EQ(0, canvas.rowBytes());
    const ptrdiff_t upload = gl->findCall("glTexSubImage2D");
    // A negative index means the call was not found, so this has to stop the test before the trace
    // is indexed with it.
    ASSERT_GE(upload, 0);
    const GLFunctions::Call& call = gl->trace()[upload];
    // Arguments 0 and 1 are the target and level; 2 to 5 are the x offset, y offset, width and
    // height.
    EXPECT_EQ(10, call.arguments[2]);
    EXPECT_EQ(5, call.arguments[3]);
    EXPECT_EQ(10, call.arguments[4]);
    EXPECT_EQ(10, call.arguments[5]);
    gl->setTracing(false);

    const std::vector<uint8_t> pixels = readTexture(canvas);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            // Canvas row y is compared with GL row y: the upload does not flip, so canvas row 0 is
            // the texture's bottom row in GL's terms.
            const uint8_t* at = pixels.data() + (y * 64 + x) * 4;
            ASSERT_EQ(inside ? 0xFF : 0, at[0]) << x << ", " << y;
            ASSERT_EQ(inside ? 0xFF : 0, at[3]) << x << ", " << y;
        }
    }

    // A discarded lock uploads nothing.
    const uint8_t blue[4] = {0, 0, 0xFF, 0xFF};
    ASSERT_TRUE(canvas.lock(&area));
    fillLocked(canvas, blue);
    gl->setTracing(true);
    gl->clearTrace();
    canvas.unlock(true);
    EXPECT_EQ(0u, gl->countCalls("glTexSubImage2D"));
    // The red byte of pixel (10, 5) is still 0xFF from the earlier upload; the blue fill would
    // have made it 0.
    EXPECT_EQ(0xFF, readTexture(canvas)[(5 * 64 + 10) * 4]);
}

TEST_F(GLES2CanvasTest, TargetsWithoutCpuPixelsLockWithoutMemory) {
    for (uint32_t flags : {uint32_t{kCanvasScreen | kCanvasNeedsFramebuffer}, uint32_t{kCanvasOffscreenTarget}}) {
        SCOPED_TRACE(flags);
        OpenGLES2Canvas canvas(&display, 32, 32, flags);
        ASSERT_TRUE(canvas.createStorage());
        ASSERT_TRUE(canvas.lock(nullptr));
        // A successful lock does not promise memory here. Code that writes pixels must test the
        // pointer, not just the result of lock.
        EXPECT_EQ(nullptr, canvas.pixels());
        canvas.unlock(false);
    }
}

TEST_F(GLES2CanvasTest, FourBitTexelsKeepTheTopBitsOfAnUpload) {
    OpenGLES2Canvas canvas(&display, 4, 4, kCanvasTexture4444);
    ASSERT_TRUE(canvas.createStorage());
    ASSERT_TRUE(canvas.lock(nullptr));
    const uint8_t colour[4] = {0x12, 0x9A, 0xE7, 0xFF};
    fillLocked(canvas, colour);
    canvas.unlock(false);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
    const std::vector<uint8_t> pixels = readTexture(canvas);
    // Each channel keeps its top four bits and reads back with them doubled: 0x12 keeps 1 and
    // gives 0x11, 0xE7 keeps 0xE and gives 0xEE.
    EXPECT_EQ(0x11, pixels[0]);
    EXPECT_EQ(0x99, pixels[1]);
    EXPECT_EQ(0xEE, pixels[2]);
    EXPECT_EQ(0xFF, pixels[3]);
}

TEST_F(GLES2CanvasTest, TheTextureIsBoundForTheRenderer) {
    OpenGLES2Canvas canvas(&display, 8, 8, 0);
    // Without storage there is no texture to bind, and the call says so by returning false.
    EXPECT_FALSE(canvas.bindTexture(nullptr, 2, 0));
    ASSERT_TRUE(canvas.createStorage());
    ASSERT_TRUE(canvas.bindTexture(nullptr, 2, 0));
    GLint active = 0, bound = 0;
    gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // This query answers for the active unit only, so it finds the texture because bindTexture
    // left unit 2 active.
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GL_TEXTURE2, active);
    EXPECT_EQ(static_cast<GLint>(canvas.texture()), bound);
    canvas.unbindTexture(nullptr, 2);
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound);
    // Unit 0 is made active again by hand, as neither bind nor unbind is expected to restore it.
    gl->glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(8, canvas.contentWidth());
    IGPUTextureInterface& side = canvas;
    EXPECT_EQ(8, side.height());
}

TEST_F(GLES2CanvasTest, ReleaseDeletesNamesUnlessThePlayerIsGoing) {
    struct Case {
        const char* name;
        bool shuttingDown;
        bool quitRequested;
        bool deleted;
    };
    const Case cases[] = {
        {"running", false, false, true},
        {"shutting down", true, false, false},
        {"asked to quit", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGLES2Canvas canvas(&display, 8, 8, 0);
        ASSERT_TRUE(canvas.createStorage());
        // Kept aside because the canvas reports 0 after its release, and the name is still needed
        // to ask GL about it.
        const GLuint texture = canvas.texture();
        // A renderer's release leaves the canvas's texture alone.
        auto* renderer = reinterpret_cast<IGPURenderInterface*>(&canvas);
        // The renderer pointer is the canvas's own address under another type. It serves only as a
        // non-null value and must not be dereferenced.
        canvas.discardTexture(renderer, false);
        EXPECT_EQ(texture, canvas.texture());
        players.shuttingDown = c.shuttingDown;
        players.quitRequested = c.quitRequested;
        canvas.discardTexture(nullptr, false);
        EXPECT_EQ(0u, canvas.texture());
        EXPECT_FALSE(canvas.hasStorage());
        // The canvas forgets the name in all three cases, but only the running player has it
        // deleted in GL.
        EXPECT_EQ(!c.deleted, isTexture(texture) == GL_TRUE);
        // Back to a running player before the canvas gets new storage, so that its destructor
        // deletes that texture normally.
        players = gpu_test::FakeGpuPlayerServices{};
        if (!c.deleted) {
            // The canvas no longer knows this name, so the test has to delete it.
            gl->glDeleteTextures(1, &texture);
        }
        // Restored storage is a fresh texture.
        ASSERT_TRUE(canvas.createStorage());
        EXPECT_NE(0u, canvas.texture());
    }
}

TEST_F(GLES2CanvasTest, DestroyingACanvasDeletesItsTexture) {
    GLuint texture = 0;
    {
        OpenGLES2Canvas canvas(&display, 8, 8, 0);
        ASSERT_TRUE(canvas.createStorage());
        texture = canvas.texture();
        // A second createStorage on a live canvas replaces the first texture, and the old one has
        // to be deleted on the way.
        ASSERT_TRUE(canvas.createStorage());
        EXPECT_EQ(GL_FALSE, isTexture(texture)) << "storage made twice loses no texture";
        texture = canvas.texture();
        EXPECT_EQ(GL_TRUE, isTexture(texture));
    }
    // The inner block has ended, so the destructor has run while the context was still current.
    EXPECT_EQ(GL_FALSE, isTexture(texture));
}

// A canvas kept after the context that made it has gone (a cached
// surface's canvas released by the collector later) forgets its texture: it
// reaches neither the freed context nor a context made since.
TEST(GLES2CanvasContextTest, ACanvasOutlivingItsContextForgetsItsTexture) {
    auto context = std::make_unique<gpu_test::TraceOnlyDisplayContext>();
    auto canvas = std::make_unique<OpenGLES2Canvas>(context.get(), 8, 8, 0);
    ASSERT_TRUE(canvas->createStorage());
    EXPECT_NE(0u, canvas->texture());
    EXPECT_EQ(canvas->displayContext(), context.get());
    // Copied out because the context is about to be destroyed, while isLive takes just the number
    // and can be asked afterwards.
    const uint64_t serial = context->serial();
    EXPECT_TRUE(GpuDisplayContext::isLive(serial));
    context.reset();
    EXPECT_FALSE(GpuDisplayContext::isLive(serial));
    // The canvas was built with a raw pointer to the context, yet answers null once that context
    // has gone instead of returning the stale address.
    EXPECT_EQ(canvas->displayContext(), nullptr);
    // The allocator may place this context where the old one was. Comparing addresses could then
    // mistake it for the canvas's own, which the differing serials rule out.
    auto later = std::make_unique<gpu_test::TraceOnlyDisplayContext>();
    EXPECT_NE(later->serial(), serial);
    EXPECT_EQ(canvas->displayContext(), nullptr) << "whatever address the new context has";
    // Tracing starts after the context exists, so whatever the trace holds must come from
    // releaseStorage.
    later->gl()->setTracing(true);
    canvas->releaseStorage();
    EXPECT_EQ(0u, canvas->texture());
    EXPECT_TRUE(later->gl()->trace().empty()) << "no call reached the later context";
}

}  // namespace
