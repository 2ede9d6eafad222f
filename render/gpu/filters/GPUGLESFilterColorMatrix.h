// The filters that do not blur: the colour matrix (one pass over straight
// colour), the convolution (unpremultiply, then every tap of the kernel in
// one pass) and the displacement map (one pass reading the map on unit 2).
#pragma once

#include "render/gpu/filters/GPUGLE2SFilter.h"

#include <cstdint>

class ColorMatrixFilter;
class ConvolutionFilter;
class DisplacementMapFilter;
class SurfaceFilter;

class GPUGLESFilterColorMatrix final : public GPUGLE2SFilter {
public:
    GPUGLESFilterColorMatrix(Opengles2RenderInterface* renderer, SurfaceFilter* filter)
        : GPUGLE2SFilter(renderer), m_filter(filter) {}
    int32_t beginFilter(const SRECT&, const GPUFloatRect&) override { return 1; }
    void setupPass(int32_t pass, SRECT* inputBounds, const SRECT& passInputBounds, GPUFilterPass* record) override;
    void emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) override;
    void setPassUniforms(int32_t pass, float secondInvWidth, float secondInvHeight, float inputInvWidth,
                         float inputInvHeight, const GPUFilterPass& record, shaders::IShader* program) override;

private:
    SurfaceFilter* m_filter;
};

class GPUGLESFilterConvolution final : public GPUGLE2SFilter {
public:
    // Kernels of more coefficients are not convolved (the pass only
    // premultiplies again).
    static constexpr int32_t kMaxTaps = 35;

    GPUGLESFilterConvolution(Opengles2RenderInterface* renderer, SurfaceFilter* filter)
        : GPUGLE2SFilter(renderer), m_filter(filter) {}
    int32_t beginFilter(const SRECT& inputBounds, const GPUFloatRect& placement) override;
    void setupPass(int32_t pass, SRECT* inputBounds, const SRECT& passInputBounds, GPUFilterPass* record) override;
    void emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) override;
    void setPassUniforms(int32_t pass, float secondInvWidth, float secondInvHeight, float inputInvWidth,
                         float inputInvHeight, const GPUFilterPass& record, shaders::IShader* program) override;

    // The program variant of the convolving pass.
    uint32_t convolveVariant() const;

private:
    const ConvolutionFilter& convolution() const;
    int32_t count() const;

    SurfaceFilter* m_filter;
    float m_hx = 0;
    float m_hy = 0;
    int32_t m_passes = 0;
};

class GPUGLESFilterDisplacement final : public GPUGLE2SFilter {
public:
    GPUGLESFilterDisplacement(Opengles2RenderInterface* renderer, SurfaceFilter* filter)
        : GPUGLE2SFilter(renderer), m_filter(filter) {}
    int32_t beginFilter(const SRECT& inputBounds, const GPUFloatRect& placement) override;
    void setupPass(int32_t pass, SRECT* inputBounds, const SRECT& passInputBounds, GPUFilterPass* record) override;
    void emitPassCode(int32_t pass, shaders::IShaderBuilder* builder) override;
    void setPassUniforms(int32_t pass, float secondInvWidth, float secondInvHeight, float inputInvWidth,
                         float inputInvHeight, const GPUFilterPass& record, shaders::IShader* program) override;
    void endPass(int32_t pass) override;

    // The program variant: 0x110, the x component in bits 19-22, the y
    // component in bits 23-26 (values above 15 count as 0), the mode in
    // bits 27-28, 0x20000000 for a premultiplied map, 0x40000000 for a map
    // texture with red and blue exchanged. (Fields that overlap would let
    // two filters share one program and draw the other's channel or mode.)
    static uint32_t variantOf(uint32_t componentX, uint32_t componentY, int32_t mode, bool premultipliedMap,
                              bool swapped);
    bool disabled() const { return m_disabled; }

private:
    DisplacementMapFilter& displacement() const;

    SurfaceFilter* m_filter;
    bool m_swap = false;
    bool m_disabled = true;
    float m_marginX = 0;
    float m_marginY = 0;
    float m_sourceWidth = 0;
    float m_sourceHeight = 0;
    float m_a = 0;
    float m_b = 0;
    float m_c = 0;
    float m_d = 0;
};
