// Sorting {key, pointer} pairs: the same arrangement as the plain quicksort
// (left part by recursion, right part by the loop), with a depth that stays
// small whatever the keys.
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/SortPairs.h"

namespace raster_test {
namespace {

// The plain form, step by step: the middle item swapped to the end as the
// pivot, scans from both ends swapping until they meet, the pivot swapped
// into place, the left part sorted by recursion and the right by the loop.
void plainSort(SortPair* items, int32_t first, int32_t last)
{
    while (first < last) {
        const int32_t middle = (first + last) / 2;
        std::swap(items[middle], items[last]);
        const int32_t pivot = items[last].key;
        int32_t i = first;
        int32_t j = last - 1;
        while (true) {
            while (items[i].key < pivot)
                ++i;
            while (j > first && items[j].key > pivot)
                --j;
            if (i >= j)
                break;
            std::swap(items[i], items[j]);
            ++i;
            --j;
        }
        std::swap(items[i], items[last]);
        plainSort(items, first, i - 1);
        first = i + 1;
    }
}

// Items whose values number them, so that the arrangement of equal keys
// shows.
std::vector<SortPair> numbered(const std::vector<int32_t>& keys)
{
    std::vector<SortPair> items;
    for (size_t i = 0; i < keys.size(); ++i)
        items.push_back({keys[i], reinterpret_cast<void*>(i + 1)});
    return items;
}

void expectSameArrangement(const std::vector<int32_t>& keys)
{
    std::vector<SortPair> ours = numbered(keys);
    std::vector<SortPair> plain = numbered(keys);
    if (keys.empty())
        return;
    const auto last = static_cast<int32_t>(keys.size()) - 1;
    sortPairsByFirst(ours.data(), 0, last);
    plainSort(plain.data(), 0, last);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(ours[i].key, plain[i].key) << i;
        ASSERT_EQ(ours[i].value, plain[i].value) << i;
    }
    EXPECT_TRUE(std::is_sorted(ours.begin(), ours.end(), [](const SortPair& a, const SortPair& b) { return a.key < b.key; }));
}

TEST(SortPairs, RandomAndStructuredKeysGiveThePlainArrangement)
{
    std::mt19937 random(40);
    for (int32_t size : {1, 2, 3, 7, 64, 1000}) {
        std::vector<int32_t> keys(static_cast<size_t>(size));
        for (int32_t& key : keys)
            key = static_cast<int32_t>(random() % 50) - 25;  // many equal keys, negative ones too
        expectSameArrangement(keys);
        std::vector<int32_t> ascending(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            ascending[i] = static_cast<int32_t>(i);
        expectSameArrangement(ascending);
        std::vector<int32_t> descending(ascending.rbegin(), ascending.rend());
        expectSameArrangement(descending);
        expectSameArrangement(std::vector<int32_t>(keys.size(), 5));
        std::vector<int32_t> organ;
        for (int32_t i = 0; i < size; ++i)
            organ.push_back(std::min(i, size - i));
        expectSameArrangement(organ);
        std::vector<int32_t> extremes;
        for (int32_t i = 0; i < size; ++i)
            extremes.push_back(i % 3 == 0 ? INT32_MIN : i % 3 == 1 ? INT32_MAX : 0);
        expectSameArrangement(extremes);
    }
}

// Keys such that every partition's middle item is the largest of its range:
// each partition then peels one item off the top, and only the left part
// remains.
std::vector<int32_t> middleMaximumKeys(int32_t count)
{
    std::vector<int32_t> slots(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        slots[i] = i;
    std::vector<int32_t> keys(static_cast<size_t>(count));
    int32_t next = count;
    for (int32_t last = count - 1; last > 0; --last) {
        const int32_t middle = last / 2;
        keys[slots[middle]] = next--;
        std::swap(slots[middle], slots[last]);
    }
    keys[slots[0]] = next;
    return keys;
}

struct SortJob {
    std::vector<SortPair>* items;
};

void* sortOnThread(void* argument)
{
    auto* job = static_cast<SortJob*>(argument);
    sortPairsByFirst(job->items->data(), 0, static_cast<int32_t>(job->items->size()) - 1);
    return nullptr;
}

TEST(SortPairs, AdversarialKeysSortOnASmallStack)
{
    constexpr int32_t kCount = 20000;
    const std::vector<int32_t> keys = middleMaximumKeys(kCount);
    // The keys are what they claim: the first partition peels the maximum.
    std::vector<SortPair> probe = numbered(keys);
    EXPECT_EQ(sortPairsPartition(probe.data(), 0, kCount - 1), kCount - 1);

    std::vector<SortPair> items = numbered(keys);
    SortJob job{&items};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &sortOnThread, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(items[i].key, i + 1) << i;
}

}  // namespace
}  // namespace raster_test
