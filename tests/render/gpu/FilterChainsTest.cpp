// Filter lists on the GPU against the software list over the same 256 x 256
// object: each filter runs on the one before's result in the scratch
// textures, the last into the target; a shader filter anywhere refuses the
// list with nothing drawn.
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/render/gpu/FilterFixture.h"

namespace gpu_test {
namespace {

using GpuFilterChains = FilterRendererTest;

BlurFilter* smallBlur() {
    auto* f = new BlurFilter();
    f->blurX = f->blurY = 4;
    f->quality = 1;
    return f;
}

TEST_F(GpuFilterChains, ListsMatchTheSoftwareList) {
    const int32_t size = 256;
    const std::vector<uint32_t> object = sampleObject(size);
    for (int32_t chain = 0; chain < 2; ++chain) {
        SCOPED_TRACE(chain == 0 ? "blur, colour matrix" : "drop shadow, glow");
        SurfaceFilterList list;
        if (chain == 0) {
            list.append(smallBlur());
            auto* matrix = new ColorMatrixFilter();
            const float grey[20] = {0.3f, 0.59f, 0.11f, 0, 10, 0.3f, 0.59f, 0.11f, 0, 0,
                                    0.3f, 0.59f, 0.11f, 0, 0, 0,    0,     0,     1, 0};
            std::copy_n(grey, 20, matrix->matrix);
            matrix->prepare();
            list.append(matrix);
        } else {
            auto* shadow = new DropShadowFilter();
            shadow->blurX = shadow->blurY = 4;
            shadow->distance = 4;
            shadow->angle = 0;
            list.append(shadow);
            auto* glow = new GlowFilter();
            glow->blurX = glow->blurY = 4;
            glow->strength = 256;
            list.append(glow);
        }
        SRECT bounds;
        const std::vector<uint32_t> soft = softwareFiltered(list, object, size, size, &bounds);
        std::vector<uint32_t> gpu;
        const int32_t pad = 12;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, pad, &gpu));
        // Each filter may differ by 2 levels; the second works on the
        // first one's differences.
        EXPECT_LE(worstDifference(soft, bounds, gpu, size + 2 * pad, pad), 2 * list.count());
    }
}

TEST_F(GpuFilterChains, AShaderFilterLastRefusesTheListAndDrawsNothing) {
    const int32_t size = 64;
    const std::vector<uint32_t> object = sampleObject(size);
    SurfaceFilterList list;
    list.append(smallBlur());
    list.append(new ColorMatrixFilter());
    list.append(new ShaderFilter());
    std::vector<uint32_t> gpu;
    EXPECT_FALSE(gpuFiltered(list.first(), object, size, size, 4, &gpu));
    EXPECT_EQ(0.0, totalAlpha(gpu));
}

}  // namespace
}  // namespace gpu_test
