// Paragraphs as a client would lay them out: analysed, given break classes,
// shaped with a real font, composed into lines of 240 pixels, each line
// encoded and played back.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/support/text/LineParagraph.h"
#include "tests/text/services/LinesShared.h"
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

// Every line of a shaped paragraph at several widths and modes: results,
// glyph spacing and the encoded bytes, with the flat passes (and so the
// plain-run writer) on or off.
std::vector<std::int64_t> everyLine(tykGlyphBuffer* buffer, tykJustifier* j, bool flat, std::uint32_t base = 0)
{
    tykLinesUseFlatPasses(flat);
    std::vector<std::int64_t> out;
    for (std::uint32_t mode = 0; mode < 3; mode++)
        for (std::int32_t width : {37 * kPixel, 100 * kPixel + 77, 240 * kPixel, 0x7fffffff}) {
            tykJustifierSetMode(j, mode);
            for (const auto& l : test::composeAll(buffer, 0, buffer->count, base, width, 1, j))
                test::appendComposedLine(&out, buffer, l, base);
        }
    out.push_back(buffer->status);
    tykLinesUseFlatPasses(true);
    return out;
}

// Shapes text in font at size into buffer, as the benchmark does.
void shapeParagraph(tykGlyphBuffer* buffer, const std::u16string& text, tykFont* font, std::int32_t size,
                    tykJustifier* j, std::uint32_t base = 0)
{
    tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
    for (std::uint32_t i = 0; i < buffer->count; i++) {
        tykGlyphSetFont(buffer, i, font);
        tykGlyphSetFontSize(buffer, i, size);
        tykGlyphSetLocale(buffer, i, tykFindLocale("en"));
    }
    tykAnalyseParagraph(buffer, 0, buffer->count, base);
    tykAssignBreakClasses(buffer, 0, buffer->count, j);
    tykShapeParagraph(buffer, 0, buffer->count, nullptr, 0);
}

