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
    static constexpr int32_t kInputSlots = 16;
    // The output row of a fill holds up to this many pixels.
    static constexpr int32_t kFillOutputStride = 256;

    // How an input slot is sampled: a 2 x 2 scale of the position and the
    // offsets added before sampling.
    struct InputSlot {
        float scale[4];
        float offsets[2];
        bool sampled;
    };

    uint32_t flags = 0;
    RPixel* output = nullptr;
    const RPixel* background = nullptr;
    const RPixel* foreground = nullptr;

    // Shader fills: the positions of four consecutive pixels, the change of
    // the position per pixel (u, v, then the constants 0 and 1.0) and the
    // offsets subtracted from positions.
    float positionX[4] = {};
    float positionY[4] = {};
    float positionStep[4] = {};
    float positionOffset[2] = {};
    InputSlot inputs[kInputSlots] = {};
    int32_t outputStride = 0;
    int32_t pixelsPerRun = 0;

    // Prepares the state for drawing a fill: every input slot unscaled with
    // sample offsets -0.5, not sampled; output stride 256, one pixel per run,
    // no output buffer yet.
    void prepareForFill();

    // Runs the interpreter over count pixels, step pixels apart, groupSize
    // (1..4) pixels at a time.
    virtual void runInterpreter(int32_t count, int32_t step, int32_t groupSize) = 0;
    // The copy of this state that a thread slot runs (0 for the main thread,
    // i + 1 for render worker i); the state keeps it.
    virtual PixelShaderState* copyForThreadSlot(int32_t slot) = 0;

protected:
    ~PixelShaderState() = default;
};
