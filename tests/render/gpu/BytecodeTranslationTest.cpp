// Pixel-shader bytecode translated to GLSL ES: programs run on Mesa against
// the token format's meaning, refused streams, the def number text, and
// random or mutated streams (ZINTH_GPU_SHADER_FUZZ_ITERATIONS runs longer).
#include "render/gpu/shaders/BytecodeTranslator.h"
#include "render/gpu/shaders/ShaderGLSL.h"

#include "render/gpu/GpuPlayerServices.h"
#include "tests/support/gpu/TestGpuDisplayContext.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using shaders::ShaderBuilderGLSL;
using shaders::ShaderBytecode;
using shaders::ShaderGLSLES2;
using shaders::translateBytecode;
using Tokens = std::vector<uint32_t>;
using Vec4 = std::array<float, 4>;

// The first token of the streams that program() builds. Mutations in the random test start at
// index 1 where they must leave it in place.
constexpr uint32_t kVersion = 0xFFFF0300u;
constexpr uint32_t kEnd = 0x0000FFFFu;
// Register type numbers as the tokens carry them. Those above 7 do not fit the three-bit field, so
// registerBits splits them in two.
enum : int { kTemp = 0, kInput = 1, kConst = 2, kTex = 3, kInt = 7, kColorOut = 8, kSampler = 10, kBool = 14,
             kCounter = 15, kPredicate = 19 };
// Write-mask bits, one per component. A destination changes only the components whose bit is set.
enum : uint32_t { kX = 1, kY = 2, kZ = 4, kW = 8, kAll = 15 };
// The swizzle that leaves components in place: 0 | 1 << 2 | 2 << 4 | 3 << 6 is 0xE4.
constexpr uint32_t kIdentity = 0xE4;

// The low three bits of the type go to bits 28 to 30 and its upper two to bits 11 and 12; bit 31
// marks an operand token. Sampler 1 has type 10, which is 8 + 2, so it becomes 0xA0000801.
uint32_t registerBits(int type, int number) {
    return 0x80000000u | (uint32_t(type & 7) << 28) | (uint32_t(type & 0x18) << 8) | uint32_t(number);
}
// Modifier 1 saturates. The shift is a signed four-bit power of two: 1 doubles the result, and 15,
// meaning -1, halves it.
uint32_t dst(int type, int number, uint32_t mask = kAll, uint32_t modifier = 0, uint32_t shift = 0) {
    return registerBits(type, number) | mask << 16 | modifier << 20 | shift << 24;
}
// The modifier changes the value as it is read; the tables below use 1 to negate a number and 13
// to invert a predicate. Bit 0x2000, added by callers, makes the register number relative to the
// loop counter.
uint32_t src(int type, int number, uint32_t swizzle = kIdentity, uint32_t modifier = 0) {
    return registerBits(type, number) | swizzle << 16 | modifier << 24;
}
// Copies the bit pattern, since a def instruction stores its floats as raw 32-bit tokens. A cast
// would convert the value instead.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
// Two bits per destination component name the source component it reads. Repeating one component
// gives 0x00 for x, 0x55 for y and 0xAA for z, the literals used further down.
uint32_t swizzleOf(int x, int y, int z, int w) { return uint32_t(x | y << 2 | z << 4 | w << 6); }

// One instruction before encoding. `control` holds the comparison or load variant; the operand
// count is not stored, because program() takes it from the list.
struct Ins {
    uint32_t opcode;
    Tokens operands;
    uint32_t control = 0;
};

// Frames the instructions with the version and end tokens. Tests that need a malformed stream
// build a good one here and then alter its tokens.
Tokens program(const std::vector<Ins>& instructions) {
    Tokens tokens{kVersion};
    for (const Ins& one : instructions) {
        // The operand count has bits 24 to 27, so a list of more than 15 tokens would spill into
        // bit 28, the predication flag. An add with three operands encodes as 0x03000002.
        tokens.push_back(one.opcode | one.control << 16 | uint32_t(one.operands.size()) << 24);
        tokens.insert(tokens.end(), one.operands.begin(), one.operands.end());
    }
    tokens.push_back(kEnd);
    return tokens;
}

// The length is counted in tokens, not bytes. An empty result means the stream was refused or held
// nothing to translate.
std::string translate(const Tokens& tokens, const GpuPlayerServices* services = nullptr) {
    return translateBytecode(ShaderBytecode{tokens.data(), int32_t(tokens.size())}, services);
}

// Fixes a float constant inside the program. It must come before the first read of that constant;
// the refusal table holds the opposite order.
Ins def(int number, Vec4 v) {
    return {81, {dst(kConst, number), bitsOf(v[0]), bitsOf(v[1]), bitsOf(v[2]), bitsOf(v[3])}};
}
Ins mov(uint32_t to, uint32_t from) { return {1, {to, from}}; }
// Writes colour output 0, the value that draw() reads back from the target.
Ins out(uint32_t from) { return mov(dst(kColorOut, 0), from); }
// The short form of dclSampler(2, sampler), for the common two-dimensional case.
Ins dcl2D(int sampler) { return {31, {0x80000000u | 2u << 27, dst(kSampler, sampler)}}; }
// The sampler type starts at bit 27. Types 1 to 4 are one-dimensional, two-dimensional, cube and
// volume; 5, 6 and 7 appear below as refused.
Ins dclSampler(uint32_t type, int sampler) { return {31, {0x80000000u | type << 27, dst(kSampler, sampler)}}; }
// An integer constant for loops: how many passes, the counter's first value and its change per
// pass. With (3, 1, 2) the counter reads 1, 3, 5.
Ins defi(int number, int count, int start, int step) {
    return {48, {dst(kInt, number), uint32_t(count), uint32_t(start), uint32_t(step), 0}};
}
// Names the loop counter and then the integer constant that drives it. The translator needs that
// constant defined earlier in the stream.
Ins loop(int number) { return {27, {src(kCounter, 0), src(kInt, number)}}; }
const Ins kEndloop{29, {}};
// A constant read at the loop counter plus `base`: the source and its
// address token.
Tokens relative(int base) { return {src(kConst, base) | 0x2000u, src(kCounter, 0, 0x00)}; }
// Flattens operand lists. A relative source takes two tokens, so it cannot be written as one entry
// of an operand list.
Tokens join(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The search resumes one character after each hit, so overlapping matches would count separately.
int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// `n` selects a three- or four-component product; the matrix rows use both.
float dot(const Vec4& a, const Vec4& b, int n) {
    float sum = 0;
    for (int k = 0; k < n; ++k) {
        sum += a[size_t(k)] * b[size_t(k)];
    }
    return sum;
}

// Where the program discards, the target keeps this colour.
constexpr Vec4 kClear{0.0f, 0.0f, 1.0f, 1.0f};
// Mixes whole and fractional numbers, so the def text has to handle both, and stays within 0 to 1
// so the target can store it.
constexpr Vec4 kDefined{1.0f, 0.25f, 0.0f, 0.5f};

// Uniform names stay at one address for the location cache.
const char* const kConstantNames[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"};

// Gives each test its own small GL context, and the helpers that turn tokens into a compiled
// program and a pixel.
class BytecodePrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a usable GL context the tests are skipped, not failed. The plain TEST suites
        // further down need no context and still run.
        if (!display.ready()) {
            GTEST_SKIP() << display.skipReason();
        }
        display.bind();
    }
    host::GLFunctions& gl() { return display.functions(); }

    // Whether Mesa compiles the text as a fragment program.
    bool compiles(const std::string& text) {
        const GLuint shader = gl().glCreateShader(GL_FRAGMENT_SHADER);
        const char* source = text.c_str();
        // The length is passed explicitly, so the compiler does not depend on a terminating zero.
        const GLint length = GLint(text.size());
        gl().glShaderSource(shader, 1, &source, &length);
        gl().glCompileShader(shader);
        // Starts as failure, so a status query that writes nothing does not count as a successful
        // compile.
        GLint status = 0;
        gl().glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        // Deleted on every call, because the random test compiles many programs in one context.
        gl().glDeleteShader(shader);
        return status != 0;
    }

    // Draws the translated program over the whole target with uniforms c0..
    // and answers the colour of one pixel as floats; the clear colour shows
    // where the program discarded.
    // `varyings` and `writes` add declarations and lines to the vertex stage.
    Vec4 draw(const Tokens& tokens, const std::vector<Vec4>& constants, const std::string& varyings = {},
              const std::string& writes = {}) {
        // Stage 0 is the fragment program made from the tokens; stage 1 is a vertex program
        // assembled here from text. They link only if the varyings they share agree.
        ShaderBuilderGLSL builder(&gl());
        builder.reset();
        EXPECT_TRUE(builder.buildStageFromBytecode(0, ShaderBytecode{tokens.data(), int32_t(tokens.size())}));
        builder.appendDeclarations(1, ("attribute vec2 a_position;\nvarying highp vec2 _TexCoord0;\n" + varyings).c_str());
        // All corners give the varying the same value, so interpolation cannot alter it and any
        // pixel of the quad would do.
        builder.appendBody(1, ("gl_Position = vec4(a_position, 0.0, 1.0);\n_TexCoord0 = vec2(0.5, 0.5);\n" + writes).c_str());
        // Fixes the attribute at location 0, the index that the vertex pointer calls below use.
        builder.addAttribute(0, "a_position");
        // The created shader is owned here and destroyed when draw() returns. Both expectations
        // print the GLSL, as a failure is hard to read without it.
        std::unique_ptr<ShaderGLSLES2> shader(static_cast<ShaderGLSLES2*>(builder.createShader()));
        EXPECT_NE(0u, shader->fragmentShader()) << shader->source(0);
        EXPECT_TRUE(shader->linked()) << shader->source(0);
        // Must precede the uniforms, because GL sets uniforms on the program in use.
        shader->use();
        // Entry k feeds uniform c<k>. The name table has eight entries, so a case may pass at most
        // eight constants.
        for (size_t k = 0; k < constants.size(); ++k) {
            shader->setVec4Array(kConstantNames[k], constants[k].data(), 1);
        }
        gl().glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
        gl().glClear(GL_COLOR_BUFFER_BIT);
        // A strip over the whole of clip space. No buffer is used: GL reads this local array
        // during the draw, so it must outlive glDrawArrays, and the attribute is disabled before
        // the array goes away.
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        gl().glEnableVertexAttribArray(0);
        gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl().glDisableVertexAttribArray(0);
        // One pixel is enough, since the quad covers the whole target and its inputs are constant.
        const uint32_t pixel = display.pixelAt(1, 1);
        // Pixels come as 0xAARRGGBB.
        return {float(pixel >> 16 & 0xFF) / 255, float(pixel >> 8 & 0xFF) / 255, float(pixel & 0xFF) / 255,
                float(pixel >> 24) / 255};
    }

    // Each test object builds its own context, so GL state cannot leak from one test to the next.
    gpu_test::TestGpuDisplayContext display{4, 4};
};

