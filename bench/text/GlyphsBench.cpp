// Glyph bitmaps through the CFF glyph scaler against FreeType in the same
// run, on the 2,000-glyph CFF font the test writer generates: every glyph
// rendered grey at 16 pixels unhinted (FreeType: FT_Load_Glyph with
// FT_LOAD_NO_HINTING | FT_LOAD_RENDER) and hinted (FreeType's default CFF
// hinting); LCD at 16 pixels (FreeType: FT_LOAD_TARGET_LCD with its default
// filter); and one complex path, a 96-point star of curves about 200 pixels
// across, rasterised alone (FreeType: FT_Outline_Render, anti-aliased,
// into a 256 x 256 bitmap). The grey cases run again on the generator's
// variant with the same contours drawn apart (no two overlap), where the
// nonzero rule never has to tell two contours' windings apart.
// Both sides add up the bytes they produce. Without FreeType the peer cases
// are skipped.

#include <benchmark/benchmark.h>

#include "bench/text/BenchHeap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/text/CffWriter.h"
#include "text/services/fonts/cff/tykCffScaler.h"
#include "text/services/fonts/tykFont.h"

#if ZINTH_BENCH_HAVE_FREETYPE
#include "bench/text/FreetypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H
#endif

namespace {

using namespace tyk;
using tyk::bench::Heap;

// Renders generated CFF glyphs and one large curved path, on this side and through FreeType, and
// adds up sampled output bytes so that the work has a used result. Ours opens a scaler over the
// generated font, and runOurs times renderAll over the whole glyph range; runFreetype does the
// same over the bare CFF table. The two path cases get their geometry from star() and convert it
// to each rasteriser's fixed-point format. A global DumpGlyphs object runs before main and, when
// its environment variable is set, writes the bitmaps and ends the process before a benchmark
// starts.
constexpr std::uint32_t kGlyphs = 2000;
constexpr int kSize = 16;

// The benchmark font: contours over each other, or (apart) the variant
// without overlaps.
const std::vector<std::uint8_t>& table(bool apart = false)
{
    // The first call builds both variants, whichever is asked for. They are static, so the
    // returned references and pointers into them stay valid.
    static const std::vector<std::uint8_t> over = test::cffTable(test::cffGeneratedFont(kGlyphs));
    static const std::vector<std::uint8_t> away = test::cffTable(test::cffGeneratedFont(kGlyphs, true));
    return apart ? away : over;
}

// The table wrapped as an OpenType font, which this side opens; the FreeType cases open the bare
// table instead.
const std::vector<std::uint8_t>& fontBytes(bool apart = false)
{
    static const std::vector<std::uint8_t> over = test::cffOpenType(table(false), kGlyphs);
    static const std::vector<std::uint8_t> away = test::cffOpenType(table(true), kGlyphs);
    return apart ? away : over;
}

// A chain in which each step needs the one before: source, font, scaler. A failure leaves the rest
// null, so testing scaler is enough, and status tells why.
struct Ours {
    Heap heap;
    tykStatus status = 0;
    tykFontSource* source = nullptr;
    tykFont* font = nullptr;
    tykCffScaler* scaler = nullptr;
    // Reused from glyph to glyph; its buffer is freed once, in the destructor.
    tykCffBitmap bitmap{};

