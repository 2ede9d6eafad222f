// GPU fill and stroke styles: construction states, the setters' flags and
// clamps, the ramp hash, the gradient matrix, and morph interpolation.
#include "render/gpu/interface/GPUFillStyles.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

namespace {

TEST(FillStyles, ConstructionStates) {
    const GPUSolidFillStyle solid;
    EXPECT_EQ(GPUFillStyle::kSolid, solid.type);
    EXPECT_EQ(0, solid.translucent);
    EXPECT_EQ(0xFF000000u, solid.color());

    const GPUBitmapFillStyle bitmap;
    EXPECT_EQ(GPUFillStyle::kBitmap, bitmap.type);
    EXPECT_EQ(nullptr, bitmap.bitmap);
    EXPECT_EQ(0, bitmap.repeat);
    // OR-ing the flags lets one comparison cover all four: a single set bit in any of them makes
    // the result non-zero and the check fail.
    EXPECT_EQ(0, bitmap.smooth | bitmap.matrix4x4 | bitmap.textureMatrixCached | bitmap.vertexUV);

    const GPUGradientFillStyle gradient(2);
    EXPECT_EQ(GPUFillStyle::kGradient, gradient.type);
    EXPECT_EQ(2, gradient.kind);
    EXPECT_EQ(0, gradient.spreadMode | gradient.linearRGB);
    EXPECT_EQ(0.0f, gradient.focalPoint);
    // Kind 2 on its own would hash to 2 << 4 = 32, so a zero here means construction leaves the
    // hash uncomputed until a setter runs.
    EXPECT_EQ(0u, gradient.stopCount | gradient.rampHash);

    const GPUStrokeStyle stroke;
    EXPECT_EQ(nullptr, stroke.fill);
    EXPECT_EQ(0.0f, stroke.width);
    EXPECT_EQ(4.0f, stroke.miterLimit);
    EXPECT_EQ(0, stroke.startCap | stroke.endCap | stroke.join);

    const GPUGradientMorphFillStyle morph;
    // A start value outside 0..1 matters because the gradient morph skips a ratio equal to the
    // last one; starting at 0 would make a first setMorphRatio(0) do nothing.
    EXPECT_EQ(-1.0f, morph.lastRatio);
    const GPUMorphStrokeStyle morphStroke;
    EXPECT_EQ(1, morphStroke.startWidth);
    EXPECT_EQ(1, morphStroke.endWidth);
}

TEST(FillStyles, SolidColourAlphaDecidesTranslucency) {
    GPUSolidFillStyle style;
    // One style takes all the colours in turn, so the flag must also be cleared again: 0xFF123456
    // follows two translucent values. 0xFE is the alpha just below opaque.
    for (const uint32_t colour : {0xFE123456u, 0x00000000u, 0xFF123456u, 0x7FFFFFFFu}) {
        style.setColor(colour);
        EXPECT_EQ(colour, style.color());
        EXPECT_EQ((colour >> 24) != 0xFF, style.translucent != 0) << std::hex << colour;
    }
}

TEST(FillStyles, BitmapMatrixSettersKeepTheFlagsConsistent) {
    GPUBitmapFillStyle style;
    float m16[16];
    for (int i = 0; i < 16; ++i) {
        // Every entry differs, so a single comparison can pin down the layout: mapping[1][2] is
        // element 1 * 4 + 2 = 6, holding 3.0.
        m16[i] = static_cast<float>(i) * 0.5f;
    }
    style.setMatrix3D(m16);
    EXPECT_EQ(1, style.matrix4x4);
    EXPECT_EQ(0, style.textureMatrixCached);
    EXPECT_EQ(m16[6], style.mapping[1][2]);  // the same storage, row by row

    style.cacheTextureMatrix(m16);
    EXPECT_EQ(1, style.textureMatrixCached);
    EXPECT_EQ(1, style.matrix4x4);  // kept

    // The four scale and skew entries are 16.16 fixed point and are divided by 65536 (98304 gives
    // 1.5), while tx and ty pass through undivided, so -40 stays -40.
    GPUFixedMatrix fixed;
    fixed.a = 98304;   // 1.5
    fixed.b = -32768;  // -0.5
    fixed.c = 1;
    fixed.d = 65536;
    fixed.tx = -40;
    fixed.ty = 7;
    style.setFixedMatrix(fixed);
    EXPECT_EQ(0, style.matrix4x4);
    EXPECT_EQ(0, style.textureMatrixCached);
    EXPECT_FLOAT_EQ(1.5f, style.matrix[0]);
    EXPECT_FLOAT_EQ(-0.5f, style.matrix[1]);
    EXPECT_FLOAT_EQ(1.0f / 65536.0f, style.matrix[2]);
    EXPECT_FLOAT_EQ(1.0f, style.matrix[3]);
    EXPECT_FLOAT_EQ(-40.0f, style.matrix[4]);
    EXPECT_FLOAT_EQ(7.0f, style.matrix[5]);

    // The cached flag is set again first, so that setMatrix has something to clear; otherwise the
    // check below would hold trivially.
    style.cacheTextureMatrix(m16);
    style.setMatrix(1, 0, 0, 1, 0, 0);
    EXPECT_EQ(0, style.textureMatrixCached);
}

// The ramp hash written out from its definition.
uint32_t rampHashOf(int32_t kind, int32_t linear, const std::vector<uint32_t>& colours) {
    // Shifts bind tighter than ^, so this mixes three separate terms. With linear 1, kind 1 and
    // four stops it starts as 64 ^ 16 ^ 4 = 84.
    uint32_t h = static_cast<uint32_t>(linear) << 6 ^ static_cast<uint32_t>(kind) << 4 ^
                 static_cast<uint32_t>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        // Rotating by the index makes the position of a colour count. Without it, two equal
        // colours would cancel out and reordered stops would hash the same.
        h ^= std::rotr(colours[i], static_cast<int>(i));
    }
    // The two folds bring the upper bytes down, so the lowest byte ends up depending on all four
    // bytes of the hash.
    h ^= h >> 16;
    return h ^ ((h >> 8) & 0xFF);
}

