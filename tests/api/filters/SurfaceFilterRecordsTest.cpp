// The core filter records on their own: the list that owns them, the copies
// (links and GPU counterpart never shared), the convolution's growing value
// array, the colour matrix's derived fixed form, the gradient ramp, the
// wrapped angle and the shader program's counting.
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/raster/InertGpuFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace surface_filter_records_test {

// Each test builds its records directly, without a player core, sets their public fields, runs the
// step that derives data from them where there is one, and compares the result with values worked
// out in the test. Copies come back from clone() as base pointers, which the tests hold in a
// unique_ptr and cast to the type they cloned. The tests share no state, so their order does not
// matter. The class below reports its own destruction through a caller's counter, which shows the
// last test when a program loses its final count.
class CountedProgram final : public ShaderFilterProgram {
public:
    explicit CountedProgram(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedProgram() override { ++*m_destroyed; }

private:
    // Belongs to the test and must outlive the program, because the destructor writes through it.
    int* m_destroyed;
};

TEST(SurfaceFilterRecords, ListOwnsLinksAndClonesItsRecords)
{
    SurfaceFilterList list;
    auto* blur = new BlurFilter;
    blur->blurX = 9;
    auto* glow = new GlowFilter;
    // Only the glow gets a counterpart, so the null check on its copy below proves that clone()
    // dropped something that was there.
    glow->gpuFilter = std::make_unique<raster_test::InertGpuFilter>();
    // From here the list owns both raw pointers, and the test must not delete them.
    list.append(blur);
    list.append(glow);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.first(), blur);
    EXPECT_EQ(blur->next, glow);
    EXPECT_EQ(glow->prev, blur);
    EXPECT_EQ(glow->next, nullptr);

    SurfaceFilterList copy;
    copy.copyFrom(list);
    ASSERT_EQ(copy.count(), 2);
    const SurfaceFilter* first = copy.first();
    EXPECT_NE(first, blur);
    EXPECT_EQ(first->filterType(), SurfaceFilter::kBlur);
    EXPECT_EQ(static_cast<const BlurFilter*>(first)->blurX, 9);
    EXPECT_EQ(first->next->filterType(), SurfaceFilter::kGlow);
    EXPECT_EQ(first->next->prev, first);
    // A copy never shares the GPU counterpart.
    EXPECT_EQ(first->next->gpuFilter, nullptr);
    // Copying a list onto itself must keep its records: a copy that cleared its target first would
    // destroy its own source and end with 0.
    copy.copyFrom(copy);
    EXPECT_EQ(copy.count(), 2);
    // This destroys blur and glow, so neither pointer may be read afterwards.
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.first(), nullptr);
}

TEST(SurfaceFilterRecords, ClonesKeepEverySetting)
{
    // The constructor argument picks the type: true gives kGradientBevel, as checked on the copy.
    GradientGlowAndBevelFilter gradient(true);
    gradient.colorCount = 3;
    gradient.ratios[2] = 200;
    gradient.colors[1] = 0x80102030u;
    gradient.distance = 7;
    gradient.onTop = true;
    // Runs after the entries are set, because the ramp is computed from them and does not follow
    // later changes to the fields by itself.
    gradient.updateGradientRamp();
    std::unique_ptr<SurfaceFilter> copy(gradient.clone());
    auto* g = static_cast<GradientGlowAndBevelFilter*>(copy.get());
    EXPECT_EQ(g->filterType(), SurfaceFilter::kGradientBevel);
    EXPECT_EQ(g->colorCount, 3);
    EXPECT_EQ(g->ratios[2], 200);
    EXPECT_EQ(g->colors[1], 0x80102030u);
    EXPECT_EQ(g->distance, 7);
    EXPECT_TRUE(g->onTop);
    EXPECT_EQ(std::vector<uint32_t>(g->gradientRamp, g->gradientRamp + 257), std::vector<uint32_t>(gradient.gradientRamp, gradient.gradientRamp + 257));

    DisplacementMapFilter map;
    map.mode = DisplacementMapFilter::kIgnore;
    // Set to true so that false in the copy shows a reset and not merely an untouched default.
    map.mapMeasured = true;
    map.componentY = 4;
    std::unique_ptr<SurfaceFilter> mapCopy(map.clone());
    auto* m = static_cast<DisplacementMapFilter*>(mapCopy.get());
    EXPECT_EQ(m->mode, DisplacementMapFilter::kIgnore);
    EXPECT_EQ(m->componentY, 4u);
    // The copy prepares its own map data.
    EXPECT_FALSE(m->mapMeasured);
}

