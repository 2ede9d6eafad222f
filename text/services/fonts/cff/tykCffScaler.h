#pragma once
// The CFF glyph scaler: opened on a font whose outlines are CFF, it renders
// a glyph at a 2x3 matrix as a grey, LCD or one-bit coverage bitmap, or
// hands out its outline as a stream of moves, lines and curves in device
// units with the bounding box and the advance.

#include <cstdint>

#include "text/services/fonts/cff/tykCffSetup.h"
#include "text/services/fonts/cff/tykOutlineSink.h"
#include "text/services/fonts/raster/tykRaster.h"

namespace tyk {

struct tykFont;

enum : std::uint32_t {
    tykScalerNoCff = 0x703104,
    tykScalerAllocFailed = 0x7a3101,
    tykScalerBadRenderMode = 0x33d3103,
    tykScalerBadFlags = 0x35f3103,
    tykScalerBadOutlineFormat = 0x3503103,
    tykScalerBadMatrix = 0x1153111,
    tykScalerUnavailable = 0x13f3104,
    tykScalerBitmapGrowFailed = 0x28b2e0e,
    // A glyph whose bitmap would pass the coverage limit (tykRasterAreaLimit).
    tykScalerAreaTooLarge = 0x2a02e11,
};

struct tykCffScaler {
    std::int32_t unavailable;  // 0 once open succeeded
    tykMemory* memory;
    tykMemory* outputMemory;  // its realloc grows caller buffers
    tykStatus status;         // of the current request
    const tykFont* font;
    std::int32_t renderMode;  // 0 one-bit, 1 grey, 2 LCD
    std::uint32_t flags;      // below 16
    std::int32_t outlineFormat;
    std::int32_t boldX, boldY;  // synthetic bold, 16.16 font units
    tykOutlineSink sink;
    tykRaster raster;
    tykCffReader reader;
    tykCffFont* cff;
    tykCffHinting hinting;
};

tykCffScaler* tykCffScalerOpen(tykMemory* memory, tykStatus* status, const tykFont* font, tykMemory* outputMemory,
                               std::int32_t renderMode, std::uint32_t flags);
void tykCffScalerClose(tykCffScaler* scaler);
// The CFF data of the scaler's font, opened and closed.
void tykCffScalerOpenFont(tykCffScaler* scaler, const tykFont* font);
void tykCffScalerCloseFont(tykCffScaler* scaler);

void tykCffScalerSetRenderMode(tykCffScaler* scaler, tykStatus* status, std::int32_t mode);
void tykCffScalerSetFlags(tykCffScaler* scaler, tykStatus* status, std::uint32_t flags);
void tykCffScalerSetOutlineFormat(tykCffScaler* scaler, tykStatus* status, std::int32_t format);
std::uint32_t tykCffScalerGlyphCount(const tykCffScaler* scaler);

void tykCffScalerRenderGlyph(tykCffScaler* scaler, tykStatus* status, std::uint16_t glyph,
                             const tykCffMatrix* matrix, tykCffBitmap* bitmap);
void tykCffScalerGetOutline(tykCffScaler* scaler, tykStatus* status, std::uint16_t glyph,
                            const tykCffMatrix* matrix, tykCffOutline* outline);
// 0, or 0x1153111 when an element is out of range.
std::uint32_t tykCffCheckMatrix(const tykCffMatrix* matrix);

// The passes of a request (the glyph run into the rasteriser or the sink,
// once more with reversed winding when darkening met a mirrored outline).
void tykCffRenderGlyph(tykCffScaler* scaler, std::uint32_t glyph, const tykCffMatrix* matrix, tykCffBitmap* bitmap);
void tykCffOutlineGlyph(tykCffScaler* scaler, std::uint32_t glyph, const tykCffMatrix* matrix,
                        tykCffOutline* outline);

} // namespace tyk
