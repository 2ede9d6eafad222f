// The interpolation helpers of morphs and surfaces (16.16 ratios, nearest
// with halves up, 64-bit products) and the 16-bit point clamp.
#include "render/surfaces/SurfaceHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace surface_helpers_test {

// Compares the interpolation helpers and the point clamp with results worked out by hand, at
// ratios where rounding, limits or overflow would show. Ratios are 16.16, so 0x10000 is the whole
// way and 0x8000 half of it. Byte colours stop at their ends, while 16-bit colours run on past
// them. Matrices are first brought to one form, chosen by the content version that the small
// player class here reports.
struct ByteLerp {
    const char* what;
    uint8_t start, end;
    int32_t t;
    uint8_t expected;
};

TEST(SurfaceHelpers, ColourBytesInterpolateWithHalvesRoundedUp)
{
    // 0x10 to 0x20 at a quarter is 16 + 4 = 0x14. Just below the end, 255 * 65535 / 65536 is about
    // 254.996 and still rounds to 0xFF.
    const std::vector<ByteLerp> cases = {
        {"half way up rounds 127.5 up", 0x00, 0xFF, 0x8000, 0x80},
        {"half way down rounds 127.5 up", 0xFF, 0x00, 0x8000, 0x80},
        {"a quarter", 0x10, 0x20, 0x4000, 0x14},
        {"below the start copies it", 0x33, 0xCC, -1, 0x33},
        {"zero is the start", 0x33, 0xCC, 0, 0x33},
        {"the end", 0x33, 0xCC, 0x10000, 0xCC},
        {"beyond the end copies it", 0x33, 0xCC, 0x10001, 0xCC},
        {"just below the end", 0x00, 0xFF, 0xFFFF, 0xFF},
    };
    for (const ByteLerp& c : cases) {
        // The same case in every channel position, the others held still.
        for (int channel = 0; channel < 4; ++channel) {
            uint8_t start[4] = {7, 7, 7, 7};
            uint8_t end[4] = {7, 7, 7, 7};
            // Only this channel carries the case. The next one, wrapping from 3 to 0, must keep
            // its 7, which shows that channels do not spill into each other.
            start[channel] = c.start;
            end[channel] = c.end;
            uint8_t out[4] = {};
            lerpColor(start, end, c.t, out);
            EXPECT_EQ(out[channel], c.expected) << c.what << ", channel " << channel;
            EXPECT_EQ(out[(channel + 1) % 4], 7) << c.what;
        }
    }
}

TEST(SurfaceHelpers, SixteenBitColoursAndRectanglesTakeAnyRatio)
{
    const uint16_t start[4] = {100, 0, 0xFFFF, 1000};
    const uint16_t end[4] = {200, 1, 0, 1000};
    uint16_t out[4] = {};
    // At one and a half, channel 2 would be 65535 - 98302.5, below zero, so it is checked only at
    // one half.
    lerpColor16(start, end, 0x18000, out);
    EXPECT_EQ(out[0], 250) << "one and a half of the way: t is not clamped";
    EXPECT_EQ(out[1], 2) << "1.5 rounds up";
    EXPECT_EQ(out[3], 1000);
    lerpColor16(start, end, 0x8000, out);
    EXPECT_EQ(out[2], 0x8000) << "65535 / 2 = 32767.5 rounds up";

    // The widest rectangle: the products need more than 32 bits.
    const SRECT from{INT32_MIN, INT32_MAX, -100, 100};
    // The difference of the ends alone is 4294967295, so the operands have to be widened before
    // the subtraction, not just before the product.
    const SRECT to{INT32_MAX, INT32_MIN, 100, -100};
    SRECT r{};
    lerpRect(from, to, 0x10000, &r);
    EXPECT_EQ(r.xmin, INT32_MAX);
    EXPECT_EQ(r.xmax, INT32_MIN);
    lerpRect(from, to, 0x8000, &r);
    EXPECT_EQ(r.xmin, 0) << "-2147483648 + 2147483647.5 rounds up to 0";
    EXPECT_EQ(r.xmax, 0) << "2147483647 - 2147483647.5 rounds up to 0";
    EXPECT_EQ(r.ymin, 0);
    lerpRect(from, to, 0x4000, &r);
    EXPECT_EQ(r.ymin, -50);
    EXPECT_EQ(r.ymax, 50);
}

