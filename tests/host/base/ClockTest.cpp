/*
 * Checks the host clock's arithmetic and its two modes: virtual time, which moves only when a test
 * advances it, and real time, which ignores advancing. The mode and the virtual reading are shared
 * by the whole process, so tests on virtual time hold a HostVirtualClockScope, whose destructor
 * returns the clock to real time. The last test feeds the same reading function to the player's
 * elapsed clock.
 */
#include "host/base/Clock.h"

#include "tests/host/HostClockScope.h"
#include "vm/core/ElapsedClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

using host::Clock;
using host::Nanoseconds;

struct SecondsCase {
    const char* name;
    double seconds;
    Nanoseconds expected;
};

// Input without a usable duration (negative or not a number) becomes 0, and input too large
// becomes kForever. A 24th of a second is 41,666,666.67 ns, so it rounds up to 41,666,667.
TEST(HostClock, SecondsBecomeNanosecondsRoundedToTheNearest) {
    const SecondsCase cases[] = {
        {"rotation timer", 0.00025, 250'000},
        {"network timer", 0.25, 250'000'000},
        {"frame of 24 fps", 1.0 / 24.0, 41'666'667},
        {"below half a nanosecond", 4e-10, 0},
        {"above half a nanosecond", 6e-10, 1},
        {"zero", 0.0, 0},
        {"negative", -1.0, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
        {"beyond the range", 1e300, host::kForever},
        {"infinity", std::numeric_limits<double>::infinity(), host::kForever},
    };
    for (const SecondsCase& c : cases) {
        EXPECT_EQ(host::secondsToNanoseconds(c.seconds), c.expected) << c.name;
    }
    EXPECT_DOUBLE_EQ(host::nanosecondsToSeconds(250'000'000), 0.25);
}

TEST(HostClock, AddingSaturatesInsteadOfWrapping) {
    EXPECT_EQ(host::addSaturating(10, 5), 15u);
    EXPECT_EQ(host::addSaturating(10, -20), 0u);
    EXPECT_EQ(host::addSaturating(static_cast<uint64_t>(host::kForever) - 1, 10), static_cast<uint64_t>(host::kForever));
    // A start already beyond kForever is brought down to it as well.
    EXPECT_EQ(host::addSaturating(UINT64_MAX, 1), static_cast<uint64_t>(host::kForever));
    // The minimum has no positive counterpart in its signed type, so subtracting by negating it
    // would overflow.
    EXPECT_EQ(host::addSaturating(5, std::numeric_limits<Nanoseconds>::min()), 0u);
}

TEST(HostClock, VirtualTimeStandsStillUntilAdvancedAndNeverGoesBack) {
    HostVirtualClockScope scope(5'000);
    EXPECT_TRUE(Clock::isVirtual());
    EXPECT_EQ(Clock::now(), 5'000u);
    // The real sleep shows that virtual time does not follow the wall clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(Clock::now(), 5'000u);
    Clock::advance(250);
    EXPECT_EQ(Clock::now(), 5'250u);
    // Neither a negative step nor an earlier target moves the clock, so it still reads 5,250
    // below.
    Clock::advance(-100);
    Clock::advanceTo(1'000);
    EXPECT_EQ(Clock::now(), 5'250u);
    Clock::advanceTo(9'000);
    EXPECT_EQ(Clock::now(), 9'000u);
}

TEST(HostClock, RealTimeMovesAndIgnoresAdvancing) {
    Clock::useRealTime();
    EXPECT_FALSE(Clock::isVirtual());
    const uint64_t before = Clock::now();
    // Had this hour been added, the difference would break the upper bound below.
    Clock::advance(host::kNanosecondsPerSecond * 3600);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const uint64_t after = Clock::now();
    EXPECT_GE(after - before, 2'000'000u);
    EXPECT_LT(after - before, 3600u * host::kNanosecondsPerSecond);
}

TEST(HostClock, AdvancesFromSeveralThreadsAreAllKept) {
    HostVirtualClockScope scope(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 10'000; ++i) {
                Clock::advance(3);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // An update lost between threads would leave the sum short of 120,000.
    EXPECT_EQ(Clock::now(), 4u * 10'000u * 3u);
}

// The player's elapsed clock takes the host clock's reading function as its
// source, so the shell's timers and the player's milliseconds read one time.
TEST(HostClock, ThePlayersElapsedClockReadsTheSameTime) {
    HostVirtualClockScope scope(7 * host::kNanosecondsPerSecond);
    ElapsedClock clock(&Clock::now);
    // init() sets the zero of the elapsed milliseconds. microseconds() still counts from the host
    // clock's own zero: 7 s + 1.5 s = 8,500,000.
    clock.init();
    EXPECT_EQ(clock.elapsedMilliseconds(), 0);
    Clock::advance(1'500 * host::kNanosecondsPerMillisecond);
    EXPECT_EQ(clock.elapsedMilliseconds(), 1'500);
    EXPECT_EQ(clock.microseconds(), 8'500'000u);
    Clock::advance(250 * host::kNanosecondsPerMillisecond);
    EXPECT_EQ(clock.elapsedMilliseconds(), 1'750);
}

}  // namespace
