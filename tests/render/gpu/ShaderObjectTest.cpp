// Shader objects and their builder on a real GL ES context: sources as
// assembled from text, programs with one or no stage, samplers set before
// the builder returns, the location cache by name address with its 64-entry
// bound, silent compile failures, and the builder's growth rules.
#include "render/gpu/shaders/ShaderGLSL.h"

#include "tests/support/gpu/TestGpuDisplayContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using shaders::IShader;
using shaders::ShaderBuilderGLSL;
using shaders::ShaderGLSLES2;

// Builds small GLSL programs through the builder and checks the resulting shader object in three
// ways: its own accessors, the traced GL calls, and what GL itself reports or draws. Stage 1 is
// the vertex stage and stage 0 the fragment stage throughout. The fixture binds the context and
// starts the trace before each test, so a test that counts calls clears the trace just before the
// step it measures. The last test needs no context, as it exercises only the text buffer and
// binding list.
constexpr const char* kPositionVertex = "attribute vec2 a_position;\n";
constexpr const char* kPositionBody = "gl_Position = vec4(a_position, 0.0, 1.0);\n";
constexpr const char* kColorDeclarations = "precision mediump float;\nuniform vec4 u_color;\n";
constexpr const char* kColorBody = "gl_FragColor = u_color;\n";

class ShaderObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here does not stop TearDown, which is why that repeats the check before using
        // GL.
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
        gl().clearTrace();
        gl().setTracing(true);
    }
    void TearDown() override {
        if (display.ready()) {
            gl().setTracing(false);
            gl().clearTrace();
        }
    }
    host::GLFunctions& gl() { return display.functions(); }

    // Takes ownership of the raw pointer the builder returns. The downcast is unchecked and relies
    // on this builder making ShaderGLSLES2 objects.
    std::unique_ptr<ShaderGLSLES2> build(ShaderBuilderGLSL& builder) {
        return std::unique_ptr<ShaderGLSLES2>(static_cast<ShaderGLSLES2*>(builder.createShader()));
    }
    // Attached shaders of a program, as GL reports them.
    GLint attachedShaders(GLuint program) {
        // GL leaves the output untouched when a query fails, so -1 keeps a failed query apart from
        // a program with no shaders.
        GLint count = -1;
        gl().glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
        return count;
    }

    gpu_test::TestGpuDisplayContext display{16, 16};
};

TEST_F(ShaderObjects, AProgramFromTextDrawsWithItsUniform) {
    ShaderBuilderGLSL builder(&gl());
    builder.reset();
    ASSERT_TRUE(builder.appendDeclarations(1, kPositionVertex));
    ASSERT_TRUE(builder.appendBody(1, kPositionBody));
    ASSERT_TRUE(builder.appendDeclarations(0, kColorDeclarations));
    ASSERT_TRUE(builder.appendBody(0, kColorBody));
    ASSERT_TRUE(builder.addAttribute(0, "a_position"));
    auto shader = build(builder);
    ASSERT_NE(0u, shader->program());
    EXPECT_EQ(2, attachedShaders(shader->program()));
    // A successful build empties the attribute list. The next test shows the opposite case, where
    // nothing is built and the entry stays.
    EXPECT_EQ(0u, static_cast<unsigned>(builder.attributes().count));

    // A text stage is declarations, the opening of main, the body and "}",
    // with no terminator inside its length.
    const std::string expected = std::string(kColorDeclarations) + "void main() {\n" + kColorBody + "}";
    ASSERT_EQ(expected.size(), shader->sourceLength(0));
    // The text is read by its length, because no terminator is promised at the end.
    EXPECT_EQ(expected, std::string(shader->source(0), shader->sourceLength(0)));

    EXPECT_TRUE(shader->use());
    EXPECT_TRUE(shader->setColor("u_color", 255, 0, 255, 255));
    // The four corners of clip space, in strip order, so two triangles cover the whole target.
    // This is client memory that GL reads at the draw call, so the array must live until then.
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    gl().glEnableVertexAttribArray(0);
    gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl().glDisableVertexAttribArray(0);
    // Packed with alpha in the top byte: alpha FF, red FF, green 00, blue FF. Pixel (8, 8) lies
    // inside the 16 by 16 target, away from its edges.
    EXPECT_EQ(0xFFFF00FFu, display.pixelAt(8, 8));
}

