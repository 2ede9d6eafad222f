// Giving free memory back to the system.
#include "HeapTestSupport.h"

#include <algorithm>
#include <cstring>

namespace Krgc {
namespace {

using Access = GCHeapTestAccess;

TEST(GCHeapDecommitTarget, FollowsFreeShareLimitsAndInitialSize)
{
    struct Case {
        uint64_t committed, inUse, hardLimit, softLimit, initialSize;
        size_t target;
        const char* why;
    } cases[] = {
        {100, 60, kNoHardLimit, 0, 0, 32, "(4000 - 2500) / 100 = 15, raised to 32"},
        {100, 60, kNoHardLimit, 0, 80, 20, "never below the initial size"},
        {100, 60, kNoHardLimit, 0, 100, 0, "already at the initial size"},
        {1000, 500, kNoHardLimit, 0, 0, 250, "(50000 - 25000) / 100"},
        {100, 80, kNoHardLimit, 0, 0, 0, "a quarter or less free: nothing"},
        {100, 72, kNoHardLimit, 0, 0, 3, "28 free: 3 pages, not raised (32 or fewer free)"},
        {100, 80, 90, 0, 0, 11, "above the hard limit: committed - limit + 1"},
        {100, 95, 90, 0, 0, 0, "in use above the hard limit: nothing"},
        {100, 80, kNoHardLimit, 90, 0, 11, "above the soft limit: committed - limit + 1"},
        {100, 95, kNoHardLimit, 90, 0, 0, "in use above the soft limit: nothing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GCHeap::decommitTarget(c.committed, c.inUse, c.hardLimit, c.softLimit, c.initialSize), c.target)
            << c.why;
}

class GCHeapDecommit : public HeapTest {
protected:
    GCHeapDecommit() : HeapTest(32) {}
    void configure(GCHeapConfig& config) override { config.releaseWholeRegions = false; }
};

TEST_F(GCHeapDecommit, GivesBackTheTargetAndKeepsAccounting)
{
    char* run = static_cast<char*>(heap->alloc(200));
    std::memset(run, 0xAB, 200 * kBlockSize);
    heap->free(run);
    const uint64_t committed = heap->committedPages();
    const uint64_t inUse = heap->pagesInUse();
    const size_t target = GCHeap::decommitTarget(committed, inUse, kNoHardLimit, 0, m_initialSize);
    ASSERT_GT(target, 0u);

    heap->decommitFreeMemory();
    EXPECT_EQ(heap->decommittedPages(), target);
    EXPECT_EQ(heap->committedPages(), committed - target);
    EXPECT_EQ(heap->pagesInUse(), inUse);
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapDecommit, RecommittedPagesComeBackClean)
{
    char* run = static_cast<char*>(heap->alloc(200));
    std::memset(run, 0xAB, 200 * kBlockSize);
    heap->free(run);
    heap->decommitFreeMemory();
    ASSERT_GT(heap->decommittedPages(), 0u);
    const uint64_t decommitted = heap->decommittedPages();

    // Without the zero flag: the pages are clean because they were
    // decommitted, not because they were cleared.
    char* again = static_cast<char*>(heap->alloc(decommitted));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(std::all_of(again, again + decommitted * kBlockSize, [](char c) { return c == 0; }));
    EXPECT_FALSE(Access::block(*heap, again).dirty);
    EXPECT_LT(heap->decommittedPages(), decommitted);
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapDecommit, RecommitAbsorbsFollowingFreeBlocks)
{
    // Decommit a run, then ask for more than it holds: the request takes the
    // uncommitted run together with the committed pages after it.
    char* run = static_cast<char*>(heap->alloc(200));
    heap->free(run);
    heap->decommitFreeMemory();
    const uint64_t decommitted = heap->decommittedPages();
    ASSERT_GT(decommitted, 0u);
    size_t following = 0;
    for (auto& block : Access::freeBlocks(*heap)) {
        if (block.committed && block.base == run + decommitted * kBlockSize)
            following = block.pages;
    }
    ASSERT_GT(following, 0u) << "committed pages follow the decommitted run";
    const uint64_t committed = heap->committedPages();
    char* again = static_cast<char*>(heap->alloc(decommitted + 1));
    EXPECT_EQ(again, run);
    EXPECT_EQ(heap->committedPages(), committed + decommitted);
    EXPECT_EQ(heap->decommittedPages(), 0u);
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapDecommit, AtTheEndOfACollectionPagesNeededLatelyStayCommittedUntilThePeakFalls)
{
    // A period needs pages (and frees them again) and ends with the pass of
    // a collection's end; answers whether its pages were committed already.
    auto period = [&](size_t pages) {
        const uint64_t committed = heap->committedPages();
        if (pages) {
            void* run = heap->alloc(pages);
            EXPECT_NE(run, nullptr);
            heap->free(run);
        }
        const bool hadThem = heap->committedPages() == committed;
        heap->decommitFreeMemoryKeepingRecentPeak();
        return hadThem;
    };
    // The first period grows the heap; what it needed stays committed (only
    // slack above the peak may go), so the next period commits nothing.
    EXPECT_FALSE(period(200));
    EXPECT_LT(heap->decommittedPages(), 32u);
    EXPECT_TRUE(period(200));
    EXPECT_LT(heap->decommittedPages(), 32u);

    // A period that needs none of them still counts the one before it; after
    // the second such period the memory goes back as decommitFreeMemory
    // gives it.
    EXPECT_TRUE(period(0));
    const uint64_t committed = heap->committedPages();
    const uint64_t decommitted = heap->decommittedPages();
    const size_t target =
        GCHeap::decommitTarget(committed, heap->pagesInUse(), kNoHardLimit, 0, m_initialSize);
    ASSERT_GT(target, 100u);
    period(0);
    EXPECT_EQ(heap->decommittedPages(), decommitted + target);
    EXPECT_EQ(heap->committedPages(), committed - target);
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapDecommit, AboveALimitPagesNeededLatelyGoBackAtOnce)
{
    heap->free(heap->alloc(200));
    const uint64_t committed = heap->committedPages();
    heap->setHeapSoftLimit(committed - 100);
    heap->decommitFreeMemoryKeepingRecentPeak();
    EXPECT_GE(heap->decommittedPages(), 100u);
    EXPECT_LT(heap->committedPages(), committed - 100);
    heap->setHeapSoftLimit(0);
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapDecommit, DecommittedPagesLeaveTheProcessAndReadZero)
{
    // Runs below the size of a mapping of their own, so that they are
    // blocks of the heap.
    std::vector<char*> runs;
    for (int i = 0; i < 8; ++i) {
        runs.push_back(static_cast<char*>(heap->alloc(200)));
        std::memset(runs.back(), 0xAB, 200 * kBlockSize);
    }
    const size_t residentBefore = privatePageCount();
    for (char* run : runs)
        heap->free(run);
    heap->decommitFreeMemory();
    const uint64_t decommitted = heap->decommittedPages();
    ASSERT_GT(decommitted, 800u);
    EXPECT_LE(privatePageCount() + decommitted / 2, residentBefore) << "the system took the pages back";
    char* again = static_cast<char*>(heap->alloc(decommitted));
    EXPECT_TRUE(std::all_of(again, again + decommitted * kBlockSize, [](char c) { return c == 0; }));
    heap->free(again);
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapDecommit, NothingWhenNotAllowed)
{
    heap->free(heap->alloc(200));
    Access::setAllowDecommit(*heap, false);
    heap->decommitFreeMemory();
    EXPECT_EQ(heap->decommittedPages(), 0u);
}

class GCHeapDecommitInitial : public HeapTest {
protected:
    GCHeapDecommitInitial() : HeapTest(512) {}
};

TEST_F(GCHeapDecommitInitial, NeverBelowTheInitialSize)
{
    std::vector<void*> held;
    for (int i = 0; i < 8; ++i)
        held.push_back(heap->alloc(100));
    for (void* p : held)
        heap->free(p);
    const uint64_t committed = heap->committedPages();
    ASSERT_GT(committed, m_initialSize);
    heap->decommitFreeMemory();
    EXPECT_GE(heap->committedPages(), m_initialSize);
    heap->decommitFreeMemory();
    EXPECT_GE(heap->committedPages(), m_initialSize);
    EXPECT_EQ(consistency(), "");
}

class GCHeapRegionRelease : public HeapTest {
protected:
    GCHeapRegionRelease() : HeapTest(32) {}
};

TEST_F(GCHeapRegionRelease, AWhollyFreeRegionGoesBackToTheArena)
{
    // A region committed to its end (it takes the block table), kept apart
    // from the first by taking the address space between them.
    auto before = Access::regions(*heap);
    ASSERT_NE(Access::arena(*heap).reserve(kRegionReservePages, before.front().reserveTop), nullptr);
    ASSERT_TRUE(heap->expandHeap(kRegionReservePages));
    const auto region = Access::regions(*heap).front();
    ASSERT_EQ(region.commitTop, region.reserveTop);
    const size_t regionPages = static_cast<size_t>(region.reserveTop - region.reserveBase) / kBlockSize;

    // A third region takes the table over, which leaves the second one as
    // one free block, the largest of the heap.
    ASSERT_NE(Access::arena(*heap).reserve(kRegionReservePages, region.reserveTop), nullptr);
    ASSERT_TRUE(heap->expandHeap(200));
    const auto regionBlock = Access::block(*heap, region.reserveBase);
    ASSERT_TRUE(regionBlock.found && !regionBlock.inUse);
    ASSERT_EQ(regionBlock.pages, regionPages);
    const auto regions = Access::regions(*heap);
    const uint64_t committed = heap->committedPages();
    ASSERT_GE(GCHeap::decommitTarget(committed, heap->pagesInUse(), kNoHardLimit, 0, m_initialSize), regionPages)
        << "the target covers the region";
    const size_t reserved = Access::arena(*heap).reservedPages();

    ::testing::internal::CaptureStdout();
    heap->setVerbose(true);
    heap->decommitFreeMemory();
    heap->setVerbose(false);
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(output.find("Removing block "), std::string::npos) << output;
    EXPECT_NE(output.find("unreserved region 0x"), std::string::npos) << output;
    EXPECT_EQ(output.find("0x0x"), std::string::npos) << "pointers print once prefixed";
    EXPECT_EQ(Access::regions(*heap).size(), regions.size() - 1);
    EXPECT_FALSE(Access::block(*heap, region.reserveBase).found);
    EXPECT_LE(heap->committedPages(), committed - regionPages);
    EXPECT_EQ(Access::arena(*heap).reservedPages(), reserved - regionPages);
    EXPECT_EQ(consistency(), "");

    // The heap still works and can grow again.
    void* run = heap->alloc(100);
    ASSERT_NE(run, nullptr);
    heap->free(run);
    EXPECT_EQ(consistency(), "");
}

}  // namespace
}  // namespace Krgc
