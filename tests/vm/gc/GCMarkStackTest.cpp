// The segmented mark stack: pushes and pops across segments, the spare
// segment, moving whole segments between stacks, and finding the entry above
// another.
#include "vm/gc/GCMarkStack.h"

#include "HeapTestSupport.h"

#include <gtest/gtest.h>

namespace Krgc {
namespace {

// Pointers are multiples of eight, so a test can get the number back by dividing: item 5 has
// pointer 40, and 40 / 8 is 5.
GCWorkItem numbered(uintptr_t n)
{
    return {n * 8, static_cast<uint32_t>(n * 8)};
}

class GCMarkStackTest : public HeapTest {
protected:
    void SetUp() override
    {
        HeapTest::SetUp();
        // Counted before either stack is set up, so a segment left behind by destroy makes the
        // teardown fail.
        pages = GCHeapTestAccess::clientPagesInUse(*heap);
        stack.init(heap);
        other.init(heap);
    }
    void TearDown() override
    {
        stack.destroy();
        other.destroy();
        EXPECT_EQ(GCHeapTestAccess::clientPagesInUse(*heap), pages) << "every segment went back";
        HeapTest::TearDown();
    }

    // Pushes the numbers from from up to but not including to. A failed push ends only this
    // helper; the calling test goes on.
    void pushRange(GCMarkStack& target, uintptr_t from, uintptr_t to)
    {
        for (uintptr_t n = from; n < to; ++n)
            ASSERT_TRUE(target.push(numbered(n)));
    }

