// The shadow family on the GPU (drop shadow, glow, bevel, gradient glow and
// gradient bevel): the pass plan and its clear colours, the margins, and the
// images against the software passes of the same records.
#include "render/gpu/filters/GPUGLESFilterDropShadow.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/render/gpu/FilterFixture.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace gpu_test {
namespace {

class GpuShadow : public FilterRendererTest {
protected:
    struct Shape {
        int32_t type;
        bool inner, knockout, compositeSource, onTop;
        double distance, angleDegrees;
    };
    // A small blur (4, quality 1): both sides draw the same boxes.
    static DropShadowFilter* recordOf(const Shape& s) {
        DropShadowFilter* f = nullptr;
        switch (s.type) {
        case SurfaceFilter::kGlow:
            f = new GlowFilter();
            break;
        case SurfaceFilter::kBevel:
            f = new BevelFilter();
            break;
        case SurfaceFilter::kGradientGlow:
        case SurfaceFilter::kGradientBevel: {
            auto* g = new GradientGlowAndBevelFilter(s.type == SurfaceFilter::kGradientBevel);
            const uint32_t colors[3] = {0x00FF0000u, 0xC000FF00u, 0xFF0000FFu};
            const uint8_t ratios[3] = {0, 128, 255};
            g->colorCount = 3;
            std::copy_n(colors, 3, g->colors);
            std::copy_n(ratios, 3, g->ratios);
            g->updateGradientRamp();
            f = g;
            break;
        }
        default:
            f = new DropShadowFilter();
            break;
        }
        f->color = 0xFF3060C0u;
        f->shadowColor = 0xFF802010u;
        f->blurX = f->blurY = 4;
        f->quality = 1;
        f->strength = 256;
        f->inner = s.inner;
        f->knockout = s.knockout;
        f->compositeSource = s.compositeSource;
        f->onTop = s.onTop;
        f->distance = s.distance;
        f->angle = s.angleDegrees * 3.14159265358979 / 180;
        return f;
    }
};

TEST_F(GpuShadow, InnerEffectsButTheGradientGlowClearToOpaqueWhite) {
    struct Case {
        int32_t type;
        bool inner;
        float clear;
    };
    const Case cases[] = {{SurfaceFilter::kDropShadow, true, 1},   {SurfaceFilter::kDropShadow, false, 0},
                          {SurfaceFilter::kGlow, true, 1},         {SurfaceFilter::kGradientGlow, true, 0},
                          {SurfaceFilter::kGradientBevel, true, 1}, {SurfaceFilter::kBevel, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " inner " << c.inner);
        std::unique_ptr<DropShadowFilter> record(recordOf({c.type, c.inner, false, true, false, 4, 45}));
        GPUGLESFilterDropShadow twin(renderer.get(), record.get());
        const SRECT input{0, 40, 0, 30};
        const int32_t n = twin.beginFilter(input, GPUFloatRect::fromRect(input));
        ASSERT_EQ(5, n);
        SRECT bounds = input;
        for (int32_t pass = 0; pass < n - 1; ++pass) {
            GPUFilterPass record;
            record.reset();
            const SRECT at = bounds;
            twin.setupPass(pass, &bounds, at, &record);
            bounds = record.outputBounds;
            if (pass == 0) {
                // The object's own copy clears to transparent.
                EXPECT_EQ(GPUFilterPass::kIntoSourceCopy | GPUFilterPass::kClear, record.flags);
                EXPECT_EQ(0.0f, record.clearColor[3]);
                continue;
            }
            EXPECT_TRUE(record.flags & GPUFilterPass::kClear) << pass;
            for (const float k : record.clearColor) {
                EXPECT_EQ(c.clear, k) << pass;
            }
        }
    }
}

TEST_F(GpuShadow, MarginsFollowTheBlurAndTheOffset) {
    struct Case {
        int32_t type;
        double distance, angle;
        float left, top, width, height;
    };
    // Blur 4 quality 1: effective 2 each way.
    const Case cases[] = {
        // No offset: the rounded-up blur on each side.
        {SurfaceFilter::kDropShadow, 0, 0, 2, 2, 44, 34},
        {SurfaceFilter::kBevel, 0, 0, 2, 2, 44, 34},
        // Offset (3, -3) rows up: the shadow grows right and downwards.
        {SurfaceFilter::kDropShadow, 4, 45, 0, 5, 45, 35},
        // A bevel grows by the offset on all sides.
        {SurfaceFilter::kBevel, 4, 45, 5, 5, 50, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " distance " << c.distance);
        std::unique_ptr<DropShadowFilter> record(recordOf({c.type, false, false, true, false, c.distance, c.angle}));
        GPUGLESFilterDropShadow twin(renderer.get(), record.get());
        const SRECT input{0, 40, 0, 30};
        const int32_t n = twin.beginFilter(input, GPUFloatRect::fromRect(input));
        SRECT bounds = input;
        GPUFilterPass record2;
        for (int32_t pass = 0; pass < n; ++pass) {
            record2.reset();
            const SRECT at = bounds;
            twin.setupPass(pass, &bounds, at, &record2);
            bounds = record2.outputBounds;
        }
        EXPECT_EQ(-c.left, record2.outputOffsetX);
        EXPECT_EQ(-c.top, record2.outputOffsetY);
        EXPECT_EQ(c.width, record2.destRect.width());
        EXPECT_EQ(c.height, record2.destRect.height());
    }
    // An empty input has no passes.
    std::unique_ptr<DropShadowFilter> record(recordOf({SurfaceFilter::kDropShadow, false, false, true, false, 4, 45}));
    GPUGLESFilterDropShadow twin(renderer.get(), record.get());
    EXPECT_EQ(0, twin.beginFilter({0, 40, 5, 5}, {}));
}

TEST_F(GpuShadow, SmallBlursMatchTheSoftwareShadows) {
    const int32_t size = 64;
    const std::vector<uint32_t> object = sampleObject(size);
    // Whole-pixel offsets: the GPU rounds the offset, the software samples
    // between pixels (a 3-4-5 triangle at 53.13 degrees is whole too).
    const double k345 = std::atan2(4.0, 3.0) * 180 / 3.14159265358979;
    const Shape cases[] = {
        {SurfaceFilter::kDropShadow, false, false, true, false, 5, k345},
        {SurfaceFilter::kDropShadow, false, true, true, false, 4, 180},
        {SurfaceFilter::kDropShadow, true, false, true, false, 4, 90},
        {SurfaceFilter::kDropShadow, true, false, false, false, 3, 0},
        {SurfaceFilter::kDropShadow, false, false, false, false, 5, k345},
        {SurfaceFilter::kGlow, false, false, true, false, 0, 0},
        {SurfaceFilter::kGlow, false, true, true, false, 0, 0},
        {SurfaceFilter::kGlow, true, false, true, false, 0, 0},
        {SurfaceFilter::kGradientGlow, false, false, true, false, 0, 0},
        {SurfaceFilter::kGradientGlow, true, false, true, false, 0, 0},
        {SurfaceFilter::kGradientGlow, false, true, true, false, 3, 0},
    };
    for (const Shape& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " inner " << c.inner << " knockout " << c.knockout
                                        << " composite " << c.compositeSource << " onTop " << c.onTop
                                        << " distance " << c.distance << " angle " << c.angleDegrees);
        SurfaceFilterList list;
        list.append(recordOf(c));
        SRECT bounds;
        const std::vector<uint32_t> soft = softwareFiltered(list, object, size, size, &bounds);
        std::vector<uint32_t> gpu;
        const int32_t pad = 12;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, pad, &gpu));
        // The gradient's colour comes from a 256-texel ramp sampled
        // linearly on the GPU, from the 257 entries of the record's own
        // ramp in software: a level or two per entry where it is steep.
        const int32_t tolerance = c.type == SurfaceFilter::kGradientGlow ? 8 : 2;
        EXPECT_LE(worstDifference(soft, bounds, gpu, size + 2 * pad, pad), tolerance);
    }
}

