#include "player/foundation/geometry/VectorLength.h"

#include <cmath>

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

constexpr uint64_t integerSquareRoot(uint64_t n) {
    uint64_t root = 0;
    for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// 2^20 x sqrt(1 + (i/64)^2) = sqrt(2^28 x (4096 + i^2)), rounded exactly:
// sqrt(n) >= s + 1/2 exactly when n > s^2 + s.
constexpr std::array<int32_t, kVectorLengthTableSize> buildVectorLengthTable() {
    std::array<int32_t, kVectorLengthTableSize> table{};
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        const uint64_t n = (uint64_t{4096} + i * i) << 28;
        const uint64_t s = integerSquareRoot(n);
        table[i] = static_cast<int32_t>(n > s * s + s ? s + 1 : s);
    }
    table[kVectorLengthTableSize - 1] = table[kVectorLengthTableSize - 2];
    return table;
}

}  // namespace

constexpr std::array<int32_t, kVectorLengthTableSize> gVectorLengthTable = buildVectorLengthTable();

static_assert(gVectorLengthTable[0] == 0x100000);
static_assert(gVectorLengthTable[48] == 0x140000);

int32_t fixedVectorLength(int32_t x, int32_t y) {
    const int64_t ax = x < 0 ? -static_cast<int64_t>(x) : x;
    const int64_t ay = y < 0 ? -static_cast<int64_t>(y) : y;
    const int64_t major = ax > ay ? ax : ay;
    const int64_t minor = ax > ay ? ay : ax;
    if (major == 0) {
        return 0;
    }
    if (minor == 0) {
        return truncateToInt32(major);  // the factor for ratio 0 is exactly 1.0
    }
    // sqrt(1 + r^2) for r = minor / major in 16.16, interpolated in the table
    // over 1/64 steps; the products stay below 2^31.
    const int32_t ratio = fixedRatio(minor, major, kFixedFracBits);
    const int32_t index = ratio >> 10;
    const int32_t frac = ratio & 0x3FF;
    const int32_t factor =
        (gVectorLengthTable[index] * (1024 - frac) + gVectorLengthTable[index + 1] * frac) >> 14;
    return truncateToInt32((major * factor + 0x8000) >> kFixedFracBits);
}

void vectorSetLength(SPOINT* v, int32_t len) {
    const int64_t squared = static_cast<int64_t>(v->x) * v->x + static_cast<int64_t>(v->y) * v->y;
    if (squared > INT32_MAX) {
        // Beyond the 32-bit square the fixed-point path keeps the precision.
        const int32_t length = fixedVectorLength(v);
        if (length <= 0) {
            return;
        }
        const int32_t k = len == 0 ? 0 : fixedDiv(len, length);
        v->x = fixedMul(k, v->x);
        v->y = fixedMul(k, v->y);
        return;
    }
    const float length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    if (!(length > 0.0f)) {
        return;
    }
    const float k = static_cast<float>(len) / length;
    v->x = saturatingRoundToInt32(static_cast<float>(v->x) * k);
    v->y = saturatingRoundToInt32(static_cast<float>(v->y) * k);
}
