/*
 * Sine and cosine fold the angle into 0 to 90 degrees and share one interpolated table lookup,
 * restoring the sign afterwards. The arctangent brings the ratio y/x to a magnitude from 0 to 1,
 * evaluates a polynomial there and then rebuilds the quadrant from the signs. Angles are reduced
 * in 64 bits, and the functions keep no state between calls.
 */
#include "player/foundation/numeric/FixedTrig.h"

#include <cassert>

#include "player/foundation/numeric/FixedRatio.h"
#include "player/foundation/numeric/FixedSineTable.h"
#include "player/foundation/numeric/WrappingArithmetic.h"

namespace {

constexpr int kMaxAngleFracBits = 20;
// Sine reaches exactly 1, which is 2^30 at 30 bits; at 31 bits it would not fit a signed word.
constexpr int kMaxResultFracBits = 30;

constexpr int64_t degrees(int64_t whole, int fracBits) {
    return whole << fracBits;
}

// Brings an angle into 0 .. 360 degrees inclusive: an exact negative
// multiple of 360 degrees becomes 360 degrees, whose sine and cosine are
// still right.
int64_t reduceAngle(int32_t angle, int fracBits) {
    const int64_t full = degrees(360, fracBits);
    int64_t a = angle;
    if (a >= full) {
        return a % full;
    }
    if (a < 0) {
        // Negating as an unsigned word gives INT32_MIN a magnitude too, where signed negation
        // would overflow.
        const uint32_t magnitude = 0u - static_cast<uint32_t>(angle);
        // Adds one turn more than the whole turns in the magnitude: -450 degrees holds one, so 720
        // is added and 270 results.
        a += full + full * static_cast<int64_t>(magnitude / static_cast<uint64_t>(full));
    }
    return a;
}

// The arctangent polynomial in Newton form: nodes and coefficients carry 25
// fraction bits; the nodes are 0, 0.0001, 0.0005, 0.001, 0.01, 0.1, 0.3,
// 0.5, 0.7 and 0.9, and c1 is 180/pi.
constexpr int kAtanFracBits = 25;
constexpr int kAtanTerms = 10;
constexpr int32_t kAtanNodes[kAtanTerms] = {
    0, 3355, 16777, 33554, 335544, 3355443, 10066329, 16777216, 23488102, 30198988,
};
// c1 is about 57.3, just under 2^6, so with 25 fraction bits it still fits a signed 32-bit word.
constexpr int32_t kAtanCoefficients[kAtanTerms] = {
    0,          1922527331, -384492,    -640841711, 4459892,
    381432251,  -104783335, -174281885, 172290461,  -51671014,
};
constexpr int32_t kAtanLeadingCoefficient = static_cast<int32_t>(0xFE34E3A5u);

// Degrees as a fixed-point number with fracBits fraction bits, rounded from
// a 20-fraction-bit value.
int32_t degreesRounded(int whole, int fracBits) {
    const int64_t value = degrees(whole, 20);
    if (fracBits < 20) {
        return static_cast<int32_t>((value + (int64_t{1} << (19 - fracBits))) >> (20 - fracBits));
    }
    return static_cast<int32_t>(value << (fracBits - 20));
}

}  // namespace

int32_t fixedSinTableLookup(int32_t angle, int angleFracBits, int resultFracBits) {
    assert(angleFracBits >= 0 && angleFracBits <= kMaxAngleFracBits);
    assert(resultFracBits >= 0 && resultFracBits <= kMaxResultFracBits);
    assert(angle >= 0 && angle <= degrees(90, angleFracBits));

    const uint32_t a = static_cast<uint32_t>(angle);
    const int quarterShift = angleFracBits - 2;  // fraction bits of a quarter degree
    uint32_t index;
    int64_t frac = 0;
    if (quarterShift >= 0) {
        // With 16 angle bits the shift is 14: 0.375 degrees is 24576, giving index 1 and frac
        // 8192, halfway to entry 2.
        index = (a >> quarterShift) & (kFixedSineTableSize - 1);
        frac = static_cast<int64_t>(a) - (static_cast<int64_t>(index) << quarterShift);
    } else {
        // Below two fraction bits each angle falls exactly on an entry, so nothing is
        // interpolated: 30 whole degrees reads entry 120.
        index = (a << -quarterShift) & (kFixedSineTableSize - 1);
    }

    const uint32_t here = gFixedSineTable[index];
    const uint32_t next = index + 1 < kFixedSineTableSize ? gFixedSineTable[index + 1] : here;
    uint32_t v = here;
    if (quarterShift > 0) {
        const int64_t half = int64_t{1} << (quarterShift - 1);
        // The entries are unsigned, so the smaller is subtracted from the larger. At 90 degrees
        // the next entry is lower, but frac is 0 and the result stays exactly 2^31.
        if (next >= here) {
            v += static_cast<uint32_t>((static_cast<int64_t>(next - here) * frac + half) >> quarterShift);
        } else {
            v -= static_cast<uint32_t>((static_cast<int64_t>(here - next) * frac + half) >> quarterShift);
        }
    }
    // v carries 31 fraction bits; sin 90 degrees (2^31) gives exactly 2^R.
    return static_cast<int32_t>((v + (1u << (30 - resultFracBits))) >> (31 - resultFracBits));
}

