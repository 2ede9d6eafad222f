// The on-screen surface over the stage drawable: framebuffers built for one
// sample and for several (with the depth-stencil fallback), presents that
// reach the drawable with the attachments discarded in order, sample count
// switches that keep the presented name and lose none, and the failures that
// leave every binding at 0.
#include "render/gpu/context/CTEAGLSurface.h"

#include "host/cg/Image.h"
#include "host/gl/GLContext.h"
#include "host/gl/GLDrawable.h"
#include "host/gl/GLFunctions.h"
#include "tests/support/gpu/FakeGpuPlayerServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using host::GLFunctions;

class EAGLSurfaceTest : public ::testing::Test {
public:
    void SetUp() override {
        if (!host::GLContext::platformWorks()) {
            GTEST_SKIP() << "Mesa's surfaceless EGL platform does not answer on this machine";
        }
        context = host::GLContext::create(host::GLContext::kApiOpenGLES2);
        ASSERT_NE(nullptr, context);
        ASSERT_TRUE(host::GLContext::makeCurrent(context.get()));
        gl = context->functions();
        ASSERT_NE(nullptr, gl);
        // The two queries are fetched by name from the context, as plain function pointers. They
        // are how the tests learn whether a name still exists in GL, apart from what the surface
        // reports.
        isFramebuffer = reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(
            host::GLContext::procAddress("glIsFramebuffer"));
        isRenderbuffer = reinterpret_cast<GLboolean(GL_APIENTRY*)(GLuint)>(
            host::GLContext::procAddress("glIsRenderbuffer"));
        ASSERT_NE(nullptr, isFramebuffer);
        ASSERT_NE(nullptr, isRenderbuffer);
        // 40 x 30 points at scale 2 give the 80 x 60 pixels that the tests expect.
        drawable = host::GLDrawable::create({40, 30}, 2);
        // The player gets a bare pointer here, so the fixture's shared pointer has to keep the
        // context alive as long as the player is used.
        player.context = context.get();
        player.drawable = drawable;
        surface = CTEAGLSurface::create(&player);
        ASSERT_TRUE(surface->attachLayer());
    }
    void TearDown() override {
        // After a skipped set-up both pointers are null. Otherwise the names are deleted now,
        // before the context stops being current further down.
        if (surface && gl) {
            surface->destroyFramebuffers();
        }
        if (gl) {
            // A test that stopped at a failed assertion may have left a fault or the tracing on.
            gl->faults() = GLFunctions::Faults{};
            gl->setTracing(false);
        }
        surface.reset();
        host::GLContext::makeCurrent(nullptr);
    }

    // Generates a framebuffer name and gives it to the surface, whose destroyFramebuffers deletes
    // it later. It checks with EXPECT because a function that returns a value cannot use ASSERT.
    // Pass false where a fault should make the surface refuse.
    GLuint handOver(bool expected = true) {
        GLuint name = 0;
        gl->glGenFramebuffers(1, &name);
        EXPECT_EQ(expected, surface->setFramebuffer(name));
        return name;
    }

    // Reads one property of a renderbuffer and leaves the binding at 0. The value starts at -1, so
    // a query that fails, as it does for name 0, cannot be mistaken for a size of 0.
    GLint renderbufferValue(GLuint renderbuffer, GLenum pname) {
        GLint value = -1;
        gl->glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        gl->glGetRenderbufferParameteriv(GL_RENDERBUFFER, pname, &value);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
        return value;
    }

