// The transform side of CFF glyph requests: FontMatrix concatenation, the
// split into inner and outer transforms, the quantization steps and the
// quantized translation, and the stem-darkening amounts.

#include <gtest/gtest.h>

#include <cmath>

#include "text/services/fonts/cff/tykCffTransform.h"
#include "text/services/tykFixed.h"

namespace tyk {
// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace cff_transform_test {

constexpr std::int32_t F = tykFixed1;

std::int32_t fixedOf(double v) { return std::int32_t(std::lround(v * 65536.0)); }
std::int32_t fractionOf(double v) { return std::int32_t(std::lround(v * 1073741824.0)); }

TEST(CffTransform, Mul30AndConcatenation)
{
    EXPECT_EQ(tykFixedMul30(0x40000000, 5 * F), 5 * F);
    EXPECT_EQ(tykFixedMul30(1073742, 1000 * F), F);  // 0.001 x 1000
    EXPECT_EQ(tykFixedMul30(0x7FFFFFFF, INT32_MAX), INT32_MAX);  // saturates
    EXPECT_EQ(tykFixedMul30(INT32_MIN, INT32_MAX), INT32_MIN);

    // A sheared and rotated FontMatrix against a user matrix: each element is
    // the sum of two products, checked against doubles.
    const double fm[4] = {0.001, 0.0002, -0.0003, 0.0011};
    const double um[4] = {12.5, -3.0, 2.25, 40.0};
    tykCffFontMatrixValues f{fractionOf(fm[0]), fractionOf(fm[1]), fractionOf(fm[2]), fractionOf(fm[3]), 0, 0};
    tykCffMatrix m{fixedOf(um[0]), fixedOf(um[1]), fixedOf(um[2]), fixedOf(um[3]), 0, 0};
    tykCffMatrix local = tykConcatFontMatrix(f, m);
    const double expected[4] = {fm[1] * um[2] + fm[0] * um[0], fm[1] * um[3] + fm[0] * um[1],
                                fm[3] * um[2] + fm[2] * um[0], fm[3] * um[3] + fm[2] * um[1]};
    const std::int32_t got[4] = {local.a, local.b, local.c, local.d};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], fixedOf(expected[i]), 2) << i;
}

TEST(CffTransform, Decomposition)
{
    struct Case {
        const char* what;
        tykCffMatrix local;
        tykCffInnerTransform inner;
        tykCffMatrix outer;
    } cases[] = {
        {"upright", {3 * F, 0, F / 4, 2 * F, 0, 0}, {3 * F, 0, F / 4, 2 * F}, {F, 0, 0, F, 0, 0}},
        {"mirrored in x", {-3 * F, 0, F / 4, 2 * F, 0, 0}, {3 * F, 0, -F / 4, 2 * F}, {-F, 0, 0, F, 0, 0}},
        {"flipped in y", {3 * F, 0, F / 4, -2 * F, 0, 0}, {3 * F, 0, F / 4, 2 * F}, {F, 0, 0, -F, 0, 0}},
        {"rotated", {3 * F, F, -F, 2 * F, 0, 0}, {F, 0, 0, F}, {3 * F, F, -F, 2 * F, 0, 0}},
        {"quarter turn", {0, 5 * F, -4 * F, F / 2, 0, 0}, {5 * F, 0, F / 2, 4 * F}, {0, F, -F, 0, 0, 0}},
        {"quarter turn back", {0, -5 * F, 4 * F, F / 2, 0, 0}, {5 * F, 0, -F / 2, 4 * F}, {0, -F, F, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        tykCffInnerTransform inner;
        tykCffMatrix outer;
        tykCffDecomposeTransform(c.local, &inner, &outer);
        EXPECT_EQ(inner.scaleX, c.inner.scaleX) << c.what;
        EXPECT_EQ(inner.zero, 0) << c.what;
        EXPECT_EQ(inner.scaleC, c.inner.scaleC) << c.what;
        EXPECT_EQ(inner.scaleY, c.inner.scaleY) << c.what;
        const std::int32_t got[] = {outer.a, outer.b, outer.c, outer.d, outer.tx, outer.ty};
        const std::int32_t want[] = {c.outer.a, c.outer.b, c.outer.c, c.outer.d, 0, 0};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], want[i]) << c.what << " " << i;
        // Outer times inner gives local back (inner is upper triangular).
        EXPECT_NEAR(tykFixedMul16(outer.a, inner.scaleX) + tykFixedMul16(outer.c, inner.zero), c.local.a, 1) << c.what;
        EXPECT_NEAR(tykFixedMul16(outer.b, inner.scaleX), c.local.b, 1) << c.what;
        EXPECT_NEAR(tykFixedMul16(outer.a, inner.scaleC) + tykFixedMul16(outer.c, inner.scaleY), c.local.c, 1)
            << c.what;
        EXPECT_NEAR(tykFixedMul16(outer.b, inner.scaleC) + tykFixedMul16(outer.d, inner.scaleY), c.local.d, 1)
            << c.what;
    }
}