TEST(FillStyles, StopsAreLimitedToSixteenAndHashed) {
    std::vector<uint32_t> colours(20);
    std::vector<uint8_t> ratios(20);
    for (size_t i = 0; i < colours.size(); ++i) {
        // The largest sum, at i = 19, still fits in 24 bits, so alpha stays 0xFF for every
        // generated colour. The ratios reach 19 * 12 = 228 and do not wrap in a byte.
        colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203 + 0x1357);
        ratios[i] = static_cast<uint8_t>(i * 12);
    }
    colours[17] = 0x10FFFFFFu;  // translucent, but past the sixteenth stop
    GPUGradientFillStyle style(1);
    style.setStops(20, colours.data(), ratios.data());
    EXPECT_EQ(16u, style.stopCount);
    EXPECT_EQ(0, style.translucent);
    EXPECT_EQ(ratios[15], style.ratios[15]);
    EXPECT_EQ(rampHashOf(1, 0, std::vector<uint32_t>(colours.begin(), colours.begin() + 16)), style.rampHash);

    // The setter must rehash from the stops already stored, since no stops are passed again; only
    // the linear term of the expected hash changes.
    style.setLinearRGB(1);
    EXPECT_EQ(rampHashOf(1, 1, std::vector<uint32_t>(colours.begin(), colours.begin() + 16)), style.rampHash);
    const uint32_t before = style.rampHash;
    style.setSpreadMode(2);
    EXPECT_EQ(before, style.rampHash);  // spread is compared, not hashed
    EXPECT_EQ(2, style.spreadMode);

    colours[3] = 0x80FF0000u;
    style.setStops(4, colours.data(), ratios.data());
    EXPECT_EQ(1, style.translucent);
    // An empty list must also clear the translucent flag left by the call before. The hash then
    // has just the linear and kind terms, 64 ^ 16 = 80, which the folds leave unchanged.
    style.setStops(0, colours.data(), ratios.data());
    EXPECT_EQ(0, style.translucent);
    EXPECT_EQ(rampHashOf(1, 1, {}), style.rampHash);
}

