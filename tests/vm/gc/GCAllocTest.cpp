// Object allocation: size classes, block layout, the page map, interior
// pointers, fast free lists and their budget, large objects and the
// allocation budget.
#include "GCTestSupport.h"

#include "vm/gc/GCAlloc.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCLargeAlloc.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCSizeClasses.h"
#include "vm/gc/HeapSampler.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Krgc {
namespace {

// The smallest class that holds size bytes, found by searching the class
// sizes (not through the lookup table under test).
size_t classSizeFor(size_t size)
{
    for (int16_t classSize : kSizeClasses) {
        if (static_cast<size_t>(classSize) >= size)
            return static_cast<size_t>(classSize);
    }
    return 0;
}

constexpr int kFamilies[] = {0, GC::kContainsPointers, GC::kRCObject | GC::kContainsPointers};

using AllocTest = GCTest;

TEST_F(AllocTest, EveryRequestUpToTheLargestClassGetsTheSmallestClassThatHoldsIt)
{
    for (size_t size = 1; size <= kLargestSmallItem; ++size) {
        void* item = gc->alloc(size, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(GC::Size(item), classSizeFor(size)) << size << " bytes";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % kObjectAlignment, 0u);
        GC::freeObject(item);
    }
}

TEST_F(AllocTest, RequestsAtClassBoundaries)
{
    struct Case {
        size_t request;
        size_t itemSize;
    };
    for (Case c : {Case{1, 8}, {8, 8}, {9, 16}, {128, 128}, {129, 144}, {161, 168}, {1312, 1312}, {1313, 1968},
                   {1968, 1968}}) {
        void* item = gc->alloc(c.request, GC::kContainsPointers);
        EXPECT_EQ(GC::Size(item), c.itemSize) << c.request;
        EXPECT_FALSE(GCBlockHeader::of(item)->isLargeObject()) << c.request;
        GC::freeObject(item);
    }
}

TEST_F(AllocTest, LargeObjectsTakeWholePagesBehindTheirHeader)
{
    struct Case {
        size_t request;
        size_t pages;
    };
    const size_t onePage = kBlockSize - kLargeObjectOffset;
    for (Case c : {Case{kLargestSmallItem + 1, 1}, {onePage, 1}, {onePage + 1, 2}, {onePage + kBlockSize, 2},
                   {onePage + kBlockSize + 1, 3}, {300 * kBlockSize, 301}}) {
        const size_t pagesBefore = gc->policy().pagesInUse;
        void* object = gc->alloc(c.request, GC::kContainsPointers);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % kBlockSize, kLargeObjectOffset) << c.request;
        EXPECT_EQ(GC::Size(object), c.pages * kBlockSize - kLargeObjectOffset) << c.request;
        EXPECT_EQ(gc->policy().pagesInUse - pagesBefore, c.pages) << c.request;
        EXPECT_EQ(GC::GetGC(object), gc);
        const char* first = static_cast<char*>(object) - kLargeObjectOffset;
        EXPECT_EQ(gc->pageMap().kindAt(first), kPageLargeFirst);
        for (size_t page = 1; page < c.pages; ++page)
            EXPECT_EQ(gc->pageMap().kindAt(first + page * kBlockSize), kPageLargeContinuation) << c.request;
        GC::freeObject(object);
        EXPECT_EQ(gc->policy().pagesInUse, pagesBefore) << c.request;
        EXPECT_EQ(gc->pageMap().kindAt(first), kPageNone) << "a released run leaves the map";
    }
}

TEST_F(AllocTest, ABlockHoldsWhatFitsAfterItsHeaderPackedAgainstThePageEnd)
{
    for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
        const auto size = static_cast<size_t>(kSizeClasses[sizeClass]);
        const size_t perBlock = (kBlockSize - sizeof(SmallBlock)) / size;
        GCAlloc* allocator = gc->allocator(GC::kContainsPointers, sizeClass);
        EXPECT_EQ(allocator->itemsPerBlock(), perBlock) << size;

        std::vector<void*> items;
        for (size_t i = 0; i < perBlock; ++i)
            items.push_back(gc->alloc(size, GC::kContainsPointers));
        EXPECT_EQ(allocator->numBlocks(), 1u) << size;
        const SmallBlock* block = SmallBlock::of(items.front());
        EXPECT_EQ(reinterpret_cast<char*>(const_cast<SmallBlock*>(block)) + kBlockSize - block->items, perBlock * size);
        for (void* item : items)
            EXPECT_EQ(SmallBlock::of(item), block) << size;
        items.push_back(gc->alloc(size, GC::kContainsPointers));
        EXPECT_EQ(allocator->numBlocks(), 2u) << size << ": the block was full";
        for (void* item : items)
            GC::freeObject(item);
        allocator->flushFastList();
        EXPECT_EQ(allocator->numBlocks(), 0u) << size << ": wholly free blocks go back";
    }
}

