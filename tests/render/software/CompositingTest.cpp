// Normal compositing and the blend modes.
#include <random>

#include <gtest/gtest.h>

#include "render/software/PixelShaderState.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "tests/support/raster/PixelSamples.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

// The interpreter stand-in: records each run and what it was handed.
class RecordingShader final : public PixelShaderState {
public:
    // The pointers are copied at the moment of the call because blendSpan gives each group its
    // own; read after the span, the shader would show only the last group.
    struct Run {
        int32_t count;
        int32_t step;
        int32_t groupSize;
        bool sourceIsConstant;
        RPixel* output;
        const RPixel* background;
        const RPixel* foreground;
    };

    // The caller sets output, background, foreground and flags on the inherited state beforehand,
    // since only the three counts arrive as arguments. With the constant flag set, foreground
    // stands for a single pixel, so index 0 serves every output.
    void runInterpreter(int32_t count, int32_t step, int32_t groupSize) override
    {
        runs.push_back({count, step, groupSize, (flags & kSourceIsConstant) != 0, output, background, foreground});
        // Writes the foreground, so that the pixels show which inputs it had.
        for (int32_t i = 0; i < count; ++i)
            output[i] = (flags & kSourceIsConstant) ? foreground[0] : foreground[i];
    }
    // Returns this same object, so a caller that asks for a thread's copy still records into the
    // same list.
    PixelShaderState* copyForThreadSlot(int32_t) override { return this; }

    std::vector<Run> runs;
};

TEST(Compositing, NormalSkipsTransparentAndCopiesOpaqueSources)
{
    // Lanes run blue, green, red, alpha, with the colours premultiplied. The alphas choose the
    // case: 0 leaves the destination, 255 replaces it, and 200 keeps 256 - 200 = 56 parts in 256
    // of it.
    const RPixel source[3] = {{0, 0, 0, 0}, {10, 20, 30, 255}, {40, 100, 160, 200}};
    RPixel destination[3] = {{60, 120, 30, 150}, {60, 120, 30, 150}, {60, 120, 30, 150}};
    compositeSpanOverScalar(source, destination, 3);
    EXPECT_EQ(destination[0], (RPixel{60, 120, 30, 150}));
    EXPECT_EQ(destination[1], (RPixel{10, 20, 30, 255}));
    // S + ((D x 56) >> 8): 40 + 13, 100 + 26, 160 + 6, 200 + 32.
    EXPECT_EQ(destination[2], (RPixel{53, 126, 166, 232}));

    // The second destination is all zero, so nothing is added and the source must come through
    // unchanged.
    RPixel constant[2] = {{60, 120, 30, 150}, {0, 0, 0, 0}};
    compositeConstantOver(&source[2], constant, 2);
    EXPECT_EQ(constant[0], (RPixel{53, 126, 166, 232}));
    EXPECT_EQ(constant[1], source[2]);
}

