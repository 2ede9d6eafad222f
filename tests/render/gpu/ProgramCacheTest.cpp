// Program keys and the program cache: the bucket table's growth, lookup and
// emptying, and fill programs built from every family of keys, compiled and
// linked on the driver.
#include "tests/render/gpu/RendererFixture.h"

#include "render/gpu/renderer/FillProgramKeys.h"
#include "render/gpu/renderer/ShaderCache.h"
#include "render/gpu/shaders/ShaderGLSL.h"

#include <string>

namespace gpu_test {
namespace {

using namespace fill_program;
using shaders::PHashForAll;
using shaders::ShaderCacheHelper;

// A program that counts its deletions.
class CountedProgram final : public shaders::IShader {
public:
    explicit CountedProgram(int* deaths) : m_deaths(deaths) {}
    // The counter is incremented through a pointer into the test's own frame, so it must still
    // exist when the table or the test deletes the program.
    ~CountedProgram() override { ++*m_deaths; }
    bool setFloatArray(const char*, const float*, int32_t) override { return false; }
    bool setVec2Array(const char*, const float*, int32_t) override { return false; }
    bool setVec4Array(const char*, const float*, int32_t) override { return false; }
    bool hasUniform(const char*) override { return false; }
    bool use() override { return true; }
    bool link(const shaders::BindingList&) override { return true; }

private:
    int* m_deaths;
};

// Inserts nine programs into a fresh table of 16 buckets. Eight entries are exactly half of 16 and
// leave it alone; the ninth would make 9 of 16, so the table grows to 32.
TEST(ProgramCache, TheTableDoublesBeforeItIsMoreThanHalfFull) {
    int deaths = 0;
    PHashForAll table;
    EXPECT_EQ(16, table.bucketCount());
    std::vector<shaders::IShader*> programs;
    for (uint32_t i = 0; i < 9; ++i) {
        // Only the feature word changes, by the shifted index, so the nine keys are distinct while
        // kind and owner stay equal.
        const ShaderCacheHelper::Key key{kSolidKind, i << kBlendShift, 7, nullptr};
        programs.push_back(new CountedProgram(&deaths));
        table.insert(key, programs.back());
        // The index starts at 0: i = 7 is the eighth insertion and still sees 16 buckets, i = 8 is
        // the ninth and sees 32.
        EXPECT_EQ(i < 8 ? 16 : 32, table.bucketCount()) << "program " << i + 1;
    }
    EXPECT_EQ(9, table.count());
    // Everything is found again after the doubling; keys differing in one
    // word (the blend byte, the owner) are different programs.
    for (uint32_t i = 0; i < 9; ++i) {
        // Compares pointers, so a rehash that mixed up two entries would fail here even if the
        // count stayed right.
        EXPECT_EQ(programs[i], table.find({kSolidKind, i << kBlendShift, 7, nullptr})) << i;
    }
    // The entry for i = 0 has features 0 and owner 7; this key differs from it in the owner alone,
    // the next one in the kind alone.
    EXPECT_EQ(nullptr, table.find({kSolidKind, 0, 8, nullptr}));
    EXPECT_EQ(nullptr, table.find({kBitmapKind, 0, 7, nullptr}));
    table.insert({kSolidKind, 99, 7, nullptr}, nullptr);  // a failed build inserts nothing
    EXPECT_EQ(9, table.count());
    // Emptying deletes the programs, which the nine counted deaths show, and also returns the
    // bucket array to its first size. The pointers in the vector dangle from here on and must not
    // be followed.
    table.empty();
    EXPECT_EQ(9, deaths);
    EXPECT_EQ(16, table.bucketCount());
    EXPECT_EQ(0, table.count());
    EXPECT_EQ(nullptr, table.find({kSolidKind, 0, 7, nullptr}));
}

TEST(ProgramCache, ExtraWordsMustMatchWordForWord) {
    // Declared ahead of the table so that the counter is still alive when the table goes out of
    // scope.
    int deaths = 0;
    PHashForAll table;
    uint32_t words[3] = {1, 2, 3};
    // The record points at the local array, so a later write to words changes what the next lookup
    // compares.
    ShaderCacheHelper::ExtraWords extra{words, 3, 3};
    auto* withExtra = new CountedProgram(&deaths);
    table.insert({0x40000, 1, 7, &extra}, withExtra);
    words[2] = 4;  // the node keeps its own copy
    // The lookup now carries 1, 2, 4 against the stored 1, 2, 3, so it misses; putting the 3 back
    // makes the same key match again.
    EXPECT_EQ(nullptr, table.find({0x40000, 1, 7, &extra}));
    words[2] = 3;
    EXPECT_EQ(withExtra, table.find({0x40000, 1, 7, &extra}));
    EXPECT_EQ(nullptr, table.find({0x40000, 1, 7, &extra}, true));  // copy and text keys want none
    ShaderCacheHelper::ExtraWords shorter{words, 3, 2};
    // This key shares the array and the first three key words with the stored one and differs only
    // in the last member of its extra record, 2 instead of 3, which is enough to miss.
    EXPECT_EQ(nullptr, table.find({0x40000, 1, 7, &shorter}));
    // A node without extra words matches a key with them.
    auto* plain = new CountedProgram(&deaths);
    table.insert({0x50000, 1, 7, nullptr}, plain);
    ShaderCacheHelper::ExtraWords other{words, 3, 1};
    EXPECT_EQ(plain, table.find({0x50000, 1, 7, &other}));
    // The hash shifts each word by its position.
    const uint32_t h0 = ShaderCacheHelper::hash({1, 2, 3, nullptr});
    const uint32_t expected = (1u ^ 2u ^ 3u);
    EXPECT_EQ(expected ^ (expected >> 8) ^ (expected >> 16) ^ (expected >> 24), h0);
}

class FillPrograms : public RendererTest {
protected:
    // Asks the driver for the link status instead of relying on what the builder returned. The
    // cast is unchecked, so the program must be a ShaderGLSLES2. Status starts at 0, so a query
    // that writes nothing reads as not linked.
    bool linked(shaders::IShader* program) {
        auto* glsl = static_cast<shaders::ShaderGLSLES2*>(program);
        GLint status = 0;
        gl().glGetProgramiv(glsl->program(), GL_LINK_STATUS, &status);
        return status == GL_TRUE;
    }
    std::string fragmentSource(shaders::IShader* program) {
        // The stage's text is a counted buffer, not a terminated string.
        const auto* glsl = static_cast<shaders::ShaderGLSL*>(program);
        const char* text = glsl->source(shaders::ShaderGLSL::kFragmentStage);
        // The length has to be passed along because the buffer has no terminator; a stage without
        // text gives an empty string.
        return text ? std::string(text, glsl->sourceLength(shaders::ShaderGLSL::kFragmentStage)) : std::string();
    }
};

// Builds 50 keys: 12 bitmap feature sets, 6 gradients, 30 for the blend modes and 2 more solids.
// Each combination is listed once, because the cache count is compared with the length of the list
// at the end.
TEST_F(FillPrograms, EveryFamilyCompilesAndLinks) {
    struct Case {
        uint32_t kind;
        uint32_t features;
    };
    std::vector<Case> cases;
    const uint32_t bitmapFeatures[] = {0,
                                       kRepeat,
                                       kProjective,
                                       kProjective | kRepeat,
                                       kProjective | kVertexUVT,
                                       kSwapRedBlue | kColorTransform,
                                       kColorTransform | kAlphaOnlyTransform,
                                       kVideo,
                                       kVideoAlpha,
                                       kStroke,
                                       kScale9 | kScale9Mapping,
                                       kStroke | kGLLines | kRepeat};
    for (const uint32_t f : bitmapFeatures) {
        cases.push_back({kBitmapKind, f});
    }
    for (uint32_t gradient = 0; gradient < 3; ++gradient) {
        cases.push_back({kGradientKind, gradient << kGradientShift});
        cases.push_back({kGradientKind, gradient << kGradientShift | kStroke | kScale9});
    }
    // Modes 0 to 14 go in the blend byte, once on a plain solid and once on a colour-transformed
    // bitmap.
    for (uint32_t mode = 0; mode <= 14; ++mode) {
        cases.push_back({kSolidKind, mode << kBlendShift});
        cases.push_back({kBitmapKind, mode << kBlendShift | kColorTransform});
    }
    cases.push_back({kSolidKind, kStroke});
    cases.push_back({kSolidKind, kScale9});
    // The first pass uses framebuffer fetch and is skipped where the driver lacks it; the second
    // hides the extension, so the path without it is tested on every driver.
    for (const bool fetch : {true, false}) {
        if (fetch && !renderer->hasFramebufferFetch()) {
            continue;
        }
        // Set before the interface is created and initialised, because the choice has to be in
        // place when it looks for the extension; the assertion below confirms that it took effect.
        gl().faults().hiddenExtension = fetch ? "" : host::GLFunctions::kFramebufferFetchNV;
        // A separate interface for each pass starts with its own cache, so its count covers just
        // the programs of this list.
        Opengles2RenderInterface own(&display);
        ASSERT_TRUE(own.initialize());
        ASSERT_EQ(fetch, own.hasFramebufferFetch());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "fetch " << fetch << " kind " << std::hex << c.kind << " features "
                                            << c.features);
            const ShaderCacheHelper::Key key{c.kind, c.features, own.owner(), nullptr};
            shaders::IShader* program = own.buildFillProgram(key);
            ASSERT_NE(nullptr, program);
            EXPECT_TRUE(linked(program)) << fragmentSource(program);
            // Building also stores the program in the cache under the same key, yet leaves no
            // program current.
            EXPECT_EQ(program, own.programs().find(key));
            EXPECT_EQ(nullptr, own.currentProgram());
            const uint32_t mode = (c.features >> kBlendShift) & 0xFF;
            const std::string fragment = fragmentSource(program);
            // Blend mode 0 never reads the destination colour, and the other modes read it through
            // gl_LastFragColor only when fetch is available.
            EXPECT_EQ(fetch && mode >= 1, fragment.find("gl_LastFragColor") != std::string::npos);
        }
        EXPECT_EQ(static_cast<int32_t>(cases.size()), own.programs().count());
        own.releaseResources();
        // Doubling at more than half full takes 50 programs to 128 buckets (32 at the 9th, 64 at
        // the 17th, 128 at the 33rd), so 16 here means that the table really shrank.
        EXPECT_EQ(16, own.programs().bucketCount());
        EXPECT_EQ(0, own.programs().count());
    }
}

