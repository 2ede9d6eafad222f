// The fixture of the run-loop cases: the main loop on virtual time, checked
// to be left as it was found (no timer, source or perform behind).
#pragma once

#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"
#include "tests/host/HostClockScope.h"

#include <gtest/gtest.h>

class HostRunLoopTest : public testing::Test {
protected:
    static constexpr uint64_t kStart = 1'000'000'000;

    void TearDown() override {
        EXPECT_EQ(loop.timerCount(), 0u) << "a case left a timer behind";
        EXPECT_EQ(loop.sourceCount(), 0u) << "a case left a source behind";
        EXPECT_EQ(loop.pendingPerformCount(), 0u) << "a case left a perform behind";
    }

    uint64_t sinceStart() const { return host::Clock::now() - kStart; }

    HostVirtualClockScope clock{kStart};
    host::RunLoop& loop = host::RunLoop::main();
};

inline constexpr host::Nanoseconds kMs = host::kNanosecondsPerMillisecond;
