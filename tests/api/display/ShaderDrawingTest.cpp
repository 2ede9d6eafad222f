// Pixel shaders in a movie drawn by the real software renderer: a
// ShaderFilter whose program (IR from the tests' program lookup, as this
// system builds no program from byte code) inverts the colour of a 300 x 200
// sprite and reads the transparent frame at its edge, and a multiply shader
// on the blend mode 15 of another sprite. Every screen pixel equals the
// program's formula.
#include "api.ids.h"
#include "api/display/ShaderDataObject.h"
#include "api/display/ShaderObject.h"
#include "api/filters/FilterObjects.h"
#include "player/display/node/SObjectExtension.h"
#include "render/surfaces/filters/ShaderFilterPass.h"
#include "render/surfaces/shaders/SSMIRShaderState.h"
#include "tests/api/display/ScriptDrawingFixture.h"
#include "tests/support/shaders/ReferencePrograms.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tolvane {
namespace shader_drawing_test {

using script_drawing::kBackground;
using script_drawing::kOpaque;

constexpr int32_t kSide = 320;
constexpr uint8_t kShaderBlendMode = 15;

// The program the lookup answers for every shader filter: the source one
// pixel to the left, inverted.
ShaderFilterProgram* invertedLeftNeighbour(ScriptObject*, int32_t usage, int32_t)
{
    if (usage != ::ShaderFilter::kFilterUsage)
        return nullptr;
    return new ShaderFilterIrProgram(shader_test::movedSampleProgram(-1, 0, true).bytes());
}

class ShaderDrawing : public script_drawing::ScriptDrawingFixture {
protected:
    void TearDown() override
    {
        ::ShaderFilter::setProgramLookup(nullptr);
        ScriptDrawingFixture::TearDown();
    }
    ScriptObject* constructWith(int32_t classId, std::vector<Atom> args)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        args.insert(args.begin(), cls->toAtom());
        Atom made = kUndefinedAtom;
        const Thrown thrown = run([&] { made = cls->construct(static_cast<int32_t>(args.size() - 1), args.data()); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return keep(atomToObject(made));
    }
    // A Shader holding a ShaderData (its byte code is empty: the program
    // comes from the lookup).
    ShaderObject* shaderWithData()
    {
        ByteArrayObject* bytes = keep(static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray());
        auto* shader = dynamic_cast<ShaderObject*>(constructWith(aot::api::Shader::kClassIndex, {}));
        auto* data = dynamic_cast<ShaderDataObject*>(constructWith(aot::api::ShaderData::kClassIndex, {bytes->toAtom()}));
        EXPECT_TRUE(shader && data);
        if (shader && data)
            runOk([&] { shader->set_data(data); });
        return shader;
    }
    // Two opaque halves side by side over x, y, w, h.
    void fillHalves(DisplayObject* object, uint32_t left, uint32_t right, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        fillRect(object, left, 1, x, y, w / 2, h);
        fillRect(object, right, 1, x + w / 2, y, w - w / 2, h);
    }
};

TEST_F(ShaderDrawing, AShaderFilterInvertsASpriteAndReadsTheTransparentFrameAtItsEdge)
{
    ::ShaderFilter::setProgramLookup(&invertedLeftNeighbour);
    startDrawing(kSide);
    ContainerObject* holder = holderOnStage();
    SpriteObject* sprite = construct<SpriteObject>(DisplayObject::kSpriteClassId);
    constexpr int32_t x0 = 10, y0 = 12, w = 300, h = 200;
    constexpr uint32_t left = 0xC08040u, right = 0x1F6EA3u;
    fillHalves(sprite, left, right, x0, y0, w, h);
    runOk([&] { holder->addChild(sprite); });

    ShaderObject* shader = shaderWithData();
    ASSERT_NE(shader, nullptr);
    auto* filter = dynamic_cast<ShaderFilterObject*>(constructWith(kShaderFilterClassId, {}));
    ASSERT_NE(filter, nullptr);
    runOk([&] { filter->set_shader(shader); });
    // The output reaches two columns right of the sprite: the first shows
    // the sprite's last column, the second reads past it.
    filter->record()->rightExtension = 2;
    setFilters(sprite, {filter->toAtom()});
    drawScreen();

    // Input pixel (premultiplied, opaque) at a screen column; the filter's
    // output at x reads the input at x - 1, the frame left of the sprite.
    const auto input = [&](int32_t x, int32_t y) -> uint32_t {
        if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h)
            return 0;
        return kOpaque | (x < x0 + w / 2 ? left : right);
    };
    int wrong = 0;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t out = shader_test::movedSampleOf(input(x - 1, y), true);
            // The filtered image is opaque where it read the sprite and
            // transparent where it read the frame or beyond: the stage
            // shows through.
            const uint32_t expected = (out >> 24) == 255 ? out : kBackground;
            if (pixel(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << pixel(x, y) << " not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The formula really inverted: the left column is the stage, the next
    // one the inverted left colour.
    EXPECT_EQ(pixel(x0, y0 + 5), kBackground);
    EXPECT_EQ(pixel(x0 + 1, y0 + 5), kOpaque | (0xFFFFFFu - left));
    EXPECT_EQ(pixel(x0 + w, y0 + 5), kOpaque | (0xFFFFFFu - right)) << "the extension";
    EXPECT_EQ(pixel(x0 + w + 1, y0 + 5), kBackground);
}

TEST_F(ShaderDrawing, BlendModeFifteenMultipliesTheStageUnderASpriteByItsShader)
{
    startDrawing(kSide);
    ContainerObject* holder = holderOnStage();
    SpriteObject* under = construct<SpriteObject>(DisplayObject::kSpriteClassId);
    fillHalves(under, 0x3366CCu, 0xF0A050u, 0, 0, 200, 100);
    runOk([&] { holder->addChild(under); });
    drawScreen();
    const std::vector<uint32_t> before = screen(kSide);
    SpriteObject* over = construct<SpriteObject>(DisplayObject::kSpriteClassId);
    constexpr int32_t x0 = 50, y0 = 20, w = 120, h = 110;
    constexpr uint32_t left = 0x80C0FFu, right = 0xFF4020u;
    fillHalves(over, left, right, x0, y0, w, h);
    runOk([&] { holder->addChild(over); });

    // A script blend shader makes no program here; the test gives the node
    // the state its program would run on.
    const std::vector<uint8_t> program = shader_test::multiplyProgram();
    shaders::SSMIRShaderState* state = shaders::SSMIRShaderState::create({program.data(), program.size()}, {}, true);
    ASSERT_NE(state, nullptr);
    over->node()->setBlendShader(state);
    over->node()->setBlendMode(kShaderBlendMode);
    over->node()->setDirty(SObject::Changed);
    redrawAll();

    const auto rpixel = [](uint32_t argb) {
        return RPixel{static_cast<uint16_t>(argb & 0xFF), static_cast<uint16_t>(argb >> 8 & 0xFF),
                      static_cast<uint16_t>(argb >> 16 & 0xFF), static_cast<uint16_t>(argb >> 24)};
    };
    int wrong = 0;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t stage = before[static_cast<size_t>(y * kSide + x)];
            uint32_t expected = stage;
            if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) {
                const RPixel m = shader_test::multiplied(rpixel(stage), rpixel(kOpaque | (x < x0 + w / 2 ? left : right)));
                expected = uint32_t{m.a} << 24 | uint32_t{m.r} << 16 | uint32_t{m.g} << 8 | m.b;
            }
            if (pixel(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << pixel(x, y) << " not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_NE(pixel(x0 + 1, y0 + 1), before[static_cast<size_t>((y0 + 1) * kSide + x0 + 1)]) << "the blend changed it";
}

}  // namespace shader_drawing_test
}  // namespace tolvane
