// CFF glyph outlines against FreeType's CFF driver in the same run, on a
// 2,000-glyph font the test writer generates: every outline unhinted and
// unscaled (FT_LOAD_NO_HINTING | FT_LOAD_NO_SCALE walked with
// FT_Outline_Decompose), and hinted at 12 pixels (FreeType's default CFF
// hinting). Both sides hand each element to a sink that adds up its points.
// Without FreeType the peer cases are skipped.

#include <benchmark/benchmark.h>

#include "bench/text/BenchHeap.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/text/CffWriter.h"
#include "text/services/fonts/cff/tykCharString.h"
#include "text/services/fonts/cff/tykCffSetup.h"
#include "text/services/fonts/tykFont.h"

#if ZINTH_BENCH_HAVE_FREETYPE
#include "bench/text/FreetypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace {

using namespace tyk;
using tyk::bench::Heap;

// Sets the size of the generated font, the glyph count given to maxp and the range both timed
// loops walk, so the three cannot drift apart.
constexpr std::uint32_t kGlyphs = 2000;

const std::vector<std::uint8_t>& table()
{
    // Built once, on the first call, and kept until the program ends, so pointers taken from
    // data() stay valid for readers and faces.
    static const std::vector<std::uint8_t> bytes = cffTable(test::cffGeneratedFont(kGlyphs));
    return bytes;
}

// The set-up reads units per em and line metrics from an sfnt font: a
// minimal one around the same table.
const std::vector<std::uint8_t>& sfntBytes()
{
    static const std::vector<std::uint8_t> bytes = test::sfnt(
        {{0x68656164, test::head()},
         {0x68686561, test::hhea(800, -200, 0, 1)},
         {0x6D617870, test::maxp(kGlyphs)},
         {0x636D6170, test::cmap({{3, 1, test::cmapFormat4({{0x41, 1}})}})},
         {0x43464620, table()}},
        0x4F54544F);
    return bytes;
}

// Adds up the points it is given, so neither side's work can be dropped.
struct SumSink : tykPathSink {
    // Never reset between iterations, so the sum runs over the whole timed loop.
    std::int64_t total = 0;
    // One function serves all four callbacks; the element's kind goes into the sum to tell them
    // apart.
    SumSink()
        : tykPathSink{add, add, add, add}
    {
    }
    static void add(tykPathSink* sink, const tykPathElement* e)
    {
        // The cast on the first term makes the whole addition 64-bit.
        static_cast<SumSink*>(sink)->total += std::int64_t(e->pt1.x) + e->pt1.y + e->pt3.x + e->kind;
    }
};

// Our side of the comparison, opened once outside the timed loop. The heap and status are shared
// by every call and outlive the objects made from them, since members are destroyed only after the
// destructor's body has run.
struct Ours {
    Heap heap;
    tykStatus status = 0;
    tykTableReader* reader = nullptr;
    tykCffFont* cff = nullptr;
    tykFontSource* source = nullptr;
    tykFont* font = nullptr;
    tykCffHinting hinting;

    // Failures are not reported here: runOurs looks at cff and font afterwards. The outlines come
    // from the bare table, while the font made from the sfnt bytes only goes to the scaler set-up.
    Ours()
    {
        reader = tykTableReaderOverBytes(&heap, &status, table().data(), std::int32_t(table().size()));
        tykCffReader r;
        tykCffReaderInit(&r, reader, &status, 0);
        cff = tykCffOpen(&heap, &status, &r);
        source = tykMemorySourceCreate(&heap, &status, sfntBytes().data(), std::uint32_t(sfntBytes().size()), 0,
                                       nullptr);
        font = source ? tykFontCreate(&heap, &status, source, 0, nullptr) : nullptr;
        tykCffHintingInit(&hinting);
    }
    ~Ours()
    {
        // Users go before what they were opened from: the CFF font before its reader, the font
        // before its source.
        tykCffClose(cff);
        if (reader)
            reader->release(reader);
        if (font)
            tykFontDestroy(font);
        if (source)
            source->destroy(source);
    }
    // Every glyph once; false on any error.
    bool runAll(SumSink* sink, std::int32_t scale, std::uint32_t flags)
    {
        for (std::uint32_t g = 0; g < kGlyphs; ++g) {
            tykCffMatrix m{scale, 0, 0, scale, 0, 0};
            // Runs for each glyph, before tykCffRunGlyph, because the glyph number and matrix are
            // arguments and the hinting record it receives is handed on to the run.
            tykCffScalerSetup(&hinting, cff, font, &status, g, &m, 1, flags);
            tykPathPoint advance;
            tykCffRunGlyph(cff, &hinting, &status, sink, g, &m, &advance);
            // One check after both calls covers the set-up as well as the outline.
            if (status != 0)
                return false;
            sink->total += advance.x;
        }
        return true;
    }
};

