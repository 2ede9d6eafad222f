// The displacement-map filter on the GPU: program keys that keep every
// channel pair and mode apart, the copy it degrades to, and the image
// against the software pass over the same map.
#include "render/gpu/filters/GPUGLESFilterColorMatrix.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/render/gpu/FilterFixture.h"

#include <set>

namespace gpu_test {
namespace {

TEST(GpuDisplacementKeys, EveryComponentPairAndModeHasItsOwnProgram) {
    const uint32_t components[] = {0, 1, 2, 4, 8};
    std::set<uint32_t> keys;
    for (const uint32_t cx : components) {
        for (const uint32_t cy : components) {
            for (int32_t mode = 0; mode < 4; ++mode) {
                keys.insert(GPUGLESFilterDisplacement::variantOf(cx, cy, mode, false, false));
            }
        }
    }
    EXPECT_EQ(100u, keys.size());
    // The map's form keeps its own bits; components past 15 count as none.
    EXPECT_NE(GPUGLESFilterDisplacement::variantOf(8, 8, 3, false, false),
              GPUGLESFilterDisplacement::variantOf(8, 8, 3, true, false));
    EXPECT_NE(GPUGLESFilterDisplacement::variantOf(8, 8, 3, true, false),
              GPUGLESFilterDisplacement::variantOf(8, 8, 3, true, true));
    EXPECT_EQ(GPUGLESFilterDisplacement::variantOf(0, 0, 1, false, false),
              GPUGLESFilterDisplacement::variantOf(16, 0x100, 1, false, false));
}

class GpuDisplacement : public FilterRendererTest {
protected:
    // An opaque map: red rises along x, green along y, blue is flat.
    static SBitmapCore* mapOf(int32_t size) {
        auto* map = new SBitmapCore();
        EXPECT_TRUE(map->allocatePixels(kArgb32, size, size, nullptr, false, true));
        for (int32_t y = 0; y < size; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(map->pixels + static_cast<intptr_t>(y) * map->rowBytes);
            for (int32_t x = 0; x < size; ++x) {
                row[x] = 0xFF000000u | static_cast<uint32_t>(x * 255 / (size - 1)) << 16 |
                         static_cast<uint32_t>(y * 255 / (size - 1)) << 8 | 0x80u;
            }
        }
        map->hasAlpha = 0;
        return map;
    }
    static DisplacementMapFilter* filterOf(SBitmapCore* map, uint32_t cx, uint32_t cy, float scale, int32_t mode) {
        auto* f = new DisplacementMapFilter();
        f->setMap(map);
        f->componentX = cx;
        f->componentY = cy;
        f->scaleX = f->scaleY = scale;
        f->mode = mode;
        f->color = 0x80FF0000u;
        return f;
    }
};

// Both sides move a pixel by scale x (channel - 128) / 256 in software and
// scale x (channel / 255 - 0.5) on the GPU, a few hundredths of a pixel
// apart: the image is blurred first so that such a shift changes no pixel
// by more than the tolerance. Edge rules differ by design (the software
// tests whole pixel positions and blends the colour of colour mode in, the
// GPU tests the sampling position, and its linear lookups do not wrap
// across the seam): in ignore, colour and wrap modes only the pixels no
// displacement takes out of the image are compared. The two steps differ
// by 1/255 against 1/256 of the scale per level, up to 4 levels here.
TEST_F(GpuDisplacement, DisplacedImagesMatchTheSoftwarePass) {
    const int32_t size = 64;
    std::vector<uint32_t> object(static_cast<size_t>(size * size));
    {
        SurfaceFilterList soften;
        auto* blur = new BlurFilter();
        blur->blurX = blur->blurY = 8;
        blur->quality = 2;
        soften.append(blur);
        SRECT b;
        const std::vector<uint32_t> blurred = softwareFiltered(soften, sampleObject(size), size, size, &b);
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                object[static_cast<size_t>(y * size + x)] =
                    blurred[static_cast<size_t>((y - b.ymin) * (b.xmax - b.xmin) + x - b.xmin)];
            }
        }
    }
    struct Case {
        uint32_t cx, cy;
        float scale;
        int32_t mode;
    };
    const Case cases[] = {
        {1, 2, 8, DisplacementMapFilter::kClamp}, {2, 1, -6, DisplacementMapFilter::kWrap},
        {1, 0, 10, DisplacementMapFilter::kIgnore}, {1, 2, 8, DisplacementMapFilter::kColor},
        {8, 4, 12, DisplacementMapFilter::kClamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "components " << c.cx << ", " << c.cy << " scale " << c.scale << " mode "
                                        << c.mode);
        SurfaceFilterList list;
        list.append(filterOf(mapOf(size), c.cx, c.cy, c.scale, c.mode));
        SRECT bounds;
        const std::vector<uint32_t> soft = softwareFiltered(list, object, size, size, &bounds);
        std::vector<uint32_t> gpu;
        const int32_t pad = 8;
        const int32_t w = size + 2 * pad;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, pad, &gpu));
        const bool edgesDiffer = c.mode != DisplacementMapFilter::kClamp;
        const int32_t inset = edgesDiffer ? static_cast<int32_t>(std::ceil(std::fabs(c.scale) / 2)) + 2 : -pad;
        int32_t worst = 0;
        for (int32_t y = inset; y < size - inset; ++y) {
            for (int32_t x = inset; x < size - inset; ++x) {
                const int32_t sx = x - bounds.xmin, sy = y - bounds.ymin;
                const bool inside = sx >= 0 && sy >= 0 && sx < bounds.xmax - bounds.xmin && sy < bounds.ymax - bounds.ymin;
                const uint32_t sp = inside ? soft[static_cast<size_t>(sy * (bounds.xmax - bounds.xmin) + sx)] : 0u;
                const uint32_t gp = gpu[static_cast<size_t>((y + pad) * w + x + pad)];
                for (int32_t shift = 0; shift < 32; shift += 8) {
                    worst = std::max(worst, std::abs(static_cast<int32_t>((sp >> shift) & 0xFF) -
                                                     static_cast<int32_t>((gp >> shift) & 0xFF)));
                }
            }
        }
        EXPECT_LE(worst, 4);
    }
}