TEST_F(FillPrograms, KeysChooseTheirUniformsAndPaths) {
    const uint32_t owner = renderer->owner();
    for (uint32_t kind = 0; kind < 3; ++kind) {
        shaders::IShader* program = renderer->buildFillProgram({kGradientKind, kind << kGradientShift, owner, nullptr});
        // Of the three gradient kinds only kind 2 has the focal uniforms; the texture matrix is
        // needed by all three.
        EXPECT_EQ(kind == 2, program->hasUniform("u_focal")) << kind;
        EXPECT_EQ(kind == 2, program->hasUniform("u_focalDenom")) << kind;
        EXPECT_TRUE(program->hasUniform("u_textureMatrix"));
    }
    // Bits 7 and 8 together: the opaque video path.
    shaders::IShader* video = renderer->buildFillProgram({kBitmapKind, kVideo | kVideoAlpha, owner, nullptr});
    EXPECT_NE(std::string::npos, fragmentSource(video).find("cur_color.a = 1.0"));
    EXPECT_TRUE(video->hasUniform("u_uvtexture"));
    // With the alpha bit alone the shader must not force alpha to 1, unlike the two bits together
    // above.
    shaders::IShader* alphaVideo = renderer->buildFillProgram({kBitmapKind, kVideoAlpha, owner, nullptr});
    EXPECT_EQ(std::string::npos, fragmentSource(alphaVideo).find("cur_color.a = 1.0"));
    // Alpha-only transforms take one scale; full ones a scale and a bias.
    shaders::IShader* alpha =
        renderer->buildFillProgram({kBitmapKind, kColorTransform | kAlphaOnlyTransform, owner, nullptr});
    EXPECT_TRUE(alpha->hasUniform("u_alpha_scale"));
    EXPECT_FALSE(alpha->hasUniform("u_ct_scale"));
    shaders::IShader* full = renderer->buildFillProgram({kBitmapKind, kColorTransform, owner, nullptr});
    EXPECT_TRUE(full->hasUniform("u_ct_scale"));
    EXPECT_TRUE(full->hasUniform("u_ct_bias"));
    // Strokes widen unless drawn as GL lines.
    EXPECT_TRUE(renderer->buildFillProgram({kSolidKind, kStroke, owner, nullptr})->hasUniform("u_halfStrokeWidth"));
    EXPECT_FALSE(
        renderer->buildFillProgram({kSolidKind, kStroke | kGLLines, owner, nullptr})->hasUniform("u_halfStrokeWidth"));
}

}  // namespace
}  // namespace gpu_test
