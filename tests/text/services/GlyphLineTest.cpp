// The encoded glyph line: compact encoding of Latin glyphs, right-to-left
// trailing spaces, ligature atoms split at carets, held zero-width atoms,
// nested groups, playback and the run iterator reporting the same records,
// failures, and a 100,000-glyph line.

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/support/text/LineParagraph.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/tykLayout.h"
#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"

namespace tyk {
namespace {

using test::kPixel;

// Glyph indexes of the Latin fixture font.
enum : std::uint32_t { gSpace = 1, gA = 2, gC = 3, gE = 4, gF = 5, gI = 6, gL = 7, gO = 8, gFI = 10 };

struct Played {
    std::vector<tykShapingRecord> records;
};

struct Recorder : tykGlyphLineCallbacks {
    std::vector<tykShapingRecord> records;
    std::size_t stopAt = SIZE_MAX;
    int stopValue = 0;

    Recorder()
    {
        glyph = [](tykGlyphLineCallbacks* self, tykFont* font, std::uint32_t g, std::int32_t size, std::uint32_t colour,
                   std::uint32_t mode, std::int32_t x, std::int32_t y, std::int32_t rotation) {
            return static_cast<Recorder*>(self)->add(
                {tykRunGlyph, font, {std::int32_t(g), size, std::int32_t(colour), std::int32_t(mode), x, y, rotation, 0}});
        };
        graphic = [](tykGlyphLineCallbacks* self, std::uint32_t code, std::uint32_t colour, std::uint32_t mode,
                     std::int32_t x, std::int32_t y, std::int32_t rotation) {
            return static_cast<Recorder*>(self)->add(
                {tykRunGraphic, nullptr, {std::int32_t(code), std::int32_t(colour), std::int32_t(mode), x, y, rotation, 0, 0}});
        };
        group = [](tykGlyphLineCallbacks* self, const tykGlyphLine* line, std::int32_t x, std::int32_t y,
                   std::int32_t rotation) {
            return static_cast<Recorder*>(self)->add(
                {tykRunGroup, const_cast<tykGlyphLine*>(line), {x, y, rotation, 0, 0, 0, 0, 0}});
        };
        atom = [](tykGlyphLineCallbacks* self, std::int32_t left, std::int32_t middle, std::int32_t right,
                  std::int32_t firstChar, std::int32_t endChar, std::int32_t startWord, std::int32_t endWord,
                  std::int32_t level) {
            return static_cast<Recorder*>(self)->add(
                {tykRunAtom, nullptr, {left, middle, right, firstChar, endChar, startWord, endWord, level}});
        };
    }
    int add(const tykShapingRecord& r)
    {
        records.push_back(r);
        return records.size() == stopAt ? stopValue : 0;
    }
    std::vector<tykShapingRecord> of(std::uint32_t kind) const
    {
        std::vector<tykShapingRecord> out;
        for (const auto& r : records)
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
};

bool sameRecord(const tykShapingRecord& a, const tykShapingRecord& b)
{
    return a.kind == b.kind && a.object == b.object && std::equal(a.values, a.values + 8, b.values);
}

class GlyphLine : public test::FontFixture {
public:
    tykGlyphBuffer* buffer = nullptr;
    tykFont* latin = nullptr;
    std::vector<tykGlyphLine*> lines;

protected:
    void SetUp() override
    {
        buffer = tykGlyphBufferCreate(&memory, &status);
        std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin.ttf", std::ios::binary);
        latin = openFont(test::ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        ASSERT_NE(latin, nullptr);
    }
    void TearDown() override
    {
        for (tykGlyphLine* l : lines)
            tykGlyphLineDestroy(&memory, l);
        tykGlyphBufferDestroy(buffer);
        FontFixture::TearDown();
        EXPECT_EQ(memory.live, 0u);
    }

public:
    // One mapped glyph per entry at 12 px with the font's own advances.
    void glyphs(const std::vector<std::uint32_t>& indexes, tykFont* font, const std::vector<std::uint32_t>& levels = {})
    {
        std::u16string text(indexes.size(), u'x');
        tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        for (std::uint32_t i = 0; i < indexes.size(); i++) {
            std::uint32_t b = buffer->count - std::uint32_t(indexes.size()) + i;
            tykGlyphSetKind(buffer, b, tykGlyphMapped);
            tykGlyphSetCode(buffer, b, indexes[i]);
            tykGlyphSetFont(buffer, b, font);
            tykGlyphSetFontSize(buffer, b, 12 * kPixel);
            std::int32_t offset, advance;
            tykGlyphLineMetrics(font, indexes[i], 12 * kPixel, 0, &offset, &advance);
            tykGlyphSetAdvance(buffer, b, advance);
            tykGlyphSetExtentAfter(buffer, b, advance);
            tykGlyphSetClusterStart(buffer, b, 1);
            tykGlyphSetLevel(buffer, b, i < levels.size() ? levels[i] : 0);
        }
        tykGlyphSetClusterStart(buffer, buffer->count, 1);
    }

    tykGlyphLine* encode(std::uint32_t first, std::uint32_t contentEnd, std::uint32_t lineEnd, std::uint32_t level)
    {
        tykGlyphLine* l = tykGlyphLineEncode(buffer, first, contentEnd, lineEnd, level, nullptr);
        if (l)
            lines.push_back(l);
        return l;
    }

    // A fresh buffer of a, the fi ligature (a character a component), e and
    // o, in font at pixels with its advances, and its line as the settled
    // loop writes it (the line before it measures the ligature's glyph);
    // nothing when a line is not had.
    tykGlyphLine* settledFiLine(tykFont* font, std::uint32_t components, std::int32_t pixels)
    {
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
        glyphs({gA, gFI, gE, gO}, font);
        tykGlyphSetComponentCount(buffer, 1, components);
        for (std::uint32_t i = 2; i <= buffer->count; i++)
            tykGlyphSetCharacterIndex(buffer, i, tykGlyphCharacterIndex(buffer, i) + components - 1);
        for (std::uint32_t i = 0; i < buffer->count; i++) {
            std::int32_t offset = 0, advance = 0;
            tykGlyphSetFontSize(buffer, i, pixels * kPixel);
            tykGlyphLineMetrics(font, tykGlyphCode(buffer, i), pixels * kPixel, 0, &offset, &advance);
            tykGlyphSetAdvance(buffer, i, advance);
            tykGlyphSetExtentAfter(buffer, i, advance);
        }
        if (!encode(0, 4, 4, 0))
            return nullptr;
        const std::uint64_t before = tykGlyphLineSettledLigatures();
        tykGlyphLine* l = encode(0, 4, 4, 0);
        EXPECT_EQ(tykGlyphLineSettledLigatures() - before, 1u) << "the loop did not write the ligature";
        return l;
    }

    // Checks the atoms of line l, glyphs at pixels in font with the fi
    // ligature (components of it) second and atomsAfter glyphs after it:
    // the ligature's components tile its advance from the first glyph's,
    // cut where the font's own carets put them when it gives as many as
    // asked for, else in even shares. Whether the font's carets were used.
    bool expectFiCuts(const tykGlyphLine* l, tykFont* font, std::uint32_t components, std::int32_t pixels,
                      std::uint32_t atomsAfter)
    {
        Recorder played;
        tykGlyphLinePlay(l, &played);
        const auto atoms = played.of(tykRunAtom);
        EXPECT_EQ(atoms.size(), 1 + components + atomsAfter);
        if (atoms.size() != 1 + components + atomsAfter)
            return false;
        std::int32_t carets[2] = {};
        tykStatus st = 0;
        const bool own =
            tykFontLigatureCarets(&st, font, gFI, carets, components - 1) == std::int32_t(components - 1) && st == 0;
        const std::int64_t x = tykGlyphAdvance(buffer, 0), width = tykGlyphAdvance(buffer, 1);
        std::int64_t cut = x;
        for (std::uint32_t c = 1; c < components; c++) {
            const std::int64_t at = own ? x + std::int64_t(carets[c - 1]) * pixels * kPixel / tykFontUnitsPerEm(nullptr, font)
                                        : x + width * c / components;
            cut = std::clamp(at, cut, x + width);
            EXPECT_EQ(atoms[c].values[2], cut) << "cut " << c;
            EXPECT_EQ(atoms[c + 1].values[0], cut) << "cut " << c;
        }
        EXPECT_EQ(atoms[components].values[2], x + width);
        return own;
    }

    std::vector<tykShapingRecord> iterate(const tykGlyphLine* l, std::uint32_t flags)
    {
        std::vector<tykShapingRecord> out;
        tykStatus s = 0;
        tykShapingRun* run = tykShapingRunCreate(l, flags, &memory, &s);
        EXPECT_NE(run, nullptr);
        for (;;) {
            tykShapingRecord r{};
            tykShapingRunNextCluster(run, &r, &s);
            if (s != 0)
                break;
            out.push_back(r);
        }
        EXPECT_EQ(s, 0x6CE2212u);
        tykShapingRunDestroy(run);
        return out;
    }
};

TEST_F(GlyphLine, LatinGlyphsTakeOneByteEach)
{
    glyphs({gC, gA, gF, gE, gSpace, gL, gO, gO, gC}, latin);
    tykGlyphLine* l = encode(0, 8, 9, 0);
    ASSERT_NE(l, nullptr);
    std::uint32_t glyphBytes = 0;
    for (std::uint32_t i = 0; i < l->opcodeCount; i++)
        glyphBytes += l->opcodes[i] >= 28;
    EXPECT_EQ(glyphBytes, 9u);
    // Font and size once, one word flag, the closing boundary and the end.
    EXPECT_LE(l->opcodeCount, 9u + 6u);
    EXPECT_EQ(l->operandCount, 2u);
    EXPECT_EQ(l->opcodes[l->opcodeCount - 1], 0);

    Recorder played;
    EXPECT_EQ(tykGlyphLinePlay(l, &played), 0);
    auto g = played.of(tykRunGlyph);
    auto atoms = played.of(tykRunAtom);
    ASSERT_EQ(g.size(), 9u);
    ASSERT_EQ(atoms.size(), 9u);
    std::int32_t x = 0;
    for (std::uint32_t i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g[i].object, latin);
        EXPECT_EQ(std::uint32_t(g[i].values[0]), tykGlyphCode(buffer, i));
        EXPECT_EQ(g[i].values[4], x);
        EXPECT_EQ(atoms[i].values[0], x);
        EXPECT_EQ(atoms[i].values[2], x + tykGlyphAdvance(buffer, i));
        EXPECT_EQ(atoms[i].values[3], std::int32_t(i));
        EXPECT_EQ(atoms[i].values[4], std::int32_t(i + 1));
        x += tykGlyphAdvance(buffer, i);
    }
    // The iterator reports the same records in the same order.
    auto walked = iterate(l, tykRunGlyphs | tykRunAtoms);
    ASSERT_EQ(walked.size(), played.records.size());
    for (std::size_t i = 0; i < walked.size(); i++)
        EXPECT_TRUE(sameRecord(walked[i], played.records[i])) << i;
    EXPECT_EQ(iterate(l, tykRunGlyphs).size(), 9u);
}

// Carets are kept from line to line, yet every line splits a ligature by the
// carets of its own font and component count: rows alternate between two
// fonts and between two and three components for the same glyph index, each
// met again after another has been kept in between.
TEST_F(GlyphLine, LigatureCaretsFollowTheirFontAndComponentCount)
{
    std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
    tykFont* other = openFont(test::ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_NE(other, nullptr);
    struct Row {
        tykFont* font;
        std::uint32_t components;
    };
    const Row rows[] = {{latin, 2}, {latin, 3}, {other, 2}, {latin, 2}, {other, 3}, {latin, 3}, {latin, 2}};
    bool caretsUsed = false, evenUsed = false;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.components);
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
        glyphs({gA, gFI, gE}, r.font);
        tykGlyphSetComponentCount(buffer, 1, r.components);
        tykGlyphLine* l = encode(0, 3, 3, 0);
        ASSERT_NE(l, nullptr);
        // Where the font's own carets put the cuts, or even shares without them.
        (expectFiCuts(l, r.font, r.components, 12, 1) ? caretsUsed : evenUsed) = true;
    }
    EXPECT_TRUE(caretsUsed);
    EXPECT_TRUE(evenUsed);
}

// The settled loop keeps a ligature's carets scaled to the size it last met
// them at: lines at sizes taken by turns split the fi ligature (two
// characters, its font's caret) where its caret lies at each size.
TEST_F(GlyphLine, SettledLigatureCaretsFollowTheSize)
{
    std::int32_t caret = 0;
    tykStatus st = 0;
    ASSERT_EQ(tykFontLigatureCarets(&st, latin, gFI, &caret, 1), 1);
    ASSERT_EQ(st, 0u);
    ASSERT_NE(caret, 0);
    struct Size {
        std::int32_t pixels;
        const char* why;
    };
    const Size sizes[] = {{12, "the first"}, {20, "larger"}, {12, "back again"}, {33, "an odd one"},
                          {7, "smaller"},    {20, "one met before"}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.pixels << " pixels, " << size.why);
        // The ligature stands for two characters, one a component.
        tykGlyphLine* l = settledFiLine(latin, 2, size.pixels);
        ASSERT_NE(l, nullptr);
        Recorder played;
        tykGlyphLinePlay(l, &played);
        const auto atoms = played.of(tykRunAtom);
        ASSERT_EQ(atoms.size(), 5u);
        const std::int64_t x = tykGlyphAdvance(buffer, 0), width = tykGlyphAdvance(buffer, 1);
        const std::int64_t cut = std::clamp<std::int64_t>(
            x + std::int64_t(caret) * size.pixels * kPixel / tykFontUnitsPerEm(nullptr, latin), x, x + width);
        EXPECT_EQ(atoms[1].values[0], x);
        EXPECT_EQ(atoms[1].values[2], cut);
        EXPECT_EQ(atoms[2].values[0], cut);
        EXPECT_EQ(atoms[2].values[2], x + width);
    }
}

// The settled loop remembers which ligatures its font gives no carets, yet
// each line splits its ligature as the general walk does: by the font's
// carets when it gives as many as the line's component count asks, else in
// even shares. Rows take the fi ligature by turns with a count the font's
// carets cover and one they do not, in two fonts and at two sizes, each
// row's line written by the loop (the line before it measures the glyph)
// and by the general walk.
TEST_F(GlyphLine, SettledLigatureCaretsFollowTheComponentCount)
{
    std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
    tykFont* other = openFont(test::ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_NE(other, nullptr);
    // A font without carets for that index: its glyph taken for a ligature.
    std::ifstream dejaVuIn("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    tykFont* caretless =
        openFont(test::ByteVector(std::istreambuf_iterator<char>(dejaVuIn), std::istreambuf_iterator<char>()));
    ASSERT_NE(caretless, nullptr) << "DejaVu Sans is missing";
    struct Row {
        tykFont* font;
        std::uint32_t components;
        std::int32_t pixels;
    };
    const Row rows[] = {{latin, 3, 12},     {latin, 2, 12}, {latin, 3, 12}, {latin, 2, 12},
                        {other, 3, 12},     {other, 2, 12}, {latin, 2, 12}, {caretless, 2, 12},
                        {latin, 2, 12},     {latin, 3, 20}, {latin, 2, 20}, {latin, 3, 20}};
    bool caretsUsed = false, evenUsed = false;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.components << " components at " << r.pixels << " pixels"
                                        << (r.font == other ? " in the other font" : r.font == caretless ? " in DejaVu" : ""));
        tykGlyphLine* settled = settledFiLine(r.font, r.components, r.pixels);
        ASSERT_NE(settled, nullptr);
        tykLinesUseFlatPasses(false);
        tykGlyphLine* general = encode(0, 4, 4, 0);
        tykLinesUseFlatPasses(true);
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(settled->opcodes, settled->opcodes + settled->opcodeCount),
                  std::vector<std::uint8_t>(general->opcodes, general->opcodes + general->opcodeCount));
        EXPECT_EQ(std::vector<std::uintptr_t>(settled->operands, settled->operands + settled->operandCount),
                  std::vector<std::uintptr_t>(general->operands, general->operands + general->operandCount));
        // The cuts, where the font's carets or even shares put them.
        (expectFiCuts(settled, r.font, r.components, r.pixels, 2) ? caretsUsed : evenUsed) = true;
    }
    EXPECT_TRUE(caretsUsed);
    EXPECT_TRUE(evenUsed);
}

