/*
 * Builds, converts, reads and compares 2D matrices whose linear part a, b, c, d is stored either
 * as floats or as 16.16 integers, with form telling which. The coefficient accessors and matrixSet
 * follow the form the matrix already has, whereas matrixSetIdentity and the scale and rotation
 * builders write it themselves. tx and ty are integers in both forms. The comparison helpers read
 * one form without checking it, so mixed operands go through copyInForm first.
 */
#include "player/foundation/geometry/MATRIX.h"

#include <cmath>

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/numeric/FixedTrig.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

using FixedField = int32_t MatrixFixedCoefficients::*;
using FloatField = float MatrixFloatCoefficients::*;

constexpr double kFixedToDouble = 1.0 / 65536.0;
constexpr float kFixedToFloat = 1.0f / 65536.0f;
// 2^-12 on either side of the value counts as "near" in the float form; 16
// units (also 2^-12) in the fixed form.
constexpr double kFloatNearTolerance = 0.000244140625;
constexpr int64_t kFixedNearTolerance = 16;
// Degrees to radians with pi taken as 3.141592654.
constexpr double kDegreesToRadians = 0.017453292522222223;

double getCoefficient(const MATRIX* m, FixedField fixedField, FloatField floatField) {
    if (matrixIsFloat(m)) {
        return m->_fp.*floatField;
    }
    return m->_fixed.*fixedField * kFixedToDouble;
}

// Rounds in the fixed form, where matrixSet truncates: 0.1 becomes 6554 here and 6553 there. The
// value passes through float first, which keeps about seven digits.
void setCoefficient(MATRIX* m, double v, FixedField fixedField, FloatField floatField) {
    if (matrixIsFloat(m)) {
        m->_fp.*floatField = static_cast<float>(v);
        return;
    }
    m->_fixed.*fixedField = saturatingRoundToInt32(static_cast<float>(v) * 65536.0f);
}

int64_t absoluteDifference(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

// |x - y| of two 32-bit fields, the difference taken on 32-bit words.
int64_t wrappedDistance(int32_t x, int32_t y) {
    // Wrapping puts INT32_MAX and INT32_MIN at a distance of 1. The 64-bit result leaves room for
    // 2^31, the distance when the difference is INT32_MIN.
    const int64_t difference = wrapSub(x, y);
    return difference < 0 ? -difference : difference;
}

bool linearPartWithinFixed(const MATRIX* m1, const MATRIX* m2, int32_t tolerance) {
    return wrappedDistance(m1->_fixed.a, m2->_fixed.a) <= tolerance &&
           wrappedDistance(m1->_fixed.b, m2->_fixed.b) <= tolerance &&
           wrappedDistance(m1->_fixed.c, m2->_fixed.c) <= tolerance &&
           wrappedDistance(m1->_fixed.d, m2->_fixed.d) <= tolerance;
}

bool linearPartWithinFloat(const MATRIX* m1, const MATRIX* m2, double tolerance) {
    auto near = [tolerance](float x, float y) {
        return std::fabs(static_cast<double>(x) - static_cast<double>(y)) <= tolerance;
    };
    return near(m1->_fp.a, m2->_fp.a) && near(m1->_fp.b, m2->_fp.b) && near(m1->_fp.c, m2->_fp.c) &&
           near(m1->_fp.d, m2->_fp.d);
}

// A copy of m in the requested form; m itself is never converted.
MATRIX copyInForm(const MATRIX* m, bool floatForm) {
    MATRIX copy = *m;
    if (floatForm && !matrixIsFloat(&copy)) {
        matrixToFloat(&copy);
    } else if (!floatForm && matrixIsFloat(&copy)) {
        matrixToFixed(&copy);
    }
    return copy;
}

}  // namespace

// Sets the form as well, so m may be uninitialised; without a player the result is fixed point.
void matrixSetIdentity(MATRIX* m, const IContentVersion* player) {
    if (prefersFloatMatrices(player)) {
        m->_fp = {1.0f, 0.0f, 0.0f, 1.0f};
        m->form = kMatrixFormFloat;
    } else {
        m->_fixed = {kFixedOne, 0, 0, kFixedOne};
        m->form = kMatrixFormFixed;
    }
    m->tx = 0;
    m->ty = 0;
}

// Keeps the form of m, so form has to be set beforehand. The fixed form drops the fraction: 0.1 x
// 65536 = 6553.6 is stored as 6553.
void matrixSet(MATRIX* m, double a, double b, double c, double d, int32_t tx, int32_t ty) {
    if (matrixIsFloat(m)) {
        m->_fp = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), static_cast<float>(d)};
    } else {
        m->_fixed = {saturatingTruncateToInt32(a * 65536.0), saturatingTruncateToInt32(b * 65536.0),
                     saturatingTruncateToInt32(c * 65536.0), saturatingTruncateToInt32(d * 65536.0)};
    }
    m->tx = tx;
    m->ty = ty;
}

