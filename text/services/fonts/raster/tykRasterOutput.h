#pragma once
// The rasteriser's output side: the caller's bitmap record, LCD bounds
// padding, the coverage-to-byte mapping, the two LCD filters and the one-bit
// conversion; and the cubic flattener shared with the line-only outline
// format. Bitmap rows are stored from the smallest y upward.

#include <cstdint>

#include "text/services/fonts/cff/tykGlyphPath.h"

namespace tyk {

// A glyph bitmap, supplied and kept by the caller. Grey: one byte per pixel.
// LCD: three horizontal sub-samples per pixel. Monochrome: one bit per pixel,
// most significant bit first, rows padded to whole bytes.
struct tykCffBitmap {
    std::int32_t width;
    std::int32_t height;
    std::int32_t left;
    std::int32_t top;
    std::int32_t advanceX;  // 16.16
    std::int32_t advanceY;  // 16.16
    std::int32_t stride;    // bytes
    std::uint32_t capacity; // bytes
    std::uint8_t* buffer;
};

// Pixel bounds of a glyph, whole pixels (x1 and y1 exclusive).
struct tykRasterPixelBounds {
    std::int32_t x0, y0, x1, y1;
};

// Render modes and the request flag bits the output side reads.
enum : std::int32_t {
    tykRenderMonochrome = 0,
    tykRenderGrey = 1,
    tykRenderLcd = 2,
};
enum : std::uint32_t {
    tykFlagHinting = 1u << 0,
    tykFlagDarkening = 1u << 1,
    tykFlagNoLcdFilter = 1u << 2,
    tykFlagLightLcdFilter = 1u << 3,
};

// An integer rounded to a multiple of 3 toward plus / minus infinity.
std::int32_t tykRoundUp3(std::int32_t v);
std::int32_t tykRoundDown3(std::int32_t v);

// The pixel bounds, widened in LCD mode so that every row starts and ends
// with at least p zero sub-samples (p = 1 for the light filter, else 2) and
// spans whole pixels of three sub-samples. Other modes and empty bounds pass
// through unchanged.
void tykRasterBounds(const tykRasterPixelBounds* bounds, std::int32_t renderMode, std::uint32_t flags,
                     tykRasterPixelBounds* out);

// A pixel's covered area (0 to 65536, in 1/65536 of the pixel) as a byte:
// 0 stays 0, a full pixel gives 255 and a half 128.
inline std::uint8_t tykCoverageByte(std::uint32_t c)
{
    if (c == 0)
        return 0;
    return std::uint8_t((c - (c >> 8) + 128) >> 8);
}

// The LCD filters over every row of a sub-sample bitmap (width counts
// sub-samples), in place; samples outside a row count as zero and each output
// uses its neighbours' unfiltered values.
//   5 taps: (p[j-2] + 11 p[j-1] + 12 p[j] + 11 p[j+1] + p[j+2] + 18) / 36
//   3 taps: (2 (p[j-1] + p[j] + p[j+1]) + 3) / 6
void tykLcdFilter5(tykCffBitmap* bitmap);
void tykLcdFilter3(tykCffBitmap* bitmap);

// Grey rows to one bit per pixel in place: a bit is set when the coverage
// byte is at least threshold; rows of (width + 7) / 8 bytes are packed from
// the buffer start and the stride becomes that.
void tykMonochrome(std::int32_t threshold, tykCffBitmap* bitmap);

// Emits the cubic pt0..pt3 of element as lines through sink->line (each line
// element carries the previous end as pt0 and its end as pt1). Returns 1 on
// success, 0 when the split depth passed its limit. depth starts at 0.
std::int32_t tykFlattenCubic(tykPathSink* sink, const tykPathElement* element, std::int32_t depth);

} // namespace tyk
