// The encoders' reference tables: objects numbered in the order added and
// found by address, marks that belong to the table that set them (a table
// started while another runs leaves the other's marks alone, and its own go
// with it), counts given back, strings found by their text whatever their
// widths, and a table of a hundred thousand objects asked for at random.
#include "api/toplevel/amf/ReferenceTable.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace reference_table_test {

using tolvane::amf::ReferenceTable;
using toplevel_fixture::ScriptObject;

class ReferenceTableTest : public toplevel_fixture::PlayerToplevelFixture {
protected:
    ReferenceTable objects() { return ReferenceTable(core->gc, ReferenceTable::Keys::kByAddress); }
};

TEST_F(ReferenceTableTest, ObjectsAreNumberedInOrderAndTheirCountsAndMarksAreGivenBack)
{
    ScriptObject* first = newObject();
    ScriptObject* second = newObject();
    first->incrementRef();
    second->incrementRef();
    const uint32_t firstCount = first->refCount();
    {
        ReferenceTable table(core->gc, ReferenceTable::Keys::kByAddress);
        EXPECT_EQ(table.find(first), -1);
        EXPECT_EQ(table.add(first), 0u);
        EXPECT_EQ(table.add(second), 1u);
        EXPECT_EQ(table.find(first), 0);
        EXPECT_EQ(table.find(second), 1);
        EXPECT_EQ(first->refCount(), firstCount + 1) << "held while the table runs";
        EXPECT_TRUE(first->userBit());
    }
    EXPECT_EQ(first->refCount(), firstCount);
    EXPECT_FALSE(first->userBit());
    EXPECT_FALSE(second->userBit());
    first->decrementRef();
    second->decrementRef();
}

TEST_F(ReferenceTableTest, ATableStartedWhileAnotherRunsKeepsToItsOwnKeysAndMarks)
{
    ScriptObject* shared = newObject();
    ScriptObject* innerOnly = newObject();
    shared->incrementRef();
    innerOnly->incrementRef();
    {
        ReferenceTable outer(core->gc, ReferenceTable::Keys::kByAddress);
        EXPECT_EQ(outer.add(shared), 0u);
        {
            ReferenceTable inner(core->gc, ReferenceTable::Keys::kByAddress);
            EXPECT_EQ(inner.find(shared), -1) << "marked by the outer table only";
            EXPECT_EQ(inner.add(innerOnly), 0u);
            EXPECT_EQ(inner.add(shared), 1u);
            EXPECT_EQ(inner.find(shared), 1);
            EXPECT_EQ(outer.find(innerOnly), -1) << "marked by the inner table only";
        }
        EXPECT_TRUE(shared->userBit()) << "the outer table's mark stays";
        EXPECT_FALSE(innerOnly->userBit()) << "the inner table's mark went with it";
        EXPECT_EQ(outer.find(shared), 0);
        EXPECT_EQ(outer.find(innerOnly), -1);
        EXPECT_EQ(outer.add(innerOnly), 1u);
        EXPECT_EQ(outer.find(innerOnly), 1);
    }
    EXPECT_FALSE(shared->userBit());
    EXPECT_FALSE(innerOnly->userBit());
    shared->decrementRef();
    innerOnly->decrementRef();
}

TEST_F(ReferenceTableTest, StringsOfTheSameTextAreOneEntryWhateverTheirWidths)
{
    ReferenceTable table(core->gc, ReferenceTable::Keys::kByText);
    const uint16_t wide[] = {'k', 'i', 'd', 's'};
    tolvane::String* narrow = core->newStringFromLatin1("kids", 4, tolvane::String::kWidth8, false);
    tolvane::String* widened = core->newStringFromUtf16Ex(wide, 4, tolvane::String::kWidth16, false, false);
    ASSERT_TRUE(narrow->is8Bit());
    ASSERT_FALSE(widened->is8Bit());
    EXPECT_EQ(table.add(narrow), 0u);
    EXPECT_EQ(table.find(widened), 0);
    EXPECT_EQ(table.find(str("kid")), -1);
    EXPECT_EQ(table.add(str("kid")), 1u);
    EXPECT_EQ(table.find(str("kids")), 0);
    EXPECT_EQ(table.find(str("kid")), 1);
}

TEST_F(ReferenceTableTest, AHundredThousandObjectsAreFoundAtRandomOnceAnyIsAskedForAgain)
{
    constexpr uint32_t kObjects = 100000;
    tolvane::ArrayObject* holder = newArray({});
    holder->incrementRef();
    std::vector<ScriptObject*> made;
    for (uint32_t i = 0; i < kObjects; ++i) {
        made.push_back(newObject());
        holder->setUintProperty(i, made.back()->toAtom());
    }
    {
        ReferenceTable table(core->gc, ReferenceTable::Keys::kByAddress);
        // Half are added before the first question, the rest after it, so
        // the index is built whole once and then kept as keys come.
        for (uint32_t i = 0; i < kObjects / 2; ++i)
            ASSERT_EQ(table.add(made[i]), i);
        EXPECT_EQ(table.find(made[7]), 7);
        for (uint32_t i = kObjects / 2; i < kObjects; ++i)
            ASSERT_EQ(table.add(made[i]), i);
        std::mt19937 random(12345);
        for (int n = 0; n < 20000; ++n) {
            const uint32_t i = random() % kObjects;
            ASSERT_EQ(table.find(made[i]), static_cast<int32_t>(i)) << i;
        }
        EXPECT_EQ(table.find(newObject()), -1);
        // A collection while the table runs frees none of its keys, though
        // nothing else holds them now (their counts fell to the table's).
        std::vector<Krgc::GCWeakRef*> watched;
        for (uint32_t i = 0; i < kObjects; i += 499)
            watched.push_back(gc->weakRefFor(made[i]));
        holder->setLength(0);
        holder->decrementRef();
        holder = nullptr;
        gc->collect(false);
        for (uint32_t i = 0, w = 0; i < kObjects; i += 499, ++w) {
            ASSERT_NE(watched[w]->peek(), nullptr) << "object " << i << " was freed";
            EXPECT_EQ(table.find(made[i]), static_cast<int32_t>(i));
        }
    }
}

}  // namespace reference_table_test
