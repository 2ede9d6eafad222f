// A fixed-capacity unsigned multi-word integer for exact decimal conversion.
// It is a plain value type that lives on the stack or inside a digit
// generator, never on its own on the heap.
//
// Every operation keeps its result within the capacity: one that would need
// more words stops the process (no caller in this library comes near it; the
// parser bounds the digits it keeps, see DecimalToDouble.cpp).
#pragma once

#include <cstdint>

namespace tolvane {

class BigInteger {
public:
    static constexpr int32_t kMaxWords = 130;
    static constexpr int32_t kWordBits = 32;
    static constexpr int32_t kMaxBits = kMaxWords * kWordBits;

    // Least significant first; numWords is at least 1 and the top word in use
    // is non-zero unless the value is zero (one word equal to 0).
    uint32_t words[kMaxWords];
    int32_t numWords;

    BigInteger() { setFromUint64(0); }
    explicit BigInteger(uint64_t value) { setFromUint64(value); }

    void setFromUint64(uint64_t value);
    // The integral part of a non-negative finite double.
    void setFromDouble(double value);
    // 10^exponent and 5^exponent, exactly.
    void setFromPowerOfTen(int32_t exponent);
    void setFromPowerOfFive(int32_t exponent);

    bool isZero() const { return numWords == 1 && words[0] == 0; }
    int32_t bitLength() const;
    // -1, 0 or 1 as a is less than, equal to or greater than b.
    static int32_t compare(const BigInteger& a, const BigInteger& b);

    // Each operation writes a result given by the caller; an input may be
    // passed as the result too.
    static void multiply(const BigInteger& a, const BigInteger& b, BigInteger& result);
    static void lshift(const BigInteger& a, int32_t bits, BigInteger& result);
    static void rshift(const BigInteger& a, int32_t bits, BigInteger& result);
    // The sum when isAdd; otherwise the larger minus the smaller.
    static void addOrSubtract(const BigInteger& a, const BigInteger& b, bool isAdd, BigInteger& result);
    // For quotients below 10: returns dividend / divisor and writes the
    // remainder.
    static uint32_t quickDivMod(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder);

    // In place: this * factor + addend.
    void multiplyAdd(uint32_t factor, uint32_t addend);
    void multiplyByPowerOfFive(int32_t exponent);

    // The nearest double, ties to even.
    double toDouble() const;

private:
    void trim();
    static void checkCapacity(int64_t words);
};

}  // namespace tolvane
