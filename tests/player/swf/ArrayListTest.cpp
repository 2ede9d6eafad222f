// ArrayList: growth, insertion and removal at the edges, and sizes near the
// 32-bit limit through an allocator that records what it is asked for.
#include "player/swf/ArrayList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void* at(intptr_t k) {
    return reinterpret_cast<void*>(k * 16 + 16);
}

TEST(ArrayListTest, GrowsFrom24To48AndKeepsItsElements) {
    ArrayList list;
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 24);
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(list.append(at(k)), k);
    }
    EXPECT_EQ(list.capacity(), 24);
    EXPECT_EQ(list.append(at(24)), 24);
    EXPECT_EQ(list.capacity(), 48);  // 24 * 7 / 4 = 42, rounded up to 48
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(list.get(k), at(k));
    }
}

TEST(ArrayListTest, InsertRemoveSetAndIndexOfAtTheEdges) {
    ArrayList list;
    EXPECT_FALSE(list.insertAt(1, at(0)));
    EXPECT_FALSE(list.insertAt(-1, at(0)));
    ASSERT_TRUE(list.insertAt(0, at(2)));
    ASSERT_TRUE(list.insertAt(0, at(0)));
    ASSERT_TRUE(list.insertAt(1, at(1)));
    ASSERT_TRUE(list.insertAt(3, at(3)));
    EXPECT_EQ(list.indexOf(at(2)), 2);
    EXPECT_EQ(list.indexOf(at(9)), -1);
    // removeAt(size) is null and leaves the list alone.
    EXPECT_EQ(list.removeAt(list.size()), nullptr);
    EXPECT_EQ(list.removeAt(-1), nullptr);
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list.removeAt(1), at(1));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.get(1), at(2));
    EXPECT_EQ(list.get(3), nullptr);
    EXPECT_EQ(list.set(2, at(7)), at(3));
    EXPECT_EQ(list.set(3, at(7)), nullptr);
    EXPECT_EQ(list.indexOf(at(7)), 2);
    // indexOf gives the first of equal pointers.
    list.append(at(0));
    EXPECT_EQ(list.indexOf(at(0)), 0);
}

// Records the byte counts asked for; hands out one small buffer (the tests
// never store into the large sizes they ask for).
struct RecordingAllocator {
    static std::vector<size_t> requests;
    static void* allocate(size_t bytes) {
        requests.push_back(bytes);
        return ::operator new(64 * sizeof(void*));
    }
    static void release(void* pointer) { ::operator delete(pointer); }
};
std::vector<size_t> RecordingAllocator::requests;

TEST(ArrayListTest, SizesNearTheLimitAreComputedIn64BitsOrRefused) {
    RecordingAllocator::requests.clear();
    {
        ArrayList list({RecordingAllocator::allocate, RecordingAllocator::release});
        ASSERT_EQ(RecordingAllocator::requests.size(), 1u);
        EXPECT_EQ(RecordingAllocator::requests[0], 24 * sizeof(void*));
        // 2^29 entries: 2^29 + 8 after rounding, whose bytes wrap a 32-bit size.
        ASSERT_TRUE(list.ensureCapacity(int64_t{1} << 29));
        EXPECT_EQ(list.capacity(), (1 << 29) + 8);
        EXPECT_EQ(RecordingAllocator::requests.back(), ((size_t{1} << 29) + 8) * sizeof(void*));
        // capacity * 7 / 4 from there is still a 32-bit count.
        const int64_t grown = ((int64_t{1} << 29) + 8) * 7 / 4;
        ASSERT_TRUE(list.ensureCapacity(list.capacity() + 1));
        EXPECT_EQ(list.capacity(), (grown + 8) & ~int64_t{7});
        // A count past 32 bits is refused and nothing changes.
        const int32_t before = list.capacity();
        const size_t asked = RecordingAllocator::requests.size();
        EXPECT_FALSE(list.ensureCapacity(0x7FFFFFF9));
        EXPECT_EQ(list.capacity(), before);
        EXPECT_EQ(RecordingAllocator::requests.size(), asked);
        EXPECT_EQ(list.size(), 0);
    }
}

TEST(ArrayListTest, ARefusedAllocationRefusesTheAppend) {
    static int calls = 0;
    calls = 0;
    const ArrayList::Allocator firstOnly = {
        [](size_t bytes) -> void* { return calls++ == 0 ? ::operator new(bytes) : nullptr; },
        [](void* p) { ::operator delete(p); }};
    ArrayList list(firstOnly);
    for (int k = 0; k < 24; ++k) {
        ASSERT_EQ(list.append(at(k)), k);
    }
    EXPECT_EQ(list.append(at(24)), -1);
    EXPECT_EQ(list.size(), 24);
    EXPECT_EQ(list.capacity(), 24);
    EXPECT_EQ(list.get(23), at(23));
}

}  // namespace
