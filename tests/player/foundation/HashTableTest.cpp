// The chained hash tables: growth, replacement and release, iteration order,
// tables without head array, and string keys with and without case, owned and
// borrowed.
#include "player/foundation/tables/HashTable.h"
#include "player/foundation/tables/VarHashTable.h"
#include "player/foundation/text/CStringCopy.h"

#include "OwnedText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<uintptr_t, uintptr_t>;

// Records what the table releases and allocates; can refuse head arrays.
class RecordingTable : public HashTable {
public:
    explicit RecordingTable(int initialSize) : HashTable(initialSize) {}
    ~RecordingTable() override { removeAll(); }

    std::vector<Entry> released;
    int liveBuckets = 0;
    int bucketAllocations = 0;
    bool refuseArrays = false;

protected:
    Bucket* newBucket() override {
        ++liveBuckets;
        ++bucketAllocations;
        return HashTable::newBucket();
    }
    void freeBucket(Bucket* bucket) override {
        --liveBuckets;
        HashTable::freeBucket(bucket);
    }
    Bucket** newBucketArray(int n) override { return refuseArrays ? nullptr : HashTable::newBucketArray(n); }
    void releaseEntry(uintptr_t key, uintptr_t value) override { released.emplace_back(key, value); }
};

std::vector<Entry> entriesOf(const HashTable& table) {
    std::vector<Entry> entries;
    table.forEachWhile(
        [](uintptr_t key, uintptr_t value, void* user) {
            static_cast<std::vector<Entry>*>(user)->emplace_back(key, value);
            return true;
        },
        &entries);
    return entries;
}

std::vector<uintptr_t> keysOf(const HashTable& table) {
    std::vector<uintptr_t> keys;
    for (const Entry& e : entriesOf(table)) {
        keys.push_back(e.first);
    }
    return keys;
}

TEST(HashTableGrowth, DoublesWhenHalfFull) {
    struct Case {
        int initialSize;
        std::vector<int> sizesAfterEachInsert;
    };
    const Case cases[] = {
        {4, {4, 8, 8, 16, 16}},
        {1, {2, 4, 8, 16, 16}},  // 1 / 2 is 0: the first insert grows
        {3, {6, 6, 12, 12, 12}},
        {16, {16, 16, 16, 16, 16}},
    };
    for (const Case& c : cases) {
        RecordingTable table(c.initialSize);
        EXPECT_EQ(table.size(), c.initialSize);
        for (size_t i = 0; i < c.sizesAfterEachInsert.size(); ++i) {
            ASSERT_TRUE(table.insert(100 + i, i));
            EXPECT_EQ(table.numItems(), static_cast<int>(i) + 1);
            EXPECT_EQ(table.size(), c.sizesAfterEachInsert[i]) << "initial " << c.initialSize << " insert " << i;
        }
        // Growth relinks buckets: one allocation per entry, none more.
        EXPECT_EQ(table.bucketAllocations, static_cast<int>(c.sizesAfterEachInsert.size()));
        for (size_t i = 0; i < c.sizesAfterEachInsert.size(); ++i) {
            uintptr_t value = 0;
            EXPECT_TRUE(table.lookup(100 + i, &value));
            EXPECT_EQ(value, i);
        }
    }
}

TEST(HashTableGrowth, RelinksChainByChainOntoNewHeads) {
    // Keys hash to themselves. Seven keys share chain 1 of 16 heads (newest
    // first); the eighth entry doubles the table, and moving chain 1 head to
    // tail onto the heads of 32 reverses each new chain's order.
    RecordingTable table(16);
    for (uintptr_t key : {1, 17, 33, 49, 65, 81, 97}) {
        table.insert(key, key);
    }
    EXPECT_EQ(keysOf(table), (std::vector<uintptr_t>{97, 81, 65, 49, 33, 17, 1}));
    table.insert(2, 2);
    ASSERT_EQ(table.size(), 32);
    EXPECT_EQ(keysOf(table), (std::vector<uintptr_t>{1, 33, 65, 97, 2, 17, 49, 81}));
}

TEST(HashTableGrowth, FailedGrowthKeepsTheTableAndAReplacementRetries) {
    RecordingTable table(4);
    table.insert(1, 10);
    table.refuseArrays = true;
    ASSERT_TRUE(table.insert(2, 20));
    EXPECT_EQ(table.size(), 4);
    ASSERT_TRUE(table.insert(3, 30));
    EXPECT_EQ(table.size(), 4);
    table.refuseArrays = false;
    ASSERT_TRUE(table.insert(2, 21));  // a replacement still checks the load
    EXPECT_EQ(table.size(), 8);
    EXPECT_EQ(table.numItems(), 3);
    EXPECT_EQ(entriesOf(table).size(), 3u);
}

