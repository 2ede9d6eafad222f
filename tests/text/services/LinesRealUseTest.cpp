// Paragraphs as a client would lay them out: analysed, given break classes,
// shaped with a real font, composed into lines of 240 pixels, each line
// encoded and played back.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/support/text/LineParagraph.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

namespace tyk {
namespace {

using test::kPixel;

test::ByteVector readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return test::ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct LaidOut {
    std::vector<test::ComposedLine> lines;
    std::vector<test::LineRecords> played;
    std::vector<std::vector<std::int32_t>> glyphX;  // played-back glyph x per line
    std::uint32_t ligatureAtoms = 0;                // atoms sharing a glyph with another atom
};

class LinesRealUse : public test::FontFixture {
protected:
    tykGlyphBuffer* buffer = nullptr;

    void SetUp() override { buffer = tykGlyphBufferCreate(&memory, &status); }
    void TearDown() override
    {
        tykGlyphBufferDestroy(buffer);
        FontFixture::TearDown();
    }

    LaidOut layOut(const std::u16string& text, tykFont* font, std::int32_t size, std::uint32_t base,
                   const char* locale, tykJustifier* j)
    {
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
        tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        for (std::uint32_t i = 0; i < buffer->count; i++) {
            tykGlyphSetFont(buffer, i, font);
            tykGlyphSetFontSize(buffer, i, size);
            tykGlyphSetLocale(buffer, i, tykFindLocale(locale));
        }
        tykAnalyseParagraph(buffer, 0, buffer->count, base);
        tykAssignBreakClasses(buffer, 0, buffer->count, j);
        std::uint32_t end = tykShapeParagraph(buffer, 0, buffer->count, nullptr, 0);
        EXPECT_EQ(buffer->status, 0u);
        LaidOut out;
        out.lines = test::composeAll(buffer, 0, end, base, 240 * kPixel, 1, j);
        for (const auto& l : out.lines) {
            tykGlyphLine* encoded =
                tykGlyphLineEncode(buffer, l.first, l.result.contentEnd, l.result.lineEnd, base, nullptr);
            EXPECT_NE(encoded, nullptr);
            out.played.push_back(test::playLine(encoded));
            std::vector<std::int32_t> xs;
            const auto& words = out.played.back().words;
            std::int32_t lastGlyphX = INT32_MIN;
            std::int32_t lastAtomRight = INT32_MIN;
            for (std::size_t w = 0; w < words.size(); w += 9) {
                if (words[w] == tykRunGlyph) {
                    xs.push_back(words[w + 5]);
                    lastGlyphX = words[w + 5];
                } else if (words[w] == tykRunAtom) {
                    if (words[w + 1] == lastAtomRight && lastGlyphX < words[w + 1] && words[w + 3] > words[w + 1])
                        out.ligatureAtoms++;
                    lastAtomRight = words[w + 3];
                }
            }
            out.glyphX.push_back(xs);
            tykGlyphLineDestroy(&memory, encoded);
        }
        return out;
    }
};

TEST_F(LinesRealUse, EnglishParagraphInTheFixtureFontAndDejaVu)
{
    struct Face {
        const char* name;
        std::string path;
        std::vector<const char16_t*> words;
    };
    const Face faces[] = {
        {"fixture Latin", std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin.ttf",
         {u"face", u"coil", u"office", u"ale", u"fool", u"life", u"cliff", u"leaf", u"coffee", u"ice", u"fie"}},
        {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         {u"the", u"quick", u"brown", u"fox", u"jumps", u"over", u"lazy", u"dogs", u"while", u"financial",
          u"officers", u"file", u"reports"}},
    };
    for (const Face& face : faces) {
        SCOPED_TRACE(face.name);
        test::ByteVector bytes = readFile(face.path);
        if (bytes.empty()) {
            ADD_FAILURE() << face.path << " is missing (Debian fonts-dejavu-core)";
            continue;
        }
        tykFont* font = openFont(bytes);
        ASSERT_NE(font, nullptr);
        tykJustifier* j = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
        std::mt19937 random(9);
        std::u16string text;
        for (int w = 0; w < 300; w++) {
            if (w)
                text += u' ';
            text += face.words[random() % face.words.size()];
        }
        LaidOut out = layOut(text, font, 12 * kPixel, 0, "en", j);
        ASSERT_GT(out.lines.size(), 5u);
        std::uint32_t expect = 0;
        std::uint32_t glyphs = 0;
        for (std::size_t k = 0; k < out.lines.size(); k++) {
            SCOPED_TRACE(k);
            const auto& l = out.lines[k];
            EXPECT_EQ(l.first, expect);
            expect = l.result.lineEnd;
            EXPECT_NE(tykGlyphCharacterIndex(buffer, l.first) < text.size() ? text[tykGlyphCharacterIndex(buffer, l.first)]
                                                                            : u'x',
                      u' ');
            if (k + 1 < out.lines.size()) {
                EXPECT_EQ(l.result.finalWidth, 240 * kPixel);
            }
            const auto& xs = out.glyphX[k];
            for (std::size_t i = 1; i < xs.size(); i++)
                EXPECT_GT(xs[i], xs[i - 1]) << i;
            glyphs += out.played[k].glyphs;
        }
        EXPECT_EQ(expect, buffer->count);
        EXPECT_EQ(glyphs, buffer->count);
        // "fi" ligatures in "office", "fie", "financial", "file": two atoms each.
        EXPECT_GT(out.ligatureAtoms, 0u);
        tykJustifierRelease(j);
    }
}

TEST_F(LinesRealUse, JapaneseParagraphInTheCjkFixture)
{
    tykFont* font = openFont(readFile(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-cjk.ttf"));
    ASSERT_NE(font, nullptr);
    tykJustifier* j = tykEastAsianJustifierCreate(&memory, &status, tykFindLocale("ja"));
    tykEastAsianSetStyle(j, 0);
    const char16_t pool[] = u"\u4E00\u5B57\u6587\u3042\u3044\u30A2\u3001\u3002\u300C\u300D";
    std::mt19937 random(4);
    std::u16string text;
    for (int i = 0; i < 600; i++)
        text += pool[random() % 10];
    LaidOut out = layOut(text, font, 13 * kPixel, 0, "ja", j);
    ASSERT_GT(out.lines.size(), 10u);
    for (std::size_t k = 0; k < out.lines.size(); k++) {
        SCOPED_TRACE(k);
        const auto& l = out.lines[k];
        char16_t c = text[tykGlyphCharacterIndex(buffer, l.first)];
        EXPECT_NE(c, u'\u3001');
        EXPECT_NE(c, u'\u3002');
        if (k + 1 < out.lines.size()) {
            EXPECT_EQ(l.result.finalWidth, 240 * kPixel);
            EXPECT_NEAR(double(test::spacedWidth(buffer, l.first, l.result.contentEnd)), 240.0 * kPixel,
                        kPixel / 8.0);
        }
    }
    EXPECT_EQ(out.lines.back().result.lineEnd, buffer->count);
    tykJustifierRelease(j);
}

} // namespace
} // namespace tyk
