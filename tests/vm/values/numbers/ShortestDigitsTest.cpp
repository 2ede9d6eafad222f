// Shortest digits: the 128-bit path against the big-integer digit generator,
// the shortest length against std::to_chars, and printing then parsing back
// bit-exactly (ZINTH_ROUNDTRIP_COUNT sets how many random doubles; 100,000 by
// default).
#include "vm/values/numbers/DecimalDigitGenerator.h"
#include "vm/values/numbers/DoubleFormatting.h"
#include "vm/values/numbers/NumberParsing.h"
#include "vm/values/numbers/ShortestDigits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace tolvane {
namespace {

// Checks the shortest decimal digits of doubles from several independent sides. Both digit
// producers are brought into one form, a digit string and a decimal exponent, so that a plain
// equality compares them and a failure prints readably. Fixed edge values followed by seeded
// random ones feed the comparisons with the generator and with std::to_chars, while the round trip
// draws its own bit patterns. Two environment variables scale the longer runs.
struct Digits {
    std::string digits;
    int32_t decimalExponent;
    bool operator==(const Digits&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Digits& d)
{
    return out << "0." << d.digits << "e" << d.decimalExponent;
}

// The string takes its length from the returned count, so the buffer needs no terminator.
Digits fromShortest(double value)
{
    char buffer[kMaxShortestDigits];
    int32_t exponent = 0;
    const int32_t count = shortestDigits(value, buffer, exponent);
    return Digits{std::string(buffer, static_cast<size_t>(count)), exponent};
}

Digits fromGenerator(double value)
{
    DecimalDigitGenerator generator(value, false, 0);
    Digits result{"", generator.decimalExponent()};
    while (!generator.finished())
        result.digits.push_back(static_cast<char>('0' + generator.nextDigit()));
    return result;
}

// The width of 16 keeps leading zeros: 1.0 gives 3ff0000000000000.
std::string hexBits(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
    return text;
}

// Only an unset variable gives the fallback; text that is not a number reads as 0 through atoi.
int32_t envCount(const char* name, int32_t fallback)
{
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

// Random finite positive doubles, uniform over the bit patterns, after some
// that stress the edges: powers of two, subnormals, halves of integers.
std::vector<double> samples(int32_t count, uint64_t seed)
{
    std::vector<double> values;
    // 2^-1074 is the smallest subnormal and 2^1023 the largest finite power of two.
    for (int e = -1074; e <= 1023; e += 1)
        values.push_back(std::ldexp(1.0, e));
    for (uint64_t bits = 1; bits < 2000; bits += 7)
        values.push_back(std::bit_cast<double>(bits));
    const double specials[] = {DBL_MAX, DBL_MIN, 1e23, 9.5e22, 5e-324, 1125899906842624.25, 0.1, 1.0 / 3,
                               2.2250738585072009e-308, 123456789012345680000.0, 9007199254740993.0};
    values.insert(values.end(), std::begin(specials), std::end(specials));
    std::mt19937_64 random(seed);
    // The count is a total that includes the 2395 fixed values above: 30000 adds 27605 random
    // ones, and a count below 2395 still returns all the fixed ones.
    while (static_cast<int32_t>(values.size()) < count) {
        // The mask clears the sign bit; infinities, NaNs and zero are drawn again.
        const double value = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFull);
        if (std::isfinite(value) && value != 0)
            values.push_back(value);
    }
    return values;
}

TEST(ShortestDigits, DecimalExponentEstimateIsExactOverTheRange)
{
    // Negative exponents need a true floor: 2^-1 has the logarithm -0.301, which must give -1,
    // where truncation would give 0.
    for (int32_t e = -1100; e <= 1100; ++e)
        ASSERT_EQ(floorLog10OfPowerOfTwo(e), static_cast<int32_t>(std::floor(e * std::log10(2.0L)))) << e;
}

TEST(ShortestDigits, MatchTheBigIntegerGenerator)
{
    for (double value : samples(envCount("ZINTH_GENERATOR_COMPARE_COUNT", 30000), 11))
        ASSERT_EQ(fromShortest(value), fromGenerator(value)) << value << " bits " << hexBits(value);
}

TEST(ShortestDigits, TiesBetweenTheTwoCandidatesGoUp)
{
    // 2^50 + 0.25 lies exactly between ...624.2 and ...624.3, both of which read
    // back; the digit generator takes the upper one.
    EXPECT_EQ(fromShortest(1125899906842624.25), (Digits{"11258999068426243", 16}));
    EXPECT_EQ(formatDouble(1125899906842624.25, kFormatShortest, 17).view(), "1125899906842624.3");
}

TEST(ShortestDigits, AreAsShortAsStdToChars)
{
    for (double value : samples(20000, 5)) {
        if (value < DBL_MIN)
            continue;  // subnormal values get digits for a 53-bit mantissa here
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
        int32_t significant = 0;
        // Stopping at the 'e' keeps the exponent's digits out: 1.25e+10 counts 3. Only lengths are
        // compared, since two equally short digit strings can both read back.
        for (const char* p = text; p < result.ptr && *p != 'e'; ++p)
            significant += *p >= '0' && *p <= '9';
        ASSERT_EQ(static_cast<int32_t>(fromShortest(value).digits.size()), significant) << value;
    }
}

TEST(ShortestDigits, PrintedDoublesReadBackBitExactly)
{
    const int32_t count = envCount("ZINTH_ROUNDTRIP_COUNT", 100000);
    std::mt19937_64 random(20240611);
    int32_t tested = 0;
    while (tested < count) {
        // The sign bit stays here, so negative values are tested too.
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value))
            continue;
        // Counted after the finite check, so rejected draws don't shrink the run.
        ++tested;
        const DoubleText text = formatDouble(value, kFormatShortest, kMaxShortestDigits);
        double back = 0;
        ASSERT_TRUE(stringToDouble(CodeUnitView::latin1(text.view()), &back, true, true)) << text.view();
        // Comparing bits tells -0 from 0, which == on doubles would not.
        ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(value))
            << text.view() << " from bits " << hexBits(value);
    }
}

}  // namespace
}  // namespace tolvane
