// Heap limits, the memory status and the out-of-memory callbacks.
#include "HeapTestSupport.h"

#include <algorithm>

namespace Krgc {
namespace {

using Access = GCHeapTestAccess;

class GCHeapLimits : public HeapTest {
protected:
    GCHeapLimits() : HeapTest(32) {}
    void TearDown() override
    {
        for (RecordingCallback* callback : {&first, &second, &third})
            if (GCHeap::instance())
                heap->removeOOMCallback(callback);
        HeapTest::TearDown();
    }

    // Fills the heap but for one free page, with a run of hoardPages among
    // the pages in use that a callback can give back.
    void* fillKeepingOnePage(size_t hoardPages)
    {
        void* spare = heap->alloc(1);
        void* hoard = heap->alloc(hoardPages);
        fill();
        heap->free(spare);
        return hoard;
    }

    RecordingCallback first, second, third;
};

TEST_F(GCHeapLimits, SoftLimitChangesTheStatusAndRefusesMayFailAllocations)
{
    heap->addOOMCallback(&first);
    const uint64_t softLimit = heap->committedPages() + 40;
    heap->setHeapSoftLimit(softLimit);

    while (heap->status() == kMemoryNormal) {
        ASSERT_LE(heap->committedPages(), softLimit) << "the status changes on the allocation that crosses";
        held.push_back(heap->alloc(16));
    }
    EXPECT_EQ(heap->status(), kMemorySoftLimit);
    EXPECT_GT(heap->committedPages(), softLimit);
    EXPECT_TRUE(first.saw(kMemoryNormal, kMemorySoftLimit));
    EXPECT_GE(first.freeRequests(), 1) << "asked to free the pages above the soft limit";

    // Free pages exist, but allocations that may fail are refused.
    ASSERT_GT(heap->freePages(), 0u);
    EXPECT_EQ(heap->alloc(1, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    void* mustSucceed = heap->alloc(1);
    EXPECT_NE(mustSucceed, nullptr);
    held.push_back(mustSucceed);

    // Giving memory back below the soft limit returns to normal.
    for (void* p : held)
        heap->free(p);
    heap->decommitFreeMemory();
    EXPECT_LE(heap->committedPages(), softLimit);
    EXPECT_EQ(heap->status(), kMemoryNormal);
    EXPECT_TRUE(first.saw(kMemorySoftLimit, kMemoryNormal));
    void* mayFail = heap->alloc(1, GCHeap::kExpand | GCHeap::kCanFail);
    EXPECT_NE(mayFail, nullptr);
    heap->free(mayFail);
}

TEST_F(GCHeapLimits, MayFailAllocationBeyondTheHardLimitReturnsNull)
{
    fill();
    heap->setHeapLimit(heap->committedPages() + 10);
    heap->addOOMCallback(&first);
    const uint64_t committed = heap->committedPages();
    EXPECT_EQ(heap->alloc(16, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->committedPages(), committed);
    EXPECT_GE(first.freeRequests(), 1) << "the callbacks are asked before giving up";
    EXPECT_EQ(heap->status(), kMemoryNormal);
}

TEST_F(GCHeapLimits, ExceedingTheHardLimitAsksForThePagesAboveNineTenths)
{
    // A callback gives its run back when asked.
    first.giveBackWhenAsked(heap, fillKeepingOnePage(40));
    heap->addOOMCallback(&first);
    heap->addOOMCallback(&second);

    // Lower the limit below what is committed; the next allocation takes the
    // free page and then finds the heap above the limit. Asked for the pages
    // above nine tenths of the limit, the first callback frees enough once
    // the heap has decommitted after its call.
    const uint64_t limit = heap->committedPages() - 4;
    heap->setHeapLimit(limit);
    auto run = runInFrame([&] { held.push_back(heap->alloc(1)); });
    EXPECT_TRUE(run.completed) << run.output;
    EXPECT_EQ(first.freeRequests(), 1);
    EXPECT_EQ(second.freeRequests(), 0);
    EXPECT_LE(heap->committedPages(), limit);
    EXPECT_EQ(heap->status(), kMemoryNormal);
}

TEST_F(GCHeapLimits, ExceedingTheHardLimitAbortsWhenNothingIsFreed)
{
    fillKeepingOnePage(40);
    heap->addOOMCallback(&first);
    heap->setHeapLimit(heap->committedPages() - 4);
    auto run = runInFrame([&] { held.push_back(heap->alloc(1)); });
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.output, "error: out of memory\n");
    EXPECT_EQ(first.freeRequests(), 1);
    EXPECT_TRUE(first.saw(kMemoryAbort, kMemoryAbort)) << "told of the abort when the frame left";
    EXPECT_EQ(GCHeap::instance(), nullptr) << "the heap is destroyed when its last frame leaves";
}

TEST_F(GCHeapLimits, GrowthBeyondTheHardLimitAborts)
{
    fill();
    heap->addOOMCallback(&first);
    heap->setHeapLimit(heap->committedPages() + 16);
    bool returned = false;
    auto run = runInFrame([&] {
        heap->alloc(32);
        returned = true;
    });
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(returned);
    EXPECT_EQ(run.output, "error: out of memory\n");
    // Each of the two searches asks before growing, and the failed first
    // search asks once more.
    EXPECT_EQ(first.freeRequests(), 3);
}

TEST_F(GCHeapLimits, CallbacksAreAskedRoundRobin)
{
    void* hoard = heap->alloc(40);
    fill();
    std::vector<RecordingCallback*> order;
    for (RecordingCallback* callback : {&first, &second, &third}) {
        heap->addOOMCallback(callback);
        callback->onFreeRequest = [&order, callback] { order.push_back(callback); };
    }
    // Nobody frees anything: every callback is asked once, in order.
    heap->askCallbacksToFreePages(1);
    EXPECT_EQ(order, (std::vector<RecordingCallback*>{&first, &second, &third}));

    // The second one frees enough: the next request starts after it.
    second.onFreeRequest = [&] {
        order.push_back(&second);
        if (hoard) {
            heap->free(hoard);
            hoard = nullptr;
        }
    };
    order.clear();
    heap->askCallbacksToFreePages(8);
    EXPECT_EQ(order, (std::vector<RecordingCallback*>{&first, &second}));
    order.clear();
    heap->askCallbacksToFreePages(1);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), &third) << "starts after the one that was asked last";
}

TEST_F(GCHeapLimits, RemovingAnUnregisteredCallbackDoesNothing)
{
    fill();
    heap->addOOMCallback(&first);
    heap->removeOOMCallback(&second);
    heap->askCallbacksToFreePages(1);
    EXPECT_EQ(first.freeRequests(), 1);
    EXPECT_EQ(second.freeRequests(), 0);
}

TEST_F(GCHeapLimits, CallbackMayRemoveItselfWhileBeingCalled)
{
    fill();
    first.onFreeRequest = [&] { heap->removeOOMCallback(&first); };
    heap->addOOMCallback(&first);
    heap->addOOMCallback(&second);
    heap->askCallbacksToFreePages(1);
    heap->askCallbacksToFreePages(1);
    EXPECT_EQ(first.freeRequests(), 1);
    EXPECT_EQ(second.freeRequests(), 2);
}

TEST_F(GCHeapLimits, NoStatusChangesWhileNotificationIsOff)
{
    heap->addOOMCallback(&first);
    heap->setHeapSoftLimit(heap->committedPages() + 1);
    held.push_back(heap->alloc(heap->freePages() + 1, GCHeap::kExpand | GCHeap::kNoOOMNotify));
    EXPECT_EQ(heap->status(), kMemoryNormal);
    EXPECT_TRUE(first.calls.empty());
}

TEST_F(GCHeapLimits, ProcessWideRequestConvertsBytesToPages)
{
    void* hoard = heap->alloc(40);
    fill();
    first.giveBackWhenAsked(heap, hoard);
    heap->addOOMCallback(&first);
    heap->addOOMCallback(&second);
    GCHeap::askCallbacksToFreeBytes(kBlockSize);
    EXPECT_EQ(first.freeRequests(), 1);
    EXPECT_EQ(second.freeRequests(), 0) << "one page was asked for and more came back";
    GCHeap::askCallbacksToFreeBytes(-1);
    EXPECT_EQ(second.freeRequests(), 1) << "as much as possible asks everyone";
}

}  // namespace
}  // namespace Krgc
