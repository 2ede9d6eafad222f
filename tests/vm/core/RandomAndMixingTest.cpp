// The integer mixer, power-of-two rounding and the fast random generator that
// the lookup cache and the player share, checked against independent
// restatements of their 32-bit definitions.
#include "vm/core/ElapsedClock.h"
#include "vm/core/IntegerMixing.h"
#include "vm/core/TRandomFast.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// mixInt32 restated in 64-bit arithmetic with explicit reduction to 32 bits
// after every operation.
int64_t toInt32(int64_t v) {
    v &= 0xFFFFFFFFLL;
    return v >= 0x80000000LL ? v - 0x100000000LL : v;
}

int64_t referenceMixStep(int64_t x) {
    const int64_t shifted = toInt32(x * 8192);
    const int64_t arithmeticShift = x >= 0 ? x / 2097152 : -((-x + 2097151) / 2097152);
    return toInt32(toInt32(x ^ shifted) - arithmeticShift);
}

int32_t referenceMix(int32_t value) {
    int64_t x = referenceMixStep(value);
    const int64_t inner = toInt32(toInt32(toInt32(x * x) * 15731) + 789221);
    x = toInt32(x + (toInt32(x * inner + 1376312589) & 0x7FFFFFFF));
    return static_cast<int32_t>(referenceMixStep(x));
}

TEST(IntegerMixing, MatchesThe32BitDefinition) {
    const int32_t inputs[] = {0, 1, -1, 2, 71, 12345, -12345, 0x7FFFFFFF, INT32_MIN, 0x48000000, 0x12345678, -0x5A5A5A5A};
    for (int32_t v : inputs) {
        EXPECT_EQ(mixInt32(v), referenceMix(v)) << v;
    }
    uint32_t x = 0x12345u;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1664525u + 1013904223u;
        EXPECT_EQ(mixInt32(static_cast<int32_t>(x)), referenceMix(static_cast<int32_t>(x)));
    }
}

TEST(IntegerMixing, NextPowerOfTwo) {
    struct Case {
        int n;
        int expected;
    };
    const Case cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1024, 1024}, {1025, 2048}, {1 << 30, 1 << 30},
                          {(1 << 30) + 1, 1 << 30}, {0x7FFFFFFF, 1 << 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(nextPowerOfTwo(c.n), c.expected) << c.n;
    }
}

// The generator's specified steps, written out independently: a Galois shift
// register with taps 0x48000000, each state scrambled after multiplying by 71.
TEST(TRandomFast, ProducesTheShiftRegisterSequence) {
    const uint32_t seeds[] = {1u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu, 4242u};
    for (uint32_t seed : seeds) {
        TRandomFast generator;
        generator.uValue = seed;
        generator.uXorMask = 0x48000000u;
        uint64_t state = seed;
        for (int i = 0; i < 1000; ++i) {
            state = (state % 2 == 1) ? ((state / 2) ^ 0x48000000u) : state / 2;
            const int32_t expected = referenceMix(static_cast<int32_t>(toInt32(static_cast<int64_t>(state) * 71))) & 0x7FFFFFFF;
            const int32_t got = generator.random();
            ASSERT_EQ(got, expected) << "seed " << seed << " step " << i;
            ASSERT_GE(got, 0);
        }
    }
}

uint64_t gFixedNanoseconds = 0;
uint64_t fixedSource() {
    return gFixedNanoseconds;
}

TEST(TRandomFast, SeedsFromTheElapsedClockWhenUnseeded) {
    ElapsedClock& clock = ElapsedClock::process();
    initElapsedClock();
    gFixedNanoseconds = (clock.startMicroseconds() + 777000) * 1000;
    clock.setSource(&fixedSource);

    TRandomFast generator;
    generator.seed();
    EXPECT_EQ(generator.uValue, 777u);
    EXPECT_EQ(generator.uXorMask, 0x48000000u);
    EXPECT_EQ(generator.uSequenceLength, 0x7FFFFFFFu);

    TRandomFast fresh;  // uValue 0: the first call seeds, then steps
    TRandomFast reference;
    reference.uValue = 777u;
    reference.uXorMask = 0x48000000u;
    EXPECT_EQ(fresh.random(), reference.random());
    EXPECT_EQ(fresh.uValue, reference.uValue);
    EXPECT_EQ(fresh.uSequenceLength, 0x7FFFFFFFu);

    clock.setSource(nullptr);
}

}  // namespace