TEST(Compositing, BlendModesByTable)
{
    const RPixel s{40, 100, 160, 200};
    const RPixel d{60, 120, 30, 150};
    const RPixel normal{53, 126, 166, 232};
    // In the overlay threshold row, green tells the branches apart: the multiply-like one would
    // give 51 x 51 / 255 = 10, the screen-like one gives 11. A comparison off by one therefore
    // fails here.
    const struct {
        const char* name;
        uint8_t mode;
        RPixel source;
        RPixel destination;
        // Results are truncated, not rounded. Blue under screen is 40 + 60 - 40 x 60 / 255 = 90.6,
        // stored as 90; under darken it is 100 - 60 x 200 / 255 = 52.9, stored as 52.
        RPixel result;
    } cases[] = {
        {"0", 0, s, d, normal},
        {"normal", kBlendNormal, s, d, normal},
        {"layer", kBlendLayer, s, d, normal},
        {"unknown code", 16, s, d, normal},
        // div255(D(255 - Sa) + S(D + 255 - Da)): blue div255(3300 + 6600) = 38.
        {"multiply", kBlendMultiply, s, d, {38, 114, 91, 232}},
        {"multiply onto opaque", kBlendMultiply, s, {60, 120, 30, 255}, {22, 72, 25, 255}},
        {"screen", kBlendScreen, s, d, {90, 172, 171, 232}},
        {"lighten", kBlendLighten, s, d, {76, 161, 166, 232}},
        {"darken", kBlendDarken, s, d, {52, 125, 95, 232}},
        {"difference", kBlendDifference, s, d, {52, 102, 142, 232}},
        {"add", kBlendAdd, s, d, {100, 220, 190, 255}},
        // Subtract takes the colours apart and adds the alphas.
        {"subtract", kBlendSubtract, s, d, {20, 20, 0, 255}},
        {"subtract, alphas below 255", kBlendSubtract, {10, 10, 10, 20}, {50, 5, 30, 100}, {40, 0, 20, 120}},
        {"invert", kBlendInvert, s, d, {165, 131, 182, 232}},
        // Alpha and erase scale all four destination lanes.
        {"alpha", kBlendAlpha, s, d, {47, 94, 23, 117}},
        {"erase", kBlendErase, s, d, {12, 25, 6, 32}},
        {"overlay", kBlendOverlay, s, d, {48, 161, 110, 232}},
        {"hard light", kBlendHardLight, s, d, {48, 161, 152, 232}},
        // Da >> 1 = 50: blue (D 50) takes the multiply-like branch, green
        // (D 51) the screen-like one.
        {"overlay at Da >> 1", kBlendOverlay, {0, 0, 0, 204}, {50, 51, 0, 100}, {10, 11, 0, 224}},
        // Sa >> 1 = 50: blue (S 50) multiply-like, green (S 51) screen-like.
        {"hard light at Sa >> 1", kBlendHardLight, {50, 51, 0, 100}, {0, 0, 0, 204}, {10, 11, 0, 224}},
    };
    for (const auto& c : cases) {
        // blendPixel and blendSpan write in place, so each form starts from its own copy of the
        // destination.
        RPixel pixel = c.destination;
        blendPixel(&c.source, &pixel, c.mode, nullptr);
        EXPECT_EQ(pixel, c.result) << c.name;
        RPixel span[3] = {c.destination, c.destination, c.destination};
        const RPixel sources[3] = {c.source, c.source, c.source};
        // Checking the last of three pixels catches a span that stops early.
        blendSpan(sources, span, 3, c.mode, false, nullptr);
        EXPECT_EQ(span[2], c.result) << c.name << " (span)";
        RPixel constant[2] = {c.destination, c.destination};
        // Only one source pixel lies behind this pointer; the true argument keeps blendSpan from
        // stepping past it into the neighbouring member.
        blendSpan(&c.source, constant, 2, c.mode, true, nullptr);
        EXPECT_EQ(constant[1], c.result) << c.name << " (constant source)";
    }
}

TEST(Compositing, ShaderModeHandsThePixelsToTheInterpreter)
{
    RecordingShader shader;
    // Six pixels make one group of four and a remainder of two, so the second run's pointers must
    // have moved on by four.
    RPixel destination[6] = {};
    const RPixel source[6] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}, {6, 6, 6, 6}};
    blendSpan(source, destination, 6, kBlendShader, false, &shader);
    ASSERT_EQ(shader.runs.size(), 2u);
    EXPECT_EQ(shader.runs[0].count, 4);
    EXPECT_EQ(shader.runs[0].groupSize, 4);
    EXPECT_EQ(shader.runs[0].step, 1);
    EXPECT_FALSE(shader.runs[0].sourceIsConstant);
    EXPECT_EQ(shader.runs[0].output, destination);
    // Background and output are the same address: the shader reads the destination and overwrites
    // it in place.
    EXPECT_EQ(shader.runs[0].background, destination);
    EXPECT_EQ(shader.runs[0].foreground, source);
    EXPECT_EQ(shader.runs[1].count, 2);
    EXPECT_EQ(shader.runs[1].groupSize, 2);
    EXPECT_EQ(shader.runs[1].output, destination + 4);
    EXPECT_EQ(shader.runs[1].foreground, source + 4);
    EXPECT_EQ(destination[5], source[5]);

    // A constant source stays at its one pixel and sets the flag.
    shader.runs.clear();
    // Bits already set by the caller must survive, which is why the later check expects them
    // combined with the constant flag.
    shader.flags = 0x11;
    blendSpan(source, destination, 3, kBlendShader, true, &shader);
    ASSERT_EQ(shader.runs.size(), 1u);
    EXPECT_EQ(shader.runs[0].count, 3);
    EXPECT_EQ(shader.runs[0].groupSize, 3);
    EXPECT_TRUE(shader.runs[0].sourceIsConstant);
    EXPECT_EQ(shader.flags, 0x11u | PixelShaderState::kSourceIsConstant);
    // The previous span left 3s in this pixel, so finding source[0] proves that the constant was
    // used.
    EXPECT_EQ(destination[2], source[0]);

    // A span of four runs once; blendPixel runs one pixel with the flag set.
    shader.runs.clear();
    blendSpan(source, destination, 4, kBlendShader, false, &shader);
    ASSERT_EQ(shader.runs.size(), 1u);
    // The constant run above left the flag set on this shader, so blendSpan has to clear it for a
    // varying source, not merely set it for a constant one.
    EXPECT_FALSE(shader.runs[0].sourceIsConstant);
    shader.runs.clear();
    RPixel one{};
    blendPixel(&source[2], &one, kBlendShader, &shader);
    ASSERT_EQ(shader.runs.size(), 1u);
    EXPECT_EQ(shader.runs[0].count, 1);
    EXPECT_TRUE(shader.runs[0].sourceIsConstant);
    EXPECT_EQ(one, source[2]);
}

