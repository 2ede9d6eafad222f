/*
 * Fills spans by running a pixel shader through its interpreter, in groups of four pixels and then
 * the remainder. shaderFillSpan maps the start of the span through the fill's inverse transform,
 * seeds the shader's positions and applies the colour table if there is one. The other two
 * functions build on it, for compositing and for a single pixel.
 */
#include "render/software/ShaderFill.h"

#include <algorithm>
#include <cassert>

#include "player/foundation/numeric/WrappingArithmetic.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/PixelShaderState.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterTables.h"

namespace {

constexpr double kFixedScale = 65536.0;

// The positions of the four pixels from (u, v) on, stepping (a, b), each at
// the pixel's centre.
void setPositions(PixelShaderState* shader, int64_t u, int64_t v, int32_t a, int32_t b) {
    for (int i = 0; i < 4; ++i) {
        shader->positionX[i] = static_cast<float>(u / kFixedScale + 0.5 + i * (a / kFixedScale));
        shader->positionY[i] = static_cast<float>(v / kFixedScale + 0.5 + i * (b / kFixedScale));
    }
}

}  // namespace

// Needs x1 <= x2 and the current row in colour->raster->pixelRow. It writes into the fill's shader
// state, so two spans cannot use one shader at the same time.
void shaderFillSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    const auto* fill = static_cast<const ShaderFillRecord*>(colour->record);
    const int32_t count = x2 - x1;
    PixelShaderState* shader = fill->shader;
    if (!shader) {
        std::fill(pixels, pixels + count, RPixel{0, 0, 0, 0});
    } else {
        const SPOINT p{wrapShl(x1, 16), wrapShl(colour->raster->pixelRow, 16)};
        SPOINT mapped;
        gRasterPointTransform.load(std::memory_order_relaxed)(&fill->inverse, &p, &mapped);
        // Widened to 64 bits so that adding the offsets cannot overflow.
        const int64_t u = static_cast<int64_t>(mapped.x) + fill->offsetU;
        const int64_t v = static_cast<int64_t>(mapped.y) + fill->offsetV;
        const int32_t a = fill->inverse._fixed.a;
        const int32_t b = fill->inverse._fixed.b;
        shader->positionStep[0] = static_cast<float>(a / kFixedScale);
        shader->positionStep[1] = static_cast<float>(b / kFixedScale);
        shader->positionStep[2] = 0.0f;
        shader->positionStep[3] = 1.0f;
        shader->positionOffset[0] = -0.5f;
        shader->positionOffset[1] = -0.5f;
        shader->output = pixels;
        setPositions(shader, u, v, a, b);
        // Ten pixels run as 8 and then 2; the second run restarts its positions at 8 steps from
        // the span's start.
        const int32_t grouped = count & ~3;
        if (grouped)
            shader->runInterpreter(grouped, 1, 4);
        if (const int32_t rest = count - grouped) {
            setPositions(shader, u + static_cast<int64_t>(grouped) * a, v + static_cast<int64_t>(grouped) * b, a, b);
            shader->output = pixels + grouped;
            shader->runInterpreter(rest, 1, rest);
        }
    }
    if (fill->table)
        colorTransformApplyToSpan(fill->table, pixels, count);
}

void shaderFillCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    // The buffer has a fixed size, so callers must split longer spans.
    assert(x2 - x1 <= kMaxSpanPixels);
    RPixelSpanBuffer buffer;
    shaderFillSpan(colour, x1, x2, buffer.pixels);
    compositeColourPixels(colour, buffer.pixels, pixels, x2 - x1);
}

// Writes the result into the colour's own rgba, as a span of one pixel.
void shaderFillEvaluatePixel(RColor* colour, int32_t x)
{
    shaderFillSpan(colour, x, x + 1, &colour->rgba);
}
