// Fixed-size memory: size classes, blocks, large requests, pressure and the
// profiler reports.
#include "HeapTestSupport.h"

#include "vm/gc/FixedHeap.h"
#include "vm/gc/HeapSampler.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

namespace Krgc {
namespace {

// The smallest class whose items hold size bytes and a free-list link.
size_t expectedItemSize(size_t size)
{
    const size_t wanted = std::max(size, sizeof(void*));
    // The first match is the smallest class only because the table ascends. A size above the last
    // class falls through to 0, which matches no real item size.
    for (int16_t classSize : kFixedSizeClasses) {
        if (static_cast<size_t>(classSize) >= wanted)
            return static_cast<size_t>(classSize);
    }
    return 0;
}

class FixedHeapTest : public HeapTest {
protected:
    FixedHeap& fixed() { return heap->fixedHeap(); }
};

TEST_F(FixedHeapTest, FortyOneClassesServeEverySizeUpTo2032)
{
    static_assert(std::size(kFixedSizeClasses) == 41);
    for (size_t size = 1; size <= kLargestFixedItem; ++size) {
        void* item = fixed().alloc(size);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(fixed().size(item), expectedItemSize(size)) << size << " bytes";
        // A block's header occupies the start of its page, so a page-aligned address can't be a
        // small item. Large requests, by contrast, begin exactly on a page.
        EXPECT_NE(reinterpret_cast<uintptr_t>(item) % kBlockSize, 0u) << "items never start a page";
        fixed().free(item);
    }
}

TEST_F(FixedHeapTest, EachClassIsItsOwnAllocator)
{
    // Starts at the first class that can hold a free-list link, because smaller requests are
    // raised to that class and never reach the ones below it.
    for (int index = kFirstLinkClass; index < kNumFixedSizeClasses; ++index) {
        const auto size = static_cast<size_t>(kFixedSizeClasses[index]);
        void* item = fixed().alloc(size);
        EXPECT_EQ(FixedAlloc::of(item), &fixed().sizeClass(index)) << size << " bytes";
        // The header comes off the page before dividing, and the integer division drops any tail
        // too short for another item.
        EXPECT_EQ(fixed().sizeClass(index).itemsPerBlock(), (kBlockSize - sizeof(FixedBlock)) / size);
        fixed().free(item);
    }
}

TEST_F(FixedHeapTest, RequestsBelowALinkUseTheFirstClassThatHoldsOne)
{
    // Zero is a valid request here: it gets a real item of the same class as the other sizes, and
    // that item has to be freed like them.
    for (size_t size : {0, 1, 4, 5, 8}) {
        void* item = fixed().alloc(size);
        EXPECT_EQ(fixed().size(item), static_cast<size_t>(kFixedSizeClasses[kFirstLinkClass])) << size;
        EXPECT_GE(fixed().size(item), sizeof(void*));
        fixed().free(item);
    }
}

TEST_F(FixedHeapTest, ABlockFillsThenASecondStarts)
{
    for (size_t size : {64, 504, 2032}) {
        const int index = fixedSizeClassFor(size);
        FixedAlloc& sizeClass = fixed().sizeClass(index);
        // Computed from the page and header sizes rather than asked of the class, so the loop
        // fills exactly one block and the next allocation has to open a second.
        const size_t perBlock = (kBlockSize - sizeof(FixedBlock)) / size;
        std::vector<void*> items;
        for (size_t i = 0; i < perBlock; ++i)
            items.push_back(fixed().alloc(size));
        EXPECT_EQ(sizeClass.numBlocks(), 1u) << size;
        for (void* item : items)
            EXPECT_EQ(FixedBlock::of(item), FixedBlock::of(items.front()));
        items.push_back(fixed().alloc(size));
        EXPECT_EQ(sizeClass.numBlocks(), 2u) << size;
        EXPECT_NE(FixedBlock::of(items.back()), FixedBlock::of(items.front()));
        for (void* item : items)
            fixed().free(item);
        // Emptied blocks still count in numBlocks() until they are released. Keeping both relies
        // on a spare budget of at least two pages.
        EXPECT_EQ(sizeClass.spareBlocks(), 2u) << "both kept for reuse";
        fixed().releaseSpareBlocks();
        EXPECT_EQ(sizeClass.numBlocks(), 0u);
    }
}

TEST_F(FixedHeapTest, FreeingTheLastItemKeepsTheBlockAsASpareUntilTheHeapReleasesIt)
{
    // Whatever releases the spares, the page goes back to the page heap.
    struct Case {
        const char* what;
        // Each row names one route by which spares are released; the loop runs the same
        // allocations and checks against all four.
        std::function<void()> release;
    } cases[] = {
        {"the fixed heap", [&] { fixed().releaseSpareBlocks(); }},
        {"a decommitting pass", [&] { heap->decommitFreeMemory(); }},
        {"the pass at a collection's end", [&] { heap->decommitFreeMemoryKeepingRecentPeak(); }},
        {"a request to free memory", [&] { heap->askCallbacksToFreePages(1); }},
    };
    for (const Case& c : cases) {
        // Read again in each round, so a page kept by an earlier route can't hide in the
        // difference. Both items share one block, hence a single extra page.
        const uint64_t inUse = heap->pagesInUse();
        void* a = fixed().alloc(100);
        void* b = fixed().alloc(100);
        EXPECT_EQ(heap->pagesInUse(), inUse + 1) << c.what;
        fixed().free(a);
        fixed().free(b);
        EXPECT_EQ(heap->pagesInUse(), inUse + 1) << c.what;
        EXPECT_EQ(fixed().spareBlocks(), 1u) << c.what;
        // The spare serves the next allocation without a page of its own.
        void* again = fixed().alloc(100);
        EXPECT_EQ(FixedBlock::of(again), FixedBlock::of(a)) << c.what;
        EXPECT_EQ(fixed().spareBlocks(), 0u) << c.what;
        fixed().free(again);
        c.release();
        EXPECT_EQ(fixed().spareBlocks(), 0u) << c.what;
        EXPECT_EQ(heap->pagesInUse(), inUse) << c.what;
        EXPECT_EQ(consistency(), "") << c.what;
    }
}

TEST_F(FixedHeapTest, BeyondTheSpareBudgetAndOutsideTheFixedHeapTheLastItemReturnsThePage)
{
    // Twice as many blocks of the largest class as the budget keeps.
    std::vector<void*> items(2 * kFixedSpareBlockPages * fixedItemsPerBlock(kLargestFixedItem));
    for (void*& item : items)
        item = fixed().alloc(kLargestFixedItem);
    EXPECT_EQ(fixed().totalPages(), 2 * kFixedSpareBlockPages);
    // The blocks empty one after another. Half of them fit the budget and stay as spares, and the
    // other half hand back their pages during this loop, before any explicit release.
    for (void* item : items)
        fixed().free(item);
    EXPECT_EQ(fixed().spareBlocks(), kFixedSpareBlockPages);
    EXPECT_EQ(fixed().totalPages(), kFixedSpareBlockPages);
    fixed().releaseSpareBlocks();
    EXPECT_EQ(fixed().totalPages(), 0u);

    // A class of its own draws on no budget.
    const uint64_t inUse = heap->pagesInUse();
    // Built directly on the page heap instead of being taken from fixed(), so its only block goes
    // back with the last item and no releaseSpareBlocks() is needed.
    FixedAlloc own(heap, 104, true);
    void* a = own.alloc();
    EXPECT_EQ(heap->pagesInUse(), inUse + 1);
    own.free(a);
    EXPECT_EQ(own.numBlocks(), 0u);
    EXPECT_EQ(heap->pagesInUse(), inUse);
    EXPECT_EQ(consistency(), "");
}

TEST_F(FixedHeapTest, AClassThatFindsTheSpareBudgetSpentWinsItBackFromTheOthers)
{
    // All size classes of the fixed heap draw on one spare budget, so a single class can use it up
    // and leave nothing for the others.
    FixedAlloc& first = fixed().sizeClass(fixedSizeClassFor(1016));
    FixedAlloc& second = fixed().sizeClass(fixedSizeClassFor(kLargestFixedItem));
    std::vector<void*> items(2 * kFixedSpareBlockPages * first.itemsPerBlock());
    for (void*& item : items)
        item = fixed().alloc(1016);
    for (void* item : items)
        fixed().free(item);
    ASSERT_EQ(first.spareBlocks(), kFixedSpareBlockPages) << "the first class holds the whole budget";

    // The second class's first empty block finds the budget spent: it goes
    // back, and so do the first class's spares.
    fixed().free(fixed().alloc(kLargestFixedItem));
    EXPECT_EQ(second.numBlocks(), 0u);
    EXPECT_EQ(first.spareBlocks(), 0u);
    EXPECT_EQ(first.numBlocks(), 0u);
    // Its next empty block stays.
    fixed().free(fixed().alloc(kLargestFixedItem));
    // The same allocate-and-free pair left no block the first time. Now that the first class has
    // given up its spares, the budget has room for this one.
    EXPECT_EQ(second.spareBlocks(), 1u);
    fixed().releaseSpareBlocks();
    EXPECT_EQ(consistency(), "");
}

TEST_F(FixedHeapTest, FreedItemsAreReusedAndClearedWhenAsked)
{
    // Stays live so that freeing the other item leaves the block partly used. The reuse below then
    // comes from the free list and not from a spare block.
    void* keep = fixed().alloc(48);
    auto* item = static_cast<unsigned char*>(fixed().alloc(48));
    // Dirties the item first. On memory that happened to be zero already, the check below would
    // pass even if kAllocZero cleared nothing.
    std::memset(item, 0xCD, 48);
    fixed().free(item);
    auto* again = static_cast<unsigned char*>(fixed().alloc(48, kAllocZero));
    EXPECT_EQ(again, item) << "the free list gives back the last item freed";
    EXPECT_TRUE(std::all_of(again, again + 48, [](unsigned char c) { return c == 0; }));
    fixed().free(again);
    fixed().free(keep);
}

TEST_F(FixedHeapTest, FullBlocksReturnToTheFreeBlockList)
{
    FixedAlloc& sizeClass = fixed().sizeClass(fixedSizeClassFor(1016));
    const size_t perBlock = sizeClass.itemsPerBlock();
    std::vector<void*> first, second;
    for (size_t i = 0; i < perBlock; ++i)
        first.push_back(fixed().alloc(1016));
    second.push_back(fixed().alloc(1016));
    // The first block has no free item left, so it is off the list and the newly opened block is
    // the head.
    EXPECT_EQ(sizeClass.firstFreeBlock(), FixedBlock::of(second.front())) << "the full block left the list";
    fixed().free(first.front());
    EXPECT_EQ(sizeClass.firstFreeBlock(), FixedBlock::of(first.back())) << "back at the head once not full";
    // Taking the item back also makes the vector whole again. Otherwise the cleanup loop would
    // free its front item a second time.
    EXPECT_EQ(fixed().alloc(1016), first.front());
    for (void* item : first)
        fixed().free(item);
    fixed().free(second.front());
}

TEST_F(FixedHeapTest, TheItemFreedLastGoesOutFirstWhereverItsBlockIsListed)
{
    FixedAlloc& sizeClass = fixed().sizeClass(fixedSizeClassFor(1016));
    const size_t perBlock = sizeClass.itemsPerBlock();
    std::vector<void*> a, b;
    for (size_t i = 0; i < perBlock; ++i)
        a.push_back(fixed().alloc(1016));
    for (size_t i = 0; i < perBlock; ++i)
        b.push_back(fixed().alloc(1016));
    // From here each block has one free item. Freeing into a full block puts it at the head, so
    // the list reads b's block, then a's block.
    fixed().free(a[0]);
    fixed().free(b[0]);
    ASSERT_EQ(sizeClass.firstFreeBlock(), FixedBlock::of(b[0])) << "the block freed into last heads the list";
    // The first block is already listed, so this free doesn't move it to the head. The next
    // allocation must still return a[1], so the class has to track the last freed item apart from
    // the list order.
    fixed().free(a[1]);
    EXPECT_EQ(fixed().alloc(1016), a[1]) << "taken from the second block of the list";
    EXPECT_EQ(fixed().alloc(1016), b[0]) << "then the list's order";
    EXPECT_EQ(sizeClass.firstFreeBlock(), FixedBlock::of(a[0])) << "the full block left the list";
    EXPECT_EQ(fixed().alloc(1016), a[0]);
    // Both blocks are full again, so none is listed, and the loops below free each item exactly
    // once.
    EXPECT_EQ(sizeClass.firstFreeBlock(), nullptr);
    EXPECT_EQ(consistency(), "");
    for (void* item : a)
        fixed().free(item);
    for (void* item : b)
        fixed().free(item);
    EXPECT_EQ(consistency(), "");
}

TEST_F(FixedHeapTest, LargeRequestsTakeWholePages)
{
    struct Case {
        size_t bytes;
        // Sizes round up to whole pages: one byte past the largest class takes 1 page, an exact
        // page stays 1, and one byte more takes 2.
        size_t pages;
    } cases[] = {{kLargestFixedItem + 1, 1}, {kBlockSize, 1}, {kBlockSize + 1, 2}, {300 * kBlockSize, 300}};
    for (const Case& c : cases) {
        char* item = static_cast<char*>(fixed().alloc(c.bytes, kAllocZero));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % kBlockSize, 0u);
        EXPECT_EQ(fixed().size(item), c.pages * kBlockSize);
        EXPECT_EQ(fixed().largePages(), c.pages);
        // Writes the last requested byte, which lies in the last page of the run, so a run that
        // came out too short would show up here.
        item[c.bytes - 1] = 1;
        fixed().free(item);
        EXPECT_EQ(fixed().largePages(), 0u);
    }
    EXPECT_EQ(consistency(), "");
}

TEST_F(FixedHeapTest, ArraysMultiplyInSixtyFourBits)
{
    // 100 times 12 is 1200 bytes, which is then served from the smallest class that holds it.
    void* array = fixed().allocArray(100, 12);
    EXPECT_EQ(fixed().size(array), expectedItemSize(1200));
    fixed().free(array);
    // 65536 times 65536 is 2^32, which 32-bit arithmetic would wrap to 0, as it would 2^33 times
    // 1. The last pair overflows 64 bits too: 3 times (2^63 - 1) wraps to 2^63 - 3. Each must
    // abort rather than return a short array.
    for (auto [count, size] : {std::pair<size_t, size_t>{65536, 65536}, {size_t{1} << 33, 1}, {3, SIZE_MAX / 2}}) {
        auto run = runInFrame([&] { fixed().allocArray(count, size); });
        EXPECT_FALSE(run.completed) << count << " x " << size;
        EXPECT_NE(run.output.find("Implementation limit exceeded: attempting to allocate too-large object\n"),
                  std::string::npos);
        // A row that aborted can leave the heap unusable, so it is restarted before the next one.
        // fixed() looks the heap up on every call and therefore follows the restart.
        restartHeapIfAborted();
    }
}

TEST_F(FixedHeapTest, RequestsTooLargeForPagesAbort)
{
    auto run = runInFrame([&] { fixed().alloc(kLargestLargeRequest); });
    EXPECT_FALSE(run.completed);
    // Compares the whole output, so both lines and their order are fixed. A request that only runs
    // out of pages prints just the second line.
    EXPECT_EQ(run.output, "Implementation limit exceeded: attempting to allocate too-large object\n"
                          "error: out of memory\n");
}

TEST_F(FixedHeapTest, UnderPressureTheHeapAsksOnceThenRetries)
{
    // The heap is full and may not grow; a callback gives a page back.
    void* hoard = heap->alloc(1);
    fill();
    // Set after fill(), when the limit equals what is already committed. The heap can then neither
    // find a free page nor commit another.
    heap->setHeapLimit(heap->committedPages());
    RecordingCallback callback;
    callback.giveBackWhenAsked(heap, hoard);
    heap->addOOMCallback(&callback);
    auto run = runInFrame([&] { fixed().free(fixed().alloc(64)); });
    EXPECT_TRUE(run.completed) << run.output;
    EXPECT_GE(callback.freeRequests(), 1);
    // The heap was given the address of a local object, so it has to be unregistered before the
    // test returns.
    heap->removeOOMCallback(&callback);
}

TEST_F(FixedHeapTest, UnderPressureWithNothingToFreeTheAllocationAborts)
{
    fill();
    heap->setHeapLimit(heap->committedPages());
    RecordingCallback callback;
    heap->addOOMCallback(&callback);
    // Set only if alloc() comes back, which separates an allocation that returned from a run that
    // aborted later.
    bool returned = false;
    auto run = runInFrame([&] {
        fixed().alloc(64);
        returned = true;
    });
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(returned);
    EXPECT_EQ(run.output, "error: out of memory\n");
    EXPECT_GE(callback.freeRequests(), 1);
}

TEST_F(FixedHeapTest, MayFailAllocationsReturnNullAndCountNoBlock)
{
    fill();
    heap->setHeapLimit(heap->committedPages());
    FixedAlloc& sizeClass = fixed().sizeClass(fixedSizeClassFor(64));
    // With kAllocCanFail a full heap answers null instead of aborting, so no runInFrame is needed.
    // Both paths are tried: a small item, which needs a new block, and a run of three pages.
    EXPECT_EQ(fixed().alloc(64, kAllocCanFail), nullptr);
    EXPECT_EQ(sizeClass.numBlocks(), 0u) << "a block that could not be had is not counted";
    EXPECT_EQ(fixed().alloc(3 * kBlockSize, kAllocCanFail), nullptr);
    EXPECT_EQ(fixed().largePages(), 0u);
}

TEST_F(FixedHeapTest, ProcessWideFixedHeapIsThePageHeaps)
{
    EXPECT_EQ(FixedHeap::instance(), &fixed());
    void* item = fixedAlloc(40);
    EXPECT_EQ(FixedAlloc::of(item), &fixed().sizeClass(fixedSizeClassFor(40)));
    fixedFree(item);
    // Freeing null is allowed and does nothing.
    fixedFree(nullptr);
}

TEST_F(FixedHeapTest, DestroyingTheHeapAnswersTheBytesStillInUse)
{
    fixed().alloc(100);
    fixed().alloc(100);
    fixed().alloc(5000);
    // The three items are left allocated on purpose. Bytes in use are counted by what an item
    // occupies, not by what was asked: twice the class size for 100, and two whole pages for 5000.
    const size_t expected = 2 * expectedItemSize(100) + 2 * kBlockSize;
    EXPECT_EQ(GCHeap::destroyInstance(), expected);
    EXPECT_EQ(FixedHeap::instance(), nullptr);
}

TEST_F(FixedHeapTest, StandaloneClass)
{
    const uint64_t inUse = heap->pagesInUse();
    {
        // Lives in an inner scope so that its destructor runs before the last check. All items but
        // one are still allocated then, and their three blocks must go back regardless.
        FixedAlloc own(heap, 48, false);
        std::vector<void*> items;
        for (size_t i = 0; i < 3 * own.itemsPerBlock(); ++i)
            items.push_back(own.alloc());
        EXPECT_EQ(own.numBlocks(), 3u);
        EXPECT_EQ(own.itemsInUse(), items.size());
        own.free(items.front());
        EXPECT_EQ(own.itemsInUse(), items.size() - 1);
    }
    EXPECT_EQ(heap->pagesInUse(), inUse) << "its blocks go back when it goes";
}

TEST_F(FixedHeapTest, ThreadsShareTheClasses)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    std::atomic<int> corrupt{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Seeded with the thread's index, so each thread repeats its own sequence of choices
            // from run to run, though the interleaving still varies.
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int round = 0; round < kRounds; ++round) {
                // An empty set forces an allocation, 64 live items force a free, and anything
                // between is an even draw.
                if (live.size() < 64 && (live.empty() || random() % 2)) {
                    // Gives 8 to 3007 bytes, which crosses the 2032-byte limit, so the threads mix
                    // small items with whole-page requests.
                    const size_t size = 8 + random() % 3000;
                    auto* p = static_cast<unsigned char*>(fixed().alloc(size));
                    // t + 1 is nonzero and differs for each thread, so a changed first or last
                    // byte reveals an item that was handed out twice or cleared while live.
                    std::memset(p, t + 1, size);
                    live.emplace_back(p, size);
                } else {
                    const size_t i = random() % live.size();
                    auto [p, size] = live[i];
                    if (p[0] != t + 1 || p[size - 1] != t + 1)
                        ++corrupt;
                    fixed().free(p);
                    // Fills the gap with the last entry, so removal needs no shifting. The pointer
                    // and size were copied out above and stay valid.
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            for (auto [p, size] : live)
                fixed().free(p);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(fixed().totalPages(), fixed().spareBlocks()) << "every block went back or is a spare";
    fixed().releaseSpareBlocks();
    EXPECT_EQ(fixed().totalPages(), 0u) << "every block went back";
    EXPECT_EQ(consistency(), "");
}

// A sampler that records what the fixed heap reports.
class RecordingSampler : public HeapSampler {
public:
    // Returns a flag that the test flips, to tell an attached sampler from one that is currently
    // sampling.
    bool isSampling() const override { return sampling; }
    void recordAllocation(const void* address, size_t size) override { allocations.emplace_back(address, size); }
    void recordDeallocation(const void* address, size_t size) override { releases.emplace_back(address, size); }
    void takePendingSamples() override {}
    void beginPhase(Phase) override {}
    void endPhase(Phase) override {}

    bool sampling = true;
    std::vector<std::pair<const void*, size_t>> allocations, releases;
};

// The lookup lambda captures nothing, so it reaches the test's local sampler through this pointer.
RecordingSampler* s_sampler;
// Only an identity for the lookup to compare. No collector lives at this address, so it must not
// be dereferenced.
GC* const kFakeCollector = reinterpret_cast<GC*>(uintptr_t{0x2000});

TEST_F(FixedHeapTest, ReportsToTheSamplerOfTheEnteredCollectorWhenProfiling)
{
    RecordingSampler sampler;
    s_sampler = &sampler;
    setSamplerLookup([](GC* collector) -> HeapSampler* { return collector == kFakeCollector ? s_sampler : nullptr; });
    HeapEntryFrame frame;
    // Ties this thread's entry to the fake collector. The lookup answers null for any other, and
    // then there would be no sampler to report to.
    frame.setCollector(kFakeCollector);

    fixed().free(fixed().alloc(24));
    EXPECT_TRUE(sampler.allocations.empty()) << "nothing while heap profiling is off";

    heap->setHeapProfiling(true);
    void* item = fixed().alloc(24);
    void* large = fixed().alloc(kBlockSize * 2);
    ASSERT_EQ(sampler.allocations.size(), 2u);
    EXPECT_EQ(sampler.allocations[0], (std::pair<const void*, size_t>{item, 24}));
    // Sizes are reported as occupied: a large request appears as its whole pages.
    EXPECT_EQ(sampler.allocations[1], (std::pair<const void*, size_t>{large, 2 * kBlockSize}));

    sampler.sampling = false;
    fixed().alloc(24);
    EXPECT_EQ(sampler.allocations.size(), 2u) << "allocations only while sampling";
    // Sampling is still off here, yet both releases must be reported, or a sampler would go on
    // listing items it had recorded earlier as live.
    fixed().free(item);
    fixed().free(large);
    ASSERT_EQ(sampler.releases.size(), 2u) << "releases whenever a sampler is attached";
    EXPECT_EQ(sampler.releases[0], (std::pair<const void*, size_t>{item, 24}));
    EXPECT_EQ(sampler.releases[1], (std::pair<const void*, size_t>{large, 2 * kBlockSize}));
    heap->setHeapProfiling(false);
    // Drops the lookup before the local sampler goes out of scope, so that later tests can't reach
    // it through the stale pointer.
    setSamplerLookup(nullptr);
}

}  // namespace
}  // namespace Krgc