void runOurs(benchmark::State& state, std::int32_t scale, std::uint32_t flags)
{
    Ours ours;
    if (!ours.cff || !ours.font) {
        state.SkipWithError(("the generated font did not open: status " + std::to_string(ours.status)).c_str());
        return;
    }
    SumSink sink;
    for (auto _ : state) {
        if (!ours.runAll(&sink, scale, flags)) {
            state.SkipWithError("a glyph failed");
            return;
        }
    }
    benchmark::DoNotOptimize(sink.total);
    // Items are glyphs: 10 iterations count as 20,000.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kGlyphs);
}

// Sizes are passed shifted left by 16 bits: 1000 becomes 65,536,000 and 12 becomes 786,432, both
// well inside 32 bits.
void BM_TykCffUnhintedUnscaled(benchmark::State& state) { runOurs(state, 1000 << 16, 0); }
void BM_TykCffHinted12(benchmark::State& state) { runOurs(state, 12 << 16, tykCffRequestHinting); }
BENCHMARK(BM_TykCffUnhintedUnscaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TykCffHinted12)->Unit(benchmark::kMillisecond);

#if ZINTH_BENCH_HAVE_FREETYPE
void runFreetype(benchmark::State& state, bool hinted)
{
    const benchtext::FreetypeFace peer(state, table());
    if (!peer)
        return;
    FT_Face face = peer.face;
    // Only the hinted case needs a size, as FT_LOAD_NO_SCALE works in font units. A width of 0
    // means the same as the height, 12.
    if (hinted)
        FT_Set_Pixel_Sizes(face, 0, 12);
    const FT_Int32 load = hinted ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING | FT_LOAD_NO_SCALE;
    SumSink sink;
    // In order: move, line, conic and cubic, then a shift and delta of 0, which leave the
    // coordinates as they are. Returning 0 lets the decomposition continue; the sink arrives
    // through the user pointer.
    static const FT_Outline_Funcs funcs = {
        [](const FT_Vector* to, void* user) {
            // The constants 1 to 4 differ per callback, as the kind does in SumSink::add.
            static_cast<SumSink*>(user)->total += to->x + to->y + 1;
            return 0;
        },
        [](const FT_Vector* to, void* user) {
            static_cast<SumSink*>(user)->total += to->x + to->y + 2;
            return 0;
        },
        [](const FT_Vector* control, const FT_Vector* to, void* user) {
            static_cast<SumSink*>(user)->total += control->x + to->y + 3;
            return 0;
        },
        [](const FT_Vector* c1, const FT_Vector*, const FT_Vector* to, void* user) {
            static_cast<SumSink*>(user)->total += c1->x + c1->y + to->x + 4;
            return 0;
        },
        0,
        0,
    };
    for (auto _ : state) {
        for (std::uint32_t g = 0; g < kGlyphs; ++g) {
            if (FT_Load_Glyph(face, g, load) != 0) {
                state.SkipWithError("FreeType failed a glyph");
                break;
            }
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
            // The advance is added as in runAll, so both sides also use that result.
            sink.total += face->glyph->advance.x;
        }
    }
    benchmark::DoNotOptimize(sink.total);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kGlyphs);
}

void BM_FreetypeCffUnhintedUnscaled(benchmark::State& state) { runFreetype(state, false); }
void BM_FreetypeCffHinted12(benchmark::State& state) { runFreetype(state, true); }
BENCHMARK(BM_FreetypeCffUnhintedUnscaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreetypeCffHinted12)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// Supplies main, which runs the cases registered above.
BENCHMARK_MAIN();
