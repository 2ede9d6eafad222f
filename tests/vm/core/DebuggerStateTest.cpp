// The debugger's record of a core and the platform helpers of the core.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/PlatformHelpers.h"

#include <cstdlib>

namespace tolvane {
namespace {

// Checks what a debugger holds straight after construction, then the platform helpers for time and
// environment variables. RecordDebugger answers false from filterException and otherwise adds
// nothing, so the values read in the test come from Debugger itself. The helper tests need no core
// and therefore use no fixture.
class RecordDebugger final : public Debugger {
public:
    RecordDebugger(AvmCore* core, int32_t mode) : Debugger(core, mode) {}
    bool filterException(Exception*, bool) override { return false; }
};

class DebuggerStateTest : public AvmCoreTest {};

TEST_F(DebuggerStateTest, ANewDebuggerHasNoPositionAndEmptyTables)
{
    // The clock is read on both sides of the construction to bound the start time. Equal readings
    // must pass, because all three can fall in one millisecond.
    const int64_t before = getTimeMilliseconds();
    RecordDebugger debugger(core, 3);
    const int64_t after = getTimeMilliseconds();
    EXPECT_EQ(debugger.core(), core);
    EXPECT_EQ(debugger.mode(), 3);
    EXPECT_GE(debugger.startTime(), before);
    EXPECT_LE(debugger.startTime(), after);
    EXPECT_EQ(debugger.currentSource(), nullptr);
    for (uint32_t i = 0; i < Debugger::kPositionCount; ++i)
        EXPECT_EQ(debugger.position(i), -1);
    EXPECT_EQ(debugger.abcFiles().length(), 0u);
    EXPECT_GE(debugger.abcFiles().capacity(), Debugger::kInitialFileCapacity);
    EXPECT_EQ(debugger.pools().capacity(), 16u);
    // The enter and exit hooks hand their argument straight back.
    EXPECT_EQ(debugger.enterMethod(77), 77u);
    EXPECT_EQ(debugger.exitMethod(78), 78u);
    debugger.stepHook(1);
    debugger.lineHook(2);
}

TEST(PlatformHelpersTest, MillisecondsDropTheFraction)
{
    // 1 s and 999999 us make 1999.999 ms, which is cut to 1999 and not rounded to 2000.
    EXPECT_EQ(millisecondsFromTime(1, 999999), 1999);
    EXPECT_EQ(millisecondsDoubleFromTime(1, 999999), 1999.0);
    EXPECT_EQ(millisecondsFromTime(0, 999), 0);
    // 1700000000 * 1000 does not fit in 32 bits, so the multiplication must be done in 64.
    EXPECT_EQ(millisecondsFromTime(1700000000, 500000), 1700000000500);
    EXPECT_EQ(millisecondsDoubleFromTime(1700000000, 500000), 1700000000500.0);
    const int64_t now = getTimeMilliseconds();
    const double nowDouble = getTimeMillisecondsDouble();
    EXPECT_GT(now, int64_t{1577836800000});  // after 2020
    // The two readings are taken one after the other, so they may differ slightly.
    EXPECT_NEAR(nowDouble, static_cast<double>(now), 1000.0);
}

TEST(PlatformHelpersTest, EnvironmentLookup)
{
    ASSERT_EQ(setenv("ZINTH_TEST_ENVIRONMENT_VALUE", "present", 1), 0);
    ASSERT_NE(getEnvironment("ZINTH_TEST_ENVIRONMENT_VALUE"), nullptr);
    EXPECT_STREQ(getEnvironment("ZINTH_TEST_ENVIRONMENT_VALUE"), "present");
    unsetenv("ZINTH_TEST_ENVIRONMENT_VALUE");
    EXPECT_EQ(getEnvironment("ZINTH_TEST_ENVIRONMENT_VALUE"), nullptr);
}

}  // namespace
}  // namespace tolvane