    // Fills the framebuffer that the surface draws into with one opaque colour, which then shows
    // up in the presented image: (1, 0, 0) becomes 0xFFFF0000. The binding goes back to 0
    // afterwards.
    void clearDrawing(float r, float g, float b) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, surface->drawFramebuffer());
        gl->glViewport(0, 0, surface->width(), surface->height());
        gl->glClearColor(r, g, b, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    GLint binding(GLenum which) {
        GLint value = -1;
        gl->glGetIntegerv(which, &value);
        return value;
    }

    // The names the surface holds now.
    std::vector<GLuint> framebufferNames() const { return {surface->framebuffer(), surface->msaaFramebuffer()}; }
    // Slots the present set-up does not use hold 0. The getters follow the surface's state, so
    // take this copy before a call that deletes or replaces the names.
    std::vector<GLuint> renderbufferNames() const {
        return {surface->colourRenderbuffer(), surface->depthRenderbuffer(), surface->stencilRenderbuffer(),
                surface->msaaColourRenderbuffer(), surface->msaaDepthStencilRenderbuffer()};
    }
    // Zeros in the lists pass, since GL reports name 0 as neither a framebuffer nor a
    // renderbuffer.
    void expectAllDeleted(const std::vector<GLuint>& framebuffers, const std::vector<GLuint>& renderbuffers) {
        for (GLuint name : framebuffers) {
            EXPECT_EQ(GL_FALSE, isFramebuffer(name)) << "framebuffer " << name;
        }
        for (GLuint name : renderbuffers) {
            EXPECT_EQ(GL_FALSE, isRenderbuffer(name)) << "renderbuffer " << name;
        }
    }

    // Members are destroyed in reverse order, so the context, declared first, outlives the player
    // and the surface that use it.
    std::shared_ptr<host::GLContext> context;
    // Null until SetUp has a current context; TearDown uses that to tell whether there is anything
    // to undo.
    GLFunctions* gl = nullptr;
    GLboolean(GL_APIENTRY* isFramebuffer)(GLuint) = nullptr;
    GLboolean(GL_APIENTRY* isRenderbuffer)(GLuint) = nullptr;
    std::shared_ptr<host::GLDrawable> drawable;
    gpu_test::FakeGpuPlayerServices player;
    std::unique_ptr<CTEAGLSurface> surface;
};

TEST_F(EAGLSurfaceTest, AttachingSetsTheDrawableUp) {
    // A second surface that was never attached shows the starting state: no context, one sample
    // and framebuffer 0 to draw into.
    const auto fresh = CTEAGLSurface::create(&player);
    EXPECT_FALSE(fresh->hasContext());
    EXPECT_FALSE(fresh->isReady());
    EXPECT_EQ(1, fresh->sampleCount());
    EXPECT_EQ(0u, fresh->drawFramebuffer());
    EXPECT_TRUE(fresh->hasFramebufferSupport());
    EXPECT_TRUE(fresh->prepareToDraw());

    EXPECT_TRUE(surface->hasContext());
    EXPECT_TRUE(drawable->isOpaque());
    const host::GLDrawableProperties properties = drawable->drawableProperties();
    // Attaching has to state the retained backing explicitly as false; an unset value would fail
    // here.
    ASSERT_TRUE(properties.retainedBacking.has_value());
    EXPECT_FALSE(*properties.retainedBacking);
    EXPECT_EQ(host::kGLColorFormatRGBA8, properties.colorFormat);
    EXPECT_FALSE(surface->isRetainedBacking());
    // The properties are changed on the drawable behind the surface's back: the answer has to
    // follow the drawable, not a value remembered from attaching. An unset value counts as not
    // retained.
    drawable->setDrawableProperties({true, host::kGLColorFormatRGBA8});
    EXPECT_TRUE(surface->isRetainedBacking());
    drawable->setDrawableProperties({std::nullopt, host::kGLColorFormatRGBA8});
    EXPECT_FALSE(surface->isRetainedBacking());
}

