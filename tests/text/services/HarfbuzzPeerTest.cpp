// The Latin and Arabic runs of the fixture fonts shaped here and by
// HarfBuzz's hb_shape with the same font, features and direction: the glyph
// ids are equal, advances agree to a unit, and where cursive attachment
// moves advances between glyphs the pen positions after the run agree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/support/text/ShapingFonts.h"
#include "tests/support/text/ShapedRun.h"

namespace tyk {
namespace {

using namespace test;

class HarfbuzzPeer : public FontFixture {
protected:
    ShapedRun ours(const ByteVector& bytes, const std::u16string& text, std::uint32_t baseLevel)
    {
        return shapeRun(openFont(bytes), text, baseLevel);
    }
};

TEST_F(HarfbuzzPeer, LatinAndArabicRunsAgree)
{
#if !ZINTH_HAVE_HARFBUZZ
    GTEST_SKIP() << "HarfBuzz (libharfbuzz-dev) is not installed: the comparison is skipped";
#else
    // Marks go on o: the font has no precomposed o with acute, which HarfBuzz would prefer.
    const std::u16string latinTexts[] = {u"o\u0301ffice", u"of office", u"o\u0301o\u0301fi"};
    for (const std::u16string& text : latinTexts) {
        ShapedRun a = ours(latinFontBytes(), text, 0);
        ShapedRun b = shapeWithHarfbuzz(latinFontBytes(), text, false, "Latn");
        EXPECT_EQ(a.glyphs, b.glyphs);
        ASSERT_EQ(a.advances.size(), b.advances.size());
        for (std::size_t i = 0; i < a.advances.size(); i++)
            EXPECT_NEAR(a.advances[i], b.advances[i], 1) << i;
    }
    const std::u16string arabicTexts[] = {u"\u0628\u0628\u0627", u"\u0628\u064E\u0628\u0627 \u0628"};
    for (const std::u16string& text : arabicTexts) {
        ShapedRun a = ours(arabicFontBytes(), text, 1);
        ShapedRun b = shapeWithHarfbuzz(arabicFontBytes(), text, true, "Arab");
        EXPECT_EQ(a.glyphs, b.glyphs);
        ASSERT_EQ(a.advances.size(), b.advances.size());
        std::int32_t penA = 0, penB = 0;
        for (std::size_t i = 0; i < a.advances.size(); i++) {
            penA += a.advances[i];
            penB += b.advances[i];
            if (a.glyphs[i] == arabic::FATHA || a.glyphs[i] == arabic::SPACE) {
                EXPECT_NEAR(a.advances[i], b.advances[i], 1) << i;  // not attached by curs
            }
        }
        EXPECT_NEAR(penA, penB, 1) << "pen position after the run";
    }
#endif
}

} // namespace
} // namespace tyk