TEST(FillStyles, FocalPointIsClamped) {
    struct Case {
        float given, stored;
    };
    // The limit is 250/256, which a float holds exactly, so exact comparison works. The last case
    // sits on the limit and must come back unchanged.
    for (const Case c : {Case{1.0f, 0.9765625f}, Case{-2.0f, -0.9765625f}, Case{0.25f, 0.25f},
                         Case{-0.9765625f, -0.9765625f}}) {
        GPUGradientFillStyle style(2);
        const uint32_t hash = style.rampHash;
        style.setFocalPoint(c.given);
        EXPECT_EQ(c.stored, style.focalPoint) << c.given;
        // The hash is still the constructor's zero, so a recomputation by the setter would show up
        // as 32 for kind 2.
        EXPECT_EQ(hash, style.rampHash);
    }
}

TEST(FillStyles, GradientMatrixMapsTheGradientSquare) {
    struct Case {
        int32_t kind;
        GPUFixedMatrix given;
        float expected[6];
    };
    // Relies on a default GPUFixedMatrix being the identity. For kind 0, x = 32768 * u - 16384
    // takes u from 0..1 to -16384..16384; for kinds 1 and 2 the scale is a quarter of the fixed
    // value, so -1..1 covers the same span and the translation is untouched.
    GPUFixedMatrix identity;
    GPUFixedMatrix skewed;
    // The values expose rounding: the linear offset (6554 + 32768) >> 2 drops the half of 9830.5,
    // giving ty = -10130, while the radial entry 6554 / 4 keeps its fraction as 1638.5.
    skewed.a = 131072, skewed.b = 6554, skewed.c = -65536, skewed.d = 32768, skewed.tx = 2000, skewed.ty = -300;
    const Case cases[] = {
        {0, identity, {32768.0f, 0, 0, 32768.0f, -16384.0f, -16384.0f}},
        {1, identity, {16384.0f, 0, 0, 16384.0f, 0, 0}},
        {2, identity, {16384.0f, 0, 0, 16384.0f, 0, 0}},
        // Linear: half the fixed value; tx - ((a + c) >> 2), ty - ((b + d) >> 2).
        {0, skewed, {65536.0f, 3277.0f, -32768.0f, 16384.0f, 2000.0f - 16384.0f, -300.0f - ((6554 + 32768) >> 2)}},
        {1, skewed, {32768.0f, 1638.5f, -16384.0f, 8192.0f, 2000.0f, -300.0f}},
    };
    for (const Case& c : cases) {
        GPUGradientFillStyle style(c.kind);
        style.setMatrix(c.given);
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(c.expected[i], style.matrix[i]) << "kind " << c.kind << " entry " << i;
        }
    }
}

TEST(FillStyles, MiterLimitFromEightEightFixedPoint) {
    struct Case {
        uint16_t factor;
        float limit;
    };
    // The factor is divided by 256 and never falls below 1: 640 gives 2.5, while 255 would give
    // about 0.996 and is raised to 1.
    for (const Case c : {Case{0, 1.0f}, Case{255, 1.0f}, Case{256, 1.0f}, Case{768, 3.0f}, Case{640, 2.5f}}) {
        GPUStrokeStyle stroke;
        stroke.setMiterLimit(c.factor);
        EXPECT_EQ(c.limit, stroke.miterLimit) << c.factor;
    }
    GPUStrokeStyle stroke;
    // The largest 16-bit width must stay positive; read as a signed 16-bit number it would become
    // -1.
    stroke.setWidth(65535);
    EXPECT_EQ(65535.0f, stroke.width);
}