TEST_F(EAGLSurfaceTest, OneSampleDrawsIntoTheDrawablesFramebufferAndPresents) {
    const GLuint name = handOver();
    EXPECT_TRUE(surface->isReady());
    EXPECT_EQ(name, surface->framebuffer());
    // With one sample the name handed over serves both as the presented framebuffer and as the one
    // drawn into.
    EXPECT_EQ(name, surface->drawFramebuffer());
    EXPECT_EQ(80, surface->width());
    EXPECT_EQ(60, surface->height());
    EXPECT_EQ(80, renderbufferValue(surface->colourRenderbuffer(), GL_RENDERBUFFER_WIDTH));
    // 24 bits of depth and 8 of stencil in the same renderbuffer: the packed format was taken.
    EXPECT_EQ(24, renderbufferValue(surface->depthRenderbuffer(), GL_RENDERBUFFER_DEPTH_SIZE));
    EXPECT_EQ(8, renderbufferValue(surface->depthRenderbuffer(), GL_RENDERBUFFER_STENCIL_SIZE));
    EXPECT_EQ(0, binding(GL_FRAMEBUFFER_BINDING));
    EXPECT_EQ(0, binding(GL_RENDERBUFFER_BINDING));

    clearDrawing(1, 0, 0);
    // Tracing starts after the clear, so the trace holds the calls of the present alone.
    gl->setTracing(true);
    gl->clearTrace();
    ASSERT_TRUE(surface->present());
    const ptrdiff_t discard = gl->findCall("glDiscardFramebufferEXT");
    // findCall gives an index into the trace, and a negative one when the call is missing, so this
    // must hold before the index is used.
    ASSERT_GE(discard, 0);
    const GLFunctions::Call& call = gl->trace()[discard];
    // The attachment list is recorded in place after the target and the count: two attachments
    // make 2 + 2 = 4 arguments.
    ASSERT_EQ(4, call.argumentCount);
    EXPECT_EQ(GL_FRAMEBUFFER, call.arguments[0]);
    EXPECT_EQ(GL_DEPTH_ATTACHMENT, call.arguments[2]);
    EXPECT_EQ(GL_STENCIL_ATTACHMENT, call.arguments[3]);
    EXPECT_EQ(0u, gl->countCalls("glBlitFramebuffer"));
    EXPECT_EQ(1u, drawable->presentCount());
    const auto image = drawable->presentedImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(80u, image->width());
    // The last pixel of the 80 x 60 image, in ARGB order, shows that the colour reached the far
    // corner.
    EXPECT_EQ(0xFFFF0000u, image->pixel(79, 59));
    EXPECT_EQ(0, binding(GL_FRAMEBUFFER_BINDING));
    EXPECT_EQ(0, binding(GL_RENDERBUFFER_BINDING));
}

TEST_F(EAGLSurfaceTest, SeveralSamplesResolveIntoTheDrawable) {
    // The sample count is set before the hand-over, so the framebuffers are built for four samples
    // from the start.
    ASSERT_TRUE(surface->configure(0, 4));
    const GLuint name = handOver();
    EXPECT_TRUE(surface->isReady());
    // With several samples the name handed over becomes the multisampled framebuffer, and the
    // surface makes a second one of its own to resolve into.
    EXPECT_EQ(name, surface->msaaFramebuffer());
    EXPECT_EQ(name, surface->drawFramebuffer());
    EXPECT_NE(0u, surface->framebuffer());
    EXPECT_NE(name, surface->framebuffer());
    EXPECT_EQ(4, renderbufferValue(surface->msaaColourRenderbuffer(), GL_RENDERBUFFER_SAMPLES));
    EXPECT_EQ(8, renderbufferValue(surface->msaaDepthStencilRenderbuffer(), GL_RENDERBUFFER_STENCIL_SIZE));

    clearDrawing(0, 0, 1);
    // A scissor box left by the frame does not narrow the resolve.
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glScissor(0, 0, 1, 1);
    gl->setTracing(true);
    gl->clearTrace();
    ASSERT_TRUE(surface->present());
    gl->glDisable(GL_SCISSOR_TEST);
    const ptrdiff_t blit = gl->findCall("glBlitFramebuffer");
    const ptrdiff_t discard = gl->findCall("glDiscardFramebufferEXT");
    ASSERT_GE(blit, 0);
    // The resolve has to come first: discarding the multisampled attachments before the blit would
    // let GL drop the image.
    ASSERT_GT(discard, blit);
    const GLFunctions::Call& call = gl->trace()[discard];
    // Three attachments this time, 2 + 3 = 5 arguments. The multisampled colour may go as well,
    // because it has been resolved by then, while with one sample the colour is what gets
    // presented.
    ASSERT_EQ(5, call.argumentCount);
    EXPECT_EQ(GL_READ_FRAMEBUFFER, call.arguments[0]);
    EXPECT_EQ(GL_STENCIL_ATTACHMENT, call.arguments[2]);
    EXPECT_EQ(GL_DEPTH_ATTACHMENT, call.arguments[3]);
    EXPECT_EQ(GL_COLOR_ATTACHMENT0, call.arguments[4]);
    const auto image = drawable->presentedImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(0xFF0000FFu, image->pixel(0, 0));
    // Far outside the 1 x 1 scissor box, so this pixel is blue only if the resolve ignored the
    // box.
    EXPECT_EQ(0xFF0000FFu, image->pixel(79, 59));
    EXPECT_EQ(0, binding(GL_READ_FRAMEBUFFER_BINDING));
    EXPECT_EQ(0, binding(GL_DRAW_FRAMEBUFFER_BINDING));
}

