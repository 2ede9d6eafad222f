// The colour matrix and convolution filters on the GPU against the software
// passes of the same records, and their edges: the 1/256 offset scale, the
// 35-coefficient limit, a zero divisor, and kernels without clamping that
// keep the image in place.
#include "render/gpu/filters/GPUGLESFilterColorMatrix.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/render/gpu/FilterFixture.h"

namespace gpu_test {
namespace {

class GpuColorFilters : public FilterRendererTest {
protected:
    static ConvolutionFilter* convolutionOf(int32_t columns, int32_t rows, const std::vector<float>& values,
                                            float divisor, float bias, bool clamp, bool preserveAlpha,
                                            uint32_t color = 0) {
        auto* f = new ConvolutionFilter();
        f->setMatrixSize(columns, rows);
        for (size_t i = 0; i < values.size() && i < static_cast<size_t>(f->matrixCapacity); ++i) {
            f->matrix[i] = values[i];
        }
        f->divisor = divisor;
        f->bias = bias;
        f->clamp = clamp;
        f->preserveAlpha = preserveAlpha;
        f->color = color;
        return f;
    }
    // The software result's part over the image (the software grows the
    // image by the kernel's half size; the GPU keeps its size).
    static std::vector<uint32_t> imagePart(const std::vector<uint32_t>& soft, const SRECT& bounds, int32_t size) {
        std::vector<uint32_t> out(static_cast<size_t>(size * size));
        const int32_t w = bounds.xmax - bounds.xmin;
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                out[static_cast<size_t>(y * size + x)] =
                    soft[static_cast<size_t>((y - bounds.ymin) * w + x - bounds.xmin)];
            }
        }
        return out;
    }
};

TEST_F(GpuColorFilters, ColourMatricesMatchTheSoftwareMatrix) {
    const int32_t size = 64;
    const std::vector<uint32_t> object = sampleObject(size);
    const std::vector<std::vector<float>> matrices = {
        // Grey.
        {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0},
        // Channels swapped, an offset, alpha halved.
        {0, 0, 1, 0, 20, 1, 0, 0, 0, -30, 0, 1, 0, 0, 0, 0, 0, 0, 0.5f, 0},
        // Alpha from red.
        {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 0, 0.5f, 0},
        // Gains past 1 on translucent pixels: limited before premultiplying.
        {2.5f, 0, 0, 0, 0, 0, 3, 0, 0, 40, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0},
    };
    for (const auto& m : matrices) {
        SCOPED_TRACE(m[0]);
        SurfaceFilterList list;
        auto* f = new ColorMatrixFilter();
        std::copy(m.begin(), m.end(), f->matrix);
        f->prepare();
        list.append(f);
        SRECT bounds;
        const std::vector<uint32_t> soft = softwareFiltered(list, object, size, size, &bounds);
        std::vector<uint32_t> gpu;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, 4, &gpu));
        EXPECT_LE(worstDifference(soft, bounds, gpu, size + 8, 4), 2);
    }
}

TEST_F(GpuColorFilters, AColourMatrixOffsetIsInTwoHundredFiftySixths) {
    // Opaque black through offsets on red: 255 gives 255 / 256 of full red.
    const std::vector<uint32_t> black(16, 0xFF000000u);
    for (const float offset : {255.0f, 128.0f, 256.0f}) {
        SCOPED_TRACE(offset);
        ColorMatrixFilter f;
        f.matrix[4] = offset;
        std::vector<uint32_t> gpu;
        ASSERT_TRUE(gpuFiltered(&f, black, 4, 4, 0, &gpu));
        const double expected = std::min(255.0, offset / 256.0 * 255.0);
        EXPECT_NEAR(expected, static_cast<double>((gpu[5] >> 16) & 0xFF), 0.6);
    }
}

TEST_F(GpuColorFilters, ConvolutionsMatchTheSoftwareKernelOverTheImage) {
    const int32_t size = 64;
    const std::vector<uint32_t> object = sampleObject(size);
    struct Case {
        const char* name;
        int32_t columns, rows;
        std::vector<float> values;
        float divisor, bias;
        bool clamp, preserveAlpha;
    };
    const Case cases[] = {
        {"sharpen", 3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0, true, true},
        {"box 3 x 5", 3, 5, std::vector<float>(15, 1), 15, 0, true, false},
        {"emboss with bias", 3, 3, {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 1, 64, true, true},
        // A divisor of 0 leaves the weights as they are.
        {"zero divisor", 3, 3, {0, 0, 0, 0, 0.5f, 0, 0, 0, 0}, 0, 0, true, false},
        {"5 x 7 edge", 5, 7, std::vector<float>(35, 1.0f / 35), 1, 0, true, false},
        // Without clamping the taps beyond the image see the filter colour.
        {"box without clamp", 3, 3, std::vector<float>(9, 1), 9, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceFilterList list;
        list.append(convolutionOf(c.columns, c.rows, c.values, c.divisor, c.bias, c.clamp, c.preserveAlpha));
        SRECT bounds;
        const std::vector<uint32_t> soft =
            imagePart(softwareFiltered(list, object, size, size, &bounds), bounds, size);
        std::vector<uint32_t> gpu;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, 0, &gpu));
        EXPECT_LE(worstDifference(soft, {0, size, 0, size}, gpu, size, 0), 2);
    }
}

