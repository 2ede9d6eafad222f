// The rasteriser's output side: LCD bounds, LCD filters, one-bit conversion
// and the cubic flattener.

#include "text/services/fonts/raster/tykRasterOutput.h"

#include "text/services/fonts/raster/tykRasterFlatten.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tyk {

std::int32_t tykRoundUp3(std::int32_t v)
{
    // The remainder of a negative v is zero or negative in C++, so 3 is added and the remainder
    // taken again to bring r into 0 to 2: for v = -4, r is 2 and up is -3.
    const std::int64_t r = ((std::int64_t(v) % 3) + 3) % 3;
    const std::int64_t up = r == 0 ? v : std::int64_t(v) + (3 - r);
    // The clamp is 2147483646, the largest multiple of 3 in 32 bits, so the result stays a
    // multiple of 3 even at the top end.
    return std::int32_t(std::min<std::int64_t>(up, INT32_MAX - (INT32_MAX % 3)));
}

std::int32_t tykRoundDown3(std::int32_t v)
{
    const std::int64_t r = ((std::int64_t(v) % 3) + 3) % 3;
    const std::int64_t down = std::int64_t(v) - r;
    // INT32_MIN + 2 is -2147483646, the lowest multiple of 3 that fits.
    return std::int32_t(std::max<std::int64_t>(down, INT32_MIN + 2));
}

void tykRasterBounds(const tykRasterPixelBounds* bounds, std::int32_t renderMode, std::uint32_t flags,
                     tykRasterPixelBounds* out)
{
    *out = *bounds;
    if (renderMode != tykRenderLcd || bounds->x0 >= bounds->x1)
        return;
    // The pad equals the filter's reach to either side, one sample for 3 taps and two for 5.
    // Bounds 4 to 10 with pad 2 become 2 to 12, then 0 to 12 after rounding.
    const std::int32_t pad = (flags & tykFlagLightLcdFilter) != 0 ? 1 : 2;
    // Computed in 64 bits and clamped, so bounds near the 32-bit ends cannot
    // wrap into a narrow (or inverted) row.
    const std::int64_t lo = std::max<std::int64_t>(std::int64_t(bounds->x0) - pad, INT32_MIN);
    const std::int64_t hi = std::min<std::int64_t>(std::int64_t(bounds->x1) + pad, INT32_MAX);
    out->x0 = tykRoundDown3(std::int32_t(lo));
    out->x1 = tykRoundUp3(std::int32_t(hi));
}

namespace {

std::uint8_t* tykRowOf(tykCffBitmap* bitmap, std::int32_t row)
{
    return bitmap->buffer + std::int64_t(row) * bitmap->stride;
}

bool tykFilterable(const tykCffBitmap* bitmap)
{
    // A width of at least 1 lets the filters read p[0] untested, and a stride no smaller than the
    // width keeps rows from overlapping.
    return bitmap->buffer != nullptr && bitmap->width > 0 && bitmap->height > 0 && bitmap->stride >= bitmap->width;
}

} // namespace

void tykLcdFilter5(tykCffBitmap* bitmap)
{
    if (!tykFilterable(bitmap))
        return;
    const std::int32_t w = bitmap->width;
    for (std::int32_t row = 0; row < bitmap->height; ++row) {
        std::uint8_t* p = tykRowOf(bitmap, row);
        // A window of the unfiltered samples j-2 .. j+2.
        std::uint32_t m2 = 0, m1 = 0, c = p[0], p1 = w > 1 ? p[1] : 0, p2 = w > 2 ? p[2] : 0;
        for (std::int32_t j = 0; j < w; ++j) {
            // The weights add up to 36 and the 18 rounds to nearest, so the result cannot pass
            // 255. A lone 255 spreads as 7, 78, 85, 78, 7.
            p[j] = std::uint8_t((m2 + 11 * m1 + 12 * c + 11 * p1 + p2 + 18) / 36);
            m2 = m1;
            m1 = c;
            c = p1;
            p1 = p2;
            // Writes have reached p[j] at most, so p[j + 3] is still an unfiltered sample.
            p2 = j + 3 < w ? p[j + 3] : 0;
        }
    }
}

void tykLcdFilter3(tykCffBitmap* bitmap)
{
    if (!tykFilterable(bitmap))
        return;
    const std::int32_t w = bitmap->width;
    for (std::int32_t row = 0; row < bitmap->height; ++row) {
        std::uint8_t* p = tykRowOf(bitmap, row);
        std::uint32_t m1 = 0, c = p[0], p1 = w > 1 ? p[1] : 0;
        for (std::int32_t j = 0; j < w; ++j) {
            p[j] = std::uint8_t((2 * (m1 + c + p1) + 3) / 6);
            m1 = c;
            c = p1;
            p1 = j + 2 < w ? p[j + 2] : 0;
        }
    }
}

void tykMonochrome(std::int32_t threshold, tykCffBitmap* bitmap)
{
    if (!tykFilterable(bitmap))
        return;
    const std::int32_t w = bitmap->width;
    const std::int32_t outStride = (w + 7) / 8;
    // Output row r starts at r * outStride, never after input row r's start,
    // and each output byte is written only after its eight inputs are read.
    for (std::int32_t row = 0; row < bitmap->height; ++row) {
        const std::uint8_t* in = tykRowOf(bitmap, row);
        std::uint8_t* out = bitmap->buffer + std::int64_t(row) * outStride;
        for (std::int32_t k = 0; k < outStride; ++k) {
            std::uint32_t byte = 0;
            for (std::int32_t b = 0; b < 8; ++b) {
                const std::int32_t j = k * 8 + b;
                // Bits past the width stay 0: a width of 10 gives two bytes, the second using its
                // top two bits.
                if (j < w && std::int32_t(in[j]) >= threshold)
                    byte |= 0x80u >> b;
            }
            out[k] = std::uint8_t(byte);
        }
    }
    // For widths above 1 the stride is now below the width, so a later filter or second conversion
    // of this bitmap returns at tykFilterable.
    bitmap->stride = outStride;
}

std::int32_t tykFlattenCubic(tykPathSink* sink, const tykPathElement* element, std::int32_t depth)
{
    tykPathElement line{};
    line.kind = tykPathLine;
    line.pt0 = element->pt0;
    // The line element is reused, so pt0 must move to the end point after the sink has seen the
    // line.
    auto emit = [&](tykPathPoint end) {
        line.pt1 = end;
        sink->line(sink, &line);
        line.pt0 = end;
    };
    return tykFlattenCubicInto(element, depth, emit);
}

} // namespace tyk
