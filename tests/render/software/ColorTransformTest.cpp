// Colour transforms applied to solid colours and, through tables, to spans.
#include <gtest/gtest.h>

#include "render/software/ColorTransformTable.h"
#include "render/software/RColor.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

constexpr ColorTransform identityTransform(int32_t flags = kColorTransformHasMultipliers | kColorTransformHasAddends)
{
    return ColorTransform{flags, 256, 0, 256, 0, 256, 0, 256, 0};
}

class ColorTransforms : public RasterTest {
protected:
    // A table for the transform at a version; null when none is built.
    ColorTransformTable* build(const ColorTransform& t, int32_t version, bool sourceHasAlpha)
    {
        r.version = version;
        ColorTransformTable* table = reinterpret_cast<ColorTransformTable*>(1);
        colorTransformBuildTable(&r, &t, &table, sourceHasAlpha);
        if (table)
            m_tables.push_back(table);
        return table;
    }

    void TearDown() override
    {
        for (ColorTransformTable* table : m_tables)
            colorTransformFreeTable(table);
        RasterTest::TearDown();
    }

private:
    std::vector<ColorTransformTable*> m_tables;
};

TEST(ColorTransformClamp, KeepsBytesAndClampsByTheSixteenBitSign)
{
    const struct {
        int32_t value;
        uint8_t clamped;
    } cases[] = {{0, 0}, {200, 200}, {255, 255}, {256, 255}, {300, 255}, {-1, 0}, {-300, 0},
                 // 16-bit arithmetic: 65406 is -130 as a signed 16-bit value.
                 {65406, 0}, {0x10005, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(colorTransformClamp(c.value), c.clamped) << c.value;
}

TEST_F(ColorTransforms, ColoursAreTransformedAndPremultiplied)
{
    RColor colour(&r, true);
    // Multipliers: red (200 x 128) >> 8 + 10 = 110; green 90 x 512 >> 8 = 180;
    // blue 50 - 60 clamps to 0.
    ColorTransform t{3, 256, 0, 128, 10, 512, 0, 256, -60};
    colorTransformApplyToColour(&colour, &t, 200, 90, 50, 255);
    EXPECT_EQ(colour.rgba, (RPixel{0, 180, 110, 255}));
    EXPECT_EQ(colour.blendMode, kColorOpaque);

    // Alpha 254: the channels take (c x 255) >> 8.
    t = identityTransform();
    t.aAdd = -1;
    colorTransformApplyToColour(&colour, &t, 200, 90, 50, 255);
    EXPECT_EQ(colour.rgba, (RPixel{49, 89, 199, 254}));
    EXPECT_EQ(colour.blendMode, kColorNormalAlpha);

    // Addends only: the multipliers are not read.
    t = ColorTransform{kColorTransformHasAddends, 0, 0, 0, 30, 0, 0, 0, 0};
    colorTransformApplyToColour(&colour, &t, 200, 90, 50, 255);
    EXPECT_EQ(colour.rgba, (RPixel{50, 90, 230, 255}));

    // No transform.
    colorTransformApplyToColour(&colour, nullptr, 1, 2, 3, 127);
    EXPECT_EQ(colour.rgba, (RPixel{(3 * 128) >> 8, (2 * 128) >> 8, (1 * 128) >> 8, 127}));
}

TEST_F(ColorTransforms, ChannelRampsClampTheLine)
{
    uint8_t map[256];
    colorTransformChannelRamp(-256, 255, map);  // inverts
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(map[i], 255 - i) << i;
    colorTransformChannelRamp(384, -64, map);  // (1.5 i - 64), clamped
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[42], 0);
    EXPECT_EQ(map[43], 0);  // 64.5 - 64 = 0.5
    EXPECT_EQ(map[44], 2);
    EXPECT_EQ(map[100], 86);
    EXPECT_EQ(map[213], 255);
    EXPECT_EQ(map[255], 255);
}

TEST_F(ColorTransforms, WhichTableAndMode)
{
    const ColorTransform identity = identityTransform();
    ColorTransform off = identity;
    off.flags = 0;
    ColorTransform alphaHalf = identity;
    alphaHalf.aMul = 128;
    ColorTransform alphaAddendDown = identity;
    alphaAddendDown.aAdd = -1;
    ColorTransform redUp = identity;
    redUp.rAdd = 10;
    ColorTransform alphaUp = identity;
    alphaUp.aMul = 300;

    EXPECT_EQ(build(off, 6, false), nullptr);
    EXPECT_EQ(build(identity, 7, true), nullptr);

    const struct {
        const char* name;
        const ColorTransform* transform;
        int32_t version;
        bool sourceHasAlpha;
        uint8_t mode;
    } cases[] = {
        {"SWF 6 identity", &identity, 6, false, kColorTableStraight},
        {"SWF 6 identity with alpha", &identity, 6, true, kColorTablePremultiplied},
        {"alpha scaling from SWF 7", &alphaHalf, 7, false, kColorTableAlphaScale},
        {"alpha scaling in SWF 6", &alphaHalf, 6, false, kColorTablePremultiplied},
        {"negative alpha addend", &alphaAddendDown, 10, false, kColorTablePremultiplied},
        {"colour addend", &redUp, 10, false, kColorTableStraight},
        {"colour addend with alpha", &redUp, 10, true, kColorTablePremultiplied},
        {"alpha raised", &alphaUp, 10, false, kColorTableStraight},
    };
    for (const auto& c : cases) {
        ColorTransformTable* table = build(*c.transform, c.version, c.sourceHasAlpha);
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->mode, c.mode) << c.name;
        EXPECT_EQ(table->alpha[0], 0) << c.name;
        EXPECT_EQ(table->aMul, c.transform->aMul) << c.name;
    }

    // Alpha scaling keeps only the multiplier; the others keep all values
    // and their maps.
    const ColorTransformTable* scale = build(alphaHalf, 7, false);
    EXPECT_EQ(scale->rMul, 0);
    EXPECT_EQ(scale->red[200], 0);
    const ColorTransformTable* full = build(redUp, 10, false);
    EXPECT_EQ(full->rAdd, 10);
    EXPECT_EQ(full->bMul, 256);
    EXPECT_EQ(full->red[200], 210);
    EXPECT_EQ(full->alpha[255], 255);
}

