// 2D matrices: forms and coefficient access, predicates, comparisons (which
// must not convert their operands), point and rectangle transforms, both
// concatenation rules in fixed and float form, inversion, decomposition and
// the rectangle and triangle mappings.
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixDecompose.h"
#include "player/foundation/geometry/MatrixFromShapes.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/NeonFlag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// One in the 16.16 scale of the fixed coefficients, so 98304 stands for 1.5. Translations are
// plain integers in both forms and are never multiplied by it in these tests.
constexpr int32_t kOne = 0x10000;

// Minimal stand-alone answer to the version question. The matrix functions that take a player use
// it to pick the form of their result or of a comparison.
class Player : public IContentVersion {
public:
    explicit Player(bool version8) : m_version8(version8) {}
    bool isVersion8OrLater() const override { return m_version8; }

private:
    bool m_version8;
};

// Both live for the whole program, because the case tables below keep their addresses. A null
// pointer is the third possibility, and the tests expect it to behave like the old player.
const Player kOldPlayer{false};
const Player kNewPlayer{true};

// Fills the coefficients as raw 16.16 integers, so a caller passes kOne for 1.0 and 1 for 1/65536.
// The form tag has to match the member that was filled, since the matrix functions choose their
// arithmetic by it.
MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx = 0, int32_t ty = 0) {
    MATRIX m;
    m._fixed = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    m.form = kMatrixFormFixed;
    return m;
}

// Coefficients are real values here, but the translation stays an integer as in the fixed form. A
// fractional translation therefore has to be rounded by whatever computes it.
MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx = 0, int32_t ty = 0) {
    MATRIX m;
    m._fp = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    m.form = kMatrixFormFloat;
    return m;
}

bool sameBytes(const MATRIX& x, const MATRIX& y) {
    return std::memcmp(&x, &y, sizeof(MATRIX)) == 0;
}

// Restores the concatenation rule after a test switches it.
class NeonRule {
public:
    // The flag is global, so the old value is saved before the new one is stored. The object must
    // be a named local: an unnamed temporary would be destroyed at the end of its statement and
    // put the old rule back before the concatenation runs.
    explicit NeonRule(bool enabled) : m_saved(gNeonEnabled.load()) { gNeonEnabled = enabled; }
    ~NeonRule() { gNeonEnabled = m_saved; }

private:
    bool m_saved;
};

TEST(Matrix, IdentityFormFollowsThePlayer) {
    struct Case {
        const IContentVersion* player;
        uint32_t form;
    };
    const Case cases[] = {{nullptr, kMatrixFormFixed}, {&kOldPlayer, kMatrixFormFixed}, {&kNewPlayer, kMatrixFormFloat}};
    for (const Case& c : cases) {
        // Starts with every coefficient and the translation non-zero, so an identity that left one
        // of them unwritten would be caught by matrixIsIdentity, which also looks at the
        // translation.
        MATRIX m = fixedMatrix(5, 6, 7, 8, 9, 10);
        matrixSetIdentity(&m, c.player);
        EXPECT_EQ(m.form, c.form);
        EXPECT_TRUE(matrixIsIdentity(&m));
        EXPECT_EQ(matrixGetA(&m), 1.0);
        EXPECT_EQ(matrixGetB(&m), 0.0);
    }
}

