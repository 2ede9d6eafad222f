// Ligatures inside plain runs: the encoder's settled glyph loop writes a
// ligature alone in its cluster (split at its carets into one atom per
// component) without leaving for the general walk. Its bytes must be the
// general walk's, for ligatures as shaped and for every way a ligature or
// the glyph after it can leave what the loop takes, on lines that start or
// end at a ligature and across an open buffer's gap.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/support/text/LineParagraph.h"
#include "tests/text/services/LinesShared.h"
#include "tests/text/services/ShapedWords.h"
#include "text/services/fonts/tykLayout.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

namespace tyk {
namespace {

using test::kPixel;

class SettledLigature : public test::FontFixture {
protected:
    tykGlyphBuffer* buffer = nullptr;
    tykFont* font = nullptr;
    tykJustifier* justifier = nullptr;

    void SetUp() override
    {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        test::ByteVector bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty()) << "DejaVu Sans is missing";
        font = openFont(bytes);
        ASSERT_NE(font, nullptr);
        justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    }
    void TearDown() override
    {
        tykLinesUseFlatPasses(true);
        tykGlyphBufferDestroy(buffer);
        tykJustifierRelease(justifier);
        FontFixture::TearDown();
    }

    // The benchmark's words (see shapeBenchmarkWords).
    void shape(std::size_t words)
    {
        tykGlyphBufferDestroy(buffer);
        buffer = test::shapeBenchmarkWords(&memory, &status, font, justifier, words);
        ASSERT_NE(buffer, nullptr);
    }

    std::vector<std::uint32_t> ligatures() const
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < buffer->count; i++)
            if (tykGlyphComponentCount(buffer, i) > 1)
                out.push_back(i);
        return out;
    }

    // Every line range to encode: lines that start, end or hold a ligature
    // at every place near it, and runs of fixed lengths over the paragraph.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges(const std::vector<std::uint32_t>& at) const
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        const std::uint32_t n = buffer->count;
        for (std::uint32_t p : at)
            for (std::uint32_t before : {0u, 1u, 2u, 5u})
                for (std::uint32_t after : {1u, 2u, 3u, 9u})
                    if (p >= before && p + after <= n)
                        out.push_back({p - before, p + after});
        for (std::uint32_t length : {3u, 40u, 333u, n})
            for (std::uint32_t first = 0; first < n; first += length)
                out.push_back({first, std::min(n, first + length)});
        return out;
    }

    // Every range's bytes and operands, by the route chosen.
    std::vector<std::int64_t> encodeAll(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& lines, bool flat)
    {
        tykLinesUseFlatPasses(flat);
        std::vector<std::int64_t> out;
        for (const auto& [first, end] : lines) {
            tykGlyphLine* line = tykGlyphLineEncode(buffer, first, end, end, 0, nullptr);
            EXPECT_NE(line, nullptr);
            if (!line)
                continue;
            out.push_back(line->opcodeCount);
            out.insert(out.end(), line->opcodes, line->opcodes + line->opcodeCount);
            out.push_back(line->operandCount);
            out.insert(out.end(), line->operands, line->operands + line->operandCount);
            tykGlyphLineDestroy(buffer->memory, line);
        }
        tykLinesUseFlatPasses(true);
        return out;
    }
};

