// The collector's open-addressing pointer table: probing, deleted markers,
// growth, shrinking and rebuilding.
#include "vm/gc/GCHashtable.h"

#include "HeapTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace Krgc {
namespace {

// Keys that look like 8-byte-aligned addresses.
uintptr_t key(uint32_t i)
{
    return 0x10000 + uintptr_t{i} * 8;
}

// The nth key whose probe starts at a chosen entry of a table of some
// capacity (never 0 or 1, the markers).
uintptr_t keyHashingTo(uint32_t slot, uint32_t capacity, uint32_t nth)
{
    return (uintptr_t{slot} + uintptr_t{nth + 1} * capacity) << 3;
}

class GCHashtableTest : public HeapTest {};

TEST_F(GCHashtableTest, AnEmptyTableHasNoStorageUntilTheFirstPut)
{
    GCHashtable table;
    EXPECT_FALSE(table.hasStorage());
    EXPECT_EQ(table.capacity(), GCHashtable::kInitialCapacity);
    EXPECT_EQ(table.get(key(1)), 0u);
    table.put(key(1), 11);
    EXPECT_TRUE(table.hasStorage());
    EXPECT_EQ(table.capacity(), GCHashtable::kInitialCapacity);
    EXPECT_EQ(table.get(key(1)), 11u);
}

TEST_F(GCHashtableTest, PutGetAndRemoveAgreeWithAMap)
{
    GCHashtable table;
    std::map<uintptr_t, uintptr_t> model;
    std::mt19937 random(99);
    for (int step = 0; step < 20000; ++step) {
        const uintptr_t k = key(random() % 600);
        switch (random() % 3) {
        case 0:
        case 1: {
            const uintptr_t value = random() | 1;
            table.put(k, value);
            model[k] = value;
            break;
        }
        default:
            table.remove(k, random() % 2);
            model.erase(k);
            break;
        }
        ASSERT_EQ(table.live(), model.size());
        ASSERT_LE(uint64_t{table.count()} * 4, uint64_t{table.capacity()} * 3) << "at most three quarters full";
    }
    for (uint32_t i = 0; i < 600; ++i) {
        auto found = model.find(key(i));
        EXPECT_EQ(table.get(key(i)), found == model.end() ? 0 : found->second) << i;
    }
    std::set<uintptr_t> visited;
    table.forEach([&](GCHashtable::Entry& entry) { visited.insert(entry.key); });
    EXPECT_EQ(visited.size(), model.size());
}

TEST_F(GCHashtableTest, GrowthOrRebuildWhenThreeQuartersFull)
{
    struct Case {
        uint32_t live;
        uint32_t deleted;
        uint32_t capacityAfter;
    };
    // 12 of 16 entries live: the next new key doubles the table. 8 live and
    // 4 deleted (off the new key's path): a rebuild at the same size that
    // drops the deleted entries.
    for (Case c : {Case{12, 0, 32}, {8, 4, 16}}) {
        GCHashtable table;
        for (uint32_t i = 0; i < c.live + c.deleted; ++i)
            table.put(keyHashingTo(i, 16, 0), i + 1);
        for (uint32_t i = 0; i < c.deleted; ++i)
            table.remove(keyHashingTo(c.live + i, 16, 0), false);
        ASSERT_EQ(table.count(), 12u);
        ASSERT_EQ(table.deleted(), c.deleted);
        // The new key's probe starts at entry 15 and ends at once.
        table.put(keyHashingTo(15, 16, 1), 99);
        EXPECT_EQ(table.capacity(), c.capacityAfter) << c.live;
        EXPECT_EQ(table.deleted(), 0u) << c.live;
        EXPECT_EQ(table.live(), c.live + 1) << c.live;
        for (uint32_t i = 0; i < c.live; ++i)
            EXPECT_EQ(table.get(keyHashingTo(i, 16, 0)), i + 1);
        EXPECT_EQ(table.get(keyHashingTo(15, 16, 1)), 99u);
    }
}

TEST_F(GCHashtableTest, ShrinkingOnRemovalBelowAFifth)
{
    struct Case {
        uint32_t fill;
        uint32_t liveAfterRemoval;
        bool allowShrink;
        uint32_t capacityAfter;
    };
    for (Case c : {Case{40, 13, true, 64}, {40, 12, true, 32}, {40, 12, false, 64}, {10, 2, true, 16}}) {
        GCHashtable table;
        for (uint32_t i = 0; i < c.fill; ++i)
            table.put(key(i), i + 1);
        const uint32_t capacity = table.capacity();
        ASSERT_EQ(capacity, c.fill > 12 ? 64u : 16u);
        for (uint32_t i = 0; i + c.liveAfterRemoval < c.fill; ++i)
            table.remove(key(i), c.allowShrink && i + 1 + c.liveAfterRemoval == c.fill);
        EXPECT_EQ(table.capacity(), c.capacityAfter) << c.liveAfterRemoval << " live";
        EXPECT_EQ(table.live(), c.liveAfterRemoval);
        for (uint32_t i = c.fill - c.liveAfterRemoval; i < c.fill; ++i)
            EXPECT_EQ(table.get(key(i)), i + 1);
    }
}

TEST_F(GCHashtableTest, ReinsertingARemovedKeyReusesTheDeletedEntryOnItsPath)
{
    GCHashtable table;
    const uintptr_t a = keyHashingTo(3, 16, 0);
    const uintptr_t b = keyHashingTo(3, 16, 1);
    table.put(a, 1);
    table.put(b, 2);
    table.remove(a, false);
    EXPECT_EQ(table.deleted(), 1u);
    EXPECT_EQ(table.get(b), 2u) << "a deleted entry does not end the probe";
    table.put(a, 3);
    EXPECT_EQ(table.deleted(), 0u);
    EXPECT_EQ(table.count(), 2u);
    EXPECT_EQ(table.get(a), 3u);
    // A key absent from the table passes the deleted entry and lands there.
    table.remove(a, false);
    const uintptr_t c = keyHashingTo(3, 16, 2);
    table.put(c, 4);
    EXPECT_EQ(table.find(c), table.find(b) - 1) << "the first deleted entry on the path";
    EXPECT_EQ(table.deleted(), 0u);
}

TEST_F(GCHashtableTest, ProbesStepByOneMoreEachTime)
{
    // Keys with the same start land on entries start, +1, +3, +6 ...
    GCHashtable table;
    table.rehash(false);
    const uint32_t start = 5;
    uint32_t expected = start;
    for (uint32_t n = 0; n < 5; ++n) {
        table.put(keyHashingTo(start, 16, n), n + 1);
        EXPECT_EQ(table.find(keyHashingTo(start, 16, n)) - table.find(keyHashingTo(start, 16, 0)),
                  static_cast<ptrdiff_t>((expected - start) & 15))
            << n;
        expected += n + 1;
    }
}

TEST_F(GCHashtableTest, ACanFailRehashIsSkippedWhileThePageHeapAborts)
{
    GCHashtable table;
    for (uint32_t i = 0; i < 40; ++i)
        table.put(key(i), 1);
    for (uint32_t i = 0; i < 35; ++i)
        table.remove(key(i), false);
    heap->setDestructionGate(1);
    runInFrame([&] { heap->abortOutOfMemory(); });
    table.rehash(true);
    EXPECT_EQ(table.capacity(), 64u);
    EXPECT_EQ(table.deleted(), 35u);
    table.rehash(false);
    EXPECT_EQ(table.capacity(), 32u);
    EXPECT_EQ(table.deleted(), 0u);
}

TEST_F(GCHashtableTest, ASweepDropsTheRefusedEntriesAndARebuildTheirMarkers)
{
    struct Case {
        uint32_t fill;
        uint32_t keepEvery;  // entries i with i % keepEvery == 0 stay
        uint32_t rebuildAt;  // 0: the capacity the fill gave
    };
    // At the same capacity the entries are reinserted in place; smaller and
    // larger capacities move them; a table whose every entry went rebuilds
    // empty, and one that kept all of them has no marker to drop.
    for (Case c : {Case{3000, 7, 0}, {3000, 1, 0}, {3000, 3000000, 0}, {3000, 50, 256}, {100, 2, 1024}}) {
        GCHashtable table;
        std::map<uintptr_t, uintptr_t> model;
        for (uint32_t i = 0; i < c.fill; ++i) {
            // Keys spread like object addresses of several sizes.
            const uintptr_t k = key(i * 5 + (i % 3));
            table.put(k, i + 2);
            if (i % c.keepEvery == 0)
                model[k] = i + 2;
        }
        const uint32_t capacity = table.capacity();
        uint32_t visited = 0;
        table.sweep([&](GCHashtable::Entry& entry) {
            ++visited;
            return model.count(entry.key) != 0;
        });
        EXPECT_EQ(visited, c.fill) << "every entry is offered once";
        EXPECT_EQ(table.live(), model.size());
        EXPECT_EQ(table.deleted(), c.fill - model.size());
        EXPECT_EQ(table.capacity(), capacity) << "a sweep never resizes";

        const uint32_t target = c.rebuildAt ? c.rebuildAt : capacity;
        table.rebuild(target);
        EXPECT_EQ(table.capacity(), target) << c.fill << "/" << c.keepEvery;
        EXPECT_EQ(table.deleted(), 0u);
        EXPECT_EQ(table.count(), model.size());
        uint32_t found = 0;
        table.forEach([&](GCHashtable::Entry& entry) {
            auto it = model.find(entry.key);
            ASSERT_NE(it, model.end());
            EXPECT_EQ(entry.value, it->second);
            ++found;
        });
        EXPECT_EQ(found, model.size());
        for (uint32_t i = 0; i < c.fill; ++i) {
            const uintptr_t k = key(i * 5 + (i % 3));
            auto it = model.find(k);
            ASSERT_EQ(table.get(k), it == model.end() ? 0u : it->second) << i;
        }
        // The rebuilt table takes new keys and grows as usual.
        for (uint32_t i = 0; i < 2 * target; ++i)
            table.put(key(1000000 + i), 1);
        EXPECT_EQ(table.live(), model.size() + 2 * target);
        EXPECT_LE(uint64_t{table.count()} * 4, uint64_t{table.capacity()} * 3);
    }
}

}  // namespace
}  // namespace Krgc
