// The shadow family on the GPU: drop shadow, glow, bevel, gradient glow and
// gradient bevel, all one class whose behaviour follows the filter type and
// flags of the record it serves. The object is copied with a clear 1-pixel
// margin into the source-copy texture, its alpha (or, for inner effects,
// its inverse) extracted, halved while the blur is large, blurred in two
// tap passes, and composited with the object in the final pass.
#pragma once

#include "render/gpu/filters/GPUGLESBaseFilterBlur.h"

class DropShadowFilter;
class GLGPUGradientRamp;

class GPUGLESFilterDropShadow : public GPUGLESBaseFilterBlur {
public:
    GPUGLESFilterDropShadow(Opengles2RenderInterface* renderer, SurfaceFilter* filter)
        : GPUGLESBaseFilterBlur(renderer, filter) {}

    int32_t beginFilter(const SRECT& inputBounds, const GPUFloatRect& placement) override;
    void setupPass(int32_t pass, SRECT* inputBounds, const SRECT& passInputBounds, GPUFilterPass* record) override;
    void emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) override;
    void setPassUniforms(int32_t pass, float secondInvWidth, float secondInvHeight, float inputInvWidth,
                         float inputInvHeight, const GPUFilterPass& record, shaders::IShader* program) override;
    void endPass(int32_t pass) override;

    // The program code of the record: filter type | compositeSource x
    // 0x100 | knockout x 0x200 | inner x 0x400 | bevel x 0x800 | onTop x
    // 0x1000.
    uint32_t programCode() const;
    // The shadow offset in device pixels, rows counted upwards.
    int32_t offsetX() const { return m_dx; }
    int32_t offsetY() const { return m_dy; }

private:
    const DropShadowFilter& shadow() const;
    // Inner effects other than the gradient glow count the outside as
    // covered: their scratch images clear to opaque white.
    bool invertsCoverage() const;
    void clearColor(float out[4]) const;

    SRECT m_paddedSource{0, 0, 0, 0};
    float m_inputWidth = 0;
    float m_inputHeight = 0;
    int32_t m_dx = 0;
    int32_t m_dy = 0;
    GPUFloatRect m_blurredContent;
    GLGPUGradientRamp* m_ramp = nullptr;
};

// Glow, bevel and the gradient forms add nothing but their names.
class GPUGLESFilterGlow final : public GPUGLESFilterDropShadow {
public:
    using GPUGLESFilterDropShadow::GPUGLESFilterDropShadow;
};
class GPUGLESFilterBevel final : public GPUGLESFilterDropShadow {
public:
    using GPUGLESFilterDropShadow::GPUGLESFilterDropShadow;
};
class GPUGLESFilterGradientGlowAndBevel final : public GPUGLESFilterDropShadow {
public:
    using GPUGLESFilterDropShadow::GPUGLESFilterDropShadow;
};
