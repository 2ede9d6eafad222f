// Raster glyphs: a DefineFont4 glyph the text services rasterise, added to
// a node's glyph colour as a record with its image. The record lies where
// FreeType puts the same glyph of the same CFF font (y down from the
// baseline, the image read bottom-up as the painters read it), the image
// cache keeps unrotated and quarter-turned glyphs under the raster key
// (the pen's whole pixels move the record, not the key), rotated glyphs are
// rasterised every time, sub-pixel glyphs carry their sixth-pixel phase,
// and glyphs that cannot be drawn add nothing.
#include "tests/player/display/RenderTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/text/CffWriter.h"
#include "tests/text/glyphs/draw/FieldGlyphTestSupport.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/EmbeddedFontServices.h"
#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/TagCodes.h"
#include "render/software/RColor.h"
#include "render/software/RDensityInfo.h"
#include "text/glyphs/core/DFCache.h"
#include "text/glyphs/draw/GlyphRun.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace raster_glyph_test {
namespace {

using namespace field_glyph_test;

constexpr int32_t kPixel = 0x10000;
constexpr int32_t kEmPixels = 24;

class RasterGlyphTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        swftest::SwfMovieBuilder b;
        b.version(10);
        b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        movie = installRootMovie(b);
        attach(120, 60);
        ASSERT_EQ(movie->seekFrame(0, false), 0);
        node = rectangle(movie->rootNode(), 1, 0, 0, 100, 50, 0xFF00FF00u);
        ASSERT_NE(node, nullptr);

