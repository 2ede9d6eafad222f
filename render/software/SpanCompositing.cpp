#include "render/software/SpanCompositing.h"

#include <algorithm>

#include "player/foundation/geometry/NeonFlag.h"
#include "render/software/RRaster.h"

void compositeSpanOverScalar(const RPixel* source, RPixel* destination, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t alpha = source[i].a;
        if (alpha == 0)
            continue;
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
    const RPixel s = *source;
    for (int32_t i = 0; i < count; ++i)
        destination[i] = overPixel(s, destination[i]);
}

void compositeSpanOntoTarget(RRaster* r, int32_t x1, int32_t x2, const RPixel* source)
{
    RPixelSpanBuffer buffer;
    // The paint loop cuts spans at the buffer's size; longer ones go in pieces.
    while (x1 < x2) {
        const int32_t end = std::min(x2, x1 + kMaxSpanPixels);
        const int32_t count = end - x1;
        r->spanReader(r, x1, end, buffer.pixels);
        compositeSpanOver(source, buffer.pixels, count);
        r->spanWriter(r, x1, end, buffer.pixels, 0);
        source += count;
        x1 = end;
    }
}