int32_t fixedSinDeg(int32_t angle, int angleFracBits, int resultFracBits) {
    const int64_t half = degrees(180, angleFracBits);
    const int64_t quarter = degrees(90, angleFracBits);
    int64_t a = reduceAngle(angle, angleFracBits);
    bool negate = false;
    // 210 degrees becomes 30 with the sign flipped; a reduced angle of 360 becomes 180, which the
    // next fold turns into 0.
    if (a >= half) {
        a -= half;
        negate = true;
    }
    if (a > quarter) {
        a = half - a;
    }
    const int32_t s = fixedSinTableLookup(static_cast<int32_t>(a), angleFracBits, resultFracBits);
    return negate ? -s : s;
}

int32_t fixedCosDeg(int32_t angle, int angleFracBits, int resultFracBits) {
    const int64_t quarter = degrees(90, angleFracBits);
    const int64_t half = degrees(180, angleFracBits);
    const int64_t threeQuarters = degrees(270, angleFracBits);
    const int64_t a = reduceAngle(angle, angleFracBits);
    // From 270 degrees on, the cosine is sin(a - 270): 300 degrees looks up 30, and 360 looks up
    // 90.
    if (a >= threeQuarters) {
        return fixedSinTableLookup(static_cast<int32_t>(a - threeQuarters), angleFracBits, resultFracBits);
    }
    if (a < quarter) {
        return fixedSinTableLookup(static_cast<int32_t>(quarter - a), angleFracBits, resultFracBits);
    }
    const int64_t r = a - quarter;
    // Between 90 and 270 degrees the cosine is -sin(a - 90), folded at 180: 240 gives 150, then
    // 30, hence -0.5.
    const int64_t argument = r <= quarter ? r : half - r;
    return -fixedSinTableLookup(static_cast<int32_t>(argument), angleFracBits, resultFracBits);
}

int32_t atanDegPoly(int32_t t, int inFracBits, int outFracBits) {
    const int32_t x = inFracBits <= kAtanFracBits ? wrapShl(t, kAtanFracBits - inFracBits)
                                                  : t >> (inFracBits - kAtanFracBits);
    int32_t acc = kAtanLeadingCoefficient;
    // Nested evaluation from the innermost term outward: each pass multiplies by (x - node) and
    // adds the next coefficient. The last pass has node 0 and coefficient 0, so t = 0 gives
    // exactly 0.
    for (int i = kAtanTerms - 1; i >= 0; --i) {
        const int64_t product = static_cast<int64_t>(acc) * wrapSub(x, kAtanNodes[i]);
        // The product carries 50 fraction bits; adding 2^24, half a unit, before the shift rounds
        // it back to 25.
        acc = truncateToInt32(kAtanCoefficients[i] + ((product + (int64_t{1} << 24)) >> kAtanFracBits));
    }
    const int shift = kAtanFracBits - outFracBits;
    if (shift > 0) {
        return truncateToInt32((static_cast<int64_t>(acc) + (int64_t{1} << (shift - 1))) >> shift);
    }
    return wrapShl(acc, -shift);
}

int32_t fixedAtan2Deg(int32_t y, int32_t x, int inFracBits, int outFracBits) {
    assert(inFracBits >= 0 && inFracBits <= kMaxResultFracBits);
    assert(outFracBits >= 0 && outFracBits <= 23);  // 180 degrees must fit
    const int32_t quarterTurn = degreesRounded(90, outFracBits);
    const int32_t halfTurn = degreesRounded(180, outFracBits);
    // Handled before the division; the zero vector also lands here and gives 90 degrees.
    if (x == 0) {
        return y >= 0 ? quarterTurn : -quarterTurn;
    }

    const int32_t one = int32_t{1} << inFracBits;
    int32_t ratio = fixedRatio(y, x, inFracBits);
    const bool negative = ratio < 0;
    if (negative) {
        // INT32_MIN has no positive counterpart, so its magnitude is clamped to INT32_MAX.
        ratio = ratio == INT32_MIN ? INT32_MAX : -ratio;
    }

    int32_t angle;
    if (ratio <= one) {
        angle = atanDegPoly(ratio, inFracBits, outFracBits);
    } else {
        // Above 1 the identity atan(r) = 90 - atan(1/r) keeps the polynomial's argument within 0
        // to 1.
        const int32_t reciprocal = fixedRatio(one, ratio, inFracBits);
        angle = quarterTurn - atanDegPoly(reciprocal, inFracBits, outFracBits);
    }
    if (negative) {
        angle = -angle;
    }
    // The ratio cannot tell opposite quadrants apart: for y = 1, x = -1 it gives about -45, and
    // adding 180 makes 135; for y = -1, x = -1, about 45 becomes -135.
    if (x < 0) {
        angle += y >= 0 ? halfTurn : -halfTurn;
    }
    return angle;
}
