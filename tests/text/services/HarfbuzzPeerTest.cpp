// The Latin and Arabic runs of the fixture fonts shaped here and by
// HarfBuzz's hb_shape with the same font, features and direction: the glyph
// ids are equal, advances agree to a unit, and where cursive attachment
// moves advances between glyphs the pen positions after the run agree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/support/text/ShapingFonts.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

#if ZINTH_HAVE_HARFBUZZ
#include <hb.h>
#endif

namespace tyk {
namespace {

using namespace test;

struct Shaped {
    std::vector<std::uint32_t> glyphs;
    std::vector<std::int32_t> advances;  // design units
};

class HarfbuzzPeer : public FontFixture {
protected:
    Shaped ours(const ByteVector& bytes, const std::u16string& text, std::uint32_t baseLevel)
    {
        tykFont* font = openFont(bytes);
        tykGlyphBuffer* b = tykGlyphBufferCreate(&memory, &status);
        tykGlyphBufferAppendText(b, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        for (std::uint32_t i = 0; i < b->count; i++) {
            tykGlyphSetFont(b, i, font);
            tykGlyphSetFontSize(b, i, 1000 << 11);  // the font's em: sizes equal design units
            tykGlyphSetLocale(b, i, tykLocaleRoot());
        }
        tykAnalyseParagraph(b, 0, b->count, baseLevel);
        tykShapeParagraph(b, 0, b->count, nullptr, 0);
        EXPECT_EQ(b->status, 0u);
        Shaped s;
        for (std::uint32_t i = 0; i < b->count; i++) {
            s.glyphs.push_back(tykGlyphCode(b, i));
            s.advances.push_back(tykGlyphAdvance(b, i) >> 11);
        }
        tykGlyphBufferDestroy(b);
        return s;
    }
};

#if ZINTH_HAVE_HARFBUZZ
// In logical order (HarfBuzz gives right-to-left runs in visual order).
Shaped theirs(const ByteVector& bytes, const std::u16string& text, bool rightToLeft, const char* script)
{
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), int(text.size()), 0, -1);
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_string(script, -1));
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    Shaped s;
    for (unsigned i = 0; i < n; i++) {
        unsigned k = rightToLeft ? n - 1 - i : i;
        s.glyphs.push_back(info[k].codepoint);
        s.advances.push_back(pos[k].x_advance);
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return s;
}
#endif

TEST_F(HarfbuzzPeer, LatinAndArabicRunsAgree)
{
#if !ZINTH_HAVE_HARFBUZZ
    GTEST_SKIP() << "HarfBuzz (libharfbuzz-dev) is not installed: the comparison is skipped";
#else
    // Marks go on o: the font has no precomposed o with acute, which HarfBuzz would prefer.
    const std::u16string latinTexts[] = {u"o\u0301ffice", u"of office", u"o\u0301o\u0301fi"};
    for (const std::u16string& text : latinTexts) {
        Shaped a = ours(latinFontBytes(), text, 0);
        Shaped b = theirs(latinFontBytes(), text, false, "Latn");
        EXPECT_EQ(a.glyphs, b.glyphs);
        ASSERT_EQ(a.advances.size(), b.advances.size());
        for (std::size_t i = 0; i < a.advances.size(); i++)
            EXPECT_NEAR(a.advances[i], b.advances[i], 1) << i;
    }
    const std::u16string arabicTexts[] = {u"\u0628\u0628\u0627", u"\u0628\u064E\u0628\u0627 \u0628"};
    for (const std::u16string& text : arabicTexts) {
        Shaped a = ours(arabicFontBytes(), text, 1);
        Shaped b = theirs(arabicFontBytes(), text, true, "Arab");
        EXPECT_EQ(a.glyphs, b.glyphs);
        ASSERT_EQ(a.advances.size(), b.advances.size());
        std::int32_t penA = 0, penB = 0;
        for (std::size_t i = 0; i < a.advances.size(); i++) {
            penA += a.advances[i];
            penB += b.advances[i];
            if (a.glyphs[i] == arabic::FATHA || a.glyphs[i] == arabic::SPACE)
                EXPECT_NEAR(a.advances[i], b.advances[i], 1) << i;  // not attached by curs
        }
        EXPECT_NEAR(penA, penB, 1) << "pen position after the run";
    }
#endif
}

} // namespace
} // namespace tyk
