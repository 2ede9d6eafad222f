// The core player's globals: the heap-limit settings, the player list and
// the memory release over all players.
#include "player/core/globals/CoreGlobals.h"

#include "vm/gc/GCHeap.h"

#include <vector>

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

namespace {

// The list holds the players as plain pointers: these stand for three.
CorePlayer* playerNamed(uintptr_t n)
{
    return reinterpret_cast<CorePlayer*>(n * 64);
}

TEST(CoreGlobalsPlayers, APlayerLeavingDuringAWalkIsSkippedAndTheListClosesUpAfter)
{
    CoreGlobals globals;
    CorePlayer* a = playerNamed(1);
    CorePlayer* b = playerNamed(2);
    CorePlayer* c = playerNamed(3);
    for (CorePlayer* p : {a, b, c, a})
        globals.registerPlayer(p);
    EXPECT_EQ(globals.playerCount(), 3u) << "registered once";
    std::vector<CorePlayer*> visited;
    globals.forEachPlayer([&](CorePlayer* p) {
        visited.push_back(p);
        if (p == a) {
            globals.unregisterPlayer(b);
            // A nested walk sees the list without b and does not close it up.
            int inner = 0;
            globals.forEachPlayer([&](CorePlayer*) { ++inner; });
            EXPECT_EQ(inner, 2);
        }
    });
    EXPECT_EQ(visited, (std::vector<CorePlayer*>{a, c}));
    EXPECT_EQ(globals.playerCount(), 2u);
    EXPECT_FALSE(globals.hasPlayer(b));
    globals.removePlayer(a);
    globals.removePlayer(a);
    EXPECT_EQ(globals.playerCount(), 1u);
    EXPECT_EQ(globals.existingSoundMix(), nullptr) << "no mixer until one is asked for";
}

TEST(CoreGlobalsPlayers, AMemoryReleaseCompletesWhenEveryPlayerHasReleased)
{
    CoreGlobals globals;
    CorePlayer* a = playerNamed(1);
    CorePlayer* b = playerNamed(2);
    globals.registerPlayer(a);
    globals.registerPlayer(b);
    globals.finishMemoryRelease(a);
    EXPECT_EQ(globals.completedMemoryReleases(), 0) << "no release under way";
    globals.beginMemoryRelease();
    globals.finishMemoryRelease(a);
    globals.finishMemoryRelease(a);
    EXPECT_TRUE(globals.isReleasingMemory()) << "b has not released";
    globals.unregisterPlayer(b);
    globals.finishMemoryRelease(nullptr);
    EXPECT_FALSE(globals.isReleasingMemory()) << "a player that left no longer counts";
    EXPECT_EQ(globals.completedMemoryReleases(), 1);
}

}  // namespace
