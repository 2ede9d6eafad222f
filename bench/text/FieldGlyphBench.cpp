// A classic field frame of 2,000 glyphs at 12 pixels through the
// distance-field renderer's drawing side, beside FreeType in the same run:
// 25 lines of 80 printable ASCII characters of DejaVu Sans, whose outlines
// become the glyph shapes of a DefineFont3 font character. Per frame, ours
// sets up every glyph (shape from the shape cache, pen snapped to pixel
// fitting, a record with the working CSM row), takes its image from the
// image cache or renders it (getGlyphImage) and alpha-blits it into an
// 8-bit canvas; Cold starts each frame with empty caches, Warm keeps them.
// The peer renders each glyph with FreeType at its fractional pen
// (FT_Set_Transform, FT_Load_Glyph unhinted, FT_Render_Glyph grey) and
// blits it the same way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/swf/SCharacter.h"
#include "player/swf/TagCodes.h"
#include "render/software/RDensityInfo.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/text/glyphs/DejaVuGlyphs.h"
#include "tests/text/glyphs/draw/FieldGlyphTestSupport.h"
#include "text/glyphs/CSMRow.h"
#include "text/glyphs/GlyphRunParams.h"
#include "text/glyphs/Pellior.h"
#include "text/glyphs/draw/GlyphOutlines.h"
#include "text/glyphs/draw/GlyphRun.h"

#include FT_OUTLINE_H

namespace {

// Draws one fixed page of text over and over, through the field renderer or through FreeType, into
// the same 8-bit canvas. The Frame constructor uses Writer to turn font outlines into an in-memory
// DefineFont3 character, then lays out codes and pens once, so each timed case draws identical
// text. drawOurs and drawPeer clear the canvas and share blit, and ink() sums the result so that
// the drawing has a visible use. The cases share one static Frame, so renderer caches outlive a
// case: Cold recreates them in each iteration, and Warm fills them with an untimed draw first.
constexpr int kFirst = 32;
// Codes 32 to 126, the space included; the layout below never picks the space.
constexpr int kCount = 95;
constexpr int kLines = 25;
constexpr int kColumns = 80;
constexpr int kPixels = 12;
constexpr int kWidth = 640;
// 25 * 16 + 16 = 416 rows. The last baseline lies near 12 + 16 * 24 = 396, which leaves 20 rows
// for descenders.
constexpr int kHeight = kLines * 16 + 16;
// DejaVu's em of 2048 units to DefineFont3's 20480.
constexpr int kUnits = 10;

// The callbacks for FT_Outline_Decompose, which hands this object back as the user pointer.
// FreeType gives absolute points with y up, while shape edges are deltas with y down, so each
// callback subtracts the last point and negates y.
struct Writer {
    swftest::ShapeRecordWriter w{3};
    // The last point in unscaled font units. Each callback must update it, or the next edge's
    // delta starts from the wrong place.
    FT_Vector at{0, 0};
    static Writer* of(void* user) { return static_cast<Writer*>(user); }
    static int moveTo(const FT_Vector* to, void* user)
    {
        swftest::StyleChange c;
        c.fill1 = 1;
        // A move is written as a position, not as a delta from the last point: (100, 200) becomes
        // (1000, -2000).
        c.moveTo = {int32_t(to->x * kUnits), int32_t(-to->y * kUnits)};
        of(user)->w.styleChange(c);
        of(user)->at = *to;
        // Zero tells FreeType to go on; any other value would stop the decomposition.
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user)
    {
        Writer* s = of(user);
        // From (100, 200) to (150, 180) the edge is (500, 200): 50 * 10 across and -(-20) * 10
        // down.
        s->w.straightEdge(int32_t((to->x - s->at.x) * kUnits), int32_t(-(to->y - s->at.y) * kUnits));
        s->at = *to;
        return 0;
    }
    static int conicTo(const FT_Vector* c, const FT_Vector* to, void* user)
    {
        Writer* s = of(user);
        // The control point is relative to the current point, but the end point is relative to the
        // control point, as a curved edge record stores them.
        s->w.curvedEdge(int32_t((c->x - s->at.x) * kUnits), int32_t(-(c->y - s->at.y) * kUnits),
                        int32_t((to->x - c->x) * kUnits), int32_t(-(to->y - c->y) * kUnits));
        s->at = *to;
        return 0;
    }
    static int cubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* user)
    {
        return lineTo(to, user);  // TrueType outlines have none
    }
};

// Owns the font, the renderer instance, the page layout and the canvas. A null face means that
// setup stopped early, with no renderer and no characters, so a case must test face before it
// draws.
struct Frame {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> fontData;
    SCharacter font{nullptr, 1, SCharacter::kFont, swftag::kDefineFont3};
    field_glyph_test::PlayerGlyphServices services;
    pellior::Pellior* renderer = nullptr;
    uint32_t fontHash = 0;
    // The frame's characters and pens (device pixels, y down).
    std::vector<uint16_t> codes;
    std::vector<float> penX, penY;
    std::vector<uint8_t> canvas = std::vector<uint8_t>(size_t(kWidth) * kHeight);

