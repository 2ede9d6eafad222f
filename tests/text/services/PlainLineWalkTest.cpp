// Plain lines at level 0 are encoded in one walk that also sets their line
// levels and finds out whether they are plain runs. Whatever a line holds,
// the bytes, operands, status and line levels must be those of the usual
// route (levels set by a walk of their own, then the line written) and of
// the general walk; lines that are plain runs must take the one walk, and
// lines that are not must leave it without a trace.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/text/FontFixture.h"
#include "tests/text/services/LinesShared.h"
#include "tests/text/services/ShapedWords.h"
#include "text/services/fonts/tykLayout.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/tykLocale.h"

namespace tyk {
namespace {

using test::kPixel;

enum class Route { Fused, Usual, General };

struct Range {
    std::uint32_t first, contentEnd, lineEnd;
};

class PlainLineWalk : public test::FontFixture {
public:
    tykGlyphBuffer* buffer = nullptr;
    tykFont* font = nullptr;
    tykFont* twin = nullptr;  // the same font opened again: another font with the same metrics
    tykJustifier* justifier = nullptr;

protected:
    void SetUp() override
    {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        test::ByteVector bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty()) << "DejaVu Sans is missing";
        font = openFont(bytes);
        twin = openFont(bytes, 1);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(twin, nullptr);
        justifier = tykSpaceJustifierCreate(&memory, &status, tykFindLocale("en"));
    }
    void TearDown() override
    {
        use(Route::Fused);
        tykGlyphBufferDestroy(buffer);
        tykJustifierRelease(justifier);
        FontFixture::TearDown();
    }

    static void use(Route route)
    {
        tykLinesUseFlatPasses(route != Route::General);
        tykGlyphLineUseFusedWalk(route == Route::Fused);
    }

    // The benchmark's words (see shapeBenchmarkWords).
    void shape(std::size_t words)
    {
        tykGlyphBufferDestroy(buffer);
        buffer = test::shapeBenchmarkWords(&memory, &status, font, justifier, words);
        ASSERT_NE(buffer, nullptr);
    }


    // One line's encoding as a list of numbers: its bytes and operands
    // (fonts as which of the two they are), the status, and the line
    // levels of the glyphs of the buffer.
    std::vector<std::int64_t> encode(const Range& r, std::uint32_t paragraphLevel, bool* firstRoom = nullptr)
    {
        std::vector<std::int64_t> out;
        tykGlyphLine* line = tykGlyphLineEncode(buffer, r.first, r.contentEnd, r.lineEnd, paragraphLevel, nullptr);
        out.push_back(line != nullptr);
        out.push_back(std::int64_t(buffer->status));
        if (line) {
            // Both arrays still in the line's own block.
            if (firstRoom)
                *firstRoom = (line->flags & 3) == 3;
            out.push_back(line->opcodeCount);
            out.insert(out.end(), line->opcodes, line->opcodes + line->opcodeCount);
            out.push_back(line->operandCount);
            for (std::uint32_t i = 0; i < line->operandCount; i++) {
                const std::uintptr_t w = line->operands[i];
                out.push_back(w == reinterpret_cast<std::uintptr_t>(font)   ? -1
                              : w == reinterpret_cast<std::uintptr_t>(twin) ? -2
                                                                            : std::int64_t(w));
            }
            tykGlyphLineDestroy(buffer->memory, line);
        }
        for (std::uint32_t i = 0; i < buffer->count; i++)
            out.push_back(tykGlyphLineLevel(buffer, i));
        return out;
    }

