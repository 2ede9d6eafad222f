// The signatures of the rasteriser's span operations. Spans are half-open,
// [x1, x2) in pixels of the context's current pixel row.
#pragma once

#include <cstdint>

class RColor;
struct RPixel;
struct RRaster;

// Reads target pixels into 8-byte pixels.
using RSpanReader = void (*)(RRaster* r, int32_t x1, int32_t x2, RPixel* out);
// Writes 8-byte pixels to the target; opaque makes 32-bit pixels carry alpha 0xFF.
using RSpanWriter = void (*)(RRaster* r, int32_t x1, int32_t x2, const RPixel* in, int32_t opaque);
// Paints a colour straight into the target (also the solid span fills).
using RPaintSpan = void (*)(RColor* colour, int32_t x1, int32_t x2, int32_t forceOpaque);
// Composites a colour onto a buffer of 8-byte pixels.
using RCompositeSpan = void (*)(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
