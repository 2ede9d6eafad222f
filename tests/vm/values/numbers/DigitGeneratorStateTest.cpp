// The two double tests and the exponent fix-up of shortest-digit generation,
// in its double and big-integer forms.
#include "vm/values/numbers/DigitGeneratorState.h"
#include "vm/values/numbers/DoubleClassification.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace tolvane {
namespace {

// The cases below fill the fields by position, so the low half comes first. infinitySign is 1 or
// -1 for the infinities and 0 for everything else, NaN included.
struct WordsCase {
    uint32_t low;
    uint32_t high;
    bool isNaN;
    int32_t infinitySign;
};

class DoubleClassification : public ::testing::TestWithParam<WordsCase> {};

TEST_P(DoubleClassification, ReadsTheTwoHalves)
{
    const WordsCase& c = GetParam();
    EXPECT_EQ(doubleIsNaN(c.low, c.high), c.isNaN) << std::hex << c.high << ' ' << c.low;
    EXPECT_EQ(doubleInfinitySign(c.low, c.high), c.infinitySign) << std::hex << c.high << ' ' << c.low;
    // The same bits as a double agree with the library's classification.
    const double value = std::bit_cast<double>(uint64_t{c.high} << 32 | c.low);
    EXPECT_EQ(doubleIsNaN(c.low, c.high), std::isnan(value));
}

// With all exponent bits set, a zero fraction means infinity and any fraction bit means NaN. That
// bit may sit in the low half alone, as in {1, 0x7FF00000}, so testing the high half is not
// enough. 0x7FEFFFFF with a full low half is the largest finite double.
INSTANTIATE_TEST_SUITE_P(Patterns, DoubleClassification,
                         ::testing::Values(WordsCase{0, 0x7FF00000, false, 1}, WordsCase{0, 0xFFF00000, false, -1},
                                           WordsCase{0, 0x7FF80000, true, 0}, WordsCase{0, 0xFFF80000, true, 0},
                                           WordsCase{1, 0x7FF00000, true, 0}, WordsCase{1, 0xFFF00000, true, 0},
                                           WordsCase{0, 0x7FF00001, true, 0}, WordsCase{0, 0, false, 0},
                                           WordsCase{0, 0x80000000, false, 0}, WordsCase{0xFFFFFFFF, 0x7FEFFFFF, false, 0},
                                           WordsCase{0xFFFFFFFF, 0x7FFFFFFF, true, 0}));

// A state whose r + mPlus is below, equal to or above s by `difference`.
DigitGeneratorState stateWith(int64_t difference, bool fast, bool boundary)
{
    DigitGeneratorState state;
    state.fastEstimate = fast;
    state.boundary = boundary;
    const uint64_t s = uint64_t{1} << 40;
    const uint64_t r = s / 3;
    // A difference of -1 wraps to the largest 64-bit value, and the unsigned addition then takes
    // one away, so r + mPlus comes to exactly s + difference. All numbers stay near 2^40, well
    // within the 53 bits a double holds exactly, so both forms describe the same state.
    const uint64_t mPlus = s - r + static_cast<uint64_t>(difference);
    const uint64_t mMinus = 12345;
    state.rDouble = static_cast<double>(r);
    state.sDouble = static_cast<double>(s);
    state.mPlusDouble = static_cast<double>(mPlus);
    state.mMinusDouble = static_cast<double>(mMinus);
    state.r.setFromUint64(r);
    state.s.setFromUint64(s);
    state.mPlus.setFromUint64(mPlus);
    state.mMinus.setFromUint64(mMinus);
    // The form not in use holds something else, to show it is not read.
    if (fast) {
        state.r.setFromUint64(0);
        state.mPlus.setFromUint64(0);
    } else {
        state.rDouble = state.mPlusDouble = 0;
    }
    return state;
}

// The boundary flag only matters at difference 0: the sum equal to s raises the estimate when it
// is set and does not when it is clear.
struct FixupCase {
    int64_t difference;  // r + mPlus - s
    bool boundary;
    bool raised;
};

class DigitExponentFixup : public ::testing::TestWithParam<std::tuple<FixupCase, bool>> {};

TEST_P(DigitExponentFixup, RaisesTheEstimateOrScalesByTen)
{
    const auto& [c, fast] = GetParam();
    DigitGeneratorState state = stateWith(c.difference, fast, c.boundary);
    // The call changes the state in place, so the comparison needs a copy taken beforehand.
    const DigitGeneratorState before = state;
    const int32_t k = fixupDigitExponent(state, 7);
    EXPECT_EQ(k, c.raised ? 8 : 7);
    // Raising k from 7 to 8 already accounts for one factor of ten, so the numbers stay as they
    // are. Otherwise r, mPlus and mMinus are multiplied by ten while s keeps its value.
    const double factor = c.raised ? 1 : 10;
    if (fast) {
        EXPECT_EQ(state.rDouble, before.rDouble * factor);
        EXPECT_EQ(state.mPlusDouble, before.mPlusDouble * factor);
        EXPECT_EQ(state.mMinusDouble, before.mMinusDouble * factor);
        EXPECT_EQ(state.sDouble, before.sDouble);
    } else {
        // The scaled values stay below 2^53, so converting them to double loses nothing and
        // equality is exact.
        EXPECT_EQ(state.r.toDouble(), before.r.toDouble() * factor);
        EXPECT_EQ(state.mPlus.toDouble(), before.mPlus.toDouble() * factor);
        EXPECT_EQ(state.mMinus.toDouble(), before.mMinus.toDouble() * factor);
        EXPECT_EQ(BigInteger::compare(state.s, before.s), 0);
    }
}

// Each of the six cases runs in both the double and the big-integer form.
INSTANTIATE_TEST_SUITE_P(Cases, DigitExponentFixup,
                         ::testing::Combine(::testing::Values(FixupCase{0, true, true}, FixupCase{0, false, false},
                                                              FixupCase{1, false, true}, FixupCase{1, true, true},
                                                              FixupCase{-1, true, false}, FixupCase{-1, false, false}),
                                            ::testing::Bool()));

TEST(DigitExponentFixup, TimesTenAppendsACarryWord)
{
    DigitGeneratorState state;
    state.boundary = false;
    state.r.setFromUint64(0x20000000u);
    state.mPlus.setFromUint64(0x20000000u);
    state.mMinus.setFromUint64(1);
    // s is 2^100 while r + mPlus is only 2^30, so the estimate stands and the scaling by ten runs.
    // 0x20000000 * 10 is 0x140000000, which leaves 0x40000000 in the low word and carries 1 into a
    // new one.
    BigInteger::lshift(BigInteger(1), 100, state.s);
    EXPECT_EQ(fixupDigitExponent(state, -3), -3);
    EXPECT_EQ(state.r.numWords, 2);
    EXPECT_EQ(state.r.words[1], 1u);
    EXPECT_EQ(state.r.words[0], 0x40000000u);
    EXPECT_EQ(state.mMinus.numWords, 1);
    EXPECT_EQ(state.mMinus.words[0], 10u);
}

}  // namespace
}  // namespace tolvane