    // Every line encoded by route, each after every line level is set to
    // stale (so that a level the walk leaves alone shows); taken: for each,
    // whether the walk wrote it, whether it was written as a plain run, and
    // whether it stayed in the room it was first given.
    struct Taken {
        bool walk, plainRun, firstRoom;
    };
    std::vector<std::vector<std::int64_t>> encodeAll(const std::vector<Range>& lines, std::uint32_t paragraphLevel,
                                                     Route route, std::uint32_t stale,
                                                     std::vector<Taken>* taken = nullptr)
    {
        use(route);
        std::vector<std::vector<std::int64_t>> out;
        for (const Range& r : lines) {
            for (std::uint32_t i = 0; i < buffer->count; i++)
                tykGlyphSetLineLevel(buffer, i, stale);
            const std::uint64_t fused = tykGlyphLineFusedLines(), plain = tykLinesPlainRunEncoded();
            bool firstRoom = false;
            out.push_back(encode(r, paragraphLevel, &firstRoom));
            if (taken)
                taken->push_back({tykGlyphLineFusedLines() != fused, tykLinesPlainRunEncoded() != plain, firstRoom});
            buffer->status = 0;
        }
        use(Route::Fused);
        return out;
    }
};

// Lines starting at every glyph near p and ending at every glyph near it,
// with and without trailing whitespace, and runs of a few lengths over the
// whole paragraph.
std::vector<Range> linesAround(std::uint32_t p, std::uint32_t n)
{
    std::vector<Range> out;
    for (std::uint32_t before = 0; before <= 4; before++)
        for (std::uint32_t after = 0; after <= 4; after++) {
            if (p < before || p + after >= n)
                continue;
            const std::uint32_t first = p - before, end = p + after + 1;
            out.push_back({first, end, end});
            out.push_back({first, first + (end - first) / 2, end});
        }
    for (std::uint32_t length : {1u, 7u, 61u})
        for (std::uint32_t first = 0; first + length <= n; first += length)
            out.push_back({first, first + length, first + length});
    out.push_back({0, n, n});
    return out;
}

// The glyphs from begin to end given one of count indexes from first on,
// in turn, each going at its font's advance.
void reindexGlyphs(PlainLineWalk* t, std::uint32_t begin, std::uint32_t end, std::uint32_t first, std::uint32_t count)
{
    for (std::uint32_t i = begin; i < end; i++) {
        const std::uint32_t glyph = first + i % count;
        std::int32_t offset = 0, advance = 0;
        tykGlyphLineMetrics(t->font, glyph, tykGlyphFontSize(t->buffer, i), 0, &offset, &advance);
        tykGlyphSetCode(t->buffer, i, (tykGlyphCode(t->buffer, i) & ~0xFFFFu) | glyph);
        tykGlyphSetAdvance(t->buffer, i, advance);
        tykGlyphSetExtentAfter(t->buffer, i, advance);
    }
}

TEST_F(PlainLineWalk, GivesTheUsualRoutesBytesAndLevels)
{
    // Edit: what is done to the glyph at the case's place p (and, for some,
    // to every glyph); plain: whether the lines over p stay plain runs.
    using Edit = void (*)(PlainLineWalk*, std::uint32_t p);
    struct Case {
        const char* name;
        Edit edit;
        bool plain;
        std::uint32_t paragraphLevel = 0;
        // The edit puts glyphs above level 0: 1, the one at p; 2, every one.
        int levelled = 0;
        bool atLigature = false;  // p is the first ligature from a third of the way in
    };
    const Case cases[] = {
        {"as shaped", [](PlainLineWalk*, std::uint32_t) {}, true},
        {"kerned (a pen move)",
         [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetAdvance(t->buffer, p, tykGlyphAdvance(t->buffer, p) + 37); },
         true},
        // Every atom then needs its move and edges written, one after
        // another, until the operands run out of their first room.
        {"every glyph kerned",
         [](PlainLineWalk* t, std::uint32_t) {
             for (std::uint32_t i = 0; i < t->buffer->count; i++)
                 tykGlyphSetAdvance(t->buffer, i, tykGlyphAdvance(t->buffer, i) + 37 + std::int32_t(i % 3));
         },
         true},
        // The decoder, moving the pen to the next atom, puts this atom's right
        // edge halfway from its glyph's advance to the pen (rounded down),
        // which is where the extent ends: nothing more to write for it.
        {"kerned by an odd amount, the extent halfway",
         [](PlainLineWalk* t, std::uint32_t p) {
             tykGlyphSetAdvance(t->buffer, p, tykGlyphAdvance(t->buffer, p) + 37);
             tykGlyphSetExtentAfter(t->buffer, p, tykGlyphExtentAfter(t->buffer, p) + 18);
         },
         true},
        {"every glyph so",
         [](PlainLineWalk* t, std::uint32_t) {
             for (std::uint32_t i = 0; i < t->buffer->count; i++) {
                 const std::int32_t k = 2 * std::int32_t(i % 5) + 1;
                 tykGlyphSetAdvance(t->buffer, i, tykGlyphAdvance(t->buffer, i) + k);
                 tykGlyphSetExtentAfter(t->buffer, i, tykGlyphExtentAfter(t->buffer, i) + k / 2);
             }
         },
         true},
        // Each glyph three bytes and no operand, at its font's advance: long
        // lines outgrow the bytes of their first room before the operands.
        {"every glyph a wide index",
         [](PlainLineWalk* t, std::uint32_t) { reindexGlyphs(t, 0, t->buffer->count, 228, 28); }, true},
        // An index past the memo's slots (kept in its table of wide glyphs)
        // and its high byte not 0, on the shared record: the settled loops
        // leave such a glyph to the general walk, but a line led by it
        // writes it first and the glyphs after it in the loops.
        {"an index past the memo's slots",
         [](PlainLineWalk* t, std::uint32_t p) { reindexGlyphs(t, p, p + 1, 300, 1); }, true},
        // Font advances beyond what the settled loops take (a few glyphs
        // then take the pen past their bound too).
        {"every glyph at a huge size",
         [](PlainLineWalk* t, std::uint32_t) {
             for (std::uint32_t i = 0; i < t->buffer->count; i++) {
                 std::int32_t offset = 0, advance = 0;
                 const std::uint32_t glyph = tykGlyphCode(t->buffer, i) & 0xFFFF;
                 tykGlyphSetFontSize(t->buffer, i, 100000 * kPixel);
                 tykGlyphLineMetrics(t->font, glyph, 100000 * kPixel, 0, &offset, &advance);
                 tykGlyphSetAdvance(t->buffer, i, advance);
                 tykGlyphSetExtentAfter(t->buffer, i, advance);
             }
         },
         true},
        // A line's first glyph writes the state it is in from the decoder's
        // start: these then take opcodes of their own on every line.
        {"every glyph in another colour and render mode",
         [](PlainLineWalk* t, std::uint32_t) {
             for (std::uint32_t i = 0; i < t->buffer->count; i++) {
                 tykGlyphSetColour(t->buffer, i, 0x336699);
                 tykGlyphSetRenderMode(t->buffer, i, 2);
             }
         },
         true},
        // An atom without width is held and placed by the ones after it:
        // the line is then written by the general writer, as is one that
        // starts there.
        {"no width", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetExtentAfter(t->buffer, p, 0); }, false},
        {"space added after it",
         [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetTrailingSpace(t->buffer, p, 300); }, true},
        {"wider extent", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetExtentAfter(t->buffer, p, 9000); }, true},
        // The pen moved to just short of where positions wrap in 32 bits,
        // so that the glyphs after p cross it, and moved back.
        {"moved far along",
         [](PlainLineWalk* t, std::uint32_t p) {
             const std::int32_t far = INT32_MAX - 3 * tykGlyphAdvance(t->buffer, p) / 2;
             tykGlyphSetAdvance(t->buffer, p, far);
             tykGlyphSetExtentAfter(t->buffer, p, far);
         },
         true},
        // The pen taken to just short of where the settled loops stop
        // taking glyphs (2^30), then an extent reaching past it: the edges
        // and middles they write for the atoms after p lie in [2^30, 2^31).
        {"edges just within the settled loops' bounds",
         [](PlainLineWalk* t, std::uint32_t p) {
             constexpr std::int32_t kFar = 1 << 30, kShort = 1 << 22;
             tykGlyphSetAdvance(t->buffer, p, kFar - kShort);
             tykGlyphSetExtentAfter(t->buffer, p, kFar - kShort);
             tykGlyphSetExtentAfter(t->buffer, p + 1, kFar - 1);
         },
         true},
        {"moved back before the line",
         [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetAdvance(t->buffer, p, -200000); }, true},
        {"word marks turned over",
         [](PlainLineWalk* t, std::uint32_t p) {
             t->buffer->aux[p].index ^= tykAuxWordBoundary;
             t->buffer->aux[p + 1].index ^= tykAuxWordBoundary;
         },
         true},
        // Marks on two boundaries, off on the next two, and so on: the lines
        // start at each pair of marks a line's first two boundaries can
        // have (the first atom's start-of-word mark and the next glyph's
        // end-of-word mark, written in different places).
        {"word marks in every pair at line starts",
         [](PlainLineWalk* t, std::uint32_t) {
             for (std::uint32_t i = 0; i <= t->buffer->count; i++)
                 t->buffer->aux[i].index =
                     (t->buffer->aux[i].index & ~std::uint32_t(tykAuxWordBoundary)) | (i % 4 < 2 ? tykAuxWordBoundary : 0u);
         },
         true},
        {"two characters to a glyph",
         [](PlainLineWalk* t, std::uint32_t p) {
             for (std::uint32_t i = p + 1; i <= t->buffer->count; i++)
                 tykGlyphSetCharacterIndex(t->buffer, i, tykGlyphCharacterIndex(t->buffer, i) + 1);
         },
         true},
        {"a fixed space", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetKind(t->buffer, p, tykGlyphFixedSpace); },
         true},
        {"a right-to-left glyph", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetLevel(t->buffer, p, 1); }, false,
         0, 1},
        {"an even level above 0", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetLevel(t->buffer, p, 2); },
         false, 0, 1},
        {"every glyph at level 2",
         [](PlainLineWalk* t, std::uint32_t) {
             for (std::uint32_t i = 0; i < t->buffer->count; i++)
                 tykGlyphSetLevel(t->buffer, i, 2);
         },
         false, 0, 2},
        {"another colour", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetColour(t->buffer, p, 0xFF0000); },
         false},
        {"another render mode", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetRenderMode(t->buffer, p, 1); },
         false},
        {"another size",
         [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetFontSize(t->buffer, p, 13 * kPixel); }, false},
        {"another font with the same metrics",
         [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetFont(t->buffer, p, t->twin); }, false},
        {"invisible", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetInvisible(t->buffer, p, 1); }, false},
        {"turned upright", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetRotation(t->buffer, p, 2); }, false},
        {"skipped", [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetKind(t->buffer, p, tykGlyphSkipped); }, false},
        {"inside the cluster before it",
         [](PlainLineWalk* t, std::uint32_t p) { t->buffer->aux[p].index &= ~tykAuxClusterStart; }, false},
        {"the glyph after a ligature inside its cluster",
         [](PlainLineWalk* t, std::uint32_t p) { t->buffer->aux[p + 1].index &= ~tykAuxClusterStart; }, false, 0, 0,
         true},
        {"a ligature kerned",
         [](PlainLineWalk* t, std::uint32_t p) { tykGlyphSetAdvance(t->buffer, p, tykGlyphAdvance(t->buffer, p) - 50); },
         true, 0, 0, true},
        {"a right-to-left paragraph", [](PlainLineWalk*, std::uint32_t) {}, false, 1},
        {"an even paragraph level above 0", [](PlainLineWalk*, std::uint32_t) {}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shape(60);
        ASSERT_EQ(buffer->status, 0u);
        const std::uint32_t n = buffer->count;
        std::uint32_t p = n / 3;
        if (c.atLigature) {
            while (p + 2 < n && tykGlyphComponentCount(buffer, p) < 2)
                p++;
            ASSERT_GE(tykGlyphComponentCount(buffer, p), 2u) << "the font made no ligature";
        }
        c.edit(this, p);
        const std::vector<Range> lines = linesAround(p, n);
        for (std::uint32_t stale : {0u, 5u}) {
            std::vector<Taken> fusedTaken, usualTaken, generalTaken;
            const auto fused = encodeAll(lines, c.paragraphLevel, Route::Fused, stale, &fusedTaken);
            const auto usual = encodeAll(lines, c.paragraphLevel, Route::Usual, stale, &usualTaken);
            const auto general = encodeAll(lines, c.paragraphLevel, Route::General, stale, &generalTaken);
            ASSERT_EQ(fused.size(), lines.size());
            std::uint32_t walked = 0, plainRuns = 0, notPlainOverEdit = 0;
            for (std::size_t k = 0; k < lines.size(); k++) {
                const Range& r = lines[k];
                SCOPED_TRACE(testing::Message() << "stale levels " << stale << ", line [" << r.first << ", "
                                                << r.contentEnd << ", " << r.lineEnd << ")");
                EXPECT_EQ(fused[k], usual[k]);
                EXPECT_EQ(fused[k], general[k]);
                // The walk writes exactly the lines the usual route writes
                // as plain runs at level 0 in their first room, and no other
                // route takes it.
                const bool overEdit = r.first <= p && p < r.lineEnd;
                // (The walk asks it of the trailing whitespace too, which the
                // line sets to the paragraph's level whatever it was.)
                const bool levelZero = c.paragraphLevel == 0 && c.levelled != 2 && !(c.levelled == 1 && overEdit);
                const Taken& u = usualTaken[k];
                EXPECT_EQ(fusedTaken[k].walk, u.plainRun && u.firstRoom && levelZero);
                EXPECT_EQ(fusedTaken[k].plainRun, u.plainRun);
                EXPECT_FALSE(u.walk || generalTaken[k].walk || generalTaken[k].plainRun);
                walked += fusedTaken[k].walk;
                plainRuns += u.plainRun;
                notPlainOverEdit += overEdit && !u.plainRun;
            }
            // The cases do what they say: a plain case's lines are all
            // plain runs, and most walked; another case's edit keeps some
            // line over it from being one (or, for levels, from the walk).
            // (Where every glyph or the paragraph is above level 0, none is
            // walked.)
            const bool noneAtZero = c.levelled == 2 || c.paragraphLevel != 0;
            EXPECT_EQ(walked > lines.size() / 2, !noneAtZero) << walked << " walked";
            if (c.plain) {
                EXPECT_EQ(plainRuns, lines.size());
            } else if (c.levelled == 0 && c.paragraphLevel == 0) {
                EXPECT_GT(notPlainOverEdit, 0u);
            }
        }
    }
}

