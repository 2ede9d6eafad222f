/*
 * Does exact unsigned arithmetic on an array of 32-bit words held inside the object. Values are
 * loaded from an integer, a double or a power, combined by the static operations, and can be
 * rounded back to a double. The code shares one rule: the top word in use is non-zero except for
 * zero itself, since compare, isZero and bitLength rely on the word count. Carries travel through
 * 64-bit intermediates, and growth past the array ends the process in checkCapacity.
 */
#include "vm/values/numbers/BigInteger.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolvane {
namespace {

// The largest power of five that fits one word: 5^13 = 1220703125.
constexpr int32_t kFivePowerPerWord = 13;
constexpr uint32_t kFiveToThe13 = 1220703125u;

}  // namespace

// The count is 64-bit so that a caller can add to a word count without wrapping. Callers check
// before they write an extra word to a result, since a write past the array could not be undone.
void BigInteger::checkCapacity(int64_t neededWords)
{
    if (neededWords <= kMaxWords)
        return;
    std::fprintf(stderr, "BigInteger: %lld words needed, capacity %d\n", static_cast<long long>(neededWords), kMaxWords);
    std::abort();
}

// Drops leading zero words but keeps one, so that zero ends as a single word equal to 0, the form
// isZero looks for.
void BigInteger::trim()
{
    while (numWords > 1 && words[numWords - 1] == 0)
        --numWords;
}

void BigInteger::setFromUint64(uint64_t value)
{
    words[0] = static_cast<uint32_t>(value);
    words[1] = static_cast<uint32_t>(value >> kWordBits);
    numWords = words[1] ? 2 : 1;
}

// frexp and ldexp turn the value into a 53-bit integer and a power of two; a right shift then
// discards the fraction. For 2.5 the fraction is 0.625 and the exponent 2, so 0.625 * 2^53 is
// shifted right by 51, which leaves 2.
void BigInteger::setFromDouble(double value)
{
    assert(value >= 0 && std::isfinite(value));
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    setFromUint64(static_cast<uint64_t>(std::ldexp(fraction, kDoubleDigits)));
    const int32_t shift = exponent - kDoubleDigits;
    if (shift > 0)
        lshift(*this, shift, *this);
    else if (shift < 0)
        rshift(*this, -shift, *this);
}

void BigInteger::setFromPowerOfFive(int32_t exponent)
{
    setFromUint64(1);
    multiplyByPowerOfFive(exponent);
}

// Uses 10^n = 5^n * 2^n, so that the even factor costs just a shift: 1000 is 125 shifted left by
// 3.
void BigInteger::setFromPowerOfTen(int32_t exponent)
{
    setFromPowerOfFive(exponent);
    lshift(*this, exponent, *this);
}

int32_t BigInteger::bitLength() const
{
    if (isZero())
        return 0;
    // For 2^32 the words are 0 and 1: the lower word counts 32 bits and the top word, with 31
    // leading zeros, adds 1, giving 33.
    return (numWords - 1) * kWordBits + (kWordBits - std::countl_zero(words[numWords - 1]));
}

int32_t BigInteger::compare(const BigInteger& a, const BigInteger& b)
{
    // With no leading zero words, the number with more words is the larger.
    if (a.numWords != b.numWords)
        return a.numWords < b.numWords ? -1 : 1;
    for (int32_t i = a.numWords - 1; i >= 0; --i) {
        if (a.words[i] != b.words[i])
            return a.words[i] < b.words[i] ? -1 : 1;
    }
    return 0;
}