    GCMarkStack stack;
    GCMarkStack other;
    size_t pages = 0;
};

TEST_F(GCMarkStackTest, ItemsComeBackLastInFirstOutAcrossSegments)
{
    // Three full segments and seven entries in a fourth.
    constexpr uintptr_t kItems = 3 * kMarkSegmentItems + 7;
    pushRange(stack, 1, kItems + 1);
    EXPECT_EQ(stack.count(), kItems);
    EXPECT_EQ(stack.segmentCount(), 4u);
    for (uintptr_t n = kItems; n >= 1; --n) {
        ASSERT_EQ(stack.pop().pointer, numbered(n).pointer);
        ASSERT_EQ(stack.count(), n - 1);
    }
    EXPECT_TRUE(stack.isEmpty());
    // The spare is not part of segmentCount: one segment is in use and the spare is held beside
    // it.
    EXPECT_EQ(stack.segmentCount(), 1u);
    EXPECT_TRUE(stack.hasSpare()) << "one emptied segment is kept";
}

TEST_F(GCMarkStackTest, ClearingKeepsOneEmptySegmentAndNoSpare)
{
    pushRange(stack, 1, 2 * kMarkSegmentItems + 3);
    stack.clear();
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(stack.segmentCount(), 1u);
    EXPECT_FALSE(stack.hasSpare());
    pushRange(stack, 1, 3);
    EXPECT_EQ(stack.pop().pointer, numbered(2).pointer);
}

TEST_F(GCMarkStackTest, WithoutFreshSegmentsOnlyTheSpareServes)
{
    // Pushes one item more than a segment holds. The first pop empties the second segment, which
    // becomes the spare, and the second pop takes an item from the full one.
    pushRange(stack, 1, kMarkSegmentItems + 2);
    stack.pop();
    stack.pop();
    ASSERT_TRUE(stack.hasSpare());
    stack.setRefuseNewSegments(true);
    // The first of these two items fills the older segment again and the second goes into the
    // spare.
    pushRange(stack, 100, 102);
    EXPECT_EQ(stack.count(), kMarkSegmentItems + 1);
    // With one entry already in the former spare, this many more fill it, and both segments are
    // full.
    for (uintptr_t n = 0; n < kMarkSegmentItems - 1; ++n)
        ASSERT_TRUE(stack.push(numbered(n)));
    EXPECT_FALSE(stack.push(numbered(1))) << "the spare is used and no fresh segment can be had";
    EXPECT_EQ(stack.count(), 2 * kMarkSegmentItems);
}

TEST_F(GCMarkStackTest, MovingSegmentsBetweenStacks)
{
    struct Case {
        size_t giverItems;
        size_t receiverItems;
    };
    // The giver has either a single full segment, which it must replace with a fresh one, or two
    // full segments below a partial one, where a full one moves and the partial one stays.
    for (Case c : {Case{kMarkSegmentItems, 0}, {kMarkSegmentItems, 5}, {2 * kMarkSegmentItems + 4, 0},
                   {2 * kMarkSegmentItems + 4, 9}}) {
        // Each case leaves items behind in the giver, so both stacks start again from empty.
        stack.clear();
        other.clear();
        pushRange(other, 1, c.giverItems + 1);
        pushRange(stack, 10000, 10000 + c.receiverItems);
        ASSERT_TRUE(stack.takeSegmentFrom(other));
        EXPECT_EQ(stack.count(), c.receiverItems + kMarkSegmentItems);
        EXPECT_EQ(other.count(), c.giverItems - kMarkSegmentItems);
        // The receiver's own items come first, then the moved segment, which
        // is a full one of the giver.
        for (size_t i = c.receiverItems; i > 0; --i)
            ASSERT_EQ(stack.pop().pointer, numbered(10000 + i - 1).pointer);
        // The first item popped from the moved segment carries its highest number. The giver was
        // numbered from 1, so each of its full segments ends at a multiple of kMarkSegmentItems,
        // as checked at the end.
        const uintptr_t first = stack.pop().pointer / 8;
        for (size_t i = 1; i < kMarkSegmentItems; ++i)
            ASSERT_EQ(stack.pop().pointer / 8, first - i);
        EXPECT_TRUE(stack.isEmpty());
        EXPECT_EQ(first % kMarkSegmentItems, 0u) << "a whole segment of the giver";
    }
}

TEST_F(GCMarkStackTest, MovingTheOnlySegmentFailsWithoutAFreshOne)
{
    pushRange(other, 1, kMarkSegmentItems + 1);
    // The refusal is set on the giver, since it is the giver that needs a new segment once its
    // only one is taken.
    other.setRefuseNewSegments(true);
    EXPECT_FALSE(stack.takeSegmentFrom(other));
    EXPECT_EQ(other.count(), kMarkSegmentItems) << "nothing moved";
    EXPECT_TRUE(stack.isEmpty());
    other.setRefuseNewSegments(false);
}

TEST_F(GCMarkStackTest, TheItemAboveAnotherCrossesSegments)
{
    // A full older segment and one entry in the top one.
    pushRange(stack, 1, kMarkSegmentItems);
    // One entry is still free in this segment. The next push fills it and the one after that opens
    // a second segment, while the pointers taken here go on naming the same entries.
    GCWorkItem* beforeLast = stack.topItem();
    pushRange(stack, kMarkSegmentItems, kMarkSegmentItems + 1);
    GCWorkItem* lastOfOlder = stack.topItem();
    pushRange(stack, kMarkSegmentItems + 1, kMarkSegmentItems + 2);
    GCWorkItem* top = stack.topItem();
    ASSERT_EQ(stack.segmentCount(), 2u);
    ASSERT_EQ(lastOfOlder, beforeLast + 1);

    EXPECT_EQ(stack.itemAbove(beforeLast), lastOfOlder);
    EXPECT_EQ(stack.itemAbove(lastOfOlder), top) << "the first entry of the newer segment";
    EXPECT_EQ(stack.itemAbove(top), nullptr) << "nothing above the top";
    // This item lies in the test's own frame, outside every segment, so the search has to end
    // without a match.
    GCWorkItem outside{};
    EXPECT_EQ(stack.itemAbove(&outside), nullptr) << "not on the stack";
}

}  // namespace
}  // namespace Krgc