// The two entry points differ when the shader is null: blendPixel stores a fixed pixel whatever
// the inputs, while blendSpan falls back to normal compositing.
TEST(Compositing, ShaderModeWithoutAShader)
{
    const RPixel source{40, 100, 160, 200};
    RPixel pixel{60, 120, 30, 150};
    blendPixel(&source, &pixel, kBlendShader, nullptr);
    EXPECT_EQ(pixel, (RPixel{255, 255, 0, 0}));
    RPixel span[2] = {{60, 120, 30, 150}, {60, 120, 30, 150}};
    blendSpan(&source, span, 2, kBlendShader, true, nullptr);
    EXPECT_EQ(span[1], (RPixel{53, 126, 166, 232}));  // normal
}

class CompositeOntoTarget : public RasterTest {};

TEST_F(CompositeOntoTarget, ReadsCompositesAndWritesTheTargetSpan)
{
    MemoryCanvas* canvas = attachCanvas(300, 2, kPixelFormatArgb32, 2);
    canvas->fill(0x961E783C);  // alpha 150, red 30, green 120, blue 60
    rasterSelectRow(&r, 1);
    std::vector<RPixel> source(290, RPixel{40, 100, 160, 200});
    // source[0] lands on x 5, the left end of the span, so that pixel must keep the fill although
    // it is inside.
    source[0] = RPixel{0, 0, 0, 0};
    // 290 pixels: the buffer takes 256 at a time.
    compositeSpanOntoTarget(&r, 5, 295, source.data());
    // The span is half open: x 4 and x 295 lie just outside and stay as filled. x 294 is source
    // index 289, in the second buffer load of 290 - 256 = 34 pixels.
    EXPECT_EQ(canvas->pixel32(4, 1), 0x961E783Cu);
    EXPECT_EQ(canvas->pixel32(5, 1), 0x961E783Cu);
    EXPECT_EQ(canvas->pixel32(6, 1), 0xE8A67E35u);
    EXPECT_EQ(canvas->pixel32(294, 1), 0xE8A67E35u);
    EXPECT_EQ(canvas->pixel32(295, 1), 0x961E783Cu);
    EXPECT_EQ(canvas->pixel32(100, 0), 0x961E783Cu);

    // Once a colour reads the target below it, format 7 reads as opaque:
    // a transparent source writes the pixel back with alpha 255, and the
    // translucent one composites onto alpha 255 (200 + (255 x 56 >> 8)).
    r.destinationRead = 1;
    // Here source[0] falls on x 4 and source[1] on x 5. Both targets still hold the original fill,
    // x 5 because its earlier source was transparent.
    compositeSpanOntoTarget(&r, 4, 6, source.data());
    EXPECT_EQ(canvas->pixel32(4, 1), 0xFF1E783Cu);
    EXPECT_EQ(canvas->pixel32(5, 1), 0xFFA67E35u);
}