TEST_F(ShaderObjects, OneStageOrNoneMakesTheProgramItCan) {
    {
        ShaderBuilderGLSL builder(&gl());
        builder.reset();
        ASSERT_TRUE(builder.appendDeclarations(0, kColorDeclarations));
        ASSERT_TRUE(builder.appendBody(0, kColorBody));
        auto shader = build(builder);
        EXPECT_NE(0u, shader->program());
        EXPECT_NE(0u, shader->fragmentShader());
        // The missing vertex stage shows up consistently: shader name 0, one attached shader and
        // no source text for stage 1.
        EXPECT_EQ(0u, shader->vertexShader());
        EXPECT_EQ(1, attachedShaders(shader->program()));
        EXPECT_EQ(nullptr, shader->source(1));
    }
    {
        ShaderBuilderGLSL builder(&gl());
        builder.reset();
        // An attribute alone gives neither stage any text, so there is nothing to compile and no
        // program is made.
        ASSERT_TRUE(builder.addAttribute(0, "a_position"));
        gl().clearTrace();
        auto shader = build(builder);
        EXPECT_EQ(0u, shader->program());
        EXPECT_EQ(0u, gl().countCalls("glCreateShader"));
        // The lists keep their entries when nothing was built.
        EXPECT_EQ(1, builder.attributes().count);
        gl().clearTrace();
        // Using an object without a program succeeds and really calls GL, unbinding whatever
        // program was in use. The setters below answer false instead.
        EXPECT_TRUE(shader->use());
        ASSERT_EQ(1u, gl().countCalls("glUseProgram"));
        // Traced arguments are stored as floating point, hence 0.0 for program name 0.
        EXPECT_EQ(0.0, gl().trace()[static_cast<size_t>(gl().findCall("glUseProgram"))].arguments[0]);
        EXPECT_FALSE(shader->setFloat("u_anything", 1.0f));
        EXPECT_FALSE(shader->hasUniform("u_anything"));
    }
}

TEST_F(ShaderObjects, SamplersAreSetWithTheProgramInUseBeforeTheBuilderReturns) {
    ShaderBuilderGLSL builder(&gl());
    builder.reset();
    builder.appendDeclarations(1, kPositionVertex);
    builder.appendDeclarations(1, "varying vec2 v_uv;\n");
    builder.appendBody(1, kPositionBody);
    builder.appendBody(1, "v_uv = a_position;\n");
    builder.appendDeclarations(0, "precision mediump float;\nuniform sampler2D s_first;\nuniform sampler2D s_second;\n"
                                  "varying vec2 v_uv;\n");
    builder.appendBody(0, "gl_FragColor = texture2D(s_first, v_uv) + texture2D(s_second, v_uv);\n");
    builder.addAttribute(0, "a_position");
    builder.addSampler(3, "s_first");
    builder.addSampler(5, "s_second");
    // glUniform1i acts on the program in use, and locations exist only after linking, so the
    // builder has to link, use and then set the units, in that order.
    auto shader = build(builder);
    ASSERT_NE(0u, shader->program());
    EXPECT_EQ(0, builder.samplers().count);

    const ptrdiff_t linked = gl().findCall("glLinkProgram");
    // Each search starts where the last one hit, so the three results prove an order and not just
    // that the calls happened.
    const ptrdiff_t used = gl().findCall("glUseProgram", static_cast<size_t>(linked));
    const ptrdiff_t firstUnit = gl().findCall("glUniform1i", static_cast<size_t>(used));
    ASSERT_GE(linked, 0);
    ASSERT_GT(used, linked);
    ASSERT_GT(firstUnit, used);
    // Argument 0 is the uniform location and argument 1 the texture unit. Units arrive in the
    // order the samplers were added: 3, then 5.
    EXPECT_EQ(3.0, gl().trace()[static_cast<size_t>(firstUnit)].arguments[1]);
    // The search includes its start index, so without the + 1 it would find the first unit's call
    // again.
    const ptrdiff_t secondUnit = gl().findCall("glUniform1i", static_cast<size_t>(firstUnit) + 1);
    ASSERT_GT(secondUnit, firstUnit);
    EXPECT_EQ(5.0, gl().trace()[static_cast<size_t>(secondUnit)].arguments[1]);

    GLint unit = -1;
    const GLint location = gl().glGetUniformLocation(shader->program(), "s_second");
    // Read back through GL itself.
    auto getUniformiv = reinterpret_cast<void(GL_APIENTRY*)(GLuint, GLint, GLint*)>(
        host::GLContext::procAddress("glGetUniformiv"));
    ASSERT_NE(nullptr, getUniformiv);
    getUniformiv(shader->program(), location, &unit);
    EXPECT_EQ(5, unit);
    // The freed sampler names left nothing in the location cache.
    EXPECT_EQ(0, shader->cachedLocationCount());
}