        std::ifstream in(std::string(ZINTH_TEXT_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
        fontBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(fontBytes.empty());
        font4 = characterOver(movie, SCharacter::kFont, swftag::kDefineFont4, fontBytes);
        font4->u.font.textServices = static_cast<EmbeddedFontServices*>(EmbeddedFontTextServices::processServices());
        renderer = pellior::getPelliorInstance(&glyphs);
        ASSERT_NE(renderer, nullptr);
        MATRIX identity;
        matrixSetScale(kPixel, kPixel, &identity);
        pellior::ensureTextColor(renderer, node, &identity, false);
    }
    void TearDown() override
    {
        for (RColor* c = node ? node->colorSourceCache : nullptr; c; c = c->next)
            if (c->kind == kColorGreyGlyphs || c->kind == kColorLcdGlyphs)
                static_cast<RDensityInfo*>(c->record)->releaseGlyphImages();
        RenderTest::TearDown();
    }

    RDensityInfo* run(uint8_t kind) const
    {
        for (RColor* c = node->colorSourceCache; c; c = c->next)
            if (c->kind == kind)
                return static_cast<RDensityInfo*>(c->record);
        return nullptr;
    }
    // The record drawRasterGlyph added last to the run.
    static const RGlyphRecord& last(const RDensityInfo* r) { return r->glyphs[r->glyphCount - 1]; }
    uint16_t glyphOf(char16_t code) { return font4->glyphIndexForCode(code); }
    static EmbeddedGlyphMatrix scaled(int32_t pixels, int32_t tx, int32_t ty)
    {
        EmbeddedGlyphMatrix m;
        m.a = m.d = pixels * kPixel;
        m.tx = tx;
        m.ty = ty;
        return m;
    }
    bool draw(uint16_t glyph, const EmbeddedGlyphMatrix& m, bool snapRows = false, bool subPixel = false)
    {
        return pellior::drawRasterGlyph(renderer, node, font4, glyph, m, 0xFF000000u, snapRows, subPixel);
    }
    pellior::DFCache* images() const { return renderer->glyphImageCache(); }

    PlayerGlyphServices glyphs;
    pellior::Pellior* renderer = nullptr;
    ScriptPlayer* movie = nullptr;
    SObject* node = nullptr;
    SCharacter* font4 = nullptr;
    std::vector<uint8_t> fontBytes;
};

// A CFF table whose glyph 1 is a right triangle standing on the baseline,
// wide at the bottom and pointed at the top (glyph 0 a box). The text
// services open it inside an OpenType font, FreeType bare.
std::vector<uint8_t> triangleCff()
{
    tyk::test::CffFontSpec spec;
    const tyk::test::CffOperand scale = tyk::test::CffOperand::realText("0.0009765625");  // 1/1024
    spec.top = {{{scale, 0, 0, scale, 0, 0}, tyk::test::cffEscape(7)}};
    spec.priv = {{{500}, 20}, {{0}, 21}};
    spec.charStrings = {tyk::test::type2("50 50 rmoveto 400 hlineto 600 vlineto -400 hlineto endchar"),
                        tyk::test::type2("600 50 0 rmoveto 500 0 rlineto -500 700 rlineto endchar")};
    return tyk::test::cffTable(spec);
}

// A grey glyph at a pen of (10.25, 30) pixels: its record covers the
// device pixels FreeType's bitmap of the glyph covers (rows above the
// baseline have smaller y), and its coverage read the painters' way (the
// image bottom-up) is FreeType's, row by row: the triangle's wide rows at
// the bottom.
TEST_F(RasterGlyphTest, AGlyphLiesWhereFreeTypeDrawsIt)
{
    const std::vector<uint8_t> triangleTable = triangleCff();
    const std::vector<uint8_t> triangleBytes = tyk::test::cffOpenType(triangleTable, 2, 1024);
    SCharacter* triangle = characterOver(movie, SCharacter::kFont, swftag::kDefineFont4, triangleBytes);
    triangle->u.font.textServices =
        static_cast<EmbeddedFontServices*>(EmbeddedFontTextServices::processServices());
    struct Case {
        const char* what;
        SCharacter* font;
        const std::vector<uint8_t>* peerBytes;
        uint16_t glyph;
    };
    const Case cases[] = {
        {"the triangle", triangle, &triangleTable, 1},
        {"the fixture's l", font4, &fontBytes, glyphOf(u'l')},
        {"the fixture's e", font4, &fontBytes, glyphOf(u'e')},
    };
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    RDensityInfo* grey = run(kColorGreyGlyphs);
    ASSERT_NE(grey, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, c.peerBytes->data(), FT_Long(c.peerBytes->size()), 0, &face), 0);
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, kEmPixels), 0);
        const uint16_t glyph = c.glyph;
        ASSERT_NE(glyph, 0);
        ASSERT_TRUE(pellior::drawRasterGlyph(renderer, node, c.font, glyph,
                                             scaled(kEmPixels, 10 * kPixel + kPixel / 4, 30 * kPixel), 0xFF000000u,
                                             false, false));
        const RGlyphRecord& g = last(grey);
        ASSERT_NE(g.image, nullptr);
        EXPECT_EQ(g.hasImage, 1) << "a raster record comes with its image";
        EXPECT_EQ(g.bottom - g.top, g.image->height);
        EXPECT_EQ(g.right - g.left, g.image->width);

        FT_Vector shift{16, 0};  // a quarter pixel, 26.6
        FT_Set_Transform(face, nullptr, &shift);
        ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const FT_Bitmap& ft = face->glyph->bitmap;
        const int32_t ftLeft = 10 + face->glyph->bitmap_left;
        const int32_t ftTop = 30 - face->glyph->bitmap_top;
        EXPECT_NEAR(g.top, ftTop, 1) << "y down: the glyph's top row stands above the baseline";
        EXPECT_NEAR(g.bottom, ftTop + int32_t(ft.rows), 1);
        EXPECT_NEAR(g.left, ftLeft, 1);
        EXPECT_LT(g.top, 30);

        auto ours = [&](int32_t x, int32_t y) -> int32_t {
            if (x < g.left || x >= g.left + g.image->width || y < g.top || y >= g.top + g.image->height)
                return 0;
            const int32_t row = g.top + g.image->height - 1 - y;  // the painters' reading
            return g.image->pixels[row * g.image->width + (x - g.left)];
        };
        auto theirs = [&](int32_t x, int32_t y) -> int32_t {
            const int32_t col = x - ftLeft, row = y - ftTop;
            if (col < 0 || row < 0 || col >= int32_t(ft.width) || row >= int32_t(ft.rows))
                return 0;
            return ft.buffer[row * ft.pitch + col];
        };
        int64_t difference = 0, pixels = 0, ink = 0;
        for (int32_t y = std::min<int32_t>(g.top, ftTop) - 1; y <= std::max<int32_t>(g.bottom, ftTop + ft.rows); ++y)
            for (int32_t x = std::min<int32_t>(g.left, ftLeft) - 1; x <= std::max<int32_t>(g.right, ftLeft + ft.width); ++x) {
                difference += std::abs(ours(x, y) - theirs(x, y));
                ink += ours(x, y);
                ++pixels;
            }
        ASSERT_GT(ink, 255 * 4);
        EXPECT_LE(double(difference) / double(pixels), 16.0) << "mean coverage difference over the box";
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

