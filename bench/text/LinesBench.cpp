// Line composition and the encoded glyph line. Composing a 5,000-word
// paragraph (shaped once on DejaVu Sans at 12 px) into 240-pixel lines with
// the space justifier in mode 1 and encoding every line, against what a
// client would otherwise write: ICU's line break iterator over the same text
// with a first-fit sum of the same advances. Both count the break analysis:
// ICU's iterator runs its rules over the text, so ours assigns the break
// classes of the same paragraph (a copy of its characters before shaping,
// as classes are found on characters) inside the timed loop too; the three
// parts of that loop are also timed apart. Then playing back 1,000 encoded
// lines against walking a plain vector of positioned glyphs. A missing face
// or ICU is skipped with a message.

#include <benchmark/benchmark.h>

#include "bench/text/BenchHeap.h"
#include "tests/text/services/LinesShared.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if ZINTH_BENCH_HAVE_ICU
#include <unicode/ubrk.h>
#endif

#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

namespace {

using namespace tyk;
using tyk::bench::Heap;

// Lengths here are 32-bit fixed point with 11 fractional bits, so 240 pixels become 240 * 2048 =
// 491520. Font sizes and tab positions use the same shift.
constexpr std::int32_t kWidth = 240 << 11;

// Gives back an empty vector when the file can't be opened: the failed stream yields no
// characters. The Shaped constructor relies on this to notice a missing face.
std::vector<std::uint8_t> readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One shaped paragraph, reused by every case.
struct Shaped {
    // Declared first so that it is destroyed last. The font source, font, buffers and justifier
    // are created with it, and encoded lines are freed through it.
    Heap heap;
    tykStatus status = 0;
    // Kept as a member so that the font data stays in memory for as long as the source and font
    // created from it.
    std::vector<std::uint8_t> bytes;
    tykFontSource* source = nullptr;
    tykFont* font = nullptr;
    tykGlyphBuffer* buffer = nullptr;
    tykGlyphBuffer* characters = nullptr;  // the paragraph before shaping, where break classes are assigned
    tykJustifier* justifier = nullptr;
    std::u16string text;
    // Indexed by position in text, not by glyph. A unit at which no glyph's cluster starts holds
    // 0, so summing a range of units gives the width of that range.
    std::vector<std::int32_t> unitAdvance;  // advance of the cluster starting at each UTF-16 unit
    // Set only at the end of the constructor, once both buffers report status 0. Each early return
    // leaves it false, and the cases check it before they touch the buffers.
    bool ok = false;

