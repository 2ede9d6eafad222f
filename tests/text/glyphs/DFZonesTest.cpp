// Alignment zones: the character classes, the edge finder's peaks, the
// font's reference values and per-glyph zones measured on DejaVu Sans.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "tests/text/glyphs/DejaVuGlyphs.h"
#include "text/glyphs/core/DFZones.h"

namespace {

using namespace pellior;

TEST(DFZoneClasses, TableAndScripts)
{
    struct Case {
        int32_t code, stems, bars, capital;
    } cases[] = {
        {'m', 3, 0, 0},  {'H', 2, 0, 1},   {'l', 0, 0, 0},  {'n', 2, 0, 0},   {'a', 1, 0, 0},  {'L', 0, 0, 1},
        {'"', 2, 1, 1},  {'-', 0, 1, 1},   {'_', 0, 1, 1},  {'=', 0, 2, 1},   {':', 1, 2, 1},  {'+', 1, 1, 1},
        {200, 1, 0, 1},  {509, 2, 0, 0},   {511, 2, 0, 0},  {0x5D3, 2, 0, 1}, {0x628, 1, 0, 1},
        {0x915, 2, 0, 1}, {0xE1E, 2, 0, 1}, {0xE31, 0, 0, 1}, {0x3B1, 0, 0, 1}, {127, 0, 0, 1},  {32, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const DFGlyphClass cls = dfClassifyGlyph(c.code);
        EXPECT_EQ(cls.stems, c.stems) << c.code;
        EXPECT_EQ(cls.bars, c.bars) << c.code;
        EXPECT_EQ(cls.capital, c.capital) << c.code;
    }
}

struct ZoneFixture : ::testing::Test {
    DFContext* context = dfCreateContext(this);
    std::vector<float> work = std::vector<float>(size_t(kDFZoneGridLong) * (kDFZoneGridShort + 1));
    ~ZoneFixture() override { dfDestroyContext(context); }
};

TEST_F(ZoneFixture, FivePeaksTwoWantedGivesTheStrongestInOrder)
{
    // Five vertical bars far enough apart to be separate peaks; the second
    // and the fourth are the tallest, so more rows add to their edges.
    std::vector<DFPathElement> elements;
    const float lefts[5] = {0, 150, 300, 450, 600};
    const float tops[5] = {60, 300, 90, 300, 60};
    for (int k = 0; k < 5; ++k) {
        const float x0 = lefts[k], x1 = lefts[k] + 40, y1 = tops[k];
        for (DFPathElement e : {DFPathElement{kDFMoveTo, x0, 0, 0, 0}, {kDFLineTo, x0, y1, 0, 0},
                                {kDFLineTo, x1, y1, 0, 0}, {kDFLineTo, x1, 0, 0, 0}, {kDFLineTo, x0, 0, 0, 0}})
            elements.push_back(e);
    }
    DFGlyphOutline outline{};
    outline.emSize = 1024;
    outline.xMax = 640;
    outline.yMax = 300;
    outline.elementCount = int32_t(elements.size());
    outline.elements = elements.data();
    DFShape* shape = dfCreateShape(context, &outline);
    float all[8];
    int32_t count = 8;
    dfFindEdges(context, shape, 0, kDFZoneGridLong, kDFZoneGridShort, 0.04f, work.data(), &count, all);
    ASSERT_EQ(count, 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR((all[k] - shape->offsetX) / shape->scale, lefts[k], 6) << k;
    float two[2];
    count = 2;
    dfFindEdges(context, shape, 0, kDFZoneGridLong, kDFZoneGridShort, 0.04f, work.data(), &count, two);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR((two[0] - shape->offsetX) / shape->scale, 150, 6);
    EXPECT_NEAR((two[1] - shape->offsetX) / shape->scale, 450, 6);
    count = 2;
    dfFindEdges(context, nullptr, 0, kDFZoneGridLong, kDFZoneGridShort, 0.04f, work.data(), &count, two);
    EXPECT_EQ(count, 0);
    dfDestroyShape(context, shape);
}

// The renderer layer's glyph callbacks over a TrueType face, DejaVu Sans unless
// another is named (y up, so heights above the baseline are positive), with a
// set of codes it pretends to lack.
struct DejaVuSource {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::map<int32_t, std::unique_ptr<dftest::OwnedOutline>> outlines;
    std::vector<int32_t> missing;
    int released = 0;

    explicit DejaVuSource(const char* path = dftest::kDejaVuSansPath)
    {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, path, 0, &face) != 0)
            face = nullptr;
    }
    ~DejaVuSource()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    DFGlyphOutline* get(int32_t code)
    {
        for (int32_t m : missing)
            if (m == code)
                return nullptr;
        auto& slot = outlines[code];
        if (!slot) {
            slot = std::make_unique<dftest::OwnedOutline>();
            if (!dftest::loadDejaVuOutline(face, uint32_t(code), *slot, true))
                return nullptr;
        }
        return &slot->outline;
    }
    static DFGlyphOutline* getGlyph(void*, void* font, int32_t code) { return static_cast<DejaVuSource*>(font)->get(code); }
    static void releaseGlyph(void*, void* font, int32_t, DFGlyphOutline*) { ++static_cast<DejaVuSource*>(font)->released; }
};

TEST_F(ZoneFixture, FontReferencesFromDejaVuSans)
{
    DejaVuSource source;
    if (!source.face)
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    DFFontZones* zones = dfCreateFontZones(context, &source, &DejaVuSource::getGlyph, &DejaVuSource::releaseGlyph);
    // Outline glyphs: every stroke baseline is 0.
    EXPECT_EQ(zones->baseLatin, 0.0f);
    EXPECT_EQ(zones->baseHebrew, 0.0f);
    // Bar edges count going from outside to inside upward: the second edge
    // of 'Z' and of 'z' is the lower side of the top bar, a bar's thickness
    // below the cap height (1493 of 2048 units) and the x-height (1120).
    EXPECT_GT(zones->heightUpper, (1493 - 200) / 2.0);
    EXPECT_LT(zones->heightUpper, (1493 - 120) / 2.0);
    EXPECT_GT(zones->heightLower, (1120 - 200) / 2.0);
    EXPECT_LT(zones->heightLower, (1120 - 120) / 2.0);
    // The stems of 'L' and 'l' start at 201 and 193 of 2048 units.
    EXPECT_NEAR(zones->stemUpper, 201 / 2.0, 6);
    EXPECT_NEAR(zones->stemLower, 193 / 2.0, 6);
    // Hebrew dalet's bar lies near the cap height; scripts the face lacks give 0.
    if (FT_Get_Char_Index(source.face, 0x5D3)) {
        EXPECT_GT(zones->heightHebrew, 400.0f);
    }
    if (!FT_Get_Char_Index(source.face, 0x915)) {
        EXPECT_EQ(zones->heightDevanagari, 0.0f);
    }
    EXPECT_EQ(source.released, 11);  // every fetch is released, missing ones too
    dfDestroyFontZones(context, zones);

    source.missing = {'Z', 'x', 'z', 'H'};
    zones = dfCreateFontZones(context, &source, &DejaVuSource::getGlyph, nullptr);
    EXPECT_EQ(zones->baseLatin, 0.0f);
    EXPECT_EQ(zones->heightUpper, 0.0f);
    EXPECT_EQ(zones->heightLower, 0.0f);
    EXPECT_NEAR(zones->stemUpper, 201 / 2.0, 6);
    dfDestroyFontZones(context, zones);
}

TEST_F(ZoneFixture, GlyphZonesFromDejaVuSans)
{
    DejaVuSource source;
    if (!source.face)
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    DFFontZones* zones = dfCreateFontZones(context, &source, &DejaVuSource::getGlyph, &DejaVuSource::releaseGlyph);
    struct Case {
        int32_t code;
        int gap;        // a stem spacing is expected (1), not (0), either (-1)
        bool ownBar;    // the height is measured on the glyph itself
    } cases[] = {{'H', 1, false}, {'n', 1, false}, {'m', 1, false}, {'-', 0, true}, {'_', 0, true},
                 {'l', 0, false}, {0x5D3, -1, false}, {0xE1E, -1, false}, {0x915, -1, false}};
    for (const Case& c : cases) {
        DFGlyphOutline* outline = source.get(c.code);
        if (!outline) {
            std::printf("DejaVu Sans has no glyph for U+%04X: case left out\n", unsigned(c.code));
            continue;
        }
        outline->zoneFlags = 0;
        dfComputeGlyphZones(context, zones, outline);
        ASSERT_EQ(outline->zoneFlags, 3u) << c.code;
        const float pos = dfUnpackHalf(outline->zoneWords[0]) * 1024;
        const float gap = dfUnpackHalf(outline->zoneWords[2]) * 1024;
        const float height = dfUnpackHalf(outline->zoneWords[3]) * 1024;
        if (c.gap >= 0) {
            EXPECT_EQ(gap > 0, c.gap == 1) << c.code;
        }
        EXPECT_GE(pos, outline->xMin - 8) << c.code;
        EXPECT_LE(pos, outline->xMax) << c.code;
        const DFGlyphClass cls = dfClassifyGlyph(c.code);
        if (!c.ownBar && cls.capital && c.code < 0x500) {
            EXPECT_NEAR(height, zones->heightUpper, 1.5) << c.code;
        }
        if (!c.ownBar && !cls.capital) {
            EXPECT_NEAR(height, zones->heightLower, 1.5) << c.code;
        }
        if (c.code == 0x5D3) {
            EXPECT_NEAR(height, zones->heightHebrew, 1.5);
        }
        if (c.code == '-') {
            EXPECT_GT(height, 100.0f);  // the hyphen's bar stands well above the baseline
        }
        if (c.code == 'H') {
            // First stem edge and the distance to the second stem's first
            // edge (within a few samples of the 220-sample profile).
            EXPECT_NEAR(pos, 201 / 2.0, 6);
            EXPECT_NEAR(gap, (1163 - 201) / 2.0, 20);
        }
        if (c.code == 'm') {
            EXPECT_NEAR(pos, outline->xMin, 8);  // the first of three stems, only two used
        }
    }
    // Null zones clear the flags; a null outline is ignored.
    DFGlyphOutline* h = source.get('H');
    dfComputeGlyphZones(context, nullptr, h);
    EXPECT_EQ(h->zoneFlags, 0u);
    dfComputeGlyphZones(context, zones, nullptr);
    dfDestroyFontZones(context, zones);
}

// DejaVu Sans has no Devanagari and only one Thai glyph: the two scripts are
// measured on faces of their own (fonts-lohit-deva, fonts-tlwg-loma-ttf).
// KA's strongest rising edge is the lower side of its headline, the bar that
// joins the letters of a word, so its height lies in the glyph's upper part.
// PHO PHAN has no bar: its strongest rising edge is where its strokes stand
// on the baseline, a value the 0.7 rule turns into 0. Either way the glyph's
// own zone (Devanagari and Thai search no bars) takes the font's value.
TEST_F(ZoneFixture, DevanagariAndThaiHeightsFromFacesOfThoseScripts)
{
    struct Script {
        const char* path;
        int32_t code;
        float DFFontZones::*height;
        float DFFontZones::*base;
        bool hasBar;
    } scripts[] = {
        {"/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf", 0x915, &DFFontZones::heightDevanagari,
         &DFFontZones::baseDevanagari, true},
        {"/usr/share/fonts/truetype/tlwg/Loma.ttf", 0xE1E, &DFFontZones::heightThai, &DFFontZones::baseThai, false},
    };
    int measured = 0;
    for (const Script& script : scripts) {
        DejaVuSource source(script.path);
        if (!source.face || !FT_Get_Char_Index(source.face, FT_ULong(script.code))) {
            std::printf("%s is not installed: U+%04X left out\n", script.path, unsigned(script.code));
            continue;
        }
        ++measured;
        DFFontZones* zones = dfCreateFontZones(context, &source, &DejaVuSource::getGlyph, &DejaVuSource::releaseGlyph);
        DFGlyphOutline* outline = source.get(script.code);
        ASSERT_NE(outline, nullptr);
        // Outline glyphs: the stroke baseline is 0.
        EXPECT_EQ(zones->*script.base, 0.0f) << script.code;
        // The edge the font measurement keeps, found again on the glyph's shape.
        DFShape* shape = dfCreateShape(context, outline);
        ASSERT_NE(shape, nullptr);
        float edge = 0;
        int32_t count = 1;
        dfFindEdges(context, shape, 1, kDFZoneGridShort, kDFZoneGridLong, 0.04f, work.data(), &count, &edge);
        ASSERT_EQ(count, 1) << script.code;
        const float rise = (edge - shape->offsetY) / shape->scale;
        const float glyphHeight = outline->yMax - outline->yMin;
        dfDestroyShape(context, shape);
        const float height = zones->*script.height;
        if (script.hasBar) {
            EXPECT_GE(rise, 0.7f * glyphHeight) << script.code;
            EXPECT_LE(rise, outline->yMax + 1) << script.code;
            EXPECT_NEAR(height, rise, 1e-3f) << script.code;
        } else {
            EXPECT_LT(rise, 0.2f * glyphHeight) << script.code;
            EXPECT_EQ(height, 0.0f) << script.code;
        }
        outline->zoneFlags = 0;
        dfComputeGlyphZones(context, zones, outline);
        ASSERT_EQ(outline->zoneFlags, 3u) << script.code;
        EXPECT_NEAR(dfUnpackHalf(outline->zoneWords[3]) * 1024, height, 1.5) << script.code;
        dfDestroyFontZones(context, zones);
    }
    if (measured == 0)
        GTEST_SKIP() << "neither fonts-lohit-deva nor fonts-tlwg-loma-ttf is installed";
}

} // namespace
