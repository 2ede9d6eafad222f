// The process-wide values set up once at start, and the thread-local words.
#include "player/foundation/platform/GCThreadLocal.h"
#include "player/foundation/platform/StartupValues.h"
#include "vm/gc/GCPlatform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace {

TEST(StartupValuesTest, OneCallSetsEveryValueAndASecondChangesNothing)
{
    // Starts from the released state whatever ran earlier in the process, as the values are
    // process-wide.
    releaseStartupValues();
    EXPECT_FALSE(startupValuesInitialized());
    initStartupValues();
    ASSERT_TRUE(startupValuesInitialized());
    const StartupValues& values = startupValues();
    ASSERT_NE(values.currentCoreSlot, nullptr);
    EXPECT_TRUE(values.currentCoreSlot->valid);
    EXPECT_EQ(values.currentCoreSlot->get(), nullptr);
    EXPECT_EQ(values.pageSize, Krgc::vmPageSize());
    EXPECT_EQ(values.pageSize, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(values.performanceFrequency, 1000000000u);
    EXPECT_EQ(values.shutdownDeleteList, nullptr);
    EXPECT_EQ(values.fileSchemeLength, 5);
    EXPECT_FALSE(values.cameraAvailable);

    // Kept to show that the second call leaves the same slot in place and does not make another.
    auto* slot = values.currentCoreSlot;
    initStartupValues();
    EXPECT_EQ(startupValues().currentCoreSlot, slot);

    // Release clears the slot, and a later start makes a valid one again. The last release leaves
    // nothing set for tests that follow.
    releaseStartupValues();
    EXPECT_EQ(startupValues().currentCoreSlot, nullptr);
    initStartupValues();
    EXPECT_TRUE(startupValues().currentCoreSlot->valid);
    releaseStartupValues();
}

TEST(GCThreadLocalTest, EachThreadHasItsOwnWord)
{
    GCThreadLocal<long> word;
    ASSERT_TRUE(word.valid);
    EXPECT_EQ(word.get(), 0);
    EXPECT_TRUE(word.set(-42));
    // Starts at 1 so that the 0 expected below can only come from the other thread's read.
    long seenByOther = 1;
    std::thread other([&] {
        seenByOther = word.get();
        word.set(7);
    });
    // The join must come before seenByOther is read, or the two threads would race on it. The
    // other thread's 7 must not replace this thread's -42.
    other.join();
    EXPECT_EQ(seenByOther, 0);
    EXPECT_EQ(word.get(), -42);

    int target = 0;
    GCThreadLocal<int*> pointer;
    EXPECT_EQ(pointer.get(), nullptr);
    pointer.set(&target);
    EXPECT_EQ(pointer.get(), &target);
}

}  // namespace