// One row of the table: the tokens, the uniforms c0 onwards, and a CPU calculation of the same
// result that does not use the translator.
struct RunCase {
    const char* name;
    Tokens tokens;
    std::vector<Vec4> constants;
    // What the token format means, worked out on the CPU from the constants.
    std::function<Vec4(const std::vector<Vec4>&)> expected;
};

Vec4 each(const Vec4& v, const std::function<float(float)>& f) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }

// Up to 8 additions of c1, stopping once the sum's x reaches c2's x.
Vec4 addsUntilTheFirstReachesC2(const std::vector<Vec4>& c) {
    // With steps of 0.1 and a limit of 0.25, x goes 0.1, 0.2, 0.3 and stops after three additions,
    // well before the eighth.
    Vec4 r{};
    // The test comes before the addition, as the break comes before the add in the token programs.
    // Testing afterwards would always add at least once.
    for (int k = 0; k < 8 && !(r[0] >= c[2][0]); ++k) {
        for (size_t j = 0; j < 4; ++j) r[j] += c[1][j];
    }
    return r;
}

// Rows keep their results mostly within 0 to 1, since the target clamps what it stores. The random
// test also takes these programs as its seeds.
std::vector<RunCase> runCases() {
    // All components are above one half, so subtracting 0.5 leaves values the target can show:
    // 0.2, 0.1, 0.4 and 0.05.
    const Vec4 a{0.7f, 0.6f, 0.9f, 0.55f};
    const Vec4 b{0.1f, 0.2f, 0.3f, 0.4f};
    const Vec4 m1{0.2f, 0.1f, 0.3f, 0.1f};
    const Vec4 m2{0.1f, 0.4f, 0.1f, 0.2f};
    const Vec4 m3{0.3f, 0.2f, 0.2f, 0.1f};
    const Vec4 m4{0.05f, 0.1f, 0.15f, 0.2f};
    // The first rows go through the source modifiers: 2 subtracts 0.5, 7 doubles, 8 gives -(2x -
    // 1) and 3 gives 1 - x. For b, modifier 8 turns 0.1 into 0.8 and 0.4 into 0.2. Where a program
    // writes part of r0, a move fills the other components first.
    return {
        {"BiasModifier", program({out(src(kConst, 0, kIdentity, 2))}), {a},
         [](auto& c) { return each(c[0], [](float x) { return x - 0.5f; }); }},
        {"DoubleModifier", program({out(src(kConst, 0, kIdentity, 7))}), {b},
         [](auto& c) { return each(c[0], [](float x) { return x * 2; }); }},
        {"SignedScaleNegatedModifier", program({out(src(kConst, 0, kIdentity, 8))}), {b},
         [](auto& c) { return each(c[0], [](float x) { return -(x * 2 - 1); }); }},
        {"ComplementModifier", program({out(src(kConst, 0, kIdentity, 3))}), {b},
         [](auto& c) { return each(c[0], [](float x) { return 1 - x; }); }},
        {"MaskedMoveReadsTheWrittenComponents",
         program({mov(dst(kTemp, 0), src(kConst, 1)), mov(dst(kTemp, 0, kY | kZ), src(kConst, 0, swizzleOf(3, 2, 1, 0))),
                  out(src(kTemp, 0))}),
         {a, b}, [](auto& c) { return Vec4{c[1][0], c[0][2], c[0][1], c[1][3]}; }},
        {"SaturateAndDoubleShift", program({mov(dst(kColorOut, 0, kAll, 1, 1), src(kConst, 0))}), {a},
         [](auto& c) { return each(c[0], [](float x) { return std::min(1.0f, x * 2); }); }},
        {"HalvingShift", program({mov(dst(kColorOut, 0, kAll, 0, 15), src(kConst, 0))}), {a},
         [](auto& c) { return each(c[0], [](float x) { return x / 2; }); }},
        {"FourByFourMatrix", program({{20, {dst(kColorOut, 0), src(kConst, 0), src(kConst, 1)}}}), {a, m1, m2, m3, m4},
         [](auto& c) { return Vec4{dot(c[0], c[1], 4), dot(c[0], c[2], 4), dot(c[0], c[3], 4), dot(c[0], c[4], 4)}; }},
        {"ThreeByTwoMatrix",
         program({mov(dst(kTemp, 0), src(kConst, 0)), {24, {dst(kTemp, 0, kX | kY), src(kConst, 0), src(kConst, 1)}},
                  out(src(kTemp, 0))}),
         {a, m1, m2}, [](auto& c) { return Vec4{dot(c[0], c[1], 3), dot(c[0], c[2], 3), c[0][2], c[0][3]}; }},
        {"ThreeByFourMatrix", program({{22, {dst(kColorOut, 0), src(kConst, 0), src(kConst, 1)}}}), {a, m1, m2, m3, m4},
         [](auto& c) { return Vec4{dot(c[0], c[1], 3), dot(c[0], c[2], 3), dot(c[0], c[3], 3), dot(c[0], c[4], 3)}; }},
        {"DotProductsOfConsecutiveConstants",
         program({mov(dst(kTemp, 0), src(kConst, 4)), {8, {dst(kTemp, 0, kX), src(kConst, 0), src(kConst, 1)}},
                  {8, {dst(kTemp, 0, kY), src(kConst, 0), src(kConst, 2)}},
                  {8, {dst(kTemp, 0, kZ), src(kConst, 0), src(kConst, 3)}}, out(src(kTemp, 0))}),
         {a, m1, m2, m3, m4}, [](auto& c) { return Vec4{dot(c[0], c[1], 3), dot(c[0], c[2], 3), dot(c[0], c[3], 3), c[4][3]}; }},
        {"SelectPerComponent", program({{88, {dst(kColorOut, 0), src(kConst, 0), src(kConst, 1), src(kConst, 2)}}}),
         {{-0.5f, 0.5f, 0.0f, -0.1f}, a, b},
         [](auto& c) {
             Vec4 r;
             // The comparison includes zero: from (-0.5, 0.5, 0, -0.1), y and z take c1 while x
             // and w take c2.
             for (size_t k = 0; k < 4; ++k) r[k] = c[0][k] >= 0 ? c[1][k] : c[2][k];
             return r;
         }},
        {"SelectOnOneComponent",
         program({{88, {dst(kColorOut, 0), src(kConst, 0, swizzleOf(1, 1, 1, 1)), src(kConst, 1), src(kConst, 2)}}}),
         {{-0.5f, 0.5f, 0.0f, -0.1f}, a, b}, [](auto& c) { return c[1]; }},
        {"RepeatWithDefinedCount",
         program({def(0, {0, 0, 0, 0}), {48, {dst(kInt, 0), 3, 0, 0, 0}}, mov(dst(kTemp, 0), src(kConst, 0)),
                  {38, {src(kInt, 0)}}, {2, {dst(kTemp, 0), src(kTemp, 0), src(kConst, 1)}}, {39, {}},
                  {38, {src(kInt, 0)}}, {2, {dst(kTemp, 0, kX), src(kTemp, 0), src(kConst, 1)}}, {39, {}},
                  out(src(kTemp, 0))}),
         {{}, b}, [](auto& c) { return Vec4{c[1][0] * 6, c[1][1] * 3, c[1][2] * 3, c[1][3] * 3}; }},
        {"BreakOutOfARepeat",
         program({def(0, {0, 0, 0, 0}), {48, {dst(kInt, 0), 8, 0, 0, 0}}, mov(dst(kTemp, 0), src(kConst, 0)),
                  {38, {src(kInt, 0)}}, {45, {src(kTemp, 0), src(kConst, 2)}, 3},
                  {2, {dst(kTemp, 0), src(kTemp, 0), src(kConst, 1)}}, {39, {}}, out(src(kTemp, 0))}),
         {{}, b, {0.25f, 0, 0, 0}},
         addsUntilTheFirstReachesC2},
        {"IfElseOnADefinedBool",
         program({{47, {dst(kBool, 0), 0}}, {40, {src(kBool, 0)}}, out(src(kConst, 0)), {42, {}}, out(src(kConst, 1)),
                  {43, {}}}),
         {a, b}, [](auto& c) { return c[1]; }},
        {"CompareIf",
         program({{41, {src(kConst, 0, 0x00), src(kConst, 1, 0x00)}, 4}, out(src(kConst, 0)), {42, {}},
                  out(src(kConst, 1)), {43, {}}}),
         {b, a}, [](auto& c) { return c[0]; }},
        {"KillOnANegativeComponent",
         program({mov(dst(kTemp, 0), src(kConst, 0)), {65, {dst(kTemp, 0)}}, out(src(kConst, 1))}),
         {{0.5f, -0.1f, 0.5f, 0.5f}, a}, [](auto&) { return kClear; }},
        {"DefinedConstantsWithWholeNumbers", program({def(3, kDefined), out(src(kConst, 3))}), {},
         [](auto&) { return kDefined; }},
        {"FunctionsAndMixes",
         program({{18, {dst(kTemp, 0), src(kConst, 0), src(kConst, 1), src(kConst, 2)}},
                  {4, {dst(kTemp, 1), src(kConst, 0), src(kConst, 2), src(kConst, 1)}},
                  {11, {dst(kTemp, 0, kX | kY), src(kTemp, 0), src(kTemp, 1)}},
                  {90, {dst(kTemp, 0, kZ), src(kConst, 2), src(kConst, 0), src(kConst, 1, 0x00)}},
                  {19, {dst(kTemp, 0, kW), src(kConst, 3)}}, out(src(kTemp, 0))}),
         {b, a, m1, {1.25f, 1.25f, 1.25f, 1.75f}},
         [](auto& c) {
             // Recomputes the two temporaries, r0 by interpolation and r1 by multiply and add.
             // Their larger value is kept in x and y: x is max(0.25, 0.72) = 0.72.
             Vec4 lerp, mad;
             for (size_t k = 0; k < 4; ++k) {
                 lerp[k] = c[0][k] * (c[1][k] - c[2][k]) + c[2][k];
                 mad[k] = c[0][k] * c[2][k] + c[1][k];
             }
             // z is a two-component dot product plus a scalar, 0.02 + 0.02 + 0.7 = 0.74. w is the
             // fraction of 1.75, which is 0.75.
             return Vec4{std::max(lerp[0], mad[0]), std::max(lerp[1], mad[1]),
                         c[2][0] * c[0][0] + c[2][1] * c[0][1] + c[1][0], c[3][3] - std::floor(c[3][3])};
         }},
        {"SineCosineReciprocalAndDerivative",
         program({mov(dst(kTemp, 0), src(kConst, 1)), {37, {dst(kTemp, 0, kX | kY), src(kConst, 0, 0x00)}},
                  {6, {dst(kTemp, 0, kZ), src(kConst, 0, 0x55)}}, {91, {dst(kTemp, 1), src(kConst, 1)}},
                  {2, {dst(kTemp, 0, kW), src(kTemp, 0), src(kTemp, 1)}}, out(src(kTemp, 0))}),
         {{0.5f, 2.0f, 0, 0}, b},
         [](auto& c) { return Vec4{std::cos(c[0][0]), std::sin(c[0][0]), 1 / c[0][1], c[1][3]}; }},
        {"NormalizeAndCross",
         program({mov(dst(kTemp, 0), src(kConst, 2)), {36, {dst(kTemp, 0, kX | kY | kZ), src(kConst, 0)}},
                  {33, {dst(kTemp, 1, kX | kY | kZ), src(kConst, 0), src(kConst, 1)}},
                  {3, {dst(kTemp, 0, kW), src(kTemp, 0), src(kTemp, 1, 0xAA, 1)}}, out(src(kTemp, 0))}),
         {{0.3f, 0.0f, 0.4f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0, 0, 0, 0.2f}},
         [](auto& c) {
             // (0.3, 0, 0.4) has length 0.5, a round figure that keeps the expected values simple.
             const float length = std::sqrt(dot(c[0], c[0], 3));
             // cross(c0, c1).z = c0.x * c1.y - c0.y * c1.x; w = c2.w - (-that).
             const float crossZ = c[0][0] * c[1][1] - c[0][1] * c[1][0];
             // Gives (0.6, 0, 0.8, 0.5). The w component joins the cross product to the output,
             // and the negated source turns its subtraction into an addition.
             return Vec4{c[0][0] / length, c[0][1] / length, c[0][2] / length, c[2][3] + crossZ};
         }},
        {"PredicateBreaksACountedLoop",
         program({def(0, {0, 0, 0, 0}), defi(0, 8, 0, 1), mov(dst(kTemp, 0), src(kConst, 0)), loop(0),
                  {94, {dst(kPredicate, 0, kX), src(kTemp, 0, 0x00), src(kConst, 2, 0x00)}, 3},
                  {96, {src(kPredicate, 0, 0x00)}}, {2, {dst(kTemp, 0), src(kTemp, 0), src(kConst, 1)}}, kEndloop,
                  out(src(kTemp, 0))}),
         {{}, b, {0.25f, 0, 0, 0}},
         addsUntilTheFirstReachesC2},
        {"PredicateComponentsChooseBranches",
         program({def(4, {0, 0, 0, 0}), mov(dst(kTemp, 0), src(kConst, 4)),
                  {94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 4}, {40, {src(kPredicate, 0, 0x00)}},
                  {2, {dst(kTemp, 0), src(kTemp, 0), src(kConst, 2)}}, {43, {}},
                  {40, {src(kPredicate, 0, 0xAA, 13)}}, {2, {dst(kTemp, 0), src(kTemp, 0), src(kConst, 3)}}, {43, {}},
                  out(src(kTemp, 0))}),
         {{0.1f, 0.9f, 0.8f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, b, m1},
         [](auto& c) {
             // Both branches run, each for its own reason: 0.1 < 0.5 holds for x, and 0.8 < 0.5
             // fails for z but is read inverted. The sum is b + m1 = (0.3, 0.3, 0.6, 0.5).
             Vec4 r{};
             for (size_t j = 0; j < 4; ++j) {
                 r[j] = (c[0][0] < c[1][0] ? c[2][j] : 0) + (!(c[0][2] < c[1][2]) ? c[3][j] : 0);
             }
             return r;
         }},
        {"PredicatedWritesWhereThePredicateHolds",
         program({{94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 4}, mov(dst(kTemp, 0), src(kConst, 2)),
                  mov(dst(kTemp, 1), src(kConst, 2)),
                  {0x10000000u | 2, {dst(kTemp, 0, kX | kY), src(kPredicate, 0), src(kTemp, 0, swizzleOf(1, 0, 2, 3)),
                                     src(kConst, 3)}},
                  {0x10000000u | 5, {dst(kTemp, 0, kZ | kW), src(kPredicate, 0, swizzleOf(3, 2, 1, 0), 13),
                                     src(kTemp, 0), src(kConst, 3)}},
                  {0x10000000u | 2, {dst(kTemp, 1, kX | kY), src(kPredicate, 0, 0x00),
                                     src(kTemp, 1, swizzleOf(1, 0, 2, 3)), src(kConst, 3)}},
                  mov(dst(kTemp, 2, kX | kY), src(kTemp, 0, swizzleOf(0, 2, 0, 0))),
                  mov(dst(kTemp, 2, kZ | kW), src(kTemp, 0, swizzleOf(0, 0, 3, 1))),
                  mov(dst(kTemp, 2, kW), src(kTemp, 1, swizzleOf(0, 0, 0, 1))), out(src(kTemp, 2))}),
         {{0.1f, 0.9f, 0.2f, 0.8f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.1f, 0.3f, 0.5f, 0.7f}, {0.2f, 0.25f, 0.6f, 0.5f}},
         [](auto& c) {
             bool p[4];
             // Gives true, false, true, false, so each predicated instruction has components that
             // are written and components that are kept.
             for (size_t k = 0; k < 4; ++k) p[k] = c[0][k] < c[1][k];
             Vec4 r0 = c[2], r1 = c[2];
             // The swizzled adds exchange x and y of the register they write. Without these
             // copies, y would read the new x.
             const Vec4 old0 = r0, old1 = r1;
             // Sources are read before any component is written.
             if (p[0]) r0[0] = old0[1] + c[3][0];
             if (p[1]) r0[1] = old0[0] + c[3][1];
             // The second instruction reads the predicate reversed and inverted: its z looks at
             // component 1 and its w at component 0. So z becomes 0.5 * 0.6 = 0.3 and w keeps 0.7.
             if (!p[1]) r0[2] = old0[2] * c[3][2];
             if (!p[0]) r0[3] = old0[3] * c[3][3];
             // Here the predicate swizzle is 0x00, so x alone decides both writes. Reading it per
             // component would leave r1.y unchanged at 0.3.
             if (p[0]) r1[0] = old1[1] + c[3][0];
             if (p[0]) r1[1] = old1[0] + c[3][1];
             // Gathers the telling components of both registers into one pixel: (0.5, 0.3, 0.7,
             // 0.35).
             return Vec4{r0[0], r0[2], r0[3], r1[1]};
         }},
        {"LoopCounterStartsAndStepsThroughConstants",
         program({def(0, {0, 0, 0, 0}), defi(0, 3, 1, 2), mov(dst(kTemp, 0), src(kConst, 0)), loop(0),
                  {2, join({dst(kTemp, 0), src(kTemp, 0)}, relative(0))}, kEndloop, out(src(kTemp, 0))}),
         {{}, m1, a, m2, a, m4, a},
         [](auto& c) {
             Vec4 r;
             // The counter takes 1, 3 and 5. The registers between them hold the much larger `a`,
             // so a wrong start or step would show clearly.
             for (size_t j = 0; j < 4; ++j) r[j] = c[1][j] + c[3][j] + c[5][j];
             return r;
         }},
        {"InnerLoopCounterShadowsTheOuter",
         program({def(0, {0, 0, 0, 0}), defi(0, 2, 0, 1), defi(1, 3, 4, 1), mov(dst(kTemp, 0), src(kConst, 0)), loop(0),
                  loop(1), {2, join({dst(kTemp, 0), src(kTemp, 0)}, relative(0))}, kEndloop,
                  {2, join({dst(kTemp, 0), src(kTemp, 0)}, relative(1))}, kEndloop, out(src(kTemp, 0))}),
         {{}, {0.1f, 0.05f, 0.0f, 0.02f}, {0.02f, 0.1f, 0.05f, 0.0f}, a, {0.05f, 0.02f, 0.1f, 0.03f},
          {0.01f, 0.04f, 0.02f, 0.1f}, {0.06f, 0.03f, 0.05f, 0.02f}},
         [](auto& c) {
             Vec4 r;
             // The inner loop reads c4, c5 and c6 on both outer passes. After it ends, the outer
             // counter is visible again and base 1 reads c1, then c2. For x that is 2 * 0.12 +
             // 0.12 = 0.36.
             for (size_t j = 0; j < 4; ++j) r[j] = 2 * (c[4][j] + c[5][j] + c[6][j]) + c[1][j] + c[2][j];
             return r;
         }},
    };
}

// Joins the GL fixture to the table, so each row is a separate test with its own context.
class BytecodeRuns : public BytecodePrograms, public ::testing::WithParamInterface<RunCase> {};

TEST_P(BytecodeRuns, CompilesAndComputesWhatTheTokensMean) {
    const RunCase& one = GetParam();
    const Vec4 got = draw(one.tokens, one.constants);
    const Vec4 want = one.expected(one.constants);
    for (size_t k = 0; k < 4; ++k) {
        // The target stores values from 0 to 1 in 8 bits, so the expectation is clamped first; 1.5
        // / 255 allows a rounding difference of one level. The translated text is printed with a
        // failure.
        EXPECT_NEAR(std::clamp(want[k], 0.0f, 1.0f), got[k], 1.5 / 255) << "component " << k << "\n"
                                                                       << translate(one.tokens);
    }
}

// The row's name becomes part of the test name, so names must be unique and use only characters
// that googletest accepts.
INSTANTIATE_TEST_SUITE_P(Table, BytecodeRuns, ::testing::ValuesIn(runCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BytecodePrograms, ATextureLoadSamplesTheDeclaredSampler) {
    GLuint texture = 0;
    gl().glGenTextures(1, &texture);
    gl().glBindTexture(GL_TEXTURE_2D, texture);
    // Four different values, so a swapped channel shows.
    const uint8_t texel[4] = {200, 100, 50, 255};
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // The default minifying filter needs mipmaps. With a single level uploaded, the texture would
    // be incomplete without this line.
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The second load takes its coordinates from the first one's result, which must also
    // translate. It writes r1, which is not output, so the pixel checks the first load alone.
    const Tokens tokens = program({{31, {0x80000000u, dst(kTex, 0, kX | kY)}}, dcl2D(0),
                                   {66, {dst(kTemp, 0), src(kTex, 0), src(kSampler, 0)}},
                                   {66, {dst(kTemp, 1, kX | kY), src(kTemp, 0), src(kSampler, 0)}},
                                   out(src(kTemp, 0))});
    const Vec4 got = draw(tokens, {});
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(texel[k] / 255.0f, got[k], 1.5 / 255) << translate(tokens);
    }
    gl().glDeleteTextures(1, &texture);
}

// Texel colours that differ in every channel from one index to the next.
std::array<uint8_t, 4> texelOf(int index) {
    // The casts wrap modulo 256 for the highest indices: red for index 7 is 275, stored as 19. The
    // eight colours used stay distinct in every channel even so.
    return {uint8_t(30 + index * 35), uint8_t(220 - index * 33), uint8_t(17 + index * 41), uint8_t(250 - index * 25)};
}
Vec4 floatsOf(const std::array<uint8_t, 4>& texel) {
    return {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, texel[3] / 255.0f};
}
// Unlike the table test, this does not clamp, so callers must pass expected values already within
// 0 to 1.
void expectNear(const Vec4& want, const Vec4& got, const std::string& text) {
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(want[k], got[k], 1.5 / 255) << "component " << k << "\n" << text;
    }
}
// Two loads of one sampler from constants c0 and c1, the second with the
// given control: the output is the first's red and green and the second's
// blue and alpha.
Tokens twoLoads(uint32_t samplerType, uint32_t secondControl) {
    // One pixel reports on two loads. Control 1 on the second makes it the projected form, and the
    // masked move puts its blue and alpha beside the first load's red and green.
    return program({dclSampler(samplerType, 0), {66, {dst(kTemp, 0), src(kConst, 0), src(kSampler, 0)}},
                    {66, {dst(kTemp, 1), src(kConst, 1), src(kSampler, 0)}, secondControl},
                    mov(dst(kTemp, 0, kZ | kW), src(kTemp, 1)), out(src(kTemp, 0))});
}
// The same merge as the masked move in twoLoads, done on expected colours.
Vec4 redGreenThenBlueAlpha(const Vec4& first, const Vec4& second) { return {first[0], first[1], second[2], second[3]}; }

