// What cached surfaces and bitmap operations do with a GPU canvas: read it
// back into a bitmap (only when it changed), clear it, copy its framebuffer
// into the scratch texture, scroll its contents both ways, and set a
// viewport when there is no renderer; the capability answers and the
// texture wrapper.
#include "render/gpu/context/GLES2TextureWrapper.h"
#include "render/gpu/context/GLScratchTexture.h"
#include "render/gpu/context/OpenGLES2CompositingCanvas.h"

#include "host/gl/GLContext.h"
#include "host/gl/GLDrawable.h"
#include "host/gl/GLFunctions.h"
#include "render/gpu/context/CTEAGLSurface.h"
#include "render/gpu/renderer/Opengles2RenderInterface.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/gpu/FakeGpuPlayerServices.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using host::GLFunctions;

// A display context with the on-screen surface, a renderer that a test can
// take away, and the scratch texture.
class OpsDisplayContext final : public GpuDisplayContext {
public:
    // Keeps only borrowed references, so the display, surface and players must outlive this
    // object; the fixture declares its members in an order that gives that.
    OpsDisplayContext(gpu_test::TestGpuDisplayContext& display, CTEAGLSurface* surface, GpuPlayerServices* players)
        : m_display(display), m_surface(surface), m_players(players) {}
    host::GLFunctions* gl() override { return m_display.gl(); }
    bool makeCurrent() override { return m_display.makeCurrent(); }
    bool hasSurfaceFramebuffer() override { return true; }
    uint32_t surfaceFramebuffer() override { return m_surface->drawFramebuffer(); }
    bool setSurfaceFramebuffer(uint32_t framebuffer) override { return m_surface->setFramebuffer(framebuffer); }
    GpuPlayerServices* playerServices() override { return m_players; }
    // Clearing withRenderer hides the renderer without destroying it, so a test can set the flag
    // back and go on drawing with the same one.
    IGPURenderInterface* renderInterface() override { return withRenderer ? renderer.get() : nullptr; }
    uint32_t scratchTexture(int32_t minWidth, int32_t minHeight, int32_t* width, int32_t* height) override {
        // The texture only grows, so its real size can exceed the request. Width and height are
        // therefore read after ensure, and a caller must scale by them and not by what it asked
        // for.
        const uint32_t name = scratch.ensure(*m_display.gl(), minWidth, minHeight);
        *width = scratch.width();
        *height = scratch.height();
        return name;
    }
    // Records the last viewport a canvas reported, so that tests can compare it with GL's own
    // state.
    void setCompositingViewport(const int32_t viewport[4], bool custom) override {
        for (int i = 0; i < 4; ++i) {
            lastViewport[i] = viewport[i];
        }
        viewportIsCustom = custom;
    }

    std::unique_ptr<Opengles2RenderInterface> renderer;
    bool withRenderer = true;
    GLScratchTexture scratch;
    // No viewport in these tests has -1 in it, so a -1 left here shows that setCompositingViewport
    // was not called.
    int32_t lastViewport[4] = {-1, -1, -1, -1};
    bool viewportIsCustom = false;

private:
    gpu_test::TestGpuDisplayContext& m_display;
    CTEAGLSurface* m_surface;
    GpuPlayerServices* m_players;
};

// Side of the drawable, and the default canvas size. The scroll test also uses it as the row
// length when it indexes pixels.
constexpr int32_t kOpsSize = 100;