// Lines of one font and size (ligatures included) are written by the plain-run
// writer; its bytes must be the general walks' bytes, for the benchmark's
// paragraph and for paragraphs that mix in what a plain run cannot hold.
TEST_F(LinesRealUse, PlainRunsGiveTheGeneralWalksBytes)
{
    struct Case {
        const char* name;
        std::string path;
        std::u16string text;
        bool sizesVary;  // every seventh word a size up: those lines are not plain runs
    };
    const std::string fixtures = ZINTH_FIXTURE_FONTS_DIR;
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const Case cases[] = {
        {"the benchmark paragraph in DejaVu Sans", dejaVu, test::benchmarkParagraph(5000), false},
        {"the benchmark paragraph in the Latin fixture", fixtures + "/fixture-latin.ttf",
         test::benchmarkParagraph(600), false},
        {"the benchmark paragraph in the CFF fixture", fixtures + "/fixture-latin-cff.otf",
         test::benchmarkParagraph(600), false},
        {"sizes changing by word", dejaVu, test::benchmarkParagraph(600), true},
        {"accents, a combining mark and a tab", dejaVu,
         u"caf\u00E9 na\u0308ive r\u00F4le\tend " + test::benchmarkParagraph(300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ByteVector bytes = readFile(c.path);
        if (bytes.empty()) {
            ADD_FAILURE() << c.path << " is missing";
            continue;
        }
        tykFont* font = openFont(bytes);
        ASSERT_NE(font, nullptr);
        tykJustifier* j = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
        shapeParagraph(buffer, c.text, font, 12 * kPixel, j);
        if (c.sizesVary) {
            std::uint32_t word = 0;
            for (std::uint32_t i = 0; i < buffer->count; i++) {
                if (tykGlyphCharacterIndex(buffer, i) < c.text.size() &&
                    c.text[tykGlyphCharacterIndex(buffer, i)] == u' ')
                    word++;
                if (word % 7 == 3)
                    tykGlyphSetFontSize(buffer, i, 14 * kPixel);
            }
        }
        ASSERT_EQ(buffer->status, 0u);
        std::uint64_t plainBefore = tykLinesPlainRunEncoded(), runBefore = tykLinesRunEncoded();
        std::vector<std::int64_t> flat = everyLine(buffer, j, true);
        std::uint64_t plain = tykLinesPlainRunEncoded() - plainBefore, run = tykLinesRunEncoded() - runBefore;
        std::vector<std::int64_t> general = everyLine(buffer, j, false);
        EXPECT_EQ(tykLinesPlainRunEncoded() - plainBefore, plain);  // none with the flat passes off
        EXPECT_GT(plain, 0u);
        EXPECT_LE(plain, run);
        if (c.sizesVary) {
            EXPECT_LT(plain, run);
        }
        ASSERT_EQ(flat.size(), general.size());
        for (std::size_t i = 0; i < flat.size(); i++)
            ASSERT_EQ(flat[i], general[i]) << "word " << i;
        tykJustifierRelease(j);
    }
}

// A plain line's glyphs whose shaped advance, added space and extent agree
// with the font take the plain-run writer's fastest loop, which carries only
// what the decoder needs; every way a glyph can leave it (an advance off the
// font's, added space of either sign, a wider extent, a zero-width atom, a
// glyph index beyond the one-byte opcodes, a word mark, another level or
// character step, a pen near the 32-bit edge) must still give the general
// walk's bytes. The glyphs are edited after shaping and encoded without
// composing (which would respace them), in lines of several lengths up to
// the whole paragraph (whose line grows while it is written). Lines without
// hostile amounts also play back with every glyph at its pen.
TEST_F(LinesRealUse, PlainRunsLeavingTheFontsAdvancesGiveTheGeneralWalksBytes)
{
    test::ByteVector bytes = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(bytes.empty()) << "DejaVu Sans is missing";
    tykFont* font = openFont(bytes);
    ASSERT_NE(font, nullptr);
    tykJustifier* j = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    using Edit = void (*)(tykGlyphBuffer*, tykGlyph&, std::uint32_t);
    struct Case {
        const char* name;
        Edit edit;
        bool hostile;  // amounts that wrap or stop the writer: bytes compared, no playback
        // A glyph deleted with the buffer's gap held open, so that lines are
        // read across it: 1, its character too; 2, the character stays.
        int openGap = 0;
    };
    const Case cases[] = {
        {"the shaped paragraph", [](tykGlyphBuffer*, tykGlyph&, std::uint32_t) {}, false},
        {"kerning in and out, moves repeated back",
         [](tykGlyphBuffer*, tykGlyph& g, std::uint32_t i) {
             if (i % 3 == 1)
                 g.advance += i % 2 ? 37 : -37;
         },
         false},
        {"added space of both signs",
         [](tykGlyphBuffer*, tykGlyph& g, std::uint32_t i) {
             g.trailingSpace = i % 4 == 1 ? 501 : i % 4 == 3 ? -300 : 0;
         },
         false},
        {"extents beyond the advance and zero-width atoms",
         [](tykGlyphBuffer*, tykGlyph& g, std::uint32_t i) {
             if (i % 6 == 2)
                 g.extentAfter = g.advance + 101;
             if (i % 97 == 50)
                 g.extentAfter = -g.trailingSpace;
         },
         false},
        {"glyph indices beyond the one-byte opcodes",
         [](tykGlyphBuffer*, tykGlyph& g, std::uint32_t i) {
             if (i % 5 == 2)
                 g.code = 228 + i % 600;
         },
         false},
        {"word marks on every third boundary",
         [](tykGlyphBuffer* b, tykGlyph&, std::uint32_t i) { tykGlyphSetWordBoundary(b, i, i % 3 == 0); }, false},
        {"a glyph and its character deleted before an open gap", [](tykGlyphBuffer*, tykGlyph&, std::uint32_t) {},
         false, 1},
        {"added space, a glyph and its character deleted before an open gap",
         [](tykGlyphBuffer*, tykGlyph& g, std::uint32_t i) { g.trailingSpace = i % 4 == 1 ? 501 : 0; }, false, 1},
        {"a glyph deleted before an open gap, its character kept",
         [](tykGlyphBuffer*, tykGlyph&, std::uint32_t) {}, false, 2},
        {"levels 0 and 2 by turns",
         [](tykGlyphBuffer*, tykGlyph& g, std::uint32_t i) { tykGlyphSetLevel(g, i / 7 % 2 * 2); }, false},
        {"clusters of two characters now and then",
         [](tykGlyphBuffer* b, tykGlyph&, std::uint32_t i) {
             tykGlyphSetCharacterIndex(b, i, 2 * i - i / 9 - (i % 9 == 4));
         },
         false},
        {"pens past the far limit and back",
         [](tykGlyphBuffer*, tykGlyph& g, std::uint32_t i) {
             if (i % 40 == 20)
                 g.advance = 0x30000000;
             if (i % 40 == 30)
                 g.advance = -0x30000000;
         },
         true},
        {"amounts that wrap",
         [](tykGlyphBuffer*, tykGlyph& g, std::uint32_t i) {
             if (i % 11 == 5)
                 g.advance = 0x7fffffff;
             if (i % 13 == 6)
                 g.trailingSpace = -0x7fffffff - 1;
             if (i % 17 == 7)
                 g.extentAfter = 0x7fffffff;
         },
         true},
    };
    std::uint64_t plainLines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
        shapeParagraph(buffer, test::benchmarkParagraph(400), font, 12 * kPixel, j);
        for (std::uint32_t i = 0; i < buffer->count; i++)
            c.edit(buffer, buffer->records[i], i);
        if (c.openGap) {
            // A glyph a third of the way in goes; with its character, the
            // glyphs on either side of the gap follow each other by one
            // character as any others do. (The deleted glyph's record and
            // boundary stay behind in the gap, where no walk may read them.)
            const std::uint32_t at = buffer->count / 3 + 1;
            ASSERT_EQ(tykGlyphCharacterIndex(buffer, at + 1), tykGlyphCharacterIndex(buffer, at) + 1);
            tykGlyphBufferHoldGap(buffer);
            tykGlyphBufferDelete(buffer, at);
            ASSERT_GT(buffer->gapSize, 0u);
            for (std::uint32_t i = at; c.openGap == 1 && i <= buffer->count; i++)
                tykGlyphSetCharacterIndex(buffer, i, tykGlyphCharacterIndex(buffer, i) - 1);
        }
        ASSERT_EQ(buffer->status, 0u);
        std::vector<std::int64_t> routes[2];
        std::uint32_t played = 0;
        for (int flat = 0; flat < 2; flat++) {
            tykLinesUseFlatPasses(flat != 0);
            const std::uint64_t plainBefore = tykLinesPlainRunEncoded();
            for (std::uint32_t length : {1u, 7u, 40u, 333u, buffer->count})
                for (std::uint32_t first = 0; first < buffer->count; first += length) {
                    const std::uint32_t end = std::min(buffer->count, first + length);
                    tykGlyphLine* line = tykGlyphLineEncode(buffer, first, end, end, 0, nullptr);
                    ASSERT_NE(line, nullptr);
                    std::vector<std::int64_t>& out = routes[flat];
                    out.push_back(line->opcodeCount);
                    out.insert(out.end(), line->opcodes, line->opcodes + line->opcodeCount);
                    out.push_back(line->operandCount);
                    out.insert(out.end(), line->operands, line->operands + line->operandCount);
                    if (flat && !c.hostile) {
                        // Every glyph at its pen: the sum of the shaped amounts before it.
                        std::vector<std::int32_t> xs;
                        const test::LineRecords records = test::playLine(line);
                        for (std::size_t w = 0; w < records.words.size(); w += 9)
                            if (records.words[w] == tykRunGlyph)
                                xs.push_back(records.words[w + 5]);
                        std::vector<std::int32_t> pens;
                        std::int64_t pen = 0;
                        for (std::uint32_t i = first; i < end; i++) {
                            pens.push_back(std::int32_t(pen + tykGlyphLeadingSpace(buffer, i)));
                            pen += std::int64_t(tykGlyphLeadingSpace(buffer, i)) + tykGlyphAdvance(buffer, i) +
                                   tykGlyphTrailingSpace(buffer, i);
                        }
                        ASSERT_EQ(xs, pens) << "line from " << first << " of " << length;
                        played++;
                    }
                    tykGlyphLineDestroy(buffer->memory, line);
                }
            if (flat)
                plainLines += tykLinesPlainRunEncoded() - plainBefore;
        }
        tykLinesUseFlatPasses(true);
        if (c.openGap) {
            EXPECT_GT(buffer->gapSize, 0u);  // encoding moved nothing
            tykGlyphBufferReleaseGap(buffer);
        }
        EXPECT_EQ(buffer->status, 0u);
        ASSERT_EQ(routes[0].size(), routes[1].size());
        for (std::size_t i = 0; i < routes[0].size(); i++)
            ASSERT_EQ(routes[1][i], routes[0][i]) << "word " << i;
        if (!c.hostile) {
            EXPECT_GT(played, 100u);
        }
    }
    EXPECT_GT(plainLines, 1000u);
    tykJustifierRelease(j);
}

// Memory that hands a freed block back for the next request of its size, so
// that a font opened after another is destroyed takes its address.
struct ReusingMemory : tykMemory {
    std::vector<std::pair<void*, std::size_t>> freed;
    std::unordered_map<void*, std::size_t> sizes;
    ReusingMemory()
    {
        alloc = [](tykMemory* self, std::size_t size) -> void* {
            auto* m = static_cast<ReusingMemory*>(self);
            for (std::size_t k = m->freed.size(); k-- > 0;)
                if (m->freed[k].second == size) {
                    void* block = m->freed[k].first;
                    m->freed.erase(m->freed.begin() + std::ptrdiff_t(k));
                    m->sizes[block] = size;
                    return block;
                }
            void* block = std::malloc(size ? size : 1);
            m->sizes[block] = size;
            return block;
        };
        realloc = [](tykMemory* self, void* block, std::size_t size) -> void* {
            auto* m = static_cast<ReusingMemory*>(self);
            m->sizes.erase(block);
            void* grown = std::realloc(block, size ? size : 1);
            m->sizes[grown] = size;
            return grown;
        };
        free = [](tykMemory* self, void* block) {
            auto* m = static_cast<ReusingMemory*>(self);
            m->freed.push_back({block, m->sizes[block]});
            m->sizes.erase(block);
        };
    }
    ~ReusingMemory()
    {
        for (auto& f : freed)
            std::free(f.first);
        for (auto& s : sizes)
            std::free(s.first);
    }
};

// The plain-run writer keeps a font's advances from line to line; a font
// destroyed and another opened at its address must not be measured with the
// first one's advances.
TEST_F(LinesRealUse, PlainRunsAfterAFontIsReplacedAtItsAddress)
{
    ReusingMemory reusing;
    const std::string paths[] = {std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    tykFont* earlier = nullptr;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        test::ByteVector bytes = readFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        tykStatus st = 0;
        tykFontSource* source = tykMemorySourceCreate(&reusing, &st, bytes.data(), std::uint32_t(bytes.size()), 0,
                                                      nullptr);
        ASSERT_NE(source, nullptr);
        tykFont* font = tykFontCreateUnstyled(&reusing, &st, source, 0);
        ASSERT_NE(font, nullptr);
        if (earlier) {
            ASSERT_EQ(font, earlier) << "the allocator did not reuse the font's address";
        }
        earlier = font;
        tykJustifier* j = tykSpaceJustifierCreate(&reusing, &st, tykFindLocale("en"));
        tykGlyphBuffer* b = tykGlyphBufferCreate(&reusing, &st);
        shapeParagraph(b, test::benchmarkParagraph(200), font, 12 * kPixel, j);
        ASSERT_EQ(b->status, 0u);
        std::uint64_t plainBefore = tykLinesPlainRunEncoded();
        std::vector<std::int64_t> flat = everyLine(b, j, true);
        EXPECT_GT(tykLinesPlainRunEncoded(), plainBefore);
        EXPECT_EQ(flat, everyLine(b, j, false));
        tykGlyphBufferDestroy(b);
        tykJustifierRelease(j);
        tykFontDestroy(font);
        source->destroy(source);
    }
}


// The text fuzz test's random paragraphs (the same seed and draws: lone
// surrogates, controls, tabs, embeddings 70 deep, scripts the fonts lack),
// shaped in a real font, through both paths.
TEST_F(LinesRealUse, FuzzParagraphsGiveTheGeneralWalksBytes)
{
    test::ByteVector bytes = readFile(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin.ttf");
    tykFont* font = openFont(bytes);
    ASSERT_NE(font, nullptr);
    tykJustifier* j = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    std::mt19937 random(1215);
    std::uint64_t plainBefore = tykLinesPlainRunEncoded();
    for (int n = 0; n < 600; n++) {
        std::u16string text = test::randomParagraphText(random, random() % 300);
        std::uint32_t base = random() % 2;
        random();  // the fuzz test's case mapping
        SCOPED_TRACE(n);
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
        shapeParagraph(buffer, text, font, 12 * kPixel, j, base);
        ASSERT_EQ(buffer->status, 0u);
        ASSERT_EQ(everyLine(buffer, j, true, base), everyLine(buffer, j, false, base));
    }
    EXPECT_GT(tykLinesPlainRunEncoded(), plainBefore);
    tykJustifierRelease(j);
}

} // namespace
} // namespace tyk