// A 1D sampler reads a one-row 2D texture; the projected load divides by w.
TEST_F(BytecodePrograms, OneDimensionalLoadsReadARowTexture) {
    GLuint texture = 0;
    gl().glGenTextures(1, &texture);
    gl().glBindTexture(GL_TEXTURE_2D, texture);
    // Four texels of four bytes, each with its own colour, so the result tells which one was read.
    uint8_t row[16];
    for (int k = 0; k < 4; ++k) std::copy_n(texelOf(k).data(), 4, row + 4 * k);
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, row);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Plain: 0.625 * 4 = 2.5, which is texel 2. Projected: 0.75 / 2 * 4 = 1.5, which is texel 1;
    // without the division it would be texel 3. Both sit at texel centres, away from rounding.
    const Vec4 plain{0.625f, 0.9f, 0.1f, 1.0f};
    const Vec4 projected{0.75f, 0.1f, 0.9f, 2.0f};
    const Tokens tokens = twoLoads(1, 1);
    const auto texelAt = [](float u) { return floatsOf(texelOf(int(std::floor(u * 4)))); };
    expectNear(redGreenThenBlueAlpha(texelAt(plain[0]), texelAt(projected[0] / projected[3])),
               draw(tokens, {plain, projected}), translate(tokens));
    gl().glDeleteTextures(1, &texture);
}