TEST_F(SettledLigature, LigaturesInPlainRunsGiveTheGeneralWalksBytes)
{
    // An edit is told the glyph, its index and where the ligatures are.
    using Edit = void (*)(tykGlyphBuffer*, std::uint32_t, const std::vector<bool>&);
    struct Case {
        const char* name;
        Edit edit;
        bool settles;  // the loop still writes some ligatures itself
        // A glyph and its character deleted with the gap held open: 1, the
        // one after the first ligature a third of the way in; -1, the one
        // before it.
        int gap = 0;
    };
    const Case cases[] = {
        {"as shaped", [](tykGlyphBuffer*, std::uint32_t, const std::vector<bool>&) {}, true},
        {"ligatures kerned in and out",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (l[i])
                 tykGlyphSetAdvance(b, i, tykGlyphAdvance(b, i) + (i % 2 ? 41 : -41));
         },
         true},
        {"space added after ligatures and before them",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (l[i])
                 tykGlyphSetTrailingSpace(b, i, i % 3 == 0 ? -250 : 777);
             if (i + 1 < l.size() && l[i + 1])
                 tykGlyphSetTrailingSpace(b, i, 333);
         },
         true},
        {"ligature extents past the advance and short of it",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (l[i])
                 tykGlyphSetExtentAfter(b, i, tykGlyphAdvance(b, i) + (i % 2 ? 900 : -900));
         },
         true},
        {"word marks on either side of every ligature",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (l[i]) {
                 tykGlyphSetWordBoundary(b, i, i % 2);
                 tykGlyphSetWordBoundary(b, i + 1, 1 - i % 2);
             }
         },
         true},
        {"the glyph after a ligature kerned, or given space",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (i > 0 && l[i - 1]) {
                 if (i % 2)
                     tykGlyphSetAdvance(b, i, tykGlyphAdvance(b, i) - 55);
                 else
                     tykGlyphSetTrailingSpace(b, i, 123);
             }
         },
         true},
        {"components counted other than characters",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             // fi (two characters) in three parts: no character for one of
             // them; ffi (three) in two: the first takes one, the second two.
             if (l[i])
                 tykGlyphSetComponentCount(b, i, tykGlyphComponentCount(b, i) == 2 ? 3 : 2);
         },
         true},
        // fi taking four characters, ffi five: more than one a component.
        {"ligatures standing for more characters than their components take",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (i > 0 && l[i - 1] && i % 2)
                 for (std::uint32_t j = i; j <= b->count; j++)
                     tykGlyphSetCharacterIndex(b, j, tykGlyphCharacterIndex(b, j) + 2);
         },
         true},
        // fi as four components of a character each, ffi as five: shares of
        // more components than the usual two or three.
        {"ligatures of four and five components, a character each",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (i == 0 || !l[i - 1])
                 return;
             tykGlyphSetComponentCount(b, i - 1, tykGlyphComponentCount(b, i - 1) + 2);
             for (std::uint32_t j = i; j <= b->count; j++)
                 tykGlyphSetCharacterIndex(b, j, tykGlyphCharacterIndex(b, j) + 2);
         },
         true},
        // What was measured at one size must not be taken for the next:
        // the ranges of 333 glyphs go by turns from one size to the other.
        {"sizes by turns, 333 glyphs each",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>&) {
             if (i / 333 % 2)
                 tykGlyphSetFontSize(b, i, tykGlyphFontSize(b, i) * 5 / 4);
         },
         true},
        {"components beyond the carets' count",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (l[i] && i % 2)
                 tykGlyphSetComponentCount(b, i, 12);
         },
         true},
        {"ligatures narrowed until a component has no width",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (l[i] && i % 3 == 0)
                 tykGlyphSetExtentAfter(b, i, 1 - tykGlyphTrailingSpace(b, i));
         },
         true},
        // A component without width is placed halfway from the edge of the
        // atom before to the next one with width: here the glyph before
        // ends short of the pen, so that halfway is not the pen. Some are
        // narrowed to one unit (fi without width for its first component;
        // ffi for its first two), some to as many units as components (each
        // one wide), some to one more.
        {"ligatures narrowed to their components' count and about it, after a glyph ending short of the pen",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (i + 1 < l.size() && l[i + 1] && !l[i])
                 tykGlyphSetExtentAfter(b, i, tykGlyphAdvance(b, i) - 100);
             if (l[i]) {
                 const std::int32_t components = std::int32_t(tykGlyphComponentCount(b, i));
                 const std::int32_t width = i % 3 == 0 ? 1 : i % 3 == 1 ? components : components + 1;
                 tykGlyphSetExtentAfter(b, i, width - tykGlyphTrailingSpace(b, i));
             }
         },
         true},
        {"ligatures placed off the pen, or with space before",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (l[i] && i % 3 == 0)
                 tykGlyphSetXPlacement(b, i, 200);
             else if (l[i] && i % 3 == 1)
                 tykGlyphSetLeadingSpace(b, i, 300);
         },
         true},
        {"the glyph after a ligature wide, placed, without width, another ligature or on another level",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (i == 0 || !l[i - 1] || l[i])
                 return;
             switch (i % 6) {
             case 0: tykGlyphSetCode(b, i, 300 + i % 50); break;
             case 1: tykGlyphSetYPlacement(b, i, 64); break;
             case 2: tykGlyphSetExtentAfter(b, i, -tykGlyphTrailingSpace(b, i)); break;
             case 3: tykGlyphSetComponentCount(b, i, 2); break;
             case 4: tykGlyphSetLevel(b, i, 2); break;
             default: break;  // some stay as they are
             }
         },
         true},
        // The loop writes the glyph after a ligature with it: that glyph
        // must still end where a cluster starts for the line to stay a
        // plain run.
        {"the glyph after a ligature in one cluster with the glyph after it",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (i >= 2 && l[i - 2] && !l[i - 1] && i % 2)
                 tykGlyphSetClusterStart(b, i, 0);
         },
         true},
        {"a letter skipped now and then, and fixed spaces among the letters",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (!l[i] && i % 97 == 40)
                 tykGlyphSetKind(b, i, tykGlyphSkipped);
             else if (!l[i] && i % 13 == 6)
                 tykGlyphSetKind(b, i, tykGlyphFixedSpace);
         },
         true},
        // The most a glyph writes (a move, two edges, a word mark and a
        // wide index: seven bytes) on every glyph but the ligatures: lines
        // run short of room inside the loop's stretches, after ligatures too.
        {"every other glyph a wide index, kerned, its word mark turned over",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (!l[i])
                 tykGlyphSetCode(b, i, (tykGlyphCode(b, i) & ~0xFFFFu) | (228 + i % 28));
             tykGlyphSetAdvance(b, i, tykGlyphAdvance(b, i) + (i % 2 ? 29 : -31));
             tykGlyphSetExtentAfter(b, i, tykGlyphExtentAfter(b, i) + (i % 2 ? 900 : -40));
             tykGlyphSetWordBoundary(b, i, i % 2);
         },
         true},
        {"levels 0 and 2 by turns",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>&) { tykGlyphSetLevel(b, i, i / 7 % 2 * 2); },
         true},
        {"pens past the far limit before some ligatures",
         [](tykGlyphBuffer* b, std::uint32_t i, const std::vector<bool>& l) {
             if (i + 1 < l.size() && l[i + 1] && i % 4 == 0)
                 tykGlyphSetTrailingSpace(b, i, 0x20000000);
         },
         true},
        {"a glyph and its character deleted right after a ligature, the gap held open",
         [](tykGlyphBuffer*, std::uint32_t, const std::vector<bool>&) {}, true, 1},
        {"a glyph and its character deleted right before a ligature, the gap held open",
         [](tykGlyphBuffer*, std::uint32_t, const std::vector<bool>&) {}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shape(400);
        ASSERT_EQ(buffer->status, 0u);
        std::vector<std::uint32_t> at = ligatures();
        ASSERT_GT(at.size(), 20u) << "the font made no ligatures";
        std::vector<bool> isLigature(buffer->count + 1, false);
        for (std::uint32_t p : at)
            isLigature[p] = true;
        for (std::uint32_t i = 0; i < buffer->count; i++)
            c.edit(buffer, i, isLigature);
        const bool gap = c.gap != 0;
        if (gap) {
            // With the deleted glyph's characters taken off the indexes after
            // it, the glyphs on either side of the gap follow each other as
            // any others do.
            const std::uint32_t p = *std::lower_bound(at.begin(), at.end(), buffer->count / 3);
            const std::uint32_t gone = c.gap > 0 ? p + 1 : p - 1;
            const std::uint32_t characters =
                tykGlyphCharacterIndex(buffer, gone + 1) - tykGlyphCharacterIndex(buffer, gone);
            tykGlyphBufferHoldGap(buffer);
            tykGlyphBufferDelete(buffer, gone);
            ASSERT_GT(buffer->gapSize, 0u);
            for (std::uint32_t i = gone; i <= buffer->count; i++)
                tykGlyphSetCharacterIndex(buffer, i, tykGlyphCharacterIndex(buffer, i) - characters);
            at = ligatures();
        }
        ASSERT_EQ(buffer->status, 0u);
        const auto lines = ranges(at);
        const std::uint64_t settledBefore = tykGlyphLineSettledLigatures();
        const std::vector<std::int64_t> fast = encodeAll(lines, true);
        const std::uint64_t settled = tykGlyphLineSettledLigatures() - settledBefore;
        const std::vector<std::int64_t> general = encodeAll(lines, false);
        EXPECT_EQ(tykGlyphLineSettledLigatures() - settledBefore, settled) << "the general walk used the loop";
        if (gap) {
            EXPECT_GT(buffer->gapSize, 0u);  // encoding moved nothing
            tykGlyphBufferReleaseGap(buffer);
        }
        EXPECT_EQ(buffer->status, 0u);
        ASSERT_EQ(fast.size(), general.size());
        for (std::size_t i = 0; i < fast.size(); i++)
            ASSERT_EQ(fast[i], general[i]) << "word " << i;
        if (c.settles) {
            EXPECT_GT(settled, at.size()) << "the settled loop wrote no ligature";
        }
    }
}