TEST(CompositingVector, NormalCompositingMatchesTheScalarFormOnAMillionPixels)
{
    std::vector<RPixel> source = premultipliedPixels(1 << 20, 3);
    std::vector<RPixel> destination = premultipliedPixels(source.size(), 5);
    // Each extreme source over each extreme destination as well.
    std::vector<RPixel> extremeSources;
    std::vector<RPixel> extremeDestinations;
    // The generated pixels begin with the extremes, but walking both arrays in step gives each
    // extreme a single partner; the nested loops build all the pairs.
    const size_t extremes = premultipliedExtremeCount();
    for (size_t i = 0; i < extremes; ++i) {
        for (size_t j = 0; j < extremes; ++j) {
            extremeSources.push_back(source[i]);
            extremeDestinations.push_back(destination[j]);
        }
    }
    using Pair = std::pair<std::vector<RPixel>*, std::vector<RPixel>*>;
    for (const auto& [s, d] : {Pair{&source, &destination}, Pair{&extremeSources, &extremeDestinations}}) {
        // Odd lengths and offsets reach the groups of 4 and the single pixels.
        for (size_t offset : {size_t{0}, size_t{3}}) {
            std::vector<RPixel> scalar(d->begin() + static_cast<ptrdiff_t>(offset), d->end());
            std::vector<RPixel> vector = scalar;
            // One pixel stays outside the count, so comparing whole vectors also catches a write
            // past the end. For the large arrays the counts are 1048575, which leaves 3 after
            // groups of 4, and 1048572, which divides by 4 but not by 8.
            const auto count = static_cast<int32_t>(scalar.size()) - 1;
            compositeSpanOverScalar(s->data() + offset, scalar.data(), count);
            compositeSpanOverVector(s->data() + offset, vector.data(), count);
            ASSERT_EQ(scalar, vector) << offset;
        }
    }
}

// Both one-pass forms against the scalar reader, compositing and writer.
class OnePassOntoThirtyTwoBits : public ::testing::TestWithParam<bool> {};

TEST_P(OnePassOntoThirtyTwoBits, MatchesTheScalarForms)
{
    const bool avx2 = GetParam();
    // This must come before any call through the pointer, since AVX2 instructions fault on a
    // processor without them.
    if (avx2 && !processorHasAvx2())
        GTEST_SKIP() << "the processor has no AVX2";
    const auto onePass = avx2 ? &compositeSpanOntoTarget32Avx2 : &compositeSpanOntoTarget32Vector;
    const std::vector<RPixel> source = premultipliedPixels(1 << 20, 13);
    // The fixed seed repeats the same targets on each run. The words are arbitrary, so a colour
    // lane may exceed its alpha, unlike in the premultiplied sources.
    std::mt19937 random(29);
    std::vector<uint32_t> scalar(source.size());
    for (uint32_t& word : scalar)
        word = static_cast<uint32_t>(random());
    // The extremes as targets too.
    pixelsPack32(scalar.data(), source.data(), static_cast<int32_t>(premultipliedExtremeCount()));
    // Copied only after the extremes are packed in, so both forms start from identical targets.
    std::vector<uint32_t> vector = scalar;

    // Spans of every length from 1 to 256 pixels, one after another.
    RPixelSpanBuffer buffer;
    size_t at = 0;
    // The modulo wraps the length from kMaxSpanPixels back to 1, and the loop ends at the first
    // span that no longer fits.
    for (int32_t count = 1; at + static_cast<size_t>(count) <= source.size(); count = count % kMaxSpanPixels + 1) {
        // The reference takes three steps through the buffer, while the one-pass form works
        // directly on its own copy of the words.
        pixelsUnpack32(buffer.pixels, scalar.data() + at, count);
        compositeSpanOverScalar(source.data() + at, buffer.pixels, count);
        spanWrite32Scalar(scalar.data() + at, buffer.pixels, count, 0);
        onePass(vector.data() + at, source.data() + at, count);
        at += static_cast<size_t>(count);
    }
    // Guards against a loop that ended early. With 2^20 pixels, 31 full cycles and lengths 1 to
    // 239 leave 120 untouched, fewer than one maximum span.
    ASSERT_GT(at, source.size() - kMaxSpanPixels);
    ASSERT_EQ(scalar, vector);
}

// false selects the Sse2 form and true the Avx2 one; the lambda makes these the test name
// suffixes.
INSTANTIATE_TEST_SUITE_P(CompositingVector, OnePassOntoThirtyTwoBits, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Avx2" : "Sse2"; });

}  // namespace
}  // namespace raster_test
