// Programs the shader tests share, written as IR, each with the formula it
// computes per pixel in C++ (the same float operations in the same order):
// a sample of the first input moved by whole pixels, optionally inverted,
// and a premultiplied multiply of the two inputs of a blend.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/software/RPixel.h"
#include "render/surfaces/shaders/ShaderIR.h"
#include "tests/support/shaders/IrProgram.h"

namespace shader_test {

// 1/255 as the interpreter scales 8-bit values.
inline float byteScale()
{
    return std::bit_cast<float>(0x3B808081u);
}

// An output slot: v clamped to [0, alpha] (NaN and negatives 0), scaled by
// 255 and rounded half to even.
inline uint32_t outputSlot(float v, float alpha)
{
    return static_cast<uint32_t>(std::nearbyint((std::isnan(v) || v < 0 ? 0.0f : std::min(v, alpha)) * 255.0f));
}

// out = input 1 sampled at the output coordinate moved by (dx, dy), then,
// when asked, inverted (colour = alpha - colour, premultiplied).
inline IrProgram movedSampleProgram(float dx, float dy, bool invert)
{
    IrProgram p(12);
    p.constant(9, dx).constant(10, dy);
    p.channelX(1, 0).channelY(2, 0);
    p.op(shaders::kAdd, 1, 9, 1).op(shaders::kAdd, 2, 10, 2);
    p.sample(3, 1, 1, 2);
    if (invert)
        p.op(shaders::kSub, 3, 3, 6).op(shaders::kSub, 4, 4, 6).op(shaders::kSub, 5, 5, 6);
    p.writeOutput(3);
    p.endBatch();
    return p;
}

// What movedSampleProgram writes for the premultiplied ARGB pixel it reads
// (0 outside the source).
inline uint32_t movedSampleOf(uint32_t pixel, bool invert)
{
    const float k = byteScale();
    const float a = std::clamp(static_cast<float>(pixel >> 24) * k, 0.0f, 1.0f);
    uint32_t out = static_cast<uint32_t>(std::nearbyint(a * 255.0f)) << 24;
    for (int shift : {16, 8, 0}) {
        float c = static_cast<float>(pixel >> shift & 0xFF) * k;
        if (invert)
            c = static_cast<float>(pixel >> 24) * k - c;
        out |= outputSlot(c, a) << shift;
    }
    return out;
}

// out = background x foreground, every component (inputs 1 and 2 of a
// blend shader).
inline std::vector<uint8_t> multiplyProgram()
{
    IrProgram p(16);
    p.channelX(1, 0).channelY(2, 0);
    p.sample(3, 1, 1, 2);
    p.sample(7, 2, 1, 2);
    for (uint32_t k = 0; k < 4; ++k)
        p.op(shaders::kMul, 11 + k, 3 + k, 7 + k);
    p.writeOutput(11);
    p.endBatch();
    return p.bytes();
}

// What multiplyProgram writes for background b under foreground f.
inline RPixel multiplied(const RPixel& b, const RPixel& f)
{
    const float k = byteScale();
    const auto c = [&](uint16_t x, uint16_t y) { return (static_cast<float>(x) * k) * (static_cast<float>(y) * k); };
    const float a = std::clamp(c(f.a, b.a), 0.0f, 1.0f);
    const auto slot = [&](float v) { return static_cast<uint16_t>(outputSlot(v, a)); };
    return RPixel{slot(c(f.b, b.b)), slot(c(f.g, b.g)), slot(c(f.r, b.r)), static_cast<uint16_t>(std::nearbyint(a * 255.0f))};
}

}  // namespace shader_test