    Shaped()
    {
        bytes = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (bytes.empty())
            return;
        source = tykMemorySourceCreate(&heap, &status, bytes.data(), std::uint32_t(bytes.size()), 0, nullptr);
        font = source ? tykFontCreateUnstyled(&heap, &status, source, 0) : nullptr;
        buffer = tykGlyphBufferCreate(&heap, &status);
        characters = tykGlyphBufferCreate(&heap, &status);
        justifier = tykSpaceJustifierCreate(&heap, &status, tykFindLocale("en"));
        if (!font || !buffer || !characters || !justifier)
            return;
        text = tyk::test::benchmarkParagraph(5000);
        // Both buffers get the same text, font, size, locale and analysis. Only buffer is shaped
        // further down; characters stays one entry per character, so break classes can be assigned
        // to it again and again.
        for (tykGlyphBuffer* b : {buffer, characters}) {
            tykGlyphBufferAppendText(b, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
            for (std::uint32_t i = 0; i < b->count; i++) {
                tykGlyphSetFont(b, i, font);
                tykGlyphSetFontSize(b, i, 12 << 11);
                tykGlyphSetLocale(b, i, tykFindLocale("en"));
            }
            tykAnalyseParagraph(b, 0, b->count, 0);
        }
        // Has to come before shaping, which replaces the characters in this buffer with glyphs.
        // The justifier is the one later handed to tykLineCompose.
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
        tykShapeParagraph(buffer, 0, buffer->count, nullptr, 0);
        // The extra entry keeps an index equal to text.size() in range.
        unitAdvance.assign(text.size() + 1, 0);
        // Adds rather than assigns because several glyphs can share one character index: two
        // glyphs at index 7 with advances 5 and 3 leave 8 in unitAdvance[7].
        for (std::uint32_t i = 0; i < buffer->count; i++)
            unitAdvance[tykGlyphCharacterIndex(buffer, i)] += tykGlyphAdvance(buffer, i);
        ok = buffer->status == 0 && characters->status == 0;
    }
    // Releases in the reverse order of creation: what uses the font goes before the font, and the
    // font before its source. The heap and the font bytes are members, so they outlive this body.
    ~Shaped()
    {
        tykJustifierRelease(justifier);
        tykGlyphBufferDestroy(characters);
        tykGlyphBufferDestroy(buffer);
        if (font)
            tykFontDestroy(font);
        if (source)
            source->destroy(source);
    }
};

Shaped& shaped()
{
    // Built on the first call, not at program start, so the dump object's constructor can use it
    // during static initialization and a run that needs no paragraph doesn't pay for it.
    static Shaped s;
    return s;
}

// The shaped paragraph, or nothing with the case skipped when the face is missing.
Shaped* shapedOrSkip(benchmark::State& state)
{
    Shaped& s = shaped();
    if (!s.ok) {
        state.SkipWithError("DejaVu Sans is not installed");
        return nullptr;
    }
    return &s;
}

void BM_ComposeAndEncodeOurs(benchmark::State& state)
{
    // The first call builds and shapes the paragraph. It stands before the timed loop, so that
    // cost is not measured.
    Shaped* shapedParagraph = shapedOrSkip(state);
    if (!shapedParagraph)
        return;
    Shaped& s = *shapedParagraph;
    std::size_t lines = 0;
    std::uint64_t opcodes = 0, operands = 0;
    // The counter runs on across calls, so the value at entry is subtracted later to leave only
    // the runs encoded by this call.
    const std::uint64_t plainBefore = tykLinesPlainRunEncoded();
    for (auto _ : state) {
        // Reset in each iteration, so that after the loop these totals describe a single pass over
        // the paragraph however many iterations ran.
        lines = 0;
        opcodes = operands = 0;
        tykAssignBreakClasses(s.characters, 0, s.characters->count, s.justifier);
        for (std::uint32_t first = 0; first < s.buffer->count;) {
            tykLineResult r{};
            tykLineCompose(s.buffer, first, s.buffer->count, 0, kWidth, 1, s.justifier, nullptr, nullptr, nullptr, &r);
            // Composition comes first because it supplies contentEnd and lineEnd and leaves the
            // line's spacing in the buffer, from which the line is encoded.
            tykGlyphLine* line = tykGlyphLineEncode(s.buffer, first, r.contentEnd, r.lineEnd, 0, nullptr);
            if (line) {
                opcodes += line->opcodeCount;
                operands += line->operandCount;
            }
            tykGlyphLineDestroy(&s.heap, line);
            lines++;
            // A line that takes no glyphs would be composed again forever, so the pass stops
            // there.
            if (r.lineEnd <= first)
                break;
            first = r.lineEnd;
        }
    }
    state.counters["lines"] = double(lines);
    // The difference covers all iterations while lines covers one pass, hence both divisions. For
    // example, a rise of 12,000 over 40 iterations of 300 lines gives 1 run per line.
    state.counters["plain runs/line"] = double(tykLinesPlainRunEncoded() - plainBefore) / double(lines) /
                                        double(state.iterations());
    state.counters["opcodes/glyph"] = double(opcodes) / s.buffer->count;
    state.counters["operands/glyph"] = double(operands) / s.buffer->count;
}

// Greedy filling: walk the break opportunities, add up the advances between them, and end the line
// at the last opportunity that fitted. The advances come from the shaped paragraph, so no shaping
// is timed here.
void BM_ComposeIcuFirstFit(benchmark::State& state)
{
#if ZINTH_BENCH_HAVE_ICU
    Shaped* shapedParagraph = shapedOrSkip(state);
    if (!shapedParagraph)
        return;
    Shaped& s = *shapedParagraph;
    std::size_t lines = 0;
    std::vector<std::int32_t> ends;
    for (auto _ : state) {
        UErrorCode error = U_ZERO_ERROR;
        // Opened and closed inside the timed loop, so the cost of setting up the iterator counts
        // as part of the break analysis.
        UBreakIterator* it = ubrk_open(UBRK_LINE, "en", reinterpret_cast<const UChar*>(s.text.data()),
                                       std::int32_t(s.text.size()), &error);
        // Clearing keeps the capacity, so later iterations don't pay for growing the vector.
        ends.clear();
        std::int64_t width = 0;
        std::int32_t lineStart = 0, lastFit = 0;
        // Each step handles the text from one break opportunity to the next, the half-open range
        // from at to next.
        for (std::int32_t at = ubrk_first(it), next = ubrk_next(it); next != UBRK_DONE;
             at = next, next = ubrk_next(it)) {
            std::int64_t segment = 0, trailing = 0;
            for (std::int32_t u = at; u < next; u++) {
                segment += s.unitAdvance[std::size_t(u)];
                // Width of the spaces that end the segment; any other character sets it back to 0.
                // A segment with advances 10, 10, 10 and a final space of 4 gives segment 34 and
                // trailing 4.
                trailing = s.text[std::size_t(u)] == u' ' ? trailing + s.unitAdvance[std::size_t(u)] : 0;
            }
            // Trailing spaces may hang past the edge. In pixels, with 230 used, a segment of 14
            // ending in a space of 4 gives 240, which still fits, and width becomes 244. A next
            // segment of 30 with the same space gives 270 and starts a new line. The second
            // condition stops a segment wider than the whole line from producing an empty line
            // before it.
            if (width + segment - trailing > kWidth && lastFit > lineStart) {
                ends.push_back(lastFit);
                lineStart = lastFit;
                width = 0;
            }
            // Runs after a break too, so the segment that didn't fit becomes the first one of the
            // new line. The full segment is added, since its spaces count once more text follows
            // them.
            width += segment;
            lastFit = next;
        }
        // The loop records a line end only when a later segment overflows, so the last line has to
        // be added here.
        ends.push_back(std::int32_t(s.text.size()));
        ubrk_close(it);
        lines = ends.size();
        benchmark::DoNotOptimize(ends.data());
    }
    state.counters["lines"] = double(lines);
#else
    state.SkipWithError("ICU is not installed");
#endif
}

// 1,000 encoded lines, and the same glyphs as a positioned vector.
struct Played {
    // Owned by this struct and freed in its destructor.
    std::vector<tykGlyphLine*> lines;
    struct Glyph {
        tykFont* font;
        std::uint32_t index;
        std::int32_t x, y;
    };
    std::vector<std::vector<Glyph>> plain;

