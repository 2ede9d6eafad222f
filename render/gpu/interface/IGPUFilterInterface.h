// A bitmap filter's counterpart on the GPU: made by the render interface
// (IGPURenderInterface::createGPUFilter) on the filter's first GPU use, owned
// by the filter record and deleted with it.
//
// A filter runs as a sequence of passes, each drawing one full quad from an
// input texture (and maybe a second one) into a scratch texture or, for the
// last pass of the last filter in a list, into the render target. The filter
// describes each pass in a GPUFilterPass record, adds its fragment code to
// the pass program and sets that program's uniforms; the renderer's pass
// loop does the rest.
#pragma once

#include "player/foundation/geometry/SRECT.h"

#include <cmath>
#include <cstdint>

class IGPUTextureInterface;
namespace shaders {
class IShader;
class IShaderBuilder;
}  // namespace shaders

// A float rectangle (x1, y1, x2, y2), in texels or pixels.
struct GPUFloatRect {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;

    static GPUFloatRect fromRect(const SRECT& r) {
        return {static_cast<float>(r.xmin), static_cast<float>(r.ymin), static_cast<float>(r.xmax),
                static_cast<float>(r.ymax)};
    }
    float width() const { return x2 - x1; }
    float height() const { return y2 - y1; }
    void set(float left, float top, float right, float bottom) { x1 = left, y1 = top, x2 = right, y2 = bottom; }
    void offset(float dx, float dy) { x1 += dx, y1 += dy, x2 += dx, y2 += dy; }
    // Moves each side outwards by its delta (negative deltas shrink).
    void grow(float left, float top, float right, float bottom) { x1 -= left, y1 -= top, x2 += right, y2 += bottom; }
    void inset(float by) { grow(-by, -by, -by, -by); }
    // Each edge to the nearest whole pixel (halves up).
    SRECT rounded() const {
        return {static_cast<int32_t>(std::floor(x1 + 0.5f)), static_cast<int32_t>(std::floor(x2 + 0.5f)),
                static_cast<int32_t>(std::floor(y1 + 0.5f)), static_cast<int32_t>(std::floor(y2 + 0.5f))};
    }
    // The halvings of a rectangle at the origin: the side rounded up.
    void halveWidth() { x2 = std::ceil((x2 - x1) * 0.5f); }
    void halveHeight() { y2 = std::ceil((y2 - y1) * 0.5f); }
};

// One pass of one filter: filled by the filter's setupPass, read by the pass
// loop.
struct GPUFilterPass {
    // Flags.
    static constexpr uint8_t kClear = 0x01;
    static constexpr uint8_t kMipmaps = 0x02;
    static constexpr uint8_t kReadsSourceCopy = 0x08;
    static constexpr uint8_t kIntoSourceCopy = 0x20;
    static constexpr uint8_t kOpaqueStart = 0x40;
    // Texture filter modes (any other value keeps the textures' own).
    static constexpr int32_t kNearest = 0;
    static constexpr int32_t kLinear = 1;

    uint8_t flags = 0;
    int32_t filterMode = 0;
    // The code of the pass within its filter: the program key's kind.
    uint32_t variant = 0;
    GPUFloatRect secondRect;
    GPUFloatRect sourceRect;
    GPUFloatRect destRect;
    // The destination rounded; xmax and ymax are the size the target
    // texture must have.
    SRECT outputBounds{0, 0, 0, 0};
    // Where the pass output's origin lies from the filter input's origin.
    float outputOffsetX = 0;
    float outputOffsetY = 0;
    float clearColor[4] = {0, 0, 0, 0};

    void reset() {
        flags = 0;
        filterMode = 0;
        outputOffsetX = outputOffsetY = 0;
        setClearColor(0, 0, 0, 0);
    }
    void setClearColor(float r, float g, float b, float a) {
        clearColor[0] = r, clearColor[1] = g, clearColor[2] = b, clearColor[3] = a;
    }
    // Sets the destination and the output bounds from it.
    void setDestination(const GPUFloatRect& rect) {
        destRect = rect;
        outputBounds = rect.rounded();
    }
    // The source is the input bounds and the destination (0, 0, w, h).
    void setCopy(const SRECT& input) {
        sourceRect = GPUFloatRect::fromRect(input);
        setDestination({0, 0, static_cast<float>(input.xmax - input.xmin), static_cast<float>(input.ymax - input.ymin)});
    }
    // The 16-pixel cleared border that keeps later taps inside cleared texels.
    void addBorder() {
        destRect.offset(16, 16);
        outputBounds.xmax += 32;
        outputBounds.ymax += 32;
        flags |= kClear;
    }
};

class IGPUFilterInterface {
public:
    virtual ~IGPUFilterInterface() = default;

    // Runs the filter from input into the next filter's input (the scratch
    // textures) or, when last, into the render target. inputBounds (the
    // texels of input that hold the image) and placement (where the result
    // goes in the target) are updated for the next filter. renderSettings
    // is the drawing's DrawTransform (colour transform and blend mode), or
    // null. False when a pass cannot be drawn.
    virtual bool applyToTexture(SRECT inputRect, IGPUTextureInterface* input, bool firstFilter, bool lastFilter,
                                SRECT* inputBounds, GPUFloatRect* placement, const void* renderSettings,
                                float scaleX, float scaleY) = 0;
    // The number of passes for this input.
    virtual int32_t beginFilter(const SRECT& inputBounds, const GPUFloatRect& placement) = 0;
    virtual void setupPass(int32_t pass, SRECT* inputBounds, const SRECT& passInputBounds,
                           GPUFilterPass* record) = 0;
    virtual void emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) = 0;
    virtual void setPassUniforms(int32_t pass, float secondInvWidth, float secondInvHeight, float inputInvWidth,
                                 float inputInvHeight, const GPUFilterPass& record, shaders::IShader* program) = 0;
    virtual void endPass(int32_t /*pass*/) {}
};