// A projected cube load divides the direction by w: a negative w turns it
// to the opposite face.
TEST_F(BytecodePrograms, CubeLoadsAndTheirProjectedForm) {
    GLuint texture = 0;
    gl().glGenTextures(1, &texture);
    gl().glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    // The six face targets are consecutive enum values from +X on, so face k gets the colour of
    // index k.
    for (int face = 0; face < 6; ++face) {
        gl().glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          texelOf(face).data());
    }
    gl().glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl().glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // x is the largest component and negative, so the plain load reads -X, index 1. Divided by w =
    // -1, the direction becomes (2, -0.5, -0.3) and the projected load reads +X, index 0.
    const Vec4 direction{-2.0f, 0.5f, 0.3f, -1.0f};
    // The face of the largest component, +X, -X, +Y, -Y, +Z, -Z.
    const auto faceOf = [](float x, float y, float z) {
        const float v[3] = {x, y, z};
        int major = 0;
        for (int k = 1; k < 3; ++k) {
            if (std::fabs(v[k]) > std::fabs(v[major])) major = k;
        }
        // Axis 0, 1 or 2 gives the pair of faces, and a negative sign picks the second of the
        // pair.
        return floatsOf(texelOf(2 * major + (v[major] < 0)));
    };
    const float w = direction[3];
    const Tokens tokens = twoLoads(3, 1);
    expectNear(redGreenThenBlueAlpha(faceOf(direction[0], direction[1], direction[2]),
                                     faceOf(direction[0] / w, direction[1] / w, direction[2] / w)),
               draw(tokens, {direction, direction}), translate(tokens));
    gl().glDeleteTextures(1, &texture);
}