void BigInteger::multiply(const BigInteger& a, const BigInteger& b, BigInteger& result)
{
    // The product needs the sum of the counts or one word less; a top word
    // beyond the capacity is allowed only when it comes out zero.
    checkCapacity(int64_t{a.numWords} + b.numWords - 1);
    // A separate buffer lets result be a or b, whose words are still read by later rows. Its extra
    // word takes the last carry when the counts add up to one more than the capacity.
    uint32_t product[kMaxWords + 1] = {};
    for (int32_t i = 0; i < a.numWords; ++i) {
        uint64_t carry = 0;
        const uint64_t ai = a.words[i];
        for (int32_t j = 0; j < b.numWords; ++j) {
            // This cannot overflow: (2^32 - 1)^2 plus two more values of at most 2^32 - 1 comes to
            // 2^64 - 1.
            const uint64_t sum = ai * b.words[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(sum);
            carry = sum >> kWordBits;
        }
        // Assignment is enough, as earlier rows reach no further than index i + b.numWords - 1.
        product[i + b.numWords] = static_cast<uint32_t>(carry);
    }
    int32_t count = a.numWords + b.numWords;
    while (count > 1 && product[count - 1] == 0)
        --count;
    checkCapacity(count);
    for (int32_t i = 0; i < count; ++i)
        result.words[i] = product[i];
    result.numWords = count;
}

void BigInteger::lshift(const BigInteger& a, int32_t bits, BigInteger& result)
{
    assert(bits >= 0);
    // Moving a zero word upwards would leave a zero top word and break the rule on the word count.
    if (a.isZero()) {
        result.setFromUint64(0);
        return;
    }
    // A shift by 36 is one whole word and 4 bits: 0x12345678 becomes the words 0, 0x23456780 and
    // 1, the last being carryWord.
    const int32_t wordShift = bits / kWordBits;
    const int32_t bitShift = bits % kWordBits;
    const int32_t count = a.numWords + wordShift;
    // A bitShift of 0 needs its own case here and in the loop, because shifting a 32-bit word by
    // 32 is undefined.
    const uint32_t carryWord = bitShift ? a.words[a.numWords - 1] >> (kWordBits - bitShift) : 0;
    checkCapacity(int64_t{count} + (carryWord ? 1 : 0));
    // From the top down, so that a result sharing a's storage reads each word
    // before it is overwritten.
    if (carryWord)
        result.words[count] = carryWord;
    for (int32_t i = a.numWords - 1; i >= 0; --i) {
        uint32_t word = a.words[i] << bitShift;
        if (bitShift && i > 0)
            word |= a.words[i - 1] >> (kWordBits - bitShift);
        result.words[i + wordShift] = word;
    }
    for (int32_t i = 0; i < wordShift; ++i)
        result.words[i] = 0;
    result.numWords = count + (carryWord ? 1 : 0);
}

void BigInteger::rshift(const BigInteger& a, int32_t bits, BigInteger& result)
{
    assert(bits >= 0);
    const int32_t wordShift = bits / kWordBits;
    const int32_t bitShift = bits % kWordBits;
    if (wordShift >= a.numWords) {
        result.setFromUint64(0);
        return;
    }
    const int32_t count = a.numWords - wordShift;
    // From the bottom up, for the same reason as lshift.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t word = a.words[i + wordShift] >> bitShift;
        if (bitShift && i + wordShift + 1 < a.numWords)
            word |= a.words[i + wordShift + 1] << (kWordBits - bitShift);
        result.words[i] = word;
    }
    result.numWords = count;
    // The top word can become zero: 2^32 shifted right by 1 turns the words 0 and 1 into
    // 0x80000000 and 0.
    result.trim();
}

void BigInteger::addOrSubtract(const BigInteger& a, const BigInteger& b, bool isAdd, BigInteger& result)
{
    const int32_t order = compare(a, b);
    const BigInteger& larger = order >= 0 ? a : b;
    const BigInteger& smaller = order >= 0 ? b : a;
    // The counts are copied because result may be either operand, and setting its numWords would
    // change them.
    const int32_t largeCount = larger.numWords;
    const int32_t smallCount = smaller.numWords;
    if (isAdd) {
        uint64_t carry = 0;
        for (int32_t i = 0; i < largeCount; ++i) {
            const uint64_t sum = uint64_t{larger.words[i]} + (i < smallCount ? smaller.words[i] : 0) + carry;
            result.words[i] = static_cast<uint32_t>(sum);
            carry = sum >> kWordBits;
        }
        result.numWords = largeCount;
        if (carry) {
            checkCapacity(int64_t{largeCount} + 1);
            result.words[largeCount] = static_cast<uint32_t>(carry);
            result.numWords = largeCount + 1;
        }
        return;
    }
    uint64_t borrow = 0;
    for (int32_t i = 0; i < largeCount; ++i) {
        // The subtrahend can reach 2^32, so it needs 64 bits. For 2^32 - 1 the low word 0 - 1
        // gives 0xFFFFFFFF and a borrow, the high word 1 - 1 gives 0, and trim removes it. No
        // borrow is left at the end, since larger is not below smaller.
        const uint64_t subtrahend = uint64_t{i < smallCount ? smaller.words[i] : 0u} + borrow;
        const uint64_t word = larger.words[i];
        result.words[i] = static_cast<uint32_t>(word - subtrahend);
        borrow = word < subtrahend ? 1 : 0;
    }
    result.numWords = largeCount;
    result.trim();
}