    Played()
    {
        Shaped& s = shaped();
        if (!s.ok)
            return;
        // The paragraph is composed from its start as often as needed to reach 1,000 lines. The
        // inner loop checks the count too, so the last pass may stop partway through the
        // paragraph.
        while (lines.size() < 1000) {
            for (std::uint32_t first = 0; first < s.buffer->count && lines.size() < 1000;) {
                tykLineResult r{};
                tykLineCompose(s.buffer, first, s.buffer->count, 0, kWidth, 1, s.justifier, nullptr, nullptr, nullptr,
                               &r);
                lines.push_back(tykGlyphLineEncode(s.buffer, first, r.contentEnd, r.lineEnd, 0, nullptr));
                std::vector<Glyph> row;
                std::int32_t x = 0;
                // Reads the spacing that the composition just above left in the buffer, so it must
                // run before the buffer is composed again. It goes to lineEnd, which takes in
                // glyphs after contentEnd.
                for (std::uint32_t i = first; i < r.lineEnd; i++) {
                    // x is the pen position: leading space moves it before the glyph is placed,
                    // advance and trailing space after. With leading 2, advance 8 and trailing 1,
                    // a glyph starting from pen 0 sits at 2 and the next starts from 11.
                    x += tykGlyphLeadingSpace(s.buffer, i);
                    row.push_back({tykGlyphFont(s.buffer, i), tykGlyphCode(s.buffer, i), x, 0});
                    x += tykGlyphAdvance(s.buffer, i) + tykGlyphTrailingSpace(s.buffer, i);
                }
                plain.push_back(std::move(row));
                first = r.lineEnd;
            }
        }
    }
    ~Played()
    {
        // The heap is still alive here: the constructor called shaped(), so that static was
        // finished first and is destroyed after this one.
        for (tykGlyphLine* l : lines)
            tykGlyphLineDestroy(&shaped().heap, l);
    }
};

Played& played()
{
    static Played p;
    return p;
}

struct Sum : tykGlyphLineCallbacks {
    std::int64_t total = 0;
    Sum()
    {
        // A lambda without captures converts to the plain function pointer the callback table
        // needs, so the running total is reached by casting self back to Sum.
        glyph = [](tykGlyphLineCallbacks* self, tykFont*, std::uint32_t g, std::int32_t, std::uint32_t, std::uint32_t,
                   std::int32_t x, std::int32_t y, std::int32_t) {
            static_cast<Sum*>(self)->total += x + y + std::int32_t(g);
            return 0;
        };
        graphic = nullptr;
        group = nullptr;
        atom = nullptr;
    }
};

void BM_PlayBackOurs(benchmark::State& state)
{
    // The first call composes and encodes the 1,000 lines, outside the timed loop. An unusable
    // paragraph leaves the list empty, which is what the check below looks for.
    Played& p = played();
    if (p.lines.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    for (auto _ : state) {
        Sum sum;
        for (tykGlyphLine* l : p.lines)
            tykGlyphLinePlay(l, &sum);
        benchmark::DoNotOptimize(sum.total);
    }
}

void BM_PlayBackPlainVector(benchmark::State& state)
{
    Played& p = played();
    if (p.lines.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    for (auto _ : state) {
        std::int64_t total = 0;
        for (const auto& row : p.plain)
            for (const auto& g : row) {
                // Forces the font pointer to be loaded for each glyph, as the playback callback is
                // handed it too. Without this the compiler could drop the read and the loop would
                // do less work.
                benchmark::DoNotOptimize(g.font);
                total += g.x + g.y + std::int32_t(g.index);
            }
        benchmark::DoNotOptimize(total);
    }
}

// ZINTH_TYK_LINES_DUMP=path writes every composed and encoded line of the
// benchmark paragraph and of a few varied ones (right-to-left runs, tab
// stops of every alignment, letter spacing, French spaces, the East Asian
// justifier) at several widths and modes to path and exits: two builds'
// files compare byte for byte when a speed change keeps the results. Font
// operands are written as 1 so that the files do not depend on where the
// font was allocated.
struct DumpTabs : tykTabStopSource {
    // Counts calls to find, so the answers depend on how often and in which order stops are asked
    // for. Files compare equal only if the composition asks in the same sequence.
    std::int32_t step = 0;
    DumpTabs()
    {
        find = [](tykTabStopSource* self, std::int32_t current, tykTabStop* out) {
            auto* t = static_cast<DumpTabs*>(self);
            t->step++;
            // The next multiple of 60 pixels strictly past current: from 75 pixels the stop is at
            // 120, and from exactly 60 it is also at 120.
            out->position = (current / (60 << 11) + 1) * (60 << 11);
            // Cycles through 1, 2, 3, 4, 0 on successive calls.
            out->alignment = std::uint32_t(t->step % 5);
            out->token = ".";
            out->tokenLength = 1;
            // Each seventh call returns 0, so the dump covers that answer as well.
            return int(t->step % 7 != 0);
        };
    }
};

struct DumpDots : tykDecimalTokenMatcher {
    // Must be set before the first match and must outlive the matcher, which reads through it.
    const std::u16string* text = nullptr;
    DumpDots()
    {
        // Looks only at the character at index and ignores the token it is given. An index past
        // the end of the text is no match.
        matches = [](tykDecimalTokenMatcher* self, std::uint32_t index, const void*, std::uint32_t) {
            const std::u16string& t = *static_cast<DumpDots*>(self)->text;
            return int(index < t.size() && t[index] == u'.');
        };
    }
};

struct DumpLines {
    std::FILE* out = nullptr;
    // Each value takes eight bytes whatever its type. Signed values are cast to 32 bits unsigned
    // by the callers, so -1 is written as 0xFFFFFFFF with zeros above it.
    void word(std::uint64_t v) { std::fwrite(&v, sizeof v, 1, out); }

    void lines(tykGlyphBuffer* buffer, tykJustifier* justifier, tykFont* font, std::uint32_t baseLevel,
               tykTabStopSource* tabs, tykDecimalTokenMatcher* dots)
    {
        // From no room at all up to the largest 32-bit value, so the extremes of line filling are
        // covered beside ordinary widths.
        const std::int32_t widths[] = {0, 37 << 11, 100 << 11, kWidth, 1000 << 11, 0x7fffffff};
        // Three modes by six widths make 18 passes over the same buffer. The justifier is left in
        // mode 2 afterwards.
        for (std::uint32_t mode = 0; mode < 3; mode++)
            for (std::int32_t width : widths) {
                tykJustifierSetMode(justifier, mode);
                for (std::uint32_t first = 0; first < buffer->count;) {
                    tykLineResult r{};
                    tykLineCompose(buffer, first, buffer->count, baseLevel, width, 1, justifier, tabs, dots, nullptr,
                                   &r);
                    word(first), word(r.contentEnd), word(r.lineEnd), word(std::uint32_t(r.naturalWidth));
                    word(std::uint32_t(r.finalWidth)), word(r.tabFound), word(r.alternativeApplied);
                    // The values are read straight after composing this line and before the next
                    // one, for each glyph up to lineEnd.
                    for (std::uint32_t i = first; i < r.lineEnd; i++) {
                        word(std::uint32_t(tykGlyphLeadingSpace(buffer, i)));
                        word(std::uint32_t(tykGlyphTrailingSpace(buffer, i)));
                        word(std::uint32_t(tykGlyphAdvance(buffer, i)));
                        word(tykGlyphLineEnd(buffer, i));
                        word(tykGlyphLineLevel(buffer, i));
                    }
                    tykGlyphLine* line =
                        tykGlyphLineEncode(buffer, first, r.contentEnd, r.lineEnd, baseLevel, nullptr);
                    // A line that could not be encoded adds nothing here. Otherwise each array
                    // follows its own count, so the file can be read back in step.
                    if (line) {
                        word(line->opcodeCount);
                        std::fwrite(line->opcodes, 1, line->opcodeCount, out);
                        word(line->operandCount);
                        for (std::uint32_t k = 0; k < line->operandCount; k++)
                            word(line->operands[k] == reinterpret_cast<std::uintptr_t>(font) ? 1 : line->operands[k]);
                    }
                    tykGlyphLineDestroy(buffer->memory, line);
                    if (r.lineEnd <= first)
                        break;
                    first = r.lineEnd;
                }
            }
        // Written once after all passes, so a failure in the buffer shows up as a difference
        // between two files.
        word(buffer->status);
    }

    // A paragraph shaped on the benchmark's font with its own justifier.
    void varied(Shaped& s, const std::u16string& text, const char* locale, bool eastAsian, std::uint32_t baseLevel,
                bool tabStops)
    {
        tykStatus status = 0;
        tykGlyphBuffer* buffer = tykGlyphBufferCreate(&s.heap, &status);
        tykJustifier* justifier = eastAsian ? tykEastAsianJustifierCreate(&s.heap, &status, nullptr)
                                            : tykSpaceJustifierCreate(&s.heap, &status, tykFindLocale(locale));
        tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
        for (std::uint32_t i = 0; i < buffer->count; i++) {
            tykGlyphSetFont(buffer, i, s.font);
            // Sizes cycle through 10, 11 and 12 pixels, so neighbouring characters never share a
            // size.
            tykGlyphSetFontSize(buffer, i, (10 + i % 3) << 11);
            tykGlyphSetLocale(buffer, i, tykFindLocale(locale));
        }
        tykAnalyseParagraph(buffer, 0, buffer->count, baseLevel);
        tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
        tykShapeParagraph(buffer, 0, buffer->count, nullptr, 0);
        // Made anew for each paragraph, so the stop counter starts at 0 and one paragraph's dump
        // doesn't depend on those before it.
        DumpTabs tabs;
        DumpDots dots;
        dots.text = &text;
        lines(buffer, justifier, s.font, baseLevel, tabStops ? &tabs : nullptr, &dots);
        tykJustifierRelease(justifier);
        tykGlyphBufferDestroy(buffer);
    }

    // Runs during static initialization, before main. Without the variable it returns at once and
    // the benchmarks go ahead; with it, the process ends inside this constructor, with code 1 if
    // the paragraph or the output file is unusable.
    DumpLines()
    {
        const char* path = std::getenv("ZINTH_TYK_LINES_DUMP");
        if (!path)
            return;
        Shaped& s = shaped();
        out = std::fopen(path, "wb");
        if (!s.ok || !out) {
            std::fprintf(stderr, "cannot dump the lines\n");
            std::exit(1);
        }
        lines(s.buffer, s.justifier, s.font, 0, nullptr, nullptr);
        tykJustifierSetMode(s.justifier, 1);
        std::u16string mixed, tabbed;
        for (int i = 0; i < 60; i++) {
            // Mixes Latin words, Hebrew words and a decimal number, so each line has runs in both
            // directions. It is dumped below with base level 0 and again with base level 1.
            mixed += u"word \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 12.5 fine, ";
            tabbed += u"item\t3.25\tname\tx ";
        }
        varied(s, mixed, "en", false, 0, false);
        varied(s, mixed, "he", false, 1, false);
        varied(s, tabbed, "en", false, 0, true);
        varied(s, tyk::test::benchmarkParagraph(400), "th", false, 0, false);
        varied(s, u"Quoi\u00A0? \u00AB\u00A0oui\u00A0\u00BB ; " + tyk::test::benchmarkParagraph(300), "fr", false, 0,
               false);
        varied(s,
               u"\u65E5\u672C\u8A9E\u306E\u6587\u3001\u300C\u3042\u3044\u300D\u3002" +
                   tyk::test::benchmarkParagraph(200),
               "ja", true, 0, false);
        std::fclose(out);
        std::exit(0);
    }
};
// Defining this object is what triggers the dump. It precedes the registrations at the end, so in
// a dump run none of them is reached.
DumpLines dumpLines;

// The three parts of BM_ComposeAndEncodeOurs apart, to see where its time
// goes: the break classes, composing every line, and encoding (and freeing)
// every line of a composition made once beforehand.
void BM_PartBreakClasses(benchmark::State& state)
{
    Shaped* shapedParagraph = shapedOrSkip(state);
    if (!shapedParagraph)
        return;
    Shaped& s = *shapedParagraph;
    // Works on the unshaped copy, so each iteration starts from the same characters and the shaped
    // buffer used by the other cases is left alone.
    for (auto _ : state)
        tykAssignBreakClasses(s.characters, 0, s.characters->count, s.justifier);
}

// Composes the paragraph line by line as BM_ComposeAndEncodeOurs does,
// handing each line's first glyph and result to f.
template <class F>
void composeEachLine(Shaped& s, F f)
{
    for (std::uint32_t first = 0; first < s.buffer->count;) {
        tykLineResult r{};
        tykLineCompose(s.buffer, first, s.buffer->count, 0, kWidth, 1, s.justifier, nullptr, nullptr, nullptr, &r);
        // Called before the next line is composed, while the buffer still holds this line's
        // spacing.
        f(first, r);
        if (r.lineEnd <= first)
            break;
        first = r.lineEnd;
    }
}

void BM_PartCompose(benchmark::State& state)
{
    Shaped* shapedParagraph = shapedOrSkip(state);
    if (!shapedParagraph)
        return;
    Shaped& s = *shapedParagraph;
    // The empty callback leaves only the composition in the measured time.
    for (auto _ : state)
        composeEachLine(s, [](std::uint32_t, const tykLineResult&) {});
}

void BM_PartEncode(benchmark::State& state)
{
    Shaped* shapedParagraph = shapedOrSkip(state);
    if (!shapedParagraph)
        return;
    Shaped& s = *shapedParagraph;
    std::vector<std::pair<std::uint32_t, tykLineResult>> lines;
    // Results are copied, as r is gone after each step. The composed spacing stays in the buffer,
    // so all lines can be encoded later, repeatedly, provided nothing composes the buffer in
    // between.
    composeEachLine(s, [&](std::uint32_t first, const tykLineResult& r) { lines.emplace_back(first, r); });
    for (auto _ : state)
        for (const auto& [first, r] : lines)
            tykGlyphLineDestroy(&s.heap, tykGlyphLineEncode(s.buffer, first, r.contentEnd, r.lineEnd, 0, nullptr));
}
BENCHMARK(BM_PartBreakClasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartCompose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeAndEncodeOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeIcuFirstFit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayBackOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayBackPlainVector)->Unit(benchmark::kMicrosecond);

} // namespace