TEST_F(AllocTest, StateBytesLiveInThePageOnlyForScannedClassesWithRoomForThem)
{
    for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
        const auto size = static_cast<uint32_t>(kSizeClasses[sizeClass]);
        const size_t slack = kSmallBlockUsableBytes - itemsPerSmallBlock(size) * size;
        const uint32_t stateBytes = ((uint32_t(kBlockSize) >> (std::bit_width(size) - 1)) + 7) & ~7u;
        for (int family : kFamilies) {
            GCAlloc* allocator = gc->allocator(family, sizeClass);
            EXPECT_EQ(allocator->numStateBytes(), stateBytes) << size;
            EXPECT_EQ(allocator->stateBytesInPage(), family != 0 && slack >= stateBytes) << size << " family " << family;
            void* item = gc->alloc(size, family);
            const auto* block = SmallBlock::of(item);
            const bool inPage = block->bits == reinterpret_cast<const uint8_t*>(block) + sizeof(SmallBlock);
            EXPECT_EQ(inPage, allocator->stateBytesInPage()) << size << " family " << family;
            GC::freeObject(item);
        }
    }
}

TEST_F(AllocTest, EveryInteriorPointerOfEveryClassFindsItsObject)
{
    for (int family : kFamilies) {
        for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
            const auto size = static_cast<size_t>(kSizeClasses[sizeClass]);
            std::vector<char*> items;
            for (uint32_t i = 0; i < itemsPerSmallBlock(size); ++i)
                items.push_back(static_cast<char*>(gc->alloc(size, family)));
            const SmallBlock* block = SmallBlock::of(items.front());
            EXPECT_EQ(gc->findObjectStart(block->items - 1), nullptr) << "below the first item";
            EXPECT_EQ(gc->findObjectStart(block), nullptr) << "the header";
            for (char* item : items) {
                for (size_t offset = 0; offset < size; ++offset) {
                    ASSERT_EQ(gc->findObjectStart(item + offset), item)
                        << "class " << size << " family " << family << " offset " << offset;
                }
            }
            for (char* item : items)
                GC::freeObject(item);
        }
    }
}

TEST_F(AllocTest, PageMapKindsOfSmallLargeAndForeignPages)
{
    void* small = gc->alloc(64, 0);
    char* large = static_cast<char*>(gc->alloc(3 * kBlockSize, 0));
    void* foreignPage = heap->alloc(1);
    void* fixedItem = heap->fixedHeap().alloc(64);
    int onStack = 0;

    struct Case {
        const void* address;
        PageKind kind;
    };
    const char* largePage = large - kLargeObjectOffset;
    for (Case c : {Case{small, kPageSmallBlock}, {SmallBlock::of(small), kPageSmallBlock},
                   {largePage, kPageLargeFirst}, {large + kBlockSize, kPageLargeContinuation},
                   {largePage + 3 * kBlockSize - 1, kPageLargeContinuation}, {foreignPage, kPageNone},
                   {fixedItem, kPageNone}, {&onStack, kPageNone}, {nullptr, kPageNone}}) {
        EXPECT_EQ(gc->pageMap().kindAt(c.address), c.kind) << c.address;
    }

    heap->fixedHeap().free(fixedItem);
    heap->free(foreignPage);
    GC::freeObject(large);
    GC::freeObject(small);
}

TEST_F(AllocTest, FreedItemsGoToTheFastListAndFlushingReturnsThemToTheirBlocks)
{
    GCAlloc* allocator = gc->allocator(GC::kContainsPointers, sizeClassFor(48));
    const uint32_t perBlock = allocator->itemsPerBlock();
    std::vector<void*> items;
    for (uint32_t i = 0; i < 3 * perBlock; ++i)
        items.push_back(gc->alloc(48, GC::kContainsPointers));
    ASSERT_EQ(allocator->numBlocks(), 3u);
    EXPECT_EQ(allocator->fastListLength(), 0u) << "every item of the three blocks is in use";

    // One item of the first block stays; the others come back.
    for (size_t i = 1; i < items.size(); ++i)
        GC::freeObject(items[i]);
    EXPECT_EQ(allocator->fastListLength(), items.size() - 1) << "frees push on the fast list";
    EXPECT_EQ(allocator->itemsInUse(), 1u);

    allocator->flushFastList();
    EXPECT_EQ(allocator->fastListLength(), 0u);
    EXPECT_EQ(allocator->itemsInUse(), 1u);
    EXPECT_EQ(allocator->fastListBudgetObtained(), static_cast<int32_t>(perBlock)) << "the excess goes back";
    EXPECT_EQ(allocator->fastListBudgetRemaining(), allocator->fastListBudgetObtained());
    ASSERT_EQ(allocator->numBlocks(), 1u) << "the two wholly free blocks were released";
    EXPECT_EQ(SmallBlock::of(items[0])->numFree, static_cast<int16_t>(perBlock - 1));
    EXPECT_EQ(allocator->firstFreeBlock(), SmallBlock::of(items[0]));
    GC::freeObject(items[0]);
}

TEST_F(AllocTest, AllocationTakesAWholeBlocksFreeItemsAtOnce)
{
    GCAlloc* allocator = gc->allocator(0, sizeClassFor(200));
    void* first = gc->alloc(200, 0);
    EXPECT_EQ(allocator->fastListLength(), allocator->itemsPerBlock() - 1u);
    EXPECT_EQ(SmallBlock::of(first)->numFree, 0) << "the block's free list moved to the fast list";
    EXPECT_EQ(allocator->firstFreeBlock(), nullptr);
    void* second = gc->alloc(200, 0);
    EXPECT_EQ(SmallBlock::of(second), SmallBlock::of(first));
    GC::freeObject(first);
    GC::freeObject(second);
}