// The edge cases of the surface, each from a fresh attached surface.
TEST_F(EAGLSurfaceTest, EdgeCases) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and reach the fixture through t. A
        // failed ASSERT inside one leaves that lambda, and the loop goes on with the next case.
        void (*run)(EAGLSurfaceTest& t);
    };
    const Case cases[] = {
        {"zero samples are refused and the count kept",
         [](EAGLSurfaceTest& t) {
             ASSERT_TRUE(t.surface->configure(0, 4));
             // A refused call must not disturb the earlier setting, hence the count of 4 checked
             // after both.
             EXPECT_FALSE(t.surface->configure(0, 0));
             EXPECT_FALSE(t.surface->configure(0, -3));
             EXPECT_EQ(4, t.surface->sampleCount());
         }},
        {"configuring before a hand-over makes nothing",
         [](EAGLSurfaceTest& t) {
             t.gl->setTracing(true);
             t.gl->clearTrace();
             EXPECT_TRUE(t.surface->configure(0, 1));
             EXPECT_TRUE(t.surface->configure(0, 4));
             // Without a framebuffer name there is nothing to build yet, so the sample count is
             // stored and no GL call is made.
             EXPECT_TRUE(t.gl->trace().empty());
             EXPECT_FALSE(t.surface->isReady());
             EXPECT_EQ(0u, t.surface->drawFramebuffer());
         }},
        {"without packed depth-stencil the fallback has 16-bit depth and 8-bit stencil",
         [](EAGLSurfaceTest& t) {
             // Makes the packed format fail, which pushes the surface to separate depth and
             // stencil renderbuffers.
             t.gl->faults().failingRenderbufferFormats = {GL_DEPTH24_STENCIL8_OES};
             GLuint name = 0;
             t.gl->glGenFramebuffers(1, &name);
             // Called directly instead of through handOver, because the result expected here
             // depends on the driver and is compared with the status below.
             const bool configured = t.surface->setFramebuffer(name);
             EXPECT_EQ(16, t.renderbufferValue(t.surface->depthRenderbuffer(), GL_RENDERBUFFER_DEPTH_SIZE));
             EXPECT_EQ(0, t.renderbufferValue(t.surface->depthRenderbuffer(), GL_RENDERBUFFER_STENCIL_SIZE));
             EXPECT_EQ(8, t.renderbufferValue(t.surface->stencilRenderbuffer(), GL_RENDERBUFFER_STENCIL_SIZE));
             t.gl->glBindFramebuffer(GL_FRAMEBUFFER, name);
             const GLenum status = t.gl->glCheckFramebufferStatus(GL_FRAMEBUFFER);
             t.gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
             // The answer is the driver's: Mesa takes depth and stencil only
             // from one renderbuffer and calls the pair unsupported.
             EXPECT_EQ(status == GL_FRAMEBUFFER_COMPLETE, configured) << std::hex << status;
             if (configured) {
                 t.clearDrawing(0, 1, 0);
                 ASSERT_TRUE(t.surface->present());
                 EXPECT_EQ(0xFF00FF00u, t.drawable->presentedImage()->pixel(5, 5));
             } else {
                 EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_UNSUPPORTED), status);
             }
         }},
        {"four samples back to one present from the multisampled name",
         [](EAGLSurfaceTest& t) {
             ASSERT_TRUE(t.surface->configure(0, 4));
             const GLuint name = t.handOver();
             const std::vector<GLuint> before = t.renderbufferNames();
             // Noted before the switch, since framebuffer() returns the name handed over once the
             // surface is back to one sample.
             const GLuint resolveTarget = t.surface->framebuffer();
             ASSERT_TRUE(t.surface->configure(0, 1));
             EXPECT_EQ(name, t.surface->framebuffer());
             EXPECT_EQ(0u, t.surface->msaaFramebuffer());
             EXPECT_EQ(name, t.surface->drawFramebuffer());
             EXPECT_TRUE(t.surface->isReady());
             // The resolve target and the old renderbuffers are deleted.
             EXPECT_EQ(GL_FALSE, t.isFramebuffer(resolveTarget));
             for (GLuint old : before) {
                 const std::vector<GLuint> now = t.renderbufferNames();
                 // GL may hand a deleted name out again for one of the new renderbuffers. An old
                 // name that is in use now is therefore left out of the check.
                 if (std::find(now.begin(), now.end(), old) == now.end()) {
                     EXPECT_EQ(GL_FALSE, t.isRenderbuffer(old)) << old;
                 }
             }
             t.clearDrawing(1, 1, 0);
             ASSERT_TRUE(t.surface->present());
             EXPECT_EQ(0xFFFFFF00u, t.drawable->presentedImage()->pixel(40, 30));
             // And back to four: the name is the drawing framebuffer again.
             ASSERT_TRUE(t.surface->configure(0, 4));
             EXPECT_EQ(name, t.surface->msaaFramebuffer());
             EXPECT_EQ(name, t.surface->drawFramebuffer());
         }},
        {"destroying no surface does nothing",
         [](EAGLSurfaceTest& t) {
             // An empty pointer has to be accepted, and a filled one comes back null, so the owner
             // keeps no dangling surface.
             std::unique_ptr<GLDrawingSurface> none;
             GLDrawingSurface::destroy(none);
             EXPECT_EQ(nullptr, none);
             std::unique_ptr<GLDrawingSurface> some = CTEAGLSurface::create(&t.player);
             GLDrawingSurface::destroy(some);
             EXPECT_EQ(nullptr, some);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names of the previous round must go before its surface is replaced below. The faults
        // are cleared next, so that one case cannot make the following one fail.
        surface->destroyFramebuffers();
        gl->faults() = GLFunctions::Faults{};
        gl->setTracing(false);
        surface = CTEAGLSurface::create(&player);
        ASSERT_TRUE(surface->attachLayer());
        c.run(*this);
    }
}

