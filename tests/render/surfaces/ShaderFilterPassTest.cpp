// The shader filter's pass: the bordered copy, the program over the
// destination area (four lanes, then the columns left over), the edges
// reading the transparent frame, and the formats it refuses.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/surfaces/filters/ShaderFilterPass.h"
#include "render/surfaces/shaders/ShaderIR.h"
#include "tests/render/surfaces/TestCanvases.h"
#include "tests/support/shaders/IrProgram.h"

namespace {

using shader_test::IrProgram;
using surfaces_test::PlainCanvas;
using namespace shaders;

// out = the copy sampled at the output coordinate moved by (dx, dy), then
// optionally inverted (colour = alpha - colour, premultiplied).
IrProgram sampleProgram(float dx, float dy, bool invert)
{
    IrProgram p(12);
    p.constant(9, dx).constant(10, dy);
    p.channelX(1, 0).channelY(2, 0);
    p.op(kAdd, 1, 9, 1).op(kAdd, 2, 10, 2);
    p.sample(3, 1, 1, 2);
    if (invert) {
        p.op(kSub, 3, 3, 6).op(kSub, 4, 4, 6).op(kSub, 5, 5, 6);
    }
    p.writeOutput(3);
    p.endBatch();
    return p;
}

// What the pass gives for one source pixel (or transparent outside it): the
// bytes scaled by 1/255 as floats, inverted when asked, clamped to alpha and
// rounded half to even.
uint32_t reference(uint32_t pixel, bool invert)
{
    const float k = std::bit_cast<float>(0x3B808081u);
    const float a = static_cast<float>(pixel >> 24) * k;
    uint32_t out = static_cast<uint32_t>(std::nearbyint(std::clamp(a, 0.0f, 1.0f) * 255.0f)) << 24;
    for (int shift : {16, 8, 0}) {
        float c = static_cast<float>(pixel >> shift & 0xFF) * k;
        if (invert)
            c = a - c;
        c = std::isnan(c) || c < 0 ? 0.0f : std::min(c, a);
        out |= static_cast<uint32_t>(std::nearbyint(c * 255.0f)) << shift;
    }
    return out;
}

struct Pass {
    PlainCanvas source;
    PlainCanvas bordered;
    PlainCanvas dest;
    std::vector<uint8_t> program;

    Pass(int w, int h, int dw, int dh, const IrProgram& ir, bool bottomUp = false)
        : source(w, h, 8, bottomUp), bordered(w + 2, h + 2, 8, bottomUp), dest(dw, dh, 8, bottomUp),
          program(ir.bytes())
    {
        std::mt19937 random(static_cast<uint32_t>(w * 100 + h));
        surfaces_test::fillRandom(source, random);
    }

    int32_t run(const SRECT& dstRect, int left = 0, int top = 0)
    {
        if (!fillShaderFilterSource(&source, &bordered))
            return -1;
        const SRECT all{0, bordered.width(), 0, bordered.height()};
        const SRECT whole{0, dest.width(), 0, dest.height()};
        bordered.lock(&all);
        dest.lock(&whole);
        const ShaderFilterRun filter{{program.data(), program.size()}, left, top};
        const int32_t result = shaderFilterPixels(filter, &bordered, &dest, dstRect);
        dest.unlock(false);
        bordered.unlock(false);
        return result;
    }

    uint32_t sourceAt(int x, int y)
    {
        if (x < 0 || y < 0 || x >= source.width() || y >= source.height())
            return 0;
        return source.get(x, y);
    }
};

TEST(ShaderFilterPassTest, TheBorderedCopyHasATransparentFrame)
{
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp);
        Pass pass(5, 4, 5, 4, sampleProgram(0, 0, false), bottomUp);
        ASSERT_TRUE(fillShaderFilterSource(&pass.source, &pass.bordered));
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(pass.bordered.get(x, y), pass.sourceAt(x - 1, y - 1)) << x << "," << y;
        }
    }
    PlainCanvas wrong(6, 6, 8);
    Pass pass(5, 4, 5, 4, sampleProgram(0, 0, false));
    EXPECT_FALSE(fillShaderFilterSource(&pass.source, &wrong));
}

