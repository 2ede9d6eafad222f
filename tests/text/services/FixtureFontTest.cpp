// The checked-in fixture fonts (written by tools/fontgen/ with fontTools'
// feature compiler) opened as tykFont and shaped: glyph ids, advances,
// placements and ligature carets (Latin, joining, Devanagari under both
// tags, Thai with GSUB and with the fallback forms of a font without, CJK
// across and down the page) equal the results the generator works out from
// each font's own definition (expected.txt beside the fonts), and, where
// HarfBuzz is installed, what hb_shape makes of the same font.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "text/services/fonts/tykLayout.h"
#include "tests/support/text/ShapedRun.h"

namespace tyk {
namespace {

using namespace test;

ByteVector readFixture(const std::string& name)
{
    std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/" + name, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One line of expected.txt, split at "|" into its fields of words.
struct Expected {
    std::string kind, font, script;  // script: ISO 15924, for HarfBuzz
    std::vector<std::vector<std::string>> fields;
};

std::vector<Expected> expectations()
{
    std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/expected.txt");
    std::vector<Expected> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Expected e;
        words >> e.kind >> e.font;
        if (e.kind == "ltr" || e.kind == "rtl" || e.kind == "ttb")
            words >> e.script;
        e.fields.emplace_back();
        for (std::string w; words >> w;) {
            if (w == "|")
                e.fields.emplace_back();
            else
                e.fields.back().push_back(w);
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::u16string textOf(const std::vector<std::string>& codes)
{
    std::u16string text;
    for (const std::string& c : codes)
        text.push_back(char16_t(std::stoul(c, nullptr, 16)));
    return text;
}

using Shaped = ShapedRun;

class FixtureFonts : public FontFixture {
protected:
    Shaped ours(tykFont* font, const std::u16string& text, std::uint32_t baseLevel, std::uint32_t rotation = 0)
    {
        return shapeRun(font, text, baseLevel, rotation);
    }
};


std::int32_t width(const Shaped& s)
{
    std::int32_t w = 0;
    for (std::int32_t a : s.advances)
        w += a;
    return w;
}

// Each font of the collection, opened by its index, maps code points to the
// glyphs and advances its definition gives, and HarfBuzz reads the same.
TEST_F(FixtureFonts, CollectionFacesOpenByIndex)
{
    std::size_t compared = 0;
    for (const Expected& e : expectations()) {
        if (e.kind != "face")
            continue;
        const std::vector<std::string>& w = e.fields.at(0);
        std::uint32_t index = std::uint32_t(std::stoul(w.at(0)));
        std::uint32_t code = std::uint32_t(std::stoul(w.at(1), nullptr, 16));
        std::uint32_t glyph = std::uint32_t(std::stoul(w.at(2)));
        std::int32_t advance = std::stoi(w.at(3));
        SCOPED_TRACE(e.font + " font " + w.at(0) + " U+" + w.at(1));
        ByteVector bytes = readFixture(e.font);
        std::uint32_t count = 0;
        tykFontSource* source =
            tykMemorySourceCreate(&memory, &status, bytes.data(), std::uint32_t(bytes.size()), 0, &count);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(count, 2u);
        tykFont* font = tykFontCreateUnstyled(&memory, &status, source, index);
        ASSERT_NE(font, nullptr) << std::hex << status;
        EXPECT_EQ(tykFontGlyphForChar(&status, font, code), glyph);
        EXPECT_EQ(tykFontAdvanceWidth(&status, font, glyph), advance);
        EXPECT_EQ(status, 0u);
        tykFontDestroy(font);
        source->destroy(source);
#if ZINTH_HAVE_HARFBUZZ
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, index);
        hb_font_t* hb = hb_font_create(face);
        hb_codepoint_t theirs = 0;
        EXPECT_TRUE(hb_font_get_nominal_glyph(hb, code, &theirs));
        EXPECT_EQ(theirs, glyph);
        EXPECT_EQ(hb_font_get_glyph_h_advance(hb, theirs), advance);
        hb_font_destroy(hb);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
#endif
        compared++;
    }
    EXPECT_GE(compared, 2u);
}

TEST_F(FixtureFonts, ShapedAsTheirDefinitionsSay)
{
    std::vector<Expected> cases = expectations();
    ASSERT_GE(cases.size(), 10u) << "expected.txt beside the fixture fonts is missing or short";
    std::size_t ltr = 0, carets = 0, rtl = 0, ttb = 0;
    for (const Expected& e : cases) {
        if (e.kind == "face")
            continue;  // CollectionFacesOpenByIndex
        SCOPED_TRACE(e.kind + " " + e.font);
        ByteVector bytes = readFixture(e.font);
        ASSERT_FALSE(bytes.empty()) << e.font;
        tykFont* font = openFont(bytes);
        ASSERT_NE(font, nullptr) << std::hex << status;
        if (e.kind == "ltr") {
            ltr++;
            Shaped want;
            for (const std::string& g : e.fields.at(1)) {
                std::int32_t id, a, x, y;
                ASSERT_EQ(std::sscanf(g.c_str(), "%d:%d:%d:%d", &id, &a, &x, &y), 4) << g;
                want.glyphs.push_back(std::uint32_t(id));
                want.advances.push_back(a);
                want.xs.push_back(x);
                want.ys.push_back(y);
            }
            Shaped got = ours(font, textOf(e.fields.at(0)), 0);
            EXPECT_EQ(got.glyphs, want.glyphs);
            EXPECT_EQ(got.advances, want.advances);
            EXPECT_EQ(got.xs, want.xs);
            EXPECT_EQ(got.ys, want.ys);
        } else if (e.kind == "ttb") {
            // Down the page: the vertical forms and the advance heights.
            ttb++;
            std::vector<std::uint32_t> glyphs;
            std::vector<std::int32_t> heights;
            for (const std::string& g : e.fields.at(1)) {
                std::int32_t id, a;
                ASSERT_EQ(std::sscanf(g.c_str(), "%d:%d", &id, &a), 2) << g;
                glyphs.push_back(std::uint32_t(id));
                heights.push_back(a);
            }
            Shaped got = ours(font, textOf(e.fields.at(0)), 0, 1);
            EXPECT_EQ(got.glyphs, glyphs);
            EXPECT_EQ(got.advances, heights);
        } else if (e.kind == "caret") {
            carets++;
            std::uint32_t glyph = std::uint32_t(std::stoul(e.fields.at(0).at(0)));
            std::vector<std::int32_t> want;
            for (std::size_t i = 1; i < e.fields[0].size(); i++)
                want.push_back(std::stoi(e.fields[0][i]));
            std::int32_t values[8] = {};
            std::int32_t n = tykFontLigatureCarets(&status, font, glyph, values, 8);
            EXPECT_EQ(std::vector<std::int32_t>(values, values + std::max(n, 0)), want) << "glyph " << glyph;
        } else if (e.kind == "rtl") {
            rtl++;
            std::vector<std::uint32_t> want;
            for (const std::string& g : e.fields.at(1))
                want.push_back(std::uint32_t(std::stoul(g)));
            Shaped got = ours(font, textOf(e.fields.at(0)), 1);
            EXPECT_EQ(got.glyphs, want);
        } else {
            ADD_FAILURE() << "unknown line kind " << e.kind;
        }
        close(font);
    }
    EXPECT_GT(ltr, 0u);
    EXPECT_GT(carets, 0u);
    EXPECT_GT(rtl, 0u);
    EXPECT_GT(ttb, 0u);
}

TEST_F(FixtureFonts, HarfbuzzShapesThemAlike)
{
#if !ZINTH_HAVE_HARFBUZZ
    GTEST_SKIP() << "HarfBuzz (libharfbuzz-dev) is not installed: the comparison is skipped";
#else
    std::size_t compared = 0;
    for (const Expected& e : expectations()) {
        if (e.kind != "ltr" && e.kind != "rtl" && e.kind != "ttb")
            continue;
        SCOPED_TRACE(e.kind + " " + e.font);
        ByteVector bytes = readFixture(e.font);
        tykFont* font = openFont(bytes);
        ASSERT_NE(font, nullptr) << std::hex << status;
        std::u16string text = textOf(e.fields.at(0));
        bool rtl = e.kind == "rtl", ttb = e.kind == "ttb";
        Shaped a = ours(font, text, rtl ? 1 : 0, ttb ? 1 : 0);
        Shaped b = shapeWithHarfbuzz(bytes, text, rtl, e.script.c_str(), ttb);
        if (!tykFontHasGSUB(font) && text.size() == 2 && (text[0] == 0x0E24 || text[0] == 0x0E26) &&
            text[1] == 0x0E38) {
            // U+0E24 and U+0E26 count among the consonants whose descender
            // stays, so a vowel below takes its lowered private-use form;
            // HarfBuzz's fallback leaves them their plain vowel. Everything
            // else about the pair agrees.
            ASSERT_EQ(a.glyphs.size(), 2u);
            ASSERT_EQ(b.glyphs.size(), 2u);
            EXPECT_EQ(a.glyphs[0], b.glyphs[0]);
            EXPECT_EQ(a.glyphs[1], tykFontGlyphForChar(&status, font, 0xF718));
            EXPECT_EQ(b.glyphs[1], tykFontGlyphForChar(&status, font, 0x0E38));
            EXPECT_EQ(a.advances, b.advances);
            compared++;
            close(font);
            continue;
        }
        EXPECT_EQ(a.glyphs, b.glyphs);
        if (ttb) {
            // Placements down the page hang on each side's vertical origin
            // convention; the advance heights are the font's.
            EXPECT_EQ(a.advances, b.advances);
        } else if (rtl) {
            // The run's width after cursive attachment is the one the
            // generator derives from the anchors.
            EXPECT_EQ(width(b), std::stoi(e.fields.at(2).at(0))) << "HarfBuzz's pen position after the run";
        } else {
            EXPECT_EQ(a.advances, b.advances);
            EXPECT_EQ(a.xs, b.xs);
            EXPECT_EQ(a.ys, b.ys);
        }
        compared++;
        close(font);
    }
    EXPECT_GT(compared, 0u);
#endif
}

// Cursive attachment right to left with anchors inside the glyphs (an exit
// 30 units from the left edge, an entry 40 units short of the right one):
// the run narrows by the overlaps, to the width the generator derives from
// the anchors (and hb_shape gives, above).
TEST_F(FixtureFonts, CursiveRunWidthRightToLeft)
{
    std::size_t compared = 0;
    for (const Expected& e : expectations()) {
        if (e.kind != "rtl")
            continue;
        SCOPED_TRACE(e.font);
        tykFont* font = openFont(readFixture(e.font));
        ASSERT_NE(font, nullptr) << std::hex << status;
        EXPECT_EQ(width(ours(font, textOf(e.fields.at(0)), 1)), std::stoi(e.fields.at(2).at(0)));
        compared++;
        close(font);
    }
    EXPECT_GT(compared, 0u);
}

} // namespace
} // namespace tyk
