// The framebuffer-fetch stand-in: the NV name is listed when the driver has
// the EXT form, shaders written for NV run on it, and hiding the NV name
// takes the stand-in away.
#include "host/gl/GLFunctions.h"

#include "tests/support/gpu/TestGpuDisplayContext.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// Draws a quad whose shader halves the colour already in the framebuffer, to show that a shader
// written for the NV extension runs when the driver has either form. The display supplies the
// context, the function table and the pixel read-back. SetUp binds it, or skips the test when it
// is not ready, and TearDown resets the injected faults so that a hidden extension does not reach
// another test through the table.
class FramebufferFetch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
    }
    void TearDown() override {
        if (display.ready()) {
            display.functions().faults() = GLFunctions::Faults{};
        }
    }
    // Compile errors are not checked here: the test asks for the fragment shader's status itself,
    // and a broken vertex shader shows up as a failed link.
    GLuint compile(GLenum type, const char* text) {
        GLFunctions& gl = display.functions();
        const GLuint shader = gl.glCreateShader(type);
        gl.glShaderSource(shader, 1, &text, nullptr);
        gl.glCompileShader(shader);
        return shader;
    }
    gpu_test::TestGpuDisplayContext display{8, 8};
};

TEST_F(FramebufferFetch, NvShadersReadTheLastColourThroughTheExtForm) {
    GLFunctions& gl = display.functions();
    const std::string raw = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
    if (!extensionListHas(raw.c_str(), GLFunctions::kFramebufferFetchEXT) &&
        !extensionListHas(raw.c_str(), GLFunctions::kFramebufferFetchNV)) {
        GTEST_SKIP() << "the driver offers no framebuffer fetch";
    }
    // A driver that lists only the EXT name must still be reported as having the NV one.
    ASSERT_TRUE(gl.hasExtension(GLFunctions::kFramebufferFetchNV));

    const GLuint vertex = compile(GL_VERTEX_SHADER,
                                  "attribute vec2 a_position;\nvoid main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n");
    const GLuint fragment = compile(GL_FRAGMENT_SHADER,
                                    "#extension GL_NV_shader_framebuffer_fetch : enable\n"
                                    "precision mediump float;\n"
                                    "void main() { gl_FragColor = gl_LastFragColor * 0.5; }\n");
    GLint compiled = 0;
    gl.glGetShaderiv(fragment, GL_COMPILE_STATUS, &compiled);
    ASSERT_EQ(GL_TRUE, compiled);
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    // An attribute location takes effect at the next link, so it has to be bound before
    // glLinkProgram.
    gl.glBindAttribLocation(program, 0, "a_position");
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(GL_TRUE, linked);

    gl.glClearColor(1.0f, 128 / 255.0f, 64 / 255.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glUseProgram(program);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // With no buffer bound, the pointer below is read as client memory, so the array must live
    // until the draw. Its four corners cover the whole viewport.
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    const uint32_t pixel = display.pixelAt(3, 3);
    // The shader halves what the clear left: 255 becomes about 128, 128 becomes 64 and 64 becomes
    // 32, each within 1 for rounding.
    EXPECT_NEAR(128, static_cast<int>((pixel >> 16) & 0xFF), 1);
    EXPECT_NEAR(64, static_cast<int>((pixel >> 8) & 0xFF), 1);
    EXPECT_NEAR(32, static_cast<int>(pixel & 0xFF), 1);
    gl.glDisableVertexAttribArray(0);
    gl.glUseProgram(0);
    gl.glDeleteProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);

    // Hiding works on a table already in use: the same question was answered with yes above.
    gl.faults().hiddenExtension = GLFunctions::kFramebufferFetchNV;
    EXPECT_FALSE(gl.hasExtension(GLFunctions::kFramebufferFetchNV));
}

}  // namespace
}  // namespace host
