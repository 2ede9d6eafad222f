// Correct rounding of decimal texts: the 128-bit powers of ten checked with
// big integers, halfway points and their neighbours, 2,000-digit texts, and
// random texts against strtod (which rounds correctly on this system).
#include "tests/vm/values/TextUnits.h"

#include "vm/values/numbers/BigInteger.h"
#include "vm/values/numbers/NumberParsing.h"
#include "vm/values/numbers/PowersOfTen.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace tolvane {
namespace {

double parse(const std::string& text)
{
    double value = std::nan("");
    EXPECT_TRUE(stringToDouble(CodeUnitView::latin1(text), &value, true, true)) << text.substr(0, 80);
    return value;
}

double oracle(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

uint64_t bitsOf(double value)
{
    return std::bit_cast<uint64_t>(value);
}

// The exact decimal expansion of a long double (glibc prints it exactly),
// without trailing zeros of the fraction.
std::string exactText(long double value)
{
    std::vector<char> buffer(1400);
    std::snprintf(buffer.data(), buffer.size(), "%.1250Le", value);
    std::string text(buffer.data());
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    while (mantissa.back() == '0')
        mantissa.pop_back();
    if (mantissa.back() == '.')
        mantissa.pop_back();
    return mantissa + text.substr(e);
}

// The same value written with its digits moved to "0.<digits>e<exponent>" and
// padded with zeros to totalDigits, then a last digit.
std::string padded(const std::string& scientific, size_t totalDigits, char last)
{
    const size_t e = scientific.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i) {
        if (scientific[i] != '.')
            digits.push_back(scientific[i]);
    }
    const int exponent = std::atoi(scientific.c_str() + e + 1) + 1;
    digits.resize(totalDigits - 1, '0');
    digits.push_back(last);
    return "0." + digits + "e" + std::to_string(exponent);
}

BigInteger fromWords(uint64_t hi, uint64_t lo)
{
    BigInteger value(hi);
    BigInteger::lshift(value, 64, value);
    BigInteger::addOrSubtract(value, BigInteger(lo), true, value);
    return value;
}

TEST(PowersOfTen128, BracketTheExactPowersOfTen)
{
    for (int32_t q = kMinPower128; q <= kMaxPower128; ++q) {
        const PowerOfTen128& power = powerOfTen128(q);
        ASSERT_TRUE(power.hi >> 63) << "normalised, 10^" << q;
        BigInteger low = fromWords(power.hi, power.lo);
        BigInteger high = low;
        BigInteger::addOrSubtract(high, BigInteger(1), true, high);
        // Compare low * 2^e <= 10^q < high * 2^e with integers only.
        BigInteger exact;
        exact.setFromPowerOfTen(q >= 0 ? q : -q);
        int32_t e = power.binaryExponent;
        if (q >= 0) {
            if (e >= 0) {
                BigInteger::lshift(low, e, low);
                BigInteger::lshift(high, e, high);
            } else {
                BigInteger::lshift(exact, -e, exact);
            }
            const int32_t order = BigInteger::compare(low, exact);
            ASSERT_LE(order, 0) << "10^" << q;
            ASSERT_LT(BigInteger::compare(exact, high), 0) << "10^" << q;
            ASSERT_EQ(order == 0, q <= kMaxExactPower128) << "exact exactly up to 10^" << kMaxExactPower128;
        } else {
            // low * 2^e <= 10^-n  <=>  low * 10^n <= 2^-e.
            ASSERT_LT(e, 0);
            BigInteger::multiply(low, exact, low);
            BigInteger::multiply(high, exact, high);
            BigInteger two(1);
            BigInteger::lshift(two, -e, two);
            ASSERT_LT(BigInteger::compare(low, two), 0) << "10^" << q;
            ASSERT_LT(BigInteger::compare(two, high), 0) << "10^" << q;
        }
    }
}

// A double, the next one up and the point halfway between them (which a long
// double holds exactly).
struct Neighbours {
    double down;
    double up;
    double even;  // the one with the even mantissa, where a tie goes
    long double middle;

    explicit Neighbours(double d)
        : down(d)
        , up(std::nextafter(d, HUGE_VAL))
        , even((bitsOf(d) & 1) == 0 ? d : up)
        , middle((static_cast<long double>(d) + (std::isinf(up) ? std::ldexp(1.0L, 1024) : up)) / 2)
    {
    }
};

class HalfwayPoints : public ::testing::Test {
protected:
    std::mt19937_64 random{4242};

