// The core player's small classes: the deferred-work node's root, the
// gradient-ramp table's buckets, and the owned containers handed to the
// regular-expression library.
#include "player/core/DoLaterNode.h"
#include "player/core/GradRampHashTable.h"
#include "player/core/RadezString.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SmallClassesTest : public tolvane::CollectorTest {};

struct HoldingNode final : DoLaterNode {
    HoldingNode(Krgc::GC* gc, void* object) : DoLaterNode(gc), held(object) {}
    void* held;
};

TEST_F(SmallClassesTest, ADeferredNodeKeepsWhatItHoldsUntilItIsDeleted)
{
    Krgc::GCWeakRef* weak = nullptr;
    HoldingNode* node = nullptr;
    {
        void* object = gc->alloc(64, 0);
        weak = gc->weakRefFor(object);
        node = new HoldingNode(gc, object);
    }
    // The weak reference is a collected object too: a second node keeps it.
    auto* weakKeeper = new HoldingNode(gc, weak);
    collectIgnoringStack();
    ASSERT_NE(weak->get(), nullptr) << "the node's root keeps the object";
    EXPECT_EQ(weak->get(), node->held);
    delete node;
    collectIgnoringStack();
    EXPECT_EQ(weak->get(), nullptr) << "the root left with the node";
    delete weakKeeper;
}

TEST_F(SmallClassesTest, TheRampTableHasFifteenBucketsAndEmptiesItself)
{
    auto* table = new GradRampHashTable;
    for (uintptr_t key = 1; key <= 40; ++key)
        ASSERT_TRUE(table->insert(key * 8, key));
    uintptr_t value = 0;
    EXPECT_TRUE(table->lookup(17 * 8, &value));
    EXPECT_EQ(value, 17u);
    EXPECT_FALSE(table->lookup(41 * 8, &value));
    EXPECT_EQ(GradRampHashTable::kBuckets, 15);
    delete table;  // every entry and the head array go (checked under the sanitizers)
}

int s_destroyed = 0;
struct CountedString final : radez_string {
    using radez_string::radez_string;
    ~CountedString() override { ++s_destroyed; }
};

TEST_F(SmallClassesTest, RegularExpressionContainersOwnWhatTheyHold)
{
    {
        const std::string source = "a(b)c";
        radez_string text(source.data(), static_cast<int32_t>(source.size()));
        EXPECT_EQ(std::string(text.text()), source);
        EXPECT_EQ(text.length(), 5);
        radez_string none(nullptr, 3);
        EXPECT_EQ(none.text(), nullptr);
        EXPECT_EQ(none.length(), 0);
    }
    s_destroyed = 0;
    {
        radez_string_list list;
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(list.append(i == 4 ? nullptr : new CountedString("x", 1)));
        EXPECT_EQ(list.count(), 9);
        EXPECT_EQ(list.item(4), nullptr) << "a hole";
        EXPECT_EQ(list.item(9), nullptr);
        EXPECT_EQ(std::string(list.item(8)->text()), "x");
    }
    EXPECT_EQ(s_destroyed, 8) << "every item but the hole, through its own destructor";
}

}  // namespace
