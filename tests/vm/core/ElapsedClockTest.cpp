// The elapsed clock: start, wrap-around and the wrap-safe comparisons, with
// an injected time source so that days pass in a moment.
#include "vm/core/ElapsedClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

uint64_t gFakeNanoseconds = 0;
uint64_t fakeSource() {
    return gFakeNanoseconds;
}

constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kPeriodMs = uint64_t{1} << 31;

class ElapsedClockTest : public ::testing::Test {
protected:
    void SetUp() override { gFakeNanoseconds = 0; }
    ElapsedClock clock{&fakeSource};
};

TEST_F(ElapsedClockTest, CountsFromTheSourceOriginUntilInitialised) {
    gFakeNanoseconds = 5000 * kNsPerMs + 123456;
    EXPECT_EQ(clock.microseconds(), 5000123u);
    EXPECT_EQ(clock.elapsedMilliseconds(), 5000);
    clock.init();
    EXPECT_EQ(clock.startMicroseconds(), 5000123u);
    EXPECT_EQ(clock.elapsedMilliseconds(), 0);
    gFakeNanoseconds += 250 * kNsPerMs;
    EXPECT_EQ(clock.elapsedMilliseconds(), 250);
}

TEST_F(ElapsedClockTest, SecondInitDoesNotMoveTheStart) {
    gFakeNanoseconds = 7 * kNsPerMs;
    clock.init();
    gFakeNanoseconds = 90 * kNsPerMs;
    clock.init();
    EXPECT_EQ(clock.startMicroseconds(), 7000u);
    EXPECT_EQ(clock.elapsedMilliseconds(), 83);
}

TEST_F(ElapsedClockTest, RoundsToTheNearestMillisecond) {
    struct Case {
        uint64_t microseconds;
        int expected;
    };
    // 0.5 ms ties go to the even neighbour, as the default rounding mode does.
    const Case cases[] = {{0, 0}, {499, 0}, {501, 1}, {1499, 1}, {1501, 2}, {2500, 2}, {3500, 4}};
    for (const Case& c : cases) {
        gFakeNanoseconds = c.microseconds * 1000;
        EXPECT_EQ(clock.elapsedMilliseconds(), c.expected) << c.microseconds << " us";
    }
}

TEST_F(ElapsedClockTest, WrapsToZeroAfterTwoToTheThirtyOneMilliseconds) {
    struct Case {
        uint64_t microseconds;
        int expected;
    };
    const uint64_t periodUs = kPeriodMs * 1000;
    const Case cases[] = {
        {periodUs - 1000, static_cast<int>(kPeriodMs - 1)},
        // Within half a millisecond of the period the reading is the wrap
        // itself: 0, never 2^31 converted to a negative int.
        {periodUs - 400, 0},
        {periodUs, 0},
        {periodUs + 1000, 1},
        {3 * periodUs + 42000, 42},
    };
    for (const Case& c : cases) {
        gFakeNanoseconds = c.microseconds * 1000;
        const int ms = clock.elapsedMilliseconds();
        EXPECT_EQ(ms, c.expected) << c.microseconds << " us";
        EXPECT_GE(ms, 0);
    }
}

TEST_F(ElapsedClockTest, MicrosecondsKeepFullPrecisionOverLongRuns) {
    // A truncated tick ratio or a pass through double would drop microseconds
    // after months of uptime; the 64-bit count keeps them.
    const uint64_t yearNs = uint64_t{365} * 24 * 3600 * 1000000000ull;
    gFakeNanoseconds = 300 * yearNs + 1999;
    EXPECT_EQ(clock.microseconds(), gFakeNanoseconds / 1000);
}

TEST(ElapsedTimeComparison, DifferencesAcrossTheWrap) {
    struct Case {
        int earlier;
        int later;
        int expected;
    };
    const int last = static_cast<int>(kPeriodMs - 1);
    const Case cases[] = {
        {0, 0, 0},
        {100, 350, 250},
        {last, 0, 1},
        {last - 9, 20, 30},
        {2000000000, 100000000, static_cast<int>(kPeriodMs - 2000000000 + 100000000)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elapsedMillisecondsBetween(c.earlier, c.later), c.expected) << c.earlier << " -> " << c.later;
    }
}