TEST(SurfaceFilterRecords, ConvolutionValuesGrowWithTheSizeAndAreCopied)
{
    ConvolutionFilter c;
    c.setMatrixSize(2, 2);
    ASSERT_EQ(c.matrixCapacity, 4);
    for (int i = 0; i < 4; ++i)
        c.matrix[i] = static_cast<float>(i + 1);
    // Shrinking changes the size but keeps the storage: 1 x 1 needs one value, yet the capacity
    // stays at 4 and the values past the first survive.
    c.setMatrixSize(1, 1);
    EXPECT_EQ(c.matrixX, 1);
    EXPECT_EQ(c.matrixCapacity, 4);
    // 3 x 2 needs six values and only four fit, so the array grows. The old values keep their flat
    // positions, not their row and column, and the added ones are zero.
    c.setMatrixSize(3, 2);
    ASSERT_EQ(c.matrixCapacity, 6);
    EXPECT_EQ(std::vector<float>(c.matrix.get(), c.matrix.get() + 6),
              (std::vector<float>{1, 2, 3, 4, 0, 0}));
    std::unique_ptr<SurfaceFilter> copy(c.clone());
    auto* d = static_cast<ConvolutionFilter*>(copy.get());
    EXPECT_NE(d->matrix.get(), c.matrix.get());
    // Writing through the copy and reading the original catches a shared array even if the
    // pointers were compared wrongly.
    d->matrix[0] = 42;
    EXPECT_EQ(c.matrix[0], 1);
    EXPECT_EQ(d->matrixX, 3);
    EXPECT_EQ(d->matrixY, 2);
}

TEST(SurfaceFilterRecords, ColourMatrixDerivedForm)
{
    const struct {
        const char* what;
        // Index and value pairs laid over a fresh record's matrix. Indices run row by row, five
        // values to a row: 18 is 3 * 5 + 3, alpha's own multiplier, and 4 ends the red row.
        std::vector<std::pair<int, float>> changes;
        // Changing alpha alone is not enough for this flag: a scale of 0.5 keeps it true, a scale
        // of 2 does not.
        bool alphaOnly;
        bool fixedPointReady;
    } cases[] = {
        {"identity", {}, true, true},
        {"alpha scale 0.5", {{18, 0.5f}}, true, true},
        {"alpha scale 2", {{18, 2.0f}}, false, true},
        {"red offset", {{4, 10.0f}}, false, true},
        {"a row beyond the limit", {{0, 200.0f}}, false, false},
        {"a NaN multiplier", {{6, std::nanf("")}}, false, false},
    };
    for (const auto& c : cases) {
        ColorMatrixFilter m;
        for (const auto& [index, value] : c.changes)
            m.matrix[index] = value;
        // Has to follow the changes, since both flags and fixedMatrix are derived from matrix
        // here.
        m.prepare();
        EXPECT_EQ(m.alphaOnly, c.alphaOnly) << c.what;
        EXPECT_EQ(m.fixedPointReady, c.fixedPointReady) << c.what;
        // Without the fixed form there is nothing to compare, and std::lround has no defined
        // result for the NaN case.
        if (!m.fixedPointReady)
            continue;
        for (int i = 0; i < ColorMatrixFilter::kValues; ++i)
            EXPECT_EQ(m.fixedMatrix[i], std::lround(m.matrix[i] * ColorMatrixFilter::kFixedScale)) << c.what << i;
    }
}