TEST_F(ShaderObjects, TheLocationCacheHoldsSixtyFourNamesByAddress) {
    // Six more than the cache holds, so both the cached and the uncached path are taken.
    constexpr int kUniforms = 70;
    std::vector<std::string> names;
    std::string declarations = "precision mediump float;\n";
    std::string body = "float sum = 0.0;\n";
    for (int i = 0; i < kUniforms; ++i) {
        names.push_back("u_value" + std::to_string(i));
        declarations += "uniform float " + names.back() + ";\n";
        // Every uniform feeds the output colour. A linker may drop an unused one, and its setter
        // would then find no location and answer false.
        body += "sum += " + names.back() + ";\n";
    }
    body += "gl_FragColor = vec4(sum);\n";
    ShaderBuilderGLSL builder(&gl());
    builder.reset();
    builder.appendDeclarations(1, kPositionVertex);
    builder.appendBody(1, kPositionBody);
    builder.appendDeclarations(0, declarations.c_str());
    builder.appendBody(0, body.c_str());
    auto shader = build(builder);
    ASSERT_NE(0u, shader->program());
    GLint linked = 0;
    // A program keeps a nonzero name even when linking fails, so the link status is asked for
    // separately.
    gl().glGetProgramiv(shader->program(), GL_LINK_STATUS, &linked);
    ASSERT_EQ(1, linked);
    shader->use();

    // The first pass fills the cache with u_value0 to u_value63; the last six find it full. The
    // vector no longer changes, so the c_str() addresses stay the same for the later rounds.
    for (int i = 0; i < kUniforms; ++i) {
        ASSERT_TRUE(shader->setFloat(names[static_cast<size_t>(i)].c_str(), 1.0f)) << i;
    }
    EXPECT_EQ(ShaderGLSLES2::kLocationCacheSize, shader->cachedLocationCount());

    // Cached names set without asking GL; which 64 were cached depends on
    // the order of first use, so the 65th and later ask every time.
    gl().clearTrace();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kUniforms; ++i) {
            shader->setFloat(names[static_cast<size_t>(i)].c_str(), 2.0f);
        }
    }
    // 70 - 64 = 6 uncached names, over 3 rounds, gives 18 lookups, while all 210 values are still
    // sent.
    EXPECT_EQ(3u * (kUniforms - ShaderGLSLES2::kLocationCacheSize), gl().countCalls("glGetUniformLocation"));
    EXPECT_EQ(3u * kUniforms, gl().countCalls("glUniform1f"));

    // The same text at another address is another key.
    const std::string copy = names[0];
    gl().clearTrace();
    EXPECT_TRUE(shader->setFloat(copy.c_str(), 3.0f));
    EXPECT_EQ(1u, gl().countCalls("glGetUniformLocation"));

    // Caching off empties the cache at once and asks GL every time.
    shader->setLocationCaching(false);
    EXPECT_EQ(0, shader->cachedLocationCount());
    gl().clearTrace();
    shader->setFloat(names[0].c_str(), 1.0f);
    shader->setFloat(names[0].c_str(), 1.0f);
    EXPECT_EQ(2u, gl().countCalls("glGetUniformLocation"));
    EXPECT_EQ(0, shader->cachedLocationCount());
    shader->setLocationCaching(true);
    // The cache was emptied, so this name is looked up once more and becomes its only entry.
    shader->setFloat(names[0].c_str(), 1.0f);
    EXPECT_EQ(1, shader->cachedLocationCount());
    // hasUniform always asks GL and never fills the cache.
    gl().clearTrace();
    EXPECT_TRUE(shader->hasUniform(names[1].c_str()));
    EXPECT_FALSE(shader->hasUniform("u_missing"));
    EXPECT_EQ(2u, gl().countCalls("glGetUniformLocation"));
    EXPECT_EQ(1, shader->cachedLocationCount());
    // Unknown names are never cached.
    EXPECT_FALSE(shader->setFloat("u_missing", 1.0f));
    EXPECT_EQ(1, shader->cachedLocationCount());
}