// Builds a surface, a context over it and a renderer for each test. Tests put known pixels into a
// canvas with fill or paint, run one canvas operation, and compare what pixelsOf returns. Members
// are destroyed in reverse order of declaration, so the context goes before the surface, players
// and display it points to.
class CompositingOperationsTest : public ::testing::Test {
public:
    // Each step uses the one before: the players need the display's context and a drawable before
    // the surface is created from them, and the context takes the surface's pointer before the
    // renderer is built on it.
    void SetUp() override {
        if (!display.ready()) {
            // GTEST_SKIP returns from SetUp here, which leaves gl null and the other members
            // unset.
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
        gl = &display.functions();
        players.context = display.context();
        players.drawable = host::GLDrawable::create({kOpsSize, kOpsSize});
        surface = CTEAGLSurface::create(&players);
        ASSERT_TRUE(surface->attachLayer());
        context = std::make_unique<OpsDisplayContext>(display, surface.get(), &players);
        context->renderer = std::make_unique<Opengles2RenderInterface>(context.get());
        ASSERT_TRUE(context->renderer->initialize());
        context->renderer->setUnitsPerPixel(20);
    }
    void TearDown() override {
        // A null gl means that SetUp skipped the test and there is nothing to release.
        if (gl) {
            // GL objects are given back while the display still exists. The scratch texture needs
            // the GL functions passed in, so it can't wait for the destructor of the context.
            context->scratch.release(gl);
            context->renderer.reset();
            surface->destroyFramebuffers();
            // Injected faults and tracing are switched off even when a test stopped at a failed
            // assertion before its own setTracing(false).
            gl->faults() = GLFunctions::Faults{};
            gl->setTracing(false);
            gl->clearTrace();
        }
    }

    std::unique_ptr<OpenGLES2CompositingCanvas> makeCanvas(uint32_t flags, int32_t w = kOpsSize,
                                                           int32_t h = kOpsSize) {
        auto canvas = std::make_unique<OpenGLES2CompositingCanvas>(context.get(), w, h, flags);
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
        // compile only in functions returning void.
        EXPECT_TRUE(canvas->createStorage());
        return canvas;
    }
    // Fills a canvas area (rows from the top) through the renderer.
    void fill(Canvas* canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb) {
        // The clear stays inside the rectangle given to beginRender, which is how a test can lay a
        // second colour over part of a canvas. A failed ASSERT here leaves only this helper; the
        // calling test runs on.
        Opengles2RenderInterface& r = *context->renderer;
        ASSERT_TRUE(r.beginRender(canvas, x0, y0, x1, y1));
        r.clear(argb, true, false, false);
        r.endRender();
    }
    // Sets every pixel of a canvas (rows from the top) to colourAt(x, y),
    // straight into its texture or through a blit into its framebuffer.
    void paint(OpenGLES2CompositingCanvas& canvas, const std::function<uint32_t(int32_t, int32_t)>& colourAt) {
        // The picture is built once as tightly packed RGBA bytes with the top row first, and then
        // goes to the canvas by a route chosen from its flags.
        const int32_t w = canvas.width();
        const int32_t h = canvas.height();
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t argb = colourAt(x, y);
                uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
                // Takes 0xAARRGGBB apart into GL's R, G, B, A byte order: 0xFF102030 becomes 10 20
                // 30 FF.
                p[0] = static_cast<uint8_t>(argb >> 16);
                p[1] = static_cast<uint8_t>(argb >> 8);
                p[2] = static_cast<uint8_t>(argb);
                p[3] = static_cast<uint8_t>(argb >> 24);
            }
        }
        // This kind keeps its top row first in the texture, so the bytes can be uploaded as they
        // are, with no flip and no framebuffer.
        if (canvas.flags() & kCanvasOffscreenTarget) {
            gl->glBindTexture(GL_TEXTURE_2D, canvas.texture());
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            gl->glBindTexture(GL_TEXTURE_2D, 0);
            return;
        }
        GLuint texture = 0;
        GLuint framebuffer = 0;
        // A framebuffer can't be written with a texture upload, so the picture goes into a
        // temporary texture that becomes the source of a blit.
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const bool screen = (canvas.flags() & kCanvasScreen) != 0;
        // The screen canvas has no framebuffer of its own and its pixels live in the surface's, so
        // the destination is chosen by flag.
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screen ? surface->drawFramebuffer() : canvas.framebuffer());
        // The scissor test also clips blits, so a rectangle left over from earlier drawing would
        // cut off part of the picture.
        gl->glDisable(GL_SCISSOR_TEST);
        // The screen holds its rows bottom-up.
        gl->glBlitFramebuffer(0, 0, w, h, 0, screen ? h : 0, w, screen ? 0 : h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffers(1, &framebuffer);
        gl->glDeleteTextures(1, &texture);
        ASSERT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
    }
    // The canvas's pixels as 0xAARRGGBB, rows from the top.
    std::vector<uint32_t> pixelsOf(OpenGLES2CompositingCanvas& canvas) {
        // Reads by one of two routes, depending on where the canvas keeps its pixels. Both give
        // tightly packed rows from the top, so results can be compared directly across kinds.
        const int32_t w = canvas.width();
        const int32_t h = canvas.height();
        std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
        if (canvas.flags() & kCanvasOffscreenTarget) {
            // Its pixels live in its texture alone, top row first.
            GLuint framebuffer = 0;
            gl->glGenFramebuffers(1, &framebuffer);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, canvas.texture(), 0);
            std::vector<uint8_t> rgba(out.size() * 4);
            gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl->glDeleteFramebuffers(1, &framebuffer);
            for (size_t i = 0; i < out.size(); ++i) {
                // Reassembles GL's R, G, B, A bytes into 0xAARRGGBB, the reverse of the split in
                // paint.
                out[i] = static_cast<uint32_t>(rgba[i * 4 + 3]) << 24 | static_cast<uint32_t>(rgba[i * 4]) << 16 |
                         static_cast<uint32_t>(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
            }
            return out;
        }
        SBitmapCore bitmap;
        bitmap.m_width = w;
        bitmap.m_height = h;
        // For the other kinds this goes through the canvas's own read-back, which also marks the
        // canvas clean.
        EXPECT_TRUE(canvas.describePixels(&bitmap));
        for (int32_t y = 0; y < h; ++y) {
            // Copied a row at a time, because the bitmap's row stride need not be width * 4, and
            // before unlockBits ends the access to its pixels.
            std::memcpy(&out[static_cast<size_t>(y) * static_cast<size_t>(w)], bitmap.lockedRow(y),
                        static_cast<size_t>(w) * 4);
        }
        bitmap.unlockBits();
        return out;
    }

    gpu_test::TestGpuDisplayContext display{8, 8};
    gpu_test::FakeGpuPlayerServices players;
    std::unique_ptr<CTEAGLSurface> surface;
    std::unique_ptr<OpsDisplayContext> context;
    GLFunctions* gl = nullptr;
};

