// Correctly rounded conversion of a decimal significand and exponent to the
// nearest double (ties to even), as the number parser reads them.
#pragma once

#include <cstdint>

namespace tolvane {

// The significant digits of a decimal text (leading zeros dropped) and the
// power of ten that scales them: value = digits * 10^exponent, plus something
// below one unit of the last kept digit when `truncated`.
//
// Only the first kMaxDigits significant digits are kept. No halfway point
// between two doubles has more significant digits than that (the longest,
// near the smallest subnormal, has 767), so a text that goes on differs from
// its first kMaxDigits digits only in a tail that cannot change the rounding
// as long as the tail's being non-zero is remembered.
class DecimalSignificand {
public:
    static constexpr int32_t kMaxDigits = 768;
    // Digits that a 64-bit integer always holds.
    static constexpr int32_t kLeadingDigits = 19;

    void appendDigit(uint32_t digit)
    {
        if (m_count == 0 && digit == 0)
            return;
        if (m_count < kLeadingDigits)
            m_leading = m_leading * 10 + digit;
        else if (digit)
            m_nonZeroAfterLeading = true;
        if (m_count < kMaxDigits) {
            m_digits[m_count++] = static_cast<uint8_t>(digit);
            return;
        }
        ++m_dropped;
        m_truncated |= digit != 0;
    }

    // Scales the value by 10^exponent; call once all digits are in.
    void setDecimalExponent(int64_t exponent) { m_exponent = exponent + m_dropped; }

    int32_t count() const { return m_count; }
    uint8_t digit(int32_t index) const { return m_digits[index]; }
    bool truncated() const { return m_truncated; }
    int64_t exponent() const { return m_exponent; }
    // The first min(count, kLeadingDigits) digits as an integer, and whether a
    // non-zero digit follows them.
    uint64_t leading() const { return m_leading; }
    bool nonZeroAfterLeading() const { return m_nonZeroAfterLeading || m_truncated; }

private:
    uint8_t m_digits[kMaxDigits];  // digit values, the first non-zero
    int32_t m_count = 0;
    int64_t m_dropped = 0;
    int64_t m_exponent = 0;
    uint64_t m_leading = 0;
    bool m_nonZeroAfterLeading = false;
    bool m_truncated = false;
};

// The nearest double to the significand's value (never negative).
double decimalToDouble(const DecimalSignificand& significand);

}  // namespace tolvane
