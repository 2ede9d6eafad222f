// The front end looks at the free memory once a second of its clock and
// raises the application's memory warning when it falls low: three seconds
// of a headless run at 60 frames a second, the free memory falling after
// the second reading, give one warning, heard by the delegate in the tick
// of the third reading.
#include "host/frontend/Frontend.h"
#include "host/ui/MemoryPressure.h"
#include "tests/host/frontend/FrontendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace host {
namespace {

TEST(HostFrontendMemoryPressure, LowFreeMemoryWarnsTheApplicationOnce)
{
    FrontendOptions options = hosttest::demoOptions(180);
    options.framesPerSecond = 60;
    std::vector<int64_t> readAtTicks;
    std::vector<size_t> memoryCallsAtTick;
    int64_t tickNow = 0;
    hostapp::DemoDelegate delegate;
    options.onTick = [&](Frontend&, int64_t tick) { tickNow = tick; };
    options.onFrame = [&](Frontend&, int64_t) {
        memoryCallsAtTick.push_back(
            static_cast<size_t>(std::count(delegate.calls().begin(), delegate.calls().end(), "memory")));
    };
    const auto frontend = Frontend::create(options);
    frontend->memoryPressure().setThreshold(64u << 20);
    frontend->memoryPressure().setReader([&](uint64_t* bytes) {
        readAtTicks.push_back(tickNow);
        *bytes = readAtTicks.size() <= 2 ? uint64_t{512} << 20 : uint64_t{8} << 20;
        return true;
    });
    ASSERT_EQ(0, frontend->run(delegate)) << (frontend->problems().empty() ? "" : frontend->problems().back());
    ASSERT_EQ(readAtTicks.size(), 3u) << "once a second of the run's clock";
    EXPECT_EQ(readAtTicks[0], 0);
    EXPECT_NEAR(static_cast<double>(readAtTicks[1]), 60, 1);
    EXPECT_NEAR(static_cast<double>(readAtTicks[2]), 120, 1);
    EXPECT_EQ(frontend->memoryPressure().warnings(), 1u);
    ASSERT_EQ(memoryCallsAtTick.size(), 180u);
    const auto warnedAt = static_cast<int64_t>(
        std::find(memoryCallsAtTick.begin(), memoryCallsAtTick.end(), 1u) - memoryCallsAtTick.begin());
    EXPECT_EQ(warnedAt, readAtTicks[2]);
    EXPECT_EQ(memoryCallsAtTick.back(), 1u);
}

}  // namespace
}  // namespace host