// One kind of canvas to repeat a test on; the name appears only in failure messages.
struct OpsCanvasKind {
    const char* name;
    uint32_t flags;
};
const OpsCanvasKind kOpsDrawnKinds[] = {
    {"own framebuffer", kCanvasNeedsFramebuffer},
    {"screen", kCanvasScreen | kCanvasNeedsFramebuffer},
    {"offscreen target", kCanvasOffscreenTarget | kCanvasNeedsFramebuffer},
};

TEST_F(CompositingOperationsTest, CapabilityAnswersAndTheCompositingPart) {
    auto canvas = makeCanvas(kCanvasNeedsFramebuffer);
    IGPUCompositing* part = canvas->compositingInterface();
    // The interface is a base of the canvas, and its address may differ from the canvas's own, so
    // the pointer is cast before the comparison.
    ASSERT_EQ(static_cast<IGPUCompositing*>(canvas.get()), part);
    const bool answers[] = {part->capability1(), part->capability2(), part->capability3(),
                            part->capability4(), part->capability5(), part->capability6(),
                            part->capability7(), part->capability8(), part->capability9()};
    const bool expected[] = {true, true, false, true, true, true, true, true, false};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(expected[i], answers[i]) << "capability " << i + 1;
    }
    EXPECT_FALSE(part->acceptsMode(1));
    EXPECT_EQ(canvas->framebuffer(), canvas->ownFramebuffer());
    auto screen = makeCanvas(kCanvasScreen | kCanvasNeedsFramebuffer);
    // The screen canvas draws into the surface's framebuffer and so reports none of its own.
    EXPECT_EQ(0u, screen->ownFramebuffer());
}

