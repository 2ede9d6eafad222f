// The core player's small classes: the deferred-work node's root, the
// gradient-ramp table's buckets, and the owned containers handed to the
// regular-expression library.
#include "player/core/classic/DoLaterNode.h"
#include "player/core/render/GradRampHashTable.h"
#include "player/core/script/RadezString.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test makes its objects by hand, lets them go and then checks the trace they leave: a weak
// reference that still answers or reads null, a lookup that finds or misses, a count of
// destructors run. The first test uses the fixture's collector and forces collections itself. The
// others rely on plain ownership, where the container deletes its contents.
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
    // The locals still point at the object, but the stack is ignored here, so only the two nodes
    // can keep anything alive.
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
    auto* table = new GradRampHashTable(nullptr, GradRampHashTable::kBuckets);
    EXPECT_EQ(table->size(), GradRampHashTable::kBuckets);
    // Forty one-stop ramps of distinct colours, owned by the table.
    for (uint32_t colour = 1; colour <= 40; ++colour) {
        auto* entry = new GradRampEntry{};
        // The entry and the later probe both start zeroed, so two keys differ only in the colour
        // set here.
        entry->key.definition.count = 1;
        entry->key.definition.colors[0] = colour;
        entry->references = 1;
        ASSERT_TRUE(table->insert(reinterpret_cast<uintptr_t>(&entry->key), reinterpret_cast<uintptr_t>(entry)));
    }
    // With the fifteen buckets of the test's name, forty entries put at least three in some
    // bucket, so a lookup must tell colours apart within one.
    GradRampKey probe{};
    probe.definition.count = 1;
    probe.definition.colors[0] = 17;
    auto* found = reinterpret_cast<GradRampEntry*>(table->get(probe));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key.definition.colors[0], 17u);
    probe.definition.colors[0] = 41;
    EXPECT_EQ(table->get(probe), 0u);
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
        // A null source overrides the length given: 3 is asked for and 0 is reported.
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
        // One past the end reads null just like the hole, so only count() tells the two apart.
        EXPECT_EQ(list.item(9), nullptr);
        EXPECT_EQ(std::string(list.item(8)->text()), "x");
    }
    EXPECT_EQ(s_destroyed, 8) << "every item but the hole, through its own destructor";
}

}  // namespace