// The smallest player lerpMatrix can ask: it answers only whether the content is version 8 or
// later.
class ContentVersion final : public IContentVersion {
public:
    explicit ContentVersion(bool v8) : m_v8(v8) {}
    bool isVersion8OrLater() const override { return m_v8; }

private:
    bool m_v8;
};

// The form tells which set of a to d is valid, so it has to be set together with the fields. Here
// 0x10000 is 1.0, and tx and ty are plain integers.
MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty)
{
    MATRIX m{};
    m._fixed = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    m.form = kMatrixFormFixed;
    return m;
}

// The float counterpart, where 1.0f stands for the fixed 0x10000. The translation stays an integer
// in this form too.
MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty)
{
    MATRIX m{};
    m._fp = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    m.form = kMatrixFormFloat;
    return m;
}

TEST(SurfaceHelpers, MatricesInterpolateInTheContentsForm)
{
    // One side is fixed and the other float, so either target form needs a conversion. Half way, b
    // goes from 1 to 1.5 (0x18000), d from 1 to 0.875 (0xE000) and ty from -3 to 0.5.
    const MATRIX start = fixedMatrix(0, 0x10000, 0, 0x10000, 0, -3);
    const MATRIX end = floatMatrix(1.0f / 65536.0f, 2.0f, -1.0f, 0.75f, 3, 4);

    // Before version 8 (and without a player) both sides become fixed and
    // a, b, c, d round to whole 1/65536 steps.
    const ContentVersion seven(false);
    for (const IContentVersion* player : {static_cast<const IContentVersion*>(&seven),
                                          static_cast<const IContentVersion*>(nullptr)}) {
        MATRIX m{};
        lerpMatrix(start, end, 0x8000, &m, player);
        ASSERT_EQ(m.form, kMatrixFormFixed);
        EXPECT_EQ(m._fixed.a, 1) << "half of 1/65536 rounds up to a whole step";
        EXPECT_EQ(m._fixed.b, 0x18000);
        EXPECT_EQ(m._fixed.c, -0x8000);
        EXPECT_EQ(m._fixed.d, 0xE000);
        EXPECT_EQ(m.tx, 2) << "1.5 twips rounds up";
        EXPECT_EQ(m.ty, 1) << "0.5 twips rounds up";
    }

    // From version 8 on both sides become float and keep their fractions.
    const ContentVersion eight(true);
    MATRIX m{};
    lerpMatrix(start, end, 0x8000, &m, &eight);
    ASSERT_EQ(m.form, kMatrixFormFloat);
    EXPECT_FLOAT_EQ(m._fp.a, 0.5f / 65536.0f);
    EXPECT_FLOAT_EQ(m._fp.b, 1.5f);
    EXPECT_FLOAT_EQ(m._fp.c, -0.5f);
    EXPECT_FLOAT_EQ(m._fp.d, 0.875f);
    EXPECT_EQ(m.tx, 2) << "the translation keeps the integer rounding";
    EXPECT_EQ(m.ty, 1);
    // At the full ratio the end value comes back exactly, so b is compared without a tolerance.
    lerpMatrix(start, end, 0x10000, &m, &eight);
    EXPECT_EQ(m._fp.b, 2.0f);
    EXPECT_EQ(m.tx, 3);
}

struct PointClamp {
    SPOINT in, out;
};

TEST(SurfaceHelpers, PointsClampToSixteenBitsSymmetrically)
{
    // The limits are 32767 on both sides, so -32768 becomes -32767 although 16 bits could hold it.
    const std::vector<PointClamp> cases = {
        {{32767, -32767}, {32767, -32767}},
        {{40000, -40000}, {32767, -32767}},
        {{-32768, 32768}, {-32767, 32767}},
        {{INT32_MIN, INT32_MAX}, {-32767, 32767}},
        {{0, 5}, {0, 5}},
    };
    for (const PointClamp& c : cases) {
        // The clamp works in place, so a copy leaves the input intact for the failure message.
        SPOINT p = c.in;
        clampPoint16(&p);
        EXPECT_EQ(p, c.out) << c.in.x << ", " << c.in.y;
    }
}

}  // namespace surface_helpers_test
