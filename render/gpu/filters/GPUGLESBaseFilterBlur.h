// The separable blur the blur filter and the shadow family share: the
// effective blur from the filter's sizes, quality and the device scale, the
// plan of halvings while a blur is wider than 4 pixels, the tap counts and
// kernels of the horizontal and vertical passes and their programs.
#pragma once

#include "render/gpu/filters/GPUGLE2SFilter.h"

#include <cstdint>

class BlurFilter;
class SurfaceFilter;

// A tap kernel as the tap program reads it: "weight" (taps / 2 + 1 floats)
// and "offset" (taps / 2 vec2s, in texture fractions).
struct GPUBlurKernel {
    static constexpr int32_t kMaxTaps = 9;
    int32_t taps = 0;
    float weight[kMaxTaps / 2 + 1] = {};
    float offset[2 * (kMaxTaps / 2)] = {};
};

class GPUGLESBaseFilterBlur : public GPUGLE2SFilter {
public:
    GPUGLESBaseFilterBlur(Opengles2RenderInterface* renderer, SurfaceFilter* filter)
        : GPUGLE2SFilter(renderer), m_filter(filter) {}

    // The effective blur of one axis (0 when it is at most 1 or not a
    // number).
    static float effectiveBlur(double blur, int32_t quality, float deviceScale);
    // Halvings of a side of size while the blur stays above 4 pixels; the
    // factor is what the side shrank by.
    static void downsamplePlan(int32_t size, float blur, int32_t* halvings, float* factor);
    // 0, 3, 5, 7 or 9.
    static int32_t tapCount(float blur, float factor);
    // The kernel of an axis: box for quality 1, Gaussian above; texel is
    // the input's texel size along the axis.
    static GPUBlurKernel kernel(int32_t taps, float blur, float factor, int32_t quality, float texel,
                                bool horizontal);
    // The tap program's code for n taps (none below 3: a plain copy).
    static void emitTapCode(int32_t taps, shaders::IShaderBuilder* builder);
    static void setKernelUniforms(const GPUBlurKernel& kernel, shaders::IShader* program);

    float blurX() const { return m_blurX; }
    float blurY() const { return m_blurY; }
    int32_t horizontalTaps() const { return m_horizontalTaps; }
    int32_t verticalTaps() const { return m_verticalTaps; }
    float factorX() const { return m_factorX; }
    float factorY() const { return m_factorY; }
    int32_t passCount() const { return m_passCount; }

protected:
    // Effective blur, plan and tap counts from the input bounds; the
    // halving counters restart.
    void planBlur(const SRECT& inputBounds, double blurX, double blurY, int32_t quality);
    // A halving pass: copy, linear, each side halved while its halvings
    // remain; after the last one the border is added with clear colour.
    void setupHalving(const SRECT& input, GPUFilterPass* record, const float clear[4]);
    bool halvingsLeft() const { return m_halvingsX > 0 || m_halvingsY > 0; }

    float m_placementWidth = 0;
    float m_placementHeight = 0;
    int32_t m_halvingsX = 0;
    int32_t m_halvingsY = 0;
    float m_blurX = 0;
    float m_blurY = 0;
    float m_factorX = 1;
    float m_factorY = 1;
    int32_t m_horizontalTaps = 0;
    int32_t m_verticalTaps = 0;
    int32_t m_passCount = 0;
    SurfaceFilter* m_filter;
    int32_t m_quality = 0;
};

class GPUGLESFilterBlur final : public GPUGLESBaseFilterBlur {
public:
    GPUGLESFilterBlur(Opengles2RenderInterface* renderer, SurfaceFilter* filter)
        : GPUGLESBaseFilterBlur(renderer, filter) {}

    int32_t beginFilter(const SRECT& inputBounds, const GPUFloatRect& placement) override;
    void setupPass(int32_t pass, SRECT* inputBounds, const SRECT& passInputBounds, GPUFilterPass* record) override;
    void emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) override;
    void setPassUniforms(int32_t pass, float secondInvWidth, float secondInvHeight, float inputInvWidth,
                         float inputInvHeight, const GPUFilterPass& record, shaders::IShader* program) override;

private:
    const BlurFilter& blur() const;
};