    // Doubles over the whole range, subnormal ones and the largest included.
    std::vector<double> samples(int count)
    {
        std::vector<double> values = {DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_TRUE_MIN, DBL_MAX, 1.0, 0.5, 1e23, 9007199254740992.0};
        while (static_cast<int>(values.size()) < count) {
            const double value = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFull);
            if (std::isfinite(value) && value != 0)
                values.push_back(value);
        }
        return values;
    }
};

TEST_F(HalfwayPoints, TiesGoToEvenAndNeighboursToTheNearer)
{
    for (double d : samples(3000)) {
        const Neighbours n(d);
        const std::string exact = exactText(n.middle);
        ASSERT_EQ(bitsOf(parse(exact)), bitsOf(n.even)) << exact;
        ASSERT_EQ(bitsOf(parse(exact)), bitsOf(oracle(exact))) << exact;
        const std::string below = exactText(std::nextafter(n.middle, 0.0L));
        ASSERT_EQ(bitsOf(parse(below)), bitsOf(n.down)) << below;
        const std::string above = exactText(std::nextafter(n.middle, HUGE_VALL));
        ASSERT_EQ(bitsOf(parse(above)), bitsOf(n.up)) << above;
    }
}

TEST_F(HalfwayPoints, TwoThousandDigitTextsRoundOnTheirLastDigit)
{
    // The exact halfway point, padded with zeros to 2,000 digits: the last
    // digit alone decides (it lies far beyond the digits kept exactly).
    for (double d : samples(400)) {
        const Neighbours n(d);
        const std::string exact = exactText(n.middle);
        const std::string tie = padded(exact, 2000, '0');
        const std::string above = padded(exact, 2000, '1');
        ASSERT_EQ(bitsOf(parse(tie)), bitsOf(n.even)) << exact;
        ASSERT_EQ(bitsOf(parse(above)), bitsOf(n.up)) << exact;
        ASSERT_EQ(bitsOf(parse(above)), bitsOf(oracle(above))) << exact;
        // Below the point, with a last digit that a cut at the kept digits
        // would lose.
        const std::string below = padded(exactText(std::nextafter(n.middle, 0.0L)), 2000, '9');
        ASSERT_EQ(bitsOf(parse(below)), bitsOf(n.down)) << below.substr(0, 60);
    }
}

TEST(LongTexts, RandomTwoThousandDigitTextsMatchStrtodInBothWidths)
{
    std::mt19937_64 random(99);
    for (int i = 0; i < 300; ++i) {
        std::string text = std::to_string(1 + random() % 9) + ".";
        for (int k = 0; k < 1999; ++k)
            text.push_back(static_cast<char>('0' + random() % 10));
        text += "e" + std::to_string(static_cast<int>(random() % 660) - 330);
        const double expected = oracle(text);
        ASSERT_EQ(bitsOf(parse(text)), bitsOf(expected)) << text.substr(0, 40);
        const std::vector<uint16_t> wide = testing::widen(text);
        double value = 0;
        ASSERT_TRUE(stringToDouble(testing::view(wide), &value, true, true));
        ASSERT_EQ(bitsOf(value), bitsOf(expected));
    }
}

TEST(LongTexts, LeadingAndTrailingZerosDoNotCount)
{
    const std::string zeros(3000, '0');
    EXPECT_EQ(parse(zeros + "1.5" + zeros), 1.5);
    EXPECT_EQ(parse("0." + zeros + "15e3001"), 1.5);
    EXPECT_EQ(parse(zeros), 0.0);
    EXPECT_EQ(parse("1" + zeros + "e-3000"), 1.0);
    EXPECT_EQ(parse("1" + zeros + "e-3001"), 0.1);
}

TEST(RandomTexts, MatchStrtodAcrossTheWholeRange)
{
    std::mt19937_64 random(7);
    char text[64];
    for (int i = 0; i < 300000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 25);
        std::string mantissa;
        for (int k = 0; k < digits; ++k)
            mantissa.push_back(static_cast<char>('0' + random() % 10));
        const int exponent = static_cast<int>(random() % 700) - 350;
        std::snprintf(text, sizeof text, "%s.%se%d", mantissa.substr(0, 1).c_str(), mantissa.substr(1).c_str(), exponent);
        ASSERT_EQ(bitsOf(parse(text)), bitsOf(oracle(text))) << text;
    }
}

}  // namespace
}  // namespace tolvane
