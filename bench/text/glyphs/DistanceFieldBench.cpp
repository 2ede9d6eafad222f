// The distance-field core beside FreeType on the same DejaVu Sans outlines,
// in one run:
//  - Ascii16: shape, setup, image and rendering of the 95 printable ASCII
//    glyphs at 16 pixels, grey, cutoffs +-0.5 (FreeType: FT_Load_Glyph
//    unhinted, then FT_Render_Glyph with FT_RENDER_MODE_SDF);
//  - CacheHit: the image cache's lookup and the placement of the cached
//    image for the same 95 glyphs (no peer: reported);
//  - GridFit12: 12 pixel glyphs with grid fitting (hint mode 3) from shapes
//    already built (FreeType: FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER).
// Both sides add up the bytes they produce.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/text/glyphs/DejaVuGlyphs.h"
#include "text/glyphs/core/DFCache.h"
#include "text/glyphs/core/DFPlacement.h"
#include "text/glyphs/core/DFRender.h"

#include FT_FREETYPE_H

namespace {

using namespace pellior;

// The opened font and the outlines of its 95 printable ASCII glyphs, loaded once so that reading
// the font file is never timed.
struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<dftest::OwnedOutline> outlines;

    Font()
    {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, dftest::kDejaVuSansPath, 0, &face) != 0) {
            // A null face is the sign of failure that each benchmark tests before it does any
            // work; outlines stays empty in that case.
            face = nullptr;
            return;
        }
        outlines.resize(95);
        // Codes 32 to 126 go to indices 0 to 94, so 'A' (65) is at index 33. The cache benchmark
        // relies on the same c - 32 mapping.
        for (uint32_t c = 32; c < 127; ++c)
            dftest::loadDejaVuOutline(face, c, outlines[c - 32]);
    }
};

Font& font()
{
    // Built on first use and shared by all benchmarks here. The face carries state such as the
    // current pixel size, so each FreeType benchmark sets its own size before its loop and does
    // not count on what an earlier one left.
    static Font f;
    return f;
}

DFRunParams runAt(float size, int hintMode)
{
    DFRunParams r{};
    r.penX = 10.3f;
    r.penY = 20.6f;
    r.size = size;
    // At 72 dots per inch a point is one pixel, so size 16 here matches FT_Set_Pixel_Sizes with 16
    // on the FreeType side.
    r.resolution = 72;
    r.scaleX = r.scaleY = 1.0f;
    r.aaMode = kDFAAGrey;
    r.hintMode = hintMode;
    r.cutoff0 = 0.5f;
    r.cutoff1 = -0.5f;
    r.gamma = 1.0f;
    return r;
}

// The work timed for one glyph: setup, image, rendering, and adding up the pixels. The image lives
// only within this call; the shape stays with the caller, which may render it again.
uint64_t renderOne(DFContext* context, const DFShape* shape, const DFRunParams& run)
{
    DFRenderParams params{};
    DFPlacement placement{};
    DFGlyphScales scales{};
    // Has to come first, as it fills params for the renderer and placement with the image size
    // needed by the next call. The glyph info pointer is null because this image is not kept for a
    // later placement, unlike those in the cache benchmark.
    dfSetupGlyphRender(context, shape, &run, &params, &placement, &scales, nullptr, 1);
    DFImage* image = dfCreateImage(context, 0, placement.imageWidth, placement.imageHeight, 12);
    dfRenderShape(context, shape, &params, image);
    uint64_t sum = 0;
    // Reads the pixels as one run of width * height bytes without row padding. The cast makes the
    // multiplication happen in size_t.
    for (size_t i = 0; i < size_t(image->width) * image->height; ++i)
        sum += image->pixels[i];
    dfDestroyImage(context, image);
    return sum;
}

void BM_DistanceField_Ascii16(benchmark::State& state)
{
    Font& f = font();
    if (!f.face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    DFContext* context = dfCreateContext(nullptr);
    const DFRunParams run = runAt(16, 0);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (dftest::OwnedOutline& glyph : f.outlines) {
            // Creating and destroying the shape inside the loop makes that cost part of the
            // result. The grid-fit benchmark builds its shapes beforehand and leaves it out.
            DFShape* shape = dfCreateShape(context, &glyph.outline);
            sum += renderOne(context, shape, run);
            dfDestroyShape(context, shape);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 95);
    dfDestroyContext(context);
}
BENCHMARK(BM_DistanceField_Ascii16);

void BM_FreeType_Sdf16(benchmark::State& state)
{
    Font& f = font();
    if (!f.face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    FT_Set_Pixel_Sizes(f.face, 0, 16);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t c = 32; c < 127; ++c) {
            // Loads only the outline, unhinted; the rendering call below then replaces it in the
            // same glyph slot with a bitmap. A glyph that fails either step adds nothing to the
            // sum but still counts among the 95 items.
            if (FT_Load_Glyph(f.face, FT_Get_Char_Index(f.face, c), FT_LOAD_NO_HINTING) != 0)
                continue;
            if (FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_SDF) != 0)
                continue;
            // The bitmap belongs to the face's single glyph slot and is overwritten by the next
            // load, so it is summed right away. Rows are stepped by pitch, which may be larger
            // than the width.
            const FT_Bitmap& b = f.face->glyph->bitmap;
            for (unsigned y = 0; y < b.rows; ++y)
                for (unsigned x = 0; x < b.width; ++x)
                    sum += b.buffer[y * b.pitch + x];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 95);
}
BENCHMARK(BM_FreeType_Sdf16);