TEST(FillStyles, MorphEndsReproduceStartAndEnd) {
    GPUSolidMorphFillStyle solid;
    solid.startColor = 0xFF000000u;
    solid.endColor = 0xFFFFFFFFu;
    solid.setMorphRatio(0.0f);
    EXPECT_EQ(solid.startColor, solid.color());
    solid.setMorphRatio(1.0f);
    EXPECT_EQ(solid.endColor, solid.color());
    // Each channel gives (255 * 32768 + 32768) >> 16 = 128, or 0x80; alpha is 255 at both ends and
    // stays opaque.
    solid.setMorphRatio(0.5f);
    EXPECT_EQ(0xFF808080u, solid.color());
    EXPECT_EQ(0, solid.translucent);
    solid.endColor = 0x00FFFFFFu;
    // The ratio is the same as in the last call, yet the new end colour must take effect: the
    // solid morph has no repeat shortcut, unlike the gradient one.
    solid.setMorphRatio(0.5f);
    EXPECT_EQ(1, solid.translucent);

    GPUBitmapMorphFillStyle bitmap;
    bitmap.startMatrix.a = 65536, bitmap.startMatrix.tx = -100;
    bitmap.endMatrix.a = 3 * 65536, bitmap.endMatrix.tx = 300;
    bitmap.setMorphRatio(0.0f);
    EXPECT_FLOAT_EQ(1.0f, bitmap.matrix[0]);
    EXPECT_FLOAT_EQ(-100.0f, bitmap.matrix[4]);
    bitmap.setMorphRatio(1.0f);
    EXPECT_FLOAT_EQ(3.0f, bitmap.matrix[0]);
    EXPECT_FLOAT_EQ(300.0f, bitmap.matrix[4]);
    // A quarter of the way: 1 + 0.25 * 2 = 1.5 for the scale and -100 + 0.25 * 400 = 0 for the
    // translation.
    bitmap.setMorphRatio(0.25f);
    EXPECT_FLOAT_EQ(1.5f, bitmap.matrix[0]);
    EXPECT_FLOAT_EQ(0.0f, bitmap.matrix[4]);

    GPUMorphStrokeStyle stroke;
    stroke.startWidth = 20;
    stroke.endWidth = 100;
    auto* fill = new GPUSolidMorphFillStyle;
    fill->endColor = 0xFF0000FFu;
    // The stroke now owns the fill; the local pointer stays usable only while the stroke lives and
    // keeps this fill.
    stroke.setFill(fill);
    // The stroke passes the ratio on to its fill. Width is 20 + 0.75 * 80 = 80, and 0.75 becomes
    // position 49152, which takes blue to 191.
    stroke.setMorphRatio(0.75f);
    EXPECT_EQ(80.0f, stroke.width);
    EXPECT_EQ(GPUFillStyle::lerpColor(0xFF000000u, 0xFF0000FFu, 49152), fill->color());
    stroke.setMorphRatio(1.0f);
    EXPECT_EQ(100.0f, stroke.width);
    EXPECT_EQ(0xFF0000FFu, fill->color());
}

TEST(FillStyles, MorphPositionRoundsBySolidAndTruncatesOtherwise) {
    // 1.5 / 65536 lies half-way between 1 and 2: ties to even.
    const float half = 1.5f / 65536.0f;
    EXPECT_EQ(2, GPUFillStyle::morphPosition(half, true));
    EXPECT_EQ(1, GPUFillStyle::morphPosition(half, false));
    // Rounding halves away from zero would give 3 here, so this case, not the 1.5 one, proves ties
    // to even.
    EXPECT_EQ(2, GPUFillStyle::morphPosition(2.5f / 65536.0f, true));
    // Truncation goes towards zero; rounding down would give -2.
    EXPECT_EQ(-1, GPUFillStyle::morphPosition(-1.5f / 65536.0f, false));
    // Far outside 0..1 the ratio is not clamped, but never overflows.
    EXPECT_EQ(2 * 65536, GPUFillStyle::morphPosition(2.0f, false));
    // Converting such a float, or a NaN, straight to an integer is undefined in C++, so the
    // results are pinned: saturation for huge values and 0 for NaN.
    EXPECT_EQ(INT32_MAX, GPUFillStyle::morphPosition(1e30f, false));
    EXPECT_EQ(0, GPUFillStyle::morphPosition(std::numeric_limits<float>::quiet_NaN(), true));
    // Colours: each channel separately, kept to 8 bits.
    // Alpha 255 -> 0 at one half: 255 + ((-255 x 32768 + 32768) >> 16) = 128.
    EXPECT_EQ(0x8080C040u, GPUFillStyle::lerpColor(0xFF00FF00u, 0x00FF8080u, 32768));
    EXPECT_EQ(0xFFFF0000u, GPUFillStyle::lerpColor(0x80800000u, 0xFFFF0000u, 65536));
    // 60000 does not fit a signed 16-bit number, so widths must be handled as unsigned or wider.
    EXPECT_EQ(40000, GPUFillStyle::lerpWidth(20000, 60000, 32768));
}

