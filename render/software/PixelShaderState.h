// The pixel-shader interpreter as span compositing sees it: a shader state
// whose inputs and output point at 8-byte pixels, run over a number of
// pixels. The cached-surface layer implements it; the rasteriser only sets
// the pointers and the flag and runs it (blend mode 15 and shader fills).
#pragma once

#include <cstdint>

#include "render/software/RPixel.h"

class PixelShaderState {
public:
    // Flags word bit: the foreground input is one pixel for every output pixel.
    static constexpr uint32_t kSourceIsConstant = 1u << 2;

    uint32_t flags = 0;
    RPixel* output = nullptr;
    const RPixel* background = nullptr;
    const RPixel* foreground = nullptr;

    // Runs the interpreter over count pixels, step pixels apart, groupSize
    // (1..4) pixels at a time.
    virtual void runInterpreter(int32_t count, int32_t step, int32_t groupSize) = 0;

protected:
    ~PixelShaderState() = default;
};
