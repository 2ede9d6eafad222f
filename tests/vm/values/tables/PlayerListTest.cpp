// The player's list template, the sorted map and the list wrapper on the
// heap, and the shared buffer handle.
#include "tests/support/vmcore/CoreTest.h"
#include "tests/support/vmcore/TestObject.h"

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/tables/HeapSortedMap.h"
#include "vm/values/tables/List.h"
#include "vm/values/tables/ListImpl.h"
#include "vm/values/tables/SharedBufferRef.h"

#include <cstdlib>
#include <memory>
#include <map>
#include <vector>

namespace tolvane {
namespace {

using Krgc::GC;

class PlayerListTest : public CoreTest {
protected:
    void SetUp() override
    {
        // gc must be ready before the kept objects are created in it, and TearDown releases them
        // in the opposite order.
        CoreTest::SetUp();
        m_objects = std::make_unique<KeptObjects<kObjects>>(gc, &destroyed);
    }
    void TearDown() override
    {
        m_objects.reset();
        CoreTest::TearDown();
    }

    static constexpr int kObjects = 3;

    TestObject* object(int index) const { return (*m_objects)[index]; }

    int destroyed = 0;

private:
    std::unique_ptr<KeptObjects<kObjects>> m_objects;
};

TEST_F(PlayerListTest, AddReservesOneHundredTwentyEightThenDoublesBelowSixteenAndGrowsByHalf)
{
    // The first add to a list without capacity reserves kFirstCapacity at once; the growth steps
    // start only from there.
    List<int32_t> empty;
    EXPECT_EQ(empty.add(7), 0u);
    EXPECT_EQ(empty.capacity(), ListAllocPolicy_GC::kFirstCapacity);

    List<int32_t> list;
    // Reserving 10 first avoids that large first step and makes the small capacities visible.
    list.ensureCapacity(10);
    std::vector<uint32_t> capacities;
    for (int32_t i = 0; i < 46; ++i) {
        EXPECT_EQ(list.add(i), static_cast<uint32_t>(i));
        if (capacities.empty() || capacities.back() != list.capacity())
            capacities.push_back(list.capacity());
    }
    // 10 is below 16 and doubles to 20; after that each step adds half: 30, 45 and 67 (67.5
    // rounded down). The 46th add forces the last step.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{10, 20, 30, 45, 67}));
    for (int32_t i = 0; i < 46; ++i)
        EXPECT_EQ(list.get(i), i) << "items survive every move";
    list.destroy();
    EXPECT_EQ(list.capacity(), 0u);
    EXPECT_EQ(list.data(), nullptr);
}

TEST_F(PlayerListTest, CopyItemsWithinOneBufferCopiesOverlappingRangesInBothDirections)
{
    struct Case {
        uint32_t source;
        uint32_t destination;
        uint32_t count;
    };
    // The first and third cases copy upwards and the second and fourth downwards, all over
    // overlapping ranges, so a copy in one fixed direction would overwrite items it has yet to
    // read. A count of 0 must change nothing.
    for (Case c : {Case{0, 3, 6}, {3, 0, 6}, {2, 3, 7}, {3, 2, 7}, {1, 5, 0}}) {
        // A list without a collector keeps its buffer in malloc memory; both kinds must behave
        // alike.
        for (bool collector : {false, true}) {
            List<uintptr_t> list(collector ? gc : nullptr);
            std::vector<uintptr_t> expected;
            for (uintptr_t i = 0; i < 12; ++i) {
                list.add(i * 8 + 1);
                expected.push_back(i * 8 + 1);
            }
            list.copyItems(list.data(), c.source, list.data(), c.destination, c.count);
            // The model reads from an untouched copy, so its own overlapping writes can't disturb
            // it.
            const std::vector<uintptr_t> original = expected;
            for (uint32_t i = 0; i < c.count; ++i)
                expected[c.destination + i] = original[c.source + i];
            const std::vector<uintptr_t> actual(list.data(), list.data() + list.length());
            EXPECT_EQ(actual, expected) << c.source << "->" << c.destination << (collector ? " gc" : " malloc");
        }
    }
}

TEST_F(PlayerListTest, ACountedListCountsItsItemsAndReleasesThemWhenDestroyed)
{
    for (GC* owner : {gc, static_cast<GC*>(nullptr)}) {
        List<TestObject*, LIST_RCObjects> list(owner);
        for (int i = 0; i < 10; ++i)
            list.add(object(i % 3));
        // Ten adds over three objects store object 0 four times (i = 0, 3, 6, 9) and the others
        // three times; the fixture's reference makes that 5, 4 and 4.
        EXPECT_EQ(object(0)->refCount(), 5u);
        EXPECT_EQ(object(1)->refCount(), 4u);
        EXPECT_EQ(object(2)->refCount(), 4u);
        list.destroy();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(object(i)->refCount(), 1u) << i;
        EXPECT_EQ(list.collector(), nullptr) << "all four fields are cleared";
    }
    EXPECT_EQ(destroyed, 0);
}

// A collector object that is not counted, as the core player's touch
// states are.
struct Node final : Krgc::GCFinalizedObject {
    explicit Node(int* counter) : destroyed(counter) {}
    ~Node() override { ++*destroyed; }
    int* destroyed;
};

TEST_F(PlayerListTest, ASortedMapKeepsItsKeysInOrderAndItsValuesAliveThroughItsOwner)
{
    using Map = HeapSortedMap<int32_t, Node*, DataList<int32_t>, GCList<Node>>;
    // The map is the only rooted object here; the nodes depend on it once the local pointers are
    // cleared.
    Map* map = new (gc) Map(gc);
    Krgc::GCRoot root(gc, &map, sizeof map);
    Node* nodes[6];
    for (Node*& node : nodes)
        node = new (gc) Node(&destroyed);
    // Keys arrive out of order and one repeats.
    const int32_t keys[] = {50, 10, 40, 20, 30, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(map->put(keys[i], nodes[i]), nodes[i]) << "a new key answers the new value";
    // nodes[1] was stored under 10 by the second put. It is handed back and the map no longer
    // holds it.
    EXPECT_EQ(map->put(keys[5], nodes[5]), nodes[1]) << "a key present answers its old value";
    ASSERT_EQ(map->length(), 5u) << "and the count stays";
    Node* value = nullptr;
    ASSERT_TRUE(map->get(10, value));
    EXPECT_EQ(value, nodes[5]) << "a repeated key replaces the value";
    EXPECT_FALSE(map->get(35, value));
    // This drops nodes[2]; removing the same key again answers false and changes nothing.
    EXPECT_TRUE(map->remove(40));
    EXPECT_FALSE(map->remove(40));
    EXPECT_FALSE(map->contains(40));
    // std::map iterates in ascending key order, so its nth entry must match index n of the sorted
    // map.
    const std::map<int32_t, Node*> expected = {{10, nodes[5]}, {20, nodes[3]}, {30, nodes[4]}, {50, nodes[0]}};
    // A failed ASSERT leaves only this lambda, not the test.
    const auto check = [&] {
        ASSERT_EQ(map->length(), expected.size());
        uint32_t index = 0;
        for (auto [key, node] : expected) {
            EXPECT_EQ(map->keyAt(index), key);
            EXPECT_EQ(map->valueAt(index), node);
            ++index;
        }
    };
    check();
    // The local pointers are cleared so that the map alone keeps the nodes alive.
    for (Node*& node : nodes)
        node = nullptr;
    value = nullptr;
    collectIgnoringStack();
    // The two are nodes[1], replaced under key 10, and nodes[2], removed with key 40.
    EXPECT_EQ(destroyed, 2) << "the replaced and the removed value died, the others live through the map";
    check();
}

TEST_F(PlayerListTest, ASharedBufferIsChargedOnceAndFreedWithItsLastHandle)
{
    const int64_t before = gc->policy().externalBytes;
    {
        SharedBufferRef first;
        // The record starts with a count of 1, the handle's own reference.
        SharedBufferRecord* record = first.record();
        EXPECT_EQ(record->refCount, 1);
        record->buffer = std::malloc(300);
        record->size = 300;
        // An owned buffer is released along with the record, so the test doesn't free the malloc
        // memory itself.
        record->owned = true;
        SharedBufferRef::attachGC(first, gc);
        EXPECT_EQ(gc->policy().externalBytes - before, 300);
        SharedBufferRef::attachGC(first, gc);
        EXPECT_EQ(gc->policy().externalBytes - before, 300) << "charged once";
        {
            // The inner scope ends the second handle while the first still lives: the count falls
            // back to 1, but the charge must stay.
            SharedBufferRef second;
            SharedBufferRef::share(second, first);
            EXPECT_EQ(second.peek(), record);
            EXPECT_EQ(record->refCount, 2);
        }
        EXPECT_EQ(record->refCount, 1) << "the second handle let go";
        EXPECT_EQ(gc->policy().externalBytes - before, 300);
    }
    EXPECT_EQ(gc->policy().externalBytes, before) << "the last handle credited the collector";

    SharedBufferRef unknown;
    // kUnknownSize is a marker and not a byte count; adding it to externalBytes as it stands would
    // spoil the collector's accounting.
    unknown.record()->size = SharedBufferRecord::kUnknownSize;
    unknown.record()->owned = true;
    SharedBufferRef::attachGC(unknown, gc);
    EXPECT_EQ(gc->policy().externalBytes, before) << "an unknown size counts as 0";
}

}  // namespace
}  // namespace tolvane