// A shader that returns its input moved by one pixel reads the frame at the
// edges; the inverting one matches the per-pixel formula; widths that are no
// multiple of 4 run their last columns in a short call into exactly sized
// rows.
TEST(ShaderFilterPassTest, ProgramsOverTheDestinationMatchTheFormula)
{
    struct Case {
        const char* name;
        int w, h;
        float dx, dy;
        bool invert;
        bool bottomUp;
    };
    const Case cases[] = {
        {"identity", 8, 5, 0, 0, false, false},
        {"moved left reads the left frame", 6, 3, -1, 0, false, false},
        {"moved right and down reads the far frame", 7, 4, 2, 1, false, false},
        {"inverted, width 6 is 4 lanes then 2", 6, 4, 0, 0, true, false},
        {"inverted, bottom-up, width 3", 3, 5, 0, 0, true, true},
        {"moved up, width 1", 1, 4, 0, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(c.w, c.h, c.w, c.h, sampleProgram(c.dx, c.dy, c.invert), c.bottomUp);
        ASSERT_EQ(pass.run({0, c.w, 0, c.h}), 1);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const uint32_t in = pass.sourceAt(x + static_cast<int>(c.dx), y + static_cast<int>(c.dy));
                ASSERT_EQ(pass.dest.get(x, y), reference(in, c.invert)) << x << "," << y;
            }
        }
    }
}

TEST(ShaderFilterPassTest, ExtensionsMoveTheAreaAndItsCoordinates)
{
    // A filter adding 2 on the left and 1 on the top: the caller's rectangle
    // is moved back by them; the output at (x, y) samples source (x - 2, y - 1).
    Pass pass(4, 3, 8, 5, sampleProgram(0, 0, false));
    std::fill(pass.dest.bytes().begin(), pass.dest.bytes().end(), 0x44);
    ASSERT_EQ(pass.run({-2, 6, -1, 4}, 2, 1), 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pass.dest.get(x, y), reference(pass.sourceAt(x - 2, y - 1), false)) << x << "," << y;
    }
    // Only the band's rows are written.
    Pass band(4, 3, 8, 5, sampleProgram(0, 0, false));
    std::fill(band.dest.bytes().begin(), band.dest.bytes().end(), 0x44);
    ASSERT_EQ(band.run({-2, 6, 1, 2}, 2, 1), 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (y == 2)
                EXPECT_EQ(band.dest.get(x, y), reference(band.sourceAt(x - 2, y - 1), false));
            else
                EXPECT_EQ(band.dest.get(x, y), 0x44444444u);
        }
    }
}

TEST(ShaderFilterPassTest, UnsuitablePassesAnswerWithoutDrawing)
{
    Pass pass(4, 4, 4, 4, sampleProgram(0, 0, false));
    std::fill(pass.dest.bytes().begin(), pass.dest.bytes().end(), 0x21);
    EXPECT_EQ(pass.run({10, 14, 0, 4}), 1);  // outside the canvas: nothing to do
    Pass empty(4, 4, 4, 4, sampleProgram(0, 0, false));
    std::fill(empty.dest.bytes().begin(), empty.dest.bytes().end(), 0x21);
    // A refused program: an interpreter without a program writes nothing.
    empty.program.assign(20, 0);
    EXPECT_EQ(empty.run({0, 4, 0, 4}), 1);
    for (uint8_t b : empty.dest.bytes())
        EXPECT_EQ(b, 0x21);

    PlainCanvas source(4, 4, 8);
    PlainCanvas bordered(6, 6, 8);
    PlainCanvas narrow(4, 4, 5);
    const std::vector<uint8_t> bytes = sampleProgram(0, 0, false).bytes();
    const SRECT all{0, 6, 0, 6};
    bordered.lock(&all);
    const SRECT four{0, 4, 0, 4};
    narrow.lock(&four);
    EXPECT_EQ(shaderFilterPixels({{bytes.data(), bytes.size()}, 0, 0}, &bordered, &narrow, four), 0);
    EXPECT_EQ(shaderFilterPixels({{nullptr, 0}, 0, 0}, &bordered, &bordered, four), 0);
    narrow.unlock(false);
    bordered.unlock(false);
}

}  // namespace