void BM_DistanceField_CacheHit(benchmark::State& state)
{
    Font& f = font();
    if (!f.face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    DFContext* context = dfCreateContext(nullptr);
    const DFCacheSettings settings{8u << 20, 4096, kDFCacheImages, 10, 4};
    DFCache* cache = dfCreateCache(context, &settings);
    // Not const, unlike in the other benchmarks, because the timed loop moves the pen.
    DFRunParams run = runAt(16, kDFHintZones);
    for (uint32_t c = 32; c < 127; ++c) {
        DFShape* shape = dfCreateShape(context, &f.outlines[c - 32].outline);
        DFRenderParams params{};
        DFPlacement placement{};
        DFGlyphScales scales{};
        // The image size is known only after a setup, but the setup writes the glyph info into an
        // image's extra area. So a 1x1 image serves for a first pass that yields the size. The
        // second pass runs on the image of the right size, so that the info ends up in the one
        // that is cached.
        DFImage* image = dfCreateImage(context, 0, 1, 1, 12);
        dfSetupGlyphRender(context, shape, &run, &params, &placement, &scales,
                           reinterpret_cast<DFGlyphInfo*>(image->extra), 1);
        dfDestroyImage(context, image);
        image = dfCreateImage(context, 0, placement.imageWidth, placement.imageHeight, 12);
        dfSetupGlyphRender(context, shape, &run, &params, &placement, &scales,
                           reinterpret_cast<DFGlyphInfo*>(image->extra), 1);
        dfRenderShape(context, shape, &params, image);
        image->refCount = 1;
        const uint32_t key[4] = {7, c, 16, 1};
        int32_t found;
        // For a key not yet present, the lookup returns the slot that dfCacheInsert needs, so the
        // two calls go together with the same key. The shape can be destroyed afterwards, since
        // the timed loop uses only the image and its info.
        void* slot = dfCacheLookup(context, cache, key, 1, &found, 0);
        dfCacheInsert(context, cache, slot, key, image, 0);
        dfDestroyShape(context, shape);
    }
    uint32_t stamp = 1;
    for (auto _ : state) {
        int64_t sum = 0;
        for (uint32_t c = 32; c < 127; ++c) {
            // Must equal the key used when filling, word for word. Only c varies, which gives 95
            // distinct keys.
            const uint32_t key[4] = {7, c, 16, 1};
            int32_t found;
            // The cast to DFImage holds only for a hit, where the lookup returns the stored image;
            // on a miss it returns a slot. The filling loop above has inserted each of these keys.
            auto* image = static_cast<DFImage*>(dfCacheLookup(context, cache, key, 1, &found, stamp));
            DFPlacement placement{};
            DFGlyphScales scales{};
            // Gives the next placement a new pen position, whole and fractional part: 10.3, then
            // 10.67, then 11.04. The placement thus can't be computed once and reused by the
            // compiler.
            run.penX += 0.37f;
            dfPlaceGlyphImage(context, &run, reinterpret_cast<const DFGlyphInfo*>(image->extra), &placement, &scales,
                              1);
            sum += placement.originX + image->width;
        }
        // The filling used stamp 0; each pass over the 95 glyphs then looks up with one shared
        // stamp, starting at 1.
        ++stamp;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 95);
    // The cache was created from the context, so it goes first. The images are not destroyed here
    // one by one, as they were handed over at insertion.
    dfDestroyCache(context, cache);
    dfDestroyContext(context);
}
BENCHMARK(BM_DistanceField_CacheHit);

void BM_DistanceField_GridFit12(benchmark::State& state)
{
    Font& f = font();
    if (!f.face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    DFContext* context = dfCreateContext(nullptr);
    std::vector<DFShape*> shapes;
    // Built before the timing, so the loop measures only grid fitting, setup and rendering. The
    // shapes are reused in each iteration and destroyed after the loop, before their context.
    for (dftest::OwnedOutline& glyph : f.outlines)
        shapes.push_back(dfCreateShape(context, &glyph.outline));
    const DFRunParams run = runAt(12, kDFHintGridFit);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (DFShape* shape : shapes)
            sum += renderOne(context, shape, run);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 95);
    for (DFShape* shape : shapes)
        dfDestroyShape(context, shape);
    dfDestroyContext(context);
}
BENCHMARK(BM_DistanceField_GridFit12);

void BM_FreeType_Light12(benchmark::State& state)
{
    Font& f = font();
    if (!f.face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    FT_Set_Pixel_Sizes(f.face, 0, 12);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t c = 32; c < 127; ++c) {
            // FT_LOAD_RENDER loads, hints and renders in a single call, so one error check covers
            // it all. The light target gives an 8-bit coverage bitmap, one byte per pixel, and not
            // a distance field as in the 16-pixel benchmark.
            if (FT_Load_Glyph(f.face, FT_Get_Char_Index(f.face, c), FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER) != 0)
                continue;
            const FT_Bitmap& b = f.face->glyph->bitmap;
            for (unsigned y = 0; y < b.rows; ++y)
                for (unsigned x = 0; x < b.width; ++x)
                    sum += b.buffer[y * b.pitch + x];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 95);
}
BENCHMARK(BM_FreeType_Light12);

} // namespace
