#include "player/foundation/geometry/MatrixConcat.h"

#include <cmath>
#include <limits>

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/NeonFlag.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

MATRIX asFloat(const MATRIX* m) {
    MATRIX copy = *m;
    if (!matrixIsFloat(&copy)) {
        matrixToFloat(&copy);
    }
    return copy;
}

MatrixFloatCoefficients floatLinearProduct(const MatrixFloatCoefficients& m1, const MatrixFloatCoefficients& m2) {
    return {m1.a * m2.a + m1.b * m2.c, m1.a * m2.b + m1.b * m2.d, m1.c * m2.a + m1.d * m2.c,
            m1.c * m2.b + m1.d * m2.d};
}

// Either operand float: both are taken in float form (on copies).
void concatFloat(const MATRIX* m1, const MATRIX* m2, MATRIX* out) {
    const MATRIX first = asFloat(m1);
    const MATRIX second = asFloat(m2);
    const float tx1 = static_cast<float>(first.tx);
    const float ty1 = static_cast<float>(first.ty);
    out->_fp = floatLinearProduct(first._fp, second._fp);
    out->tx = wrapAdd(saturatingRoundToInt32(tx1 * second._fp.a + ty1 * second._fp.c), second.tx);
    out->ty = wrapAdd(saturatingRoundToInt32(tx1 * second._fp.b + ty1 * second._fp.d), second.ty);
    out->form = kMatrixFormFloat;
}

// Two fixed operands: each coefficient is a sum of two products formed by
// the rule's `sum`; each translation is such a sum joined to m2's
// translation by the rule's `add`.
template <typename Sum, typename Add>
void concatFixed(const MATRIX* m1, const MATRIX* m2, MATRIX* out, Sum sum, Add add) {
    const MatrixFixedCoefficients p = m1->_fixed;
    const MatrixFixedCoefficients q = m2->_fixed;
    const int32_t tx1 = m1->tx;
    const int32_t ty1 = m1->ty;
    const int32_t tx2 = m2->tx;
    const int32_t ty2 = m2->ty;
    out->_fixed = {sum(p.a, q.a, p.b, q.c), sum(p.a, q.b, p.b, q.d), sum(p.c, q.a, p.d, q.c),
                   sum(p.c, q.b, p.d, q.d)};
    out->tx = add(sum(tx1, q.a, ty1, q.c), tx2);
    out->ty = add(sum(tx1, q.b, ty1, q.d), ty2);
    out->form = kMatrixFormFixed;
}

// The scalar rule: each product rounded on its own, the sums wrapping.
int32_t separatelyRoundedProductSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return wrapAdd(fixedMul(x1, y1), fixedMul(x2, y2));
}

// The vector-unit rule: the sum of two 64-bit products rounded once, as the
// multiply-accumulate lanes do (the sum wraps in 64 bits), truncated to 32.
int32_t onceRoundedProductSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(x1) * y1) +
                         static_cast<uint64_t>(static_cast<int64_t>(x2) * y2) + 0x8000u;
    return truncateToInt32(static_cast<int64_t>(sum) >> kFixedFracBits);
}

int32_t saturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (sum < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(sum);
}

}  // namespace

void matrixConcat(const MATRIX* m1, const MATRIX* m2, MATRIX* out) {
    if (gNeonEnabled.load(std::memory_order_relaxed)) {
        matrixConcatNeon(m1, m2, out);
        return;
    }
    if (matrixIsFloat(m1) || matrixIsFloat(m2)) {
        concatFloat(m1, m2, out);
        return;
    }
    concatFixed(m1, m2, out, separatelyRoundedProductSum, wrapAdd);
}

void matrixConcatNeon(const MATRIX* m1, const MATRIX* m2, MATRIX* out) {
    if (matrixIsFloat(m1) || matrixIsFloat(m2)) {
        concatFloat(m1, m2, out);
        return;
    }
    concatFixed(m1, m2, out, onceRoundedProductSum, saturatingAdd);
}

void matrixConcatToFloat(const MATRIX* m1, const MATRIX* m2, MATRIX* out, bool roundHalfUp) {
    const MATRIX first = asFloat(m1);
    const MATRIX second = asFloat(m2);
    const float tx1 = static_cast<float>(first.tx);
    const float ty1 = static_cast<float>(first.ty);
    // Single-precision sums in exactly this order.
    const float x = (second._fp.a * tx1 + static_cast<float>(second.tx)) + second._fp.c * ty1;
    const float y = (second._fp.d * ty1 + static_cast<float>(second.ty)) + second._fp.b * tx1;
    out->_fp = floatLinearProduct(first._fp, second._fp);
    if (roundHalfUp) {
        out->tx = saturatingTruncateToInt32(std::floor(static_cast<double>(x + 0.5f)));
        out->ty = saturatingTruncateToInt32(std::floor(static_cast<double>(y + 0.5f)));
    } else {
        out->tx = saturatingRoundToInt32(x);
        out->ty = saturatingRoundToInt32(y);
    }
    out->form = kMatrixFormFloat;
}