// What the loop writes for a ligature plays back as its components: atoms
// that tile the glyph's extent from the pen, split where the font's carets
// (or even shares) put them, with the characters shared out in order.
TEST_F(SettledLigature, ComponentsTileTheLigatureAtItsCarets)
{
    shape(200);
    const std::vector<std::uint32_t> at = ligatures();
    ASSERT_GT(at.size(), 10u);
    std::uint32_t checked = 0, settled = 0;
    std::vector<std::uint32_t> codes;
    for (std::uint32_t p : at) {
        if (p < 3 || p + 3 > buffer->count)
            continue;
        const std::uint64_t before = tykGlyphLineSettledLigatures();
        tykGlyphLine* line = tykGlyphLineEncode(buffer, p - 3, p + 3, p + 3, 0, nullptr);
        ASSERT_NE(line, nullptr);
        settled += std::uint32_t(tykGlyphLineSettledLigatures() - before);
        if (std::find(codes.begin(), codes.end(), tykGlyphCode(buffer, p)) == codes.end())
            codes.push_back(tykGlyphCode(buffer, p));
        const test::LineRecords records = test::playLine(line);
        tykGlyphLineDestroy(buffer->memory, line);
        const std::uint32_t components = tykGlyphComponentCount(buffer, p);
        std::int64_t pen = 0;
        for (std::uint32_t i = p - 3; i < p; i++)
            pen += std::int64_t(tykGlyphLeadingSpace(buffer, i)) + tykGlyphAdvance(buffer, i) +
                   tykGlyphTrailingSpace(buffer, i);
        const std::int64_t right = pen + tykGlyphTrailingSpace(buffer, p) + tykGlyphExtentAfter(buffer, p);
        std::vector<std::int32_t> carets(components - 1);
        tykStatus st = 0;
        const bool own = tykFontLigatureCarets(&st, font, tykGlyphCode(buffer, p), carets.data(), components - 1) ==
                             std::int32_t(components - 1) &&
                         st == 0;
        // The atoms after the three before the ligature.
        std::vector<const std::int32_t*> atoms;
        for (std::size_t w = 0; w < records.words.size(); w += 9)
            if (records.words[w] == tykRunAtom)
                atoms.push_back(&records.words[w + 1]);
        ASSERT_EQ(atoms.size(), 6u + components - 1);
        const std::int64_t first = tykGlyphCharacterIndex(buffer, p);
        const std::int64_t characters = tykGlyphCharacterIndex(buffer, p + 1) - first;
        std::int64_t cut = pen;
        for (std::uint32_t c = 0; c < components; c++) {
            const std::int32_t* a = atoms[3 + c];
            EXPECT_EQ(a[0], cut) << "component " << c << " at " << p;
            std::int64_t next = right;
            if (c + 1 < components) {
                next = own ? pen + std::int64_t(carets[c]) * 12 * kPixel / tykFontUnitsPerEm(nullptr, font)
                           : pen + (right - pen) * (c + 1) / components;
                next = std::clamp(next, cut, right);
            }
            EXPECT_EQ(a[2], next) << "component " << c << " at " << p;
            EXPECT_EQ(a[1], (cut + next) / 2) << "component " << c << " at " << p;
            EXPECT_EQ(a[3], first + characters * c / components);
            EXPECT_EQ(a[4], first + characters * (c + 1) / components);
            cut = next;
        }
        checked++;
    }
    EXPECT_GT(checked, 10u);
    // A ligature glyph met for the first time takes the general walk, which
    // measures it; every later one is the settled loop's.
    EXPECT_EQ(settled + codes.size(), checked);
}

} // namespace
} // namespace tyk
