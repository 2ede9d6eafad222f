// The per-thread cache of fixed-size items: what a thread inside the runtime
// keeps, what it keeps parked between two entries, when it goes back, the
// memory status while items wait in caches, the heap's destruction while
// threads outside the runtime hold caches, frees across threads and many
// threads at once.
#include "HeapTestSupport.h"

#include "vm/gc/FixedHeap.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <latch>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace Krgc {
namespace fixed_thread_cache_test {

class FixedThreadCacheTest : public HeapTest {
protected:
    FixedHeap& fixed() { return heap->fixedHeap(); }

    // Every block of every class is empty (kept as a spare or gone).
    void expectEveryItemBack(const char* what)
    {
        EXPECT_EQ(fixed().attachedThreadCaches(), 0u) << what;
        for (int index = 0; index < kNumFixedSizeClasses; ++index) {
            EXPECT_EQ(fixed().cachedItems(index), 0u) << what << ", class " << index;
            EXPECT_EQ(fixed().sizeClass(index).itemsInUse(), 0u) << what << ", class " << index;
        }
        EXPECT_EQ(fixed().totalPages(), fixed().spareBlocks()) << what;
        EXPECT_EQ(fixed().itemBytesInUse(), 0u) << what;
        EXPECT_EQ(consistency(), "") << what;
    }
};

const size_t kSizes[] = {8, 64, 200, 504, 1016, 2032};

TEST_F(FixedThreadCacheTest, ItemsWaitInTheCacheUntilTheHeapTakesThemBack)
{
    for (size_t size : kSizes) {
        const int index = fixedSizeClassFor(size);
        const uint32_t limit = kFixedCacheLimits.ofClass[index];
        FixedAlloc& sizeClass = fixed().sizeClass(index);
        const size_t pagesBefore = heap->pagesInUse();
        {
            HeapEntryFrame frame;
            ASSERT_TRUE(frame.isRegistered());
            EXPECT_EQ(fixed().attachedThreadCaches(), 1u) << size;

            // One allocation takes a batch: the rest waits in the cache and
            // counts as free memory.
            void* first = fixed().alloc(size);
            EXPECT_EQ(sizeClass.itemsInUse(), limit / 2) << size;
            EXPECT_EQ(fixed().cachedItems(index), limit / 2 - 1) << size;
            EXPECT_EQ(fixed().itemBytesInUse(), sizeClass.itemSize()) << size;

            std::vector<void*> items{first};
            for (size_t i = 1; i < 3 * limit; ++i)
                items.push_back(fixed().alloc(size));
            EXPECT_EQ(fixed().itemBytesInUse(), items.size() * sizeClass.itemSize()) << size;
            for (void* item : items) {
                fixed().free(item);
                ASSERT_LE(fixed().cachedItems(index), limit) << size << ": a cache keeps at most its limit";
            }
            EXPECT_GT(fixed().cachedItems(index), 0u) << size;
            EXPECT_EQ(sizeClass.itemsInUse(), fixed().cachedItems(index)) << size << ": only the cache holds items";
            EXPECT_EQ(fixed().itemBytesInUse(), 0u) << size;
        }
        // Parked with its items, which still count as free memory.
        EXPECT_EQ(fixed().parkedThreadCaches(), 1u) << size;
        EXPECT_GT(fixed().cachedItems(index), 0u) << size;
        EXPECT_EQ(sizeClass.itemsInUse(), fixed().cachedItems(index)) << size;
        EXPECT_EQ(fixed().itemBytesInUse(), 0u) << size;
        EXPECT_EQ(fixed().bytesInUse(), 0u) << size;
        EXPECT_EQ(fixed().reclaimParkedCaches(), 1u) << size;
        expectEveryItemBack("after the frame and the reclaim");
        fixed().releaseSpareBlocks();
        EXPECT_EQ(heap->pagesInUse(), pagesBefore) << size;
    }
}

TEST_F(FixedThreadCacheTest, TheCacheGivesBackTheItemFreedLastAndClearsItWhenAsked)
{
    HeapEntryFrame frame;
    void* keep = fixed().alloc(48);
    auto* item = static_cast<unsigned char*>(fixed().alloc(48));
    std::memset(item, 0xCD, 48);
    fixed().free(item);
    auto* again = static_cast<unsigned char*>(fixed().alloc(48, kAllocZero));
    EXPECT_EQ(again, item);
    EXPECT_TRUE(std::all_of(again, again + 48, [](unsigned char c) { return c == 0; }));
    // A refill hands out cleared items too.
    std::vector<unsigned char*> fresh;
    for (uint32_t i = 0; i < 2 * kFixedCacheLimits.ofClass[fixedSizeClassFor(48)]; ++i) {
        fresh.push_back(static_cast<unsigned char*>(fixed().alloc(48, kAllocZero)));
        EXPECT_TRUE(std::all_of(fresh.back(), fresh.back() + 48, [](unsigned char c) { return c == 0; })) << i;
        std::memset(fresh.back(), 0xAB, 48);
    }
    for (unsigned char* p : fresh)
        fixed().free(p);
    fixed().free(again);
    fixed().free(keep);
}

TEST_F(FixedThreadCacheTest, NestedAttachmentsParkTheCacheAtTheLastDetach)
{
    const int index = fixedSizeClassFor(100);
    fixed().attachThreadCache();
    fixed().attachThreadCache();
    fixed().free(fixed().alloc(100));
    EXPECT_GT(fixed().cachedItems(index), 0u);
    fixed().detachThreadCache();
    EXPECT_GT(fixed().cachedItems(index), 0u) << "still attached once";
    EXPECT_EQ(fixed().attachedThreadCaches(), 1u);
    EXPECT_EQ(fixed().parkedThreadCaches(), 0u);
    fixed().detachThreadCache();
    EXPECT_EQ(fixed().parkedThreadCaches(), 1u) << "parked at the last detach";
    EXPECT_GT(fixed().cachedItems(index), 0u);
    // A detach without an attachment changes nothing.
    fixed().detachThreadCache();
    EXPECT_EQ(fixed().parkedThreadCaches(), 1u);
    EXPECT_EQ(fixed().reclaimParkedCaches(), 1u);
    expectEveryItemBack("after the reclaim");
    fixed().detachThreadCache();
    EXPECT_EQ(fixed().attachedThreadCaches(), 0u);
}

TEST_F(FixedThreadCacheTest, ItemsOfAClassOfItsOwnNeverEnterTheCache)
{
    FixedAlloc own(heap, 104, true);
    HeapEntryFrame frame;
    void* item = own.alloc();
    fixed().free(item);
    EXPECT_EQ(own.itemsInUse(), 0u);
    EXPECT_EQ(own.numBlocks(), 0u) << "its block went back at once";
    EXPECT_EQ(fixed().cachedItems(fixedSizeClassFor(104)), 0u);
}

TEST_F(FixedThreadCacheTest, FreesOfOtherThreadsGoWhereTheirThreadSends)
{
    // Items a thread inside the runtime allocated, freed by a thread outside
    // it (straight to the class) and by another thread inside it (into its
    // cache, back when it leaves).
    const int index = fixedSizeClassFor(256);
    FixedAlloc& sizeClass = fixed().sizeClass(index);
    std::vector<void*> items;
    std::thread([&] {
        HeapEntryFrame frame;
        for (int i = 0; i < 40; ++i)
            items.push_back(fixed().alloc(256));
    }).join();
    ASSERT_EQ(sizeClass.itemsInUse(), 40u) << "the allocating thread's cache went back as it left";

    std::thread([&] {
        for (int i = 0; i < 20; ++i)
            fixed().free(items[i]);
    }).join();
    EXPECT_EQ(sizeClass.itemsInUse(), 20u) << "a thread outside the runtime frees to the class";

    std::latch freed(1), checked(1);
    std::thread inside([&] {
        HeapEntryFrame frame;
        for (int i = 20; i < 40; ++i)
            fixed().free(items[i]);
        freed.count_down();
        checked.wait();
    });
    freed.wait();
    EXPECT_EQ(sizeClass.itemsInUse(), fixed().cachedItems(index));
    EXPECT_GT(fixed().cachedItems(index), 0u) << "a thread inside the runtime keeps some";
    EXPECT_EQ(fixed().itemBytesInUse(), 0u);
    checked.count_down();
    inside.join();
    expectEveryItemBack("after both threads");
}

TEST_F(FixedThreadCacheTest, AThreadThatEndsWithACacheReturnsIt)
{
    // Active (ends without a detach) and parked (left the runtime first).
    for (bool parked : {false, true}) {
        std::thread([&] {
            fixed().attachThreadCache();
            std::vector<void*> items;
            for (size_t size : kSizes)
                items.push_back(fixed().alloc(size));
            for (void* item : items)
                fixed().free(item);
            if (parked) {
                fixed().detachThreadCache();
                EXPECT_EQ(fixed().parkedThreadCaches(), 1u);
            }
        }).join();
        expectEveryItemBack(parked ? "after the thread ended, parked" : "after the thread ended, attached");
    }
}

TEST_F(FixedThreadCacheTest, AThreadLeavingAndEnteringAgainKeepsItsCache)
{
    // Every item the thread takes after its second entry comes from the cache
    // it parked: the classes hand out nothing until the cache runs dry.
    for (size_t size : kSizes) {
        const int index = fixedSizeClassFor(size);
        FixedAlloc& sizeClass = fixed().sizeClass(index);
        std::vector<void*> live;
        {
            HeapEntryFrame frame;
            live.push_back(fixed().alloc(size));
            fixed().free(fixed().alloc(size));
        }
        const size_t handedOut = sizeClass.itemsInUse();
        const size_t cached = fixed().cachedItems(index);
        ASSERT_GT(cached, 0u) << size;
        EXPECT_EQ(handedOut, cached + 1) << size;
        EXPECT_EQ(fixed().parkedThreadCaches(), 1u) << size;
        EXPECT_EQ(fixed().itemBytesInUse(), sizeClass.itemSize()) << size << ": only the live item is in use";
        {
            HeapEntryFrame frame;
            EXPECT_EQ(fixed().parkedThreadCaches(), 0u) << size;
            EXPECT_EQ(fixed().attachedThreadCaches(), 1u) << size << ": the same cache, taken up again";
            for (size_t i = 0; i < cached; ++i)
                live.push_back(fixed().alloc(size));
            EXPECT_EQ(sizeClass.itemsInUse(), handedOut) << size << ": no refill";
            EXPECT_EQ(fixed().cachedItems(index), 0u) << size;
            live.push_back(fixed().alloc(size));
            EXPECT_GT(sizeClass.itemsInUse(), handedOut) << size << ": an empty bin refills";
            EXPECT_EQ(fixed().itemBytesInUse(), live.size() * sizeClass.itemSize()) << size;
            for (void* item : live)
                fixed().free(item);
        }
        EXPECT_EQ(fixed().itemBytesInUse(), 0u) << size;
        EXPECT_EQ(fixed().reclaimParkedCaches(), 1u) << size;
        expectEveryItemBack("after the second frame");
    }
}

TEST_F(FixedThreadCacheTest, TheHeapDestroyedWhileThreadsOutsideTheRuntimeHoldCachesTakesThemBack)
{
    // This thread and one held at a gate both park caches and sit outside
    // the runtime while the heap goes. On the new heap (in the same place)
    // each entry sets up a cache of the new heap: every item either takes
    // comes from the new heap's classes and nothing of the old one is
    // touched (the address sanitizer sees the old arena go).
    const int index = fixedSizeClassFor(200);
    std::latch parked(1), destroyed(1), reentered(1), checked(1);
    std::vector<void*> itsItems;
    std::thread other([&] {
        {
            HeapEntryFrame frame;
            fixed().free(fixed().alloc(200));
            fixed().free(fixed().alloc(64));
        }
        parked.count_down();
        destroyed.wait();
        {
            HeapEntryFrame frame;
            for (int i = 0; i < 3; ++i)
                itsItems.push_back(fixed().alloc(200));
            reentered.count_down();
            checked.wait();
            for (void* item : itsItems)
                fixed().free(item);
        }
    });
    parked.wait();
    void* live;
    {
        HeapEntryFrame frame;
        live = fixed().alloc(200);
        fixed().free(fixed().alloc(1016));
    }
    EXPECT_EQ(fixed().parkedThreadCaches(), 2u);
    const size_t itemSize = fixed().sizeClass(index).itemSize();
    EXPECT_EQ(GCHeap::destroyInstance(), itemSize) << "parked items are not in use";
    (void)live;
    restartHeapIfAborted();
    EXPECT_EQ(fixed().attachedThreadCaches(), 0u);

    destroyed.count_down();
    reentered.wait();
    FixedAlloc& sizeClass = fixed().sizeClass(index);
    EXPECT_EQ(fixed().attachedThreadCaches(), 1u);
    EXPECT_EQ(sizeClass.itemsInUse(), fixed().cachedItems(index) + 3) << "its items came from the new heap";
    EXPECT_EQ(fixed().itemBytesInUse(), 3 * itemSize);
    checked.count_down();
    other.join();
    expectEveryItemBack("after the other thread ended");

    {
        HeapEntryFrame frame;
        void* item = fixed().alloc(200);
        EXPECT_EQ(sizeClass.itemsInUse(), fixed().cachedItems(index) + 1) << "this thread's too";
        fixed().free(item);
    }
    EXPECT_EQ(fixed().reclaimParkedCaches(), 1u);
    expectEveryItemBack("on the new heap");
}

TEST_F(FixedThreadCacheTest, MemoryPressureTakesBackParkedCachesOnly)
{
    // A thread held outside the runtime with a parked cache, this one inside
    // with an active cache: a pressure point (first row) and the end of a
    // sweep (second row) give back the parked items, not the active ones,
    // and the held thread's next entry sets up a new cache.
    const int index = fixedSizeClassFor(96);
    const uint32_t half = kFixedCacheLimits.ofClass[index] / 2;
    FixedAlloc& sizeClass = fixed().sizeClass(index);
    std::latch parked[2]{std::latch(1), std::latch(1)};
    std::latch released[2]{std::latch(1), std::latch(1)};
    std::thread other([&] {
        for (int row = 0; row < 2; ++row) {
            {
                HeapEntryFrame frame;
                fixed().free(fixed().alloc(96));
            }
            parked[row].count_down();
            released[row].wait();
        }
        HeapEntryFrame frame;
        void* item = fixed().alloc(96);
        EXPECT_EQ(FixedAlloc::of(item), &sizeClass);
        fixed().free(item);
    });
    for (int row = 0; row < 2; ++row) {
        parked[row].wait();
        {
            HeapEntryFrame frame;
            fixed().free(fixed().alloc(96));
            EXPECT_EQ(fixed().parkedThreadCaches(), 1u) << row;
            EXPECT_EQ(fixed().cachedItems(index), 2 * size_t{half}) << row << ": both caches hold items";
            if (row == 0)
                heap->askCallbacksToFreePages(1);
            else
                heap->decommitFreeMemoryKeepingRecentPeak();
            EXPECT_EQ(fixed().parkedThreadCaches(), 0u) << row;
            EXPECT_EQ(fixed().attachedThreadCaches(), 1u) << row;
            EXPECT_EQ(fixed().cachedItems(index), half) << row << ": the active cache keeps its items";
            EXPECT_EQ(sizeClass.itemsInUse(), fixed().cachedItems(index)) << row;
            EXPECT_EQ(fixed().reclaimParkedCaches(), 0u) << row << ": an active cache stays";
        }
        released[row].count_down();
    }
    other.join();
    EXPECT_EQ(fixed().reclaimParkedCaches(), 1u);
    expectEveryItemBack("after the rows");
}

TEST_F(FixedThreadCacheTest, EnteringAnotherHeapReturnsTheParkedCacheFirst)
{
    FixedHeap second;
    second.init(heap);
    const int index = fixedSizeClassFor(48);
    {
        HeapEntryFrame frame;
        fixed().free(fixed().alloc(48));
    }
    ASSERT_EQ(fixed().parkedThreadCaches(), 1u);
    second.attachThreadCache();
    EXPECT_EQ(fixed().attachedThreadCaches(), 0u) << "gone back to the first heap";
    EXPECT_EQ(fixed().sizeClass(index).itemsInUse(), 0u);
    EXPECT_EQ(second.attachedThreadCaches(), 1u);
    void* item = second.alloc(48);
    EXPECT_EQ(FixedAlloc::of(item), &second.sizeClass(index));
    EXPECT_EQ(second.sizeClass(index).itemsInUse(), second.cachedItems(index) + 1);
    second.free(item);
    // The first heap's fast paths do not use a cache of the second.
    void* direct = fixed().alloc(48);
    EXPECT_EQ(fixed().sizeClass(index).itemsInUse(), 1u);
    fixed().free(direct);
    second.detachThreadCache();
    EXPECT_EQ(second.parkedThreadCaches(), 1u);
    EXPECT_EQ(second.destroy(), 0u);
    EXPECT_EQ(second.attachedThreadCaches(), 0u);
    expectEveryItemBack("after the second heap went");
}

TEST_F(FixedThreadCacheTest, ThreadsEnteringAndLeavingWhileTheHeapTakesBackParkedCaches)
{
    // Four threads enter and leave over and over, keeping items across
    // their entries, while this thread takes back parked caches: every item
    // keeps its bytes and everything adds up at the end.
    constexpr int kThreads = 4;
    constexpr int kRounds = 1500;
    std::atomic<int> running{kThreads};
    std::atomic<int> corrupt{0};
    std::latch start(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.wait();
            std::mt19937 random(static_cast<unsigned>(t + 7));
            std::vector<std::pair<unsigned char*, size_t>> live;
            const auto fill = static_cast<unsigned char>(t + 1);
            for (int round = 0; round < kRounds; ++round) {
                HeapEntryFrame frame;
                for (int i = 0; i < 8; ++i) {
                    if (live.size() < 32 && (live.empty() || random() % 2)) {
                        const size_t size = 1 + random() % 1200;
                        auto* p = static_cast<unsigned char*>(fixed().alloc(size));
                        std::memset(p, fill, size);
                        live.emplace_back(p, size);
                    } else {
                        const size_t k = random() % live.size();
                        if (live[k].first[0] != fill || live[k].first[live[k].second - 1] != fill)
                            ++corrupt;
                        fixed().free(live[k].first);
                        live[k] = live.back();
                        live.pop_back();
                    }
                }
            }
            for (auto [p, size] : live)
                fixed().free(p);
            running.fetch_sub(1);
        });
    }
    start.count_down();
    size_t reclaims = 0;
    while (running.load() != 0) {
        fixed().reclaimParkedCaches();
        ++reclaims;
        std::this_thread::yield();
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_GT(reclaims, 0u);
    EXPECT_EQ(corrupt.load(), 0);
    expectEveryItemBack("after the threads ended");
}