TEST_F(ShaderObjects, ACompileFailureStillGivesAnObjectWhoseSettersAnswerFalse) {
    ShaderBuilderGLSL builder(&gl());
    builder.reset();
    builder.appendDeclarations(0, "precision mediump float;\nuniform vec4 u_color;\n");
    // The dangling + is a syntax error, so the only stage fails to compile and no program can
    // follow.
    builder.appendBody(0, "gl_FragColor = u_color +;\n");
    builder.addSampler(0, "s_texture");
    auto shader = build(builder);
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(0u, shader->fragmentShader());
    EXPECT_EQ(0u, shader->program());
    EXPECT_FALSE(shader->setColor("u_color", 1, 2, 3, 4));
    EXPECT_FALSE(shader->setMatrix4Array("u_color", nullptr, 1));
    EXPECT_FALSE(shader->setInt("u_color", 1));
    EXPECT_TRUE(shader->use());
    // The failed stage was deleted again.
    EXPECT_EQ(1u, gl().countCalls("glDeleteShader"));
}

TEST_F(ShaderObjects, TheBuilderRefusesWhatItCannotTake) {
    ShaderBuilderGLSL builder(&gl());
    builder.reset();
    EXPECT_FALSE(builder.appendBody(0, nullptr));
    // The refused null text must not open the stage, or a later build would treat it as having
    // content.
    EXPECT_EQ(0, builder.stageState(0));
    // Only stages 0 and 1 exist.
    EXPECT_FALSE(builder.appendBody(2, "x"));
    // An empty translation: a bytecode stage is refused and stays empty.
    const uint32_t tokens[] = {0xFFFF0200u, 0x0000FFFFu};
    EXPECT_FALSE(builder.buildStageFromBytecode(0, shaders::ShaderBytecode{tokens, 2}));
    EXPECT_EQ(0, builder.stageState(0));
    EXPECT_TRUE(builder.appendBody(0, "x"));
    EXPECT_EQ(2, builder.stageState(0));
    EXPECT_FALSE(builder.buildStageFromBytecode(0, shaders::ShaderBytecode{tokens, 2}));
    builder.reset();
    EXPECT_EQ(0, builder.stageState(0));

    // Stage values go to their stage's list only; long names are cut to 63.
    const std::string longName(100, 'n');
    EXPECT_TRUE(builder.addStageValue(1, 42, longName.c_str()));
    // Stage 7 is accepted but stored nowhere, so a true result does not prove that a value was
    // kept; the counts below do.
    EXPECT_TRUE(builder.addStageValue(7, 1, "ignored"));
    ASSERT_EQ(1, builder.stageValues(1).count);
    EXPECT_EQ(0, builder.stageValues(0).count);
    EXPECT_EQ(42, builder.stageValues(1).items[0]->value);
    EXPECT_EQ(std::string(63, 'n'), builder.stageValues(1).items[0]->name);
}

TEST(ShaderGrowth, BuffersAndListsGrowByTheirRules) {
    shaders::TextBuffer text;
    struct Step {
        size_t append;
        size_t capacity;
    };
    // Largest of 16, the needed length and twice the old capacity; growing
    // when the needed length reaches the capacity.
    const Step steps[] = {{1, 16}, {14, 16}, {1, 32}, {40, 64}, {0, 64}, {17, 128}, {300, 373}};
    size_t length = 0;
    for (const Step& step : steps) {
        const std::string bytes(step.append, 'x');
        text.append(bytes.data(), bytes.size());
        length += step.append;
        EXPECT_EQ(step.capacity, text.capacity) << length;
        EXPECT_EQ(length, text.length);
    }

    shaders::BindingList list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 40; ++i) {
        shaders::appendBinding(list, i, "name");
        // Records a capacity only when it changes, so the vector lists the growth steps and not
        // forty values.
        if (capacities.empty() || capacities.back() != list.capacity) {
            capacities.push_back(list.capacity);
        }
    }
    EXPECT_EQ((std::vector<int32_t>{16, 32, 64}), capacities);
    // The last entry survived both moves to a larger list and still sits at its own index.
    EXPECT_EQ(39, list.items[39]->value);
    shaders::freeBindings(list);
    EXPECT_EQ(0, list.count);
}

}  // namespace