TEST_F(ColorTransforms, SpansInEachMode)
{
    // Straight: the maps on the lanes as they are.
    ColorTransform invert = identityTransform();
    invert.rMul = invert.gMul = invert.bMul = -256;
    invert.rAdd = invert.gAdd = invert.bAdd = 255;
    RPixel straight[2] = {{10, 20, 30, 255}, {0, 255, 128, 255}};
    colorTransformApplyToSpan(build(invert, 10, false), straight, 2);
    EXPECT_EQ(straight[0], (RPixel{245, 235, 225, 255}));
    EXPECT_EQ(straight[1], (RPixel{255, 0, 127, 255}));

    // Alpha scale: every lane times the multiplier, >> 8.
    ColorTransform half = identityTransform();
    half.aMul = 128;
    RPixel scaled{64, 33, 128, 200};
    colorTransformApplyToSpan(build(half, 8, true), &scaled, 1);
    EXPECT_EQ(scaled, (RPixel{32, 16, 64, 100}));

    // Premultiplied: un-premultiply with A[128] = 510 (blue 64 -> 127, green
    // 32 -> 63, red 40 -> 79), map (red + 10 = 89), premultiply by
    // (c x 129) >> 8: 63, 31, 44. Opaque pixels take their low bytes as they are.
    ColorTransform redUp = identityTransform();
    redUp.rAdd = 10;
    RPixel premultiplied[2] = {{64, 32, 40, 128}, {10, 20, 30, 255}};
    colorTransformApplyToSpan(build(redUp, 10, true), premultiplied, 2);
    EXPECT_EQ(premultiplied[0], (RPixel{63, 31, 44, 128}));
    EXPECT_EQ(premultiplied[1], (RPixel{10, 20, 40, 255}));

    // An alpha addend that takes alpha to 0 clears pixels, colour included.
    ColorTransform gone = identityTransform();
    gone.aAdd = -255;
    RPixel cleared[3] = {{10, 20, 30, 255}, {1, 2, 3, 3}, {0, 0, 0, 0}};
    colorTransformApplyToSpan(build(gone, 10, false), cleared, 3);
    for (const RPixel& p : cleared)
        EXPECT_EQ(p, (RPixel{0, 0, 0, 0}));

    // A count of 0 leaves the pixels alone.
    RPixel untouched{1, 2, 3, 4};
    colorTransformApplyToSpan(build(gone, 10, false), &untouched, 0);
    EXPECT_EQ(untouched, (RPixel{1, 2, 3, 4}));
}

}  // namespace
}  // namespace raster_test
