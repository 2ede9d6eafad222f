// A movie's DefineFont4 font played by the core player: the character gets
// the player's text services, one set for every player of the process, and
// opens its compact font data through them (code lookups both ways, the
// glyph count, a glyph outline walked to its end), and the rasteriser's GPU
// text path reaching the font's outlines through the player's glyph lines.
#include "player/core/CorePlayer.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/SCharacter.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/TextRunGpu.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/raster/RecordingGpu.h"
#include "tests/support/text/CffWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace embedded_font_movie_test {

constexpr uint16_t kFontId = 3;

std::vector<uint8_t> movieWithCompactFont()
{
    swftest::SwfMovieBuilder b;
    b.version(10);
    swftest::DefineFont4 font;
    font.id = kFontId;
    font.name = "Test Glyphs";
    // The test font maps 'A' to its glyph 1, a box.
    font.data = tyk::test::cffOpenType(tyk::test::cffTable(tyk::test::cffTestGlyphs()), tyk::test::cffTestGlyphCount,
                                       tyk::test::cffTestGlyphsEm);
    b.add(swftest::defineFont4(font));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class EmbeddedFontMovieTest : public CoreTest {
protected:
    SCharacter* loadFont()
    {
        m_file = movieWithCompactFont();
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), m_file);
        if (!movie)
            return nullptr;
        SCharacter* font = CharacterDictionary::find(movie, kFontId);
        return font && font->m_type == SCharacter::kFont ? font : nullptr;
    }

private:
    std::vector<uint8_t> m_file;
};

// A matrix in the fixed form (the values given are exact in 16.16).
MATRIX fixedMatrix(double a, double b, double c, double d, int32_t tx = 0, int32_t ty = 0)
{
    MATRIX m{};
    m.form = kMatrixFormFixed;
    matrixSet(&m, a, b, c, d, tx, ty);
    return m;
}

// One walk of a glyph through the player's glyph lines, as text.
std::vector<std::string> walkThroughPlayer(RasterPlayerServices* lines, SCharacter* font, uint16_t glyph,
                                           const MATRIX& outline, const MATRIX* matrix)
{
    std::vector<std::string> steps;
    lines->fontGlyphPathPrepare(font, glyph, &outline);
    GlyphPathElement e{};
    auto at = [](SPOINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
    for (int32_t code = lines->fontGlyphPathNext(font, matrix, &e); code != kGlyphPathEnd;
         code = lines->fontGlyphPathNext(font, matrix, &e)) {
        if (code == kGlyphPathMove)
            steps.push_back("move " + at(e.point));
        else if (code == kGlyphPathSegment)
            steps.push_back((e.isLine ? "line " : "curve ") + at(e.control) + " " + at(e.point));
        else
            steps.push_back("code " + std::to_string(code));
        if (steps.size() > 1000)
            break;
    }
    return steps;
}

TEST_F(EmbeddedFontMovieTest, CompactFontOfAMovieOpensThroughThePlayersTextServices)
{
    void* services = player->getTextServices();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(player->getTextServices(), services) << "one set for the process";
    EXPECT_EQ(services, static_cast<EmbeddedFontServices*>(EmbeddedFontTextServices::processServices()));

    const std::vector<uint8_t> file = movieWithCompactFont();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    SCharacter* font = CharacterDictionary::find(movie, kFontId);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->m_type, SCharacter::kFont);
    EXPECT_EQ(font->u.font.textServices, services);
    EXPECT_EQ(font->glyphIndexForCode('A'), tyk::test::cffGlyphBox);
    EXPECT_EQ(font->glyphIndexForCode('B'), SCharacter::kNoGlyph);
    ASSERT_NE(font->getTextServicesFont(), nullptr);
    EXPECT_EQ(font->u.font.scalerGlyphCount, tyk::test::cffTestGlyphCount);
    EXPECT_EQ(font->codeForGlyphIndex(tyk::test::cffGlyphBox), 'A');

    // The box (x 20..280, y 10..500 of a 1024-unit em) at 1024 pixels to
    // the em: one move and four lines, y down, in twips.
    MATRIX em{};
    em.form = kMatrixFormFixed;
    em._fixed = MatrixFixedCoefficients{0x4000000, 0, 0, 0x4000000};
    font->loadGlyphOutline(tyk::test::cffGlyphBox, &em);
    std::vector<SPOINT> ends;
    QuadCurve s{};
    for (int32_t step = font->nextOutlineStep(nullptr, &s); step != SCharacter::kOutlineEnd;
         step = font->nextOutlineStep(nullptr, &s))
        ends.push_back(s.anchor2);
    ASSERT_EQ(ends.size(), 5u);
    int32_t xMin = INT32_MAX, xMax = INT32_MIN, yMin = INT32_MAX, yMax = INT32_MIN;
    for (const SPOINT& p : ends) {
        xMin = std::min(xMin, p.x);
        xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
    }
    EXPECT_EQ(xMin, 20 * 20);
    EXPECT_EQ(xMax, 280 * 20);
    EXPECT_EQ(yMin, -500 * 20);
    EXPECT_EQ(yMax, -10 * 20);
}