double matrixGetA(const MATRIX* m) {
    return getCoefficient(m, &MatrixFixedCoefficients::a, &MatrixFloatCoefficients::a);
}

double matrixGetB(const MATRIX* m) {
    return getCoefficient(m, &MatrixFixedCoefficients::b, &MatrixFloatCoefficients::b);
}

double matrixGetC(const MATRIX* m) {
    return getCoefficient(m, &MatrixFixedCoefficients::c, &MatrixFloatCoefficients::c);
}

double matrixGetD(const MATRIX* m) {
    return getCoefficient(m, &MatrixFixedCoefficients::d, &MatrixFloatCoefficients::d);
}

void matrixSetA(MATRIX* m, double v) {
    setCoefficient(m, v, &MatrixFixedCoefficients::a, &MatrixFloatCoefficients::a);
}

void matrixSetB(MATRIX* m, double v) {
    setCoefficient(m, v, &MatrixFixedCoefficients::b, &MatrixFloatCoefficients::b);
}

void matrixSetC(MATRIX* m, double v) {
    setCoefficient(m, v, &MatrixFixedCoefficients::c, &MatrixFloatCoefficients::c);
}

void matrixSetD(MATRIX* m, double v) {
    setCoefficient(m, v, &MatrixFixedCoefficients::d, &MatrixFloatCoefficients::d);
}

// Expects the fixed form and does not check it. A float keeps 24 significant bits, so large values
// lose their low ones: 16777217 units become exactly 256.0.
void matrixToFloat(MATRIX* m) {
    const MatrixFixedCoefficients fixed = m->_fixed;
    m->_fp = {static_cast<float>(fixed.a) * kFixedToFloat, static_cast<float>(fixed.b) * kFixedToFloat,
              static_cast<float>(fixed.c) * kFixedToFloat, static_cast<float>(fixed.d) * kFixedToFloat};
    m->form = kMatrixFormFloat;
}

// Expects the float form. Multiplying in double keeps the product exact, so within the 16.16 range
// only the rounding changes a value.
void matrixToFixed(MATRIX* m) {
    const MatrixFloatCoefficients fp = m->_fp;
    m->_fixed = {saturatingRoundToInt32(fp.a * 65536.0), saturatingRoundToInt32(fp.b * 65536.0),
                 saturatingRoundToInt32(fp.c * 65536.0), saturatingRoundToInt32(fp.d * 65536.0)};
    m->form = kMatrixFormFixed;
}

// a and d are raw 16.16 values (65536 is a scale of 1), and the result is fixed point whatever
// form out had before.
void matrixSetScale(int32_t a, int32_t d, MATRIX* out) {
    out->_fixed = {a, 0, 0, d};
    out->tx = 0;
    out->ty = 0;
    out->form = kMatrixFormFixed;
}

void matrixSetScaleFloat(float a, float d, MATRIX* out) {
    out->_fp = {a, 0.0f, 0.0f, d};
    out->tx = 0;
    out->ty = 0;
    out->form = kMatrixFormFloat;
}

// b takes the sine and c its negative, so a quarter turn gives {0, 65536, -65536, 0}.
void matrixSetRotation(int32_t angle, MATRIX* out) {
    const int32_t cosine = fixedCosDeg(angle, kFixedFracBits, kFixedFracBits);
    const int32_t sine = fixedSinDeg(angle, kFixedFracBits, kFixedFracBits);
    out->_fixed = {cosine, sine, -sine, cosine};
    out->tx = 0;
    out->ty = 0;
    out->form = kMatrixFormFixed;
}

void matrixSetRotationFloat(float angle, MATRIX* out) {
    // Pi is rounded to nine decimals, so 90 degrees gives a cosine of about -2e-10 and not 0;
    // exact tests against 0 on the result can see that.
    const double radians = static_cast<double>(angle) * kDegreesToRadians;
    const float cosine = static_cast<float>(std::cos(radians));
    const float sine = static_cast<float>(std::sin(radians));
    out->_fp = {cosine, sine, -sine, cosine};
    out->tx = 0;
    out->ty = 0;
    out->form = kMatrixFormFloat;
}

// Exact in both forms, translation included; matrixIsNearIdentity is the tolerant test and looks
// at the linear part alone.
bool matrixIsIdentity(const MATRIX* m) {
    if (m->tx != 0 || m->ty != 0) {
        return false;
    }
    if (matrixIsFloat(m)) {
        return m->_fp.a == 1.0f && m->_fp.b == 0.0f && m->_fp.c == 0.0f && m->_fp.d == 1.0f;
    }
    return m->_fixed.a == kFixedOne && m->_fixed.b == 0 && m->_fixed.c == 0 && m->_fixed.d == kFixedOne;
}

