// Blocks of the page heap: free-list buckets and search, carving, merging,
// growth and large mappings.
#include "HeapTestSupport.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Krgc {
namespace {

using Access = GCHeapTestAccess;

// The bucket of a run of n pages, as the free lists define it.
uint32_t expectedList(size_t n)
{
    if (n <= 16)
        return static_cast<uint32_t>(n - 1);
    if (n < 128)
        return static_cast<uint32_t>((n - 16) / 8 + 15);
    return 29;
}

TEST(GCHeapFreeLists, BucketOfEverySize)
{
    for (size_t pages = 1; pages <= 300; ++pages)
        EXPECT_EQ(Access::freeListIndex(pages), expectedList(pages)) << pages << " pages";
    struct Case {
        size_t pages;
        uint32_t list;
    } cases[] = {{1, 0}, {15, 14}, {16, 15}, {17, 15}, {23, 15}, {24, 16}, {127, 28}, {128, 29}, {100000, 29}};
    for (const Case& c : cases)
        EXPECT_EQ(Access::freeListIndex(c.pages), c.list) << c.pages << " pages";
}

class GCHeapBlocks : public HeapTest {
protected:
    GCHeapBlocks() : HeapTest(512) {}

    // Allocates runs of the given sizes one after the other from the heap's
    // one free block, each followed by a one-page separator that stays in
    // use, so that freeing a run leaves a free block of exactly its size.
    std::vector<char*> layOut(std::initializer_list<size_t> sizes)
    {
        std::vector<char*> runs;
        for (size_t pages : sizes) {
            runs.push_back(static_cast<char*>(heap->alloc(pages)));
            separators.push_back(heap->alloc(1));
        }
        for (size_t i = 1; i < runs.size(); ++i)
            EXPECT_EQ(runs[i], static_cast<char*>(separators[i - 1]) + kBlockSize) << "runs must be adjacent";
        return runs;
    }

    std::vector<void*> separators;
};

TEST_F(GCHeapBlocks, StartsWithOneFreeBlockAfterItsTables)
{
    EXPECT_EQ(consistency(), "");
    auto blocks = Access::freeBlocks(*heap);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].committed);
    EXPECT_FALSE(blocks[0].dirty);
    EXPECT_EQ(heap->committedPages(), roundUpTo(512 + 1 + 6, kMinHeapIncrement)) << "initial size, table and records";
    EXPECT_EQ(heap->freePages(), blocks[0].pages);
}

TEST_F(GCHeapBlocks, SeventeenPagesSearchFromList15Upward)
{
    // Free blocks of 16 and 20 pages share list 15; a 14-page block sits in a
    // lower list and a 40-page block in a higher one.
    auto runs = layOut({14, 16, 20, 40});
    for (char* run : runs)
        heap->free(run);
    ASSERT_EQ(consistency(), "");

    // The 16-page block does not fit; the 20-page one of the same list does,
    // before any block of a higher list.
    char* got = static_cast<char*>(heap->alloc(17));
    EXPECT_EQ(got, runs[2]);
    EXPECT_EQ(Access::block(*heap, got).pages, 17u);
    // The 3-page tail went back to the lists.
    EXPECT_TRUE(Access::block(*heap, got + 17 * kBlockSize).found);
    EXPECT_FALSE(Access::block(*heap, got + 17 * kBlockSize).inUse);
    EXPECT_EQ(Access::block(*heap, got + 17 * kBlockSize).pages, 3u);
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapBlocks, HugeRequestsSearchOnlyTheLastList)
{
    // 127 pages sit in list 28, 130 in list 29.
    auto runs = layOut({127, 130});
    for (char* run : runs)
        heap->free(run);

    EXPECT_EQ(heap->alloc(128), runs[1]) << "128 pages skip the 127-page block";
    heap->free(runs[1]);
    EXPECT_EQ(heap->alloc(120), runs[0]) << "120 pages search list 28 first";
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapBlocks, MixedSizeListsStayAscending)
{
    auto runs = layOut({60, 20, 40, 30});
    for (char* run : runs)
        heap->free(run);
    uint32_t previousList = 0;
    size_t previousPages = 0;
    for (auto& block : Access::freeBlocks(*heap)) {
        if (block.list == previousList && block.list >= kUniqueSizeLists) {
            EXPECT_GE(block.pages, previousPages);
        }
        previousList = block.list;
        previousPages = block.pages;
    }
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapBlocks, AlignmentPaddingAndTailAreCarvedOff)
{
    struct Case {
        size_t pages;
        size_t alignment;
    } cases[] = {{4, 8}, {1, 16}, {7, 32}, {33, 64}};
    for (const Case& c : cases) {
        // Make the free block start one page past an alignment boundary.
        void* nudge = heap->alloc(1);
        auto before = Access::freeBlocks(*heap);
        char* got = static_cast<char*>(heap->alloc(c.pages, GCHeap::kExpand, c.alignment));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(got) % (c.alignment * kBlockSize), 0u);
        EXPECT_EQ(Access::block(*heap, got).pages, c.pages);
        // The padding in front is a free block that ends where the run starts.
        bool paddingFree = false;
        for (auto& block : Access::freeBlocks(*heap))
            paddingFree = paddingFree || block.base + block.pages * kBlockSize == got;
        const bool hadPadding = std::none_of(before.begin(), before.end(), [&](auto& b) { return b.base == got; });
        EXPECT_EQ(paddingFree, hadPadding) << c.pages << " pages aligned to " << c.alignment;
        EXPECT_EQ(consistency(), "");
        heap->free(got);
        heap->free(nudge);
        EXPECT_EQ(consistency(), "");
    }
}