TEST(ElapsedTimeComparison, DeadlinesAndTimeoutsAcrossTheWrap) {
    const int last = static_cast<int>(kPeriodMs - 1);
    const int deadline = elapsedDeadlineAfter(last - 10, 50);
    EXPECT_EQ(deadline, 39);
    struct Case {
        int now;
        bool reached;
    };
    // A raw comparison (now >= deadline) would call the deadline reached
    // long before the wrap; the wrap-safe one does not.
    const Case cases[] = {{last - 10, false}, {last, false}, {0, false}, {38, false}, {39, true}, {500, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(elapsedDeadlineReached(c.now, deadline), c.reached) << "now " << c.now;
    }
    EXPECT_FALSE(elapsedTimeoutExpired(last - 5, 3, 20));
    EXPECT_TRUE(elapsedTimeoutExpired(last - 5, 14, 20));
}

TEST(ElapsedTimeComparison, InjectedWrapSeenThroughTheClock) {
    // Readings taken either side of a simulated wrap: the raw difference is
    // hugely negative, the wrap-safe difference is the time that passed.
    gFakeNanoseconds = (kPeriodMs - 30) * kNsPerMs;
    ElapsedClock clock{&fakeSource};
    const int before = clock.elapsedMilliseconds();
    gFakeNanoseconds += 75 * kNsPerMs;
    const int after = clock.elapsedMilliseconds();
    EXPECT_LT(after, before);
    EXPECT_EQ(elapsedMillisecondsBetween(before, after), 75);
    EXPECT_TRUE(elapsedTimeoutExpired(before, after, 75));
    EXPECT_FALSE(elapsedTimeoutExpired(before, after, 76));
}

uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

TEST(ElapsedClockProcess, FollowsTheMonotonicClock) {
    ElapsedClock& clock = ElapsedClock::process();
    const bool startedBefore = clock.startMicroseconds() != 0;
    const uint64_t before = monotonicMicroseconds();
    const uint64_t reading = getMicroseconds();
    initElapsedClock();
    const uint64_t after = monotonicMicroseconds();
    EXPECT_GE(reading, before);
    EXPECT_LE(reading, after);
    if (startedBefore) {
        EXPECT_LE(clock.startMicroseconds(), before);
    } else {
        EXPECT_GE(clock.startMicroseconds(), before);
        EXPECT_LE(clock.startMicroseconds(), after);
    }
    EXPECT_LT(getElapsedMilliseconds(), 60 * 60 * 1000);  // started in this process
}

TEST(ElapsedClockProcess, SourceCanBeInjectedAndRestored) {
    ElapsedClock& clock = ElapsedClock::process();
    initElapsedClock();
    const uint64_t start = clock.startMicroseconds();
    gFakeNanoseconds = (start + 1234567) * 1000;
    clock.setSource(&fakeSource);
    EXPECT_EQ(getElapsedMilliseconds(), 1235);
    clock.setSource(nullptr);
    EXPECT_NE(getMicroseconds(), start + 1234567);
}

// The coarse reading: an injected source is read exactly as the fine
// reading does; the system's coarse clock never runs ahead of the fine one
// and lags it by less than a second.
TEST(ElapsedClockProcess, TheCoarseReadingFollowsTheSameClock) {
    ElapsedClock& clock = ElapsedClock::process();
    initElapsedClock();
    const uint64_t start = clock.startMicroseconds();
    clock.setSource(&fakeSource);
    for (const uint64_t us : {uint64_t{0}, uint64_t{1499}, uint64_t{1501}, uint64_t{86400000000}}) {
        gFakeNanoseconds = (start + us) * 1000;
        EXPECT_EQ(getCoarseElapsedMilliseconds(), getElapsedMilliseconds()) << us << " us";
    }
    gFakeNanoseconds = start * 1000 - 5000;
    EXPECT_EQ(getCoarseElapsedMilliseconds(), 0) << "a reading before the start";
    clock.setSource(nullptr);
    const int coarse = getCoarseElapsedMilliseconds();
    const int fine = getElapsedMilliseconds();
    EXPECT_LT(elapsedMillisecondsBetween(coarse, fine), 1000);
}

// Coarse readings of the system clock taken within one scheduler tick by
// clocks with different starts, and by one clock before and after its
// start is fixed: each reading is its own clock's, as the fine reading
// shows (the system has run for more than a second since it started, so
// a reading against the wrong start is far off).
TEST(ElapsedClockProcess, CoarseReadingsWithinOneTickBelongToTheirOwnClock) {
    ElapsedClock fromBoot;
    ElapsedClock fromNow;
    fromNow.init();
    ElapsedClock later;
    ASSERT_GT(fromBoot.elapsedMilliseconds(), 1000) << "needs a system up for more than a second";
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ElapsedClock* clocks[] = {&fromBoot, &fromNow, &later, &fromNow, &fromBoot};
        for (ElapsedClock* clock : clocks) {
            const int coarse = clock->coarseElapsedMilliseconds();
            const int fine = clock->elapsedMilliseconds();
            EXPECT_LT(elapsedMillisecondsBetween(coarse, fine), 1000);
        }
        if (round == 25)
            later.init();
    }
    EXPECT_LT(later.coarseElapsedMilliseconds(), 1000) << "the start fixed by init counts";
}

}  // namespace