TEST_F(FixedThreadCacheTest, DestroyingTheHeapEmptiesTheCachesFirst)
{
    // One cache on this thread, one on a thread held at a gate while the
    // heap goes and comes back; neither touches the new heap.
    std::latch attached(1), destroyed(1);
    std::thread waiting([&] {
        fixed().attachThreadCache();
        fixed().free(fixed().alloc(64));
        attached.count_down();
        destroyed.wait();
        // Ends with its cache detached by the heap's destruction.
    });
    attached.wait();
    fixed().attachThreadCache();
    fixed().alloc(100);
    fixed().alloc(100);
    fixed().free(fixed().alloc(100));
    EXPECT_EQ(fixed().attachedThreadCaches(), 2u);
    const size_t itemSize = fixed().sizeClass(fixedSizeClassFor(100)).itemSize();
    EXPECT_EQ(GCHeap::destroyInstance(), 2 * itemSize) << "cached items are not in use";
    restartHeapIfAborted();
    destroyed.count_down();
    waiting.join();

    EXPECT_EQ(fixed().attachedThreadCaches(), 0u);
    void* item = fixed().alloc(100);
    EXPECT_EQ(fixed().sizeClass(fixedSizeClassFor(100)).itemsInUse(), 1u) << "no cache: one item from the class";
    fixed().free(item);
    fixed().detachThreadCache();
    expectEveryItemBack("on the new heap");
}