TEST_F(GCHeapBlocks, FreeNeighboursMerge)
{
    auto runs = layOut({5, 6, 7});
    const size_t total = 5 + 1 + 6 + 1 + 7;
    // Free from both ends inward, so that the last free merges on both sides.
    heap->free(runs[0]);
    heap->free(runs[2]);
    heap->free(separators[0]);
    heap->free(separators[1]);
    EXPECT_EQ(consistency(), "");
    EXPECT_EQ(Access::block(*heap, runs[0]).pages, 5u + 1u);
    heap->free(runs[1]);
    EXPECT_EQ(consistency(), "");
    ASSERT_TRUE(Access::block(*heap, runs[0]).found);
    EXPECT_FALSE(Access::block(*heap, runs[0]).inUse);
    EXPECT_GE(Access::block(*heap, runs[0]).pages, total) << "one block from the first run on";
    EXPECT_FALSE(Access::block(*heap, runs[1]).found) << "the middle run's record is inside the merged block";
    EXPECT_TRUE(Access::block(*heap, runs[0]).dirty) << "a merged block is dirty when any part was";
}

TEST_F(GCHeapBlocks, FreedDirtyPagesAreClearedOnlyWhenAsked)
{
    char* run = static_cast<char*>(heap->alloc(3));
    EXPECT_FALSE(Access::block(*heap, run).dirty) << "fresh pages are clean";
    std::memset(run, 0x5A, 3 * kBlockSize);
    heap->free(run);
    char* again = static_cast<char*>(heap->alloc(3, GCHeap::kExpand | GCHeap::kZero));
    ASSERT_EQ(again, run);
    EXPECT_TRUE(Access::block(*heap, again).dirty);
    EXPECT_TRUE(std::all_of(again, again + 3 * kBlockSize, [](char c) { return c == 0; }));
}

// Five adjacent pages, each freed either holding data or zeroed, merge into
// one dirty block. Every page carved from it again reads zero when cleared
// pages are asked for, and the pages freed zeroed are known clean one by one:
// taken without clearing, they read zero too.
TEST_F(GCHeapBlocks, PagesFreedZeroedStayKnownCleanInsideADirtyMergedBlock)
{
    constexpr size_t kPages = 5;
    const std::vector<std::array<bool, kPages>> patterns = {
        {true, false, true, false, true},
        {false, true, false, true, false},
        {false, false, false, false, true},
        {true, true, true, true, false},
    };
    for (const auto& zeroed : patterns) {
        separators.clear();
        auto runs = layOut({1, 1, 1});
        // The pages r0 s0 r1 s1 r2 in address order; the last separator
        // stays in use and bounds the merged block.
        const std::array<char*, kPages> pages = {runs[0], static_cast<char*>(separators[0]), runs[1],
                                                 static_cast<char*>(separators[1]), runs[2]};
        for (size_t i = 0; i < kPages; ++i) {
            if (zeroed[i]) {
                // An earlier pattern may have left data in the page.
                std::memset(pages[i], 0, kBlockSize);
                heap->freeZeroed(pages[i]);
            } else {
                std::memset(pages[i], 0x5A, kBlockSize);
                heap->free(pages[i]);
            }
        }
        EXPECT_EQ(consistency(), "");
        ASSERT_GE(Access::block(*heap, pages[0]).pages, kPages);
        EXPECT_TRUE(Access::block(*heap, pages[0]).dirty) << "the merged block holds dirty pages";
        for (size_t i = 0; i < kPages; ++i)
            EXPECT_EQ(Access::pageDirty(*heap, pages[i]), !zeroed[i]) << "page " << i;

        // One page at a time comes back from the merged block's start.
        for (size_t i = 0; i < kPages; ++i) {
            const bool clear = !zeroed[i];
            char* page = static_cast<char*>(heap->alloc(1, clear ? GCHeap::kExpand | GCHeap::kZero : GCHeap::kExpand));
            ASSERT_EQ(page, pages[i]);
            EXPECT_TRUE(std::all_of(page, page + kBlockSize, [](char c) { return c == 0; }))
                << "page " << i << (clear ? " was cleared" : " was freed zeroed");
        }
        for (char* page : pages)
            heap->free(page);
        heap->free(separators[2]);
        EXPECT_EQ(consistency(), "");
    }
}