TEST(HashTableEntries, ReplacementReleasesTheOldEntryOnce) {
    RecordingTable table(8);
    table.insert(5, 50);
    table.insert(5, 51);
    EXPECT_EQ(table.numItems(), 1);
    EXPECT_EQ(table.released, (std::vector<Entry>{{5, 50}}));
    uintptr_t value = 0;
    ASSERT_TRUE(table.lookup(5, &value));
    EXPECT_EQ(value, 51u);
}

TEST(HashTableEntries, RemoveAndRemoveAll) {
    RecordingTable table(8);
    for (uintptr_t key = 1; key <= 3; ++key) {
        table.insert(key, key * 10);
    }
    EXPECT_TRUE(table.remove(2));
    EXPECT_FALSE(table.remove(2));
    EXPECT_FALSE(table.remove(99));
    EXPECT_EQ(table.released, (std::vector<Entry>{{2, 20}}));
    EXPECT_EQ(table.numItems(), 2);
    uintptr_t value = 0;
    EXPECT_FALSE(table.lookup(2, &value));

    table.removeAll();
    EXPECT_EQ(table.numItems(), 0);
    EXPECT_EQ(table.liveBuckets, 0);
    EXPECT_EQ(table.released.size(), 3u);
    EXPECT_TRUE(table.hasBuckets());
    EXPECT_TRUE(table.insert(7, 70));
}

TEST(HashTableEntries, IterationOrderAndEarlyStop) {
    RecordingTable table(8);
    table.insert(1, 10);
    table.insert(9, 90);  // same chain as 1, now its head
    table.insert(0, 0);
    EXPECT_EQ(keysOf(table), (std::vector<uintptr_t>{0, 9, 1}));

    std::vector<uintptr_t> values;
    table.forEachValue([](uintptr_t value, void* user) { static_cast<std::vector<uintptr_t>*>(user)->push_back(value); },
                       &values);
    EXPECT_EQ(values, (std::vector<uintptr_t>{0, 90, 10}));

    struct Walk {
        int visits = 0;
        int stopAfter;
    } walk{0, 2};
    table.forEachWhile(
        [](uintptr_t, uintptr_t, void* user) {
            auto* w = static_cast<Walk*>(user);
            return ++w->visits < w->stopAfter;
        },
        &walk);
    EXPECT_EQ(walk.visits, 2);
}

TEST(HashTableEntries, TablesWithoutHeadArray) {
    RecordingTable empty(0);
    RecordingTable destroyed(4);
    destroyed.insert(1, 1);
    destroyed.destroyBuckets();
    EXPECT_EQ(destroyed.size(), 4) << "the size outlives the array";
    EXPECT_EQ(destroyed.liveBuckets, 0);
    RecordingTable refused(4);
    refused.refuseArrays = true;
    refused.initBuckets(4);

    for (RecordingTable* table : {&empty, &destroyed, &refused}) {
        uintptr_t value = 0;
        EXPECT_FALSE(table->hasBuckets());
        EXPECT_FALSE(table->insert(1, 1));
        EXPECT_FALSE(table->lookup(1, &value));
        EXPECT_FALSE(table->remove(1));
        EXPECT_EQ(table->numItems(), 0);
        EXPECT_TRUE(entriesOf(*table).empty());
    }
    EXPECT_EQ(refused.size(), 0);

    destroyed.initBuckets(2);
    EXPECT_TRUE(destroyed.insert(1, 11));
    uintptr_t value = 0;
    EXPECT_TRUE(destroyed.lookup(1, &value));
    EXPECT_EQ(value, 11u);
}

TEST(HashTableEntries, ReinitialisingALiveTableReleasesItsEntries) {
    RecordingTable table(4);
    table.insert(1, 10);
    table.insert(2, 20);
    table.initBuckets(8);
    EXPECT_EQ(table.numItems(), 0);
    EXPECT_EQ(table.liveBuckets, 0);
    EXPECT_EQ(table.released.size(), 2u);
    EXPECT_EQ(table.size(), 8);
}

