// Heap hashtables and their weak variants: weak keys and values held through
// weak references, entries dropped after their objects are collected, the
// growth of full tables with and without dead entries, and the counts a
// destroyed table releases.
#include "tests/support/vmcore/CoreTest.h"
#include "tests/support/vmcore/TestObject.h"

#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/tables/HeapHashtable.h"

#include <memory>
#include <vector>

namespace tolvane {
namespace {

using Krgc::GC;

// Gives the tests two kinds of object: kept ones, which the fixture counts and roots, and
// transient ones, which can die once no table holds them strongly. Separate counters tell which
// kind was destroyed.
class HeapHashtableTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The root covers the whole array at once, so a slot that root() fills later needs no
        // registration of its own; unused slots stay null.
        m_root = new Krgc::GCRoot(gc, rooted, sizeof rooted);
        m_kept = std::make_unique<KeptObjects<kKept>>(gc, &keptDestroyed);
    }
    void TearDown() override
    {
        // The root and the kept objects were made with the collector, so both go before the base
        // class tears it down.
        delete m_root;
        m_kept.reset();
        CoreTest::TearDown();
    }

    // Keeps a table through collections that ignore the stack.
    template <class Table>
    Table* root(Table* table)
    {
        // Slots are not given back during a test, and the array has eight, which bounds the tables
        // one test may root.
        rooted[m_rootCount++] = table;
        return table;
    }
    // An object only the table refers to (weakly or not).
    Atom transient() { return TestObject::create(gc, &transientDestroyed)->toAtom(); }
    // The keys of a walk through nextNameIndex.
    static std::vector<Atom> walk(HeapHashtable* table)
    {
        std::vector<Atom> keys;
        // Index 0 both starts and ends the walk, so real entries have indexes from 1. The keys are
        // the stored words: in a weak key table an object key comes out as its weak reference, not
        // as the object.
        for (int32_t i = table->nextNameIndex(0); i != 0; i = table->nextNameIndex(i))
            keys.push_back(table->ht.keyAtEnumIndex(i));
        return keys;
    }

    // Objects that live through the test: counted and rooted.
    static constexpr int kKept = 4;
    TestObject* kept(int index) const { return (*m_kept)[index]; }

    // Outlives the collector: objects a test leaves behind are finalised by
    // the fixture's teardown.
    int transientDestroyed = 0;
    int keptDestroyed = 0;

private:
    void* rooted[8] = {};
    int m_rootCount = 0;
    Krgc::GCRoot* m_root = nullptr;
    std::unique_ptr<KeptObjects<kKept>> m_kept;
};

TEST_F(HeapHashtableTest, EachClassSaysWhetherItsKeysOrValuesAreWeak)
{
    struct Case {
        HeapHashtable* table;
        bool weakKeys;
        bool weakValues;
    };
    for (Case c : {Case{HeapHashtable::create(gc), false, false}, {WeakKeyHashtable::create(gc), true, false},
                   {WeakValueHashtable::create(gc), false, true}}) {
        EXPECT_EQ(c.table->weakKeys(), c.weakKeys);
        EXPECT_EQ(c.table->weakValues(), c.weakValues);
        // Capacity counts Atom words, and a pair takes two.
        EXPECT_EQ(c.table->ht.capacity(), 2 * HeapHashtable::kInitialPairs);
        EXPECT_FALSE(c.table->ht.hasDontEnumSupport());
        EXPECT_EQ(c.table->bytesUsed(), GC::Size(c.table) + 4 * c.table->ht.capacity()) << "4 bytes per Atom word";
        // Asking for the first index creates the cache even in an empty table; it adds two words,
        // 8 bytes, to the size.
        c.table->nextNameIndex(0);
        EXPECT_EQ(c.table->bytesUsed(), GC::Size(c.table) + 4 * (c.table->ht.capacity() + 2)) << "with the cache";
    }
    HeapHashtableRC* counted = HeapHashtableRC::create(gc);
    EXPECT_EQ(counted->ht.capacity(), 2 * HeapHashtableRC::kInitialPairs);
}

TEST_F(HeapHashtableTest, APlainTableCountsWhatItHoldsAndReleasesItWhenDestroyed)
{
    String* key = core->internLatin1("plain key");
    // An interned string may already have other counts, so the checks compare with this base and
    // not with a fixed number.
    const uint32_t keyBase = key->refCount();
    HeapHashtable* table = HeapHashtable::create(gc);
    table->put(key->toAtom(), kept(0)->toAtom());
    table->put(integerToAtom(5), kept(1)->toAtom());
    table->put(kTrueAtom, kUndefinedAtom);
    table->put(kept(2)->toAtom(), integerToAtom(3));
    EXPECT_EQ(key->refCount(), keyBase + 1);
    // One count comes from the fixture and one from the table. kept(2) is used as a key, which
    // shows that keys are counted like values.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kept(i)->refCount(), 2u) << i;
    EXPECT_EQ(table->get(kept(2)->toAtom()), integerToAtom(3));
    EXPECT_TRUE(table->contains(kTrueAtom));
    EXPECT_EQ(table->remove(integerToAtom(5)), kept(1)->toAtom());
    EXPECT_EQ(kept(1)->refCount(), 1u);
    // The destructor has to release the string key, the value kept(0) and the key kept(2); kept(1)
    // already lost the table's count in remove.
    delete table;
    EXPECT_EQ(key->refCount(), keyBase);
    EXPECT_EQ(kept(0)->refCount(), 1u);
    EXPECT_EQ(kept(2)->refCount(), 1u);
    EXPECT_EQ(keptDestroyed, 0);
}