// Volume loads, plain and projected, on a 2 x 2 x 2 texture.
TEST_F(BytecodePrograms, VolumeLoadsAndTheirProjectedForm) {
    using TexImage3D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    // The entry point belongs to an extension, so it is looked up at run time and the test is
    // skipped where it is absent.
    const auto texImage3D = reinterpret_cast<TexImage3D>(eglGetProcAddress("glTexImage3DOES"));
    if (!texImage3D) {
        GTEST_SKIP() << "no glTexImage3DOES";
    }
    constexpr GLenum kTexture3D = 0x806F;
    GLuint texture = 0;
    gl().glGenTextures(1, &texture);
    gl().glBindTexture(kTexture3D, texture);
    // Eight cells of four bytes. x changes fastest, then y, then z, which is the order cellAt uses
    // for its index.
    uint8_t cells[32];
    for (int k = 0; k < 8; ++k) std::copy_n(texelOf(k).data(), 4, cells + 4 * k);
    texImage3D(kTexture3D, 0, GL_RGBA, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, cells);
    gl().glTexParameteri(kTexture3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl().glTexParameteri(kTexture3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const auto cellAt = [](float x, float y, float z) {
        return floatsOf(texelOf(int(x * 2) + 2 * int(y * 2) + 4 * int(z * 2)));
    };
    // Plain falls in cell 1 + 0 + 4 = 5. Projected becomes (0.25, 0.75, 0.25) after dividing by 2,
    // which is cell 0 + 2 + 0 = 2.
    const Vec4 plain{0.75f, 0.25f, 0.75f, 1.0f};
    const Vec4 projected{0.5f, 1.5f, 0.5f, 2.0f};
    const float w = projected[3];
    const Tokens tokens = twoLoads(4, 1);
    const std::string text = translate(tokens);
    // GLSL ES wants extension directives ahead of the program's other code, so the line must be
    // the very first text.
    EXPECT_EQ(0u, text.find("#extension GL_OES_texture_3D : enable\n")) << text;
    expectNear(redGreenThenBlueAlpha(cellAt(plain[0], plain[1], plain[2]),
                                     cellAt(projected[0] / w, projected[1] / w, projected[2] / w)),
               draw(tokens, {plain, projected}), text);
    gl().glDeleteTextures(1, &texture);
}

// Inputs read at the loop counter: a choice among the declared varyings.
TEST_F(BytecodePrograms, InputsAddressedByTheLoopCounter) {
    const Vec4 inputs[3] = {{0.1f, 0.2f, 0.05f, 0.3f}, {0.25f, 0.1f, 0.3f, 0.05f}, {0.15f, 0.35f, 0.2f, 0.1f}};
    std::string varyings;
    std::string writes;
    std::vector<Ins> instructions;
    for (int k = 0; k < 3; ++k) {
        // Must equal the name that the translator gives input register k, since the two stages are
        // linked by name.
        const std::string name = "_Color" + std::to_string(k);
        varyings += "varying highp vec4 " + name + ";\n";
        char line[96];
        std::snprintf(line, sizeof line, "%s = vec4(%g, %g, %g, %g);\n", name.c_str(), inputs[k][0], inputs[k][1],
                      inputs[k][2], inputs[k][3]);
        writes += line;
        // Every input is declared before the loop, because a relative read chooses among declared
        // inputs; the refusal table has the undeclared case.
        instructions.push_back({31, {0x80000000u, dst(kInput, k)}});
    }
    // The counter runs 2, 1 (a negative step): inputs 2 and 1.
    const std::vector<Ins> body{def(0, {0, 0, 0, 0}), defi(0, 2, 2, -1), mov(dst(kTemp, 0), src(kConst, 0)), loop(0),
                                {2, {dst(kTemp, 0), src(kTemp, 0), src(kInput, 0) | 0x2000u, src(kCounter, 0, 0x00)}},
                                kEndloop, out(src(kTemp, 0))};
    // The declarations collected above come first in the stream, then the loop that reads them.
    instructions.insert(instructions.end(), body.begin(), body.end());
    const Tokens tokens = program(instructions);
    Vec4 want;
    // The sum is (0.4, 0.45, 0.5, 0.15). Counting upwards from 2 would ask for input 3, which does
    // not exist.
    for (size_t j = 0; j < 4; ++j) want[j] = inputs[2][j] + inputs[1][j];
    expectNear(want, draw(tokens, {}, varyings, writes), translate(tokens));
}

// Streams the translator refuses: the output would read past the tokens, or
// would not be a program GLSL ES accepts, or would mean something else.
TEST(BytecodeRefusals, UnexpressibleStreamsTranslateToNothing) {
    // A valid instruction placed in many rows, so that those programs are not refused merely for
    // having nothing to translate.
    const Ins add{2, {dst(kTemp, 0), src(kConst, 0), src(kConst, 1)}};
    Tokens truncated = program({add});
    // Index 1 is the first instruction, after the version token. It now claims seven operands,
    // though three and the end token are all that follow.
    truncated[1] = 2 | 7u << 24;
    Tokens nested = program({{40, {src(kBool, 0)}}});
    // Drops the end token so that more instructions can be appended; it is put back after the
    // loop.
    nested.pop_back();
    // With the `if` already there, this opens one level more than kMaxBytecodeNesting allows.
    for (int k = 0; k < shaders::kMaxBytecodeNesting; ++k) {
        nested.insert(nested.end(), {40u | 1u << 24, src(kBool, 0)});
    }
    nested.push_back(kEnd);
    // Opcodes from 0x10000000 up are predicated, and their predicate source follows the
    // destination. Some rows turn on a number: a loop from 2046 with three passes reaches c2048,
    // one beyond the last constant, and 256 passes is one count too many.
    const struct {
        const char* name;
        Tokens tokens;
    } cases[] = {
        {"instruction longer than the stream", truncated},
        {"sampler 32 declared", program({{31, {0x80000000u | 2u << 27, dst(kSampler, 32)}}, add})},
        {"sampler 32 read", program({dcl2D(0), {66, {dst(kTemp, 0), src(kTex, 0), src(kSampler, 32)}}})},
        {"undeclared sampler", program({{66, {dst(kTemp, 0), src(kTex, 0), src(kSampler, 1)}}})},
        {"one-dimensional shadow sampler", program({dclSampler(5, 0), add})},
        {"two-dimensional shadow sampler", program({dclSampler(6, 0), add})},
        {"sampler type 7", program({dclSampler(7, 0), add})},
        {"gradient load",
         program({dcl2D(0), {93, {dst(kTemp, 0), src(kConst, 0), src(kSampler, 0), src(kConst, 1), src(kConst, 2)}}})},
        {"label", program({add, {30, {dst(18, 0)}}, {28, {}}})},
        {"call", program({{25, {src(18, 0)}}, add})},
        {"conditional call", program({{26, {src(18, 0), src(kBool, 0)}}, add})},
        {"if without endif", program({{40, {src(kBool, 0)}}, add})},
        {"endif without if", program({add, {43, {}}})},
        {"else after else", program({{40, {src(kBool, 0)}}, {42, {}}, {42, {}}, {43, {}}})},
        {"endrep closing an if", program({{40, {src(kBool, 0)}}, {39, {}}})},
        {"break outside a loop", program({add, {44, {}}})},
        {"nesting past the bound", nested},
        {"predicated instruction before the predicate is set",
         program({{0x10000000u | 2, {dst(kTemp, 0), src(kPredicate, 0), src(kConst, 0), src(kConst, 1)}}})},
        {"predicated by a constant",
         program({{94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 1},
                  {0x10000000u | 2, {dst(kTemp, 0), src(kConst, 2), src(kConst, 0), src(kConst, 1)}}})},
        {"predicated kill",
         program({{94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 1},
                  {0x10000000u | 65, {dst(kTemp, 0), src(kPredicate, 0)}}})},
        {"predicated if",
         program({{47, {dst(kBool, 0), 1}}, {94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 1},
                  {0x10000000u | 40, {src(kBool, 0), src(kPredicate, 0)}}, add, {43, {}}})},
        {"predicated without its predicate token",
         program({{94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 1}, {0x10000000u | 1, {dst(kTemp, 0)}}})},
        {"predicate 1", program({{94, {dst(kPredicate, 1), src(kConst, 0), src(kConst, 1)}, 1}})},
        {"saturated predicate", program({{94, {dst(kPredicate, 0, kAll, 1), src(kConst, 0), src(kConst, 1)}, 1}})},
        {"predicate read before it is set", program({{40, {src(kPredicate, 0, 0x00)}}, add, {43, {}}})},
        {"negated predicate by modifier 1",
         program({{94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 1}, {40, {src(kPredicate, 0, 0, 1)}}, add,
                  {43, {}}})},
        {"predicate break outside a loop",
         program({{94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 1}, {96, {src(kPredicate, 0, 0x00)}}})},
        {"comparison control 7 for setp", program({{94, {dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)}, 7}})},
        {"loop over an undefined integer", program({loop(0), add, kEndloop})},
        {"loop of 256 iterations", program({defi(0, 256, 0, 1), loop(0), add, kEndloop})},
        {"loop of a negative count", program({defi(0, -1, 0, 1), loop(0), add, kEndloop})},
        {"loop without its counter", program({defi(0, 2, 0, 1), {27, {src(kTemp, 0), src(kInt, 0)}}, add, kEndloop})},
        {"endloop closing a repeat", program({defi(0, 2, 0, 1), {38, {src(kInt, 0)}}, add, kEndloop})},
        {"endrep closing a loop", program({defi(0, 2, 0, 1), loop(0), add, {39, {}}})},
        {"loop without endloop", program({defi(0, 2, 0, 1), loop(0), add})},
        {"relative read outside a loop", program({{2, join({dst(kTemp, 0)}, join(relative(0), {src(kConst, 1)}))}})},
        {"relative read by a temporary",
         program({defi(0, 2, 0, 1), loop(0), {2, {dst(kTemp, 0), src(kConst, 0) | 0x2000u, src(kTemp, 1), src(kConst, 1)}},
                  kEndloop})},
        {"relative input register not declared",
         program({defi(0, 2, 0, 1), loop(0), {2, {dst(kTemp, 0), src(kInput, 0) | 0x2000u, src(kCounter, 0), src(kConst, 1)}},
                  kEndloop})},
        {"relative read past the last constant",
         program({defi(0, 3, 2046, 1), loop(0), {2, join({dst(kTemp, 0)}, join(relative(0), {src(kConst, 1)}))}, kEndloop})},
        {"relative source without its address token", program({{2, {dst(kTemp, 0), src(kConst, 1), src(kConst, 0) | 0x2000u}}})},
        {"loop counter read directly",
         program({defi(0, 2, 0, 1), loop(0), {2, {dst(kTemp, 0), src(kCounter, 0), src(kConst, 1)}}, kEndloop})},
        {"register without a name", program({{2, {dst(kTemp, 0), src(4, 0), src(kConst, 1)}}})},
        {"relative addressing", program({{2, {dst(kTemp, 0), src(kConst, 0) | 0x2000u, src(kConst, 1)}}})},
        {"relative destination", program({{2, {dst(kTemp, 0) | 0x2000u, src(kConst, 0), src(kConst, 1)}}})},
        {"projective divide modifier", program({{2, {dst(kTemp, 0), src(kConst, 0, kIdentity, 9), src(kConst, 1)}}})},
        {"not-a-number constant", program({def(0, {NAN, 0, 0, 0}), add})},
        {"infinite constant", program({def(0, {0, INFINITY, 0, 0}), add})},
        {"constant defined after use", program({add, def(0, {1, 1, 1, 1})})},
        {"repeat over a float", program({{38, {src(kConst, 0)}}, add, {39, {}}})},
        {"writing a constant", program({{2, {dst(kConst, 3), src(kConst, 0), src(kConst, 1)}}})},
        {"comparison control 0", program({{41, {src(kConst, 0), src(kConst, 1)}, 0}, add, {43, {}}})},
        {"dp3 without operands", program({{8, {dst(kTemp, 0, kX)}}})},
    };
    for (const auto& one : cases) {
        // EXPECT and not ASSERT, so one accepted stream does not hide the rows after it; the name
        // tells which row it was.
        EXPECT_EQ("", translate(one.tokens)) << one.name;
    }
}

TEST(BytecodeRefusals, ABoundedNestingAndALongCommentStillTranslate) {
    const Ins add{2, {dst(kTemp, 0), src(kConst, 0), src(kConst, 1)}};
    // The bool is defined first, so b0 has a value when the conditions read it.
    std::vector<Ins> deep{{47, {dst(kBool, 0), 1}}};
    for (int k = 0; k < shaders::kMaxBytecodeNesting; ++k) deep.push_back({40, {src(kBool, 0)}});
    deep.push_back(add);
    for (int k = 0; k < shaders::kMaxBytecodeNesting; ++k) deep.push_back({43, {}});
    // Exactly the allowed depth. Together with the "nesting past the bound" row, this fixes the
    // limit from both sides.
    EXPECT_EQ(shaders::kMaxBytecodeNesting, countOf(translate(program(deep)), "if (b0)"));

    // A comment whose length runs past the last token ends the program
    // there: the instructions before it translate as without it.
    const Tokens plain = program({add});
    Tokens commented = plain;
    // Replaces the end token with a comment header: 0xFFFE in the low half, and a length of 0x7FFF
    // tokens above it where a single token follows.
    commented.back() = 0xFFFEu | 0x7FFFu << 16;
    commented.push_back(0xDEADBEEFu);
    // Without this line, two empty results would compare equal and the next check would prove
    // nothing.
    EXPECT_FALSE(translate(plain).empty());
    EXPECT_EQ(translate(plain), translate(commented));
}

// The three edge rows.
TEST(BytecodeEdges, EmptySelfMoveAndFramebufferRead) {
    // A stream with no instructions gives no program at all, not an empty main function; a lone
    // version token behaves the same.
    const Tokens empty{kVersion, kEnd};
    EXPECT_EQ("", translate(empty));
    EXPECT_EQ("", translate(Tokens{kVersion}));

    // Under the x and z mask, the swizzle reads x into x and z into z. The exchanged y and w are
    // not written, so the move changes nothing.
    const std::string selfMove =
        translate(program({mov(dst(kTemp, 5, kX | kZ), src(kTemp, 5, swizzleOf(0, 3, 2, 1))), out(src(kConst, 0))}));
    ASSERT_FALSE(selfMove.empty());
    // The register must vanish completely, declaration included, when its one use is dropped.
    EXPECT_EQ(std::string::npos, selfMove.find("r5"));
    // A swizzle that moves components is a real move.
    EXPECT_NE(std::string::npos,
              translate(program({mov(dst(kTemp, 5, kX | kZ), src(kTemp, 5, swizzleOf(2, 3, 0, 1)))})).find("r5.rb = "));

    // Reading the colour output as a source asks for the pixel already in the target, which needs
    // the framebuffer fetch extension.
    const std::string fetch =
        translate(program({{2, {dst(kTemp, 0), src(kColorOut, 0), src(kConst, 0)}}, out(src(kColorOut, 0))}));
    const std::string line = "#extension GL_NV_shader_framebuffer_fetch : enable\n";
    EXPECT_EQ(0u, fetch.find(line));
    // Two reads in the stream, yet the directive may appear once only.
    EXPECT_EQ(1, countOf(fetch, "GL_NV_shader_framebuffer_fetch"));
    // Both sources become the built-in variable. The move from colour 0 to itself is kept, unlike
    // r5's, as its source is the target's old colour.
    EXPECT_EQ(2, countOf(fetch, "gl_LastFragColor"));
    EXPECT_EQ(std::string::npos, translate(program({out(src(kConst, 0))})).find("#extension"));
}

TEST(BytecodeForms, LoopNamesAndMatrixStatements) {
    // A repeat of two passes with an empty body, since only the name of the loop variable matters
    // here.
    const Tokens repeat = program({{48, {dst(kInt, 0), 2, 0, 0, 0}}, {38, {src(kInt, 0)}}, {39, {}}});
    const std::string first = translate(repeat);
    const std::string second = translate(repeat);
    const size_t at = first.find("for (int rep");
    ASSERT_NE(std::string::npos, at) << first;
    // Names are "rep" and the counter's digits, never the same twice.
    const std::string name = first.substr(at + 9, first.find(' ', at + 9) - at - 9);
    EXPECT_EQ("rep", name.substr(0, 3));
    EXPECT_EQ(std::string::npos, name.find_first_not_of("0123456789", 3));
    // The same tokens translated again must not reuse the name, so the counter has to carry on
    // from one translation to the next.
    EXPECT_EQ(std::string::npos, second.find("for (int " + name + " "));

    // Three consecutive dot products become one statement over vec4 uniforms.
    const std::string merged = translate(program({{8, {dst(kTemp, 0, kX), src(kConst, 0), src(kConst, 1)}},
                                                  {8, {dst(kTemp, 0, kY), src(kConst, 0), src(kConst, 2)}},
                                                  {8, {dst(kTemp, 0, kZ), src(kConst, 0), src(kConst, 3)}}}));
    EXPECT_EQ(1, countOf(merged, "r0.rgb = vec3(dot(")) << merged;
    // c0 to c3, declared as separate vectors. With the absence of "mat" below, this shows that the
    // merged products are not turned into a matrix uniform.
    EXPECT_EQ(4, countOf(merged, "uniform highp vec4 c"));
    EXPECT_EQ(std::string::npos, merged.find("matrixCompMult"));
    EXPECT_EQ(std::string::npos, merged.find("mat"));
    // Two are not enough for dp4: separate statements.
    const std::string apart = translate(program({{9, {dst(kTemp, 0, kX), src(kConst, 0), src(kConst, 1)}},
                                                 {9, {dst(kTemp, 0, kY), src(kConst, 0), src(kConst, 2)}}}));
    // The products stay two assignments, one for each destination component.
    EXPECT_EQ(2, countOf(apart, " = dot(")) << apart;
}

// A player answering its number texts the way the core player does.
class TextPlayer final : public GpuPlayerServices {
public:
    bool isShuttingDown() const override { return false; }
    bool isQuitRequested() const override { return false; }
    int32_t currentVersion() const override { return 32; }
    // Writes no more than `capacity` characters and no terminator, but returns the full length, so
    // a caller must compare that with its capacity.
    int32_t formatNumberText(double value, char16_t* out, int32_t capacity) const override {
        ++calls;
        char text[40];
        const int length = std::snprintf(text, sizeof text, "%.15g", value);
        for (int k = 0; k < length && k < capacity; ++k) out[k] = char16_t(text[k]);
        return length;
    }
    // Mutable because the counting happens inside a const method.
    mutable int calls = 0;
};

TEST(BytecodeNumbers, DefinedNumbersHaveFifteenDigitsAndAFraction) {
    TextPlayer player;
    // A whole number gains ".0", while a text that has a fraction or an exponent is left as it is.
    // Infinity and NaN give an empty text, which is how a def with such a value comes to be
    // refused.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"}, {-3.0, "-3.0"}, {0.0, "0.0"}, {-0.0, "-0.0"}, {0.5, "0.5"},
        {double(0.1f), "0.100000001490116"}, {1e20, "1e+20"}, {1.5e-7, "1.5e-07"},
        {123456789012345678.0, "1.23456789012346e+17"}, {INFINITY, ""}, {NAN, ""},
    };
    for (const auto& one : cases) {
        // With a player and without one the text must be the same, so a translation does not
        // depend on who is asking.
        EXPECT_EQ(one.text, shaders::defNumberText(one.value, &player)) << one.value;
        EXPECT_EQ(one.text, shaders::defNumberText(one.value, nullptr)) << one.value;
    }
    // The builder's player writes the def line.
    const std::string text = translate(program({def(2, {1, 0.25f, -2, 0.1f})}), &player);
    // The last number shows 15 digits of the float nearest 0.1, because the token holds a float
    // and not the decimal 0.1.
    EXPECT_NE(std::string::npos, text.find("const highp vec4 c2 = vec4 (1.0, 0.25, -2.0, 0.100000001490116);\n"));
    EXPECT_GE(player.calls, 4);
}

