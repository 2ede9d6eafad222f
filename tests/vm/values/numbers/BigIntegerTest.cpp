// The big integer: arithmetic against 128-bit integers, division for one
// decimal digit, rounding to double, and the capacity guard.
#include "vm/values/numbers/BigInteger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tolvane {
namespace {

using u128 = unsigned __int128;

// Builds the value from two 64-bit halves: the upper half is shifted up by 64 and the lower half
// is added, all in place. For 2^64 + 5 the halves are 1 and 5. The helper itself relies on lshift
// and addOrSubtract accepting their result as an input.
BigInteger fromU128(u128 value)
{
    BigInteger result(static_cast<uint64_t>(value >> 64));
    BigInteger::lshift(result, 64, result);
    BigInteger::addOrSubtract(result, BigInteger(static_cast<uint64_t>(value)), true, result);
    return result;
}

// Words hold 32 bits each with the least significant first, so the loop starts at the top word.
// More than four words would push the upper bits out of the 128-bit result, and the expectation
// reports that without stopping the loop.
u128 toU128(const BigInteger& value)
{
    EXPECT_LE(value.numWords, 4);
    u128 result = 0;
    for (int32_t i = value.numWords - 1; i >= 0; --i)
        result = (result << 32) | value.words[i];
    return result;
}

// Zero is stored as one word equal to 0, so the top word is only required to be non-zero when
// there are several words.
void expectTrimmed(const BigInteger& value)
{
    EXPECT_GE(value.numWords, 1);
    if (value.numWords > 1) {
        EXPECT_NE(value.words[value.numWords - 1], 0u) << "leading zero words are trimmed";
    }
}

class BigIntegerRandom : public ::testing::Test {
protected:
    // The seed is fixed and each test gets a fresh fixture, so every run draws the same numbers.
    // An extra draw changes all values that come after it in that test.
    std::mt19937_64 random{20240611};
    // Values of 1 to 64 significant bits, so that word counts vary.
    uint64_t next()
    {
        // bits lies in 1 to 64, which keeps the shift below in 0 to 63; a shift by 64 would be
        // undefined. With bits = 3 the result is 0 to 7, so zero can come up as well.
        const int bits = 1 + static_cast<int>(random() % 64);
        return random() >> (64 - bits);
    }
};

TEST_F(BigIntegerRandom, ArithmeticMatches128BitIntegers)
{
    for (int i = 0; i < 20000; ++i) {
        const uint64_t a = next();
        const uint64_t b = next();
        BigInteger product;
        BigInteger::multiply(BigInteger(a), BigInteger(b), product);
        // One factor is widened first, as a 64-bit product would wrap around.
        ASSERT_EQ(toU128(product), u128{a} * b);
        expectTrimmed(product);

        BigInteger sum;
        // The shifted operand stays below 2^104, so the expected sum cannot overflow 128 bits.
        BigInteger::addOrSubtract(fromU128(u128{a} << 40), BigInteger(b), true, sum);
        ASSERT_EQ(toU128(sum), (u128{a} << 40) + b);

        BigInteger difference;
        BigInteger::addOrSubtract(BigInteger(a), BigInteger(b), false, difference);
        ASSERT_EQ(toU128(difference), a >= b ? a - b : b - a) << "the larger minus the smaller";
        expectTrimmed(difference);

        const int shift = static_cast<int>(random() % 64);
        BigInteger shifted;
        BigInteger::lshift(BigInteger(a), shift, shifted);
        ASSERT_EQ(toU128(shifted), u128{a} << shift);
        // The output still holds the left-shift result here, so old words must not survive in it.
        BigInteger::rshift(fromU128(u128{a} * b), shift, shifted);
        ASSERT_EQ(toU128(shifted), (u128{a} * b) >> shift);
        expectTrimmed(shifted);
    }
}

TEST(BigInteger, OperationsMayWriteIntoTheirInput)
{
    BigInteger value(0xFFFFFFFFFFFFFFFFull);
    // Both factors are also the destination, so no input word may be lost before its last use.
    BigInteger::multiply(value, value, value);
    EXPECT_EQ(toU128(value), u128{0xFFFFFFFFFFFFFFFFull} * 0xFFFFFFFFFFFFFFFFull);
    // The product has 128 bits; shifting by 3 needs a fifth word, which the shift back has to give
    // up again.
    BigInteger::lshift(value, 3, value);
    BigInteger::rshift(value, 3, value);
    BigInteger::addOrSubtract(value, value, false, value);
    EXPECT_TRUE(value.isZero());
    EXPECT_EQ(value.numWords, 1) << "zero keeps one word in use";
}

TEST(BigInteger, ShiftsAcrossManyWords)
{
    BigInteger value(1);
    BigInteger::lshift(value, 4000, value);
    EXPECT_EQ(value.bitLength(), 4001);
    // 4000 is 125 * 32, so the single set bit is the lowest one of word 125, and 126 words are in
    // use.
    EXPECT_EQ(value.numWords, 4000 / 32 + 1);
    BigInteger::rshift(value, 3999, value);
    EXPECT_EQ(toU128(value), u128{2});
    BigInteger::rshift(value, 2, value);
    EXPECT_TRUE(value.isZero()) << "all bits leave";
}

TEST(BigInteger, PowersOfTenAgreeWithRepeatedMultiplication)
{
    // Holds 10^n at the top of each pass, because the multiplication comes after the comparisons.
    BigInteger repeated(1);
    for (int32_t n = 0; n <= 400; ++n) {
        BigInteger power;
        power.setFromPowerOfTen(n);
        ASSERT_EQ(BigInteger::compare(power, repeated), 0) << "10^" << n;
        // 10^n is 5^n * 2^n, and 5^22 still fits the 53-bit mantissa while 5^23 does not. Beyond
        // 22 the double would no longer equal the power.
        if (n <= 22) {
            BigInteger fromDouble;
            fromDouble.setFromDouble(std::pow(10.0, n));
            ASSERT_EQ(BigInteger::compare(power, fromDouble), 0) << "the exact double 1e" << n;
        }
        repeated.multiplyAdd(10, 0);
    }
}

TEST(BigInteger, SetFromDoubleKeepsTheIntegralPart)
{
    struct Case {
        double value;
        u128 expected;
    };
    // The literal 9007199254740993 is 2^53 + 1, which no double holds; it becomes 2^53 before the
    // call. The last case spans bits 71 down to 30 and so fits a mantissa exactly.
    const Case cases[] = {
        {0.0, 0},
        {0.75, 0},
        {1.0, 1},
        {123.999, 123},
        {9007199254740993.0, 9007199254740992ull},
        {std::ldexp(1.0, 100), u128{1} << 100},
        {std::ldexp(3.0, 70) + std::ldexp(1.0, 30), (u128{3} << 70) + (u128{1} << 30)},
    };
    for (const Case& c : cases) {
        BigInteger value;
        value.setFromDouble(c.value);
        EXPECT_EQ(toU128(value), c.expected) << c.value;
    }
}

TEST_F(BigIntegerRandom, QuickDivModGivesOneDecimalDigit)
{
    for (int i = 0; i < 20000; ++i) {
        // next() can return 0, and setting the lowest bit keeps the divisor from being zero.
        BigInteger divisor(next() | 1);
        // Multi-word divisors, some with a small top word so that the first
        // estimate is far off.
        if (i % 3)
            BigInteger::lshift(divisor, static_cast<int>(random() % 200), divisor);
        // Every fifth pass replaces the divisor with a four-word one whose top word is 1, 2 or 3.
        if (i % 5 == 0) {
            BigInteger low(random());
            BigInteger::lshift(BigInteger(1 + random() % 3), 96, divisor);
            BigInteger::addOrSubtract(divisor, low, true, divisor);
        }
        const uint32_t quotient = static_cast<uint32_t>(random() % 10);
        BigInteger remainder;
        // A shift by at least one bit keeps the remainder below the divisor, so quotient and
        // remainder are known in advance. Divisor 77, quotient 7 and shift 2 give remainder 19 and
        // dividend 558.
        BigInteger::rshift(divisor, 1 + static_cast<int>(random() % 8), remainder);
        BigInteger dividend = divisor;
        dividend.multiplyAdd(quotient, 0);
        BigInteger::addOrSubtract(dividend, remainder, true, dividend);

        BigInteger gotRemainder;
        ASSERT_EQ(BigInteger::quickDivMod(dividend, divisor, gotRemainder), quotient);
        ASSERT_EQ(BigInteger::compare(gotRemainder, remainder), 0);
    }
}

TEST(BigInteger, QuickDivModOfEqualAndSmallerDividends)
{
    BigInteger remainder;
    // An equal dividend must give 1 with nothing left, not 0 with the divisor as remainder. A
    // smaller one gives 0 and comes back whole as the remainder.
    EXPECT_EQ(BigInteger::quickDivMod(BigInteger(77), BigInteger(77), remainder), 1u);
    EXPECT_TRUE(remainder.isZero());
    EXPECT_EQ(BigInteger::quickDivMod(BigInteger(76), BigInteger(77), remainder), 0u);
    EXPECT_EQ(toU128(remainder), u128{76});
}

TEST_F(BigIntegerRandom, ToDoubleRoundsLikeTheCompilersConversion)
{
    for (int i = 0; i < 50000; ++i) {
        u128 value = (u128{random()} << 64) | random();
        // The shift is at most 127, within the width of the type, and spreads the values over all
        // bit lengths.
        value >>= random() % 128;
        // Patterns with long runs of zeros below a set round bit.
        if (i % 4 == 0)
            value &= ~((u128{1} << (random() % 70)) - 1);
        ASSERT_EQ(fromU128(value).toDouble(), static_cast<double>(value));
    }
}

TEST(BigInteger, ToDoubleLooksAtEveryWordForTheStickyBit)
{
    // 2^200 + 2^147 + 1: the round bit (2^147) with an even mantissa is a tie
    // unless the bit five words further down counts.
    BigInteger value(1);
    BigInteger::lshift(value, 200, value);
    BigInteger roundBit(1);
    BigInteger::lshift(roundBit, 147, roundBit);
    BigInteger::addOrSubtract(value, roundBit, true, value);
    EXPECT_EQ(value.toDouble(), std::ldexp(1.0, 200)) << "an exact tie goes to even";
    // Neighbouring doubles at 2^200 are 2^148 apart. The added 1 puts the value just past the
    // midpoint, so the result moves up one full step.
    BigInteger::addOrSubtract(value, BigInteger(1), true, value);
    EXPECT_EQ(value.toDouble(), std::ldexp(1.0, 200) + std::ldexp(1.0, 148));
}

TEST(BigInteger, ToDoubleOverflowsToInfinity)
{
    BigInteger value(1);
    BigInteger::lshift(value, 1024, value);
    EXPECT_EQ(value.toDouble(), HUGE_VAL);
    // Just below 2^1024: rounds up past the largest double.
    BigInteger::addOrSubtract(value, BigInteger(1), false, value);
    // The value is now 1,024 one bits. Rounding them to 53 bits carries into bit 1024, which is
    // out of range; after the shift below the same carry ends at 2^1023, which is finite.
    EXPECT_EQ(value.toDouble(), HUGE_VAL);
    BigInteger::rshift(value, 1, value);
    EXPECT_EQ(value.toDouble(), std::ldexp(1.0, 1023));
}

using BigIntegerDeathTest = ::testing::Test;

TEST_F(BigIntegerDeathTest, ResultsBeyondTheCapacityStopInsteadOfOverwriting)
{
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, so the setup before each death statement is repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BigInteger one(1);
    EXPECT_DEATH(
        {
            BigInteger value;
            BigInteger::lshift(one, BigInteger::kMaxBits, value);
        },
        "capacity");
    // The operand itself fits with 71 words, but its square is 2^4480 and needs 141.
    EXPECT_DEATH(
        {
            BigInteger large;
            BigInteger::lshift(one, 70 * 32, large);
            BigInteger::multiply(large, large, large);
        },
        "capacity");
    BigInteger largest(1);
    // The highest bit that fits is kMaxBits - 1, one less than the shift that has to stop above.
    BigInteger::lshift(largest, BigInteger::kMaxBits - 1, largest);
    EXPECT_EQ(largest.numWords, BigInteger::kMaxWords) << "the full capacity is usable";
}

}  // namespace
}  // namespace tolvane