TEST_F(HeapHashtableTest, WeakKeysHoldObjectsThroughTheirWeakReferencesAndOtherKeysAsTheyAre)
{
    auto* table = root(WeakKeyHashtable::create(gc));
    const Atom plainKeys[] = {integerToAtom(42), kTrueAtom, kFalseAtom, kUndefinedAtom, kNullObjectAtom};
    // Null is among these keys: it has no object to refer to weakly, so it is stored as a plain
    // word.
    for (Atom key : plainKeys)
        table->put(key, integerToAtom(1));
    table->put(kept(0)->toAtom(), integerToAtom(2));
    EXPECT_EQ(kept(0)->refCount(), 1u) << "a weak key holds no count";
    for (Atom key : plainKeys) {
        EXPECT_TRUE(table->ht.contains(key)) << "stored as it is: " << key;
        EXPECT_EQ(table->get(key), integerToAtom(1));
    }
    // A weak reference is stored under the double tag. Looking it up in ht works because
    // weakRefFor gives the same reference again for the same object; get, contains and remove on
    // the table itself take the plain object Atom.
    const Atom wrapped = pointerToAtom(gc->weakRefFor(kept(0)), kDoubleType);
    EXPECT_EQ(table->ht.get(wrapped), integerToAtom(2)) << "the key word is the weak reference";
    EXPECT_EQ(table->get(kept(0)->toAtom()), integerToAtom(2));
    EXPECT_TRUE(table->contains(kept(0)->toAtom()));
    EXPECT_EQ(table->remove(kept(0)->toAtom()), integerToAtom(2));
    EXPECT_FALSE(table->contains(kept(0)->toAtom()));
}

TEST_F(HeapHashtableTest, AWalkDropsEntriesWhoseKeyObjectsWereCollected)
{
    auto* table = root(WeakKeyHashtable::create(gc));
    // Live and soon-dead keys alternate in insertion order.
    for (int i = 0; i < 4; ++i) {
        table->put(kept(i)->toAtom(), integerToAtom(i));
        table->put(transient(), integerToAtom(100 + i));
    }
    table->put(integerToAtom(9), integerToAtom(9));
    collectIgnoringStack();
    ASSERT_EQ(transientDestroyed, 4);
    EXPECT_EQ(table->ht.count(), 9u) << "dead entries stay until they are met";

    const std::vector<Atom> keys = walk(table);
    ASSERT_EQ(keys.size(), 5u) << "four live objects and the integer";
    // The integer went in last but is answered first, so callers can't rely on insertion order.
    EXPECT_EQ(keys[0], integerToAtom(9));
    // Starts at 1 because keys[0] is an integer, with no weak reference behind it to cast to.
    // After the walk the live entries have indexes without gaps, so position i in the vector is
    // enumeration index i + 1: keys[4] is at index 5.
    for (size_t i = 1; i < keys.size(); ++i) {
        auto* ref = static_cast<Krgc::GCWeakRef*>(atomPointer(keys[i]));
        EXPECT_NE(ref->peek(), nullptr) << "only live keys are answered";
        EXPECT_EQ(table->ht.valueAtEnumIndex(static_cast<int32_t>(i + 1)), table->ht.get(keys[i]));
    }
    EXPECT_TRUE(table->ht.hasDeletedItems()) << "the walk removed the dead pairs";
    EXPECT_EQ(walk(table), keys) << "a second walk finds the same entries";
}

TEST_F(HeapHashtableTest, AFullWeakKeyTableWithDeadKeysIsRebuiltAtTheSameLength)
{
    auto* table = root(WeakKeyHashtable::create(gc));
    table->put(kept(0)->toAtom(), integerToAtom(0));
    table->put(integerToAtom(1), integerToAtom(1));
    // Each transient object is a new key, and the loop stops as soon as the table is full, before
    // another put would have to make room.
    while (!table->ht.isFull())
        table->put(transient(), kTrueAtom);
    const uint32_t capacity = table->ht.capacity();
    collectIgnoringStack();
    // This put meets a full table. Dropping the dead keys leaves kept(0) and 1, and adding 2 makes
    // a count of 3 at the old length.
    table->put(integerToAtom(2), integerToAtom(2));
    EXPECT_EQ(table->ht.capacity(), capacity) << "the dead keys made room";
    EXPECT_EQ(table->ht.count(), 3u);
    EXPECT_EQ(table->get(kept(0)->toAtom()), integerToAtom(0));

    // Without dead keys a full table doubles.
    while (!table->ht.isFull())
        table->put(integerToAtom(static_cast<int32_t>(table->ht.count()) + 10), kTrueAtom);
    // The fill used the count plus 10 as key, so 13, 14 and on, each one new. All entries are
    // live, nothing can be dropped, and the next put has to grow the table.
    const uint32_t fullCount = table->ht.count();
    table->put(integerToAtom(1000), kTrueAtom);
    EXPECT_EQ(table->ht.capacity(), 2 * capacity);
    EXPECT_EQ(table->ht.count(), fullCount + 1);
}