TEST_F(FixedThreadCacheTest, ARefillUnderAFullHeapMayFail)
{
    fill();
    heap->setHeapLimit(heap->committedPages());
    HeapEntryFrame frame;
    EXPECT_EQ(fixed().alloc(64, kAllocCanFail), nullptr);
    EXPECT_EQ(fixed().sizeClass(fixedSizeClassFor(64)).numBlocks(), 0u);
    EXPECT_EQ(fixed().cachedItems(fixedSizeClassFor(64)), 0u);
}

TEST_F(FixedThreadCacheTest, SixteenThreadsChurnAndFreeEachOthersItems)
{
    // Half the threads inside the runtime, half outside; each allocates,
    // hands its items to the next thread, and frees what it was given.
    constexpr int kThreads = 16;
    constexpr int kRounds = 4000;
    std::vector<std::vector<std::pair<unsigned char*, size_t>>> handed(kThreads);
    std::barrier meet(kThreads);
    std::latch start(1);
    std::atomic<int> corrupt{0};
    auto fillByte = [](int thread) { return static_cast<unsigned char>(thread + 1); };
    auto check = [&](unsigned char* p, size_t size, int thread) {
        if (p[0] != fillByte(thread) || p[size - 1] != fillByte(thread))
            ++corrupt;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::optional<HeapEntryFrame> frame;
            if (t % 2 == 0)
                frame.emplace();
            start.wait();
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int round = 0; round < kRounds; ++round) {
                if (live.size() < 64 && (live.empty() || random() % 2)) {
                    const size_t size = 1 + random() % 2100;
                    auto* p = static_cast<unsigned char*>(fixed().alloc(size));
                    std::memset(p, fillByte(t), size);
                    live.emplace_back(p, size);
                } else {
                    const size_t i = random() % live.size();
                    check(live[i].first, live[i].second, t);
                    fixed().free(live[i].first);
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            handed[(t + 1) % kThreads] = std::move(live);
            meet.arrive_and_wait();
            const int from = (t + kThreads - 1) % kThreads;
            for (auto [p, size] : handed[t]) {
                check(p, size, from);
                fixed().free(p);
            }
        });
    }
    start.count_down();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(corrupt.load(), 0);
    expectEveryItemBack("after sixteen threads");
    fixed().releaseSpareBlocks();
    EXPECT_EQ(fixed().totalPages(), 0u);
}

}  // namespace fixed_thread_cache_test
}  // namespace Krgc