int fuzzIterations() {
    const char* text = std::getenv("ZINTH_GPU_SHADER_FUZZ_ITERATIONS");
    const int value = text ? std::atoi(text) : 0;
    // An unset variable, text that is not a number, zero and negative values all fall back to 400.
    return value > 0 ? value : 400;
}

TEST_F(BytecodePrograms, RandomAndMutatedStreamsGiveNothingOrACompilableProgram) {
    std::vector<Tokens> seeds;
    // Mutating valid programs gets past the first checks far more often than random tokens would.
    for (const RunCase& one : runCases()) seeds.push_back(one.tokens);
    // A fixed seed, so a failing iteration comes back on the next run.
    std::mt19937 random(145);
    int translated = 0;
    for (int iteration = 0; iteration < fuzzIterations(); ++iteration) {
        // A copy, so the seeds stay intact for later iterations.
        Tokens tokens = seeds[random() % seeds.size()];
        // Takes five kinds of damage in turn: flipped bits, a cut stream, an overlong operand
        // count, a large register number and wholly random tokens.
        switch (iteration % 5) {
            case 0:
                for (int flips = 1 + int(random() % 4); flips > 0; --flips)
                    tokens[random() % tokens.size()] ^= 1u << (random() % 32);
                break;
            // Keeps at least one token. The cut may fall inside an instruction, whose operands
            // then run past the end.
            case 1: tokens.resize(1 + random() % tokens.size()); break;
            // Sets the four count bits, so an instruction token claims 15 operands. Every seed has
            // at least a version and an end token, so the modulus is never zero.
            case 2: tokens[1 + random() % (tokens.size() - 1)] |= 0x0F000000u; break;
            // Fills the eleven low bits: register 2047 on an operand token, a different opcode on
            // an instruction token.
            case 3: tokens[1 + random() % (tokens.size() - 1)] |= 0x7FFu; break;
            default:
                tokens.assign(1 + random() % 64, 0);
                for (uint32_t& token : tokens) token = random();
                break;
        }
        // An exactly sized copy: a read past the last token is caught.
        const std::unique_ptr<uint32_t[]> exact(new uint32_t[tokens.size()]);
        // Copied into a plain array because a vector may hold spare capacity, where an overrun
        // could go unnoticed.
        std::copy(tokens.begin(), tokens.end(), exact.get());
        const std::string text = translateBytecode(ShaderBytecode{exact.get(), int32_t(tokens.size())}, nullptr);
        if (!text.empty()) {
            ++translated;
            compiles(text);
        }
    }
    // Ensures that some streams survive their damage, so the loop has not merely exercised
    // refusals.
    EXPECT_GT(translated, 0);
}