TEST(CffTransform, QuantizationStepsFollowTheRequestsHintingFlag)
{
    struct Case {
        tykCffMatrix m;
        bool hinting;
        std::int32_t stepX, stepY;
    } cases[] = {
        {{12 * F, 0, 0, 12 * F, 0, 0}, true, 4 * F, 0},   // quarter pixels in x, y exact
        {{24 * F, 0, 0, 24 * F, 0, 0}, true, 2 * F, 0},
        {{0x1FFFFF, 0, 0, 0x1FFFFF, 0, 0}, true, 2 * F, 0},
        {{0x200000, 0, 0, 0x200000, 0, 0}, true, 0, F},
        {{40 * F, 0, 0, 40 * F, 0, 0}, true, 0, F},      // x exact, y whole pixels
        {{0, 12 * F, -12 * F, 0, 0, 0}, true, 0, 4 * F},  // quarter turn
        {{0, 40 * F, -40 * F, 0, 0, 0}, true, F, 0},
        {{10 * F, 3 * F, -3 * F, 10 * F, 0, 0}, true, F, F},
        {{12 * F, 0, 0, 12 * F, 0, 0}, false, 0, 0},
        {{40 * F, 0, 0, 40 * F, 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::int32_t size = std::max({std::abs(c.m.a), std::abs(c.m.b), std::abs(c.m.c), std::abs(c.m.d)});
        std::int32_t x = -1, y = -1;
        tykCffQuantizationSteps(c.m, size, c.hinting, &x, &y);
        EXPECT_EQ(x, c.stepX) << size << " " << c.hinting;
        EXPECT_EQ(y, c.stepY) << size << " " << c.hinting;
    }
}

TEST(CffTransform, TranslationQuantization)
{
    struct Case {
        double tx, ty;
        std::int32_t stepX, stepY, k;
        double wantX, wantY;
    } cases[] = {
        {10.3, 5.3, 4 * F, 0, 1, 10.25, 5.3},
        {10.9, 5.3, 4 * F, 0, 1, 11.0, 5.3},    // the last quarter rounds to the next pixel
        {10.3, 5.3, 4 * F, 0, 3, 30.75, 5.3},   // oversampled x
        {-2.3, 0, 2 * F, 0, 1, -2.5, 0},
        {10.3, 5.6, 0, F, 1, 10.3, 6.0},
        {10.3, 5.4, 0, F, 1, 10.3, 5.0},
        {10.3, -2.3, 0, F, 3, 30.9, -2.0},
        {0.125, 0.375, 0, 4 * F, 1, 0.125, 0.5},
    };
    for (const Case& c : cases) {
        std::int32_t tx = fixedOf(c.tx), ty = fixedOf(c.ty);
        tykCffQuantizeTranslation(&tx, &ty, c.stepX, c.stepY, c.k);
        EXPECT_NEAR(tx, fixedOf(c.wantX), 2) << c.tx << " " << c.k;
        EXPECT_NEAR(ty, fixedOf(c.wantY), 2) << c.ty;
    }
}

TEST(CffTransform, DarkeningAmounts)
{
    const std::int32_t em = tykFixedMul30(1073742, 1000 * F);  // FontMatrix 0.001
    ASSERT_EQ(em, F);
    // Stem 75 units at 1 unit per thousandth of an em, by pixel size: each
    // band of the darkening curve, then halved against the em ratio.
    struct Case {
        std::int32_t ppem;
        double want;
    } curve[] = {
        {4, 400.0 / 4 / 2},                       // s = 300
        {12, (525.0 / 12 - 75 * 0.25) / 2},       // s = 900
        {20, 275.0 / 20 / 2},                     // s = 1500
        {30, (963.0 / 30 - 75 * (27066 / 65536.0)) / 2},  // s = 2250
        {40, 0},                                  // s = 3000
    };
    for (const Case& c : curve)
        EXPECT_NEAR(tykCffComputeDarkening(em, c.ppem * F, 75 * F, 0, true), fixedOf(c.want), 3) << c.ppem;
    EXPECT_EQ(tykCffComputeDarkening(em, 12 * F, 75 * F, 0, false), 0);       // nothing asked
    EXPECT_EQ(tykCffComputeDarkening(654, 12 * F, 75 * F, 30 * F, true), 0);  // em ratio below 0.01
    EXPECT_EQ(tykCffComputeDarkening(em, 12 * F, 75 * F, 30 * F + 1, false), 15 * F);  // half the bolding
    // Bolding widens the stem that the curve sees, then adds its half.
    EXPECT_NEAR(tykCffComputeDarkening(em, 12 * F, 45 * F, 30 * F, true), fixedOf((525.0 / 12 - 75 * 0.25) / 2 + 15),
                3);
}

} // namespace
} // namespace tyk