TEST_F(AllocTest, EveryAllocatorStartsWithOneBlockOfFastListBudget)
{
    int64_t units = 0;
    for (int sizeClass = 0; sizeClass < kNumSizeClasses; ++sizeClass) {
        for (int family : kFamilies) {
            GCAlloc* allocator = gc->allocator(family, sizeClass);
            EXPECT_EQ(allocator->fastListBudgetObtained(), static_cast<int32_t>(allocator->itemsPerBlock()));
            units += int64_t{allocator->itemsPerBlock()} * allocator->itemSize();
        }
    }
    // The collector's own allocations at construction came from fast lists.
    const int64_t budget = GCTestAccess::fastListBudget(*gc);
    EXPECT_EQ(budget, kFastListBudgetBytes - units);
}

TEST_F(AllocTest, ARunOutOfFastListBudgetFlushesTheNextVictimForItsExcess)
{
    // The victim index starts at the scanned allocator of class 0, which
    // gathers three blocks of budget on its fast list.
    ASSERT_EQ(GCTestAccess::victimIndex(*gc), 0u);
    GCAlloc* victim = GCTestAccess::scanned(*gc, 0);
    const int32_t perBlock = static_cast<int32_t>(victim->itemsPerBlock());
    std::vector<void*> items;
    for (int32_t i = 0; i < 3 * perBlock; ++i)
        items.push_back(gc->alloc(8, GC::kContainsPointers));
    for (void* item : items)
        GC::freeObject(item);
    ASSERT_GT(victim->fastListBudgetObtained(), 2 * perBlock);
    ASSERT_EQ(victim->fastListLength(), items.size());

    GCAlloc* asker = gc->allocator(0, sizeClassFor(1968));
    const int64_t unit = int64_t{asker->itemsPerBlock()} * asker->itemSize();
    GCTestAccess::fastListBudget(*gc) = unit;
    const int32_t obtained = asker->fastListBudgetObtained();
    asker->obtainFastListBudget();
    EXPECT_EQ(victim->fastListLength(), 0u) << "the victim gave its fast list back";
    EXPECT_EQ(victim->fastListBudgetObtained(), perBlock) << "and its excess budget";
    EXPECT_EQ(GCTestAccess::victimIndex(*gc), 1u) << "one victim was enough";
    EXPECT_EQ(asker->fastListBudgetObtained(), obtained + static_cast<int32_t>(asker->itemsPerBlock()));
    EXPECT_GT(GCTestAccess::fastListBudget(*gc), 0);
}

// A free that uses the last of an allocator's fast-list budget obtains the
// next block of it, and not a free earlier: with r items of budget left, r - 1
// frees leave one, the r-th obtains a block's worth. For every family (the
// counted one through the counted free) and a few remainders.
TEST_F(AllocTest, TheFreeThatUsesTheLastFastListBudgetObtainsMore)
{
    for (int family : kFamilies) {
        for (int32_t left : {1, 2, 7}) {
            SCOPED_TRACE("family " + std::to_string(family) + ", " + std::to_string(left) + " left");
            std::vector<void*> items;
            for (int32_t i = 0; i < left; ++i)
                items.push_back(gc->alloc(24, family));
            GCAlloc* allocator = GCAlloc::of(items.front());
            const auto perBlock = static_cast<int32_t>(allocator->itemsPerBlock());
            GCTestAccess::setFastListBudgetRemaining(*allocator, left);
            const int32_t obtained = allocator->fastListBudgetObtained();
            auto freeOne = [&] {
                void* item = items.back();
                items.pop_back();
                if (family & GC::kRCObject)
                    GC::freeCountedObject(item);
                else
                    GC::freeObject(item);
            };
            for (int32_t i = 1; i < left; ++i)
                freeOne();
            EXPECT_EQ(allocator->fastListBudgetRemaining(), 1);
            EXPECT_EQ(allocator->fastListBudgetObtained(), obtained) << "no budget obtained before the last";
            freeOne();
            EXPECT_EQ(allocator->fastListBudgetObtained(), obtained + perBlock);
            EXPECT_EQ(allocator->fastListBudgetRemaining(), perBlock);
            allocator->flushFastList();
            EXPECT_EQ(allocator->fastListBudgetRemaining(), allocator->fastListBudgetObtained());
        }
    }
}