TEST_F(CompositingOperationsTest, ReadBackGivesTheTopRowFirstAndOnlyWhenChanged) {
    for (const OpsCanvasKind& kind : kOpsDrawnKinds) {
        if (kind.flags & kCanvasOffscreenTarget) {
            continue;  // no framebuffer to read from
        }
        SCOPED_TRACE(kind.name);
        auto canvas = makeCanvas(kind.flags, 20, 10);
        fill(canvas.get(), 0, 0, 20, 10, 0xFF0000FF);
        // Red covers rows 0 and 1 over blue. The checks at rows 0, 1, 2 and 9 find both a flipped
        // picture and an edge that is off by one row.
        fill(canvas.get(), 0, 0, 20, 2, 0xFFFF0000);
        SBitmapCore bitmap;
        bitmap.m_width = 20;
        bitmap.m_height = 10;
        ASSERT_TRUE(canvas->describePixels(&bitmap));
        ASSERT_NE(nullptr, bitmap.pixels);
        EXPECT_EQ(kArgb32, bitmap.kind);
        // Holds the bitmap by reference and looks up its pixels at each call, so the same lambda
        // also sees the second read-back. The offset is computed as signed, and memcpy avoids an
        // unaligned read.
        auto at = [&](int32_t x, int32_t y) {
            uint32_t p;
            std::memcpy(&p, bitmap.pixels + static_cast<ptrdiff_t>(y) * bitmap.rowBytes + x * 4, 4);
            return p;
        };
        EXPECT_EQ(0xFFFF0000u, at(0, 0));
        EXPECT_EQ(0xFFFF0000u, at(19, 1));
        EXPECT_EQ(0xFF0000FFu, at(0, 2));
        EXPECT_EQ(0xFF0000FFu, at(19, 9));
        EXPECT_FALSE(canvas->isDirty());

        // Clean: no GL read. Changed by a clear: read again.
        gl->setTracing(true);
        // The trace is emptied only here, so the later count of 1 covers both describePixels
        // calls: none for the clean canvas and one after the clear.
        gl->clearTrace();
        ASSERT_TRUE(canvas->describePixels(&bitmap));
        EXPECT_EQ(0u, gl->countCalls("glReadPixels"));
        ASSERT_TRUE(canvas->clear(0xFF00FF00));
        EXPECT_TRUE(canvas->isDirty());
        ASSERT_TRUE(canvas->describePixels(&bitmap));
        EXPECT_EQ(1u, gl->countCalls("glReadPixels"));
        gl->setTracing(false);
        EXPECT_EQ(0xFF00FF00u, at(0, 0));
        EXPECT_EQ(0xFF00FF00u, at(19, 9));
        bitmap.unlockBits();
    }
}

TEST_F(CompositingOperationsTest, ClearWithoutRendererDrawsNothing) {
    auto canvas = makeCanvas(kCanvasNeedsFramebuffer, 8, 8);
    fill(canvas.get(), 0, 0, 8, 8, 0xFF112233);
    context->withRenderer = false;
    // Without a renderer, clear and scroll still report success but leave the pixels as they were;
    // the loop below checks that the first fill survived.
    EXPECT_TRUE(canvas->clear(0xFFFFFFFF));
    EXPECT_TRUE(canvas->scroll(0, 4, 8, 8));
    context->withRenderer = true;
    for (uint32_t p : pixelsOf(*canvas)) {
        ASSERT_EQ(0xFF112233u, p);
    }
}

