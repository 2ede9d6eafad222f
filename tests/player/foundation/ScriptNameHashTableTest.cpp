// The classic name table: capacities, exact and case-blind matching by the
// folded-name link, deleted marks and rebuilds, the walk over values, and the
// counted table whose destruction releases its values into the zero-count
// table.
#include "player/foundation/tables/RCObjectScriptNameHashTable.h"
#include "player/foundation/tables/ScriptNameHashTable.h"

#include "tests/support/vmcore/CoreTest.h"

#include "vm/gc/RCObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tolvane {
namespace {

// An interned name as the tables see it: an 8-byte aligned object whose
// folded-name link is the lower-case twin (itself when it has no upper case).
struct alignas(8) TestName {
    const TestName* folded = this;
};

uintptr_t foldedLinkOf(uintptr_t name) {
    return reinterpret_cast<uintptr_t>(reinterpret_cast<const TestName*>(name)->folded);
}

constexpr uintptr_t kNameKind = 5;

uintptr_t atomOf(const TestName& name) {
    return reinterpret_cast<uintptr_t>(&name) | kNameKind;
}

// A counted value that logs its destruction.
struct Counted : Krgc::RCObject {
    explicit Counted(std::vector<const Counted*>* log) : destroyed(log) {}
    ~Counted() override { destroyed->push_back(this); }
    std::vector<const Counted*>* destroyed;
};

class ScriptNameHashTableTest : public CoreTest {
protected:
    ScriptNameHashTable* newTable(int hint) { return new (gc) ScriptNameHashTable(hint, foldedLinkOf); }