TEST(Matrix, SetTruncatesAndSetCoefficientRounds) {
    // matrixSet truncates v x 65536 toward zero in double; matrixSetA rounds
    // float(v) x 65536 to nearest even.
    struct Case {
        // The value is given in real units. For 3.5 / 65536 the scaled value is 3.5: truncation
        // gives 3, rounding to even gives 4. For 2.5 / 65536 both give 2. Values beyond the 16.16
        // range, such as 1e10, must saturate instead of wrapping.
        double v;
        int32_t viaSet;
        int32_t viaSetA;
    };
    const Case cases[] = {
        {1.5, 98304, 98304},
        {-2.7, static_cast<int32_t>(std::trunc(-2.7 * 65536.0)), static_cast<int32_t>(std::rint(-2.7f * 65536.0f))},
        {2.5 / 65536.0, 2, 2},
        {3.5 / 65536.0, 3, 4},
        {-3.5 / 65536.0, -3, -4},
        {1e10, INT32_MAX, INT32_MAX},
        {-1e10, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        MATRIX m = fixedMatrix(0, 0, 0, 0);
        matrixSet(&m, c.v, c.v, c.v, c.v, 3, 4);
        EXPECT_EQ(m._fixed.a, c.viaSet) << c.v;
        EXPECT_EQ(m._fixed.d, c.viaSet) << c.v;
        EXPECT_EQ(m.tx, 3);
        EXPECT_EQ(m.ty, 4);
        // A second matrix is used so that the results of the four single setters cannot be hidden
        // by what matrixSet stored before.
        MATRIX n = fixedMatrix(0, 0, 0, 0);
        matrixSetA(&n, c.v);
        matrixSetB(&n, c.v);
        matrixSetC(&n, c.v);
        matrixSetD(&n, c.v);
        EXPECT_EQ(n._fixed.a, c.viaSetA) << c.v;
        EXPECT_EQ(n._fixed.b, c.viaSetA) << c.v;
        EXPECT_EQ(n._fixed.c, c.viaSetA) << c.v;
        EXPECT_EQ(n._fixed.d, c.viaSetA) << c.v;
        EXPECT_EQ(n.form, kMatrixFormFixed);
    }
    // In the float form nothing is scaled or truncated, so 1e-30 survives although it would become
    // 0 in 16.16. The getter widens the stored float, which is why the expected value is 0.1f as a
    // double and not 0.1.
    MATRIX f = floatMatrix(0, 0, 0, 0);
    matrixSet(&f, 0.1, -0.2, 1e-30, 3.0, -1, -2);
    EXPECT_EQ(f._fp.a, 0.1f);
    EXPECT_EQ(f._fp.b, -0.2f);
    EXPECT_EQ(f._fp.c, 1e-30f);
    EXPECT_EQ(matrixGetA(&f), static_cast<double>(0.1f));
    matrixSetC(&f, 0.7);
    EXPECT_EQ(f._fp.c, 0.7f);
    const MATRIX fixed = fixedMatrix(0, 0, -98304, 0);
    EXPECT_EQ(matrixGetC(&fixed), -1.5);
}

TEST(Matrix, FormConversions) {
    struct Case {
        // 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one, 16777216.
        // 0x7FFFFFFF becomes 2^31 as a float, one more than an int32_t can hold, so converting
        // back has to saturate to return the same raw value.
        int32_t raw;
        int32_t roundTrip;  // float keeps 24 bits of the raw value
    };
    const Case cases[] = {
        {0x12345, 0x12345}, {-kOne, -kOne}, {16777217, 16777216}, {0x7FFFFFFF, 0x7FFFFFFF}, {INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        MATRIX m = fixedMatrix(c.raw, c.raw, c.raw, c.raw, 7, 8);
        matrixToFloat(&m);
        EXPECT_EQ(m.form, kMatrixFormFloat);
        EXPECT_EQ(m._fp.a, static_cast<float>(c.raw) / 65536.0f);
        matrixToFixed(&m);
        EXPECT_EQ(m.form, kMatrixFormFixed);
        EXPECT_EQ(m._fixed.b, c.roundTrip) << c.raw;
        EXPECT_EQ(m.tx, 7);
    }
}

TEST(Matrix, Rotations) {
    struct Case {
        int32_t degrees;
        int32_t cosine;
        int32_t sine;
    };
    // cos 30 degrees x 65536 = 56755.84.
    const Case cases[] = {{0, kOne, 0}, {90, 0, kOne}, {30, 56756, 32768}, {-90, 0, -kOne}, {180, -kOne, 0}};
    for (const Case& c : cases) {
        MATRIX m;
        // The fixed rotation takes its angle in 16.16 degrees: 30 degrees is passed as 1966080.
        // The float version further down takes plain degrees. Comparing bytes also requires the
        // translation to be zero and the form to be fixed.
        matrixSetRotation(c.degrees * kOne, &m);
        EXPECT_TRUE(sameBytes(m, fixedMatrix(c.cosine, c.sine, -c.sine, c.cosine))) << c.degrees;
    }
    // The float rotation takes pi as 3.141592654, so 90 degrees leaves a tiny
    // cosine rather than 0.
    MATRIX f;
    matrixSetRotationFloat(90.0f, &f);
    const long double r = 90.0L * 3.141592654L / 180.0L;
    // The shortened pi is about 4.1e-10 too large, so half of it gives a cosine near -2.05e-10.
    // The tolerance of 1e-15 is small enough to tell this from a computation with a more exact pi,
    // whose cosine would be far closer to 0.
    EXPECT_NEAR(f._fp.a, cosl(r), 1e-15L);
    EXPECT_LT(f._fp.a, 0.0f);  // the angle is a little past 90 degrees
    EXPECT_EQ(f._fp.b, 1.0f);
    EXPECT_EQ(f._fp.c, -1.0f);
    EXPECT_EQ(f.form, kMatrixFormFloat);
}

TEST(Matrix, Predicates) {
    struct Case {
        MATRIX m;
        // Exact, and includes the translation: a shift by 1 alone makes it false.
        bool identity;
        // Any non-zero b or c counts, even 16/65536, as long as the matrix is not a quarter turn.
        // With a = d = 0 the answer is false, since axis-aligned edges stay axis-aligned.
        bool rotated;
        // Tolerates b and c up to 16/65536 but not 17/65536, so a matrix can be both rotated by
        // the exact test and a positive scale by this one. A negative a or d makes it false.
        bool positiveScale;
        // Each coefficient may be off by up to and including 16/65536 = 0.000244140625, the same
        // bound in both forms. Translation is ignored, as the second row shows.
        bool nearIdentity;
    };
    const Case cases[] = {
        {fixedMatrix(kOne, 0, 0, kOne), true, false, true, true},
        {fixedMatrix(kOne, 0, 0, kOne, 1, 0), false, false, true, true},
        {fixedMatrix(kOne + 16, 16, -16, kOne - 16), false, true, true, true},
        {fixedMatrix(kOne + 17, 0, 0, kOne), false, false, true, false},
        {fixedMatrix(kOne, 17, 0, kOne), false, true, false, false},
        {fixedMatrix(0, kOne, -kOne, 0), false, false, false, false},  // quarter turn
        {fixedMatrix(-kOne, 0, 0, kOne), false, false, false, false},
        {floatMatrix(1, 0, 0, 1), true, false, true, true},
        {floatMatrix(1.000244140625f, 0.000244140625f, 0, 1), false, true, true, true},
        {floatMatrix(1.0003f, 0, 0, 1), false, false, true, false},
        {floatMatrix(1, 0.0003f, 0, 1), false, true, false, false},
        {floatMatrix(0, 1, -1, 0), false, false, false, false},
        {floatMatrix(2, 0, 0, -2), false, false, false, false},
    };
    // The row number is printed with each failure, because the matrices themselves have no
    // readable output here.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(matrixIsIdentity(&c.m), c.identity) << i;
        EXPECT_EQ(matrixIsRotatedOrSkewed(&c.m), c.rotated) << i;
        EXPECT_EQ(matrixIsPositiveScaleOnly(&c.m), c.positiveScale) << i;
        EXPECT_EQ(matrixIsNearIdentity(&c.m), c.nearIdentity) << i;
    }
}

TEST(Matrix, EqualityWithinATolerance) {
    struct Case {
        MATRIX m1;
        MATRIX m2;
        // Inclusive, in raw 16.16 units for coefficients. A fixed comparison applies the same
        // number directly to the translation: with 3, translations 5 and 8 match and 5 and 9 do
        // not. A float comparison divides it by 65536 first, so kOne allows a translation
        // difference of 1.
        int32_t tolerance;
        bool equal;
    };
    const Case cases[] = {
        {fixedMatrix(kOne, 0, 0, kOne, 5, 5), fixedMatrix(kOne + 3, -3, 3, kOne, 8, 2), 3, true},
        {fixedMatrix(kOne, 0, 0, kOne, 5, 5), fixedMatrix(kOne, 0, 0, kOne, 9, 5), 3, false},
        // A float first operand compares in float with tolerance / 65536.
        {floatMatrix(1.0f, 0, 0, 1.0f), fixedMatrix(kOne + 4096, 0, 0, kOne), 4096, true},
        {floatMatrix(1.0f, 0, 0, 1.0f), fixedMatrix(kOne + 4097, 0, 0, kOne), 4096, false},
        // A fixed first operand compares in fixed; the float is rounded.
        {fixedMatrix(kOne, 0, 0, kOne), floatMatrix(1.0f + 3.4f / 65536, 0, 0, 1.0f), 3, true},
        {fixedMatrix(kOne, 0, 0, kOne), floatMatrix(1.0f + 3.6f / 65536, 0, 0, 1.0f), 3, false},
        // Translations count too, compared as floats in the float form.
        {floatMatrix(1, 0, 0, 1, 0, 0), floatMatrix(1, 0, 0, 1, 1, 0), kOne, true},
        {floatMatrix(1, 0, 0, 1, 0, 0), floatMatrix(1, 0, 0, 1, 2, 0), kOne, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const MATRIX before1 = c.m1;
        const MATRIX before2 = c.m2;
        EXPECT_EQ(matrixEqualWithin(&c.m1, &c.m2, c.tolerance), c.equal) << i;
        // Neither operand changes form or value.
        EXPECT_TRUE(sameBytes(c.m1, before1)) << i;
        EXPECT_TRUE(sameBytes(c.m2, before2)) << i;
    }
}

TEST(Matrix, ComparisonLeavesAStoredFixedMatrixAlone) {
    // The stored matrix of a node compared against a float one stays fixed.
    const MATRIX shown = floatMatrix(2.0f, 0, 0, 2.0f);
    // Deliberately not const, so that a conversion in place would be possible and would show up in
    // the form and raw coefficient checked below.
    MATRIX stored = fixedMatrix(2 * kOne, 0, 0, 2 * kOne, 10, 10);
    // Both linear parts mean a scale of 2, so with tolerance 0 it is the translation, (0, 0)
    // against (10, 10), that makes the matrices differ.
    EXPECT_FALSE(matrixEqualWithin(&shown, &stored, 0));
    EXPECT_EQ(stored.form, kMatrixFormFixed);
    EXPECT_EQ(stored._fixed.a, 2 * kOne);
}

TEST(Matrix, LinearPartEqualInThePlayersForm) {
    // 1 + 1/131072 is a difference in float form, and rounds away in fixed.
    const MATRIX fine = floatMatrix(1.0f + 1.0f / 131072, 0, 0, 1.0f, 50, 60);
    const MATRIX plain = fixedMatrix(kOne, 0, 0, kOne, 0, 0);
    struct Case {
        const IContentVersion* player;
        bool equal;
    };
    // The player decides the form of the comparison, not the first operand as in
    // matrixEqualWithin: the float matrix comes first in all three rows. In fixed form its a is
    // 65536.5, a tie that goes to the even 65536 and so equals kOne.
    const Case cases[] = {{&kNewPlayer, false}, {&kOldPlayer, true}, {nullptr, true}};
    for (const Case& c : cases) {
        MATRIX a = fine;
        MATRIX b = plain;
        EXPECT_EQ(matrixLinearPartEqual(&a, &b, 0, c.player), c.equal);
        EXPECT_TRUE(sameBytes(a, fine));
        EXPECT_TRUE(sameBytes(b, plain));
    }
    // Translation is ignored.
    const MATRIX moved = fixedMatrix(kOne, 0, 0, kOne, 99, -99);
    EXPECT_TRUE(matrixLinearPartEqual(&plain, &moved, 0, &kOldPlayer));
}

TEST(Matrix, TransformPoints) {
    // a = 2, b = 0.5, c = -1, d = 1.5, translation (100, -50).
    const MATRIX fixed = fixedMatrix(2 * kOne, kOne / 2, -kOne, 3 * kOne / 2, 100, -50);
    const MATRIX fp = floatMatrix(2.0f, 0.5f, -1.0f, 1.5f, 100, -50);
    struct Case {
        SPOINT p;
        // Each product is rounded on its own before adding. For (10, 7), y is 5 + round(10.5) - 50
        // = 5 + 11 - 50 = -34. The float path rounds 15.5 to 16 and reaches the same -34, so only
        // the second row separates the two rules.
        SPOINT viaFixed;
        SPOINT viaFloat;
    };
    const Case cases[] = {
        {{10, 7}, {113, -34}, {113, -34}},
        // y' = 1.5 x 5 + 0.5 x 14: the fixed form rounds 7.5 up on its own
        // (15); the float form rounds the sum 14.5 to even (14).
        {{14, 5}, {123, -35}, {123, -36}},
        {{0, 0}, {100, -50}, {100, -50}},
    };
    for (const Case& c : cases) {
        SPOINT out;
        matrixTransformPoint(&fixed, &c.p, &out);
        EXPECT_EQ(out, c.viaFixed);
        matrixTransformPoint(&fp, &c.p, &out);
        EXPECT_EQ(out, c.viaFloat);
        SPOINT delta;
        matrixDeltaTransformPoint(&fixed, &c.p, &delta);
        // The delta version leaves out the translation but must round the same way, so taking
        // (100, -50) back off the full result gives the expected vector.
        EXPECT_EQ(delta, (SPOINT{c.viaFixed.x - 100, c.viaFixed.y + 50}));
        matrixDeltaTransformPoint(&fp, &c.p, &delta);
        EXPECT_EQ(delta, (SPOINT{c.viaFloat.x - 100, c.viaFloat.y + 50}));
    }
    const FloatPoint p{14.0f, 5.0f};
    FloatPoint q;
    // The float point version does not round at all: y stays 7 + 7.5 - 50 = -35.5, where the
    // integer version gave -36.
    matrixTransformPointFloat(&fp, &p, &q);
    EXPECT_EQ(q, (FloatPoint{123.0f, -35.5f}));
}

TEST(Matrix, TransformRectangles) {
    struct Case {
        MATRIX m;
        // The members are in the order xmin, xmax, ymin, ymax. {0, 10, 0, 20} is 10 wide and 20
        // high, and the quarter turn makes it 20 wide and 10 high.
        SRECT r;
        SRECT expected;
    };
    const Case cases[] = {
        // A quarter turn (a = d = 0) maps all four corners: x' = -y, y' = x.
        {fixedMatrix(0, kOne, -kOne, 0), {0, 10, 0, 20}, {-20, 0, 0, 10}},
        {floatMatrix(0, 1, -1, 0), {0, 10, 0, 20}, {-20, 0, 0, 10}},
        // A mirror: the two mapped corners are reordered.
        {fixedMatrix(-kOne, 0, 0, 2 * kOne, 5, 5), {0, 10, 0, 20}, {-5, 5, 5, 45}},
        // A shear widens the box.
        {fixedMatrix(kOne, 0, kOne, kOne), {0, 10, 0, 10}, {0, 20, 0, 10}},
        {fixedMatrix(kOne, 0, 0, kOne), {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate,
                                         kRectEmptyCoordinate},
         {kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate}},
    };
    for (const Case& c : cases) {
        // For the empty rectangle the marker coordinates must come back unchanged, even though the
        // matrix is the identity; all four are compared.
        SRECT out;
        matrixTransformRect(&c.m, &c.r, &out);
        EXPECT_EQ(out, c.expected);
    }
    SPOINT p1, p2, p3;
    const MATRIX shift = fixedMatrix(kOne, 0, 0, kOne, 3, 4);
    const SRECT r{0, 10, 0, 20};
    // The outputs are the images of (xmin, ymin), (xmax, ymin) and (xmin, ymax), in that order.
    // The fourth corner follows as p2 + p3 - p1, here (13, 24), since an affine map keeps
    // parallelograms.
    matrixTransformRectCorners(&shift, &r, &p1, &p2, &p3);
    EXPECT_EQ(p1, (SPOINT{3, 4}));
    EXPECT_EQ(p2, (SPOINT{13, 4}));
    EXPECT_EQ(p3, (SPOINT{3, 24}));
}

TEST(MatrixConcat, TheTwoFixedRulesDifferInRounding) {
    // Chosen so that a' = a1 x a2 + b1 x c2 is the sum of two raw products of 0x8000, each exactly
    // half of the smallest 16.16 step. That is where rounding each product and rounding the sum
    // give different results.
    const MATRIX m1 = fixedMatrix(1, 1, 0, 0);
    const MATRIX m2 = fixedMatrix(0x8000, 0, 0x8000, 0);
    MATRIX scalar;
    MATRIX vector;
    {
        // The inner block ends the rule's lifetime before the next one starts, so the flag is back
        // to its saved value between the two calls.
        NeonRule rule(false);
        matrixConcat(&m1, &m2, &scalar);
    }
    {
        NeonRule rule(true);
        matrixConcat(&m1, &m2, &vector);
    }
    // Each product 0.5 rounds up to 1 on its own; their sum 0x18000 >> 16
    // rounds once to 1.
    EXPECT_EQ(scalar._fixed.a, 2);
    EXPECT_EQ(vector._fixed.a, 1);
    MATRIX direct;
    // Calls the vector rule directly, without regard to the flag, and must match what matrixConcat
    // produced with the flag on.
    matrixConcatNeon(&m1, &m2, &direct);
    EXPECT_TRUE(sameBytes(direct, vector));
}

TEST(MatrixConcat, TranslationWrapsOrSaturates) {
    const MATRIX m1 = fixedMatrix(kOne, 0, 0, kOne, 0x7FFFFFF0, INT32_MIN + 5);
    const MATRIX m2 = fixedMatrix(kOne, 0, 0, kOne, 0x100, -0x100);
    MATRIX scalar;
    MATRIX vector;
    {
        NeonRule rule(false);
        matrixConcat(&m1, &m2, &scalar);
    }
    matrixConcatNeon(&m1, &m2, &vector);
    // The expected sums are formed in unsigned arithmetic because signed overflow is undefined.
    // 0x7FFFFFF0 + 0x100 is 0x800000F0, which reads as -2147483408 in the scalar rule; the vector
    // rule stops at INT32_MAX.
    EXPECT_EQ(scalar.tx, static_cast<int32_t>(0x7FFFFFF0u + 0x100u));
    EXPECT_EQ(scalar.ty, static_cast<int32_t>(static_cast<uint32_t>(INT32_MIN) + 5u - 0x100u));
    EXPECT_EQ(vector.tx, INT32_MAX);
    EXPECT_EQ(vector.ty, INT32_MIN);
}

TEST(MatrixConcat, AppliesTheFirstOperandFirst) {
    // Scale (2, 3) with translation (10, 20), then a quarter turn with
    // translation (5, 6): x' = -(3y + 20) + 5, y' = 2x + 10 + 6.
    struct Case {
        MATRIX m1;
        MATRIX m2;
        MATRIX expected;
    };
    const Case cases[] = {
        {fixedMatrix(2 * kOne, 0, 0, 3 * kOne, 10, 20), fixedMatrix(0, kOne, -kOne, 0, 5, 6),
         fixedMatrix(0, 2 * kOne, -3 * kOne, 0, -15, 16)},
        {floatMatrix(2, 0, 0, 3, 10, 20), fixedMatrix(0, kOne, -kOne, 0, 5, 6), floatMatrix(0, 2, -3, 0, -15, 16)},
        {fixedMatrix(2 * kOne, 0, 0, 3 * kOne, 10, 20), floatMatrix(0, 1, -1, 0, 5, 6), floatMatrix(0, 2, -3, 0, -15, 16)},
    };
    // Every product in the table is exact, so both rounding rules must agree. One float operand on
    // either side is enough to make the result float.
    for (bool neon : {false, true}) {
        NeonRule rule(neon);
        for (const Case& c : cases) {
            const MATRIX before1 = c.m1;
            const MATRIX before2 = c.m2;
            MATRIX out;
            matrixConcat(&c.m1, &c.m2, &out);
            EXPECT_EQ(out.form, c.expected.form);
            // The getters return doubles, so both forms are compared by value and the sign of a
            // float zero does not matter.
            EXPECT_EQ(matrixGetA(&out), matrixGetA(&c.expected));
            EXPECT_EQ(matrixGetB(&out), matrixGetB(&c.expected));
            EXPECT_EQ(matrixGetC(&out), matrixGetC(&c.expected));
            EXPECT_EQ(matrixGetD(&out), matrixGetD(&c.expected));
            EXPECT_EQ(out.tx, c.expected.tx);
            EXPECT_EQ(out.ty, c.expected.ty);
            // A fixed operand is converted for the product, not in place.
            EXPECT_TRUE(sameBytes(c.m1, before1));
            EXPECT_TRUE(sameBytes(c.m2, before2));
        }
    }
}

TEST(MatrixConcat, OutputMayBeAnOperand) {
    // Coefficients such as kOne / 3 = 21845 are non-zero and unequal, so reading an operand after
    // part of the output was written changes the result. For instance, b' still needs the a of the
    // first operand, and c' still needs the a of the second.
    const MATRIX m1 = fixedMatrix(2 * kOne, kOne / 3, -kOne / 5, 3 * kOne, 10, 20);
    const MATRIX m2 = fixedMatrix(kOne / 2, kOne, -kOne, kOne / 7, 5, 6);
    for (bool neon : {false, true}) {
        NeonRule rule(neon);
        MATRIX expected;
        matrixConcat(&m1, &m2, &expected);
        MATRIX first = m1;
        matrixConcat(&first, &m2, &first);
        EXPECT_TRUE(sameBytes(first, expected));
        MATRIX second = m2;
        matrixConcat(&m1, &second, &second);
        EXPECT_TRUE(sameBytes(second, expected));
    }
}

TEST(MatrixConcat, ComposesPointMappings) {
    // Mapping a point by the product equals mapping it by both, within the
    // rounding of the fixed coefficients.
    uint32_t seed = 99;
    auto next = [&seed](int32_t range) {
        // Unsigned arithmetic wraps by definition, which makes the sequence repeatable from its
        // seed. The shift drops the low bits, which have short periods in such a generator, and
        // the result lies in [-range, range].
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
    };
    for (int i = 0; i < 200; ++i) {
        // Coefficients stay within 3 and translations within 2000. With points up to 5000, the
        // first mapping stays within 32000 and the second within 194000, so no overflow can blur
        // the comparison. The order in which the arguments are drawn is unspecified, and the check
        // does not rely on it.
        const MATRIX m1 = fixedMatrix(next(3 * kOne), next(3 * kOne), next(3 * kOne), next(3 * kOne), next(2000), next(2000));
        const MATRIX m2 = fixedMatrix(next(3 * kOne), next(3 * kOne), next(3 * kOne), next(3 * kOne), next(2000), next(2000));
        const SPOINT p{next(5000), next(5000)};
        for (bool neon : {false, true}) {
            NeonRule rule(neon);
            MATRIX product;
            matrixConcat(&m1, &m2, &product);
            // Exact composition in long double.
            auto coefficient = [](int32_t v) { return v / 65536.0L; };
            // Not rounded between the two mappings; otherwise the reference itself would carry an
            // error that the second matrix could enlarge.
            const long double x1 = coefficient(m1._fixed.a) * p.x + coefficient(m1._fixed.c) * p.y + m1.tx;
            const long double y1 = coefficient(m1._fixed.b) * p.x + coefficient(m1._fixed.d) * p.y + m1.ty;
            const long double x2 = coefficient(m2._fixed.a) * x1 + coefficient(m2._fixed.c) * y1 + m2.tx;
            const long double y2 = coefficient(m2._fixed.b) * x1 + coefficient(m2._fixed.d) * y1 + m2.ty;
            SPOINT mapped;
            matrixTransformPoint(&product, &p, &mapped);
            // Coefficient rounding (1/65536 each) times |p| plus translation rounding.
            const long double slack = 3.0L + (std::abs(p.x) + std::abs(p.y)) * 2.0L / 65536.0L;
            // For the farthest point, (5000, 5000), the slack is 3 + 10000 x 2 / 65536, or about
            // 3.3 units.
            EXPECT_NEAR(mapped.x, x2, slack);
            EXPECT_NEAR(mapped.y, y2, slack);
        }
    }
}

TEST(MatrixConcat, ToFloatRounding) {
    // A translation of 2.5 and -2.5 after halving.
    const MATRIX m1 = fixedMatrix(kOne, 0, 0, kOne, 5, -5);
    const MATRIX m2 = floatMatrix(0.5f, 0, 0, 0.5f);
    struct Case {
        // Chooses how ties in the translation are resolved: 2.5 becomes 3 when rounding half up
        // and 2 when rounding to even. For -2.5 both rules give -2, so only tx tells them apart.
        bool roundHalfUp;
        int32_t tx;
        int32_t ty;
    };
    const Case cases[] = {{true, 3, -2}, {false, 2, -2}};
    for (const Case& c : cases) {
        MATRIX out;
        matrixConcatToFloat(&m1, &m2, &out, c.roundHalfUp);
        EXPECT_EQ(out.form, kMatrixFormFloat);
        EXPECT_EQ(out._fp.a, 0.5f);
        EXPECT_EQ(out.tx, c.tx);
        EXPECT_EQ(out.ty, c.ty);
        EXPECT_EQ(m1.form, kMatrixFormFixed);
    }
    // Two fixed operands still give a float product.
    const MATRIX n1 = fixedMatrix(2 * kOne, 0, 0, kOne, 1, 1);
    const MATRIX n2 = fixedMatrix(kOne / 4, 0, 0, kOne, 3, 0);
    MATRIX out;
    matrixConcatToFloat(&n1, &n2, &out, false);
    EXPECT_EQ(out.form, kMatrixFormFloat);
    EXPECT_EQ(out._fp.a, 0.5f);
    EXPECT_EQ(out.tx, 3);  // rint(0.25 x 1 + 3) = rint(3.25)
}

TEST(MatrixInvert, ExactCases) {
    struct Case {
        MATRIX m;
        MATRIX inverse;
    };
    // The tiny-coefficient row has a determinant of 1/512 x 1/512 = 2^-18, a quarter of the
    // smallest 16.16 step, so one held in 16.16 would vanish and the matrix would look singular.
    // In the scaling rows the translation is negated and divided: 10 / 2 gives -5 and -20 / 4
    // gives 5.
    const Case cases[] = {
        {fixedMatrix(0x20000, 0, 0, 0x8000), fixedMatrix(0x8000, 0, 0, 0x20000)},
        {fixedMatrix(2 * kOne, 0, 0, 4 * kOne, 10, -20), fixedMatrix(kOne / 2, 0, 0, kOne / 4, -5, 5)},
        {floatMatrix(0.5f, 0, 0, 2.0f, 10, 20), floatMatrix(2.0f, 0, 0, 0.5f, -20, -10)},
        // General path with tiny coefficients (full-precision determinant):
        // a = d = 1/512, b = 1/4096 gives a' = d' = 512 and b' = -64.
        {fixedMatrix(0x80, 0x10, 0, 0x80), fixedMatrix(0x2000000, -0x400000, 0, 0x2000000)},
        // A quarter turn with translation.
        {fixedMatrix(0, kOne, -kOne, 0, 5, 6), fixedMatrix(0, -kOne, kOne, 0, -6, 5)},
        {floatMatrix(0, 1, -1, 0, 5, 6), floatMatrix(0, -1, 1, 0, -6, 5)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        MATRIX out;
        // The player matters only for the identity written on failure, so null is enough here. The
        // result takes the form of the input.
        EXPECT_TRUE(matrixInvert(&c.m, &out, nullptr)) << i;
        EXPECT_EQ(out.form, c.inverse.form) << i;
        // Compared by value, since negating a zero coefficient in float gives -0.0, which equals 0
        // here but would fail a byte comparison.
        EXPECT_EQ(matrixGetA(&out), matrixGetA(&c.inverse)) << i;
        EXPECT_EQ(matrixGetB(&out), matrixGetB(&c.inverse)) << i;
        EXPECT_EQ(matrixGetC(&out), matrixGetC(&c.inverse)) << i;
        EXPECT_EQ(matrixGetD(&out), matrixGetD(&c.inverse)) << i;
        EXPECT_EQ(out.tx, c.inverse.tx) << i;
        EXPECT_EQ(out.ty, c.inverse.ty) << i;
    }
}

TEST(MatrixInvert, SingularMatricesGiveTheIdentity) {
    struct Case {
        MATRIX m;
        const IContentVersion* player;
        // Follows the player and not the input: a singular float matrix with a null player leaves
        // a fixed identity behind.
        uint32_t identityForm;
    };
    // The determinants of the full matrices are 2 x 2 - 4 x 1 = 0 and 1 x 4 - 2 x 2 = 0. For a =
    // 1e-40 the determinant is not zero, but its reciprocal, 1e40, is beyond the float range.
    const Case cases[] = {
        {fixedMatrix(0, 0, 0, kOne, 4, 4), nullptr, kMatrixFormFixed},
        {fixedMatrix(kOne, 0, 0, 0), &kNewPlayer, kMatrixFormFloat},
        {fixedMatrix(2 * kOne, 4 * kOne, kOne, 2 * kOne), &kOldPlayer, kMatrixFormFixed},  // det 0
        {floatMatrix(0.0f, 0, 0, 1.0f), &kNewPlayer, kMatrixFormFloat},
        {floatMatrix(1e-40f, 0, 0, 1.0f), nullptr, kMatrixFormFixed},  // subnormal a
        {floatMatrix(1, 2, 2, 4), nullptr, kMatrixFormFixed},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Filled with nines to prove that a failed inversion still overwrites the whole output,
        // translation included, while returning false.
        MATRIX out = fixedMatrix(9, 9, 9, 9, 9, 9);
        EXPECT_FALSE(matrixInvert(&c.m, &out, c.player)) << i;
        EXPECT_EQ(out.form, c.identityForm) << i;
        EXPECT_TRUE(matrixIsIdentity(&out)) << i;
    }
}

TEST(MatrixInvert, ProductWithTheInverseIsNearTheIdentity) {
    uint32_t seed = 7;
    int compared = 0;
    auto next = [&seed](int32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
    };
    for (int i = 0; i < 300; ++i) {
        // Coefficients from tiny to large exercise the adaptive determinant.
        const int32_t range = 1 << (6 + i % 20);
        // The range runs from 64 to 2^25 raw, that is from about 0.001 to 512 in real units, and
        // starts over every 20 rounds.
        const MATRIX m = fixedMatrix(next(range), next(range), next(range), next(range), next(1000), next(1000));
        const long double a = m._fixed.a / 65536.0L, b = m._fixed.b / 65536.0L;
        const long double c = m._fixed.c / 65536.0L, d = m._fixed.d / 65536.0L;
        const long double det = a * d - b * c;
        MATRIX inverse;
        // The determinant grows with the square of the coefficients, so comparing it with size x
        // size judges near-singularity alike at every scale. With a = d = c = 1 and b = 0.99 it is
        // 0.01, below 0.05, and the matrix is skipped.
        const long double size = std::max({fabsl(a), fabsl(b), fabsl(c), fabsl(d)});
        // Nearly singular matrices amplify the coefficients' own rounding.
        if (!matrixInvert(&m, &inverse, nullptr) || fabsl(det) < 0.05L * size * size) {
            continue;
        }
        // Compare with the exact inverse, relative to its magnitude.
        const long double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        const long double largest = std::max({fabsl(ia), fabsl(ib), fabsl(ic), fabsl(id)});
        // Allows 0.2 percent of the largest entry of the inverse, plus two 16.16 steps so that
        // inverses with very small entries are not held to less than the format can express.
        const long double slack = largest * 2e-3L + 2.0L / 65536.0L;
        EXPECT_NEAR(matrixGetA(&inverse), ia, slack) << i;
        EXPECT_NEAR(matrixGetB(&inverse), ib, slack) << i;
        EXPECT_NEAR(matrixGetC(&inverse), ic, slack) << i;
        EXPECT_NEAR(matrixGetD(&inverse), id, slack) << i;
        ++compared;
    }
    // Keeps the filter above honest: if inversion began to fail for ordinary matrices they would
    // be skipped silently, and this count would drop.
    EXPECT_GT(compared, 250);
}

TEST(MatrixDecompose, ScalesRotationAndSkew) {
    struct Case {
        MATRIX m;
        // The length of (a, b), while scaleY is the length of (c, d). The shear row shows it: (1,
        // 0) gives 1 and (1, 1) gives sqrt 2.
        int32_t scaleX;
        int32_t scaleY;
        // The angle of (a, b), so (0, -2) gives -90. The function returns it in 16.16 degrees,
        // hence the factor kOne in the check.
        int32_t rotationDegrees;
        // Zero only when (c, d) is (a, b) turned by a quarter, apart from its length; unequal
        // scales are allowed. The mirror has (a, b) at 180 degrees, which would need d negative,
        // so it is reported as skew.
        uint8_t skew;
    };
    const Case cases[] = {
        {fixedMatrix(2 * kOne, 0, 0, 3 * kOne, 50, 60), 2 * kOne, 3 * kOne, 0, 0},
        {floatMatrix(2, 0, 0, 3), 2 * kOne, 3 * kOne, 0, 0},
        {fixedMatrix(0, kOne, -kOne, 0), kOne, kOne, 90, 0},       // pure rotation
        {floatMatrix(0, -2, 2, 0), 2 * kOne, 2 * kOne, -90, 0},
        {fixedMatrix(kOne, 0, kOne, kOne), kOne, 92681, 0, 1},     // shear: c != 0, b = 0
        {fixedMatrix(-kOne, 0, 0, kOne), kOne, kOne, 180, 1},      // a mirror is not a rotation
    };
    // sqrt 2 in the length table is round(2^20 sqrt 2) = 1482910, which the
    // interpolation truncates to the 16.16 factor 92681.
    for (int version : {8, 10}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            int32_t scales[2];
            int32_t rotation;
            // The start value 9 is neither valid answer, so an output that was never written is
            // noticed.
            uint8_t skew = 9;
            matrixDecompose(&c.m, scales, &rotation, &skew, version);
            EXPECT_EQ(scales[0], c.scaleX) << i;
            EXPECT_EQ(scales[1], c.scaleY) << i;
            EXPECT_EQ(rotation, c.rotationDegrees * kOne) << i;
            EXPECT_EQ(skew, c.skew) << i;
        }
    }
    // An arbitrary rotation decomposes to its angle and unit scales.
    for (int degrees = -170; degrees <= 180; degrees += 17) {
        MATRIX r;
        matrixSetRotationFloat(static_cast<float>(degrees), &r);
        int32_t scales[2];
        int32_t rotation;
        uint8_t skew = 9;
        matrixDecompose(&r, scales, &rotation, &skew, 10);
        // The tolerance of 50 is under 0.001 degree. The loop covers -170 to 170 in steps of 17,
        // so it includes 0 and all four quadrants.
        EXPECT_NEAR(rotation, degrees * kOne, 50) << degrees;
        EXPECT_NEAR(scales[0], kOne, 8) << degrees;
        EXPECT_EQ(skew, 0) << degrees;
        // Without a skew output only the first two results are produced.
        matrixDecompose(&r, scales, &rotation, nullptr, 10);
        EXPECT_NEAR(rotation, degrees * kOne, 50) << degrees;
    }
}

TEST(MatrixFromShapes, RectToRect) {
    struct Case {
        SRECT src;
        SRECT dst;
        const IContentVersion* player;
        MATRIX expected;
    };
    // Horizontally the xmin edges are anchored: with the zero-width source at 5 and a = 20, the
    // translation is 0 - 20 x 5 = -100, where the xmax edges would give -80. One third is stored
    // as 21845 in 16.16 and as the nearest float for the new player.
    const Case cases[] = {
        {{0, 100, 0, 50}, {10, 210, 0, 100}, nullptr, fixedMatrix(2 * kOne, 0, 0, 2 * kOne, 10, 0)},
        // The vertical translation anchors the ymax edges: 110 - 2 x 20.
        {{0, 10, 10, 20}, {0, 20, 90, 110}, nullptr, fixedMatrix(2 * kOne, 0, 0, 2 * kOne, 0, 70)},
        // A source of zero width counts as 1; a destination of zero height gives d = 0.
        {{5, 5, 0, 10}, {0, 20, 7, 7}, nullptr, fixedMatrix(20 * kOne, 0, 0, 0, -100, 7)},
        {{0, 3, 0, 3}, {0, 1, 0, 1}, &kOldPlayer, fixedMatrix(21845, 0, 0, 21845, 0, 0)},
        {{0, 100, 0, 50}, {10, 210, 0, 100}, &kNewPlayer, floatMatrix(2, 0, 0, 2, 10, 0)},
        {{0, 3, 0, 3}, {0, 1, 0, 1}, &kNewPlayer, floatMatrix(1.0f / 3, 0, 0, 1.0f / 3, 0, 0)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        MATRIX out;
        matrixFromRectToRect(&c.src, &c.dst, &out, c.player);
        EXPECT_TRUE(sameBytes(out, c.expected)) << i;
    }
}

TEST(MatrixFromShapes, Triangles) {
    struct Case {
        SPOINT src[3];
        SPOINT dst[3];
        MATRIX expected;
    };
    // A usable source gives the edge vectors of the destination in terms of those of the source. A
    // degenerate one is not divided by: the destination edges (2, 0) and (0, 5) become the
    // coefficients themselves and its first vertex (1, 2) the translation.
    const Case cases[] = {
        // Axis-aligned source: scale (2, 4) and translation (5, 5).
        {{{0, 0}, {10, 0}, {0, 10}}, {{5, 5}, {25, 5}, {5, 45}}, floatMatrix(2, 0, 0, 4, 5, 5)},
        // General source onto itself: the identity.
        {{{0, 0}, {10, 10}, {-10, 10}}, {{0, 0}, {10, 10}, {-10, 10}}, floatMatrix(1, 0, 0, 1, 0, 0)},
        // A quarter turn about the origin.
        {{{0, 0}, {10, 0}, {0, 10}}, {{0, 0}, {0, 10}, {-10, 0}}, floatMatrix(0, 1, -1, 0, 0, 0)},
        // Degenerate sources map by the destination's basis alone (a
        // collinear one, and an axis-aligned one of zero width).
        {{{0, 0}, {5, 5}, {10, 10}}, {{1, 2}, {3, 2}, {1, 7}}, floatMatrix(2, 0, 0, 5, 1, 2)},
        {{{0, 0}, {0, 0}, {0, 10}}, {{1, 2}, {3, 2}, {1, 7}}, floatMatrix(2, 0, 0, 5, 1, 2)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        MATRIX out;
        matrixFromTriangles(c.src, c.dst, &out);
        // The result is float in every row, and a byte comparison also demands that its zero
        // coefficients be 0.0 and not -0.0.
        EXPECT_TRUE(sameBytes(out, c.expected)) << i;
    }
    // Arbitrary triangles: the matrix carries each source vertex onto its
    // destination vertex.
    uint32_t seed = 3;
    int triangles = 0;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % 2001) - 1000;
    };
    for (int i = 0; i < 100; ++i) {
        const SPOINT src[3] = {{next(), next()}, {next(), next()}, {next(), next()}};
        const SPOINT dst[3] = {{next(), next()}, {next(), next()}, {next(), next()}};
        // Twice the signed area of the source triangle. Very thin triangles are left out because
        // solving for the matrix divides by this value and so magnifies rounding in the
        // coefficients.
        const long double area = static_cast<long double>(src[1].x - src[0].x) * (src[2].y - src[0].y) -
                                 static_cast<long double>(src[1].y - src[0].y) * (src[2].x - src[0].x);
        if (fabsl(area) < 1000.0L) {
            continue;
        }
        MATRIX out;
        matrixFromTriangles(src, dst, &out);
        for (int v = 0; v < 3; ++v) {
            SPOINT mapped;
            matrixTransformPoint(&out, &src[v], &mapped);
            // Two units leave room for the translation being rounded to an integer and for the
            // rounding of the mapped point itself.
            EXPECT_NEAR(mapped.x, dst[v].x, 2) << i << " vertex " << v;
            EXPECT_NEAR(mapped.y, dst[v].y, 2) << i << " vertex " << v;
        }
        ++triangles;
    }
    EXPECT_GT(triangles, 90);
}

TEST(Matrix, ScaleLength) {
    struct Case {
        MATRIX m;
        // Maps the diagonal (len, len) and divides its length by sqrt 2, so a uniform scale
        // returns len times the scale: the float quarter turn by 3 takes (20, 20) to (-60, 60) and
        // gives 60.
        int32_t len;
        int32_t expected;
    };
    const Case cases[] = {
        {fixedMatrix(0, 0, 0, 0), 1, 1},          // never below 1 for a positive length
        {fixedMatrix(0, 0, 0, 0), 0, 0},
        {fixedMatrix(kOne, 0, 0, kOne), 100, 100},
        {fixedMatrix(2 * kOne, 0, 0, 2 * kOne), 100, 200},
        {floatMatrix(0, 3, -3, 0), 20, 60},
        // Anisotropic: the diagonal (10, 40) has length 41.2, over sqrt 2.
        {fixedMatrix(kOne, 0, 0, 4 * kOne), 10, 29},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matrixScaleLength(&c.m, c.len), c.expected);
    }
}

}  // namespace
