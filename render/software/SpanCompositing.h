// Normal (source-over) compositing of premultiplied 8-byte pixels and the
// blend modes of the SWF format.
//
// Normal compositing, per lane including alpha: D = S + ((D x (256 - Sa)) >> 8),
// two lanes at a time on packed words (overPixel). Blend modes divide by 255
// with div255. The scalar code is the reference; the vector forms give the
// same pixels for premultiplied input (every colour lane at most its alpha).
#pragma once

#include <cstdint>

#include "render/software/RPixel.h"

class PixelShaderState;
struct RRaster;

// Blend mode codes; any other value composites as normal.
enum BlendModeCode : uint8_t {
    kBlendNormal = 1,
    kBlendLayer = 2,
    kBlendMultiply = 3,
    kBlendScreen = 4,
    kBlendLighten = 5,
    kBlendDarken = 6,
    kBlendDifference = 7,
    kBlendAdd = 8,
    kBlendSubtract = 9,
    kBlendInvert = 10,
    kBlendAlpha = 11,
    kBlendErase = 12,
    kBlendOverlay = 13,
    kBlendHardLight = 14,
    kBlendShader = 15,
};

// Source over destination, count pixels; transparent source pixels leave the
// destination as it is and opaque ones replace it.
void compositeSpanOver(const RPixel* source, RPixel* destination, int32_t count);
// One source pixel over every destination pixel.
void compositeConstantOver(const RPixel* source, RPixel* destination, int32_t count);
// Composites source pixels onto the target's pixels [x1, x2) of the current
// row through the context's span reader and writer.
void compositeSpanOntoTarget(RRaster* r, int32_t x1, int32_t x2, const RPixel* source);

// One pixel by blend mode.
void blendPixel(const RPixel* source, RPixel* destination, uint8_t mode, PixelShaderState* shader);
// A span by blend mode; with sourceIsConstant the one source pixel is used
// for every destination pixel.
void blendSpan(const RPixel* source, RPixel* destination, int32_t count, uint8_t mode, bool sourceIsConstant,
               PixelShaderState* shader);

// The two forms of compositeSpanOver: the scalar reference and the SSE2 form
// (eight pixels per step, then four, then single pixels).
void compositeSpanOverScalar(const RPixel* source, RPixel* destination, int32_t count);
void compositeSpanOverVector(const RPixel* source, RPixel* destination, int32_t count);
// compositeSpanOntoTarget's span reader, compositeSpanOverVector and span
// writer in one pass over 32-bit target pixels (for targets whose reader
// reports the stored alpha): groups of eight pixels with SSE2 or AVX2, then
// a group of four and single pixels (the rest, fewer than eight pixels).
void compositeSpanOntoTarget32Vector(uint32_t* target, const RPixel* source, int32_t count);
void compositeSpanOntoTarget32Avx2(uint32_t* target, const RPixel* source, int32_t count);
void compositeSpanOntoTarget32Rest(uint32_t* target, const RPixel* source, int32_t count);
// Whether the processor runs the AVX2 forms.
bool processorHasAvx2();
