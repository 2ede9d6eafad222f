/*
 * Checks a first-in, first-out queue that links its items through their own next member. Pushing
 * tells whether the queue was empty before, popping unlinks one item, takeAll hands over the whole
 * chain with its links intact, and clear destroys what is still held. The single-threaded tests
 * mostly use items on the stack and take them out again; only items made with new are left to
 * clear. The queue gets its locking from its users: the last test holds a mutex around each push
 * and pop, and drains the rest without it once the threads have ended.
 */
#include "player/foundation/platform/WorkItemQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// An item that counts its destruction and knows its number.
class CountedItem final : public WorkItem {
public:
    // The counter is borrowed and must outlive the item; null means that nobody counts.
    CountedItem(int number, int* destroyed) : m_number(number), m_destroyed(destroyed) {}
    ~CountedItem() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    int number() const { return m_number; }

private:
    int m_number;
    int* m_destroyed;
};

using Queue = WorkItemQueue<CountedItem>;

TEST(WorkItemQueue, PushAnswersWhetherTheQueueWasEmptyAndPopKeepsTheOrder)
{
    Queue queue;
    CountedItem a(1, nullptr);
    CountedItem b(2, nullptr);
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_TRUE(queue.push(&a));
    EXPECT_FALSE(queue.push(&b));
    EXPECT_EQ(queue.head(), &a);
    EXPECT_EQ(queue.tail(), &b);
    EXPECT_EQ(queue.pop(), &a);
    EXPECT_EQ(a.next, nullptr) << "a popped item is unlinked";
    EXPECT_EQ(queue.head(), &b);
    EXPECT_EQ(queue.tail(), &b);
    EXPECT_EQ(queue.pop(), &b);
    EXPECT_EQ(queue.head(), nullptr);
    EXPECT_EQ(queue.tail(), nullptr) << "head and tail are null together";
    EXPECT_EQ(queue.pop(), nullptr);
    // Emptied, the queue answers true again.
    EXPECT_TRUE(queue.push(&b));
    EXPECT_EQ(queue.pop(), &b);
}

TEST(WorkItemQueue, PushClearsAStaleLink)
{
    Queue queue;
    CountedItem a(1, nullptr);
    CountedItem stray(9, nullptr);
    // Without the reset in push, the second pop below would return stray, which was never pushed.
    a.next = &stray;
    queue.push(&a);
    EXPECT_EQ(queue.pop(), &a);
    EXPECT_EQ(queue.pop(), nullptr) << "the stale link must not reach the queue";
}

TEST(WorkItemQueue, TakeAllKeepsTheLinksAndEmptiesTheQueue)
{
    Queue queue;
    CountedItem items[] = {{1, nullptr}, {2, nullptr}, {3, nullptr}};
    for (CountedItem& item : items)
        queue.push(&item);
    CountedItem* chain = queue.takeAll();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.tail(), nullptr);
    std::vector<int> numbers;
    // The chain is walked with following(), as the items are no longer in the queue and pop cannot
    // reach them.
    for (CountedItem* item = chain; item; item = Queue::following(item))
        numbers.push_back(item->number());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    // This item still points to the second one from the old chain, so the push has to cut that
    // link as well.
    EXPECT_TRUE(queue.push(&items[0])) << "the emptied queue takes new items";
    EXPECT_EQ(queue.takeAll(), &items[0]);
}

TEST(WorkItemQueue, ClearDestroysEveryHeldItem)
{
    int destroyed = 0;
    Queue queue;
    // Clearing an empty queue is allowed and destroys nothing.
    queue.clear();
    EXPECT_EQ(destroyed, 0);
    // Made with new because clear() destroys the items it holds.
    queue.push(new CountedItem(1, &destroyed));
    queue.push(new CountedItem(2, &destroyed));
    queue.clear();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(queue.head(), nullptr);
    EXPECT_EQ(queue.tail(), nullptr);
    EXPECT_EQ(queue.pop(), nullptr);
}

// Eight threads share one queue under one mutex, each pushing its own
// numbers and popping whatever is there: every number comes out once.
TEST(WorkItemQueue, ItemsPassedBetweenThreadsUnderTheirMutexAreNeverLost)
{
    constexpr int kThreads = 8;
    constexpr int kItems = 1000000;
    constexpr int kPerThread = kItems / kThreads;
    // A remainder would leave numbers that no thread pushes, and the final count could not reach
    // kItems.
    static_assert(kPerThread * kThreads == kItems);

    // A deque: the items never move once made.
    std::deque<CountedItem> items;
    for (int i = 0; i < kItems; ++i)
        items.emplace_back(i, nullptr);
    std::vector<std::atomic<uint8_t>> seen(kItems);
    Queue queue;
    std::mutex mutex;
    std::atomic<int> popped{0};

    auto worker = [&](int index) {
        for (int i = 0; i < kPerThread; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Each thread has a range of its own: thread 2 pushes 250,000 to 374,999. No item
                // is pushed twice, which would break the links.
                queue.push(&items[index * kPerThread + i]);
            }
            // Every other round pops, in a lock of its own, so the queue
            // grows and shrinks while the others push.
            if (i % 2 == 0)
                continue;
            CountedItem* taken;
            {
                std::lock_guard<std::mutex> lock(mutex);
                taken = queue.pop();
            }
            if (taken) {
                // Outside the lock, so the counters are atomic. The item may well have been pushed
                // by another thread.
                seen[taken->number()].fetch_add(1);
                popped.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& thread : threads)
        thread.join();
    // Each thread pops in 62,500 of its rounds, 500,000 in all, so half of the items are still
    // here. No mutex is needed, as the threads have been joined.
    for (CountedItem* rest = queue.takeAll(); rest; rest = Queue::following(rest)) {
        seen[rest->number()].fetch_add(1);
        popped.fetch_add(1);
    }
    EXPECT_EQ(popped.load(), kItems);
    int wrong = 0;
    // The total alone could hide one lost item behind another that came out twice, so each number
    // must have been seen exactly once.
    for (auto& count : seen)
        wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0);
}

} // namespace
