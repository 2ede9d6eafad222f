// The rasteriser's shader state over the interpreter: a multiply blend
// shader written as IR through the rasteriser's blend-mode-15 span, a
// shader fill's positions and steps, and the thread-slot copies.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "render/software/SpanCompositing.h"
#include "render/surfaces/shaders/SSMIRShaderState.h"
#include "tests/support/shaders/IrProgram.h"
#include "tests/support/shaders/ReferencePrograms.h"

namespace {

using shader_test::IrProgram;
using namespace shaders;

// Runs IR shaders through the state that the span code uses and compares the pixels with formulas
// worked out on the CPU. Program bytes go through SSMIRShaderState::create, and the resulting
// state is either handed to blendSpan and blendPixel as the shader of blend mode 15 or driven
// directly by setting positions and an output pointer before runInterpreter. Copies for thread
// slots come from that one state, and the tests destroy only the state they created, after the
// last use of any copy.
constexpr uint8_t kShaderBlendMode = 15;

using shader_test::multiplied;
using shader_test::multiplyProgram;

// Alpha is drawn first and bounds the other three channels, so the pixel is premultiplied: with a
// = 100 each channel falls in 0 to 100.
RPixel randomPremultiplied(std::mt19937& random)
{
    const uint16_t a = static_cast<uint16_t>(random() % 256);
    // Alpha 0 gives zero channels without drawing, so a transparent pixel uses one random number
    // and any other pixel four.
    const auto c = [&] { return static_cast<uint16_t>(a ? random() % (a + 1) : 0); };
    return RPixel{c(), c(), c(), a};
}

TEST(ShaderStateTest, BlendModeFifteenRunsAMultiplyShaderOverSpans)
{
    const std::vector<uint8_t> bytes = multiplyProgram();
    SSMIRShaderState* state = SSMIRShaderState::create({bytes.data(), bytes.size()}, {}, false);
    ASSERT_NE(state, nullptr);
    std::mt19937 random(15);
    // Lengths around groups of four: 1 and 3 are shorter than a group, 4 is exactly one, 6 and 17
    // leave 2 and 1 pixels over, and 256 is a long run. One state serves all of them in turn.
    for (int count : {1, 3, 4, 6, 17, 256}) {
        SCOPED_TRACE(count);
        std::vector<RPixel> source(count), dest(count);
        for (int i = 0; i < count; ++i) {
            source[i] = randomPremultiplied(random);
            dest[i] = randomPremultiplied(random);
        }
        // blendSpan writes its result over dest, so the backdrop has to be kept for the expected
        // values.
        const std::vector<RPixel> before = dest;
        blendSpan(source.data(), dest.data(), count, kShaderBlendMode, false, state);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(dest[i], multiplied(before[i], source[i])) << i;
        // A constant source: its one pixel against every destination pixel.
        const std::vector<RPixel> again = dest;
        // With the fifth argument true only source[0] is used, however long the source is. The
        // backdrop is now the result of the first blend.
        blendSpan(source.data(), dest.data(), count, kShaderBlendMode, true, state);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(dest[i], multiplied(again[i], source[0])) << i;
    }
    RPixel one = {10, 20, 30, 200};
    const RPixel background = one;
    const RPixel source = {255, 255, 255, 255};
    // The single-pixel path also blends in place, hence the copy in background.
    blendPixel(&source, &one, kShaderBlendMode, state);
    EXPECT_EQ(one, multiplied(background, source));
    destroyShaderState(state);
    // A null state is accepted, and the call simply returns.
    destroyShaderState(nullptr);
}

// A fill: channel 0's lanes at the positions, stepping (a, b) a pixel; the
// program writes (fract(x / 8), fract(y / 8), 0, 1).
TEST(ShaderStateTest, AFillRunsAtItsPositionsWithItsStep)
{
    IrProgram p(12);
    // Register 9 holds 1/8 and register 10 holds 1. Registers 1 and 2 take the position and are
    // scaled by 1/8, and their fractions go to 3 and 4.
    p.constant(9, 0.125f).constant(10, 1.0f);
    p.channelX(1, 0).channelY(2, 0);
    p.op(kMul, 1, 9, 1).op(kMul, 2, 9, 2);
    p.op(kFract, 3, 1).op(kFract, 4, 2);
    p.constant(5, 0.0f);
    p.op(kMove, 6, 10);
    // The output is read from four registers in a row, 3 to 6, which is why the constant 1 is
    // moved from 10 into 6.
    p.writeOutput(3);
    p.endBatch();
    const std::vector<uint8_t> bytes = p.bytes();
    SSMIRShaderState* state = SSMIRShaderState::create({bytes.data(), bytes.size()}, {}, true);
    ASSERT_NE(state, nullptr);
    // The fill is prepared on the original state before a slot copy is taken from it.
    state->prepareForFill();
    const float u = 3.25f, v = 7.5f, a = 0.75f, b = -0.5f;
    constexpr int kCount = 7;
    RPixel pixels[kCount];
    // As the rasteriser's fill does: four pixels at a time, then the rest
    // from the first remaining pixel.
    const auto setPositions = [&](PixelShaderState* s, float x0, float y0) {
        // The four lanes hold the positions of four neighbouring pixels, while the step is that of
        // a single pixel.
        for (int i = 0; i < 4; ++i) {
            s->positionX[i] = x0 + static_cast<float>(i) * a;
            s->positionY[i] = y0 + static_cast<float>(i) * b;
        }
        s->positionStep[0] = a;
        s->positionStep[1] = b;
        s->positionOffset[0] = -0.5f;
        s->positionOffset[1] = -0.5f;
    };
    for (int slot : {0, 3}) {
        SCOPED_TRACE(slot);
        PixelShaderState* s = state->copyForThreadSlot(slot);
        ASSERT_NE(s, nullptr);
        // Wipes the previous slot's result. The filler's alpha of 1 cannot pass for the expected
        // 255.
        std::fill(std::begin(pixels), std::end(pixels), RPixel{1, 1, 1, 1});
        setPositions(s, u, v);
        s->output = pixels;
        s->runInterpreter(4, 1, 4);
        // The second run starts at pixel 4, at x = 3.25 + 3 = 6.25 and y = 7.5 - 2 = 5.5. Lanes
        // and output pointer both have to move on, and only three pixels are asked for.
        setPositions(s, u + 4 * a, v + 4 * b);
        s->output = pixels + 4;
        s->runInterpreter(kCount - 4, 1, kCount - 4);
        for (int i = 0; i < kCount; ++i) {
            // Pixel 1 lies at x = 4, y = 7, so fx = 0.5 and fy = 0.875. Times 255 they are 127.5
            // and 223.125, which round to 128 and 223.
            const float x = u + static_cast<float>(i) * a;
            const float y = v + static_cast<float>(i) * b;
            const float fx = 0.125f * x - std::floor(0.125f * x);
            const float fy = 0.125f * y - std::floor(0.125f * y);
            const auto slotOf = [](float c) { return static_cast<uint16_t>(std::nearbyint(c * 255.0f)); };
            // The pixel's first three fields take the program's components in reverse: the
            // constant 0, then fy, then fx.
            EXPECT_EQ(pixels[i], (RPixel{0, slotOf(fy), slotOf(fx), 255})) << i;
        }
    }
    // Slots run from 0 to 15, and a number on either side of that gives null.
    EXPECT_EQ(state->copyForThreadSlot(16), nullptr);
    EXPECT_EQ(state->copyForThreadSlot(-1), nullptr);
    EXPECT_NE(state->copyForThreadSlot(15), nullptr);
    EXPECT_NE(static_cast<SSMIRShaderState*>(state->copyForThreadSlot(1))->interpreter(), state->interpreter());
    destroyShaderState(state);
}

TEST(ShaderStateTest, SlotCopiesRunOnTheirOwnThreadsLikeTheFirst)
{
    const std::vector<uint8_t> bytes = multiplyProgram();
    SSMIRShaderState* state = SSMIRShaderState::create({bytes.data(), bytes.size()}, {}, true);
    ASSERT_NE(state, nullptr);
    constexpr int kSlots = 16;
    constexpr int kCount = 64;
    std::mt19937 random(16);
    std::vector<std::vector<RPixel>> sources(kSlots), dests(kSlots), wanted(kSlots);
    // Inputs and expected pixels are made here, before any thread starts, since the blends
    // overwrite dests.
    for (int k = 0; k < kSlots; ++k) {
        for (int i = 0; i < kCount; ++i) {
            sources[k].push_back(randomPremultiplied(random));
            dests[k].push_back(randomPremultiplied(random));
            wanted[k].push_back(multiplied(dests[k].back(), sources[k].back()));
        }
    }
    // The copies are all taken on this thread, so copyForThreadSlot is not called concurrently.
    std::vector<PixelShaderState*> copies;
    for (int k = 0; k < kSlots; ++k)
        copies.push_back(state->copyForThreadSlot(k));
    std::vector<std::thread> threads;
    for (int k = 1; k < kSlots; ++k) {
        ASSERT_NE(copies[k], nullptr);
        // k is captured by value because the loop goes on changing it. The vectors are captured by
        // reference and outlive the threads, which are joined below.
        threads.emplace_back([&, k] {
            blendSpan(sources[k].data(), dests[k].data(), kCount, kShaderBlendMode, false, copies[k]);
        });
    }
    blendSpan(sources[0].data(), dests[0].data(), kCount, kShaderBlendMode, false, copies[0]);
    // Both reading dests and destroying the state must wait for the last blend to end.
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(dests[k], wanted[k]) << k;
    destroyShaderState(state);
}

TEST(ShaderStateTest, ARefusedProgramMakesNoState)
{
    std::vector<uint8_t> bytes = multiplyProgram();
    // Only the first byte changes and the length stays the same, so the refusal comes from the
    // content.
    bytes[0] = 0;
    EXPECT_EQ(SSMIRShaderState::create({bytes.data(), bytes.size()}, {}, false), nullptr);
}

}  // namespace
