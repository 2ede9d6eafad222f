// SortedIntMap: its edge table, then random puts checked against std::map.
#include "platform/util/SortedIntMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace sorted_int_map_test {

// Makes a distinct pointer value that is never dereferenced. Zero must be avoided: put() returns
// null for a new key, so a null value could not be told from no value.
void* tag(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

TEST(SortedIntMapTest, EdgeCases)
{
    SortedIntMap empty;
    EXPECT_EQ(empty.capacity(), SortedIntMap::kDefaultCapacity);
    // A miss gives the complement of the index where the key would go: index 0 gives ~0, which is
    // -1.
    EXPECT_EQ(empty.find(7), -1);
    EXPECT_FALSE(empty.contains(7));
    EXPECT_EQ(empty.valueAt(0), nullptr);

    SortedIntMap map(0);
    EXPECT_EQ(map.capacity(), 0);
    EXPECT_EQ(map.put(5, tag(50)), nullptr);
    EXPECT_EQ(map.capacity(), 4);
    EXPECT_EQ(map.put(1, tag(10)), nullptr);
    EXPECT_EQ(map.put(3, tag(30)), nullptr);
    ASSERT_EQ(map.count(), 3);
    // Put in the order 5, 1, 3 but read back sorted: index 1 holds key 3 and tag(30).
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(map.keyAt(i), 2 * i + 1);
        EXPECT_EQ(map.valueAt(i), tag(20 * i + 10));
    }
    EXPECT_EQ(map.put(3, tag(33)), tag(30));
    EXPECT_EQ(map.count(), 3);
    EXPECT_EQ(map.valueAt(map.find(3)), tag(33));
    // Key 2 belongs between 1 and 3, at index 1, hence ~1 (-2).
    EXPECT_EQ(map.find(2), ~1);
    EXPECT_EQ(map.find(9), ~3);
    EXPECT_EQ(map.find(-4), ~0);
    EXPECT_EQ(map.valueAt(map.count()), nullptr);
    EXPECT_EQ(map.valueAt(-1), nullptr);
    map.put(7, tag(70));
    // The fifth key exceeds the capacity of 4 and doubles it.
    map.put(6, tag(60));
    EXPECT_EQ(map.capacity(), 8);
    // removeAll keeps the storage; release drops it, yet the map can still be filled again.
    map.removeAll();
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.capacity(), 8);
    EXPECT_EQ(map.find(5), -1);
    map.release();
    EXPECT_EQ(map.capacity(), 0);
    // The extreme keys would break an ordering done by subtraction, which overflows.
    EXPECT_EQ(map.put(INT32_MIN, tag(1)), nullptr);
    EXPECT_EQ(map.put(INT32_MAX, tag(2)), nullptr);
    EXPECT_EQ(map.find(INT32_MAX), 1);
    EXPECT_EQ(map.find(0), ~1);
}

TEST(SortedIntMapTest, RandomPutsMatchAnOrderedMap)
{
    // The fixed seed repeats the same keys on each run.
    std::mt19937 random(30158);
    SortedIntMap map(16);
    std::map<int32_t, void*> model;
    for (int n = 0; n < 20000; ++n) {
        // Mostly rising keys, as a movie appends them, with inserts between
        // and replacements of earlier keys.
        const int32_t key = (random() % 4 == 0) ? static_cast<int32_t>(random() % 4000) - 2000
                                                : static_cast<int32_t>(n / 2);
        // n + 1 keeps the first value from being null.
        void* value = tag(n + 1);
        auto it = model.find(key);
        void* before = it == model.end() ? nullptr : it->second;
        ASSERT_EQ(map.put(key, value), before) << key;
        model[key] = value;
    }
    ASSERT_EQ(map.count(), static_cast<int32_t>(model.size()));
    int32_t index = 0;
    // std::map iterates in ascending key order, so a running index checks the sorting too.
    for (const auto& [key, value] : model) {
        ASSERT_EQ(map.keyAt(index), key);
        ASSERT_EQ(map.valueAt(index), value);
        ASSERT_EQ(map.find(key), index);
        ++index;
    }
}

}  // namespace sorted_int_map_test