TEST_F(AllocTest, ObtainingBudgetThatReleasesTheChosenBlockDoesNotHandOutItsItems)
{
    // Two full blocks; one item of the second and all of the first come
    // back, in that order, so that the flush releases neither: the wholly
    // free first block is not on the walk from the first free block.
    GCAlloc* allocator = GCTestAccess::scanned(*gc, 0);
    const uint32_t perBlock = allocator->itemsPerBlock();
    std::vector<void*> items;
    for (uint32_t i = 0; i < 2 * perBlock; ++i)
        items.push_back(gc->alloc(8, GC::kContainsPointers));
    ASSERT_EQ(allocator->numBlocks(), 2u);
    SmallBlock* first = SmallBlock::of(items.front());
    GC::freeObject(items.back());
    for (uint32_t i = 0; i < perBlock; ++i)
        GC::freeObject(items[i]);
    allocator->flushFastList();
    ASSERT_EQ(allocator->numBlocks(), 2u);
    ASSERT_EQ(allocator->whollyFreeBlocks(), 1u) << "the block the walk did not reach still counts";
    // Take the second block's one free item: the wholly free first block is
    // now the first free block and the fast list is empty.
    void* fromSecond = gc->alloc(8, GC::kContainsPointers);
    ASSERT_NE(SmallBlock::of(fromSecond), first);
    ASSERT_EQ(allocator->firstFreeBlock(), first);
    ASSERT_EQ(allocator->fastListLength(), 0u);

    // Taking the first block needs budget, and obtaining it flushes this
    // allocator (the next victim), which releases the first block.
    GCTestAccess::setFastListBudgetRemaining(*allocator, 0);
    GCTestAccess::setVictimIndex(*gc, 0);
    GCTestAccess::fastListBudget(*gc) = int64_t{perBlock} * allocator->itemSize();
    void* item = gc->alloc(8, GC::kContainsPointers);
    EXPECT_EQ(gc->pageMap().kindAt(item), kPageSmallBlock) << "the item lies in a block the allocator holds";
    EXPECT_EQ(GCAlloc::of(item), allocator);
    EXPECT_EQ(allocator->numBlocks(), 2u) << "the second block and a new one";
    EXPECT_EQ(allocator->whollyFreeBlocks(), 0u) << "the new block's items went to the fast list";
    GC::freeObject(item);
    GC::freeObject(fromSecond);
    for (uint32_t i = perBlock; i + 1 < 2 * perBlock; ++i)
        GC::freeObject(items[i]);
}

class GreedyAllocTest : public GCTest {
protected:
    GreedyAllocTest() : GCTest(GC::kModeGreedy) {}
};

TEST_F(GreedyAllocTest, NoFastListIsKeptAndEveryAllocationRunsTheCollector)
{
    const uint32_t sweeps = gc->sweepCount();
    std::vector<void*> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(gc->alloc(32, 0));
        EXPECT_EQ(gc->allocator(0, sizeClassFor(32))->fastListLength(), 0u);
        EXPECT_LT(gc->policy().remainingMinorBudget, 0);
    }
    EXPECT_EQ(gc->sweepCount(), sweeps + 5) << "each allocation ran a full collection";
}

// A collector of the ordinary mode turned greedy between collections: the
// fast list it had goes, and from then on every allocation collects.
class TurnedGreedyAllocTest : public GCTest {
protected:
    TurnedGreedyAllocTest() : GCTest(GC::kModeNonIncremental) {}
};

TEST_F(TurnedGreedyAllocTest, ACollectorTurnedGreedyCollectsAtEveryAllocationFromThenOn)
{
    for (int i = 0; i < 3; ++i)
        gc->alloc(32, 0);
    ASSERT_GT(gc->allocator(0, sizeClassFor(32))->fastListLength(), 0u) << "the ordinary mode keeps a fast list";
    const uint32_t before = gc->sweepCount();
    gc->alloc(32, 0);
    EXPECT_EQ(gc->sweepCount(), before) << "not greedy yet";
    EXPECT_FALSE(gc->isGreedy());

    gc->becomeGreedy();
    EXPECT_TRUE(gc->isGreedy());
    EXPECT_EQ(gc->allocator(0, sizeClassFor(32))->fastListLength(), 0u);
    EXPECT_EQ(gc->policy().remainingMinorBudget, CollectionPolicy::kGreedyBudget);
    const uint32_t sweeps = gc->sweepCount();
    for (int i = 0; i < 5; ++i) {
        gc->alloc(32, 0);
        EXPECT_EQ(gc->allocator(0, sizeClassFor(32))->fastListLength(), 0u);
    }
    EXPECT_EQ(gc->sweepCount(), sweeps + 5) << "each allocation ran a full collection";
}

TEST_F(AllocTest, MayFailAllocationsUnderAFailingPageHeapReturnNullWithTheBudgetDebited)
{
    fill();
    heap->setHeapLimit(heap->committedPages());
    struct Case {
        size_t size;
        int64_t debit;
    };
    for (Case c : {Case{1968, 1968}, {5000, int64_t{2 * kBlockSize - kLargeObjectOffset}}}) {
        // A class without blocks must take a page.
        ASSERT_EQ(gc->allocator(0, kNumSizeClasses - 1)->numBlocks(), 0u);
        const int64_t before = gc->policy().remainingMinorBudget;
        EXPECT_EQ(gc->alloc(c.size, GC::kCanFail), nullptr) << c.size;
        EXPECT_EQ(before - gc->policy().remainingMinorBudget, c.debit) << c.size;
    }
    heap->setHeapLimit(kNoHardLimit);
    for (void* page : held)
        heap->free(page);
    held.clear();
}

TEST_F(AllocTest, ExternalMemoryIsDebitedWithoutWrappingTheBudget)
{
    // A report of 3 GiB must still exhaust the budget: the collection step
    // runs (in the disabled mode it does nothing) and the budget stays
    // negative instead of wrapping to a large positive value.
    const int64_t before = gc->policy().remainingMinorBudget;
    const size_t external = size_t{3} << 30;
    gc->signalExternalAlloc(external);
    EXPECT_EQ(gc->policy().remainingMinorBudget, before - static_cast<int64_t>(external));
    EXPECT_LT(gc->policy().remainingMinorBudget, 0);
    EXPECT_EQ(gc->policy().externalBytes, static_cast<int64_t>(external));
    gc->signalExternalFree(external);
    EXPECT_EQ(gc->policy().remainingMinorBudget, before);
    EXPECT_EQ(gc->policy().externalBytes, 0);
}