    Ours(std::int32_t mode, std::uint32_t flags, bool apart = false)
    {
        const std::vector<std::uint8_t>& bytes = fontBytes(apart);
        source = tykMemorySourceCreate(&heap, &status, bytes.data(), std::uint32_t(bytes.size()), 0, nullptr);
        font = source ? tykFontCreate(&heap, &status, source, 0, nullptr) : nullptr;
        scaler = font ? tykCffScalerOpen(&heap, &status, font, &heap, mode, flags) : nullptr;
    }
    ~Ours()
    {
        // The buffer goes back to the heap first, then the chain is closed in reverse order. The
        // heap is the first member and so is destroyed last.
        tykFree(&heap, bitmap.buffer);
        tykCffScalerClose(scaler);
        if (font)
            tykFontDestroy(font);
        if (source)
            source->destroy(source);
    }
    // Every glyph once; false on any error.
    bool renderAll(std::uint64_t* total)
    {
        // 16.0 in 16.16 fixed point, 16 << 16 = 1048576, on both axes, with no skew and no offset.
        const tykCffMatrix m{kSize << 16, 0, 0, kSize << 16, 0, 0};
        for (std::uint32_t g = 0; g < kGlyphs; ++g) {
            tykCffScalerRenderGlyph(scaler, &status, std::uint16_t(g), &m, &bitmap);
            if (status != 0)
                return false;
            const std::size_t n = std::size_t(bitmap.stride) * std::size_t(bitmap.height);
            // Every seventh byte is enough to depend on the output while adding little time: a
            // buffer of 256 bytes costs 37 reads. The FreeType case uses the same step.
            for (std::size_t k = 0; k < n; k += 7)
                *total += bitmap.buffer[k];
            *total += std::uint64_t(bitmap.width);
        }
        return true;
    }
};

void runOurs(benchmark::State& state, std::int32_t mode, std::uint32_t flags, bool apart = false)
{
    // Opened before the loop, so the timing covers rendering alone, and one scaler serves all
    // iterations.
    Ours ours(mode, flags, apart);
    if (!ours.scaler) {
        state.SkipWithError(("the generated font did not open: status " + std::to_string(ours.status)).c_str());
        return;
    }
    std::uint64_t total = 0;
    for (auto _ : state) {
        if (!ours.renderAll(&total)) {
            state.SkipWithError("a glyph failed");
            return;
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kGlyphs);
}

void BM_TykGlyphsGrey16Unhinted(benchmark::State& state) { runOurs(state, tykRenderGrey, 0); }
void BM_TykGlyphsGrey16Hinted(benchmark::State& state) { runOurs(state, tykRenderGrey, tykFlagHinting); }
// Unhinted, and the FreeType LCD case turns hinting off to match.
void BM_TykGlyphsLcd16(benchmark::State& state) { runOurs(state, tykRenderLcd, 0); }
BENCHMARK(BM_TykGlyphsGrey16Unhinted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TykGlyphsGrey16Hinted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TykGlyphsLcd16)->Unit(benchmark::kMillisecond);
void BM_TykGlyphsApartGrey16Unhinted(benchmark::State& state) { runOurs(state, tykRenderGrey, 0, true); }
void BM_TykGlyphsApartGrey16Hinted(benchmark::State& state) { runOurs(state, tykRenderGrey, tykFlagHinting, true); }
BENCHMARK(BM_TykGlyphsApartGrey16Unhinted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TykGlyphsApartGrey16Hinted)->Unit(benchmark::kMillisecond);

// ZINTH_TYK_GLYPHS_DUMP=path writes every glyph of both benchmark fonts at
// 12, 16, 24 and 48 pixels in one-bit, grey and LCD, unhinted, hinted and
// hinted with darkening (status, size, origin, advance, stride and every
// byte) to path and exits: two builds' files compare byte for byte when a
// speed change keeps the bitmaps.
struct DumpGlyphs {
    std::FILE* out = nullptr;
    // Each value takes eight bytes in host byte order, whatever its type in the bitmap.
    void word(std::int64_t v) { std::fwrite(&v, sizeof v, 1, out); }

    // Runs during static initialisation. Without the variable it returns at once and the
    // benchmarks go on as usual.
    DumpGlyphs()
    {
        const char* path = std::getenv("ZINTH_TYK_GLYPHS_DUMP");
        if (!path)
            return;
        out = std::fopen(path, "wb");
        if (!out) {
            std::fprintf(stderr, "cannot write the glyph dump\n");
            std::exit(1);
        }
        const std::int32_t modes[] = {tykRenderMonochrome, tykRenderGrey, tykRenderLcd};
        const std::uint32_t flagSets[] = {0, tykFlagHinting, tykFlagHinting | tykFlagDarkening};
        const std::int32_t sizes[] = {12, 16, 24, 48};
        for (const bool apart : {false, true})
            for (const std::int32_t mode : modes)
                for (const std::uint32_t flags : flagSets) {
                    // A new scaler for each variant, mode and flag set; the four sizes share it,
                    // so the order of the loops is part of what the dump records.
                    Ours ours(mode, flags, apart);
                    if (!ours.scaler) {
                        std::fprintf(stderr, "the generated font did not open\n");
                        std::exit(1);
                    }
                    for (const std::int32_t size : sizes) {
                        const tykCffMatrix m{size << 16, 0, 0, size << 16, 0, 0};
                        for (std::uint32_t g = 0; g < kGlyphs; ++g) {
                            // Cleared for each glyph, so that a failure is recorded for that glyph
                            // alone and the dump carries on. renderAll stops at the first failure
                            // instead.
                            ours.status = 0;
                            tykCffScalerRenderGlyph(ours.scaler, &ours.status, std::uint16_t(g), &m, &ours.bitmap);
                            const tykCffBitmap& b = ours.bitmap;
                            // Eight words, 64 bytes, come before the pixels. The status comes
                            // first, because a failed glyph has no pixel bytes after its words.
                            word(ours.status), word(b.width), word(b.height), word(b.left), word(b.top);
                            word(b.advanceX), word(b.advanceY), word(b.stride);
                            if (ours.status == 0 && b.buffer)
                                std::fwrite(b.buffer, 1, std::size_t(b.stride) * std::size_t(b.height), out);
                        }
                    }
                }
        // The file is closed before leaving. A full dump holds 2 * 3 * 3 * 4 * 2000 = 144,000
        // glyph records.
        std::fclose(out);
        std::exit(0);
    }
};
// Constructed before main. The fonts it needs are function-local statics, so they are built on
// demand even this early.
DumpGlyphs dumpGlyphs;

// The complex path: a star of 96 points, each side a cubic bulging
// outward, centred at (110, 110) pixels with radii 100 and 40.
struct StarSide {
    // Two control points and the end point. A side starts where the one before it ended, or at the
    // start point that star() returns.
    double c1x, c1y, c2x, c2y, x, y;
};
std::vector<StarSide> star(double* startX, double* startY)
{
    constexpr int points = 96;
    std::vector<StarSide> sides;
    auto at = [](int k, double* x, double* y) {
        // Even k gives a tip at radius 100, odd k a notch at radius 40. The angle grows by pi /
        // 96, so k = 192 is a full turn.
        const double a = k * M_PI / points, r = k % 2 ? 40.0 : 100.0;
        *x = 110 + r * std::cos(a);
        *y = 110 + r * std::sin(a);
    };
    at(0, startX, startY);
    double px = *startX, py = *startY;
    for (int k = 1; k <= 2 * points; ++k) {
        double x, y;
        // The modulo brings the last side back to k = 0, so it ends on exactly the same doubles as
        // the start and leaves no rounding gap.
        at(k % (2 * points), &x, &y);
        // The side's midpoint relative to the centre. Controls at one and two thirds of the chord
        // would give a straight line; adding 5 percent of this vector bends it outward. For the
        // first side the vector is about (70, 0.7), a shift of about 3.5 pixels.
        const double mx = (px + x) / 2 - 110, my = (py + y) / 2 - 110;
        sides.push_back({px + (x - px) / 3 + mx * 0.05, py + (y - py) / 3 + my * 0.05, px + 2 * (x - px) / 3 + mx * 0.05,
                         py + 2 * (y - py) / 3 + my * 0.05, x, y});
        px = x;
        py = y;
    }
    return sides;
}

// Rounds to the nearest 16.16 value: 1.5 becomes 98304.
std::int32_t fixed(double v) { return std::int32_t(std::lround(v * 65536)); }

void BM_TykRasterComplexPath(benchmark::State& state)
{
    Heap heap;
    tykStatus status = 0;
    tykRaster raster;
    // The raster keeps the address of status, so an error in any later step shows up in the single
    // check after the loop.
    tykRasterInit(&raster, &heap, &status);
    double sx, sy;
    const std::vector<StarSide> sides = star(&sx, &sy);
    std::vector<std::uint8_t> bytes(256 * 256);
    std::uint64_t total = 0;
    for (auto _ : state) {
        // One raster serves all iterations; it is reset before each path instead of being built
        // again.
        tykRasterResetPosition(&raster, false);
        tykPathElement e{};
        e.kind = tykPathMove;
        e.pt1 = {fixed(sx), fixed(sy)};
        raster.sink.move(&raster.sink, &e);
        for (const StarSide& s : sides) {
            e.kind = tykPathCubic;
            // A cubic element carries its own start point, taken from where the raster stands
            // after the previous element, so the elements must be sent in order.
            e.pt0 = raster.current;
            e.pt1 = {fixed(s.c1x), fixed(s.c1y)};
            e.pt2 = {fixed(s.c2x), fixed(s.c2y)};
            e.pt3 = {fixed(s.x), fixed(s.y)};
            raster.sink.cubic(&raster.sink, &e);
        }
        // The path is finished before it is scanned into pixels.
        tykRasterFinish(&raster);
        // A fresh header in each pass over the same memory, with capacity giving the 65,536 bytes
        // available.
        tykCffBitmap bitmap{};
        bitmap.buffer = bytes.data();
        bitmap.capacity = std::uint32_t(bytes.size());
        tykRasterScan(&raster, &bitmap);
        // One byte, at index 21845, is enough to make the result used; the FreeType case samples
        // the same index.
        total += bytes[bytes.size() / 3];
    }
    if (status != 0)
        state.SkipWithError("the path failed");
    benchmark::DoNotOptimize(total);
    tykRasterFree(&raster);
}
BENCHMARK(BM_TykRasterComplexPath)->Unit(benchmark::kMicrosecond);

#if ZINTH_BENCH_HAVE_FREETYPE
void runFreetype(benchmark::State& state, FT_Int32 load, FT_Render_Mode mode, bool apart = false)
{
    // The constructor has already reported a failure to the state, so returning is all that is
    // left to do.
    const benchtext::FreetypeFace peer(state, table(apart));
    if (!peer)
        return;
    FT_Library library = peer.library;
    FT_Face face = peer.face;
    FT_Set_Pixel_Sizes(face, 0, kSize);
    if (mode == FT_RENDER_MODE_LCD)
        FT_Library_SetLcdFilter(library, FT_LCD_FILTER_DEFAULT);
    std::uint64_t total = 0;
    for (auto _ : state) {
        for (std::uint32_t g = 0; g < kGlyphs; ++g) {
            // With FT_LOAD_RENDER the slot already holds a bitmap and the second call is skipped.
            // The LCD case loads without that flag, so its outline is rendered here.
            if (FT_Load_Glyph(face, g, load) != 0 ||
                (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, mode) != 0)) {
                state.SkipWithError("FreeType failed a glyph");
                break;
            }
            const FT_Bitmap& b = face->glyph->bitmap;
            // FreeType's pitch is negative for bottom-up bitmaps, so the byte count uses its
            // absolute value.
            const std::size_t n = std::size_t(b.pitch < 0 ? -b.pitch : b.pitch) * b.rows;
            for (std::size_t k = 0; k < n; k += 7)
                total += b.buffer[k];
            total += b.width;
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kGlyphs);
}

void BM_FreetypeGlyphsGrey16Unhinted(benchmark::State& state)
{
    runFreetype(state, FT_LOAD_NO_HINTING | FT_LOAD_RENDER, FT_RENDER_MODE_NORMAL);
}
void BM_FreetypeGlyphsGrey16Hinted(benchmark::State& state)
{
    runFreetype(state, FT_LOAD_RENDER, FT_RENDER_MODE_NORMAL);
}
void BM_FreetypeGlyphsLcd16(benchmark::State& state)
{
    // No FT_LOAD_RENDER here: the LCD mode is passed to FT_Render_Glyph in the loop instead.
    runFreetype(state, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_LCD, FT_RENDER_MODE_LCD);
}
BENCHMARK(BM_FreetypeGlyphsGrey16Unhinted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreetypeGlyphsGrey16Hinted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreetypeGlyphsLcd16)->Unit(benchmark::kMillisecond);
void BM_FreetypeGlyphsApartGrey16Unhinted(benchmark::State& state)
{
    runFreetype(state, FT_LOAD_NO_HINTING | FT_LOAD_RENDER, FT_RENDER_MODE_NORMAL, true);
}
void BM_FreetypeGlyphsApartGrey16Hinted(benchmark::State& state)
{
    runFreetype(state, FT_LOAD_RENDER, FT_RENDER_MODE_NORMAL, true);
}
BENCHMARK(BM_FreetypeGlyphsApartGrey16Unhinted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreetypeGlyphsApartGrey16Hinted)->Unit(benchmark::kMillisecond);

void BM_FreetypeRasterComplexPath(benchmark::State& state)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        state.SkipWithError("FreeType did not start");
        return;
    }
    double sx, sy;
    const std::vector<StarSide> sides = star(&sx, &sy);
    FT_Outline outline;
    // One start point and three points for each of the 192 sides: 577.
    const FT_UInt points = FT_UInt(1 + 3 * sides.size());
    FT_Outline_New(library, points, 1, &outline);
    // FreeType outlines use 26.6 fixed point, so 110 pixels become 7040.
    auto f26 = [](double v) { return FT_Pos(std::lround(v * 64)); };
    FT_UInt n = 0;
    outline.points[n] = {f26(sx), f26(sy)};
    outline.tags[n++] = FT_CURVE_TAG_ON;
    for (const StarSide& s : sides) {
        // Each side adds two cubic control points and an on-curve end, the order FreeType expects
        // for a cubic segment.
        outline.points[n] = {f26(s.c1x), f26(s.c1y)};
        outline.tags[n++] = FT_CURVE_TAG_CUBIC;
        outline.points[n] = {f26(s.c2x), f26(s.c2y)};
        outline.tags[n++] = FT_CURVE_TAG_CUBIC;
        outline.points[n] = {f26(s.x), f26(s.y)};
        outline.tags[n++] = FT_CURVE_TAG_ON;
    }
    // The last point repeats the first; the contour closes on its own.
    outline.n_points = short(n - 1);
    // Contours store the index of their last point: with 576 points in use that is 575, the last
    // side's second control. FreeType joins that open cubic to the start point.
    outline.contours[0] = short(n - 2);
    std::vector<std::uint8_t> bytes(256 * 256);
    FT_Bitmap bitmap{};
    bitmap.rows = 256;
    bitmap.width = 256;
    // A positive pitch means that the rows run from the top down, 256 bytes apart.
    bitmap.pitch = 256;
    bitmap.buffer = bytes.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    std::uint64_t total = 0;
    for (auto _ : state) {
        std::fill(bytes.begin(), bytes.end(), 0);  // FreeType adds into the target
        FT_Raster_Params params{};
        params.target = &bitmap;
        params.source = &outline;
        // Anti-aliased rendering into the target bitmap; without this flag FreeType would use its
        // one-bit rasteriser.
        params.flags = FT_RASTER_FLAG_AA;
        FT_Outline_Render(library, &outline, &params);
        // Index 21845 is row 85, column 85 of the 256-byte rows.
        total += bytes[bytes.size() / 3];
    }
    benchmark::DoNotOptimize(total);
    // Puts back the count that FT_Outline_New was given before the outline is freed.
    outline.n_points = short(points);
    FT_Outline_Done(library, &outline);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreetypeRasterComplexPath)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