TEST(BytecodeBounds, AMegabyteStreamAndDeepNestingTakeUnderASecond) {
    Tokens big{kVersion};
    // 2^18 tokens of four bytes make one megabyte.
    while (big.size() < (1u << 18)) {
        // Four tokens for each add. The destination number varies with the position in the stream,
        // so more than one temporary is in use.
        big.insert(big.end(), {2u | 3u << 24, dst(kTemp, int(big.size() % 32)), src(kConst, 0), src(kTemp, 1)});
    }
    big.push_back(kEnd);
    // Defines b0 and a repeat count before the nesting starts, so that the depth is what these
    // blocks are judged on.
    Tokens deep{kVersion, 47u | 2u << 24, dst(kBool, 0), 1u, 48u | 5u << 24, dst(kInt, 0), 2u, 0u, 0u, 0u};
    // Each round opens a repeat and an `if` inside it, 20000 levels in all.
    for (int k = 0; k < 10000; ++k) {
        deep.insert(deep.end(), {38u | 1u << 24, src(kInt, 0), 40u | 1u << 24, src(kBool, 0)});
    }
    // Closes in the reverse order, the `if` first and then the repeat, so the stream is balanced
    // and only its depth is unusual.
    for (int k = 0; k < 10000; ++k) deep.insert(deep.end(), {43u, 39u});
    deep.push_back(kEnd);
    // Counted loops with a predicate break in each, as deep.
    Tokens loops{kVersion, 48u | 5u << 24, dst(kInt, 0), 2u, 1u, 1u, 0u,
                 94u | 3u << 16 | 3u << 24, dst(kPredicate, 0), src(kConst, 0), src(kConst, 1)};
    for (int k = 0; k < 10000; ++k) {
        loops.insert(loops.end(), {27u | 2u << 24, src(kCounter, 0), src(kInt, 0), 96u | 1u << 24, src(kPredicate, 0)});
    }
    // One endloop for each loop opened above, again leaving depth as the only reason to refuse.
    for (int k = 0; k < 10000; ++k) loops.push_back(29u);
    loops.push_back(kEnd);
    Tokens comments{kVersion};
    while (comments.size() < (1u << 18)) comments.insert(comments.end(), {0xFFFEu | 1u << 16, 0u});
    // Each comment is a header with length 1 and one token of content, so this stream is large but
    // has no instructions.
    comments.push_back(kEnd);

    // CPU time of this thread, not clock time, so other work on the machine does not count against
    // the limit.
    const double start = testsupport::threadCpuSeconds();
    const std::string bigText = translate(big);
    const std::string deepText = translate(deep);
    const std::string loopText = translate(loops);
    const std::string commentText = translate(comments);
    const double elapsed = testsupport::threadCpuSeconds() - start;
    // The four translations share one budget, widened for sanitizer builds, which run more slowly.
    EXPECT_LT(elapsed, 1.0 * testsupport::kSanitizerSlowdown);
    // Leaving out the version and end tokens, each group of four is one add: (262146 - 2) / 4 =
    // 65536. The count shows that the large stream was translated to its end.
    EXPECT_EQ((big.size() - 2) / 4, size_t(countOf(bigText, " + ")));
    // The depth limit refuses both nested streams, and the comment stream has nothing to
    // translate. An early refusal also keeps their cost small.
    EXPECT_EQ("", deepText);
    EXPECT_EQ("", loopText);
    EXPECT_EQ("", commentText);
}

}  // namespace