TEST_F(EAGLSurfaceTest, DestroyingFramebuffersDeletesEveryNameAndKeepsTheSampleCount) {
    for (int32_t samples : {1, 4}) {
        SCOPED_TRACE(samples);
        ASSERT_TRUE(surface->configure(0, samples));
        handOver();
        ASSERT_TRUE(surface->isReady());
        // Copied before the destroy, because the getters return 0 afterwards and the old names
        // could no longer be checked.
        const std::vector<GLuint> framebuffers = framebufferNames();
        const std::vector<GLuint> renderbuffers = renderbufferNames();
        surface->destroyFramebuffers();
        EXPECT_FALSE(surface->isReady());
        // The sample count is a setting, not a GL object: it stays, and the next hand-over builds
        // for the same number of samples.
        EXPECT_EQ(samples, surface->sampleCount());
        for (GLuint name : framebufferNames()) {
            EXPECT_EQ(0u, name);
        }
        for (GLuint name : renderbufferNames()) {
            EXPECT_EQ(0u, name);
        }
        expectAllDeleted(framebuffers, renderbuffers);
        // A new hand-over rebuilds.
        handOver();
        EXPECT_TRUE(surface->isReady());
        surface->destroyFramebuffers();
    }
}

TEST_F(EAGLSurfaceTest, ReconfiguringFollowsTheDrawablesSize) {
    for (int32_t samples : {1, 4}) {
        SCOPED_TRACE(samples);
        // Back to the first size, since the round before left the drawable at 50 x 20.
        drawable->setBounds({40, 30});
        ASSERT_TRUE(surface->configure(0, samples));
        handOver();
        drawable->setBounds({50, 20});
        // Same sample count and no new hand-over: configuring again has to pick up the new bounds,
        // 50 x 20 points at scale 2, as 100 x 40 pixels.
        ASSERT_TRUE(surface->configure(0, samples));
        EXPECT_EQ(100, surface->width());
        EXPECT_EQ(40, surface->height());
        clearDrawing(0, 1, 1);
        ASSERT_TRUE(surface->present());
        const auto image = drawable->presentedImage();
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(100u, image->width());
        EXPECT_EQ(40u, image->height());
        // Column 99 lies beyond the old width of 80, so storage kept from before the resize could
        // not supply this pixel.
        EXPECT_EQ(0xFF00FFFFu, image->pixel(99, 39));
        surface->destroyFramebuffers();
    }
}