// Bevels and gradient bevels against their formula over the software blur
// of the object's coverage B: v = strength x (B(p + o) - B(p - o)); a bevel
// takes the highlight colour where v > 0 and the shadow colour where v < 0,
// a gradient bevel the record's own (software) ramp at 1/2 + v/2; then the
// composition of the case. (The software bevel pass itself samples its
// highlight one pixel farther out than its shadow, so it differs from both
// by that pixel.)
TEST_F(GpuShadow, BevelsFollowTheirFormulaAndCompositionTable) {
    const int32_t size = 64;
    const std::vector<uint32_t> object = sampleObject(size);
    std::vector<uint32_t> coverage(object.size());
    for (size_t i = 0; i < object.size(); ++i) {
        coverage[i] = (object[i] >> 24) * 0x01010101u;
    }
    SurfaceFilterList blurList;
    auto* blur = new BlurFilter();
    blur->blurX = blur->blurY = 4;
    blur->quality = 1;
    blurList.append(blur);
    SRECT bb;
    const std::vector<uint32_t> blurred = softwareFiltered(blurList, coverage, size, size, &bb);
    const auto B = [&](int32_t x, int32_t y) {
        const int32_t ix = x - bb.xmin, iy = y - bb.ymin, w = bb.xmax - bb.xmin;
        if (ix < 0 || iy < 0 || ix >= w || iy >= bb.ymax - bb.ymin) {
            return 0.0f;
        }
        return static_cast<float>(blurred[static_cast<size_t>(iy * w + ix)] >> 24) / 255.0f;
    };
    const auto floats = [](uint32_t argb, float out[4]) {
        out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f, out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
        out[2] = static_cast<float>(argb & 0xFF) / 255.0f, out[3] = static_cast<float>(argb >> 24) / 255.0f;
    };
    const Shape shapes[] = {
        {SurfaceFilter::kBevel, true, false, true, false, 4, 0},
        {SurfaceFilter::kBevel, true, true, true, false, 3, 90},
        {SurfaceFilter::kBevel, false, false, true, false, 4, 90},
        {SurfaceFilter::kBevel, false, false, true, true, 3, 0},
        {SurfaceFilter::kBevel, false, true, true, true, 5, std::atan2(4.0, 3.0) * 180 / 3.14159265358979},
        {SurfaceFilter::kBevel, false, true, true, false, 4, 180},
    };
    // Each composition for the bevel and for the gradient bevel.
    std::vector<Shape> cases(std::begin(shapes), std::end(shapes));
    for (Shape gradient : shapes) {
        gradient.type = SurfaceFilter::kGradientBevel;
        cases.push_back(gradient);
    }
    for (const Shape& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " inner " << c.inner << " knockout " << c.knockout
                                        << " onTop " << c.onTop << " distance " << c.distance << " angle "
                                        << c.angleDegrees);
        SurfaceFilterList list;
        DropShadowFilter* record = recordOf(c);
        list.append(record);
        std::vector<uint32_t> gpu;
        const int32_t pad = 12, w = size + 2 * pad;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, pad, &gpu));
        const double radians = c.angleDegrees * 3.14159265358979 / 180;
        const auto ox = static_cast<int32_t>(std::floor(std::cos(radians) * c.distance + 0.5));
        const auto oy = static_cast<int32_t>(std::floor(std::sin(radians) * c.distance + 0.5));
        const uint32_t* ramp = record->gradientRampEntries();
        float highlight[4], shade[4];
        floats(record->color, highlight);
        floats(record->shadowColor, shade);
        // A bevel's image is the object grown by the offset and half the
        // blur on every side; nothing is drawn beyond it (where a gradient's
        // middle colour would otherwise show).
        const auto reach = static_cast<int32_t>(std::ceil(record->blurX / 2));
        const auto drawn = [&](int32_t x, int32_t y) {
            return x >= -std::abs(ox) - reach && x < size + std::abs(ox) + reach && y >= -std::abs(oy) - reach &&
                   y < size + std::abs(oy) + reach;
        };
        int32_t worst = 0;
        for (int32_t ty = 0; ty < w; ++ty) {
            for (int32_t tx = 0; tx < w; ++tx) {
                const int32_t x = tx - pad, y = ty - pad;
                const float v = B(x + ox, y + oy) - B(x - ox, y - oy);
                float ds[4] = {0, 0, 0, 0};
                if (ramp && drawn(x, y)) {
                    // The ramp's 257 premultiplied entries, read linearly.
                    const float t = std::clamp(0.5f + 0.5f * v, 0.0f, 1.0f) * 256;
                    const auto at = static_cast<int32_t>(t);
                    float lo[4], hi[4];
                    floats(ramp[at], lo);
                    floats(ramp[std::min(at + 1, 256)], hi);
                    for (int32_t i = 0; i < 4; ++i) {
                        ds[i] = lo[i] + (hi[i] - lo[i]) * (t - static_cast<float>(at));
                    }
                } else if (!ramp) {
                    const float* colour = v > 0 ? highlight : shade;
                    const float k = std::min(1.0f, std::fabs(v));
                    for (int32_t i = 0; i < 4; ++i) {
                        // Premultiplied: the colour's channels times its alpha.
                        ds[i] = (i < 3 ? colour[i] * colour[3] : colour[3]) * k;
                    }
                }
                float cur[4] = {0, 0, 0, 0};
                if (x >= 0 && y >= 0 && x < size && y < size) {
                    floats(object[static_cast<size_t>(y * size + x)], cur);
                }
                float out[4];
                for (int32_t i = 0; i < 4; ++i) {
                    if (c.inner && !c.knockout) {
                        const float straight = i < 3 && cur[3] > 0 ? cur[i] / cur[3] : 0;
                        out[i] = i < 3 ? (straight * (1 - ds[3]) + ds[i]) * cur[3] : cur[3];
                    } else if (c.inner) {
                        out[i] = ds[i] * cur[3];
                    } else if (c.knockout) {
                        out[i] = c.onTop ? ds[i] : ds[i] * (1 - cur[3]);
                    } else {
                        out[i] = c.onTop ? cur[i] * (1 - ds[3]) + ds[i] : cur[i] + ds[i] * (1 - cur[3]);
                    }
                }
                const uint32_t g = gpu[static_cast<size_t>(ty * w + tx)];
                const int32_t got[4] = {static_cast<int32_t>((g >> 16) & 0xFF), static_cast<int32_t>((g >> 8) & 0xFF),
                                        static_cast<int32_t>(g & 0xFF), static_cast<int32_t>(g >> 24)};
                for (int32_t i = 0; i < 4; ++i) {
                    const int32_t want = static_cast<int32_t>(std::lround(std::clamp(out[i], 0.0f, 1.0f) * 255));
                    worst = std::max(worst, std::abs(want - got[i]));
                }
            }
        }
        // The gradient: the GPU's 256-texel ramp against the 257 entries, as
        // for the gradient glow.
        EXPECT_LE(worst, ramp ? 8 : 3);
    }
}

