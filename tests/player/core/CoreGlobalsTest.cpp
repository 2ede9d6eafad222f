// The core player's heap-limit settings.
#include "player/core/CoreGlobals.h"

#include "vm/gc/GCHeap.h"

#include <gtest/gtest.h>

namespace {

class CoreGlobalsHeapLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        Krgc::GCHeapConfig config;
        config.initialSize = 32;
        config.heapLimit = 5000;
        config.heapSoftLimit = 3000;
        ASSERT_TRUE(Krgc::GCHeap::initInstance(config));
        heap = Krgc::GCHeap::instance();
    }
    void TearDown() override { Krgc::GCHeap::destroyInstance(); }

    Krgc::GCHeap* heap = nullptr;
    CoreGlobals globals;
};

TEST_F(CoreGlobalsHeapLimits, ZeroAdoptsTheHeapsCurrentLimit)
{
    EXPECT_EQ(globals.setHeapSoftLimit(0), 3000u);
    EXPECT_EQ(globals.setHeapHardLimit(0), 5000u);
    EXPECT_EQ(heap->config().heapSoftLimit, 3000u);
    EXPECT_EQ(heap->config().heapLimit, 5000u);
}

TEST_F(CoreGlobalsHeapLimits, NonZeroReplacesTheLimitInTheHeap)
{
    struct Case {
        uint32_t soft, hard;
        uint32_t expectSoft, expectHard;
    } cases[] = {
        {2000, 4000, 2000, 4000},
        {0, 0, 2000, 4000},  // keeps its own copy
        {100, 0, 100, 4000},
        {0, 7000, 100, 7000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(globals.setHeapSoftLimit(c.soft), c.expectSoft);
        EXPECT_EQ(globals.setHeapHardLimit(c.hard), c.expectHard);
        EXPECT_EQ(heap->config().heapSoftLimit, c.expectSoft);
        EXPECT_EQ(heap->config().heapLimit, c.expectHard);
    }
}

TEST_F(CoreGlobalsHeapLimits, HeapChecksTheNewLimitOnItsNextAllocation)
{
    globals.setHeapSoftLimit(static_cast<uint32_t>(heap->committedPages()));
    void* run = heap->alloc(heap->freePages() + 1);
    EXPECT_EQ(heap->status(), Krgc::kMemorySoftLimit);
    heap->free(run);
}

}  // namespace