// A line the walk leaves (not a plain run, or needing more room than a line
// first has) asks the memory for what the usual route asks, in its order:
// a request made to fail fails the same way on both.
TEST_F(PlainLineWalk, AsksForMemoryAsTheUsualRouteDoes)
{
    struct Case {
        const char* name;
        void (*edit)(tykGlyphBuffer*);
    };
    const Case cases[] = {
        {"plain", [](tykGlyphBuffer*) {}},
        {"every glyph in a colour of its own (the line outgrows its first room)",
         [](tykGlyphBuffer* b) {
             for (std::uint32_t i = 0; i < b->count; i++)
                 tykGlyphSetColour(b, i, 0x100 + i);
         }},
        {"one glyph right to left", [](tykGlyphBuffer* b) { tykGlyphSetLevel(b, b->count / 2, 1); }},
        {"every glyph moved", [](tykGlyphBuffer* b) {
             for (std::uint32_t i = 0; i < b->count; i++)
                 tykGlyphSetAdvance(b, i, tykGlyphAdvance(b, i) + 3 * (i % 2 ? 1 : -1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shape(40);
        c.edit(buffer);
        const Range whole{0, buffer->count, buffer->count};
        for (std::size_t fail = 1; fail <= 4; fail++) {
            SCOPED_TRACE(testing::Message() << "request " << fail << " fails");
            // (The general walk grows its arrays at other points, so what a
            // failed request leaves differs there.)
            std::vector<std::int64_t> results[2];
            std::size_t requests[2];
            for (Route route : {Route::Fused, Route::Usual}) {
                use(route);
                const std::size_t before = memory.requests;
                memory.failAfter(fail);
                results[int(route)] = encode(whole, 0);
                memory.neverFail();
                requests[int(route)] = memory.requests - before;
                buffer->status = 0;
            }
            use(Route::Fused);
            EXPECT_EQ(results[0], results[1]);
            EXPECT_EQ(requests[0], requests[1]);
        }
    }
}

// An open gap keeps a line off the walk; a very long plain line (beyond a
// line's own block) too, and both give the usual route's bytes. A
// paragraph of twenty thousand words is encoded line by line within
// time on the walk.
TEST_F(PlainLineWalk, GapsAndLongLinesTakeTheUsualRoute)
{
    shape(400);
    const std::uint32_t n = buffer->count;
    tykGlyphBufferHoldGap(buffer);
    const std::uint32_t characters = tykGlyphCharacterIndex(buffer, 101) - tykGlyphCharacterIndex(buffer, 100);
    tykGlyphBufferDelete(buffer, 100);
    ASSERT_GT(buffer->gapSize, 0u);
    for (std::uint32_t i = 100; i <= buffer->count; i++)
        tykGlyphSetCharacterIndex(buffer, i, tykGlyphCharacterIndex(buffer, i) - characters);
    const std::vector<Range> lines = linesAround(100, buffer->count);
    const std::uint64_t fusedBefore = tykGlyphLineFusedLines();
    const auto fused = encodeAll(lines, 0, Route::Fused, 3);
    EXPECT_EQ(tykGlyphLineFusedLines(), fusedBefore);
    const auto general = encodeAll(lines, 0, Route::General, 3);
    EXPECT_EQ(fused, general);
    tykGlyphBufferReleaseGap(buffer);
    ASSERT_EQ(buffer->count, n - 1);

    shape(20000);
    ASSERT_EQ(buffer->status, 0u);
    const Range whole{0, buffer->count, buffer->count};
    const std::uint64_t before = tykGlyphLineFusedLines();
    const auto longFused = encode(whole, 0);
    EXPECT_EQ(tykGlyphLineFusedLines(), before) << "a line beyond its own block took the walk";
    use(Route::Usual);
    EXPECT_EQ(longFused, encode(whole, 0));
    use(Route::Fused);

    // 60-glyph lines over the whole paragraph.
    const double start = testsupport::threadCpuSeconds();
    std::uint64_t lineCount = 0;
    for (std::uint32_t first = 0; first < buffer->count; first += 60, lineCount++) {
        const std::uint32_t end = std::min(buffer->count, first + 60);
        tykGlyphLine* line = tykGlyphLineEncode(buffer, first, end, end, 0, nullptr);
        ASSERT_NE(line, nullptr);
        tykGlyphLineDestroy(buffer->memory, line);
    }
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_EQ(tykGlyphLineFusedLines() - before, lineCount);
    EXPECT_LT(seconds, 2.0 * testsupport::kSanitizerSlowdown) << lineCount << " lines";
}

} // namespace
} // namespace tyk
