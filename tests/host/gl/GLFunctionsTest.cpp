// The GL function table: calls reach the driver and the trace, injected
// faults look to the caller like a driver's, the extension stand-ins work on
// Mesa's ES 3 context, and a table without a driver answers creation calls.
#include "host/gl/GLFunctions.h"

#include "tests/support/gpu/TestGpuDisplayContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace host {
namespace {

// Exercises the function table that GL calls pass through, first with a real driver behind it and
// at the end without one. The table holds the trace and the injected faults, and both last from
// call to call, so TearDown stops tracing, empties the trace and resets the faults. The tests make
// calls through the table, then look at the trace, the GL error or the pixels read back. The word
// count lets the extension test measure how many names a list holds.
size_t wordCount(const std::string& list) {
    size_t words = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // A word is counted at its first character, one that is not a space and follows a space or
        // starts the list. Doubled or trailing spaces add nothing: "a  b " counts 2.
        words += list[i] != ' ' && (i == 0 || list[i - 1] == ' ') ? 1 : 0;
    }
    return words;
}

class HostGLFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
    }
    void TearDown() override {
        if (display.ready()) {
            display.functions().setTracing(false);
            display.functions().clearTrace();
            display.functions().faults() = GLFunctions::Faults{};
        }
    }

    // A renderbuffer given storage of a format; answers the GL error.
    GLenum storageError(GLenum format) {
        GLFunctions& gl = display.functions();
        GLuint renderbuffer = 0;
        gl.glGenRenderbuffers(1, &renderbuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, format, 16, 16);
        // The error is read straight after the storage call, before the clean-up calls could add
        // one of their own, and reading it also clears it for the next case.
        const GLenum error = gl.glGetError();
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.glDeleteRenderbuffers(1, &renderbuffer);
        return error;
    }

    gpu_test::TestGpuDisplayContext display{32, 32};
};

TEST_F(HostGLFunctions, TheContextKeepsOneTable) {
    // The addresses must match: with a second table for the same context, faults and traces set on
    // one would not show in the other.
    EXPECT_EQ(&display.functions(), display.context()->functions());
}

TEST_F(HostGLFunctions, CallsReachTheDriverAndTheTrace) {
    GLFunctions& gl = display.functions();
    // Tracing starts just before the calls, so their positions are known: glClearColor is 0,
    // glClear 1, and the two glViewport calls 2 and 3.
    gl.setTracing(true);
    gl.glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glViewport(1, 2, 3, 4);
    gl.glViewport(0, 0, 32, 32);
    const uint32_t pixel = display.pixelAt(5, 5);
    // The mask leaves out green, because 0.5 of 255 is 127.5 and may round either way; green is
    // checked on the next line with a tolerance.
    EXPECT_EQ(0xFF0000FFu, pixel & 0xFFFF00FFu);
    EXPECT_NEAR(128, static_cast<int>((pixel >> 8) & 0xFF), 1);
    // At least four, not exactly four, leaves room for calls recorded while the pixel is read
    // back.
    ASSERT_GE(gl.trace().size(), 4u);
    EXPECT_EQ(2u, gl.countCalls("glViewport"));
    const ptrdiff_t viewport = gl.findCall("glViewport");
    ASSERT_EQ(2, viewport);
    const GLFunctions::Call& call = gl.trace()[static_cast<size_t>(viewport)];
    ASSERT_EQ(4, call.argumentCount);
    EXPECT_EQ(1.0, call.arguments[0]);
    EXPECT_EQ(4.0, call.arguments[3]);
    EXPECT_EQ(0.5, gl.trace()[0].arguments[1]);
    // The search includes its start index: starting from 3 finds the second glViewport at 3
    // itself. A name that was not called gives -1.
    EXPECT_EQ(3, gl.findCall("glViewport", 3));
    EXPECT_EQ(-1, gl.findCall("glDrawArrays"));
    gl.setTracing(false);
    gl.glFlush();
    EXPECT_EQ(0u, gl.countCalls("glFlush"));
}

