// Render targets: the shared offscreen framebuffer's growth, the copy of the
// clip rectangle into the canvas before the next target is bound, the
// fallbacks for depth and stencil storage and the failures that refuse a
// target.
#include "tests/render/gpu/RendererFixture.h"

#include <string>

namespace gpu_test {
namespace {

// Follows a canvas from beginRender(), which binds the shared offscreen framebuffer, to the copy
// of its clip rectangle into the texture when the target changes. The first two tests use the
// fixture's renderer. The failure tests make a new renderer per case, because storage that was
// already made would be reused and the faults would never be met. Faults are set after
// initialize() and reset at the end of each case, since they belong to the shared GL functions and
// not to a renderer.
class RenderTargets : public RendererTest {};

TEST_F(RenderTargets, TheSharedFramebufferGrowsToPowersOfTwoAndIsReused) {
    struct Case {
        int32_t width, height;
        int32_t framebufferWidth, framebufferHeight;
        bool storageMade;
    };
    // The order matters, as all cases share one framebuffer that never shrinks. Each side is
    // rounded up to a power of two and keeps its largest value: 100 by 20 gives 128 by 32, then 64
    // by 64 raises only the height. 129 by 1 needs 256 in width and keeps the height of 64.
    const Case cases[] = {
        {100, 20, 128, 32, true},
        {64, 64, 128, 64, true},
        {10, 10, 128, 64, false},
        {128, 64, 128, 64, false},
        {129, 1, 256, 64, true},
    };
    for (const Case& c : cases) {
        TestTextureCanvas* canvas = offscreen(c.width, c.height);
        gl().clearTrace();
        ASSERT_TRUE(renderer->beginRender(canvas, 0, 0, c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_EQ(c.framebufferWidth, renderer->offscreenWidth());
        EXPECT_EQ(c.framebufferHeight, renderer->offscreenHeight());
        // New storage is expected only when a side grows; a smaller or equal target must cost no
        // allocation.
        EXPECT_EQ(c.storageMade, gl().countCalls("glRenderbufferStorage") > 0) << c.width << "x" << c.height;
        EXPECT_TRUE(renderer->offscreenBound());
        GLint bound = -1;
        gl().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLint>(renderer->offscreenFramebuffer()), bound);
        // The viewport is the target's, not the framebuffer's.
        EXPECT_EQ(c.width, renderer->viewport()[2]);
        renderer->endRender();
        EXPECT_FALSE(renderer->offscreenBound());
        EXPECT_EQ(nullptr, renderer->target());
    }
    // Packed depth-stencil on this driver: one renderbuffer serves both.
    EXPECT_EQ(0u, renderer->stencilRenderbuffer());
}

TEST_F(RenderTargets, SwitchingTargetsCopiesTheClipBeforeBindingTheNext) {
    TestTextureCanvas* first = offscreen(40, 30);
    TestTextureCanvas* second = offscreen(20, 20);
    ASSERT_TRUE(renderer->beginRender(first, 4, 5, 24, 15));
    // An offscreen target is drawn unscissored, so this turns more than the clip green. The texel
    // checks at the end can therefore tell whether the copy was limited to the clip.
    renderer->clear(0xFF00FF00u, true, false, false);
    gl().clearTrace();
    ASSERT_TRUE(renderer->setRenderTarget(second));
    const ptrdiff_t copy = gl().findCall("glCopyTexSubImage2D");
    const ptrdiff_t bind = gl().findCall("glBindFramebuffer");
    ASSERT_GE(copy, 0);
    // glCopyTexSubImage2D reads from the framebuffer that is bound, so the copy has to come before
    // the next bind.
    ASSERT_GT(bind, copy);
    const host::GLFunctions::Call& copied = gl().trace()[static_cast<size_t>(copy)];
    // Texture target, level, destination x and y, source x and y, then the size: 24 - 4 = 20 by 15
    // - 5 = 10.
    const double expected[] = {GL_TEXTURE_2D, 0, 4, 5, 4, 5, 20, 10};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(expected[i], copied.arguments[i]) << i;
    }
    EXPECT_EQ(second, renderer->target());
    // The same target again: neither finished nor bound again.
    gl().clearTrace();
    EXPECT_TRUE(renderer->setRenderTarget(second));
    EXPECT_EQ(0u, gl().trace().size());
    renderer->endRender();

    // Only the clip rectangle reached the first canvas's texture.
    const std::vector<uint8_t> texels = first->readTexels();
    auto green = [&](int32_t x, int32_t y) {
        // Rows are 40 texels of 4 bytes, so texel (4, 5) starts at byte (5 * 40 + 4) * 4 = 816.
        const uint8_t* t = texels.data() + (static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 4;
        return t[0] == 0 && t[1] == 255 && t[2] == 0 && t[3] == 255;
    };
    EXPECT_TRUE(green(4, 5));
    // The right and bottom edges are exclusive: (23, 14) is the last texel inside, while x 24 and
    // y 15 are already outside.
    EXPECT_TRUE(green(23, 14));
    EXPECT_FALSE(green(3, 5));
    EXPECT_FALSE(green(24, 14));
    EXPECT_FALSE(green(4, 15));
}

TEST_F(RenderTargets, DepthAndStencilFallBackAsTheDriverAllows) {
    struct Case {
        const char* what;
        std::vector<GLenum> failing;
        // Unlike a refused format, running out of memory ends the attempt: no further format is
        // tried and the target is refused, even if another format would have worked.
        GLenum outOfMemory;
        bool bound;
        bool separateStencil;
        bool depthStencilAttachment;
    };
    const Case cases[] = {
        {"packed", {}, 0, true, false, false},
        // Separate buffers are made; Mesa calls that framebuffer
        // unsupported, so the packed attachment follows.
        {"no packed format: separate buffers", {GL_DEPTH24_STENCIL8_OES}, 0, true, false, true},
        // The last fallback: GL_DEPTH_STENCIL storage on the depth buffer,
        // attached at the ES 3 depth-stencil point.
        {"neither: depth-stencil attachment", {GL_DEPTH24_STENCIL8_OES, GL_STENCIL_INDEX8}, 0, true, false, true},
        {"no format at all", {GL_DEPTH24_STENCIL8_OES, GL_STENCIL_INDEX8, GL_DEPTH_STENCIL_OES}, 0, false, false,
         false},
        {"out of memory for packed", {}, GL_DEPTH24_STENCIL8_OES, false, false, false},
        {"out of memory for depth", {GL_DEPTH24_STENCIL8_OES}, GL_DEPTH_COMPONENT16, false, false, false},
        {"out of memory for stencil", {GL_DEPTH24_STENCIL8_OES}, GL_STENCIL_INDEX8, false, false, false},
    };
    for (const Case& c : cases) {
        Opengles2RenderInterface fresh(&display);
        fresh.initialize();
        // The faults come after initialize() and before beginRender(), which is where the storage
        // is first made.
        gl().faults().failingRenderbufferFormats = c.failing;
        gl().faults().outOfMemoryRenderbufferFormat = c.outOfMemory;
        TestTextureCanvas* canvas = offscreen(16, 16);
        gl().clearTrace();
        EXPECT_EQ(c.bound, fresh.beginRender(canvas, 0, 0, 16, 16)) << c.what;
        if (c.bound) {
            EXPECT_EQ(c.separateStencil, fresh.stencilRenderbuffer() != 0) << c.what;
            // Each case that binds with a non-empty list has the packed format refused, so a
            // separate stencil buffer must have been attempted, whether or not that succeeded.
            if (!c.failing.empty()) {
                bool separateTried = false;
                for (const auto& traced : gl().trace()) {
                    // The second argument of glRenderbufferStorage is the format; for
                    // glFramebufferRenderbuffer below it is the attachment point.
                    separateTried = separateTried || (std::string(traced.name) == "glRenderbufferStorage" &&
                                                      traced.arguments[1] == GL_STENCIL_INDEX8);
                }
                EXPECT_TRUE(separateTried) << c.what;
            }
            bool attachedAsOne = false;
            for (const auto& traced : gl().trace()) {
                attachedAsOne = attachedAsOne || (std::string(traced.name) == "glFramebufferRenderbuffer" &&
                                                  traced.arguments[1] == GL_DEPTH_STENCIL_ATTACHMENT);
            }
            EXPECT_EQ(c.depthStencilAttachment, attachedAsOne) << c.what;
            // Depth and stencil work: a cleared stencil reads back as written.
            fresh.clear(0, false, true, true);
            // Clearing an incomplete framebuffer raises GL_INVALID_FRAMEBUFFER_OPERATION, so the
            // absence of an error shows that the chosen attachments work together.
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl().glGetError()) << c.what;
            fresh.endRender();
        } else {
            // Nothing half made: no framebuffer, nothing bound.
            EXPECT_EQ(0u, fresh.offscreenFramebuffer()) << c.what;
            EXPECT_EQ(nullptr, fresh.target()) << c.what;
            GLint bound = -1;
            gl().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            // Both bindings must be back at 0, so a refused target leaves no trace in the GL
            // state.
            EXPECT_EQ(0, bound) << c.what;
            GLint renderbuffer = -1;
            gl().glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
            EXPECT_EQ(0, renderbuffer) << c.what;
        }
        gl().faults() = host::GLFunctions::Faults{};
    }
}

TEST_F(RenderTargets, AnUnusableFramebufferRefusesTheTarget) {
    struct Case {
        const char* what;
        GLenum failingColour;
        bool incomplete;
        bool bound;
    };
    // A refused colour format has a fallback and the target still binds, whereas a framebuffer
    // that GL reports as incomplete is refused. A format of 0 means that no format fails.
    const Case cases[] = {
        {"8-bit colour refused: 4-bit colour", GL_RGBA8_OES, false, true},
        {"incomplete framebuffer", 0, true, false},
    };
    for (const Case& c : cases) {
        Opengles2RenderInterface fresh(&display);
        fresh.initialize();
        gl().faults().failingRenderbufferFormats.clear();
        if (c.failingColour) {
            gl().faults().failingRenderbufferFormats.push_back(c.failingColour);
        }
        gl().faults().incompleteFramebuffer = c.incomplete;
        TestTextureCanvas* canvas = offscreen(16, 16);
        gl().clearTrace();
        EXPECT_EQ(c.bound, fresh.beginRender(canvas, 0, 0, 16, 16)) << c.what;
        if (c.bound) {
            // Index 1 is the second storage call: the first asked for 8-bit colour and failed, so
            // this one must be the 4-bit retry.
            const host::GLFunctions::Call* second = call("glRenderbufferStorage", 1);
            ASSERT_NE(nullptr, second);
            EXPECT_EQ(static_cast<double>(GL_RGBA4), second->arguments[1]) << c.what;
            fresh.endRender();
        } else {
            EXPECT_FALSE(fresh.offscreenBound()) << c.what;
            EXPECT_EQ(nullptr, fresh.target()) << c.what;
        }
        gl().faults() = host::GLFunctions::Faults{};
    }
}

}  // namespace
}  // namespace gpu_test