TEST_F(HeapHashtableTest, StringsWithTheSameTextAreDifferentWeakKeys)
{
    auto* table = root(WeakKeyHashtable::create(gc));
    // Two separate String objects: a weak key is matched by its reference, so by identity and not
    // by text.
    String* first = latin1("same text");
    String* second = latin1("same text");
    table->put(first->toAtom(), integerToAtom(1));
    table->put(second->toAtom(), integerToAtom(2));
    EXPECT_EQ(table->ht.count(), 2u);
    EXPECT_EQ(table->get(first->toAtom()), integerToAtom(1));
    EXPECT_EQ(table->get(second->toAtom()), integerToAtom(2));
    String* interned = core->internString(first);
    EXPECT_EQ(core->internString(second), interned) << "owners that want text keys intern first";
}

TEST_F(HeapHashtableTest, AWeakValueReadsAsItsObjectAndIsDroppedWhenCollected)
{
    String* keptString = core->internLatin1("a kept value");
    auto* table = root(WeakValueHashtable::create(gc));
    table->put(integerToAtom(1), kept(0)->toAtom());
    table->put(integerToAtom(2), keptString->toAtom());
    table->put(integerToAtom(3), transient());
    table->put(integerToAtom(4), integerToAtom(44));
    table->put(integerToAtom(5), kNullObjectAtom);
    EXPECT_EQ(kept(0)->refCount(), 1u) << "a weak value holds no count";
    EXPECT_TRUE(isDoubleAtom(table->ht.get(integerToAtom(1)))) << "stored as its weak reference";

    collectIgnoringStack();
    ASSERT_EQ(transientDestroyed, 1);
    EXPECT_EQ(table->get(integerToAtom(1)), kept(0)->toAtom()) << "the object's own Atom";
    // Objects and strings are both held through weak references, so get has to give back the right
    // Atom type for each.
    EXPECT_EQ(table->get(integerToAtom(2)), keptString->toAtom()) << "a string answers as a string";
    EXPECT_EQ(table->get(integerToAtom(4)), integerToAtom(44));
    EXPECT_EQ(table->get(integerToAtom(5)), kNullObjectAtom) << "null is held as it is";
    // contains looks for the key alone and does not notice the dead value, so it has to be asked
    // before get, which answers undefined and removes the entry.
    EXPECT_TRUE(table->contains(integerToAtom(3)));
    EXPECT_EQ(table->get(integerToAtom(3)), kUndefinedAtom);
    EXPECT_FALSE(table->contains(integerToAtom(3))) << "reading the dead value dropped the key";
    // remove also answers the object and not its weak reference; a key that is absent gives
    // undefined.
    EXPECT_EQ(table->remove(integerToAtom(1)), kept(0)->toAtom());
    EXPECT_EQ(table->remove(integerToAtom(1)), kUndefinedAtom);
}

TEST_F(HeapHashtableTest, AFullWeakValueTableDropsDeadValuesBeforeGrowing)
{
    auto* table = root(WeakValueHashtable::create(gc));
    table->put(integerToAtom(0), integerToAtom(0));
    int key = 1;
    // Being full is not enough to stop: the table must also have reached 16 words, 8 pairs, so a
    // smaller one first grows while its values are live.
    do
        table->put(integerToAtom(key++), transient());
    while (!table->ht.isFull() || table->ht.capacity() < 16);
    const uint32_t capacity = table->ht.capacity();
    collectIgnoringStack();
    // The put finds the table full and drops the dead values first. The entry for 0 and this new
    // one are what remain, so the length stays.
    table->put(integerToAtom(key), kTrueAtom);
    EXPECT_EQ(table->ht.capacity(), capacity);
    EXPECT_EQ(table->ht.count(), 2u);
    EXPECT_EQ(table->get(integerToAtom(0)), integerToAtom(0));
    EXPECT_EQ(table->get(integerToAtom(key)), kTrueAtom);
}

TEST_F(HeapHashtableTest, AnUnreachableTableReleasesItsEntriesWhenCollected)
{
    // Not passed to root(), so nothing keeps this table through a collection that ignores the
    // stack.
    HeapHashtable* table = HeapHashtable::create(gc);
    table->put(integerToAtom(1), kept(0)->toAtom());
    table->put(integerToAtom(2), transient());
    EXPECT_EQ(kept(0)->refCount(), 2u);
    table = nullptr;
    collectIgnoringStack();
    EXPECT_EQ(kept(0)->refCount(), 1u) << "the finalizer released the value";
    // Only the table held this object, so it goes in the same collection, while kept(0) lives on
    // through the fixture's count and root.
    EXPECT_EQ(transientDestroyed, 1);
    EXPECT_EQ(keptDestroyed, 0);
}

}  // namespace
}  // namespace tolvane
