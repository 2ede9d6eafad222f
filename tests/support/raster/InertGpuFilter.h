// A GPU filter that draws nothing, for tests that only hold one (a filter
// record's cached counterpart, the lifetimes of a render interface's
// filters).
#pragma once

#include "render/gpu/interface/IGPUFilterInterface.h"

namespace raster_test {

class InertGpuFilter : public IGPUFilterInterface {
public:
    bool applyToTexture(SRECT, IGPUTextureInterface*, bool, bool, SRECT*, GPUFloatRect*, const void*, float,
                        float) override
    {
        return false;
    }
    int32_t beginFilter(const SRECT&, const GPUFloatRect&) override { return 0; }
    void setupPass(int32_t, SRECT*, const SRECT&, GPUFilterPass*) override {}
    void emitPassCode(int32_t, shaders::IShaderBuilder*) override {}
    void setPassUniforms(int32_t, float, float, float, float, const GPUFilterPass&, shaders::IShader*) override {}
};

}  // namespace raster_test
