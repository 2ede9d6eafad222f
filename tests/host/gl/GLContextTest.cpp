// GL contexts on the surfaceless platform: made for the platform's API
// versions only, current per thread, able to draw, and refused when GL is
// switched off, so that the caller falls back to its CPU path.
#include "host/gl/GLContext.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace host {
namespace {

// Checks which contexts can be created and which one a thread counts as current, mostly by
// comparing what GLContext answers with what was asked of it or with what EGL itself reports. The
// tests share one piece of static state, the GL on/off switch, and each thread has its own current
// context. TearDown therefore unbinds the context and switches GL back on, so a test starts with
// nothing current. When the platform does not answer, SetUp skips: the test body is not run, but
// TearDown still is.
class HostGLContext : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GLContext::platformWorks()) {
            GTEST_SKIP() << "Mesa's surfaceless EGL platform does not answer on this machine";
        }
    }
    void TearDown() override {
        GLContext::makeCurrent(nullptr);
        GLContext::setAvailable(true);
    }
    // Two ES 2 contexts, the first made current.
    void makeTwo(std::shared_ptr<GLContext>& first, std::shared_ptr<GLContext>& second) {
        first = GLContext::create(GLContext::kApiOpenGLES2);
        second = GLContext::create(GLContext::kApiOpenGLES2);
        // A failed ASSERT returns from this helper only, not from the test that called it, so
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE before they dereference either pointer.
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        ASSERT_TRUE(GLContext::makeCurrent(first.get()));
    }
};

TEST_F(HostGLContext, OnlyThePlatformsApiVersionsAreMade) {
    struct Case {
        int version;
        bool made;
    };
    // Versions 1 to 3 are made; 0 and 4 lie just outside that range, and -2 covers a negative
    // number. A refusal is a null pointer, so the accessors are read only when a context came
    // back.
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {-2, false}};
    for (const Case& c : cases) {
        const auto context = GLContext::create(c.version);
        EXPECT_EQ(c.made, context != nullptr) << c.version;
        if (context) {
            EXPECT_EQ(c.version, context->apiVersion());
            EXPECT_NE(nullptr, context->eglContext());
            EXPECT_NE(nullptr, context->eglDisplay());
        }
    }
}

TEST_F(HostGLContext, SwitchedOffGLMakesNoContext) {
    GLContext::setAvailable(false);
    EXPECT_FALSE(GLContext::isAvailable());
    EXPECT_EQ(nullptr, GLContext::create(GLContext::kApiOpenGLES2));
    // Switching back on must be enough for the next create to succeed: the refusal above leaves no
    // lasting mark.
    GLContext::setAvailable(true);
    EXPECT_NE(nullptr, GLContext::create(GLContext::kApiOpenGLES2));
}

TEST_F(HostGLContext, ACurrentContextDrawsIntoAFramebuffer) {
    const auto context = GLContext::create(GLContext::kApiOpenGLES2);
    ASSERT_NE(nullptr, context);
    // Creating a context does not bind it; that takes the explicit makeCurrent below.
    EXPECT_EQ(nullptr, GLContext::current());
    ASSERT_TRUE(GLContext::makeCurrent(context.get()));
    EXPECT_EQ(context.get(), GLContext::current());
    ASSERT_NE(nullptr, glGetString(GL_VERSION));
    EXPECT_NE(nullptr, GLContext::procAddress("glGenFramebuffers"));

    // The context is bound without a window surface, so drawing needs a framebuffer object with a
    // renderbuffer as its colour. RGBA4 has four bits a channel, and full red, 15 of 15, still
    // reads back as 255.
    GLuint framebuffer = 0, renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 8, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glViewport(0, 0, 8, 8);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[1]);
    EXPECT_EQ(255, pixel[3]);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);

    ASSERT_TRUE(GLContext::makeCurrent(nullptr));
    EXPECT_EQ(nullptr, GLContext::current());
}

TEST_F(HostGLContext, AContextIsCurrentOnOneThreadAtATime) {
    const auto context = GLContext::create(GLContext::kApiOpenGLES2);
    ASSERT_NE(nullptr, context);
    ASSERT_TRUE(GLContext::makeCurrent(context.get()));
    // This thread holds it for the whole of the other thread's life.
    bool madeCurrentThere = true;
    // Both variables start as the opposite of the expected answer, so a thread body that set
    // neither would fail the checks. They are captured by reference and read only after join,
    // which keeps the two threads from touching them at once.
    GLContext* currentThere = context.get();
    std::thread other([&] {
        currentThere = GLContext::current();
        madeCurrentThere = GLContext::makeCurrent(context.get());
    });
    other.join();
    EXPECT_EQ(nullptr, currentThere);
    EXPECT_FALSE(madeCurrentThere);
    EXPECT_EQ(context.get(), GLContext::current());
    // Released here, another thread may take it.
    ASSERT_TRUE(GLContext::makeCurrent(nullptr));
    std::thread taker([&] {
        madeCurrentThere = GLContext::makeCurrent(context.get());
        // The taker lets go before it ends, so the context is not left bound to a finished thread
        // when the test drops it.
        GLContext::makeCurrent(nullptr);
    });
    taker.join();
    EXPECT_TRUE(madeCurrentThere);
}

// Making the current context current again changes nothing (the renderer
// asks before every target), but a context made current behind the class's
// back, straight through EGL, is seen: the next makeCurrent binds again.
TEST_F(HostGLContext, MakingTheCurrentContextCurrentAgainHoldsAndSeesEGLsOwnBinding) {
    std::shared_ptr<GLContext> first, second;
    ASSERT_NO_FATAL_FAILURE(makeTwo(first, second));
    ASSERT_TRUE(GLContext::makeCurrent(first.get()));
    EXPECT_EQ(first->eglContext(), eglGetCurrentContext());
    EXPECT_EQ(first.get(), GLContext::current());

    ASSERT_TRUE(eglMakeCurrent(static_cast<EGLDisplay>(first->eglDisplay()), EGL_NO_SURFACE, EGL_NO_SURFACE,
                               static_cast<EGLContext>(second->eglContext())));
    ASSERT_TRUE(GLContext::makeCurrent(first.get()));
    // EGL is asked directly here, because the class's own answer alone would not show that the
    // binding really moved back from the second context to the first.
    EXPECT_EQ(first->eglContext(), eglGetCurrentContext()) << "the context EGL held was taken for the one asked";
    EXPECT_EQ(first.get(), GLContext::current());
}

TEST_F(HostGLContext, ADestroyedCurrentContextIsNoLongerCurrent) {
    std::shared_ptr<GLContext> first, second;
    ASSERT_NO_FATAL_FAILURE(makeTwo(first, second));
    ASSERT_TRUE(GLContext::makeCurrent(second.get()));
    EXPECT_EQ(second.get(), GLContext::current());
    // The test's only reference goes while the context is current on this thread. Afterwards
    // current() must answer null, neither the old address nor the first context, which was current
    // before.
    second.reset();
    EXPECT_EQ(nullptr, GLContext::current());
    first.reset();
    EXPECT_EQ(nullptr, GLContext::current());
}

}  // namespace
}  // namespace host