uint32_t BigInteger::quickDivMod(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder)
{
    assert(!divisor.isZero());
    const int32_t order = compare(dividend, divisor);
    if (order < 0) {
        if (&remainder != &dividend)
            remainder = dividend;
        return 0;
    }
    if (order == 0) {
        remainder.setFromUint64(0);
        return 1;
    }
    // Estimate from the top words, then correct: the estimate is never below
    // the true quotient when it comes from the aligned top words.
    const uint32_t divisorTop = divisor.words[divisor.numWords - 1];
    const uint32_t dividendTop = dividend.words[dividend.numWords - 1];
    uint64_t estimate = dividendTop / divisorTop;
    // A zero here means that the dividend has more words than the divisor, because with equal
    // counts the larger number has at least the same top word. Two words then stand against one:
    // for 2^32 / 2^31 the tops give 1 / 2^31 = 0, and the second try gives 2^32 / 2^31 = 2.
    if (estimate == 0 || estimate > 10) {
        uint64_t topTwo = dividendTop;
        if (dividend.numWords > 1)
            topTwo = (topTwo << kWordBits) | dividend.words[dividend.numWords - 2];
        estimate = topTwo / divisorTop;
    }
    if (estimate > 9)
        estimate = 9;
    uint32_t quotient = static_cast<uint32_t>(estimate);
    BigInteger product = divisor;
    product.multiplyAdd(quotient, 0);
    // A small divisor top makes the estimate too high. With a dividend of 9 * 2^32 and a divisor
    // of 2^33 - 1 the tops give 9 / 1 = 9, and five rounds bring it down to 4.
    while (compare(product, dividend) > 0) {
        --quotient;
        addOrSubtract(product, divisor, false, product);
    }
    addOrSubtract(dividend, product, false, remainder);
    while (compare(remainder, divisor) >= 0) {
        ++quotient;
        addOrSubtract(remainder, divisor, false, remainder);
    }
    return quotient;
}

// Starting the carry with addend does both steps in one pass: 12 with factor 10 and addend 3
// becomes 123. A factor of 0 can leave several zero words, hence the trim.
void BigInteger::multiplyAdd(uint32_t factor, uint32_t addend)
{
    uint64_t carry = addend;
    for (int32_t i = 0; i < numWords; ++i) {
        const uint64_t value = uint64_t{words[i]} * factor + carry;
        words[i] = static_cast<uint32_t>(value);
        carry = value >> kWordBits;
    }
    if (carry) {
        checkCapacity(int64_t{numWords} + 1);
        words[numWords++] = static_cast<uint32_t>(carry);
    }
    trim();
}

// An exponent of 30 takes two multiplications by 5^13 and one by 5^4 = 625. The remaining power is
// at most 5^12 = 244140625, so it fits one word.
void BigInteger::multiplyByPowerOfFive(int32_t exponent)
{
    assert(exponent >= 0);
    for (; exponent >= kFivePowerPerWord; exponent -= kFivePowerPerWord)
        multiplyAdd(kFiveToThe13, 0);
    uint32_t rest = 1;
    for (int32_t i = 0; i < exponent; ++i)
        rest *= 5;
    multiplyAdd(rest, 0);
}

double BigInteger::toDouble() const
{
    const int32_t length = bitLength();
    if (length <= 64) {
        const uint64_t value = words[0] | (numWords > 1 ? uint64_t{words[1]} << kWordBits : 0);
        // Up to 53 bits convert exactly. Past this point at least one bit is dropped, so roundBit
        // is never negative.
        if (length <= kDoubleDigits)
            return static_cast<double>(value);
    }
    // The 53 bits from the highest set bit down form the mantissa, the next bit
    // rounds, and every bit below it is sticky.
    const int32_t dropped = length - kDoubleDigits;
    uint64_t mantissa = 0;
    for (int32_t bit = length - 1; bit >= dropped; --bit)
        mantissa = (mantissa << 1) | ((words[bit / kWordBits] >> (bit % kWordBits)) & 1u);
    const int32_t roundBit = dropped - 1;
    const bool round = (words[roundBit / kWordBits] >> (roundBit % kWordBits)) & 1u;
    bool sticky = false;
    const int32_t roundWord = roundBit / kWordBits;
    const int32_t bitsBelowInWord = roundBit % kWordBits;
    if (bitsBelowInWord && (words[roundWord] & ((1u << bitsBelowInWord) - 1)))
        sticky = true;
    for (int32_t i = 0; i < roundWord && !sticky; ++i)
        sticky = words[i] != 0;
    // A tie goes to the even mantissa: 2^53 + 1 drops a lone 1 bit from the even 2^52 and gives
    // 2^53, while 2^53 + 3 has the odd 2^52 + 1 and goes up to 2^53 + 4. A carry to 2^53 is still
    // exact as a double.
    if (round && (sticky || (mantissa & 1)))
        ++mantissa;
    // ldexp is exact here and overflows to infinity past the largest double.
    return std::ldexp(static_cast<double>(mantissa), dropped);
}

}  // namespace tolvane
