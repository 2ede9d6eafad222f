// A movie's DefineFont4 font played by the core player: the character gets
// the player's text services, one set for every player of the process, and
// opens its compact font data through them (code lookups both ways, the
// glyph count, a glyph outline walked to its end).
#include "player/core/CorePlayer.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/SCharacter.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/text/CffWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

class EmbeddedFontMovieTest : public CoreTest {};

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

} // namespace embedded_font_movie_test