TEST_F(CompositingOperationsTest, ScrollMovesTheBlockEitherWay) {
    // A block that starts at the canvas's top left corner, and the distance it moves. Negative
    // values move it left or up.
    struct Move {
        int32_t dx;
        int32_t dy;
        int32_t blockWidth;
        int32_t blockHeight;
    };
    // Whole-canvas moves in each direction come first, then two with a smaller block, where pixels
    // beyond the block's edge must keep their colour.
    const Move moves[] = {
        {0, 10, kOpsSize, kOpsSize},  {10, 0, kOpsSize, kOpsSize}, {0, -10, kOpsSize, kOpsSize},
        {-10, 0, kOpsSize, kOpsSize}, {7, 5, 60, 40},              {-3, 12, kOpsSize, 50},
    };
    // Each source pixel carries its column in red and its row in green.
    auto colourAt = [](int32_t x, int32_t y) {
        // With x and y up to 99 the channels run from 20 to 218, so they never overflow a byte,
        // and each pixel has a colour of its own that tells where it came from.
        return 0xFF000000u | static_cast<uint32_t>(x * 2 + 20) << 16 | static_cast<uint32_t>(y * 2 + 20) << 8 | 0x80u;
    };
    for (const OpsCanvasKind& kind : kOpsDrawnKinds) {
        for (const Move& move : moves) {
            SCOPED_TRACE(::testing::Message() << kind.name << " by (" << move.dx << ", " << move.dy << ") of "
                                              << move.blockWidth << " x " << move.blockHeight);
            auto canvas = makeCanvas(kind.flags);
            // A scratch texture larger than the canvas must not stretch the copy.
            int32_t sw = 0;
            int32_t sh = 0;
            context->scratchTexture(kOpsSize + 28, kOpsSize + 60, &sw, &sh);
            paint(*canvas, colourAt);
            // The expected pixels are read from the canvas and not computed from colourAt, so both
            // sides of the comparison pass through the same read path.
            const std::vector<uint32_t> before = pixelsOf(*canvas);
            // The block's height comes before its width here, the reverse of the order in Move.
            ASSERT_TRUE(canvas->scroll(move.dx, move.dy, move.blockHeight, move.blockWidth));
            EXPECT_TRUE(canvas->isDirty());
            const std::vector<uint32_t> after = pixelsOf(*canvas);
            int32_t wrong = 0;
            // Stops after five wrong pixels, so that a broken scroll doesn't report thousands of
            // failures.
            for (int32_t y = 0; y < kOpsSize && wrong < 5; ++y) {
                for (int32_t x = 0; x < kOpsSize && wrong < 5; ++x) {
                    // Works back from the destination to its source. For the move (7, 5) of 60 x
                    // 40, pixel (66, 44) comes from (59, 39), the block's last pixel, while (67,
                    // 5) would need column 60 and so keeps its old colour. The strip a block
                    // leaves behind is not cleared: after (0, 10), rows 0 to 9 are unchanged.
                    const int32_t sx = x - move.dx;
                    const int32_t sy = y - move.dy;
                    const bool moved = sx >= 0 && sx < move.blockWidth && sy >= 0 && sy < move.blockHeight &&
                                       sx < kOpsSize && sy < kOpsSize;
                    const uint32_t want = moved ? before[static_cast<size_t>(sy * kOpsSize + sx)]
                                                : before[static_cast<size_t>(y * kOpsSize + x)];
                    const uint32_t have = after[static_cast<size_t>(y * kOpsSize + x)];
                    if (want != have) {
                        ++wrong;
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << have << ", want "
                                      << want;
                    }
                }
            }
        }
    }
}

