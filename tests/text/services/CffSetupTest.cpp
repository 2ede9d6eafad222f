// Per-request set-up of CFF glyphs: the glyph range, quantized translations
// that do not depend on the request before, orientation of mirroring
// matrices, the StdVW in use, darkening and the monochrome threshold.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "text/services/fonts/cff/tykCffSetup.h"
#include "text/services/tykFixed.h"

namespace tyk {
// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace cff_setup_test {

using namespace test;
constexpr std::int32_t F = tykFixed1;

class CffSetup : public FontFixture {
protected:
    ByteVector table;
    tykTableReader* reader = nullptr;
    tykCffFont* cff = nullptr;
    tykFont* font = nullptr;
    tykCffHinting hinting;

    void SetUp() override
    {
        std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
        font = openFont(ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_NE(font, nullptr);
        // Three glyphs, no StdVW, blue zones at the baseline and x-height.
        CffFontSpec spec;
        spec.charStrings = {{14}, {14}, {14}};
        spec.priv = {{{-20, 20, 480, 20}, 6}};
        table = cffTable(spec);
        reader = tykTableReaderOverBytes(&memory, &status, table.data(), std::int32_t(table.size()));
        tykCffReader r;
        tykCffReaderInit(&r, reader, &status, 0);
        cff = tykCffOpen(&memory, &status, &r);
        ASSERT_NE(cff, nullptr);
        tykCffHintingInit(&hinting);
    }
    void TearDown() override
    {
        tykCffClose(cff);
        if (reader)
            reader->release(reader);
        FontFixture::TearDown();
    }
    tykCffMatrix request(std::int32_t ppem, std::uint32_t flags, double tx = 10.3, double ty = 5.3,
                         std::int32_t glyph = 1)
    {
        tykCffMatrix m{ppem * F, 0, 0, ppem * F, std::int32_t(std::lround(tx * F)), std::int32_t(std::lround(ty * F))};
        tykCffScalerSetup(&hinting, cff, font, &status, std::uint32_t(glyph), &m, 1, flags);
        return m;
    }
};

TEST_F(CffSetup, GlyphRangeAndOuterTransform)
{
    tykCffMatrix m = request(12, tykCffRequestHinting, 10.3, 5.3, 3);
    EXPECT_EQ(status, 0x12f2e03u);
    m = request(12, tykCffRequestHinting);
    EXPECT_EQ(status, 0u);  // cleared by the next request
    EXPECT_EQ(m.a, F);
    EXPECT_EQ(m.d, F);
    EXPECT_EQ(m.b | m.c, 0);
    EXPECT_EQ(hinting.inner.scaleY, tykFixedMul30(1073742, 12 * F));
    EXPECT_EQ(hinting.orientation, 1);
    EXPECT_EQ(hinting.stdVW, tykFixedDiv16(75 * F, tykFixedMul30(1073742, 1000 * F)));  // 75.0 when absent
    EXPECT_EQ(hinting.stdVW, 75 * F);

    tykCffMatrix mirrored{-12 * F, 0, 0, 12 * F, 0, 0};
    tykCffScalerSetup(&hinting, cff, font, &status, 0, &mirrored, 1, tykCffRequestHinting);
    EXPECT_EQ(mirrored.a, -F);
    EXPECT_EQ(hinting.orientation, -1);
}

TEST_F(CffSetup, QuantizationDoesNotDependOnTheRequestBefore)
{
    struct Case {
        std::int32_t ppem;
        std::uint32_t flags;
        double tx, ty;
    } cases[] = {
        {12, tykCffRequestHinting, 10.25, 5.3},  // quarter pixels in x
        {12, 0, 10.3, 5.3},                      // unhinted: exact
        {12, tykCffRequestHinting, 10.25, 5.3},  // the same as the first
        {40, tykCffRequestHinting, 10.3, 5.0},   // whole pixels in y
        {40, 0, 10.3, 5.3},
        {40, tykCffRequestHinting, 10.3, 5.0},
    };
    for (const Case& c : cases) {
        tykCffMatrix m = request(c.ppem, c.flags);
        EXPECT_NEAR(m.tx / 65536.0, c.tx, 1e-4) << c.ppem << " " << c.flags;
        EXPECT_NEAR(m.ty / 65536.0, c.ty, 1e-4) << c.ppem << " " << c.flags;
    }
}

TEST_F(CffSetup, DarkeningAndMonochromeThreshold)
{
    request(12, tykCffRequestHinting);
    EXPECT_EQ(hinting.darken, 0);
    EXPECT_EQ(hinting.blues.count, 2);
    EXPECT_EQ(hinting.blues.suppressOvershoot, 1);
    const std::int32_t boostWithout = hinting.blues.boost;
    EXPECT_GT(boostWithout, 0);
    // wx = 75 x 0.012 = 0.9 px, wy = 110 x 0.012 = 1.32 px: 255 x 0.45 rounds to 115.
    EXPECT_EQ(hinting.monochromeThreshold, 115);

    request(12, tykCffRequestHinting | tykCffRequestStemDarkening);
    EXPECT_EQ(hinting.darken, 1);
    EXPECT_EQ(hinting.darkenX, tykCffComputeDarkening(F, 12 * F, 75 * F, 0, true));
    EXPECT_EQ(hinting.darkenY, tykCffComputeDarkening(F, 12 * F, 110 * F, 0, true));
    EXPECT_EQ(hinting.blues.boost, 0);
    EXPECT_EQ(hinting.blues.zones[1].csBottomEdge, 480 * F + 2 * hinting.darkenY);
    EXPECT_GT(hinting.monochromeThreshold, 115);

    request(40, tykCffRequestHinting);
    EXPECT_EQ(hinting.monochromeThreshold, 128);  // wide stems
}

} // namespace
} // namespace tyk