TEST(HashTableEntries, HeapTablesLiveInSystemMemory) {
    auto* table = new VarHashTable(4, VarHashTable::kOwnsKeys);
    ASSERT_TRUE(table->insert(copyCString("key"), 1));
    uintptr_t value = 0;
    EXPECT_TRUE(table->lookup("KEY", &value));
    EXPECT_EQ(value, 1u);
    delete table;  // frees the key, the heads and the object: the sanitizer build checks all three
}

TEST(HashStrings, CaseFoldedRotatingHash) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // h = rotl(h, 4) ^ upper(c): each byte ends up rotated by 4 bits per byte
    // after it, so a ninth-from-last byte has turned full circle.
    const Case cases[] = {
        {"", 0},
        {"a", 0x41},
        {"ab", 0x452},
        {"AB", 0x452},
        {"\xE9", 0xE9},
        {"zzzzzzzzz", 0xFFFFFFA5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashTable::hashStringNoCase(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(HashTable::hashStringNoCase(nullptr), 0u);
    EXPECT_EQ(HashTable::hashStringNoCase("Content-Length"), HashTable::hashStringNoCase("content-length"));
}

// Records the key texts that a string table releases.
class RecordingVarTable : public VarHashTable {
public:
    using VarHashTable::VarHashTable;
    ~RecordingVarTable() override { removeAll(); }
    std::vector<std::string> releasedKeys;

protected:
    void releaseEntry(uintptr_t key, uintptr_t value) override {
        releasedKeys.push_back(textOf(keyText(key)));
        VarHashTable::releaseEntry(key, value);
    }
};

TEST(VarHashTable, CaseSensitiveAndInsensitiveKeys) {
    EXPECT_EQ(HashTable::hashStringNoCase("Name"), HashTable::hashStringNoCase("NAME"));
    struct Case {
        uint8_t flags;
        bool foundUnderOtherCase;
    };
    const Case cases[] = {{0, true}, {VarHashTable::kCaseSensitive, false}};
    for (const Case& c : cases) {
        VarHashTable table(8, c.flags);
        table.insert("Name", 1);
        uintptr_t value = 0;
        EXPECT_EQ(table.lookup("NAME", &value), c.foundUnderOtherCase) << int{c.flags};
        EXPECT_TRUE(table.lookup("Name", &value));
        EXPECT_EQ(value, 1u);
        EXPECT_FALSE(table.lookup(static_cast<const char*>(nullptr), &value));
        // A second spelling replaces the first or stands beside it.
        table.insert("NAME", 2);
        EXPECT_EQ(table.numItems(), c.foundUnderOtherCase ? 1 : 2);
        EXPECT_EQ(table.remove("name"), c.foundUnderOtherCase);
    }
}

TEST(VarHashTable, OwnedKeysAreFreedOnEveryRelease) {
    RecordingVarTable table(4, VarHashTable::kOwnsKeys);
    table.insert(copyCString("alpha"), 1);
    table.insert(copyCString("Beta"), 2);
    table.insert(copyCString("ALPHA"), 3);  // equal without case: the old key goes
    EXPECT_EQ(table.releasedKeys, (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(table.numItems(), 2);
    uintptr_t value = 0;
    ASSERT_TRUE(table.lookup("alpha", &value));
    EXPECT_EQ(value, 3u);
    for (const Entry& e : entriesOf(table)) {
        if (e.second == 3) {
            EXPECT_STREQ(VarHashTable::keyText(e.first), "ALPHA") << "the new key replaces the old";
        }
    }

    EXPECT_TRUE(table.remove("beta"));
    EXPECT_EQ(table.releasedKeys.back(), "Beta");
    table.insert(copyCString("gamma"), 4);
    table.removeAll();
    EXPECT_EQ(table.releasedKeys.size(), 4u);
    table.insert(copyCString("delta"), 5);
    // Destruction frees "delta"; the sanitizer build reports any key left over.
}

TEST(VarHashTable, BorrowedKeysStayWithTheCaller) {
    std::string first = "shared";
    std::string second = "SHARED";
    {
        RecordingVarTable table(4, 0);
        table.insert(first.c_str(), 1);
        table.insert(second.c_str(), 2);
        EXPECT_EQ(table.releasedKeys, (std::vector<std::string>{"shared"}));
        // The table holds the caller's pointer, not a copy.
        ASSERT_EQ(entriesOf(table).size(), 1u);
        EXPECT_EQ(entriesOf(table).front().first, VarHashTable::keyWord(second.c_str()));
    }
    EXPECT_EQ(first, "shared");
    EXPECT_EQ(second, "SHARED");
}

}  // namespace