TEST_F(CompositingOperationsTest, CopyToScratchCopiesOnlyThePartInsideTheCanvas) {
    auto canvas = makeCanvas(kCanvasNeedsFramebuffer, 40, 30);
    fill(canvas.get(), 0, 0, 40, 30, 0xFF00FF00);
    int32_t sw = 0;
    int32_t sh = 0;
    // Made larger than the 40 x 30 canvas, so that there are pixels outside the copy to check.
    const GLuint scratch = context->scratchTexture(64, 64, &sw, &sh);
    ASSERT_NE(0u, scratch);
    // The scratch texture starts red everywhere.
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratch, 0);
    gl->glViewport(0, 0, 64, 64);
    gl->glClearColor(1, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // Discards an error left by the setup, so that the check after copyToScratch judges the copy
    // alone.
    gl->glGetError();

    // The order is xmin, xmax, ymin, ymax. The area reaches past the canvas on all four sides, so
    // the copy must be cut to 40 x 30.
    const SRECT area{-5, 200, -7, 300};
    canvas->copyToScratch(&area);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
    // The existing texture was large enough and must be used again; a new one would not hold the
    // red background.
    EXPECT_EQ(scratch, context->scratch.name());

    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<uint8_t> rgba(64 * 64 * 4);
    gl->glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &framebuffer);
    // The green byte is enough to tell the two apart: 255 where the canvas was copied, 0 where the
    // red remains.
    auto greenAt = [&](int32_t x, int32_t y) { return rgba[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4 + 1]; };
    EXPECT_EQ(255, greenAt(0, 0));
    // (39, 29) is the last pixel inside the canvas; (40, 0) and (0, 30) are the first ones beyond
    // its right and far edges.
    EXPECT_EQ(255, greenAt(39, 29));
    EXPECT_EQ(0, greenAt(40, 0));
    EXPECT_EQ(0, greenAt(0, 30));
    EXPECT_EQ(0, greenAt(63, 63));
}

TEST_F(CompositingOperationsTest, TheScratchTextureOnlyGrows) {
    GLScratchTexture& scratch = context->scratch;
    ASSERT_NE(0u, scratch.ensure(*gl, 100, 50));
    const GLuint first = scratch.name();
    // Each side grows separately: 60 x 80 after 100 x 50 gives 100 x 80, keeping the larger width.
    ASSERT_NE(0u, scratch.ensure(*gl, 60, 80));
    EXPECT_EQ(100, scratch.width());
    EXPECT_EQ(80, scratch.height());
    EXPECT_FLOAT_EQ(1.0f / 100, scratch.invWidth());
    EXPECT_FLOAT_EQ(1.0f / 80, scratch.invHeight());
    // The new name is only checked for not being zero, as GL may hand out a deleted name again.
    const GLuint second = scratch.name();
    EXPECT_NE(0u, second);
    gl->setTracing(true);
    gl->clearTrace();
    // 90 x 80 fits inside 100 x 80, so the same texture comes back and no storage is allocated.
    EXPECT_EQ(second, scratch.ensure(*gl, 90, 80));
    EXPECT_EQ(0u, gl->countCalls("glTexImage2D"));
    (void)first;

    // A size GL refuses leaves no texture.
    GLint largest = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    EXPECT_EQ(0u, scratch.ensure(*gl, largest + 1, 4));
    EXPECT_EQ(0u, scratch.name());
    // One more delete than there were creations since the trace was cleared: the earlier 100 x 80
    // texture has to go as well as any made for the refused size.
    EXPECT_EQ(gl->countCalls("glGenTextures"), gl->countCalls("glDeleteTextures") - 1);
    gl->setTracing(false);
    scratch.release(gl);
    EXPECT_EQ(0, scratch.width());
}

