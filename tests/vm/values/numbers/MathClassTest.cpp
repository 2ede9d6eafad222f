/*
 * Checks the Math class by calling its native methods directly: refused calls, rounding and power
 * edge cases, the random generator, and maximum and minimum. The fixture creates a new class
 * object for each test. Results are compared by their bits or sign bit where the sign of a zero
 * matters, because -0.0 == 0.0 holds. The random generator keeps its state in the class object's
 * seed, which some tests overwrite to get a known or an unseeded start. The last test switches the
 * compatibility flags and clears them again.
 */
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/vm/values/numbers/NumberClassesFixture.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/values/numbers/MathClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tolvane {
namespace {

using special_doubles::kNaN;
using special_doubles::kInf;

class MathClassTest : public NumberClassesFixture {
protected:
    void SetUp() override
    {
        NumberClassesFixture::SetUp();
        math = makeClass<MathClass>("Math");
    }
    // Drawing moves the generator of the given class forward, so a second call continues the
    // sequence instead of repeating it.
    static std::vector<double> firstValues(MathClass* cls, int count)
    {
        std::vector<double> values;
        for (int i = 0; i < count; ++i)
            values.push_back(cls->random());
        return values;
    }
    MathClass* math = nullptr;
};

TEST_F(MathClassTest, CallAndConstructAreRefused)
{
    // The first entry is null and is not part of the argument count: call gets the count 1 with
    // this two-entry array, and construct gets 0.
    Atom argv[] = {kNullObjectAtom, integerToAtom(1)};
    EXPECT_EQ(expectError([&] { math->call(1, argv); }, "TypeError", 1075), "Error #1075: Math is not a function.");
    EXPECT_EQ(expectError([&] { math->construct(0, argv); }, "TypeError", 1076),
              "Error #1076: Math is not a constructor.");
}

TEST_F(MathClassTest, AbsClearsTheSignBit)
{
    EXPECT_EQ(bitsOf(math->abs(-0.0)), bitsOf(0.0));
    EXPECT_EQ(math->abs(-kInf), kInf);
    EXPECT_EQ(math->abs(-2.5), 2.5);
    EXPECT_TRUE(std::isnan(math->abs(kNaN)));
    // Negating the NaN flips its sign bit, and isnan cannot see that bit, so bit 63 is checked on
    // its own.
    EXPECT_EQ(bitsOf(math->abs(-kNaN)) >> 63, 0u);
}

TEST_F(MathClassTest, RoundAddsAHalfThenFloors)
{
    struct Case {
        double x;
        double expected;
    };
    // 0.49999999999999994 + 0.5 is rounded to 1.0 in double arithmetic before the floor, hence 1
    // and not 0. -2.5 becomes -2 by the same steps. Negative zero turns into 0.5 and then into
    // positive zero.
    const Case cases[] = {
        {0.49999999999999994, 1.0}, {-0.5, 0.0}, {2.5, 3.0}, {-2.5, -2.0}, {-0.0, 0.0},
        {-0.4, 0.0},                {1.5, 2.0},  {-1.5, -1.0}, {kInf, kInf}, {-kInf, -kInf},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(math->round(c.x)), bitsOf(c.expected)) << c.x;
    EXPECT_TRUE(std::isnan(math->round(kNaN)));
}

TEST_F(MathClassTest, PowSpecialValues)
{
    struct Case {
        double x;
        double y;
        double expected;  // NaN: expects NaN
    };
    // 1 to an infinite power is NaN here, unlike the C library's pow, which gives 1. For a base of
    // negative infinity only an odd whole exponent keeps the sign: 3 gives -Infinity and -3 gives
    // -0, but 2.5 gives +Infinity.
    const Case cases[] = {
        {kNaN, 0.0, 1.0},      {kNaN, -0.0, 1.0},    {kNaN, kInf, kNaN}, {1.0, kInf, kNaN},
        {-kInf, 3.0, -kInf},   {-kInf, 2.5, kInf},   {-kInf, -2.0, 0.0}, {-8.0, 1.0 / 3, kNaN},
        {2.0, 10.0, 1024.0},   {-kInf, -3.0, -0.0},  {0.5, kInf, 0.0},
    };
    for (const Case& c : cases) {
        const double result = math->pow(c.x, c.y);
        // NaN has many bit patterns, so an expected NaN is tested as a class of values and not by
        // its bits.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result)) << c.x << " ** " << c.y;
        else
            EXPECT_EQ(bitsOf(result), bitsOf(c.expected)) << c.x << " ** " << c.y;
    }
}

TEST_F(MathClassTest, LibraryFunctions)
{
    EXPECT_EQ(math->sqrt(16.0), 4.0);
    EXPECT_TRUE(std::isnan(math->sqrt(-1.0)));
    EXPECT_EQ(math->floor(-1.5), -2.0);
    EXPECT_EQ(math->ceil(-1.5), -1.0);
    EXPECT_EQ(bitsOf(math->ceil(-0.5)), bitsOf(-0.0));
    EXPECT_EQ(math->atan2(1.0, 0.0), std::atan(kInf));
    EXPECT_EQ(math->log(1.0), 0.0);
    EXPECT_EQ(math->exp(0.0), 1.0);
    EXPECT_EQ(math->cos(0.0), 1.0);
    EXPECT_EQ(math->sin(0.0), 0.0);
    EXPECT_EQ(math->tan(0.0), 0.0);
    EXPECT_EQ(math->acos(1.0), 0.0);
    EXPECT_EQ(math->asin(0.0), 0.0);
    EXPECT_EQ(math->atan(0.0), 0.0);
}

TEST_F(MathClassTest, RandomFollowsTheShiftRegisterAndHash)
{
    // The first four values of two fixed states, worked out step by step
    // (shift, taps, multiply by 71, the two mixing rounds, 31 bits).
    struct Seeded {
        uint32_t state;
        double expected[4];
    };
    const Seeded seeds[] = {
        {1u, {1745237431.0, 762975995.0, 499981080.0, 1083712695.0}},
        {0x12345678u, {93162315.0, 1548191310.0, 645130308.0, 839827054.0}},
    };
    for (const Seeded& s : seeds) {
        // Only the register state is replaced; the mask set at creation stays and is needed for
        // the steps.
        math->seed.uValue = s.state;
        for (double t : s.expected)
            EXPECT_EQ(math->random(), t / 2147483648.0) << s.state;
    }
}

TEST_F(MathClassTest, CreationSeedsFromTheTimeOfDay)
{
    // A shift register at zero would stay at zero, so the time-based seed must not be 0.
    EXPECT_NE(math->seed.uValue, 0u);
    EXPECT_EQ(math->seed.uXorMask, 0x48000000u);
    EXPECT_EQ(math->seed.uSequenceLength, 0x7FFFFFFFu);

    // An unseeded generator seeds itself the same way.
    math->seed = TRandomFast{};
    const double value = math->random();
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
    EXPECT_EQ(math->seed.uXorMask, 0x48000000u);
}

TEST_F(MathClassTest, ClassesSeededInTheSameMillisecondGiveTheSameSequence)
{
    // Two creations almost always share their millisecond; retry when the
    // clock ticked in between.
    for (int attempt = 0; attempt < 100; ++attempt) {
        MathClass* first = makeClass<MathClass>("Math");
        MathClass* second = makeClass<MathClass>("Math");
        // Different seeds mean the clock moved on between the two creations, which says nothing
        // about the generator, so another pair is made. The first pair with equal seeds decides
        // the test.
        if (first->seed.uValue != second->seed.uValue)
            continue;
        EXPECT_EQ(firstValues(first, 16), firstValues(second, 16));
        return;
    }
    FAIL() << "no two classes were created in the same millisecond";
}

TEST_F(MathClassTest, RandomStaysInTheUnitInterval)
{
    for (int i = 0; i < 10000; ++i) {
        const double value = math->random();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
}

TEST_F(MathClassTest, MaxAndMinTakeTheSharedRulesWithRestValues)
{
    // The class members and the inline handler share one implementation:
    // the rest is converted in order and NaN stops the conversion.
    Atom rest[] = {core->doubleToAtom(7.5), core->doubleToAtom(-3.0)};
    EXPECT_EQ(math->max(1.0, 2.0, rest, 2), 7.5);
    EXPECT_EQ(math->min(1.0, 2.0, rest, 2), -3.0);
    EXPECT_EQ(math->max(-kInf, -kInf, nullptr, 0), -kInf);
    EXPECT_EQ(math->min(kInf, kInf, nullptr, 0), kInf);
    EXPECT_TRUE(std::isnan(math->max(1.0, kNaN, rest, 2)));
    // The two zeros compare equal, so the sign bit tells them apart: the maximum has to be +0 and
    // the minimum -0.
    const double maxZeros = math->max(-0.0, 0.0, nullptr, 0);
    const double minZeros = math->min(0.0, -0.0, nullptr, 0);
    EXPECT_TRUE(maxZeros == 0 && !std::signbit(maxZeros));
    EXPECT_TRUE(minZeros == 0 && std::signbit(minZeros));
}

TEST_F(MathClassTest, TwoArgumentFormsFollowTheSignedZeroFlag)
{
    struct Case {
        double x, y;
        bool signedZeros;
        double max, min;
    };
    const Case cases[] = {
        {0.0, -0.0, true, 0.0, -0.0},     // max keeps x (+0); min: x is not -0, so y (-0)
        {0.0, -0.0, false, -0.0, -0.0},   // without the flag the tie gives y
        {-0.0, 0.0, true, 0.0, -0.0},     // max: x is not +0, so y; min keeps x (-0)
        {-0.0, 0.0, false, 0.0, 0.0},
        {3.0, 2.0, false, 3.0, 2.0},
        {2.0, 3.0, true, 3.0, 2.0},
    };
    for (const Case& c : cases) {
        // Set again for every case, as neighbouring rows differ in the flag.
        setCompatibilityFlags(c.signedZeros ? static_cast<uint32_t>(kCompatSignedZeroMinMax) : 0u);
        const double mx = math->_max(c.x, c.y);
        const double mn = math->_min(c.x, c.y);
        EXPECT_EQ(mx, c.max) << c.x << ", " << c.y;
        // The equality check above accepts either zero, so the sign is compared separately.
        EXPECT_EQ(std::signbit(mx), std::signbit(c.max)) << "_max(" << c.x << ", " << c.y << ") flag " << c.signedZeros;
        EXPECT_EQ(mn, c.min) << c.x << ", " << c.y;
        EXPECT_EQ(std::signbit(mn), std::signbit(c.min)) << "_min(" << c.x << ", " << c.y << ") flag " << c.signedZeros;
    }
    // Leaves the flags clear for what follows; the NaN checks below run without the signed-zero
    // rule, with NaN once as the first and once as the second argument.
    setCompatibilityFlags(0);
    EXPECT_TRUE(std::isnan(math->_max(kNaN, 1.0)));
    EXPECT_TRUE(std::isnan(math->_min(1.0, kNaN)));
}

}  // namespace
}  // namespace tolvane
