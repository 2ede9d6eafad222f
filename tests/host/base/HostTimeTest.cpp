/*
 * Checks that host time is the process clock in nanoseconds, in virtual and in real mode. With a
 * timebase of 1/1, converting ticks must leave them unchanged.
 */
#include "host/base/HostTime.h"

#include "host/base/Clock.h"
#include "tests/host/HostClockScope.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(HostTime, TicksAreNanosecondsOfTheProcessClockThroughATimebaseOfOne) {
    const host::HostTimebase timebase = host::hostTimebase();
    EXPECT_EQ(timebase.numerator, 1u);
    EXPECT_EQ(timebase.denominator, 1u);
    // The conversion keeps every tick count, the largest ones too (a
    // multiplication done first would wrap them).
    const uint64_t ticks[] = {0, 1, 999'999'999, 50'400'000'000'000ull, UINT64_MAX / 2, UINT64_MAX};
    for (uint64_t t : ticks)
        EXPECT_EQ(host::hostTimeToNanoseconds(t), t) << t;
}

TEST(HostTime, AbsoluteTimeFollowsTheVirtualClockAndTheRealOneAfterwards) {
    {
        // The inner block ends the virtual time before the real readings below.
        HostVirtualClockScope scope(7'000'000'000);
        EXPECT_EQ(host::absoluteTime(), 7'000'000'000u);
        // 14 hours are 50,400 s; the LL keeps the product in 64 bits, as it would overflow an int.
        host::Clock::advance(14LL * 3600 * 1'000'000'000);
        EXPECT_EQ(host::hostTimeToNanoseconds(host::absoluteTime()), 7'000'000'000u + 50'400'000'000'000u);
    }
    const uint64_t first = host::absoluteTime();
    const uint64_t second = host::absoluteTime();
    EXPECT_LE(first, second) << "monotonic";
    // The readings are taken moments apart, so they may differ, but by at most one second.
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(host::Clock::realNanoseconds()), 1e9);
}

}  // namespace