TEST_F(EmbeddedFontMovieTest, GlyphLinesWalkTheFontsOutlineUnderAMatrix)
{
    SCharacter* font = loadFont();
    ASSERT_NE(font, nullptr);
    RasterPlayerServices* lines = player.get();
    // The box's corners in font units (x 20..280, y 10..500) at 1024 pixels
    // to the em are 20 twips a unit with y down; a line's control point is
    // its midpoint. Each matrix maps the corners exactly.
    const MATRIX em = fixedMatrix(1024, 0, 0, 1024);
    struct Case {
        const char* name;
        bool withMatrix;
        MATRIX matrix;
    };
    const Case cases[] = {
        {"no matrix", false, {}},
        {"moved", true, fixedMatrix(1, 0, 0, 1, 1000, -300)},
        {"halved", true, fixedMatrix(0.5, 0, 0, 0.5)},
        {"quarter turn", true, fixedMatrix(0, 1, -1, 0, 7, 9)},
    };
    const SPOINT corners[] = {{400, -200}, {5600, -200}, {5600, -10000}, {400, -10000}, {400, -200}};
    for (const Case& c : cases) {
        auto map = [&](SPOINT p) {
            if (!c.withMatrix)
                return p;
            const MatrixFixedCoefficients& k = c.matrix._fixed;
            const int64_t x = (int64_t{k.a} * p.x + int64_t{k.c} * p.y) / 0x10000 + c.matrix.tx;
            const int64_t y = (int64_t{k.b} * p.x + int64_t{k.d} * p.y) / 0x10000 + c.matrix.ty;
            return SPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        };
        auto at = [](SPOINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
        std::vector<std::string> expected{"move " + at(map(corners[0]))};
        for (int i = 1; i < 5; ++i) {
            const SPOINT a = map(corners[i - 1]), b = map(corners[i]);
            expected.push_back("line " + at(SPOINT{(a.x + b.x) >> 1, (a.y + b.y) >> 1}) + " " + at(b));
        }
        EXPECT_EQ(walkThroughPlayer(lines, font, tyk::test::cffGlyphBox, em, c.withMatrix ? &c.matrix : nullptr),
                  expected)
            << c.name;
    }

    // The end stays the end; a glyph the font lacks, no font, or a
    // character that is not a font walk nothing.
    GlyphPathElement e{};
    EXPECT_EQ(lines->fontGlyphPathNext(font, nullptr, &e), kGlyphPathEnd);
    const uint16_t missing[] = {tyk::test::cffTestGlyphCount, tyk::test::cffTestGlyphCount + 5, 0xFFFF};
    for (uint16_t glyph : missing) {
        lines->fontGlyphPathPrepare(font, tyk::test::cffGlyphBox, &em);
        EXPECT_TRUE(walkThroughPlayer(lines, font, glyph, em, nullptr).empty()) << glyph;
    }
    EXPECT_TRUE(walkThroughPlayer(lines, nullptr, tyk::test::cffGlyphBox, em, nullptr).empty());
    SCharacter shape(nullptr, 0, 0, 0);
    shape.m_type = SCharacter::kShape;
    EXPECT_TRUE(walkThroughPlayer(lines, &shape, tyk::test::cffGlyphBox, em, nullptr).empty());
}

TEST_F(EmbeddedFontMovieTest, GpuTextDrawsTheFontsGlyphsThroughThePlayerAndCachesThem)
{
    SCharacter* font = loadFont();
    ASSERT_NE(font, nullptr);
    raster_test::RecordingRenderInterface gpu;
    RDensityInfo run;
    run.init();
    run.owner = player.get();
    const uint16_t glyphs[] = {tyk::test::cffGlyphBox, tyk::test::cffGlyphO};
    for (uint16_t glyph : glyphs) {
        RGlyphShapeRecord record{};
        record.colour[3] = 0xFF;
        record.font = font;
        record.glyphIndex = glyph;
        record.matrix = fixedMatrix(1.0 / 64, 0, 0, 1.0 / 64, 100 * glyph, 0);
        run.appendSecondary(&record);
    }
    drawTextRunGpu(&run, &gpu);

    // The builder's steps, split into the two shapes.
    std::vector<std::vector<std::string>> shapes(1);
    for (const std::string& step : gpu.builder.steps) {
        shapes.back().push_back(step);
        if (step == "finish")
            shapes.emplace_back();
    }
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0], (std::vector<std::string>{"begin 1 0", "fill0 1 1", "move 400,-200", "line 5600,-200",
                                                   "line 5600,-10000", "line 400,-10000", "line 400,-200",
                                                   "finish"}));
    // The "o": two contours of curves only. Its cubics' end points (outer
    // ring from (250, -12), counter from (250, 78), in font units) are
    // end points of the quadratics, in order; every point lies within the
    // glyph's extent (x 0..500, y -12..512).
    const std::vector<std::string>& o = shapes[1];
    ASSERT_GE(o.size(), 4u);
    std::vector<std::string> moves, ends;
    auto inside = [](int32_t x, int32_t y) { return x >= 0 && x <= 10000 && y >= -10240 && y <= 240; };
    for (size_t i = 2; i + 1 < o.size(); ++i) {
        int32_t cx = 0, cy = 0, x = 0, y = 0;
        if (std::sscanf(o[i].c_str(), "move %d,%d", &x, &y) == 2) {
            moves.push_back(o[i]);
            ends.push_back(std::to_string(x) + "," + std::to_string(y));
        } else {
            ASSERT_EQ(std::sscanf(o[i].c_str(), "curve %d,%d %d,%d", &cx, &cy, &x, &y), 4) << o[i];
            EXPECT_TRUE(inside(cx, cy)) << o[i];
            ends.push_back(std::to_string(x) + "," + std::to_string(y));
        }
        EXPECT_TRUE(inside(x, y)) << o[i];
    }
    EXPECT_EQ(moves, (std::vector<std::string>{"move 5000,240", "move 5000,-1560"}));
    auto units = [](int32_t x, int32_t y) { return std::to_string(20 * x) + "," + std::to_string(-20 * y); };
    const std::vector<std::string> onCurve{units(250, -12), units(500, 250), units(250, 512), units(0, 250),
                                           units(250, -12), units(250, 78),  units(112, 228), units(250, 378),
                                           units(388, 228), units(250, 78)};
    std::vector<std::string> found;
    for (const std::string& end : ends) {
        if (found.size() < onCurve.size() && end == onCurve[found.size()])
            found.push_back(end);
    }
    EXPECT_EQ(found, onCurve);

    // Each glyph's shape is cached on the font character through the
    // player and drawn with the run's matrix; a second draw builds nothing.
    for (uint16_t glyph : glyphs) {
        auto* shape = static_cast<raster_test::RecordingShape*>(player->findCachedGPUShape(font, glyph));
        ASSERT_NE(shape, nullptr) << glyph;
        ASSERT_EQ(shape->draws.size(), 1u);
        EXPECT_EQ(shape->draws[0].matrix.tx, 100 * glyph);
    }
    drawTextRunGpu(&run, &gpu);
    EXPECT_EQ(gpu.builder.finished, 2);
    EXPECT_EQ(static_cast<raster_test::RecordingShape*>(player->findCachedGPUShape(font, glyphs[1]))->draws.size(),
              2u);
    run.freeRun();
    font->freeGPUShapeCache();
    EXPECT_EQ(gpu.cache.totalBytes, 0);
}

} // namespace embedded_font_movie_test
