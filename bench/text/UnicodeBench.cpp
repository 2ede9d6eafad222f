// Per-code-point property lookups over a megabyte of mixed text, bidi levels
// of a 10,000-character paragraph and a line-break walk, each against ICU in
// the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "text/services/layout/tykParagraph.h"
#include "text/services/tykUnicode.h"

#if ZINTH_BENCH_HAVE_ICU
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#endif

namespace {

using namespace tyk;

// Words of several scripts with spaces, digits and punctuation.
std::u16string mixedText(std::size_t units)
{
    static const std::u16string words[] = {
        u"the", u"quick", u"brown", u"fox,", u"jumps", u"over", u"2026", u"lazy", u"dogs.",
        u"\u05E9\u05DC\u05D5\u05DD", u"\u05E2\u05D5\u05DC\u05DD", u"\u0645\u0631\u062D\u0628\u0627",
        u"\u0628\u0643\u0645", u"\u0661\u0662\u0663", u"\u0915\u094D\u0937\u0924\u094D\u0930",
        u"\u6F22\u5B57\u304B\u306A", u"\uD55C\uAD6D\uC5B4", u"\u0416\u0438\u0437\u043D\u044C", u"(caf\u00E9)",
        u"\u03B1\u03B2\u03B3", u"\U0001F600",
    };
    // The seed is fixed and the standard specifies the output of mt19937, so each call starts the
    // same word sequence. A shorter text is thus a prefix of a longer one, and both sides of a
    // comparison read identical input in each run.
    std::mt19937 random(5);
    std::u16string text;
    while (text.size() < units) {
        text += words[random() % (sizeof words / sizeof words[0])];
        text += random() % 13 == 0 ? u'\t' : u' ';
    }
    // The loop stops at or past the requested length, so this only shortens. The cut may fall
    // inside a word, or between the two units of U+1F600, which leaves a lone surrogate at the
    // end.
    text.resize(units);
    return text;
}

// Decodes UTF-16 into code points, so that the lookup benchmarks time no decoding.
std::vector<std::uint32_t> codePoints(const std::u16string& text)
{
    std::vector<std::uint32_t> out;
    std::uint32_t i = 0;
    // The loop never advances i itself: tykNextCodePoint moves it through the pointer and returns
    // tykEndOfText once the text is used up. An empty text therefore gives an empty vector.
    // Ill-formed input is stored as U+FFFD, so the lookups get a real code point and not the
    // tykIllFormed marker.
    for (std::uint32_t cp; (cp = tykNextCodePoint(reinterpret_cast<const std::uint16_t*>(text.data()), &i,
                                                  std::uint32_t(text.size()))) != tykEndOfText;)
        out.push_back(cp == tykIllFormed ? 0xFFFD : cp);
    return out;
}

const std::vector<std::uint32_t>& megabyte()
{
    // 512 * 1024 UTF-16 units of two bytes make the megabyte. The static is built on the first
    // call, and callers fetch it before their timed loop, so the cost of building it stays out of
    // the results.
    static const std::vector<std::uint32_t> cps = codePoints(mixedText(512 * 1024));
    return cps;
}

void BM_Lookups_Tyk(benchmark::State& state)
{
    const auto& cps = megabyte();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        // Three lookups for each code point, matched one for one by the ICU benchmark. The sum
        // only makes the results used; without it and DoNotOptimize the compiler could drop the
        // lookups. Unsigned wrap-around does no harm, as the value is never checked.
        for (std::uint32_t cp : cps)
            sum += tykGeneralCategory(cp) + tykLineBreakClass(cp) + tykBidiClass(cp);
        benchmark::DoNotOptimize(sum);
    }
    // An item is one code point with all three of its lookups, not a single lookup.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(cps.size()));
}
BENCHMARK(BM_Lookups_Tyk)->Unit(benchmark::kMillisecond);