TEST_F(CompositingOperationsTest, SetTargetWithoutRendererSetsTheViewportAndProjection) {
    // The viewport is x, y, width, height in GL's bottom-up coordinates; the projection is x
    // scale, y scale, x offset, y offset.
    struct Case {
        const char* name;
        bool withRenderer;
        bool withArea;
        SRECT area;
        int32_t viewport[4];
        float projection[4];
    };
    // The area spans x 10 to 50 and y 20 to 60. Its viewport starts at y = 100 - 60 = 40, as GL
    // counts from the bottom. The offsets are -(10 + 50) / 40 = -1.5 and (20 + 60) / 40 = 2, so
    // the top edge gives 20 * -0.05 + 2 = 1 and the bottom edge -1.
    const Case cases[] = {
        {"area", false, true, {10, 50, 20, 60}, {10, 40, 40, 40}, {2.0f / 40, -2.0f / 40, -1.5f, 2.0f}},
        {"whole canvas", false, false, {}, {0, 0, 100, 100}, {2.0f / 100, -2.0f / 100, -1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = makeCanvas(kCanvasNeedsFramebuffer);
        context->withRenderer = c.withRenderer;
        canvas->setTarget(canvas.get(), c.withArea ? &c.area : nullptr);
        EXPECT_EQ(canvas.get(), canvas->compositingTarget());
        float projection[4];
        canvas->projection(projection);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.viewport[i], context->lastViewport[i]) << i;
            EXPECT_FLOAT_EQ(c.projection[i], projection[i]) << i;
        }
        // The viewport counts as custom only when an area was given, not for the whole canvas.
        EXPECT_EQ(c.withArea, context->viewportIsCustom);
        GLint viewport[4] = {};
        gl->glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.viewport[i], viewport[i]);
        }
        // Transformed corners of the area land on the clip-space corners.
        if (c.withArea) {
            EXPECT_FLOAT_EQ(-1.0f, c.area.xmin * projection[0] + projection[2]);
            EXPECT_FLOAT_EQ(1.0f, c.area.xmax * projection[0] + projection[2]);
        }
    }
    // With a renderer the viewport is left to it.
    context->withRenderer = true;
    auto canvas = makeCanvas(kCanvasNeedsFramebuffer);
    // The cases above left 0 here, so -1 is put back to show whether setTarget reports a viewport.
    context->lastViewport[0] = -1;
    gl->setTracing(true);
    gl->clearTrace();
    const SRECT area{1, 2, 3, 4};
    canvas->setTarget(canvas.get(), &area);
    EXPECT_EQ(0u, gl->countCalls("glViewport"));
    EXPECT_EQ(-1, context->lastViewport[0]);
    gl->setTracing(false);
}

TEST_F(CompositingOperationsTest, TheTextureWrapperBindsButNeverDeletes) {
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    // glGenTextures only reserves a name; it becomes a texture when first bound. Without this
    // bind, the glIsTexture check at the end would fail whatever the wrapper does.
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    GLES2TextureWrapper wrapper(name, 30, 20, 4);
    EXPECT_EQ(30, wrapper.width());
    EXPECT_EQ(20, wrapper.height());
    EXPECT_EQ(30, wrapper.contentWidth());
    EXPECT_EQ(4u, wrapper.textureFormatFlags(nullptr));
    ASSERT_TRUE(wrapper.bindTexture(context->renderer.get(), 2, 0));
    GLint bound = 0;
    GLint unit = 0;
    gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    // GL_TEXTURE_BINDING_2D answers for the active unit, so this relies on bindTexture leaving
    // unit 2 active.
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLint>(GL_TEXTURE0 + 2), unit);
    EXPECT_EQ(static_cast<GLint>(name), bound);
    wrapper.unbindTexture(context->renderer.get(), 2);
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound);
    // Discarding is tried with and without a renderer, and neither may delete the name.
    wrapper.discardTexture(context->renderer.get(), false);
    wrapper.discardTexture(nullptr, false);
    auto isTexture =
        reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(host::GLContext::procAddress("glIsTexture"));
    // The name is still a texture, so it remains the test's to delete.
    EXPECT_EQ(GL_TRUE, isTexture(name));
    // Makes unit 0 active again, since the wrapper's bind had switched to unit 2.
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glDeleteTextures(1, &name);
}

}  // namespace