TEST(FillStyles, GradientMorphWorksOncePerRatio) {
    GPUGradientMorphFillStyle style(0);
    const uint32_t from[3] = {0xFF000000u, 0xFF00FF00u, 0xFFFFFFFFu};
    const uint32_t to[3] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu};
    const uint8_t fromRatios[3] = {0, 100, 255};
    const uint8_t toRatios[3] = {20, 200, 255};
    style.setMorphStops(3, from, fromRatios, to, toRatios);
    style.endMatrix.a = 2 * 65536;
    style.setMorphRatio(0.5f);
    EXPECT_EQ(3u, style.stopCount);
    EXPECT_EQ(10, style.ratios[0]);
    EXPECT_EQ(150, style.ratios[1]);
    EXPECT_EQ(GPUFillStyle::lerpColor(from[1], to[1], 32768), style.colors[1]);
    // Only the middle stop causes this: its alpha runs from 255 to 128 and is 192 at one half.
    EXPECT_EQ(1, style.translucent);
    EXPECT_EQ(rampHashOf(0, 0, {style.colors[0], style.colors[1], style.colors[2]}), style.rampHash);
    // The fixed matrices are interpolated first, to 98304, and then go through the linear
    // gradient's halving, giving 49152.
    EXPECT_FLOAT_EQ(1.5f * 32768.0f, style.matrix[0]);
    EXPECT_EQ(0.5f, style.lastRatio);

    // The same ratio again does nothing, even though the stops changed.
    style.startColors[0] = 0xFF123456u;
    const uint32_t before = style.colors[0];
    style.setMorphRatio(0.5f);
    EXPECT_EQ(before, style.colors[0]);
    // A different ratio forces the work again: the edited start colour appears, and the flag
    // clears because all three start colours are opaque.
    style.setMorphRatio(0.0f);
    EXPECT_EQ(0xFF123456u, style.colors[0]);
    EXPECT_EQ(0, style.translucent);

    // More than 16 morph stops keep 16.
    std::vector<uint32_t> many(30, 0xFF000000u);
    std::vector<uint8_t> manyRatios(30, 0);
    style.setMorphStops(30, many.data(), manyRatios.data(), many.data(), manyRatios.data());
    EXPECT_EQ(16u, style.morphStopCount);
}

TEST(FillStyles, StrokeOwnsItsFill) {
    // The destructor deletes the fill; a replaced fill is deleted at once.
    struct Counted : GPUSolidFillStyle {
        explicit Counted(int* deaths) : deaths(deaths) {}
        // Overriding works because the base destructor is virtual, which is also what lets a
        // delete through a base pointer reach this counter.
        ~Counted() override { ++*deaths; }
        int* deaths;
    };
    int deaths = 0;
    {
        auto stroke = std::make_unique<GPUStrokeStyle>();
        stroke->setFill(new Counted(&deaths));
        // Replacing the first fill accounts for one death here; the second comes when the stroke
        // goes out of scope, and the counter is declared outside so that it outlives both.
        stroke->setFill(new Counted(&deaths));
        EXPECT_EQ(1, deaths);
    }
    EXPECT_EQ(2, deaths);
}

}  // namespace