TEST_F(GpuDisplacement, FiltersThatDifferOnlyInTheirChannelsDrawDifferentImages) {
    const int32_t size = 32;
    const std::vector<uint32_t> object = sampleObject(size);
    // Alpha along x (the map is opaque: a displacement of +half the
    // scale), then red along y: with overlapping key fields these two
    // shared one program.
    std::unique_ptr<DisplacementMapFilter> alongX(filterOf(mapOf(size), 8, 0, 8, DisplacementMapFilter::kClamp));
    std::unique_ptr<DisplacementMapFilter> alongY(filterOf(mapOf(size), 0, 1, 8, DisplacementMapFilter::kClamp));
    std::vector<uint32_t> first, second;
    ASSERT_TRUE(gpuFiltered(alongX.get(), object, size, size, 0, &first));
    ASSERT_TRUE(gpuFiltered(alongY.get(), object, size, size, 0, &second));
    EXPECT_GT(worstDifference(first, {0, size, 0, size}, second, size, 0), 16);
    // The second is its own filter's image, not the first one's program
    // drawn again: drawn alone on a fresh program cache it is the same.
    renderer->releaseResources();
    std::vector<uint32_t> alone;
    std::unique_ptr<DisplacementMapFilter> again(filterOf(mapOf(size), 0, 1, 8, DisplacementMapFilter::kClamp));
    ASSERT_TRUE(gpuFiltered(again.get(), object, size, size, 0, &alone));
    EXPECT_EQ(0, worstDifference(alone, {0, size, 0, size}, second, size, 0));
}

TEST_F(GpuDisplacement, WrappedImagesWrapWithinTheirOwnRectangle) {
    // The same object alone in its canvas and inside a larger canvas: the
    // wrapped lookups stay inside the object's rectangle either way.
    const int32_t size = 32, margin = 16, big = size + 2 * margin;
    const std::vector<uint32_t> object = sampleObject(size);
    std::vector<uint32_t> framed(static_cast<size_t>(big * big), 0xFF00FF00u);
    for (int32_t y = 0; y < size; ++y) {
        std::copy_n(object.data() + static_cast<size_t>(y * size), size,
                    framed.data() + static_cast<size_t>((y + margin) * big + margin));
    }
    std::unique_ptr<DisplacementMapFilter> f(filterOf(mapOf(size), 1, 2, 24, DisplacementMapFilter::kWrap));
    std::vector<uint32_t> alone;
    ASSERT_TRUE(gpuFiltered(f.get(), object, size, size, 0, &alone));
    TestTextureCanvas* source = canvasOf(big, big, framed);
    TestTextureCanvas* target = beginTarget(size, size);
    const SRECT from{margin, margin + size, margin, margin + size};
    const SRECT to{0, size, 0, size};
    ASSERT_TRUE(renderer->applyFilters(source, &from, &to, f.get(), nullptr, 1, 1));
    // (At the seam a linear lookup reaches half a texel past the rectangle:
    // the frame there, the clamped edge alone, a few levels apart. Wrapping
    // from the texture's corner instead draws the frame: 255.)
    EXPECT_LE(worstDifference(alone, {0, size, 0, size}, finishArgb(target), size, 0), 8);
}

TEST_F(GpuDisplacement, WithoutAMapOrAChannelTheImageIsCopied) {
    const int32_t size = 16;
    const std::vector<uint32_t> object = sampleObject(size);
    struct Case {
        bool map;
        uint32_t cx, cy;
    };
    for (const Case c : {Case{false, 1, 2}, Case{true, 3, 0}, Case{true, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " components " << c.cx << ", " << c.cy);
        std::unique_ptr<DisplacementMapFilter> f(
            filterOf(c.map ? mapOf(size) : nullptr, c.cx, c.cy, 30, DisplacementMapFilter::kColor));
        std::vector<uint32_t> gpu;
        ASSERT_TRUE(gpuFiltered(f.get(), object, size, size, 0, &gpu));
        EXPECT_EQ(0, worstDifference(object, {0, size, 0, size}, gpu, size, 0));
        EXPECT_TRUE(static_cast<GPUGLESFilterDisplacement*>(f->getGPUFilter(renderer.get()))->disabled());
    }
}

}  // namespace
}  // namespace gpu_test