TEST_F(GCHeapBlocks, FreeingAPageAsZeroedThatHoldsDataIsCaughtInDebugBuilds)
{
#if !KRGC_DEBUG_CHECKS
    GTEST_SKIP() << "a check of debug builds";
#endif
    char* run = static_cast<char*>(heap->alloc(2));
    std::memset(run, 0, 2 * kBlockSize);
    run[2 * kBlockSize - 1] = 1;
    auto aborted = runInFrame([&] { heap->freeZeroed(run); });
    EXPECT_FALSE(aborted.completed);
    EXPECT_NE(aborted.output.find("a block freed as zeroed holds data"), std::string::npos) << aborted.output;
    restartHeapIfAborted();
}

TEST_F(GCHeapBlocks, BlockSizeOfBlocksAndLargeMappings)
{
    for (size_t pages : {1, 9, 100, 255}) {
        void* run = heap->alloc(pages);
        EXPECT_EQ(heap->blockSize(run), pages * kBlockSize);
        heap->free(run);
    }
}

TEST_F(GCHeapBlocks, WithoutExpandNothingGrows)
{
    const uint64_t committed = heap->committedPages();
    EXPECT_EQ(heap->alloc(heap->freePages() + 1, GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->committedPages(), committed);
}

TEST_F(GCHeapBlocks, FreeingForeignMemoryIsAnInconsistentState)
{
    static char notHeap[kBlockSize * 2];
    auto run = runInFrame([&] { heap->free(notHeap); });
    EXPECT_FALSE(run.completed);
    EXPECT_NE(run.output.find("Inconsistent heap state: "), std::string::npos);
    EXPECT_NE(run.output.find("error: out of memory\n"), std::string::npos);
}

// Growth: a small heap that has to expand.
class GCHeapGrowth : public HeapTest {
protected:
    GCHeapGrowth() : HeapTest(32) {}

    Access::RegionInfo newestBlockRegion()
    {
        for (auto& region : Access::regions(*heap)) {
            if (region.blockId >= 0)
                return region;
        }
        ADD_FAILURE() << "no region with blocks";
        return {};
    }

    // Grows the heap until its newest region has no reserve left.
    void useUpNewestReserve()
    {
        for (;;) {
            fill();
            const auto newest = newestBlockRegion();
            const size_t spare = static_cast<size_t>(newest.reserveTop - newest.commitTop) / kBlockSize;
            if (spare == 0)
                return;
            held.push_back(heap->alloc(std::min(spare, kLargeAllocPages - 1)));
        }
    }

    void freeAll()
    {
        for (void* p : held)
            heap->free(p);
        held.clear();
    }
};

TEST_F(GCHeapGrowth, ExpandsInStepsOf32Pages)
{
    for (size_t request : {1, 31, 32, 33, 100}) {
        fill();
        const uint64_t committed = heap->committedPages();
        const bool tableHasRoom = Access::numBlocks(*heap) + roundUpTo(request, kMinHeapIncrement) + 1
                                  <= Access::tableCapacity(*heap);
        held.push_back(heap->alloc(request));
        const uint64_t grown = heap->committedPages() - committed;
        EXPECT_EQ(grown % kMinHeapIncrement, 0u) << request << " pages";
        EXPECT_GE(grown, request);
        // When the block table has room, growth is the request rounded up to
        // the step; otherwise the table's new pages come on top.
        if (tableHasRoom) {
            EXPECT_EQ(grown, roundUpTo(request, kMinHeapIncrement)) << request << " pages";
        }
        EXPECT_EQ(consistency(), "");
    }
}

TEST_F(GCHeapGrowth, BlockTableMovesIntoNewMemoryWhenFull)
{
    const size_t capacity = Access::tableCapacity(*heap);
    fill();
    const uint64_t committed = heap->committedPages();
    const uint64_t inUse = heap->pagesInUse();
    const size_t request = std::min(capacity, kLargeAllocPages - 1);
    char* run = static_cast<char*>(heap->alloc(request));
    ASSERT_NE(run, nullptr);
    EXPECT_GT(Access::tableCapacity(*heap), capacity);
    EXPECT_GT(heap->committedPages(), committed + request);
    // The new table's pages are in use; the old table's page is free again.
    EXPECT_GT(heap->pagesInUse(), inUse + request);
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapGrowth, GrowthBeyondTheReserveStaysContiguous)
{
    useUpNewestReserve();
    const size_t regions = Access::regions(*heap).size();
    ::testing::internal::CaptureStdout();
    heap->setVerbose(true);
    held.push_back(heap->alloc(8));
    heap->setVerbose(false);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("reserved new region, 0x"), std::string::npos) << output;
    EXPECT_NE(output.find(" contiguous\n"), std::string::npos) << output;
    EXPECT_NE(output.find("heap expanded by 32 pages\n"), std::string::npos) << output;
    EXPECT_EQ(Access::regions(*heap).size(), regions + 1);
    const auto newest = newestBlockRegion();
    EXPECT_EQ(held.back(), newest.reserveBase) << "the new memory starts where the old region ended";
    // Free blocks on both sides of the region boundary merge.
    freeAll();
    EXPECT_EQ(consistency(), "");
}