TEST_F(GpuShadow, ALargeShadowFallsAtItsOffset) {
    const int32_t size = 128;
    const std::vector<uint32_t> object = sampleObject(size);
    double ox = 0, oy = 0, oa = 0;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const double a = object[static_cast<size_t>(y * size + x)] >> 24;
            ox += a * x, oy += a * y, oa += a;
        }
    }
    for (const double angle : {45.0, 150.0, 270.0}) {
        SCOPED_TRACE(angle);
        // The shadow alone (the object not drawn), blurred enough to be
        // halved first.
        DropShadowFilter* record = recordOf({SurfaceFilter::kDropShadow, false, false, false, false, 10, angle});
        record->blurX = record->blurY = 16;
        record->quality = 2;
        SurfaceFilterList list;
        list.append(record);
        std::vector<uint32_t> gpu;
        const int32_t pad = 48;
        const int32_t w = size + 2 * pad;
        ASSERT_TRUE(gpuFiltered(list.first(), object, size, size, pad, &gpu));
        double sx = 0, sy = 0, sa = 0;
        for (int32_t y = 0; y < w; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double a = gpu[static_cast<size_t>(y * w + x)] >> 24;
                sx += a * (x - pad), sy += a * (y - pad), sa += a;
            }
        }
        ASSERT_GT(sa, 0);
        // On screen, rows downwards: (distance cos, distance sin).
        const double radians = angle * 3.14159265358979 / 180;
        EXPECT_NEAR(ox / oa + 10 * std::cos(radians), sx / sa, 0.5);
        EXPECT_NEAR(oy / oa + 10 * std::sin(radians), sy / sa, 0.5);
        // The shadow's alpha is the object's, spread.
        EXPECT_NEAR(oa, sa, 0.02 * oa);
        EXPECT_EQ(0u, gpu[0]);
    }
}

}  // namespace
}  // namespace gpu_test
