// The qualified-name table: entries under one namespace and under sets, the
// merge of API bits, ambiguity, growth and iteration.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/QualifiedNameTable.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using Entry = QualifiedNameTable::Entry;

class QualifiedNameTableTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        table = QualifiedNameTable::create(gc);
    }

    Namespace* ns(std::string_view uri, uint32_t apiBits = 0, Namespace::Kind kind = Namespace::kPublic)
    {
        return Namespace::create(gc, kUndefinedAtom, intern(uri), kind, apiBits);
    }
    NamespaceSet* set(std::initializer_list<Namespace*> members)
    {
        NamespaceSet* result = NamespaceSet::create(gc, static_cast<uint32_t>(members.size()));
        uint32_t index = 0;
        for (Namespace* member : members)
            result->setNsAt(index++, member);
        return result;
    }
    // Adds with the growth rule every caller follows.
    void add(String* name, Namespace* space, uintptr_t value)
    {
        if (table->needsGrowthBeforeAdd())
            table->grow();
        table->add(name, space, value);
    }
    uintptr_t get(String* name, Namespace* space) const { return table->getValue(Multiname(space, name)); }
    // The table entry a set lookup answers (for its bits).
    const Entry* entryOf(String* name, Namespace* space) const
    {
        const Entry* entry = table->findInSet(name, set1(space));
        EXPECT_NE(entry, &QualifiedNameTable::kNoEntry);
        return entry;
    }
    NamespaceSet* set1(Namespace* space) const
    {
        NamespaceSet* result = NamespaceSet::create(gc, 1);
        result->setNsAt(0, space);
        return result;
    }

    QualifiedNameTable* table = nullptr;
};

TEST_F(QualifiedNameTableTest, SameUriWithACommonApiBitMergesIntoTheFirstEntry)
{
    String* name = intern("x");
    Namespace* v1 = ns("zinth.display", 0b01);
    Namespace* v12 = ns("zinth.display", 0b11);
    add(name, v1, 5);
    add(name, v12, 6);

    EXPECT_EQ(table->count(), 1u);
    const Entry* entry = entryOf(name, v1);
    EXPECT_EQ(entry->ns, v1);
    EXPECT_EQ(entry->apiAndShared, 0b110u);
    EXPECT_FALSE(entry->isShared());
    // The later add replaced the value; both namespaces find it, and so does
    // the version the merge brought in.
    EXPECT_EQ(get(name, v1), 6u);
    EXPECT_EQ(get(name, v12), 6u);
    EXPECT_EQ(get(name, ns("zinth.display", 0b10)), 6u);
    // A version with no bit in common does not.
    EXPECT_EQ(get(name, ns("zinth.display", 0b100)), 0u);
    // Nor another kind with the same URI and bits.
    EXPECT_EQ(get(name, ns("zinth.display", 0b01, Namespace::kProtected)), 0u);
}

TEST_F(QualifiedNameTableTest, SameUriWithoutACommonApiBitIsAnEntryOfItsOwn)
{
    String* name = intern("x");
    Namespace* v1 = ns("zinth.display", 0b01);
    Namespace* v2 = ns("zinth.display", 0b10);
    add(name, v1, 5);
    add(name, v2, 6);

    EXPECT_EQ(table->count(), 2u);
    EXPECT_EQ(get(name, v1), 5u);
    EXPECT_EQ(get(name, v2), 6u);
    // Same URI and kind: neither entry is marked as shared with another URI.
    EXPECT_FALSE(entryOf(name, v1)->isShared());
    EXPECT_FALSE(entryOf(name, v2)->isShared());
}

TEST_F(QualifiedNameTableTest, OneNamespaceLookupReportsTheAskingNamespace)
{
    String* name = intern("x");
    Namespace* v1 = ns("zinth.display", 0b01);
    Namespace* v3 = ns("zinth.display", 0b11);
    add(name, v1, 5);

    Namespace* found = v1;
    EXPECT_EQ(table->getWithNamespace(Multiname(v3, name), found), 5u);
    EXPECT_EQ(found, v3);
    EXPECT_EQ(table->getWithNamespace(Multiname(ns("zinth.geom"), name), found), 0u);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(table->getWithNamespace(Multiname(set({ns("other"), v3}), name), found), 5u);
    EXPECT_EQ(found, v1);
}