TEST(SurfaceFilterRecords, GradientRampInterpolatesPremultipliedColours)
{
    GradientGlowAndBevelFilter g(false);
    g.updateGradientRamp();
    EXPECT_EQ(g.gradientRamp[128], 0u) << "no entries: transparent";

    g.colorCount = 2;
    g.colors[0] = 0xFFFF0000u;  // opaque red at 64
    g.colors[1] = 0x800000FFu;  // half-transparent blue at 192
    g.ratios[0] = 64;
    g.ratios[1] = 192;
    g.updateGradientRamp();
    // Before the first ratio and after the last: the end colours.
    EXPECT_EQ(g.gradientRamp[0], 0xFFFF0000u);
    // Blue 0xFF times alpha 0x80 over 0xFF gives 0x80, hence 0x80000080.
    EXPECT_EQ(g.gradientRamp[256], 0x80000080u) << "blue premultiplied by its alpha";
    // Half way: each channel the mean of both ends, then premultiplied.
    const uint32_t middle = g.gradientRamp[128 * 256 / 255 + 1];
    // The index above is 129 in integer arithmetic (32768 / 255 is 128, plus 1), the middle
    // between ratios 64 and 192. Alpha there is about (255 + 128) / 2 = 191.
    const uint32_t alpha = middle >> 24;
    EXPECT_NEAR(alpha, (0xFF + 0x80) / 2, 2);
    // Red is about 127 before premultiplying and 127 * 191 / 255 = 95 after it; the tolerance of 2
    // absorbs the rounding of the steps.
    EXPECT_NEAR((middle >> 16) & 0xFF, 0x7F * alpha / 255, 2);
    EXPECT_NEAR(middle & 0xFF, 0x7F * alpha / 255, 2);
    // Monotonic in red along the ramp.
    for (int i = 1; i < GradientGlowAndBevelFilter::kRampSize; ++i)
        EXPECT_LE((g.gradientRamp[i] >> 16) & 0xFF, (g.gradientRamp[i - 1] >> 16) & 0xFF) << i;
}

TEST(SurfaceFilterRecords, AnglesWrapByTheirOwnSign)
{
    const double pi = 3.141592653589793;
    // Whole turns are dropped and the sign stays: 405 becomes 45 degrees, -405 becomes -45, and
    // -90 is not turned into 270.
    const struct {
        double degrees;
        double radians;
    } cases[] = {{405, pi / 4}, {720, 0}, {-90, -pi / 2}, {-405, -pi / 4}, {359, 359 * pi / 180}};
    for (const auto& c : cases)
        EXPECT_NEAR(degreesToRadiansWrapped(c.degrees), c.radians, 1e-12) << c.degrees;
    EXPECT_TRUE(std::isnan(degreesToRadiansWrapped(std::nan(""))));
}

TEST(SurfaceFilterRecords, ShaderProgramsAreCountedByTheirRecords)
{
    int destroyed = 0;
    auto* first = new CountedProgram(&destroyed);
    auto* second = new CountedProgram(&destroyed);
    {
        // The record lives in an inner block so that its destructor has run before the final count
        // is checked.
        ShaderFilter record;
        record.setShader(nullptr, first);
        EXPECT_EQ(first->refCount(), 1);
        record.setShader(nullptr, first);
        EXPECT_EQ(first->refCount(), 1) << "the same program is not counted twice";
        record.leftExtension = 1;
        record.rightExtension = 2;
        record.topExtension = 3;
        record.bottomExtension = 4;
        std::unique_ptr<SurfaceFilter> copy(record.clone());
        auto* c = static_cast<ShaderFilter*>(copy.get());
        EXPECT_EQ(c->shaderData, first);
        // The clone takes a count of its own on the shared program, 1 + 1 = 2.
        EXPECT_EQ(first->refCount(), 2);
        EXPECT_EQ(c->rightExtension, 2);
        EXPECT_EQ(c->bottomExtension, 4);
        // Replacing the program gives back the record's count on the first one, leaving only the
        // copy's.
        record.setShader(nullptr, second);
        EXPECT_EQ(first->refCount(), 1);
        EXPECT_EQ(destroyed, 0);
        // The first program is gone after this, so only the counter, not refCount(), can tell what
        // happened to it.
        copy.reset();
        EXPECT_EQ(destroyed, 1) << "the last count of the first program went with the copy";
    }
    // The end of the block destroyed the record and with it the only count on the second program.
    EXPECT_EQ(destroyed, 2);
}

}  // namespace surface_filter_records_test
