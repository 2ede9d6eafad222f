// The page heap's lists of collectors and callbacks.
#include "vm/gc/HeapPointerList.h"

#include <gtest/gtest.h>

#include <vector>

namespace Krgc {
namespace {

using List = HeapPointerList<int>;

// Gathers the items in slot order. extent() counts slots, including the null holes that removal
// can leave, so the walk must skip nulls to see what count() counts.
std::vector<int*> live(List& list)
{
    std::vector<int*> items;
    for (uint32_t slot = 0; slot < list.extent(); ++slot) {
        if (int* item = list.at(slot))
            items.push_back(item);
    }
    return items;
}

TEST(HeapPointerList, AddsInOrderAndGrows)
{
    int items[10];
    List list;
    for (int& item : items)
        ASSERT_TRUE(list.add(&item));
    EXPECT_EQ(list.count(), 10u);
    std::vector<int*> expected;
    for (int& item : items)
        expected.push_back(&item);
    // Comparing whole sequences checks the order too, which count() alone would not.
    EXPECT_EQ(live(list), expected);
}

TEST(HeapPointerList, RemovalDuringAWalkLeavesHolesUntilTheWalkEnds)
{
    // Only the addresses matter here; the values are never read.
    int a, b, c, d;
    List list;
    for (int* item : {&a, &b, &c})
        list.add(item);
    {
        List::Walk walk(list);
        list.remove(&a);
        EXPECT_EQ(list.extent(), 3u) << "slots keep their places during a walk";
        EXPECT_EQ(list.at(0), nullptr);
        EXPECT_EQ(list.at(1), &b);
        list.add(&d);
        EXPECT_EQ(list.at(3), &d) << "added after the live items";
        // Removing a and adding d leaves three live items in four slots, the first being a hole.
        EXPECT_EQ(list.count(), 3u);
    }
    // The walk ended with its scope. Had the hole stayed, this add would have made the extent 5.
    list.add(&a);
    EXPECT_EQ(live(list), (std::vector<int*>{&b, &c, &d, &a}));
    EXPECT_EQ(list.extent(), 4u) << "compacted once no walk was active";
}

TEST(HeapPointerList, RemovingTheLastItemLeavesNoHole)
{
    int a, b;
    List list;
    list.add(&a);
    list.add(&b);
    list.remove(&b);
    EXPECT_EQ(list.extent(), 1u);
    EXPECT_EQ(list.count(), 1u);
}

TEST(HeapPointerList, RemovingAnAbsentItemDoesNothing)
{
    int a, b;
    List list;
    list.add(&a);
    // b was never added, so neither the items nor the count may change.
    list.remove(&b);
    EXPECT_EQ(live(list), std::vector<int*>{&a});
    EXPECT_EQ(list.count(), 1u);
}

TEST(HeapPointerList, CursorFollowsItsItemThroughRemovalAndCompaction)
{
    int a, b, c, d;
    List list;
    for (int* item : {&a, &b, &c, &d})
        list.add(item);
    // The cursor is a slot index, so the list has to adjust it whenever compaction shifts items
    // down; otherwise it would point past c.
    list.setCursor(2);  // at c
    list.remove(&a);    // compacts nothing yet (no walk), leaves a hole
    list.remove(&b);    // compacts the hole of a first
    list.add(&a);       // compacts again
    // Checked first, because at() below needs a slot within the extent.
    ASSERT_LT(list.cursor(), list.extent());
    EXPECT_EQ(list.at(list.cursor()), &c);

    list.remove(&c);  // the cursor's item: the cursor moves past it
    // Another add, so the cursor is checked after the slots may have shifted again. The live items
    // are now d, a, b.
    list.add(&b);
    ASSERT_LT(list.cursor(), list.extent());
    EXPECT_EQ(list.at(list.cursor()), &d);
}

}  // namespace
}  // namespace Krgc