// Needs a non-zero term both on and off the diagonal. A quarter turn of {0, 65536, -65536, 0}
// therefore gives false: it keeps upright boxes upright.
bool matrixIsRotatedOrSkewed(const MATRIX* m) {
    if (matrixIsFloat(m)) {
        return (m->_fp.b != 0.0f || m->_fp.c != 0.0f) && (m->_fp.a != 0.0f || m->_fp.d != 0.0f);
    }
    return (m->_fixed.b != 0 || m->_fixed.c != 0) && (m->_fixed.a != 0 || m->_fixed.d != 0);
}

// Mirrored and collapsed matrices fail because a and d must be above 0; b and c may be off by the
// near tolerance, and translation is ignored.
bool matrixIsPositiveScaleOnly(const MATRIX* m) {
    if (matrixIsFloat(m)) {
        return std::fabs(static_cast<double>(m->_fp.b)) <= kFloatNearTolerance &&
               std::fabs(static_cast<double>(m->_fp.c)) <= kFloatNearTolerance && m->_fp.a > 0.0f &&
               m->_fp.d > 0.0f;
    }
    return absoluteDifference(m->_fixed.b, 0) <= kFixedNearTolerance &&
           absoluteDifference(m->_fixed.c, 0) <= kFixedNearTolerance && m->_fixed.a > 0 && m->_fixed.d > 0;
}

bool matrixIsNearIdentity(const MATRIX* m) {
    if (matrixIsFloat(m)) {
        return std::fabs(static_cast<double>(m->_fp.a) - 1.0) <= kFloatNearTolerance &&
               std::fabs(static_cast<double>(m->_fp.b)) <= kFloatNearTolerance &&
               std::fabs(static_cast<double>(m->_fp.c)) <= kFloatNearTolerance &&
               std::fabs(static_cast<double>(m->_fp.d) - 1.0) <= kFloatNearTolerance;
    }
    // With 16 units allowed, an a of 65552 still passes and 65553 does not.
    return absoluteDifference(m->_fixed.a, kFixedOne) <= kFixedNearTolerance &&
           absoluteDifference(m->_fixed.b, 0) <= kFixedNearTolerance &&
           absoluteDifference(m->_fixed.c, 0) <= kFixedNearTolerance &&
           absoluteDifference(m->_fixed.d, kFixedOne) <= kFixedNearTolerance;
}

// Both matrices must be in fixed form. One tolerance serves for 16.16 units in the linear part and
// for whole units in tx and ty.
bool matrixEqualWithinFixed(const MATRIX* m1, const MATRIX* m2, int32_t tolerance) {
    return linearPartWithinFixed(m1, m2, tolerance) && wrappedDistance(m1->tx, m2->tx) <= tolerance &&
           wrappedDistance(m1->ty, m2->ty) <= tolerance;
}

// tx and ty are integers here too, so a tolerance below 1 requires them to be equal.
bool matrixEqualWithinFloat(const MATRIX* m1, const MATRIX* m2, float tolerance) {
    return linearPartWithinFloat(m1, m2, tolerance) &&
           static_cast<float>(wrappedDistance(m1->tx, m2->tx)) <= tolerance &&
           static_cast<float>(wrappedDistance(m1->ty, m2->ty)) <= tolerance;
}

// The form of m1 decides how the two are compared. tolerance is in steps of 1/65536: 16 becomes
// 0.000244140625 for the float comparison.
bool matrixEqualWithin(const MATRIX* m1, const MATRIX* m2, int32_t tolerance) {
    // The second operand is converted on a copy: a comparison must not turn
    // the caller's stored float matrix into fixed point or back.
    const bool floatForm = matrixIsFloat(m1);
    const MATRIX other = copyInForm(m2, floatForm);
    if (floatForm) {
        return matrixEqualWithinFloat(m1, &other, static_cast<float>(tolerance) * kFixedToFloat);
    }
    return matrixEqualWithinFixed(m1, &other, tolerance);
}

// The player's content version picks the form, not the operands, so both are copied and may be
// converted. Translation is left out: two matrices that differ only in tx are equal here.
bool matrixLinearPartEqual(const MATRIX* m1, const MATRIX* m2, int32_t tolerance, const IContentVersion* player) {
    const bool floatForm = prefersFloatMatrices(player);
    const MATRIX first = copyInForm(m1, floatForm);
    const MATRIX second = copyInForm(m2, floatForm);
    if (floatForm) {
        return linearPartWithinFloat(&first, &second, tolerance * kFixedToDouble);
    }
    return linearPartWithinFixed(&first, &second, tolerance);
}