    Frame()
    {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, dftest::kDejaVuSansPath, 0, &face) != 0) {
            face = nullptr;
            return;
        }
        // The DefineFont3 data: 32-bit offsets (and the code table's), the
        // shapes, 16-bit codes.
        std::vector<std::vector<uint8_t>> shapes;
        std::vector<float> advances;
        for (int c = kFirst; c < kFirst + kCount; ++c) {
            // Without scaling, both the outline and horiAdvance come in font units, which the two
            // conversions below rely on.
            FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
            Writer writer;
            // One bit for fill indices and none for line indices: enough for the fill1 = 1 that
            // moveTo writes.
            writer.w.indexBits(1, 0);
            // The two zeros are shift and delta, so the points reach the callbacks unchanged.
            const FT_Outline_Funcs funcs{&Writer::moveTo, &Writer::lineTo, &Writer::conicTo, &Writer::cubicTo, 0, 0};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &writer);
            writer.w.end();
            shapes.push_back(writer.w.bytes());
            // Font units to pixels at the bench size: an advance of 1024 units gives 1024 * 12 /
            // 2048 = 6 pixels.
            advances.push_back(float(face->glyph->metrics.horiAdvance) * kPixels / 2048.0f);
        }
        std::vector<uint32_t> offsets;
        // Offsets count from the start of the table itself, so the first shape follows 96 entries
        // of 4 bytes, at 384.
        uint32_t at = 4 * (kCount + 1);
        for (const auto& s : shapes) {
            offsets.push_back(at);
            at += uint32_t(s.size());
        }
        // The extra entry is where the shapes end and the code table starts; at keeps that value
        // for the code loop below.
        offsets.push_back(at);
        fontData.resize(at + 2 * kCount);
        // Copied in host byte order, which matches the format's little-endian order on a
        // little-endian machine.
        std::memcpy(fontData.data(), offsets.data(), offsets.size() * 4);
        for (int i = 0; i < kCount; ++i) {
            std::memcpy(fontData.data() + offsets[i], shapes[i].data(), shapes[i].size());
            // Just the low byte is written: the codes stay below 256, and resize has already
            // zeroed the high bytes.
            fontData[at + 2 * i] = uint8_t(kFirst + i);
        }
        // The character points into fontData, so that vector must not be resized or freed while
        // the font is in use.
        font.m_data = fontData.data();
        font.m_dataLength = int32_t(fontData.size());
        font.u.font.glyphCount = kCount;
        // These flags must match the layout written above: 32-bit offsets and 16-bit codes.
        font.u.font.flags = SCharacter::kFontWideOffsetsFlag | SCharacter::kFontWideCodesFlag;
        renderer = pellior::getPelliorInstance(&services);
        // Computed once the data and flags are in place; drawOurs passes it along with each glyph.
        fontHash = pellior::fontCharacterGetGlyphInfo(&font);

        // Sets the size for drawPeer. The loads above asked for no scaling, so they did not need
        // it.
        FT_Set_Pixel_Sizes(face, 0, kPixels);
        uint32_t seed = 155;
        for (int line = 0; line < kLines; ++line) {
            float x = 4.0f;
            for (int column = 0; column < kColumns; ++column) {
                // A fixed seed and wrapping unsigned arithmetic give the same text in each run.
                // The high half is used below because the low bits of such a generator repeat
                // quickly.
                seed = seed * 1103515245u + 12345u;
                // The remainder is 0 to 93, so the code is 33 to 126 and each glyph has something
                // to draw.
                const uint16_t code = uint16_t(kFirst + 1 + (seed >> 16) % (kCount - 1));
                codes.push_back(code);
                penX.push_back(x);
                // The fraction keeps the baseline off the pixel grid: the first line is at 12.35.
                penY.push_back(float(12 + 16 * line) + 0.35f);
                // Advances are tightened to about two thirds to keep 80 columns near the canvas
                // width; blit clips what still falls outside.
                x += advances[code - kFirst] * 0.66f;
            }
        }
    }
    // The body runs before the members are destroyed, so services and fontData still exist while
    // the renderer goes.
    ~Frame()
    {
        pellior::deletePelliorInstance(&services);
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    // Coverage over the canvas: dst + c (255 - dst) / 255.
    void blit(const uint8_t* rows, int width, int height, int left, int top, bool bottomUp)
    {
        for (int j = 0; j < height; ++j) {
            const int y = top + j;
            if (y < 0 || y >= kHeight)
                continue;
            // Rows are taken as tightly packed, with width as the stride. Bottom-up images are
            // read from the end: with height 10, j = 0 reads row 9.
            const uint8_t* src = rows + size_t(bottomUp ? height - 1 - j : j) * width;
            uint8_t* dst = canvas.data() + size_t(y) * kWidth;
            for (int i = 0; i < width; ++i) {
                const int x = left + i;
                // Clipped per pixel, and zero coverage is skipped. With dst 128 and src 128 the
                // sum is 128 + 128 * 127 / 255 = 191; it cannot pass 255.
                if (x >= 0 && x < kWidth && src[i])
                    dst[x] = uint8_t(dst[x] + src[i] * (255 - dst[x]) / 255);
            }
        }
    }

    // Works in two passes: the first places all glyphs into one run, the second fetches and blits
    // their images.
    void drawOurs()
    {
        std::fill(canvas.begin(), canvas.end(), 0);
        RDensityInfo run;
        run.init();
        const pellior::CSMRow row = pellior::kDefaultCSMRow;
        for (size_t i = 0; i < codes.size(); ++i) {
            // Copies, because snapping writes through the pointers and the stored pens must stay
            // the same for the next frame.
            float x = penX[i], y = penY[i];
            pellior::pelliorSnapPen(false, 0.0f, 1, &x, &y);
            pellior::DFRunParams params{};
            // The pens run y down, so y is negated here; the cutoffs come from the same row that
            // is added with the glyph below.
            pellior::pelliorFillRunParams(&params, x, -y, float(kPixels), 1, 1, 0, 0, 1, row.insideCutoff,
                                          row.outsideCutoff, 10, 10, codes[i]);
            RGlyphRecord g{};
            if (pellior::pelliorPlaceGlyph(renderer, &font, fontHash, codes[i], params, kPixels * 4, 1, 10, 10,
                                           nullptr, &g)) {
                // Opaque black. The blit reads coverage alone, so the colour does not change the
                // canvas.
                g.colour = 0xFF000000u;
                textColorAddGlyph(&run, &g, row);
            }
        }
        DistanceFieldGlyphRenderer* images = pellior::pelliorGlyphImageRenderer();
        // Counts the run's records, not codes, since a glyph that was not placed has no record.
        for (int32_t i = 0; i < run.glyphCount; ++i) {
            RGlyphRecord& g = run.glyphs[i];
            if (!pellior::getGlyphImage(renderer, &services, &run, &g))
                continue;
            blit(g.image->pixels, g.image->width, g.image->height, g.left, g.top, true);
            // The pixels are read before the release, and the pointer is cleared so that the
            // record does not keep an image it has given back.
            images->releaseGlyphImage(g.image);
            g.image = nullptr;
        }
        run.freeRun();
    }

    void drawPeer()
    {
        std::fill(canvas.begin(), canvas.end(), 0);
        for (size_t i = 0; i < codes.size(); ++i) {
            // The pen's fraction in 26.6 units: 10.3 gives 19. A fraction close to 1 may round to
            // 64, a whole pixel, which still lands correctly because the floor is added back at
            // the blit.
            FT_Vector delta{FT_Pos(std::lround((penX[i] - std::floor(penX[i])) * 64)), 0};
            // FreeType applies the transform while loading, so it must be set before each load.
            FT_Set_Transform(face, nullptr, &delta);
            if (FT_Load_Char(face, codes[i], FT_LOAD_NO_HINTING) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
                continue;
            const FT_Bitmap& b = face->glyph->bitmap;
            // bitmap_top counts up from the baseline, so it is subtracted in the y-down canvas.
            // The pen's y is rounded to whole pixels: 12.35 becomes 12.
            blit(b.buffer, int(b.width), int(b.rows), int(std::floor(penX[i])) + face->glyph->bitmap_left,
                 int(std::lround(penY[i])) - face->glyph->bitmap_top, false);
        }
    }
    uint64_t ink() const
    {
        uint64_t sum = 0;
        for (uint8_t v : canvas)
            sum += v;
        return sum;
    }
};

// Built on the first call, which each case makes before its timed loop, so the setup is not
// measured.
Frame& frame()
{
    static Frame f;
    return f;
}

void BM_FieldFrameCold(benchmark::State& state)
{
    Frame& f = frame();
    if (!f.face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    for (auto _ : state) {
        // Both caches are recreated inside the timed loop, so their setup is part of the cold
        // figure.
        f.renderer->createShapeCache();
        f.renderer->createGlyphImageCache();
        f.drawOurs();
        benchmark::DoNotOptimize(f.ink());
    }
    state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_FieldFrameCold)->Unit(benchmark::kMillisecond);

void BM_FieldFrameWarm(benchmark::State& state)
{
    Frame& f = frame();
    if (!f.face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    // An untimed draw, so that the first measured iteration already finds the caches filled.
    f.drawOurs();
    for (auto _ : state) {
        f.drawOurs();
        benchmark::DoNotOptimize(f.ink());
    }
    state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_FieldFrameWarm)->Unit(benchmark::kMillisecond);

void BM_FieldFramePeerFreeType(benchmark::State& state)
{
    Frame& f = frame();
    if (!f.face) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    for (auto _ : state) {
        f.drawPeer();
        benchmark::DoNotOptimize(f.ink());
    }
    state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_FieldFramePeerFreeType)->Unit(benchmark::kMillisecond);

}  // namespace