TEST_F(EAGLSurfaceTest, FailuresLeaveTheBindingsAtZeroAndTheNamesForTheNextDestroy) {
    struct Case {
        const char* name;
        int32_t samples;
        void (*inject)(GLFunctions::Faults& faults);
    };
    const Case cases[] = {
        {"colour storage out of memory, one sample", 1,
         [](GLFunctions::Faults& f) { f.outOfMemoryRenderbufferFormat = GL_RGBA8; }},
        {"colour storage out of memory, four samples", 4,
         [](GLFunctions::Faults& f) { f.outOfMemoryRenderbufferFormat = GL_RGBA8; }},
        {"incomplete framebuffer, one sample", 1, [](GLFunctions::Faults& f) { f.incompleteFramebuffer = true; }},
        {"incomplete framebuffer, four samples", 4, [](GLFunctions::Faults& f) { f.incompleteFramebuffer = true; }},
        {"no depth formats at all", 1,
         [](GLFunctions::Faults& f) {
             f.failingRenderbufferFormats = {GL_DEPTH24_STENCIL8_OES, GL_DEPTH_COMPONENT16};
         }},
        {"no multisampled depth-stencil", 4,
         [](GLFunctions::Faults& f) { f.failingRenderbufferFormats = {GL_DEPTH24_STENCIL8_OES}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface = CTEAGLSurface::create(&player);
        ASSERT_TRUE(surface->attachLayer());
        ASSERT_TRUE(surface->configure(0, c.samples));
        // The fault goes in after configure, which builds nothing before a hand-over, so it
        // strikes while the framebuffers are being built.
        c.inject(gl->faults());
        handOver(false);
        gl->faults() = GLFunctions::Faults{};
        EXPECT_EQ(0, binding(GL_FRAMEBUFFER_BINDING));
        EXPECT_EQ(0, binding(GL_RENDERBUFFER_BINDING));
        // The error raised on the way, such as the one for failed storage, must have been consumed
        // by the surface, or it would be blamed on a later GL call.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
        std::vector<GLuint> framebuffers = framebufferNames();
        std::vector<GLuint> renderbuffers = renderbufferNames();
        // After a failure the surface still reports the name it was given. That is how the destroy
        // below can find and delete what was built before the fault struck.
        EXPECT_NE(0u, surface->drawFramebuffer());
        surface->destroyFramebuffers();
        expectAllDeleted(framebuffers, renderbuffers);
        // Once the fault is gone the same surface configures.
        handOver();
        EXPECT_TRUE(surface->isReady());
        surface->destroyFramebuffers();
    }
}

TEST_F(EAGLSurfaceTest, WithoutTheCurrentContextOrADrawableNothingIsBuilt) {
    // No drawable: nothing to take storage from.
    gpu_test::FakeGpuPlayerServices noDrawable;
    noDrawable.context = context.get();
    auto bare = CTEAGLSurface::create(&noDrawable);
    ASSERT_TRUE(bare->attachLayer());
    GLuint name = 0;
    gl->glGenFramebuffers(1, &name);
    // The context is current here, so the refusal comes from the missing drawable alone.
    EXPECT_FALSE(bare->setFramebuffer(name));
    EXPECT_FALSE(bare->isReady());
    bare->destroyFramebuffers();
    EXPECT_EQ(GL_FALSE, isFramebuffer(name));

    // Another context current: the surface's GL calls would land there.
    handOver();
    const auto other = host::GLContext::create(host::GLContext::kApiOpenGLES2);
    ASSERT_NE(nullptr, other);
    ASSERT_TRUE(host::GLContext::makeCurrent(other.get()));
    EXPECT_FALSE(surface->configure(0, 1));
    EXPECT_FALSE(surface->present());
    // The refused present must not have reached the drawable either.
    EXPECT_EQ(0u, drawable->presentCount());
    // Makes the surface's own context current again. The same two calls then succeed with the
    // framebuffers from before, without a new hand-over.
    ASSERT_TRUE(surface->makeCurrent());
    EXPECT_EQ(context.get(), host::GLContext::current());
    EXPECT_TRUE(surface->configure(0, 1));
    EXPECT_TRUE(surface->present());
    EXPECT_EQ(1u, drawable->presentCount());
}

}  // namespace