// The image cache: an unrotated glyph is rasterised once for a pen
// fraction (whole pixels move only the record), a quarter-turned one is
// cached too, a rotated one is rasterised at every draw and never cached;
// a cached image is held by the cache and by each record.
TEST_F(RasterGlyphTest, UnrotatedAndQuarterTurnedGlyphsAreCachedUnderTheRasterKey)
{
    const uint16_t glyph = glyphOf(u'e');
    RDensityInfo* grey = run(kColorGreyGlyphs);
    ASSERT_NE(grey, nullptr);
    EmbeddedGlyphMatrix quarter;
    quarter.a = quarter.d = 0;
    quarter.b = kEmPixels * kPixel;
    quarter.c = -kEmPixels * kPixel;
    quarter.tx = 20 * kPixel;
    quarter.ty = 20 * kPixel;
    const double turn = 30.0 * 3.14159265358979 / 180.0;
    EmbeddedGlyphMatrix rotated;
    rotated.a = rotated.d = int32_t(std::lround(kEmPixels * kPixel * std::cos(turn)));
    rotated.b = int32_t(std::lround(kEmPixels * kPixel * std::sin(turn)));
    rotated.c = -rotated.b;
    rotated.tx = rotated.ty = 20 * kPixel;
    struct Case {
        const char* what;
        EmbeddedGlyphMatrix first, second;
        bool cached;
        int32_t shiftX, shiftY;  // of the second record against the first
    };
    const Case cases[] = {
        {"unrotated, whole pixels apart", scaled(kEmPixels, 10 * kPixel + kPixel / 4, 30 * kPixel),
         scaled(kEmPixels, 13 * kPixel + kPixel / 4, 32 * kPixel), true, 3, 2},
        {"unrotated, within a quarter pixel", scaled(kEmPixels, 10 * kPixel, 30 * kPixel),
         scaled(kEmPixels, 10 * kPixel + 0x1F00, 30 * kPixel - 0x1F00), true, 0, 0},
        {"quarter-turned", quarter, quarter, true, 0, 0},
        {"rotated 30 degrees", rotated, rotated, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t entries = images()->entryCount;
        const uint32_t misses = images()->misses;
        const uint32_t hits = images()->hits;
        ASSERT_TRUE(draw(glyph, c.first));
        const RGlyphRecord a = last(grey);
        ASSERT_TRUE(draw(glyph, c.second));
        const RGlyphRecord& b = last(grey);
        ASSERT_NE(a.image, nullptr);
        ASSERT_NE(b.image, nullptr);
        if (c.cached) {
            EXPECT_EQ(images()->entryCount, entries + 1);
            EXPECT_EQ(images()->misses, misses + 1);
            EXPECT_EQ(images()->hits, hits + 1);
            EXPECT_EQ(a.image, b.image) << "one image for both records";
        } else {
            EXPECT_EQ(images()->entryCount, entries);
            EXPECT_EQ(images()->hits + images()->misses, hits + misses) << "no lookup at all";
            EXPECT_NE(a.image, b.image);
        }
        EXPECT_EQ(b.left - a.left, c.shiftX);
        EXPECT_EQ(b.top - a.top, c.shiftY);
    }
    // The first case's image: the cache's reference and its two records'.
    grey->releaseGlyphImages();
    EXPECT_EQ(images()->entryCount, 3u) << "the cache keeps its images when the records go";
}

// Sub-pixel glyphs: the pen's sixth-pixel phase goes into the record (the
// painter's shift by whole sub-pixels, the record a column wider) while the
// image, rasterised at the third below, is shared by pens of one phase
// apart;
// snapRows puts ty on a whole pixel, so rows a fraction apart share it too.
TEST_F(RasterGlyphTest, SubPixelPhasesAndSnappedRowsShareImages)
{
    MATRIX identity;
    matrixSetScale(kPixel, kPixel, &identity);
    ASSERT_EQ(pellior::ensureTextColor(renderer, node, &identity, false), 0) << "the renderer draws grey-scale";
    int32_t counter = 1;
    SRECT box{0, 100, 0, 50};
    ASSERT_NE(pellior::newGlyphColour(node, kColorLcdGlyphs, box, &counter), nullptr);
    RDensityInfo* lcd = run(kColorLcdGlyphs);
    ASSERT_NE(lcd, nullptr);
    const uint16_t glyph = glyphOf(u'o');
    // The pen first goes to quarter pixels: a third becomes 1/4 (two
    // sixths, phase 1), two thirds 3/4 (four sixths and one: phase 2 with
    // an odd sixth rasterised, another image).
    struct Case {
        const char* what;
        int32_t tx;  // 16.16
        uint8_t phase;
        bool sharesImage;
    };
    const Case phases[] = {
        {"on the pixel", 10 * kPixel, 0, true},
        {"a third right", 10 * kPixel + kPixel / 3 + 1, 1, true},
        {"two thirds right", 10 * kPixel + 2 * kPixel / 3 + 1, 2, false},
        {"a whole pixel right", 11 * kPixel, 0, true},
    };
    const RGlyphImage* shared = nullptr;
    int32_t firstLeft = 0;
    for (const Case& c : phases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(draw(glyph, scaled(kEmPixels, c.tx, 30 * kPixel), false, true));
        const RGlyphRecord& g = last(lcd);
        ASSERT_NE(g.image, nullptr);
        EXPECT_EQ(g.image->format, kGlyphImageLcd);
        EXPECT_EQ(g.lcdFilter, c.phase);
        EXPECT_EQ(g.right - g.left, g.image->width + (c.phase ? 1 : 0));
        if (!shared) {
            shared = g.image;
            firstLeft = g.left;
        }
        EXPECT_EQ(g.image == shared, c.sharesImage);
        EXPECT_EQ(g.left - firstLeft, c.tx >= 11 * kPixel ? 1 : 0);
    }
    // Every pixel of the image has its sub-pixel coverage and the alpha
    // pass's mark: drawn pixels 0, empty ones counting what follows.
    int32_t drawn = 0;
    for (int32_t i = 0; i < shared->width * shared->height; ++i) {
        uint32_t word;
        std::memcpy(&word, shared->pixels + size_t(i) * 4, 4);
        if (word & 0xFFFFFFu) {
            EXPECT_EQ(word >> 24, 0u);
            ++drawn;
        } else {
            EXPECT_GT(word >> 24, 0u);
        }
    }
    EXPECT_GT(drawn, 0);

    // Rows: with snapRows, 30.3 and 29.8 are both row 30.
    RDensityInfo* grey = run(kColorGreyGlyphs);
    const uint32_t entries = images()->entryCount;
    ASSERT_TRUE(draw(glyph, scaled(kEmPixels, 10 * kPixel, 30 * kPixel + kPixel * 3 / 10), true));
    const RGlyphRecord a = last(grey);
    ASSERT_TRUE(draw(glyph, scaled(kEmPixels, 10 * kPixel, 29 * kPixel + kPixel * 8 / 10), true));
    EXPECT_EQ(last(grey).image, a.image);
    EXPECT_EQ(last(grey).top, a.top);
    EXPECT_EQ(images()->entryCount, entries + 1);
}

// What draws nothing: no glyph colour of the mode, a font the text services
// do not rasterise (a SWF glyph-shape font, a DefineFont4 font without
// services), a glyph index past the font, a glyph too large for an image,
// a missing renderer or node. The run and the cache stay as they were.
TEST_F(RasterGlyphTest, GlyphsThatCannotBeDrawnAddNothing)
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    b.add(digitsFont());
    b.add(swftest::showFrame());
    b.add(swftest::end());
    ScriptPlayer* other = new (gc) ScriptPlayer(player.get());
    keep(other);
    swftest::installMovieData(other, b.bytes(), b.tagOffsets().front(), b.countedFrames());
    ASSERT_EQ(other->seekFrame(0, false), 0);
    SCharacter* shapes = CharacterDictionary::find(other, kFontId);
    ASSERT_NE(shapes, nullptr);
    SCharacter* noServices = characterOver(movie, SCharacter::kFont, swftag::kDefineFont4, fontBytes);
    RDensityInfo* grey = run(kColorGreyGlyphs);
    ASSERT_NE(grey, nullptr);
    const EmbeddedGlyphMatrix at = scaled(kEmPixels, 10 * kPixel, 30 * kPixel);
    struct Case {
        const char* what;
        SCharacter* font;
        uint16_t glyph;
        EmbeddedGlyphMatrix matrix;
        bool subPixel;
    };
    const Case cases[] = {
        {"no sub-pixel glyph colour", font4, glyphOf(u'e'), at, true},
        {"a glyph-shape font", shapes, 1, at, false},
        {"a DefineFont4 font without services", noServices, glyphOf(u'e'), at, false},
        {"past the font's glyphs", font4, 0xFFFE, at, false},
        {"2000 pixels to the em", font4, glyphOf(u'o'), scaled(2000, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t records = grey->glyphCount;
        const uint32_t entries = images()->entryCount;
        EXPECT_FALSE(pellior::drawRasterGlyph(renderer, node, c.font, c.glyph, c.matrix, 0xFF000000u, false,
                                              c.subPixel));
        EXPECT_EQ(grey->glyphCount, records);
        EXPECT_EQ(images()->entryCount, entries);
    }
    EXPECT_FALSE(pellior::drawRasterGlyph(nullptr, node, font4, glyphOf(u'e'), at, 0xFF000000u, false, false));
    EXPECT_FALSE(pellior::drawRasterGlyph(renderer, nullptr, font4, glyphOf(u'e'), at, 0xFF000000u, false, false));
    EXPECT_TRUE(draw(glyphOf(u'e'), at)) << "and the player goes on";
}

}  // namespace
}  // namespace raster_glyph_test
