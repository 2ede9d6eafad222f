// Exact decimal digits of a positive double, one at a time, from big-integer
// arithmetic (the free-format method of Burger and Dybvig).
//
// Without exactDigits the digits are the shortest that read back as the value
// (the last one rounded to the nearer, ties up). With exactDigits both rounding
// boundaries admit equality and the margins shrink by 10^minPrecision, so the
// digits follow the exact decimal expansion for at least minPrecision places
// beyond the shortest form; the fixed, precision and exponential forms round
// from them.
//
// The value is taken as mantissa * 2^binaryExponent with a 53-bit mantissa
// also for subnormal values, whose margins are then those of a 53-bit double.
#pragma once

#include "vm/values/numbers/DigitGeneratorState.h"

#include <cstdint>
#include <memory>

namespace tolvane {

class DecimalDigitGenerator {
public:
    DecimalDigitGenerator(double value, bool exactDigits, int32_t minPrecision);

    // The next digit 0..9; 0 once finished.
    int32_t nextDigit();

    bool finished() const { return m_finished; }
    // k such that value = 0.d1d2d3... * 10^k.
    int32_t decimalExponent() const { return m_decimalExponent; }

    double value() const { return m_value; }
    uint64_t mantissa() const { return m_mantissa; }
    int32_t binaryExponent() const { return m_binaryExponent; }
    int32_t mantissaBits() const { return m_mantissaBits; }
    int32_t minPrecision() const { return m_minPrecision; }
    bool lowOk() const { return m_lowOk; }
    bool highOk() const { return m_highOk; }

private:
    double m_value;
    int32_t m_binaryExponent;
    uint64_t m_mantissa;
    int32_t m_mantissaBits;
    int32_t m_decimalExponent;
    bool m_finished = false;
    int32_t m_minPrecision;
    bool m_lowOk;
    bool m_highOk;
    // r, s, mPlus and mMinus, in this order.
    DigitGeneratorState m_state;
};

// A generator lives for one conversion, in memory from the system allocator
// (it is too large to put on every caller's stack); a failed allocation takes
// the collector's memory-shortage path.
struct DecimalDigitGeneratorDeleter {
    void operator()(DecimalDigitGenerator* generator) const;
};
using DecimalDigitGeneratorPtr = std::unique_ptr<DecimalDigitGenerator, DecimalDigitGeneratorDeleter>;

DecimalDigitGeneratorPtr makeDecimalDigitGenerator(double value, bool exactDigits, int32_t minPrecision);

}  // namespace tolvane