class NonIncrementalAllocTest : public GCTest {
protected:
    NonIncrementalAllocTest() : GCTest(GC::kModeNonIncremental) {}
};

TEST_F(NonIncrementalAllocTest, AHugeExternalReportTriggersACollection)
{
    const uint32_t sweeps = gc->sweepCount();
    gc->signalExternalAlloc(size_t{3} << 30);
    EXPECT_EQ(gc->sweepCount(), sweeps + 1);
    gc->signalExternalFree(size_t{3} << 30);
}

TEST_F(AllocTest, FreeExternalReturnsFixedMemoryAndCreditsTheBudget)
{
    FixedHeap& fixed = heap->fixedHeap();
    for (size_t size : {size_t{100}, 3 * kBlockSize}) {
        void* memory = fixed.alloc(size);
        const size_t accounted = fixed.size(memory);
        gc->signalExternalAlloc(accounted);
        const int64_t before = gc->policy().remainingMinorBudget;
        gc->freeExternal(memory);
        EXPECT_EQ(gc->policy().remainingMinorBudget - before, static_cast<int64_t>(accounted)) << size;
        EXPECT_EQ(gc->policy().externalBytes, 0) << size;
    }
    gc->freeExternal(nullptr);
    EXPECT_EQ(gc->policy().externalBytes, 0);
}

TEST_F(AllocTest, SizesBeyondThirtyTwoBitsAreTooLarge)
{
    // The heap outlives the aborts so that the collector can be torn down.
    heap->setDestructionGate(1);
    struct Case {
        size_t size;
        size_t extra;
    };
    for (Case c : {Case{size_t{UINT32_MAX}, 0}, {size_t{UINT32_MAX} - 4000, 0}, {size_t{1} << 31, size_t{1} << 31},
                   {16, size_t{UINT32_MAX}}}) {
        bool returned = false;
        auto run = runInFrame([&] {
            gc->allocWithExtra(c.size, c.extra, GC::kCanFail);
            returned = true;
        });
        EXPECT_FALSE(run.completed) << c.size << " + " << c.extra;
        EXPECT_FALSE(returned);
        EXPECT_EQ(run.output, "Implementation limit exceeded: attempting to allocate too-large object\n"
                              "error: out of memory\n");
    }
}

// ---- Items are handed out cleared, however their last use ended

// Allocation sizes (smallest, a middle class, largest small class) and the
// non-counted flag sets; every small item reads zero when handed out.
struct ClearedCase {
    size_t size;
    int flags;
};
constexpr ClearedCase kClearedCases[] = {
    {8, 0}, {136, 0}, {1968, 0},
    {8, GC::kContainsPointers}, {136, GC::kContainsPointers}, {1968, GC::kContainsPointers},
    {136, GC::kZero}, {1968, GC::kZero | GC::kContainsPointers},
};

// Fills an item's whole class size with a byte that is no heap address.
void scribble(void* item)
{
    std::memset(item, 0xA5, GC::Size(item));
}