TEST_F(HostGLFunctions, InjectedStorageFaultsLookLikeTheDriversOwn) {
    struct Case {
        const char* what;
        GLenum failing;
        GLenum outOfMemory;
        GLenum format;
        GLenum expected;
    };
    // A 0 in either fault column means that fault is not set. A fault hits only its own format, a
    // failing format answers GL_INVALID_ENUM, and when both faults name the same format
    // GL_OUT_OF_MEMORY wins.
    const Case cases[] = {
        {"no fault", 0, 0, GL_RGBA8, GL_NO_ERROR},
        {"failing format", GL_RGBA8, 0, GL_RGBA8, GL_INVALID_ENUM},
        {"failing other format", GL_RGBA4, 0, GL_RGBA8, GL_NO_ERROR},
        {"out of memory", 0, GL_DEPTH24_STENCIL8, GL_DEPTH24_STENCIL8, GL_OUT_OF_MEMORY},
        {"out of memory beats failing", GL_DEPTH24_STENCIL8, GL_DEPTH24_STENCIL8, GL_DEPTH24_STENCIL8,
         GL_OUT_OF_MEMORY},
        {"out of memory of other format", 0, GL_DEPTH24_STENCIL8, GL_DEPTH_COMPONENT16, GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        // Faults stay set until changed, so each case first removes the formats left by the one
        // before; the out-of-memory format is simply overwritten below.
        display.functions().faults().failingRenderbufferFormats.clear();
        if (c.failing) {
            display.functions().faults().failingRenderbufferFormats.push_back(c.failing);
        }
        display.functions().faults().outOfMemoryRenderbufferFormat = c.outOfMemory;
        EXPECT_EQ(c.expected, storageError(c.format)) << c.what;
        // The error is reported once, as GL reports its own.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), display.functions().glGetError()) << c.what;
    }
}

TEST_F(HostGLFunctions, AnInjectedIncompleteFramebufferIsReportedUntilCleared) {
    GLFunctions& gl = display.functions();
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // Unlike a storage error, which is gone once read, this fault is a lasting state: the same
    // framebuffer counts as incomplete until the flag is cleared, and is complete again right
    // after.
    gl.faults().incompleteFramebuffer = true;
    EXPECT_NE(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    gl.faults().incompleteFramebuffer = false;
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
}

TEST_F(HostGLFunctions, AHiddenExtensionLeavesTheOthersListed) {
    GLFunctions& gl = display.functions();
    const std::string all = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
    const size_t space = all.find(' ');
    ASSERT_NE(std::string::npos, space) << "the driver lists fewer than two extensions";
    const std::string first = all.substr(0, space);
    const size_t secondEnd = all.find(' ', space + 1);
    // When the list holds just two names, secondEnd is npos and the length becomes huge; substr
    // cuts it at the end of the string, so the second name is still whole.
    const std::string second = all.substr(space + 1, secondEnd - space - 1);
    ASSERT_TRUE(gl.hasExtension(first.c_str()));
    // A prefix of a listed name is not a listed name.
    EXPECT_FALSE(gl.hasExtension(first.substr(0, first.size() - 1).c_str()));

    gl.faults().hiddenExtension = first;
    EXPECT_FALSE(gl.hasExtension(first.c_str()));
    EXPECT_TRUE(gl.hasExtension(second.c_str()));
    const std::string hidden = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
    // Exactly one name fewer shows that the hidden name left the string itself, not just the
    // answers of hasExtension.
    EXPECT_EQ(wordCount(all) - 1, wordCount(hidden));
    gl.faults().hiddenExtension.clear();
    EXPECT_TRUE(gl.hasExtension(first.c_str()));
}

TEST_F(HostGLFunctions, AMultisampledFramebufferResolvesIntoTheTarget) {
    GLFunctions& gl = display.functions();
    GLuint framebuffer = 0, renderbuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glGenRenderbuffers(1, &renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // Four samples a pixel, at the same 32 by 32 size as the display's framebuffer that the
    // samples are resolved into.
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 32, 32);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    gl.glViewport(0, 0, 32, 32);
    gl.glClearColor(0, 1, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);

    // The resolve reads from the read binding and writes to the draw binding, so the two are bound
    // apart; GL_FRAMEBUFFER above had set both to the multisampled one.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, display.framebuffer());
    // The resolve covers the whole framebuffer whatever the scissor box, and
    // leaves the scissor test as it found it.
    gl.glEnable(GL_SCISSOR_TEST);
    // The box covers only the corner pixels 0 and 1 each way. Green at (31, 31) further down
    // therefore shows that the box did not clip the resolve.
    gl.glScissor(0, 0, 2, 2);
    gl.glResolveMultisampleFramebuffer(32, 32);
    GLboolean scissored = GL_FALSE;
    gl.glGetBooleanv(GL_SCISSOR_TEST, &scissored);
    EXPECT_EQ(GL_TRUE, scissored);
    gl.glDisable(GL_SCISSOR_TEST);
    // Discarding the resolved samples is a hint that raises no error.
    const GLenum attachments[] = {GL_COLOR_ATTACHMENT0};
    gl.glDiscardFramebufferEXT(GL_READ_FRAMEBUFFER, 1, attachments);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl.glGetError());
    EXPECT_EQ(0xFF00FF00u, display.pixelAt(0, 0));
    EXPECT_EQ(0xFF00FF00u, display.pixelAt(31, 31));
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteRenderbuffers(1, &renderbuffer);
}

TEST(HostGLFunctionsTraceOnly, CreationCallsAnswerWithoutADriver) {
    const auto gl = GLFunctions::traceOnly();
    ASSERT_NE(nullptr, gl);
    EXPECT_TRUE(gl->isTraceOnly());
    gl->setTracing(true);
    // Three buffers, a program and a shader must give five different names, none of them 0, since
    // GL uses 0 for no object and callers take it as a failed creation.
    std::set<GLuint> names;
    GLuint buffers[3] = {};
    gl->glGenBuffers(3, buffers);
    names.insert(buffers, buffers + 3);
    names.insert(gl->glCreateProgram());
    names.insert(gl->glCreateShader(GL_VERTEX_SHADER));
    EXPECT_EQ(5u, names.size());
    EXPECT_EQ(0u, names.count(0));
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl->glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // Starting at 0 means the expected 1 has to be written by the call, so code that checks its
    // shaders can carry on without a driver.
    GLint status = 0;
    gl->glGetShaderiv(1, GL_COMPILE_STATUS, &status);
    EXPECT_EQ(1, status);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(1u, gl->countCalls("glDrawArrays"));
    // Faults apply without a driver too.
    gl->faults().outOfMemoryRenderbufferFormat = GL_RGBA8;
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    // The first read returns the injected error and clears it, so the second finds none, just as
    // with a driver.
    EXPECT_EQ(static_cast<GLenum>(GL_OUT_OF_MEMORY), gl->glGetError());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError());
}

}  // namespace
}  // namespace host