#if ZINTH_BENCH_HAVE_ICU
void BM_Lookups_Icu(benchmark::State& state)
{
    const auto& cps = megabyte();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        // The same three properties through ICU's public calls. The two libraries may number their
        // property values differently, so this sum need not equal the one from the tyk benchmark.
        for (std::uint32_t cp : cps)
            sum += std::uint32_t(u_charType(UChar32(cp))) +
                   std::uint32_t(u_getIntPropertyValue(UChar32(cp), UCHAR_LINE_BREAK)) +
                   std::uint32_t(u_charDirection(UChar32(cp)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(cps.size()));
}
BENCHMARK(BM_Lookups_Icu)->Unit(benchmark::kMillisecond);
#endif

// The client memory for the paragraph: plain malloc.
tykMemory* plainMemory()
{
    // The lambdas capture nothing and so convert to plain function pointers, given in the order
    // allocate, reallocate, free. The object is static because its address is handed to the
    // buffers and has to outlive them.
    static tykMemory memory{[](tykMemory*, std::size_t n) { return std::malloc(n); },
                            [](tykMemory*, void* p, std::size_t n) { return std::realloc(p, n); },
                            [](tykMemory*, void* p) { std::free(p); }};
    return &memory;
}

const std::u16string& paragraph()
{
    static const std::u16string text = mixedText(10000);
    return text;
}

void BM_AnalyseParagraph_Tyk(benchmark::State& state)
{
    const std::u16string& text = paragraph();
    tykStatus status = 0;
    tykGlyphBuffer* buffer = tykGlyphBufferCreate(plainMemory(), &status);
    tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
    // Creating the buffer and appending the text happen once, before the timing. Each iteration
    // analyses the same records again, with the benchmark argument (0 or 1) as the last parameter.
    for (auto _ : state) {
        tykAnalyseParagraph(buffer, 0, buffer->count, std::uint32_t(state.range(0)));
        benchmark::DoNotOptimize(buffer->records[0].bits);
    }
    if (buffer->status != 0)
        state.SkipWithError("analysis failed");
    tykGlyphBufferDestroy(buffer);
}
BENCHMARK(BM_AnalyseParagraph_Tyk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The bidi part of the analysis alone (explicit and implicit rules), the
// part that does what the peer does.
void BM_BidiLevelsOnly_Tyk(benchmark::State& state)
{
    const std::u16string& text = paragraph();
    tykStatus status = 0;
    tykGlyphBuffer* buffer = tykGlyphBufferCreate(plainMemory(), &status);
    tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
    // One entry per buffer record, so the size comes from buffer->count and not from the number of
    // UTF-16 units. Allocated before the loop to keep allocation out of the timing.
    std::vector<std::uint8_t> classes(buffer->count);
    std::vector<std::uint8_t> levels(buffer->count);
    std::uint32_t base = std::uint32_t(state.range(0));
    for (auto _ : state) {
        // The order matters: the explicit step reads the buffer and hands on classes and levels,
        // while the implicit step gets no buffer and sees the text only through these two arrays.
        // Both need the same base.
        tykBidiExplicit(buffer, 0, buffer->count, base, classes.data(), levels.data());
        tykBidiResolveImplicit(classes.data(), levels.data(), buffer->count, base);
        benchmark::DoNotOptimize(levels.data());
    }
    tykGlyphBufferDestroy(buffer);
}
BENCHMARK(BM_BidiLevelsOnly_Tyk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_ICU
void BM_AnalyseParagraph_IcuBidi(benchmark::State& state)
{
    const std::u16string& text = paragraph();
    UBiDi* bidi = ubidi_open();
    UErrorCode error = U_ZERO_ERROR;
    for (auto _ : state) {
        // ICU keeps a pointer to the text instead of copying it, which works here because
        // paragraph() returns a static string. Argument 0 asks for a left-to-right paragraph, 1
        // for right-to-left.
        ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), std::int32_t(text.size()),
                      UBiDiLevel(state.range(0)), nullptr, &error);
        const UBiDiLevel* levels = ubidi_getLevels(bidi, &error);
        benchmark::DoNotOptimize(levels);
    }
    // One check after the loop is enough: ICU functions return at once when the error code passed
    // in already holds a failure, so the first failure survives to this point.
    if (U_FAILURE(error))
        state.SkipWithError("ICU failed");
    ubidi_close(bidi);
}
BENCHMARK(BM_AnalyseParagraph_IcuBidi)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

// Lets the break finder ask for classes by index. The callback gets the base pointer back and
// casts it down to reach units, so classAt as set below may only be used with a TextClasses
// object. The units are borrowed, not owned.
struct TextClasses : tykClassSource {
    const std::uint16_t* units;
};

const std::u16string& breakText()
{
    static const std::u16string text = mixedText(64 * 1024);
    return text;
}

void BM_LineBreakWalk_Tyk(benchmark::State& state)
{
    const std::u16string& text = breakText();
    TextClasses classes;
    classes.units = reinterpret_cast<const std::uint16_t*>(text.data());
    classes.classAt = [](tykClassSource* self, std::uint32_t i) {
        std::uint16_t unit = static_cast<TextClasses*>(self)->units[i];
        return tykLineBreakClass(unit);
    };
    std::uint32_t end = std::uint32_t(text.size());
    std::uint32_t breaks = 0;
    for (auto _ : state) {
        breaks = 0;
        std::uint32_t kind;
        // Each result is the start of the next search, so the walk ends only if tykFindLineBreak
        // moves forward and finally reaches end. With results 4, 10 and 15 in a text of 15 units,
        // breaks is 3.
        for (std::uint32_t at = 0; at < end; breaks++)
            at = tykFindLineBreak(at, end, &classes, &kind);
        benchmark::DoNotOptimize(breaks);
    }
    state.counters["breaks"] = breaks;
    // Times 2 because size() counts UTF-16 units of two bytes each.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()) * 2);
}
BENCHMARK(BM_LineBreakWalk_Tyk)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_ICU
void BM_LineBreakWalk_IcuLine(benchmark::State& state)
{
    const std::u16string& text = breakText();
    UErrorCode error = U_ZERO_ERROR;
    UBreakIterator* lines = ubrk_open(UBRK_LINE, "en", nullptr, 0, &error);
    std::uint32_t breaks = 0;
    for (auto _ : state) {
        ubrk_setText(lines, reinterpret_cast<const UChar*>(text.data()), std::int32_t(text.size()), &error);
        breaks = 0;
        // ubrk_first returns the boundary at 0 and it is counted too, whereas the tyk walk counts
        // only the positions it finds. For boundaries at 0, 4, 10 and 15 this gives 4 where the
        // other gives 3, so equal breaking shows as counters that differ by one.
        for (std::int32_t at = ubrk_first(lines); at != UBRK_DONE; at = ubrk_next(lines))
            breaks++;
        benchmark::DoNotOptimize(breaks);
    }
    if (U_FAILURE(error))
        state.SkipWithError("ICU failed");
    state.counters["breaks"] = breaks;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()) * 2);
    ubrk_close(lines);
}
BENCHMARK(BM_LineBreakWalk_IcuLine)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