// The first byte of item that is not zero, or -1.
ptrdiff_t firstNonZeroByte(const void* item)
{
    const auto* bytes = static_cast<const unsigned char*>(item);
    for (size_t i = 0; i < GC::Size(item); ++i) {
        if (bytes[i] != 0)
            return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

TEST_F(AllocTest, AnExplicitlyFreedItemComesBackCleared)
{
    for (const ClearedCase& c : kClearedCases) {
        void* item = gc->alloc(c.size, c.flags);
        scribble(item);
        GC::freeObject(item);
        void* again = gc->alloc(c.size, c.flags);
        ASSERT_EQ(again, item) << c.size << " flags " << c.flags << ": the fast list hands the freed item out first";
        EXPECT_EQ(firstNonZeroByte(again), -1) << c.size << " flags " << c.flags;
        GC::freeObject(again);
    }
}

TEST_F(AllocTest, AnItemFreedIntoABlockWithAWeakReferenceComesBackCleared)
{
    for (const ClearedCase& c : kClearedCases) {
        if (c.size > 1312)
            continue;  // two items share a block only below the largest class
        void* neighbour = gc->alloc(c.size, c.flags);
        void* item = gc->alloc(c.size, c.flags);
        ASSERT_EQ(SmallBlock::of(item), SmallBlock::of(neighbour));
        ASSERT_NE(gc->weakRefFor(neighbour), nullptr);
        ASSERT_NE(SmallBlock::of(item)->flags, 0) << "frees in this block take the full path";
        scribble(item);
        GC::freeObject(item);
        void* again = gc->alloc(c.size, c.flags);
        ASSERT_EQ(again, item) << c.size << " flags " << c.flags;
        EXPECT_EQ(firstNonZeroByte(again), -1) << c.size << " flags " << c.flags;
        GC::freeObject(again);
        GC::freeObject(neighbour);
    }
}

TEST_F(AllocTest, ItemsASweepFreedComeBackCleared)
{
    for (const ClearedCase& c : kClearedCases) {
        if (c.size > 1312)
            continue;
        GCAlloc* allocator = gc->allocator(c.flags, sizeClassFor(c.size));
        allocator->flushFastList();
        // A whole block of items: the first stays reachable, the rest die
        // holding their last contents.
        const uint32_t perBlock = allocator->itemsPerBlock();
        // The collector's own objects may hold items of the current block:
        // the keeper opens the next one.
        void* keeper = gc->alloc(c.size, c.flags);
        for (SmallBlock* current = SmallBlock::of(keeper); SmallBlock::of(keeper) == current;)
            keeper = gc->alloc(c.size, c.flags);
        SmallBlock* block = SmallBlock::of(keeper);
        std::vector<void*> dead;
        for (uint32_t i = 1; i < perBlock; ++i) {
            void* item = gc->alloc(c.size, c.flags);
            if (SmallBlock::of(item) == block) {
                scribble(item);
                dead.push_back(item);
            }
        }
        ASSERT_EQ(dead.size(), perBlock - 1u) << c.size << " flags " << c.flags;
        GCRoot root(gc, &keeper, sizeof keeper);
        fullCycle();
        std::set<void*> handedOut;
        for (size_t i = 0; i < dead.size(); ++i) {
            void* item = gc->alloc(c.size, c.flags);
            if (SmallBlock::of(item) != block)
                continue;
            handedOut.insert(item);
            EXPECT_EQ(firstNonZeroByte(item), -1) << c.size << " flags " << c.flags << " item " << i;
        }
        EXPECT_EQ(handedOut.size(), dead.size()) << c.size << " flags " << c.flags << ": the swept block's items came back";
        for (void* item : handedOut)
            GC::freeObject(item);
        GC::freeObject(keeper);
    }
}

// A block whose every item was freed, or died in a cycle, goes back to the
// page heap known zero, so that the next user of the page takes it without
// clearing it: taken uncleared, it reads zero. A plain or scanned block's
// items were cleared when they were freed; a counted block's items keep what
// their destructors left, every byte of it (dense) or one word an item at a
// place that moves from item to item (sparse), and are cleared on the way.
TEST_F(AllocTest, AnEmptiedBlockGoesBackKnownZero)
{
    enum class Route { kFreed, kDied };
    enum class Leftover { kDense, kSparse };
    // A decommitted page is clean whoever freed it: the sweep's decommitting
    // pass stays out of the way.
    GCHeapTestAccess::setAllowDecommit(*heap, false);
    for (int flags : kFamilies) {
        for (Route route : {Route::kFreed, Route::kDied}) {
            for (Leftover leftover : {Leftover::kDense, Leftover::kSparse}) {
                for (size_t size : {8u, 136u, 1968u}) {
                    const std::string what = std::to_string(size) + " flags " + std::to_string(flags)
                                             + (route == Route::kFreed ? " freed" : " died")
                                             + (leftover == Leftover::kDense ? " dense" : " sparse");
                    GCAlloc* allocator = gc->allocator(flags, sizeClassFor(size));
                    allocator->flushFastList();
                    // The first item of a block of its own opens the block;
                    // the items before it stay garbage of earlier blocks.
                    void* opener = gc->alloc(size, flags);
                    for (SmallBlock* current = SmallBlock::of(opener); SmallBlock::of(opener) == current;)
                        opener = gc->alloc(size, flags);
                    SmallBlock* block = SmallBlock::of(opener);
                    std::vector<void*> items = {opener};
                    while (items.size() < allocator->itemsPerBlock())
                        items.push_back(gc->alloc(size, flags));
                    for (size_t i = 0; i < items.size(); ++i) {
                        ASSERT_EQ(SmallBlock::of(items[i]), block) << what;
                        if (leftover == Leftover::kDense) {
                            scribble(items[i]);
                        } else {
                            const size_t words = GC::Size(items[i]) / sizeof(uint64_t);
                            static_cast<uint64_t*>(items[i])[(i * 3) % words] = 0xA5A5A5A5A5A5A5A5ull;
                        }
                    }
                    if (route == Route::kFreed) {
                        for (void* item : items)
                            GC::freeObject(item);
                        allocator->flushFastList();
                    } else {
                        fullCycle();
                    }
                    ASSERT_FALSE(GCHeapTestAccess::block(*heap, block).found
                                 && GCHeapTestAccess::block(*heap, block).inUse)
                        << what << ": the block went back";
                    EXPECT_FALSE(GCHeapTestAccess::pageDirty(*heap, block)) << what;

                    // The page comes back from the page heap without clearing.
                    std::vector<void*> taken;
                    while (taken.size() < 4096 && (taken.empty() || taken.back() != block))
                        taken.push_back(heap->alloc(1, GCHeap::kExpand));
                    ASSERT_EQ(taken.back(), static_cast<void*>(block)) << what;
                    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
                    EXPECT_TRUE(std::all_of(bytes, bytes + kBlockSize, [](unsigned char b) { return b == 0; })) << what;
                    for (void* page : taken)
                        heap->free(page);
                }
            }
        }
    }
}

TEST_F(AllocTest, ACountedItemComesBackWithItsLinkWordClearedAndTheRestAsItWasLeft)
{
    for (size_t size : {16u, 136u, 1968u}) {
        const int flags = GC::kRCObject | GC::kContainsPointers;
        void* item = gc->alloc(size, flags);
        scribble(item);
        GC::freeObject(item);
        void* again = gc->alloc(size, flags);
        ASSERT_EQ(again, item) << size;
        EXPECT_EQ(*static_cast<void**>(again), nullptr) << size;
        const auto* bytes = static_cast<const unsigned char*>(again);
        EXPECT_EQ(std::count(bytes + sizeof(void*), bytes + GC::Size(again), 0xA5), GC::Size(again) - sizeof(void*))
            << size << ": counted items keep what their destructor left";
        std::memset(again, 0, GC::Size(again));
        GC::freeObject(again);
    }
}

// Records what the heap profiler reports for the entered collector.
class ProfileRecorder final : public HeapSampler {
public:
    bool isSampling() const override { return true; }
    void recordAllocation(const void*, size_t) override {}
    void recordDeallocation(const void* address, size_t size) override { releases.emplace_back(address, size); }
    void takePendingSamples() override {}
    void beginPhase(Phase) override {}
    void endPhase(Phase) override {}

    std::vector<std::pair<const void*, size_t>> releases;
};

ProfileRecorder* s_profileRecorder = nullptr;

// A small free takes the fast list at once only when nothing else must
// decide; the plain free, the allocator's free of a counted item and the
// counted free of an RCObject's delete agree on every case. Each case's
// outcome is checked: whether the item is free, the fast list, the
// profiler's record, and what the item holds afterwards.
TEST_F(AllocTest, EveryFreeRouteTakesTheFastListOnlyWhenNothingElseMustDecide)
{
    enum Condition { kCommon, kProfiling, kWeakRefInBlock, kMarkedWhileMarking, kQueuedWhileMarking };
    struct Case {
        const char* name;
        Condition condition;
        bool freedAtOnce;
    };
    const Case cases[] = {
        {"common", kCommon, true},
        {"under the heap profiler", kProfiling, true},
        {"a weak reference made in the block", kWeakRefInBlock, true},
        {"marked while marking", kMarkedWhileMarking, true},
        {"queued while marking", kQueuedWhileMarking, false},
    };
    struct Route {
        const char* name;
        int flags;
        void (*free)(void*);
    };
    const Route routes[] = {
        {"plain", GC::kContainsPointers, &GC::freeObject},
        {"counted through the allocator", GC::kRCObject | GC::kContainsPointers | GC::kFinalize, &GC::freeObject},
        {"counted", GC::kRCObject | GC::kContainsPointers | GC::kFinalize, &GC::freeCountedObject},
    };
    ProfileRecorder recorder;
    s_profileRecorder = &recorder;
    setSamplerLookup([](GC*) -> HeapSampler* { return s_profileRecorder; });
    for (const Route& route : routes) {
        const bool counted = route.flags & GC::kRCObject;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(route.name) + ", " + c.name);
            GCAutoEnter entered(gc);
            // Two items of one block without flags (an earlier case's weak
            // reference flags its block; the items passed by stay in use).
            void* neighbour = gc->alloc(48, route.flags);
            void* item = gc->alloc(48, route.flags);
            while (SmallBlock::of(item) != SmallBlock::of(neighbour) || SmallBlock::of(item)->flags != 0) {
                neighbour = item;
                item = gc->alloc(48, route.flags);
            }
            GCAlloc* allocator = GCAlloc::of(item);
            ASSERT_EQ(allocator->isCounted(), counted);
            scribble(item);
            if (c.condition == kWeakRefInBlock) {
                ASSERT_NE(gc->weakRefFor(neighbour), nullptr);
            }
            if (c.condition == kMarkedWhileMarking || c.condition == kQueuedWhileMarking) {
                gc->startCycle();
                uint8_t* state = GC::stateByteOf(item);
                *state = static_cast<uint8_t>((*state & ~kItemMarkBits)
                                              | (c.condition == kQueuedWhileMarking ? kItemQueued : kItemMarked));
                if (c.condition == kQueuedWhileMarking) {
                    ASSERT_TRUE(GCTestAccess::pushWorkItem(
                        *gc, GCWorkItem::object(item, static_cast<uint32_t>(GC::Size(item)))));
                }
            }
            if (c.condition == kProfiling)
                heap->setHeapProfiling(true);
            recorder.releases.clear();
            const size_t fastList = allocator->fastListLength();

            route.free(item);

            heap->setHeapProfiling(false);
            const uint8_t state = *GC::stateByteOf(item);
            EXPECT_EQ((state & kItemMarkBits) == kItemFree, c.freedAtOnce);
            EXPECT_EQ(allocator->fastListLength(), fastList + (c.freedAtOnce ? 1 : 0));
            if (c.condition == kProfiling) {
                EXPECT_EQ(recorder.releases, (std::vector<std::pair<const void*, size_t>>{{item, GC::Size(item)}}));
            } else {
                EXPECT_TRUE(recorder.releases.empty());
            }
            if (!c.freedAtOnce) {
                EXPECT_FALSE(state & kItemFinalize) << "the deferred item's destructor does not run again";
            } else {
                // Past the link word: a plain item is cleared, a counted one
                // keeps what its destructor left.
                const auto* bytes = static_cast<const unsigned char*>(item);
                const auto kept = std::count(bytes + sizeof(void*), bytes + GC::Size(item), 0xA5);
                EXPECT_EQ(static_cast<size_t>(kept), counted ? GC::Size(item) - sizeof(void*) : 0u);
                // The item is handed out again, first.
                void* again = gc->alloc(48, route.flags);
                EXPECT_EQ(again, item);
                std::memset(again, 0, GC::Size(again));
                GC::freeObject(again);
            }
            // The neighbour goes before the sweep, which would find it dead.
            GC::freeObject(neighbour);
            if (gc->isMarking())
                gc->finishMarking(false);
        }
    }
    setSamplerLookup(nullptr);
    s_profileRecorder = nullptr;
}

