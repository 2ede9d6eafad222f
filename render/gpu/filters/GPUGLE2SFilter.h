// The base of every GPU filter: the pass loop that runs a filter's passes
// between the renderer's scratch textures and, for the last filter of a
// list, into the render target; the program of a pass (cached by its
// variant and flags) and the drawing of one pass.
//
// A subclass says how many passes it needs (beginFilter), fills each pass
// record (setupPass), adds the pass's own fragment code (emitPassCode) and
// sets its uniforms (setPassUniforms).
#pragma once

#include "render/gpu/interface/IGPUFilterInterface.h"
#include "render/gpu/renderer/ShaderCache.h"

#include <cstdint>

class Opengles2RenderInterface;
struct DrawTransform;

class GPUGLE2SFilter : public IGPUFilterInterface {
public:
    // Feature bits of a pass program's key: the pass flags in byte 3; for
    // the final pass the blend mode in byte 2, bit 1 with a colour
    // transform and bit 0 when that transform only scales the whole colour
    // (its code differs from the full form's).
    static constexpr uint32_t kColorTransformFeature = 0x2;
    static constexpr uint32_t kAlphaOnlyFeature = 0x1;

    explicit GPUGLE2SFilter(Opengles2RenderInterface* renderer) : m_renderer(renderer) {}

    bool applyToTexture(SRECT inputRect, IGPUTextureInterface* input, bool firstFilter, bool lastFilter,
                        SRECT* inputBounds, GPUFloatRect* placement, const void* renderSettings, float scaleX,
                        float scaleY) override;

    // The key of a pass's program.
    shaders::ShaderCacheHelper::Key passKey(const GPUFilterPass& record, bool finalPass,
                                            const DrawTransform* settings) const;
    // The program of a pass: from the renderer's cache, else built (and
    // cached when it links). Null when it cannot be built.
    shaders::IShader* passProgram(int32_t pass, bool finalPass, const GPUFilterPass& record,
                                  const DrawTransform* settings);

    float deviceScaleX() const { return m_deviceScaleX; }
    float deviceScaleY() const { return m_deviceScaleY; }
    Opengles2RenderInterface* renderer() const { return m_renderer; }

protected:
    Opengles2RenderInterface* m_renderer;
    float m_deviceScaleX = 1;
    float m_deviceScaleY = 1;

private:
    // Draws one pass into the bound framebuffer, whose colour texture is
    // targetWidth x targetHeight.
    void drawPass(shaders::IShader* program, IGPUTextureInterface* input, int32_t targetWidth, int32_t targetHeight,
                  int32_t pass, bool finalPass, const GPUFilterPass& record, const DrawTransform* settings);
};
