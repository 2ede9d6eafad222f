/*
 * Opens a scaler on a font's CFF data and turns glyph requests into coverage bitmaps or outline
 * streams. The public request functions check the matrix, clear the scaler's status, run a worker
 * and, when it fails, blank the result and copy the status to the caller. Both workers call
 * tykCffScalerSetup first, then run the glyph through runPasses into the rasteriser or the outline
 * sink, then finish that target. Hinting state, sinks and status live in the scaler and are reused
 * from request to request, so one scaler serves one request at a time.
 */
#include "text/services/fonts/cff/tykCffScaler.h"

#include <cstring>

#include "text/services/fonts/cff/tykCharString.h"
#include "text/services/fonts/tykFont.h"

namespace tyk {

namespace {

constexpr std::int32_t tykMatrixLimit = 2000 * tykFixed1;
constexpr std::int32_t tykTranslationLimit = 24000 * tykFixed1;

bool within(std::int32_t v, std::int32_t limit) { return v >= -limit && v <= limit; }

// The advance falls back to the matrix translation. Buffer and capacity are left alone, so a
// failed glyph does not lose the caller's allocation and the next request can reuse it.
void failBitmap(tykCffBitmap* bitmap, const tykCffMatrix* matrix)
{
    bitmap->width = bitmap->height = bitmap->left = bitmap->top = bitmap->stride = 0;
    bitmap->advanceX = matrix->tx;
    bitmap->advanceY = matrix->ty;
}

void failOutline(tykCffOutline* outline, const tykCffMatrix* matrix)
{
    outline->xMin = outline->yMin = outline->xMax = outline->yMax = 0;
    outline->moves = outline->lines = outline->quadratics = outline->cubics = 0;
    outline->words = 0;
    outline->advanceX = matrix->tx;
    outline->advanceY = matrix->ty;
}

bool darkens(const tykCffScaler* s) { return s->hinting.darken != 0; }

// Runs the glyph into sink after reset, and once more with reversed winding
// when darkening met an outline wound against the expected orientation (the
// second pass's result stands). The glyph's device advance.
tykPathPoint runPasses(tykCffScaler* s, std::uint32_t glyph, const tykCffMatrix* m, tykPathSink* sink,
                       const tykBoundsAccumulator* bounds, void (*reset)(tykCffScaler*, void*), void* context)
{
    tykPathPoint advance{0, 0};
    // The flag may still be 1 from an earlier glyph, because tykCffScalerSetup clears it only when
    // its cached state changes.
    s->hinting.reverseWinding = 0;
    for (std::int32_t pass = 0; pass < 2; ++pass) {
        reset(s, context);
        tykCffRunGlyph(s->cff, &s->hinting, &s->status, sink, glyph, m, &advance);
        // Without darkening one pass is enough, as winding is only compared for darkened glyphs.
        // With it, an expected 1 and a measured -1 lead to a second pass, while a measured 0 gives
        // nothing to compare and keeps the first.
        if (s->status != 0 || !darkens(s))
            break;
        const std::int32_t measured = tykBoundsOrientation(bounds);
        if (measured == 0 || measured == s->hinting.orientation)
            break;
        s->hinting.reverseWinding = 1;
    }
    return advance;
}

} // namespace

std::uint32_t tykCffCheckMatrix(const tykCffMatrix* m)
{
    if (within(m->a, tykMatrixLimit) && within(m->b, tykMatrixLimit) && within(m->c, tykMatrixLimit) &&
        within(m->d, tykMatrixLimit) && within(m->tx, tykTranslationLimit) && within(m->ty, tykTranslationLimit))
        return 0;
    return tykScalerBadMatrix;
}

void tykCffScalerSetRenderMode(tykCffScaler* scaler, tykStatus* status, std::int32_t mode)
{
    if (mode < 0 || mode >= 3) {
        tykSetStatus(status, tykScalerBadRenderMode);
        return;
    }
    scaler->renderMode = mode;
}

void tykCffScalerSetFlags(tykCffScaler* scaler, tykStatus* status, std::uint32_t flags)
{
    if (flags >= 16) {
        tykSetStatus(status, tykScalerBadFlags);
        return;
    }
    scaler->flags = flags;
}

void tykCffScalerSetOutlineFormat(tykCffScaler* scaler, tykStatus* status, std::int32_t format)
{
    if (format < 0 || format >= 4) {
        tykSetStatus(status, tykScalerBadOutlineFormat);
        return;
    }
    scaler->outlineFormat = format == tykOutlineCubic0 ? tykOutlineCubic : format;
}

std::uint32_t tykCffScalerGlyphCount(const tykCffScaler* scaler)
{
    if (!scaler || scaler->unavailable || !scaler->cff)
        return 0;
    return tykCffGlyphCount(scaler->cff);
}

void tykCffScalerOpenFont(tykCffScaler* scaler, const tykFont* font)
{
    tykCffReaderInit(&scaler->reader, tykFontCFF(font), &scaler->status, 0);
    scaler->cff = tykCffOpen(scaler->memory, &scaler->status, &scaler->reader);
    // A null result has to leave the status nonzero, since tykCffScalerOpen tests only the status
    // and not the pointer.
    if (!scaler->cff)
        tykSetStatus(&scaler->status, tykScalerAllocFailed);
}

void tykCffScalerCloseFont(tykCffScaler* scaler)
{
    if (scaler->cff)
        tykCffClose(scaler->cff);
    scaler->cff = nullptr;
}

// Returns null with the reason in status, or a scaler the caller must release with
// tykCffScalerClose. A status that is already nonzero stops it before anything is allocated. The
// font pointer is kept and passed to setup on each request, so the font must outlive the scaler.
tykCffScaler* tykCffScalerOpen(tykMemory* memory, tykStatus* status, const tykFont* font, tykMemory* outputMemory,
                               std::int32_t renderMode, std::uint32_t flags)
{
    if (*status != 0)
        return nullptr;
    if (!font || !tykFontHasCFF(font) || !tykFontCFF(font)) {
        tykSetStatus(status, tykScalerNoCff);
        return nullptr;
    }
    auto* scaler = static_cast<tykCffScaler*>(tykAlloc(memory, sizeof(tykCffScaler)));
    if (!scaler) {
        tykSetStatus(status, tykScalerAllocFailed);
        return nullptr;
    }
    // The zeroes matter on the failure path: a null cff lets tykCffScalerClose skip the CFF data
    // when the font was never opened.
    std::memset(scaler, 0, sizeof *scaler);
    scaler->unavailable = 1;
    scaler->memory = memory;
    scaler->outputMemory = outputMemory ? outputMemory : memory;
    scaler->renderMode = tykRenderGrey;
    tykCffScalerSetRenderMode(scaler, &scaler->status, renderMode);
    tykCffScalerSetFlags(scaler, &scaler->status, flags);
    scaler->outlineFormat = tykOutlineCubic;
    // The sink and rasteriser are set up even if the mode or flags were refused, because
    // tykCffScalerClose frees both. They are given the address of the scaler's own status, the one
    // the workers test after their steps.
    tykOutlineSinkInit(&scaler->sink, memory, scaler->outputMemory, &scaler->status);
    tykRasterInit(&scaler->raster, memory, &scaler->status);
    // Glyphs of contours apart from one another take the cell sums.
    scaler->raster.cellsFirst = 1;
    tykCffHintingInit(&scaler->hinting);
    if (scaler->status == 0)
        tykCffScalerOpenFont(scaler, font);
    if (scaler->status != 0) {
        // The status is copied out first, as closing frees the memory it lives in.
        tykSetStatus(status, scaler->status);
        tykCffScalerClose(scaler);
        return nullptr;
    }
    scaler->font = font;
    scaler->boldX = tykCffSaturate(std::int64_t(tykFontBoldAdvance(font)) * tykFixed1);
    scaler->boldY = tykCffSaturate(std::int64_t(tykFontBoldStroke(font)) * tykFixed1);
    scaler->unavailable = 0;
    return scaler;
}

void tykCffScalerClose(tykCffScaler* scaler)
{
    if (!scaler)
        return;
    tykCffScalerCloseFont(scaler);
    tykRasterFree(&scaler->raster);
    tykOutlineSinkFree(&scaler->sink);
    tykFree(scaler->memory, scaler);
}

void tykCffRenderGlyph(tykCffScaler* s, std::uint32_t glyph, const tykCffMatrix* matrix, tykCffBitmap* bitmap)
{
    tykStatus* status = &s->status;
    // Only the fractional part of the translation reaches the glyph: the
    // whole pixels go to left and top.
    tykCffMatrix m = *matrix;
    // The unsigned mask gives the fraction above the floor for negative values too: -0.25 is
    // -0x4000, whose low bits are 0xC000 or 0.75, and the shift further down yields -1, which
    // together make -0.25.
    m.tx = std::int32_t(std::uint32_t(matrix->tx) & 0xFFFFu);
    m.ty = std::int32_t(std::uint32_t(matrix->ty) & 0xFFFFu);
    const bool lcd = s->renderMode == tykRenderLcd;
    // Setup replaces m with the outer transform and the quantized translation, so code that needs
    // the caller's values reads matrix instead. LCD asks for three samples per pixel across x.
    tykCffScalerSetup(&s->hinting, s->cff, s->font, status, glyph, &m, lcd ? 3 : 1, s->flags);
    if (*status != 0)
        return;
    const tykPathPoint advance = runPasses(s, glyph, &m, &s->raster.sink, &s->raster.bounds,
                                           [](tykCffScaler* sc, void*) { tykRasterReset(&sc->raster, darkens(sc)); },
                                           nullptr);
    if (*status != 0)
        return;
    tykRasterFinish(&s->raster);
    if (*status != 0)
        return;
    const tykRasterPixelBounds found{s->raster.x0, s->raster.y0, s->raster.x1, s->raster.y1};
    tykRasterPixelBounds box;
    tykRasterBounds(&found, s->renderMode, s->flags, &box);
    s->raster.x0 = box.x0;
    s->raster.x1 = box.x1;
    // The area in 64 bits: a huge outline at a large matrix would pass 32
    // bits and grow the buffer too short, or ask for gigabytes.
    const std::uint64_t area = std::uint64_t(std::int64_t(box.x1) - box.x0) * std::uint64_t(std::int64_t(box.y1) - box.y0);
    if (area > tykRasterAreaLimit) {
        tykSetStatus(status, tykScalerAreaTooLarge);
        return;
    }
    // One byte per sample. With a capacity of 100, an area of 80 reuses the buffer and 120 grows
    // it to 120. An empty glyph with no buffer has area 0 and allocates nothing.
    if (bitmap->capacity < area || (!bitmap->buffer && area > 0)) {
        void* grown = tykRealloc(s->outputMemory, bitmap->buffer, std::size_t(area));
        if (!grown) {
            tykSetStatus(status, tykScalerBitmapGrowFailed);
            return;
        }
        bitmap->buffer = static_cast<std::uint8_t*>(grown);
        bitmap->capacity = std::uint32_t(area);
    }
    tykRasterScan(&s->raster, bitmap);
    if (*status != 0)
        return;
    bitmap->width = box.x1 - box.x0;
    bitmap->height = box.y1 - box.y0;
    // The stride stays in samples when the LCD branch divides the width: 30 samples across give
    // stride 30 and width 10. The filters run before that division and so see the sample count.
    bitmap->stride = bitmap->width;
    bitmap->left = box.x0;
    bitmap->top = box.y0;
    bitmap->advanceX = advance.x;
    bitmap->advanceY = advance.y;
    if (lcd) {
        if ((s->flags & tykFlagNoLcdFilter) == 0) {
            if ((s->flags & tykFlagLightLcdFilter) != 0)
                tykLcdFilter3(bitmap);
            else
                tykLcdFilter5(bitmap);
        }
        bitmap->width /= 3;
        bitmap->left /= 3;
        bitmap->advanceX = (bitmap->advanceX + 2) / 3;
    }
    // Whole pixels are added after the division by three: a left of 30 samples becomes 10, and a
    // tx of 5.25 then makes it 15.
    bitmap->left += matrix->tx >> 16;
    bitmap->top += matrix->ty >> 16;
    bitmap->advanceX = tykCffSaturate(std::int64_t(bitmap->advanceX) + matrix->tx);
    bitmap->advanceY = tykCffSaturate(std::int64_t(bitmap->advanceY) + matrix->ty);
    if (s->renderMode == tykRenderMonochrome)
        tykMonochrome(s->hinting.monochromeThreshold, bitmap);
}

void tykCffScalerRenderGlyph(tykCffScaler* scaler, tykStatus* status, std::uint16_t glyph,
                             const tykCffMatrix* matrix, tykCffBitmap* bitmap)
{
    if (const std::uint32_t bad = tykCffCheckMatrix(matrix)) {
        failBitmap(bitmap, matrix);
        tykSetStatus(status, bad);
        return;
    }
    if (!scaler || scaler->unavailable)
        return;
    scaler->status = 0;
    tykCffRenderGlyph(scaler, glyph, matrix, bitmap);
    if (scaler->status != 0) {
        // On failure the worker returns before setting size and advance, so without this the
        // bitmap would still describe whatever glyph it held before.
        failBitmap(bitmap, matrix);
        tykSetStatus(status, scaler->status);
    }
}

void tykCffOutlineGlyph(tykCffScaler* s, std::uint32_t glyph, const tykCffMatrix* matrix, tykCffOutline* outline)
{
    tykStatus* status = &s->status;
    // The translation is passed whole, unlike in the bitmap path, because there is no left or top
    // to carry the whole pixels. Oversampling is 1 whatever the render mode, so an LCD scaler
    // gives unstretched outlines.
    tykCffMatrix m = *matrix;
    tykCffScalerSetup(&s->hinting, s->cff, s->font, status, glyph, &m, 1, s->flags);
    if (*status != 0)
        return;
    const tykPathPoint advance = runPasses(
        s, glyph, &m, &s->sink.sink, &s->sink.bounds,
        [](tykCffScaler* sc, void* o) {
            tykOutlineSinkReset(&sc->sink, static_cast<tykCffOutline*>(o), sc->outlineFormat, darkens(sc));
        },
        outline);
    if (*status != 0)
        return;
    tykOutlineSinkFinish(&s->sink);
    if (*status != 0)
        return;
    outline->advanceX = tykCffSaturate(std::int64_t(advance.x) + matrix->tx);
    outline->advanceY = tykCffSaturate(std::int64_t(advance.y) + matrix->ty);
    const tykBoundsAccumulator& b = s->sink.bounds;
    // A maximum below its minimum means no bounds were gathered, as with a glyph that draws
    // nothing, and the box is reported as zeros.
    if (b.xMax >= b.xMin && b.yMax >= b.yMin) {
        outline->xMin = b.xMin;
        outline->yMin = b.yMin;
        outline->xMax = b.xMax;
        outline->yMax = b.yMax;
    } else {
        outline->xMin = outline->yMin = outline->xMax = outline->yMax = 0;
    }
}

void tykCffScalerGetOutline(tykCffScaler* scaler, tykStatus* status, std::uint16_t glyph,
                            const tykCffMatrix* matrix, tykCffOutline* outline)
{
    if (const std::uint32_t bad = tykCffCheckMatrix(matrix)) {
        failOutline(outline, matrix);
        tykSetStatus(status, bad);
        return;
    }
    if (!scaler || scaler->unavailable) {
        failOutline(outline, matrix);
        tykSetStatus(status, tykScalerUnavailable);
        return;
    }
    scaler->status = 0;
    tykCffOutlineGlyph(scaler, glyph, matrix, outline);
    if (scaler->status != 0) {
        failOutline(outline, matrix);
        tykSetStatus(status, scaler->status);
    }
}

} // namespace tyk