#ifndef NDEBUG
// A second free of an item is reported on every route, the counted ones
// included (the common path leaves a free item to the full path's check).
TEST_F(AllocTest, ADoubleFreeIsReportedOnEveryRoute)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int counted = GC::kRCObject | GC::kContainsPointers | GC::kFinalize;
    struct Route {
        int flags;
        void (*free)(void*);
    };
    for (const Route route : {Route{GC::kContainsPointers, &GC::freeObject}, Route{counted, &GC::freeObject},
                              Route{counted, &GC::freeCountedObject}}) {
        void* item = gc->alloc(48, route.flags);
        route.free(item);
        EXPECT_DEATH(route.free(item), "double free") << route.flags;
        // The item is still free on the fast list; take it back for the
        // teardown's accounting.
        void* again = gc->alloc(48, route.flags);
        ASSERT_EQ(again, item);
        std::memset(again, 0, GC::Size(again));
        GC::freeObject(again);
    }
}
#endif

// The counted free leaves an item as its destructor left it, which only a
// counted allocator's items may be: debug builds stop a counted free of any
// other item before it reaches a fast list.
TEST_F(AllocTest, ACountedFreeOfAnItemThatIsNotCountedIsCaughtInDebugBuilds)
{
#if !KRGC_DEBUG_CHECKS
    GTEST_SKIP() << "a check of debug builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int flags : {0, int{GC::kContainsPointers}, GC::kContainsPointers | GC::kFinalize}) {
        void* item = gc->alloc(48, flags);
        EXPECT_DEATH(GC::freeCountedObject(item), "not counted") << flags;
        GC::freeObject(item);
    }
