// Conversions between device pixels and edge units.
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/numeric/WrappingArithmetic.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPlayerServices.h"

namespace {

// Goes from pixels to edge units by a wrapping multiply with the factor, and back by an arithmetic
// right shift, which rounds negatives down: -3 at factor 2 gives -2. The shift knows factors 2 and
// 4; any other leaves values unchanged. Matrices are instead concatenated with a 1/f scale.
constexpr int downscaleShift(int32_t factor) {
    return factor == 2 ? 1 : factor == 4 ? 2 : 0;
}

// The uniform scale 1/f: float from SWF 8 on, else 16.16.
MATRIX pixelScale(const RRaster* r) {
    MATRIX scale;
    if (prefersFloatMatrices(r->player)) {
        const float s = static_cast<float>(1.0 / r->antialias);
        matrixSetScaleFloat(s, s, &scale);
    } else {
        // Exact for the supported factors: 0x10000 / 4 is 0x4000.
        matrixSetScale(0x10000 / r->antialias, 0x10000 / r->antialias, &scale);
    }
    return scale;
}

}  // namespace

void rectUpscale(SRECT* rect, int32_t factor)
{
    rect->xmin = wrapMul(rect->xmin, factor);
    rect->xmax = wrapMul(rect->xmax, factor);
    rect->ymin = wrapMul(rect->ymin, factor);
    rect->ymax = wrapMul(rect->ymax, factor);
}

void rectDownscale(SRECT* rect, int32_t factor)
{
    // Maxima round down too: 7 at factor 4 becomes 1, so a caller wanting the partly covered pixel
    // must round outwards first, as rasterPaintBounds does before clamping.
    const int shift = downscaleShift(factor);
    rect->xmin >>= shift;
    rect->xmax >>= shift;
    rect->ymin >>= shift;
    rect->ymax >>= shift;
}

void rasterScalePoint(const RRaster* r, SPOINT* point)
{
    point->x = wrapMul(point->x, r->antialias);
    point->y = wrapMul(point->y, r->antialias);
}

void rasterUnscalePoint(const RRaster* r, SPOINT* point)
{
    const int shift = downscaleShift(r->antialias);
    point->x >>= shift;
    point->y >>= shift;
}

void rasterScaleMatrixToPixels(const RRaster* r, MATRIX* matrix)
{
    // At factor 1 the matrix stays bit for bit as it was.
    if (r->antialias == 1)
        return;
    const MATRIX scale = pixelScale(r);
    matrixConcat(matrix, &scale, matrix);
}

void rasterScaledMatrixCopy(const RRaster* r, const MATRIX* in, MATRIX* out)
{
    if (r->antialias == 1) {
        *out = *in;
        return;
    }
    const MATRIX scale = pixelScale(r);
    matrixConcat(in, &scale, out);
}