TEST_F(QualifiedNameTableTest, NameUnderTwoUrisIsAmbiguousInASetOnlyWithDifferentValues)
{
    String* name = intern("x");
    Namespace* a = ns("a");
    Namespace* b = ns("b");
    add(name, a, 1);
    add(name, b, 2);
    EXPECT_TRUE(entryOf(name, a)->isShared());
    EXPECT_TRUE(entryOf(name, b)->isShared());

    EXPECT_EQ(table->findInSet(name, set({a, b})), &QualifiedNameTable::kAmbiguousEntry);
    EXPECT_EQ(table->getValue(Multiname(set({b, a}), name)), QualifiedNameTable::kAmbiguous);
    EXPECT_EQ(table->getValue(Multiname(set({ns("c"), b}), name)), 2u);
    EXPECT_EQ(table->findInSet(name, set({ns("c")})), &QualifiedNameTable::kNoEntry);
    EXPECT_EQ(table->findInSet(intern("y"), set({a, b})), &QualifiedNameTable::kNoEntry);

    // Equal values under both are one definition: the first entry answers.
    String* same = intern("same");
    add(same, a, 3);
    add(same, b, 3);
    const Entry* entry = table->findInSet(same, set({b, a}));
    EXPECT_EQ(entry->ns, a);
    EXPECT_EQ(entry->value, 3u);
}

TEST_F(QualifiedNameTableTest, GrowsBeforeTheAddThatWouldPassFourFifths)
{
    ASSERT_EQ(table->capacity(), 8u);
    Namespace* space = ns("p");
    std::vector<String*> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(intern("n" + std::to_string(i)));
        add(names.back(), space, static_cast<uintptr_t>(i + 1));
    }
    EXPECT_EQ(table->capacity(), 8u);
    names.push_back(intern("n6"));
    add(names.back(), space, 7);
    EXPECT_EQ(table->capacity(), 16u);
    EXPECT_EQ(table->count(), 7u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(get(names[i], space), i + 1) << i;
}

TEST_F(QualifiedNameTableTest, GrowingKeepsEveryEntryOfANameAndWhatEachLookupAnswers)
{
    // Two entries of one name whose namespaces share the URI: the second was
    // entered while it had no version in common with the first, and a later
    // add gave the first every version. Both entries, their values and the
    // answers of each lookup survive the move.
    String* name = intern("x");
    Namespace* v1 = ns("zinth.display", 0b001);
    Namespace* v2 = ns("zinth.display", 0b010);
    Namespace* v12 = ns("zinth.display", 0b011);
    Namespace* other = ns("other");
    add(name, v1, 1);
    add(name, v2, 2);
    add(name, v12, 3);
    add(name, other, 4);
    ASSERT_EQ(table->count(), 3u);
    const uintptr_t before[] = {get(name, v1), get(name, v2), get(name, v12), get(name, other)};

    while (table->capacity() < 256)
        table->grow();
    EXPECT_EQ(table->count(), 3u);
    const uintptr_t after[] = {get(name, v1), get(name, v2), get(name, v12), get(name, other)};
    for (size_t i = 0; i < std::size(before); ++i)
        EXPECT_EQ(after[i], before[i]) << i;

    size_t occupied = 0;
    std::vector<uintptr_t> values;
    for (uint32_t cursor = table->nextIndex(0); cursor; cursor = table->nextIndex(cursor)) {
        ++occupied;
        values.push_back(table->valueAt(cursor));
    }
    EXPECT_EQ(occupied, 3u);
    EXPECT_NE(std::find(values.begin(), values.end(), 2u), values.end());
}

TEST_F(QualifiedNameTableTest, IterationVisitsEachOccupiedEntryOnce)
{
    EXPECT_EQ(table->nextIndex(0), 0u);

    Namespace* space = ns("p");
    for (int i = 0; i < 20; ++i)
        add(intern("i" + std::to_string(i)), space, static_cast<uintptr_t>(i + 100));
    std::vector<bool> seen(20, false);
    for (uint32_t cursor = table->nextIndex(0); cursor; cursor = table->nextIndex(cursor)) {
        EXPECT_EQ(table->namespaceAt(cursor), space);
        const uintptr_t index = table->valueAt(cursor) - 100;
        ASSERT_LT(index, seen.size());
        EXPECT_FALSE(seen[index]);
        seen[index] = true;
        EXPECT_EQ(table->nameAt(cursor), intern("i" + std::to_string(index)));
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 20);
}

TEST_F(QualifiedNameTableTest, EntriesKeepTheirNamesAndNamespacesAlive)
{
    String* name = latin1("held only by the table");
    name = core->internString(name);
    Namespace* space = ns("urn:held");
    const uint32_t nameCount = name->refCount();
    add(name, space, 1);
    EXPECT_EQ(name->refCount(), nameCount + 1);
    EXPECT_EQ(space->refCount(), 1u);
}

}  // namespace
}  // namespace tolvane