#endif
}

// A sampler that counts how often the collector asks it for its samples and,
// like the VM's sampler, lowers the due flag when it takes them (unless told
// to keep it raised).
class DueCountingSampler final : public HeapSampler {
public:
    bool isSampling() const override { return true; }
    void recordAllocation(const void*, size_t) override {}
    void recordDeallocation(const void*, size_t) override {}
    void takePendingSamples() override
    {
        ++taken;
        if (!keepDue)
            sampleDue.store(0);
    }
    void beginPhase(Phase) override {}
    void endPhase(Phase) override {}

    int taken = 0;
    bool keepDue = false;
};

// The collector asks its sampler for samples at allocations, weak-reference
// lookups and reaped entries only while one is due: none while the flag is
// down, one as soon as it is raised, and one per step while it stays up.
TEST_F(AllocTest, TheSamplerIsAskedForSamplesExactlyWhileOneIsDue)
{
    DueCountingSampler sampler;
    gc->setSampler(&sampler);
    for (int i = 0; i < 100; ++i)
        gc->alloc(24, GC::kContainsPointers);
    new (gc) Counted;
    gc->reapZCT(false);
    EXPECT_EQ(sampler.taken, 0) << "nothing is due";

    sampler.sampleDue.store(1);
    gc->alloc(24);
    EXPECT_EQ(sampler.taken, 1) << "the first allocation after the flag rose";
    gc->alloc(24);
    gc->alloc(3000);
    EXPECT_EQ(sampler.taken, 1) << "taken once, the flag is down again";

    sampler.keepDue = true;
    sampler.sampleDue.store(1);
    gc->alloc(24);
    gc->alloc(3000);
    EXPECT_EQ(sampler.taken, 3) << "a small and a large allocation while due";
    void* object = gc->alloc(24, GC::kFinalize);
    const int beforeWeak = sampler.taken;
    gc->weakRefFor(object);
    EXPECT_EQ(sampler.taken, beforeWeak + 2) << "the weak reference's lookup and its own allocation";

    sampler.keepDue = false;
    sampler.sampleDue.store(0);
    for (int i = 0; i < 5; ++i)
        new (gc) Counted;
    sampler.keepDue = true;
    sampler.sampleDue.store(1);
    const int beforeReap = sampler.taken;
    gc->reapZCT(false);
    EXPECT_GE(sampler.taken - beforeReap, 5) << "each reaped entry takes the due samples";

    // Another sampler in its place: only its flag is read. Detached: no
    // sampler's flag is.
    DueCountingSampler other;
    gc->setSampler(&other);
    const int beforeOther = sampler.taken;
    gc->alloc(24);
    new (gc) Counted;
    gc->reapZCT(false);
    EXPECT_EQ(sampler.taken, beforeOther) << "the replaced sampler's raised flag is not read";
    EXPECT_EQ(other.taken, 0) << "nothing is due for the new one";
    other.sampleDue.store(1);
    gc->alloc(24);
    EXPECT_EQ(other.taken, 1);
    gc->setSampler(nullptr);
    other.sampleDue.store(1);
    gc->alloc(24);
    new (gc) Counted;
    gc->reapZCT(false);
    EXPECT_EQ(sampler.taken, beforeOther);
    EXPECT_EQ(other.taken, 1) << "a detached sampler is not asked";
}

}  // namespace
}  // namespace Krgc
