/*
 * Lays premultiplied source pixels over a buffer or onto the target's current row. Buffer spans go
 * to the vector or scalar form by gNeonEnabled, read anew on every call. Target spans are cut into
 * pieces, each composited in place or read into a buffer, composited and written back.
 */
#include "render/software/SpanCompositing.h"

#include <algorithm>
#include <cstddef>

#include "player/foundation/geometry/NeonFlag.h"
#include "render/software/RRaster.h"
#include "render/software/TargetFormats.h"

void compositeSpanOverScalar(const RPixel* source, RPixel* destination, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t alpha = source[i].a;
        if (alpha == 0)
            continue;
        // An opaque pixel can be copied because the destination's share, (D x 1) >> 8, is 0 for
        // lanes up to 255. With Sa 128, S 100 and D 200 the lane becomes 100 + (200 x 128 >> 8) =
        // 200.
        destination[i] = alpha == 255 ? source[i] : overPixel(source[i], destination[i]);
    }
}

void compositeSpanOver(const RPixel* source, RPixel* destination, int32_t count)
{
    if (gNeonEnabled.load(std::memory_order_relaxed))
        compositeSpanOverVector(source, destination, count);
    else
        compositeSpanOverScalar(source, destination, count);
}

void compositeConstantOver(const RPixel* source, RPixel* destination, int32_t count)
{
    // The local copy keeps the colour fixed even if source points into destination.
    const RPixel s = *source;
    for (int32_t i = 0; i < count; ++i)
        destination[i] = overPixel(s, destination[i]);
}

bool processorHasAvx2()
{
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
}

void compositeSpanOntoTarget(RRaster* r, int32_t x1, int32_t x2, const RPixel* source)
{
    static const auto onePassForm = processorHasAvx2() ? &compositeSpanOntoTarget32Avx2 : &compositeSpanOntoTarget32Vector;
    // 32-bit targets read with their stored alpha are composited in one pass
    // with the vector unit.
    const bool onePass = gNeonEnabled.load(std::memory_order_relaxed) && r->spanReader == &spanRead32 &&
                         r->spanWriter == &spanWrite32 &&
                         !(r->destinationRead && r->pixelFormat == kPixelFormatArgb32);
    RPixelSpanBuffer buffer;
    // The paint loop cuts spans at the buffer's size; longer ones go in pieces.
    while (x1 < x2) {
        const int32_t end = std::min(x2, x1 + kMaxSpanPixels);
        const int32_t count = end - x1;
        // An ARGB32 target with destinationRead set takes the buffered route even when both span
        // functions are the 32-bit ones.
        if (onePass) {
            auto* target = reinterpret_cast<uint32_t*>(r->rowAddress) + (static_cast<ptrdiff_t>(x1) + r->xOrigin);
            onePassForm(target, source, count);
        } else {
            r->spanReader(r, x1, end, buffer.pixels);
            compositeSpanOver(source, buffer.pixels, count);
            r->spanWriter(r, x1, end, buffer.pixels, 0);
        }
        // source[0] belongs to pixel x1, so both must advance by the same count.
        source += count;
        x1 = end;
    }
}