TEST_F(GlyphLine, EdgeCases)
{
    struct Case {
        const char* name;
        void (*run)(GlyphLine* t);
    };
    const Case cases[] = {
        {"right-to-left trailing spaces are played back at the left edge",
         [](GlyphLine* t) {
             t->glyphs({gA, gC, gSpace, gSpace}, t->latin, {1, 1, 1, 1});
             tykGlyphLine* l = t->encode(0, 2, 4, 1);
             Recorder played;
             tykGlyphLinePlay(l, &played);
             auto g = played.of(tykRunGlyph);
             ASSERT_EQ(g.size(), 4u);
             std::int32_t space = tykGlyphAdvance(t->buffer, 2);
             EXPECT_EQ(g[0].values[0], std::int32_t(gSpace));
             EXPECT_EQ(g[0].values[4], -2 * space);
             EXPECT_EQ(g[1].values[4], -space);
             EXPECT_EQ(g[2].values[0], std::int32_t(gC));
             EXPECT_EQ(g[2].values[4], 0);
             EXPECT_EQ(g[3].values[0], std::int32_t(gA));
             EXPECT_EQ(g[3].values[4], tykGlyphAdvance(t->buffer, 1));
         }},
        {"an fi ligature gives two atoms split at its caret",
         [](GlyphLine* t) {
             t->glyphs({gA, gF, gI, gE}, t->latin);
             tykGlyphBufferLigateRange(t->buffer, 1, 3, gFI);
             ASSERT_EQ(t->buffer->count, 3u);
             tykGlyphSetComponentCount(t->buffer, 1, 2);
             std::int32_t offset, advance;
             tykGlyphLineMetrics(t->latin, gFI, 12 * kPixel, 0, &offset, &advance);
             tykGlyphSetAdvance(t->buffer, 1, advance);
             tykGlyphSetExtentAfter(t->buffer, 1, advance);
             tykGlyphLine* l = t->encode(0, 3, 3, 0);
             Recorder played;
             tykGlyphLinePlay(l, &played);
             auto atoms = played.of(tykRunAtom);
             ASSERT_EQ(atoms.size(), 4u);
             std::int32_t x = tykGlyphAdvance(t->buffer, 0);
             std::int32_t caret = std::int32_t(std::int64_t(300) * 12 * kPixel / tykFontUnitsPerEm(nullptr, t->latin));
             EXPECT_EQ(atoms[1].values[0], x);
             EXPECT_EQ(atoms[1].values[2], x + caret);
             EXPECT_EQ(atoms[2].values[0], x + caret);
             EXPECT_EQ(atoms[2].values[2], x + advance);
             EXPECT_EQ(atoms[1].values[3], 1);
             EXPECT_EQ(atoms[1].values[4], 2);
             EXPECT_EQ(atoms[2].values[3], 2);
             EXPECT_EQ(atoms[2].values[4], 3);
             EXPECT_EQ(played.of(tykRunGlyph).size(), 3u);
         }},
        {"a two-component glyph without carets splits at half its width",
         [](GlyphLine* t) {
             t->glyphs({gO, gO}, t->latin);
             tykGlyphSetComponentCount(t->buffer, 0, 2);
             tykGlyphLine* l = t->encode(0, 2, 2, 0);
             Recorder played;
             tykGlyphLinePlay(l, &played);
             auto atoms = played.of(tykRunAtom);
             ASSERT_EQ(atoms.size(), 3u);
             EXPECT_EQ(atoms[0].values[2], tykGlyphAdvance(t->buffer, 0) / 2);
             EXPECT_EQ(atoms[1].values[0], tykGlyphAdvance(t->buffer, 0) / 2);
         }},
        {"a zero-width atom is placed where the next atom begins",
         [](GlyphLine* t) {
             t->glyphs({gA, gC, gE}, t->latin);
             tykGlyphSetAdvance(t->buffer, 1, 0);
             tykGlyphSetExtentAfter(t->buffer, 1, 0);
             tykGlyphSetTrailingSpace(t->buffer, 0, 4 * kPixel);
             tykGlyphLine* l = t->encode(0, 3, 3, 0);
             Recorder played;
             tykGlyphLinePlay(l, &played);
             auto atoms = played.of(tykRunAtom);
             ASSERT_EQ(atoms.size(), 3u);
             EXPECT_EQ(atoms[1].values[0], atoms[1].values[2]);
             EXPECT_EQ(atoms[1].values[0], atoms[2].values[0]);
             EXPECT_EQ(atoms[0].values[2], tykGlyphAdvance(t->buffer, 0) + 4 * kPixel);
         }},
        {"playback stops at the first callback that returns non-zero",
         [](GlyphLine* t) {
             t->glyphs({gA, gC, gE, gO}, t->latin);
             tykGlyphLine* l = t->encode(0, 4, 4, 0);
             Recorder played;
             played.stopAt = 3;
             played.stopValue = 42;
             EXPECT_EQ(tykGlyphLinePlay(l, &played), 42);
             EXPECT_EQ(played.records.size(), 3u);
         }},
        {"graphics and nested groups are reported with their lines",
         [](GlyphLine* t) {
             t->glyphs({gA, gC, gE, gO}, t->latin);
             tykGlyphBufferMakeGroup(t->buffer, 1, 3);
             ASSERT_EQ(t->buffer->status, 0u);
             ASSERT_EQ(tykGlyphKind(t->buffer, 1), tykGlyphGroup);
             tykGlyphSetKind(t->buffer, 2, tykGlyphGraphic);
             tykGlyphSetCode(t->buffer, 2, 77);
             tykGlyphLine* l = t->encode(0, 3, 3, 0);
             Recorder played;
             tykGlyphLinePlay(l, &played);
             auto groups = played.of(tykRunGroup);
             ASSERT_EQ(groups.size(), 1u);
             Recorder inner;
             tykGlyphLinePlay(static_cast<const tykGlyphLine*>(groups[0].object), &inner);
             EXPECT_EQ(inner.of(tykRunGlyph).size(), 2u);
             auto graphics = played.of(tykRunGraphic);
             ASSERT_EQ(graphics.size(), 1u);
             EXPECT_EQ(graphics[0].values[0], 77);
             EXPECT_EQ(t->iterate(l, tykRunGroups | tykRunGraphics).size(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (tykGlyphLine* l : lines)
            tykGlyphLineDestroy(&memory, l);
        lines.clear();
        tykGlyphBufferDestroy(buffer);
        buffer = tykGlyphBufferCreate(&memory, &status);
        c.run(this);
    }
}

TEST_F(GlyphLine, FailuresAreReportedAndTheStreamStillEnds)
{
    glyphs({gA, gC, gE, gO, gA, gC, gE, gO, gA, gC, gE, gO, gA, gC, gE, gO, gA, gC, gE, gO}, latin);
    memory.failAfter(1);
    EXPECT_EQ(tykGlyphLineEncode(buffer, 0, 20, 20, 0, nullptr), nullptr);
    EXPECT_EQ(buffer->status, 0x41E2201u);
    buffer->status = 0;
    // Every glyph in a size, colour and render mode of its own: the line
    // outgrows the room its record comes with. The record succeeds, growing
    // fails (the next request), or growing succeeds (the arrays leave the
    // record's block with what they hold) and every glyph plays back in its
    // own looks.
    for (std::uint32_t i = 0; i < 20; i++) {
        tykGlyphSetFontSize(buffer, i, std::int32_t(10 + i) * kPixel);
        tykGlyphSetColour(buffer, i, 0x100 + i);
        tykGlyphSetRenderMode(buffer, i, i % 2);
    }
    memory.failAfter(2);
    tykGlyphLine* l = encode(0, 20, 20, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(buffer->status, 0u);
    ASSERT_GT(l->opcodeCount, 0u);
    EXPECT_EQ(l->opcodes[l->opcodeCount - 1], 0);
    Recorder played;
    EXPECT_EQ(tykGlyphLinePlay(l, &played), 0);
    EXPECT_LT(played.of(tykRunGlyph).size(), 20u);
    memory.neverFail();
    buffer->status = 0;
    const std::size_t requestsBefore = memory.requests;
    tykGlyphLine* grown = encode(0, 20, 20, 0);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(buffer->status, 0u);
    EXPECT_GT(memory.requests - requestsBefore, 1u) << "the line did not outgrow its record's room";
    Recorder all;
    EXPECT_EQ(tykGlyphLinePlay(grown, &all), 0);
    const auto looks = all.of(tykRunGlyph);
    ASSERT_EQ(looks.size(), 20u);
    for (std::uint32_t i = 0; i < 20; i++) {
        EXPECT_EQ(looks[i].values[1], tykGlyphFontSize(buffer, i)) << i;
        EXPECT_EQ(std::uint32_t(looks[i].values[2]), tykGlyphColour(buffer, i)) << i;
        EXPECT_EQ(std::uint32_t(looks[i].values[3]), tykGlyphRenderMode(buffer, i)) << i;
    }
    // Iterator: creation failure, and a line past its end leaves the record alone.
    memory.failAfter(1);
    tykStatus s = 0;
    EXPECT_EQ(tykShapingRunCreate(l, tykRunGlyphs, &memory, &s), nullptr);
    EXPECT_EQ(s, 0x5B82201u);
    memory.neverFail();
    s = 0;
    tykShapingRun* run = tykShapingRunCreate(l, 0, &memory, &s);
    tykShapingRecord r{};
    r.kind = 99;
    tykShapingRunNextCluster(run, &r, &s);
    EXPECT_EQ(s, 0x6CE2212u);
    EXPECT_EQ(r.kind, 99u);
    tykShapingRunDestroy(run);
}

TEST_F(GlyphLine, AHundredThousandGlyphLine)
{
    std::vector<std::uint32_t> many;
    for (std::uint32_t i = 0; i < 100000; i++)
        many.push_back(i % 7 == 6 ? gSpace : gA + i % 7);
    glyphs(many, latin);
    // Odd spacing everywhere so pen moves and atom descriptions are written.
    for (std::uint32_t i = 0; i < buffer->count; i += 3)
        tykGlyphSetTrailingSpace(buffer, i, 1 + std::int32_t(i % 5));
    double start = testsupport::threadCpuSeconds();
    std::size_t before = memory.reallocs;
    tykGlyphLine* l = encode(0, buffer->count, buffer->count, 0);
    ASSERT_NE(l, nullptr);
    // Arrays grow geometrically: a handful of reallocations, not one per glyph.
    EXPECT_LT(memory.reallocs - before, 60u);
    EXPECT_EQ(buffer->status, 0u);
    Recorder played;
    EXPECT_EQ(tykGlyphLinePlay(l, &played), 0);
    double seconds = testsupport::threadCpuSeconds() - start;
    auto g = played.of(tykRunGlyph);
    ASSERT_EQ(g.size(), 100000u);
    std::int64_t x = 0;
    for (std::uint32_t i = 0; i < g.size(); i += 997) {
        x = 0;
        for (std::uint32_t k = 0; k < i; k++)
            x += std::int64_t(tykGlyphAdvance(buffer, k)) + tykGlyphTrailingSpace(buffer, k);
        EXPECT_EQ(g[i].values[4], x) << i;
        if (i > 20000)
            break;
    }
    EXPECT_EQ(played.of(tykRunAtom).size(), 100000u);
    EXPECT_LT(seconds, 5.0 * testsupport::kSanitizerSlowdown);
}

} // namespace
} // namespace tyk