TEST_F(GpuColorFilters, KernelsWithoutClampKeepTheImageInPlace) {
    const int32_t size = 32;
    const std::vector<uint32_t> object = sampleObject(size);
    // The identity returns the image.
    std::unique_ptr<ConvolutionFilter> identity(
        convolutionOf(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0, false, false, 0xFF00FF00u));
    std::vector<uint32_t> gpu;
    ASSERT_TRUE(gpuFiltered(identity.get(), object, size, size, 0, &gpu));
    EXPECT_LE(worstDifference(object, {0, size, 0, size}, gpu, size, 0), 1);
    // A 3 x 5 box against the sum of its taps over straight colour, the
    // taps beyond the image reading the filter colour.
    const uint32_t border = 0x80FF4020u;
    std::unique_ptr<ConvolutionFilter> box(convolutionOf(3, 5, std::vector<float>(15, 1), 15, 0, false, false, border));
    ASSERT_TRUE(gpuFiltered(box.get(), object, size, size, 0, &gpu));
    int32_t worst = 0;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int32_t r = -2; r <= 2; ++r) {
                for (int32_t k = -1; k <= 1; ++k) {
                    const int32_t sx = x + k, sy = y + r;
                    uint32_t straight = border;
                    if (sx >= 0 && sy >= 0 && sx < size && sy < size) {
                        const uint32_t p = object[static_cast<size_t>(sy * size + sx)];
                        const uint32_t a = p >> 24;
                        straight = a == 0 ? 0u
                                          : a << 24 | std::min(255u, ((p >> 16) & 0xFF) * 255 / a) << 16 |
                                                std::min(255u, ((p >> 8) & 0xFF) * 255 / a) << 8 |
                                                std::min(255u, (p & 0xFF) * 255 / a);
                    }
                    for (int32_t i = 0; i < 4; ++i) {
                        sum[i] += static_cast<double>((straight >> (24 - 8 * i)) & 0xFF) / 15.0;
                    }
                }
            }
            const uint32_t g = gpu[static_cast<size_t>(y * size + x)];
            const double alpha = sum[0] / 255.0;
            for (int32_t i = 0; i < 4; ++i) {
                const double want = i == 0 ? sum[0] : sum[i] * alpha;
                worst = std::max(worst, static_cast<int32_t>(std::lround(std::fabs(
                                            want - static_cast<double>((g >> (24 - 8 * i)) & 0xFF)))));
            }
        }
    }
    EXPECT_LE(worst, 2);
}

TEST_F(GpuColorFilters, ClampedTapsReadTheEdgePixelsOnly) {
    // An opaque colour to the edges: every clamped tap reads it, none the
    // texels beyond the image (the scratch texture's other texels are
    // made opaque white first, so a tap reaching them shows).
    const int32_t size = 16;
    std::unique_ptr<ConvolutionFilter> blurFilter(
        convolutionOf(5, 5, std::vector<float>(25, 1), 25, 0, true, false));
    // A first run leaves white in the scratch textures around the image.
    const std::vector<uint32_t> white(static_cast<size_t>(64 * 64), 0xFFFFFFFFu);
    std::vector<uint32_t> gpu;
    ASSERT_TRUE(gpuFiltered(blurFilter.get(), white, 64, 64, 0, &gpu));
    const std::vector<uint32_t> red(static_cast<size_t>(size * size), 0xFFC02010u);
    ASSERT_TRUE(gpuFiltered(blurFilter.get(), red, size, size, 0, &gpu));
    EXPECT_LE(worstDifference(red, {0, size, 0, size}, gpu, size, 0), 1);
}

TEST_F(GpuColorFilters, KernelsBeyondThirtyFiveCoefficientsOrWithoutAnyAreCopies) {
    const int32_t size = 16;
    const std::vector<uint32_t> object = sampleObject(size);
    struct Case {
        int32_t columns, rows;
        bool convolved;
    };
    for (const Case c : {Case{6, 6, false}, Case{5, 7, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        // Every weight 0: a convolved image is empty, a copy is the image.
        std::unique_ptr<ConvolutionFilter> f(
            convolutionOf(c.columns, c.rows, std::vector<float>(36, 0), 1, 0, true, false));
        GPUGLESFilterConvolution twin(renderer.get(), f.get());
        std::vector<uint32_t> gpu;
        ASSERT_TRUE(gpuFiltered(f.get(), object, size, size, 0, &gpu));
        if (c.convolved) {
            EXPECT_EQ(0.0, totalAlpha(gpu));
        } else {
            EXPECT_LE(worstDifference(object, {0, size, 0, size}, gpu, size, 0), 1);
        }
    }
}

}  // namespace
}  // namespace gpu_test
