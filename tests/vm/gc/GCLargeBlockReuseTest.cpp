// Large runs kept for reuse: a dead or freed run of a page-heap mapping's
// size is given to the next object of its size (zeroed when the object asks
// for zeroed memory), the collector's and the page heap's figures, the bounds
// on what is kept, the age at which a kept run goes back, and the roads that
// give kept runs back when memory is short.
#include "GCTestSupport.h"

#include "vm/gc/GCLargeAlloc.h"

#include <cstring>

namespace Krgc {
namespace {

class LargeBlockReuseTest : public GCTest {
protected:
    // The request that fills a run of exactly pages pages.
    static size_t bytesFor(size_t pages) { return pages * kBlockSize - kLargeObjectOffset; }
    GCLargeAlloc& large() { return *gc->largeAllocator(); }
    // A collection that finds every object dead (the collector's own first
    // large object went in the fixture's first cycle).
    void collectAll() { fullCycle(); }

    void SetUp() override
    {
        GCTest::SetUp();
        fullCycle();
        fullCycle();
        fullCycle();
        ASSERT_EQ(large().keptBlocks(), 0u);
    }
};

TEST_F(LargeBlockReuseTest, ADeadRunIsGivenToTheNextObjectOfItsSize)
{
    constexpr size_t kPages = kLargeAllocPages + 44;
    void* first = gc->alloc(bytesFor(kPages), 0);
    const uint64_t collectorPages = gc->policy().pagesInUse;
    const uint64_t heapPages = heap->pagesInUse();
    const uint64_t committed = heap->committedPages();
    const size_t bytes = gc->bytesInUse();
    collectAll();
    EXPECT_EQ(large().keptBlocks(), 1u);
    EXPECT_EQ(large().keptPages(), kPages);
    EXPECT_EQ(collectorPages - gc->policy().pagesInUse, kPages) << "the collector's figure leaves the run";
    EXPECT_EQ(heap->pagesInUse(), heapPages) << "the page heap still lends it";
    EXPECT_EQ(bytes - gc->bytesInUse(), bytesFor(kPages));

    void* second = gc->alloc(bytesFor(kPages), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(large().keptBlocks(), 0u);
    EXPECT_EQ(heap->committedPages(), committed) << "no new mapping";
    EXPECT_EQ(gc->policy().pagesInUse, collectorPages);
    EXPECT_EQ(GC::Size(second), bytesFor(kPages));
    const char* page = static_cast<char*>(second) - kLargeObjectOffset;
    EXPECT_EQ(gc->pageMap().kindAt(page), kPageLargeFirst);
    EXPECT_EQ(gc->pageMap().kindAt(page + (kPages - 1) * kBlockSize), kPageLargeContinuation);
    EXPECT_EQ(large().numBlocks(), 1u);
    EXPECT_EQ(gc->bytesInUse(), bytes);
}

TEST_F(LargeBlockReuseTest, AKeptRunServesRequestsUpToAnEighthSmallerThanItself)
{
    constexpr size_t kPages = 800;
    struct Case {
        size_t pages;
        bool reused;
    };
    for (Case c : {Case{800, true}, {712, true}, {711, false}, {801, false}}) {
        void* kept = gc->alloc(bytesFor(kPages), 0);
        collectAll();
        ASSERT_EQ(large().keptBlocks(), 1u) << c.pages;
        const int64_t budget = gc->policy().remainingMinorBudget;
        void* made = gc->alloc(bytesFor(c.pages), 0);
        EXPECT_EQ(made == kept, c.reused) << c.pages;
        if (c.reused) {
            // The whole run is the object's, and its budget pays for all of it.
            EXPECT_EQ(GC::Size(made), bytesFor(kPages)) << c.pages;
            EXPECT_EQ(budget - gc->policy().remainingMinorBudget, static_cast<int64_t>(bytesFor(kPages)))
                << c.pages;
        } else {
            EXPECT_EQ(GC::Size(made), bytesFor(c.pages)) << c.pages;
        }
        collectAll();
        large().releaseKeptBlocks();
    }
}

TEST_F(LargeBlockReuseTest, AReusedRunIsZeroedWhenTheObjectAsksForZeroedMemory)
{
    constexpr size_t kPages = kLargeAllocPages + 1;
    for (int flags : {int{GC::kZero}, int{GC::kContainsPointers}, GC::kZero | GC::kContainsPointers}) {
        auto* dirty = static_cast<unsigned char*>(gc->alloc(bytesFor(kPages), 0));
        std::memset(dirty, 0xA5, bytesFor(kPages));
        collectAll();
        auto* made = static_cast<unsigned char*>(gc->alloc(bytesFor(kPages), flags));
        ASSERT_EQ(made, dirty) << flags;
        size_t nonZero = 0;
        for (size_t i = 0; i < bytesFor(kPages); ++i)
            nonZero += made[i] != 0;
        EXPECT_EQ(nonZero, 0u) << flags;
        collectAll();
        large().releaseKeptBlocks();
    }
}

TEST_F(LargeBlockReuseTest, AnExplicitFreeKeepsTheRunToo)
{
    constexpr size_t kPages = kLargeAllocPages;
    void* object = gc->alloc(bytesFor(kPages), 0);
    const uint64_t collectorPages = gc->policy().pagesInUse;
    GC::freeObject(object);
    EXPECT_EQ(large().keptBlocks(), 1u);
    EXPECT_EQ(collectorPages - gc->policy().pagesInUse, kPages);
    EXPECT_EQ(gc->pageMap().kindAt(static_cast<char*>(object) - kLargeObjectOffset), kPageNone);
    EXPECT_EQ(gc->alloc(bytesFor(kPages), 0), object);
}

TEST_F(LargeBlockReuseTest, OnlyMappingSizedRunsAreKeptAndTheKeptOnesAreBounded)
{
    // Smaller runs go back to the page heap's free lists (which keep them
    // committed); runs over the page bound are never kept.
    gc->alloc(bytesFor(kLargeAllocPages - 1), 0);
    gc->alloc(bytesFor(GCLargeAlloc::kMaxKeptPages + 1), 0);
    collectAll();
    EXPECT_EQ(large().keptBlocks(), 0u);

    // Six dead runs: four are kept, the newest.
    void* runs[6];
    for (size_t i = 0; i < 6; ++i)
        runs[i] = gc->alloc(bytesFor(kLargeAllocPages + i), 0);
    collectAll();
    EXPECT_EQ(large().keptBlocks(), GCLargeAlloc::kMaxKeptBlocks);
    EXPECT_LE(large().keptPages(), GCLargeAlloc::kMaxKeptPages);
    large().releaseKeptBlocks();

    // Three runs of 40 % of the page bound: two fit.
    constexpr size_t kBig = GCLargeAlloc::kMaxKeptPages * 2 / 5;
    void* big[3];
    for (void*& object : big)
        object = gc->alloc(bytesFor(kBig), 0);
    for (void* object : big)
        GC::freeObject(object);
    EXPECT_EQ(large().keptBlocks(), 2u);
    EXPECT_EQ(large().keptPages(), 2 * kBig);
    (void)runs;
}

TEST_F(LargeBlockReuseTest, AKeptRunGoesBackAfterAWholeCollectionWithoutARequest)
{
    constexpr size_t kPages = kLargeAllocPages + 8;
    gc->alloc(bytesFor(kPages), 0);
    collectAll();
    const uint64_t heapPages = heap->pagesInUse();
    ASSERT_EQ(large().keptBlocks(), 1u);
    collectAll();
    EXPECT_EQ(large().keptBlocks(), 1u) << "kept through the next collection";
    collectAll();
    EXPECT_EQ(large().keptBlocks(), 0u) << "a whole collection passed without a request";
    EXPECT_EQ(heapPages - heap->pagesInUse(), kPages);
    EXPECT_EQ(consistency(), "");
}

TEST_F(LargeBlockReuseTest, ARequestToFreeMemoryGivesTheKeptRunsBack)
{
    gc->alloc(bytesFor(kLargeAllocPages + 3), 0);
    collectAll();
    ASSERT_EQ(large().keptBlocks(), 1u);
    const uint64_t heapPages = heap->pagesInUse();
    heap->askCallbacksToFreePages(1);
    EXPECT_EQ(large().keptBlocks(), 0u);
    EXPECT_EQ(heapPages - heap->pagesInUse(), kLargeAllocPages + 3);
}

TEST_F(LargeBlockReuseTest, AnAllocationThatNeedsTheKeptPagesUnderTheHardLimitGetsThem)
{
    // 2,000 kept pages and room for 500 more under the limit: a 1,200-page
    // object (too small for the kept run) would be past the limit, so the
    // page heap asks for memory and the kept run goes back before the heap
    // would have to abort.
    gc->alloc(bytesFor(2000), 0);
    collectAll();
    ASSERT_EQ(large().keptPages(), 2000u);
    heap->setHeapLimit(heap->committedPages() + 500);
    void* made = gc->alloc(bytesFor(1200), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(large().keptBlocks(), 0u);
    EXPECT_EQ(GC::Size(made), bytesFor(1200));
    EXPECT_NE(heap->status(), kMemoryAbort);
    heap->setHeapLimit(GCHeapConfig{}.heapLimit);
}

TEST_F(LargeBlockReuseTest, NothingIsKeptOutsideTheNormalMemoryStatusAndRequestsThatMayFailTakeKeptRuns)
{
    constexpr size_t kPages = kLargeAllocPages + 5;
    // A run kept before the heap passes its soft limit goes back then, and a
    // run that dies over the limit goes back at once.
    gc->alloc(bytesFor(kPages), 0);
    collectAll();
    ASSERT_EQ(large().keptBlocks(), 1u);
    heap->setHeapSoftLimit(heap->committedPages() + kPages / 2);
    gc->alloc(bytesFor(2 * kPages), 0);
    ASSERT_EQ(heap->status(), kMemorySoftLimit);
    EXPECT_EQ(large().keptBlocks(), 0u);
    collectAll();
    EXPECT_EQ(large().keptBlocks(), 0u);
    // Back under a raised limit, the heap returns to normal at the next
    // collection's end.
    heap->setHeapSoftLimit(heap->committedPages() * 4);
    collectAll();
    ASSERT_EQ(heap->status(), kMemoryNormal);
    heap->setHeapSoftLimit(0);
    // Back in the normal status, a request that may fail (a script
    // string's buffer) takes a kept run like any other.
    void* kept = gc->alloc(bytesFor(kPages), 0);
    collectAll();
    ASSERT_EQ(large().keptBlocks(), 1u);
    EXPECT_EQ(gc->alloc(bytesFor(kPages), GC::kCanFail), kept);
    EXPECT_EQ(large().keptBlocks(), 0u);
}

}  // namespace
}  // namespace Krgc
