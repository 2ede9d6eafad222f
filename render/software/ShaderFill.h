// Shader fills: the output of a pixel shader mapped through an inverse fill
// matrix, run by the pixel-shader interpreter of the cached-surface layer.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/software/RPixel.h"

class PixelShaderState;
class RColor;
struct ColorTransformTable;

// The kind record of a shader fill colour.
struct ShaderFillRecord {
    MATRIX matrix;
    // 16.16: device pixel to shader space. Stored by the fill's creator.
    MATRIX inverse;
    ColorTransform transform;
    ColorTransformTable* table;
    // 16.16, added to the mapped start of every span.
    int32_t offsetU;
    int32_t offsetV;
    // Not owned.
    PixelShaderState* shader;
};

// Runs the shader over the span [x1, x2) of the current row into pixels,
// four pixels at a time and then the rest, and applies the colour transform.
// Without a shader state the pixels are transparent.
void shaderFillSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
// Composites the shader's pixels onto a span buffer.
void shaderFillCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
// The one-pixel evaluator of shader fills: [x, x + 1) into the colour's rgba.
void shaderFillEvaluatePixel(RColor* colour, int32_t x);