TEST_F(GCHeapGrowth, BlockedGrowthTakesANonContiguousRegion)
{
    useUpNewestReserve();
    const size_t regions = Access::regions(*heap).size();
    // Take the address space after the newest region so it cannot grow there.
    ASSERT_NE(Access::arena(*heap).reserve(kRegionReservePages, newestBlockRegion().reserveTop), nullptr);

    ::testing::internal::CaptureStdout();
    heap->setVerbose(true);
    char* run = static_cast<char*>(heap->alloc(8));
    heap->setVerbose(false);
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(run, nullptr);
    EXPECT_NE(output.find(" non-contiguous\n"), std::string::npos) << output;
    EXPECT_EQ(Access::regions(*heap).size(), regions + 1);
    EXPECT_EQ(run, newestBlockRegion().reserveBase);
    EXPECT_EQ(consistency(), "");
    freeAll();
    heap->free(run);
    EXPECT_EQ(consistency(), "") << "free blocks on both sides of a gap stay apart";
}

TEST_F(GCHeapGrowth, LargeRequestsGetTheirOwnMappingAndGiveItBackWhole)
{
    struct Case {
        size_t pages;
        size_t alignment;
    } cases[] = {{kLargeAllocPages, 1}, {300, 1}, {1000, 64}};
    for (const Case& c : cases) {
        const uint64_t committed = heap->committedPages();
        const uint64_t inUse = heap->pagesInUse();
        const uint64_t freePages = heap->freePages();
        const size_t reserved = Access::arena(*heap).reservedPages();
        const size_t regions = Access::regions(*heap).size();

        char* run = static_cast<char*>(heap->alloc(c.pages, GCHeap::kExpand, c.alignment));
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(run) % (c.alignment * kBlockSize), 0u);
        EXPECT_EQ(heap->largeAllocPages(), c.pages);
        EXPECT_EQ(heap->committedPages(), committed + c.pages);
        EXPECT_EQ(heap->blockSize(run), c.pages * kBlockSize);
        EXPECT_TRUE(heap->isArenaAddress(run) && heap->isArenaAddress(run + c.pages * kBlockSize - 1));
        EXPECT_EQ(Access::regions(*heap).size(), regions + 1);
        run[0] = 1;
        run[c.pages * kBlockSize - 1] = 1;

        heap->free(run);
        EXPECT_EQ(heap->largeAllocPages(), 0u);
        EXPECT_EQ(heap->committedPages(), committed);
        EXPECT_EQ(heap->pagesInUse(), inUse) << "the mapping's pages leave the in-use count";
        EXPECT_EQ(heap->freePages(), freePages);
        EXPECT_EQ(Access::arena(*heap).reservedPages(), reserved) << "the whole reservation went back";
        EXPECT_EQ(consistency(), "");
    }
}

TEST_F(GCHeapGrowth, AlignedRequestFitsAfterGrowth)
{
    // The new memory starts on a multiple of the growth step only, so an
    // alignment above it needs room for its padding.
    constexpr size_t kAlignment = 8 * kMinHeapIncrement;
    fill();
    ASSERT_NE(reinterpret_cast<uintptr_t>(newestBlockRegion().commitTop) % (kAlignment * kBlockSize), 0u);
    char* run = static_cast<char*>(heap->alloc(kMinHeapIncrement, GCHeap::kExpand | GCHeap::kCanFail, kAlignment));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(run) % (kAlignment * kBlockSize), 0u);
    EXPECT_EQ(consistency(), "");
}

}  // namespace
}  // namespace Krgc