    // Every name is its own folded form unless a test links it to another.
    std::array<TestName, 64> names;
    // Outlives the test body: objects still alive are finalised when the
    // fixture's collector goes.
    std::vector<const Counted*> destroyed;
};

bool contains(const std::vector<const Counted*>& log, const Counted* object) {
    return std::find(log.begin(), log.end(), object) != log.end();
}

TEST_F(ScriptNameHashTableTest, CapacityIsAPowerOfTwoFromTheHint) {
    const struct {
        int hint;
        uint32_t capacity;
    } cases[] = {{-3, 2}, {0, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {1000, 1024}};
    for (const auto& c : cases) {
        ScriptNameHashTable* table = newTable(c.hint);
        EXPECT_EQ(table->capacity(), c.capacity) << "hint " << c.hint;
        EXPECT_EQ(table->usedSlots(), 0u);
        delete table;
    }
}

TEST_F(ScriptNameHashTableTest, CaseBlindMatchingGoesByTheFoldedLink) {
    TestName& lower = names[0];
    TestName& mixed = names[1];
    TestName& upper = names[2];
    mixed.folded = &lower;
    upper.folded = &lower;

    ScriptNameHashTable* table = newTable(16);
    table->insert(atomOf(mixed), 100, true);
    uintptr_t value = 0;
    EXPECT_FALSE(table->get(atomOf(upper), &value, true)) << "exact matching compares name pointers";
    ASSERT_TRUE(table->get(atomOf(upper), &value, false));
    EXPECT_EQ(value, 100u);
    EXPECT_TRUE(table->getBoolFlag(atomOf(lower), &value, 0));
    EXPECT_FALSE(table->getBoolFlag(atomOf(lower), &value, 2)) << "any non-zero byte is exact";

    // A case-blind insert overwrites the value of the other spelling's entry.
    table->insert(atomOf(upper), 200, false);
    EXPECT_EQ(table->usedSlots(), 1u);
    ASSERT_TRUE(table->get(atomOf(mixed), &value, true));
    EXPECT_EQ(value, 200u);

    // An exact insert of another spelling is an entry of its own in the same
    // probe chain.
    table->insert(atomOf(upper), 300, true);
    EXPECT_EQ(table->usedSlots(), 2u);
    ASSERT_TRUE(table->get(atomOf(upper), &value, true));
    EXPECT_EQ(value, 300u);
    ASSERT_TRUE(table->get(atomOf(mixed), &value, true));
    EXPECT_EQ(value, 200u);
    EXPECT_FALSE(table->get(atomOf(names[3]), &value, false));

    EXPECT_TRUE(table->remove(atomOf(lower), false)) << "case-blind removal finds either spelling";
    EXPECT_EQ(table->deletedSlots(), 1u);
    delete table;
}

TEST_F(ScriptNameHashTableTest, ARemovedNameComesBackInAFreshSlot) {
    ScriptNameHashTable* table = newTable(16);
    TestName& name = names[0];
    table->insert(atomOf(name), 1, true);
    const auto slotOf = [&]() -> long {
        for (uint32_t i = 0; i < table->capacity(); ++i) {
            if (table->slots()[i].name == reinterpret_cast<uintptr_t>(&name))
                return i;
        }
        return -1;
    };
    const long first = slotOf();
    ASSERT_GE(first, 0);

    EXPECT_TRUE(table->remove(atomOf(name), true));
    EXPECT_FALSE(table->remove(atomOf(name), true));
    uintptr_t value = 0;
    EXPECT_FALSE(table->get(atomOf(name), &value, true));
    EXPECT_EQ(table->usedSlots(), 1u) << "removal never lowers the used count";
    EXPECT_EQ(table->slots()[first].name, ScriptNameHashTable::kDeletedName);

    table->insert(atomOf(name), 2, true);
    EXPECT_EQ(table->usedSlots(), 2u);
    EXPECT_EQ(table->deletedSlots(), 1u);
    EXPECT_NE(slotOf(), first) << "the deleted mark stays until a rebuild";
    ASSERT_TRUE(table->get(atomOf(name), &value, true));
    EXPECT_EQ(value, 2u);
    delete table;
}

TEST_F(ScriptNameHashTableTest, GrowsBeforeFourFifthsOfTheSlotsAreUsed) {
    ScriptNameHashTable* table = newTable(2);
    // An insert first rebuilds when 5 × (used + 1) >= 4 × capacity.
    const uint32_t capacities[] = {2, 4, 4, 8, 8, 8, 16, 16, 16, 16, 16, 16, 32};
    for (size_t i = 0; i < std::size(capacities); ++i) {
        table->insert(atomOf(names[i]), i + 1, true);
        EXPECT_EQ(table->capacity(), capacities[i]) << "after insert " << i + 1;
        EXPECT_EQ(table->usedSlots(), i + 1);
    }
    for (size_t i = 0; i < std::size(capacities); ++i) {
        uintptr_t value = 0;
        ASSERT_TRUE(table->get(atomOf(names[i]), &value, true)) << i;
        EXPECT_EQ(value, i + 1);
    }
    delete table;
}

TEST_F(ScriptNameHashTableTest, FiveDeletedMarksAreDroppedAtTheSameCapacity) {
    for (uint32_t removed : {4u, 5u}) {
        SCOPED_TRACE(removed);
        ScriptNameHashTable* table = newTable(16);
        // 12 used slots of 16 is the most before a rebuild (5 × 13 >= 64).
        for (uint32_t i = 0; i < 12; ++i) {
            table->insert(atomOf(names[i]), i, true);
            if (i < removed) {
                table->remove(atomOf(names[i]), true);
            }
        }
        ASSERT_EQ(table->capacity(), 16u);
        ASSERT_EQ(table->usedSlots(), 12u);
        table->insert(atomOf(names[40]), 40, true);
        EXPECT_EQ(table->capacity(), removed >= 5 ? 16u : 32u);
        EXPECT_EQ(table->deletedSlots(), 0u);
        EXPECT_EQ(table->usedSlots(), 12 - removed + 1);
        for (uint32_t i = 0; i < 12; ++i) {
            uintptr_t value = 99;
            EXPECT_EQ(table->get(atomOf(names[i]), &value, true), i >= removed) << i;
        }
        delete table;
    }
}

TEST_F(ScriptNameHashTableTest, TheCursorVisitsEveryLiveValueOnce) {
    ScriptNameHashTable* table = newTable(4);
    for (uintptr_t i = 0; i < 10; ++i) {
        table->insert(atomOf(names[i]), 0x100 + i, true);
    }
    table->remove(atomOf(names[3]), true);
    table->remove(atomOf(names[7]), true);

    std::vector<uintptr_t> seen;
    ScriptNameHashTable::Cursor cursor{0, table};
    while (const uintptr_t value = ScriptNameHashTable::nextValue(&cursor)) {
        seen.push_back(value);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<uintptr_t>{0x100, 0x101, 0x102, 0x104, 0x105, 0x106, 0x108, 0x109}));
    EXPECT_EQ(ScriptNameHashTable::nextValue(&cursor), 0u) << "the end stays the end";
    delete table;
}

TEST_F(ScriptNameHashTableTest, RemoveCountedReleasesTheValue) {
    auto* value = new (gc) Counted(&destroyed);
    value->incrementRef();
    ScriptNameHashTable* table = newTable(8);
    table->insert(atomOf(names[0]), reinterpret_cast<uintptr_t>(value), true);

    EXPECT_FALSE(table->removeCounted(atomOf(names[1]), true));
    EXPECT_EQ(value->refCount(), 1u);
    EXPECT_TRUE(table->removeCounted(atomOf(names[0]), true));
    EXPECT_EQ(value->refCount(), 0u);
    EXPECT_TRUE(value->inZCT());
    uintptr_t found = 0;
    EXPECT_FALSE(table->get(atomOf(names[0]), &found, true));

    gc->reapZCT(false);
    EXPECT_TRUE(contains(destroyed, value));
    delete table;
}

TEST_F(ScriptNameHashTableTest, PutCountedReplacesAndClearAndReleaseDropsEveryCount) {
    auto* first = new (gc) Counted(&destroyed);
    auto* second = new (gc) Counted(&destroyed);
    auto* other = new (gc) Counted(&destroyed);
    // Held here too, so the counts can be read after the table lets go.
    for (Counted* c : {first, second, other}) {
        c->incrementRef();
    }
    ScriptNameHashTable* table = newTable(8);
    table->putCounted(atomOf(names[0]), reinterpret_cast<uintptr_t>(first), true);
    table->putCounted(atomOf(names[1]), reinterpret_cast<uintptr_t>(other), true);
    EXPECT_EQ(first->refCount(), 2u);
    table->putCounted(atomOf(names[0]), reinterpret_cast<uintptr_t>(second), true);
    EXPECT_EQ(first->refCount(), 1u) << "the old value was released";
    EXPECT_EQ(second->refCount(), 2u);
    uintptr_t value = 0;
    ASSERT_TRUE(table->get(atomOf(names[0]), &value, true));
    EXPECT_EQ(value, reinterpret_cast<uintptr_t>(second));

    const uint32_t capacity = table->capacity();
    table->clearAndRelease();
    EXPECT_EQ(second->refCount(), 1u);
    EXPECT_EQ(other->refCount(), 1u);
    EXPECT_EQ(table->usedSlots(), 0u);
    EXPECT_EQ(table->capacity(), capacity);
    EXPECT_FALSE(table->get(atomOf(names[1]), &value, true));

    // A plain clear takes no counts away.
    table->insert(atomOf(names[2]), reinterpret_cast<uintptr_t>(other), true);
    table->remove(atomOf(names[3]), true);
    table->insert(atomOf(names[3]), 7, true);
    table->remove(atomOf(names[3]), true);
    table->clear();
    EXPECT_EQ(other->refCount(), 1u);
    EXPECT_EQ(table->usedSlots(), 0u);
    EXPECT_EQ(table->deletedSlots(), 0u);
    EXPECT_FALSE(table->get(atomOf(names[2]), &value, true));
    for (Counted* c : {first, second, other}) {
        c->decrementRef();
    }
    delete table;
}

TEST_F(ScriptNameHashTableTest, DeletingTheCountedTableReleasesEveryValue) {
    auto* single = new (gc) Counted(&destroyed);
    auto* twice = new (gc) Counted(&destroyed);
    auto* shared = new (gc) Counted(&destroyed);
    // One count per entry; shared holds one more count outside the table.
    single->incrementRef();
    twice->incrementRef();
    twice->incrementRef();
    shared->incrementRef();
    shared->incrementRef();

    auto* table = new (gc) RCObjectScriptNameHashTable(4, foldedLinkOf);
    table->insert(atomOf(names[0]), reinterpret_cast<uintptr_t>(single), true);
    table->insert(atomOf(names[1]), reinterpret_cast<uintptr_t>(twice), true);
    table->insert(atomOf(names[2]), reinterpret_cast<uintptr_t>(twice), true);
    table->insert(atomOf(names[3]), reinterpret_cast<uintptr_t>(shared), true);
    table->insert(atomOf(names[4]), reinterpret_cast<uintptr_t>(single), true);
    table->remove(atomOf(names[4]), true);  // a deleted mark releases nothing
    EXPECT_EQ(single->refCount(), 1u);

    delete table;
    EXPECT_EQ(single->refCount(), 0u);
    EXPECT_EQ(twice->refCount(), 0u);
    EXPECT_EQ(shared->refCount(), 1u);
    EXPECT_TRUE(single->inZCT());
    EXPECT_TRUE(twice->inZCT());
    EXPECT_FALSE(shared->inZCT());
    EXPECT_TRUE(destroyed.empty()) << "zero counts wait for the reap";

    gc->reapZCT(false);
    EXPECT_TRUE(contains(destroyed, single));
    EXPECT_TRUE(contains(destroyed, twice));
    EXPECT_FALSE(contains(destroyed, shared));
}

// Built out of line so that no pointer to the table or its values is left in
// the test's own frame for the conservative stack scan.
__attribute__((noinline)) void buildUnreachableTable(Krgc::GC* gc, std::array<TestName, 64>& names,
                                                     std::vector<const Counted*>* destroyed) {
    auto* table = new (gc) RCObjectScriptNameHashTable(2, foldedLinkOf);
    for (size_t i = 0; i < 20; ++i) {
        auto* value = new (gc) Counted(destroyed);
        value->incrementRef();
        table->insert(atomOf(names[i]), reinterpret_cast<uintptr_t>(value), true);
    }
}

TEST_F(ScriptNameHashTableTest, AnUnreachableCountedTableIsFinalisedWithItsValues) {
    buildUnreachableTable(gc, names, &destroyed);
    // Table and values die in one sweep, in any order: a value finalised
    // before the table must not be counted down by the table's destructor.
    collectIgnoringStack();
    gc->reapZCT(false);
    EXPECT_EQ(destroyed.size(), 20u);
}

}  // namespace
}  // namespace tolvane
