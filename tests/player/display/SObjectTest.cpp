// Whether a node or any node below it shows a character, on trees that are
// wide and deep enough to break a recursive walk.
#include "player/display/node/SObject.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class SObjectTest : public tolvane::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        rootSlots = std::make_unique<Krgc::GCRoot>(gc, trees, sizeof trees);
    }
    void TearDown() override {
        rootSlots.reset();
        for (SObject* n : made) {
            delete n;
        }
        CollectorTest::TearDown();
    }
    // A node the caller links into a rooted tree before the next allocation.
    SObject* unlinked() {
        auto* n = new (gc) SObject();
        made.push_back(n);
        return n;
    }
    SObject* node(SObject* parent = nullptr, uintptr_t character = 0) {
        auto* n = new (gc) SObject();
        n->character = reinterpret_cast<SCharacter*>(character);
        if (parent) {
            parent->addChild(n);
        } else {
            // A tree's root is rooted; the tree hangs from it.
            trees[treeCount++] = n;
        }
        made.push_back(n);
        return n;
    }
    std::vector<SObject*> made;
    void* trees[8] = {};
    int treeCount = 0;
    std::unique_ptr<Krgc::GCRoot> rootSlots;
};

TEST_F(SObjectTest, FindsACharacterAnywhereBelow) {
    auto* shown = reinterpret_cast<SCharacter*>(0x30);
    SObject* root = node();
    SObject* a = node(root, 0x10);
    SObject* b = node(root, 0x20);
    SObject* grandchild = node(a);
    EXPECT_FALSE(root->showsCharacter(shown));
    grandchild->character = shown;
    EXPECT_TRUE(root->showsCharacter(shown)) << "a grandchild";
    EXPECT_TRUE(a->showsCharacter(shown));
    EXPECT_FALSE(b->showsCharacter(shown)) << "not a sibling's subtree";
    EXPECT_EQ(root->firstChild.value(), a);
    EXPECT_EQ(a->nextSibling.value(), b);
    EXPECT_EQ(grandchild->parent.value(), a);
}

TEST_F(SObjectTest, WideAndDeepTreesDoNotExhaustTheStack) {
    auto* shown = reinterpret_cast<SCharacter*>(0x40);
    SObject* wide = node();
    SObject* last = nullptr;
    // Siblings linked directly: addChild walks the list each time.
    for (int i = 0; i < 200000; ++i) {
        SObject* next = unlinked();
        next->parent = wide;
        if (last)
            last->nextSibling = next;
        else
            wide->firstChild = next;
        last = next;
    }
    EXPECT_FALSE(wide->showsCharacter(shown));
    last->character = shown;
    EXPECT_TRUE(wide->showsCharacter(shown));

    SObject* deep = node();
    SObject* tip = deep;
    for (int i = 0; i < 100000; ++i) {
        tip = node(tip);
    }
    EXPECT_FALSE(deep->showsCharacter(shown));
    tip->character = shown;
    EXPECT_TRUE(deep->showsCharacter(shown));
}

}  // namespace
