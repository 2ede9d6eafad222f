/*
 * Inverts a 2D matrix in whichever form it is stored, float or 16.16. Each form has a short path
 * for matrices without b and c, and otherwise divides the swapped coefficients by the determinant.
 * The translation is then sent through the new linear part and negated. The helpers write to out
 * only on success, and matrixInvert supplies the identity on failure.
 */
#include "player/foundation/geometry/MatrixInvert.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

constexpr uint32_t kFloatExponentMask = 0x7F800000u;

// Zero or subnormal: the reciprocal would overflow.
bool hasZeroExponent(float v) {
    // The sign bit lies outside the mask, so -0.0 counts as zero too.
    return (std::bit_cast<uint32_t>(v) & kFloatExponentMask) == 0;
}

int32_t negatedRoundedProductSum(float x, float y) {
    return wrapNeg(saturatingRoundToInt32(x + y));
}

bool invertFloat(const MatrixFloatCoefficients& m, int32_t tx, int32_t ty, MATRIX* out) {
    const float ftx = static_cast<float>(tx);
    const float fty = static_cast<float>(ty);
    if (m.b == 0.0f && m.c == 0.0f) {
        if (hasZeroExponent(m.a) || hasZeroExponent(m.d)) {
            return false;
        }
        const float a = 1.0f / m.a;
        const float d = 1.0f / m.d;
        out->_fp = {a, 0.0f, 0.0f, d};
        // With a = 2 and tx = 100 the inverse has a = 0.5 and tx = -50, which takes 2x + 100 back
        // to x.
        out->tx = wrapNeg(saturatingRoundToInt32(ftx * a));
        out->ty = wrapNeg(saturatingRoundToInt32(fty * d));
    } else {
        const float det = m.d * m.a - m.b * m.c;
        if (det == 0.0f) {
            return false;
        }
        const float a = m.d / det;
        const float b = -m.b / det;
        const float c = -m.c / det;
        const float d = m.a / det;
        out->_fp = {a, b, c, d};
        out->tx = negatedRoundedProductSum(ftx * a, fty * c);
        out->ty = negatedRoundedProductSum(ftx * b, fty * d);
    }
    out->form = kMatrixFormFloat;
    return true;
}

// Left shifts that bring the highest set bit of v to bit 29 (0 when it is
// at bit 29 or above).
int normalizingShift(uint32_t v) {
    // For 1.5 in 16.16 (0x18000) the highest set bit is 16, so the shift is 13.
    const int highest = 31 - std::countl_zero(v);
    return highest >= 29 ? 0 : 29 - highest;
}

int32_t scaleByPowerOfTwo(int32_t v, int k) {
    return k >= 0 ? wrapShl(v, k) : v >> -k;
}

// Negating in unsigned arithmetic keeps the smallest int32 defined; it becomes 0x80000000.
uint32_t magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

bool invertFixed(const MatrixFixedCoefficients& m, int32_t tx, int32_t ty, MATRIX* out) {
    MatrixFixedCoefficients inverse;
    if (m.b == 0 && m.c == 0) {
        if (m.a == 0 || m.d == 0) {
            return false;
        }
        inverse = {fixedDiv(kFixedOne, m.a), 0, 0, fixedDiv(kFixedOne, m.d)};
    } else {
        // The determinant is formed at a precision that follows the size of
        // the coefficients: products of large coefficients are shifted down
        // by s bits, small ones are used whole.
        const uint32_t v = magnitude(m.a) | magnitude(m.b) | magnitude(m.c) | magnitude(m.d);
        const int n = normalizingShift(v);
        // A largest coefficient near 1.0 has its top bit at 16, so n = 13 and s = 6: the product
        // of two such values, about 2^32, is reduced to about 2^26 and fits 32 bits. When the top
        // bit is at 13 or below, s is not positive and the whole products fit already.
        int s = 32 - 2 * n;
        int32_t det;
        if (s > 0) {
            const int64_t half = int64_t{1} << (s - 1);
            det = wrapSub(truncateToInt32((static_cast<int64_t>(m.a) * m.d + half) >> s),
                          truncateToInt32((static_cast<int64_t>(m.b) * m.c + half) >> s));
        } else {
            det = wrapSub(wrapMul(m.a, m.d), wrapMul(m.b, m.c));
            s = 0;
        }
        if (det == 0) {
            return false;
        }
        // The determinant carries 32 - s fraction bits, so the coefficients are moved from 16 to
        // the same number before dividing. With s = 6, k is 10 and 1.0 becomes 2^26, matching a
        // determinant of 1.0. For large coefficients k is negative and low bits are dropped.
        const int k = kFixedFracBits - s;
        const int32_t a = scaleByPowerOfTwo(m.a, k);
        const int32_t b = scaleByPowerOfTwo(m.b, k);
        const int32_t c = scaleByPowerOfTwo(m.c, k);
        const int32_t d = scaleByPowerOfTwo(m.d, k);
        inverse = {fixedDiv(d, det), wrapNeg(fixedDiv(b, det)), wrapNeg(fixedDiv(c, det)), fixedDiv(a, det)};
    }
    out->_fixed = inverse;
    out->tx = wrapNeg(wrapAdd(fixedMul(inverse.a, tx), fixedMul(inverse.c, ty)));
    out->ty = wrapNeg(wrapAdd(fixedMul(inverse.d, ty), fixedMul(inverse.b, tx)));
    out->form = kMatrixFormFixed;
    return true;
}

}  // namespace

bool matrixInvert(const MATRIX* m, MATRIX* out, const IContentVersion* player) {
    // A singular matrix makes out the identity, which would destroy the source if both were one
    // record.
    assert(m != out);
    const bool inverted =
        matrixIsFloat(m) ? invertFloat(m->_fp, m->tx, m->ty, out) : invertFixed(m->_fixed, m->tx, m->ty, out);
    if (!inverted) {
        matrixSetIdentity(out, player);
    }
    return inverted;
}
