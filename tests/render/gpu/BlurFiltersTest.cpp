// The blur filter on the GPU: effective sizes, the halving plan, tap counts
// and kernels, and the image against the software blur of the same pixels
// (exactly to 2 levels while no halving is needed; by its properties when
// the GPU halves the image first).
#include "render/gpu/filters/GPUGLESBaseFilterBlur.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/render/gpu/FilterFixture.h"

namespace gpu_test {
namespace {

using Base = GPUGLESBaseFilterBlur;

TEST(GpuBlurPlan, EffectiveBlurHalvingsAndTaps) {
    struct Case {
        double blur;
        int32_t quality;
        float scale;
        int32_t size;
        float effective;
        int32_t halvings;
        float factor;
        int32_t taps;
    };
    const Case cases[] = {
        // q x 0.5 at blur 1: 0.5 with quality 1, which blurs nothing.
        {1, 1, 1, 64, 0, 0, 1, 0},
        // A blur of 2 is a box two pixels wide, as the software draws it.
        {2, 1, 1, 64, 1, 0, 1, 3},
        {4, 1, 1, 64, 2, 0, 1, 3},
        {6, 1, 1, 64, 3, 0, 1, 5},
        // Exactly 4 stays; 4.01 halves once.
        {8, 1, 1, 64, 4, 0, 1, 5},
        {8.02, 1, 1, 64, 4.01f, 1, 2, 5},
        // Quality 2 spreads by 2.1; an odd side rounds up as it halves.
        {8, 2, 1, 63, 8.4f, 2, 63.0f / 16, 5},
        // The device scale widens the blur.
        {4, 1, 2, 64, 3.5f, 0, 1, 5},
        // Quality 0, and sizes that are not numbers, blur nothing.
        {8, 0, 1, 64, 0, 0, 1, 0},
        {std::nan(""), 2, 1, 64, 0, 0, 1, 0},
        {std::numeric_limits<double>::infinity(), 2, 1, 64, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blur " << c.blur << " q" << c.quality << " scale " << c.scale);
        const float b = Base::effectiveBlur(c.blur, c.quality, c.scale);
        EXPECT_NEAR(c.effective, b, 1e-4f);
        int32_t halvings = -1;
        float factor = 0;
        Base::downsamplePlan(c.size, b, &halvings, &factor);
        EXPECT_EQ(c.halvings, halvings);
        EXPECT_NEAR(c.factor, factor, 1e-5f);
        EXPECT_EQ(c.taps, Base::tapCount(b, factor));
    }
}

TEST(GpuBlurPlan, KernelsSumToOneAndPairTaps) {
    for (const int32_t quality : {1, 2, 3}) {
        for (const int32_t taps : {3, 5, 7, 9}) {
            SCOPED_TRACE(testing::Message() << "q" << quality << " taps " << taps);
            const float blur = static_cast<float>(taps - 1);
            const GPUBlurKernel k = Base::kernel(taps, blur, 1, quality, 0.25f, true);
            float sum = k.weight[0];
            for (int32_t j = 1; j <= taps / 2; ++j) {
                sum += 2 * k.weight[j];
            }
            EXPECT_NEAR(1.0f, sum, 1e-5f);
            for (int32_t j = 0; j < taps / 2; ++j) {
                // Between its two texels, along x only.
                if (k.weight[j + 1] > 0) {
                    EXPECT_GE(k.offset[2 * j], (2 * j + 1) * 0.25f);
                    EXPECT_LE(k.offset[2 * j], (2 * j + 2) * 0.25f);
                }
                EXPECT_EQ(0.0f, k.offset[2 * j + 1]);
            }
        }
    }
    // Box radius 1.5: the centre and the first neighbours whole, the second half.
    const GPUBlurKernel box = Base::kernel(3, 2, 1, 1, 1, false);
    EXPECT_NEAR(0.25f, box.weight[0], 1e-6f);
    EXPECT_NEAR(0.375f, box.weight[1], 1e-6f);
    EXPECT_NEAR(1 + 0.5f / 1.5f, box.offset[1], 1e-6f);
}

class GpuBlur : public FilterRendererTest {
protected:
    static BlurFilter* blurOf(double bx, double by, int32_t quality) {
        auto* f = new BlurFilter();
        f->blurX = bx;
        f->blurY = by;
        f->quality = quality;
        return f;
    }
};

TEST_F(GpuBlur, SmallBlursMatchTheSoftwareBlur) {
    const int32_t size = 64;
    const std::vector<uint32_t> object = sampleObject(size);
    struct Case {
        double bx, by;
        int32_t quality;
    };
    for (const Case c : {Case{4, 4, 1}, Case{2, 3, 1}, Case{8, 2, 1}, Case{1, 1, 1}, Case{6, 6, 0}}) {
        SCOPED_TRACE(testing::Message() << c.bx << " x " << c.by << " q" << c.quality);
        SurfaceFilterList list;
        list.append(blurOf(c.bx, c.by, c.quality));
        SRECT bounds;
        const std::vector<uint32_t> soft = softwareFiltered(list, object, size, size, &bounds);
        std::vector<uint32_t> gpu;
        const int32_t pad = 12;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, pad, &gpu));
        EXPECT_LE(worstDifference(soft, bounds, gpu, size + 2 * pad, pad), 2);
    }
}

TEST_F(GpuBlur, LargeBlursKeepTheSoftwareBlursProperties) {
    const int32_t size = 256;
    const std::vector<uint32_t> object = sampleObject(size);
    struct Case {
        double blur;
        int32_t quality;
    };
    for (const Case c : {Case{8, 2}, Case{16, 1}, Case{20, 3}}) {
        SCOPED_TRACE(testing::Message() << c.blur << " q" << c.quality);
        SurfaceFilterList list;
        list.append(blurOf(c.blur, c.blur, c.quality));
        SRECT bounds;
        const std::vector<uint32_t> soft = softwareFiltered(list, object, size, size, &bounds);
        std::vector<uint32_t> gpu;
        const int32_t pad = 48;
        const int32_t w = size + 2 * pad;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, pad, &gpu));
        // The alpha is spread, not lost or made.
        EXPECT_NEAR(totalAlpha(soft), totalAlpha(gpu), 0.02 * totalAlpha(soft));
        // Far outside the blur nothing; deep inside the ring's flat part the
        // colour of the software blur.
        EXPECT_EQ(0u, gpu[0]);
        EXPECT_EQ(0u, gpu[static_cast<size_t>(w * w - 1)]);
        // (The middle of the ring's right side, farther from its edges than
        // the blur reaches: a blur keeps the object's colour there, to 1
        // level; the software's rounding down on each box pass may add one.)
        const int32_t x = size / 2 + size * 275 / 1000, y = size / 2;
        const uint32_t s = soft[static_cast<size_t>((y - bounds.ymin) * (bounds.xmax - bounds.xmin) + x - bounds.xmin)];
        const uint32_t g = gpu[static_cast<size_t>((y + pad) * w + x + pad)];
        const uint32_t o = object[static_cast<size_t>(y * size + x)];
        for (int32_t shift = 0; shift < 32; shift += 8) {
            const auto channel = [shift](uint32_t p) { return static_cast<int32_t>((p >> shift) & 0xFF); };
            EXPECT_NEAR(channel(o), channel(g), 1) << shift;
            EXPECT_NEAR(channel(s), channel(g), 2) << shift;
        }
        // The 50% contour along the middle row, from the left.
        const auto contour = [](const std::vector<uint32_t>& row, int32_t from, int32_t stride, int32_t count) {
            for (int32_t i = 0; i < count; ++i) {
                if ((row[static_cast<size_t>(from + i * stride)] >> 24) >= 128) {
                    return i;
                }
            }
            return -1;
        };
        const int32_t softEdge =
            contour(soft, (y - bounds.ymin) * (bounds.xmax - bounds.xmin), 1, bounds.xmax - bounds.xmin) + bounds.xmin;
        const int32_t gpuEdge = contour(gpu, (y + pad) * w, 1, w) - pad;
        EXPECT_NEAR(softEdge, gpuEdge, 1);
    }
}

}  // namespace
}  // namespace gpu_test
