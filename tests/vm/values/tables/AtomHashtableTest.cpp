// Atom hashtables: the growth steps, deleted pairs and their reuse, the
// don't-enumerate mark, enumeration with integer keys first and the position
// cache, exact counts, and tables that live through collections and
// incremental marking.
#include "tests/support/vmcore/CoreTest.h"
#include "tests/support/vmcore/TestObject.h"

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/tables/AtomHashtable.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using Krgc::GC;

// A collector object that holds a table, as a script object does.
struct TableHolder final : Krgc::GCFinalizedObject {
    // Gives back the counts the entries hold when the collector finalizes the holder. The objects
    // stored by TheTableKeepsItsEntriesUntilItsOwnerDies are destroyed through this call.
    ~TableHolder() override { table.destroy(); }
    AtomHashtable table;
};

// Gives each test one empty table inside a rooted collector object, plus a few counted objects to
// store in it. Tests choose the capacity themselves with initCapacity, and they normally write
// through store, because add expects that room has been made.
class AtomHashtableTest : public CoreTest {
protected:
    static constexpr int kObjects = 8;

    void SetUp() override
    {
        CoreTest::SetUp();
        // The root covers the holder field itself, not the object, so it can be registered while
        // the field is still null. Whatever the field points to later is then found, and a test
        // drops the table by setting the field to null.
        m_roots = new Krgc::GCRoot(gc, &holder, sizeof holder);
        // kContainsPointers has the collector scan the holder, which is how it reaches the array
        // of the embedded table.
        holder = new (gc, GC::kZero | GC::kContainsPointers) TableHolder;
        m_objects = std::make_unique<KeptObjects<kObjects>>(gc, &destroyed);
    }
    void TearDown() override
    {
        // The root and the kept objects belong to the collector that the base class set up, so
        // they go before CoreTest::TearDown.
        delete m_roots;
        m_objects.reset();
        CoreTest::TearDown();
    }

    AtomHashtable& table() { return holder->table; }

    // An interned string key; interned strings are shared by text.
    Atom name(const std::string& text) { return core->internLatin1(text)->toAtom(); }

    // Stores as owners do: make room, then add.
    void store(Atom key, Atom value)
    {
        // Fullness is tested before the key is looked up, so storing under a key already present
        // can rebuild a full table too.
        if (table().isFull())
            table().grow(nullptr);
        table().add(key, value);
    }

    // The keys of a whole walk, and the keys of the two phases as the array
    // holds them.
    std::vector<Atom> walk()
    {
        std::vector<Atom> keys;
        // Enumeration indices count from 1; 0 both starts the walk and reports its end.
        for (int32_t i = table().nextEnumIndex(0); i != 0; i = table().nextEnumIndex(i)) {
            EXPECT_EQ(table().cachedEnumIndex(), static_cast<uint32_t>(i)) << "the walk caches every step";
            keys.push_back(table().keyAtEnumIndex(i));
        }
        return keys;
    }
    std::vector<Atom> arrayOrder(bool integers)
    {
        std::vector<Atom> keys;
        const Atom* atoms = table().atoms();
        // Keys lie at even positions with their values right behind them, and capacity counts
        // words, hence the step of 2.
        for (uint32_t i = 0; i < table().capacity(); i += 2) {
            const Atom key = atoms[i];
            // A key word of 0 is a free pair and kUndefinedAtom a deleted one; neither belongs to
            // an entry.
            if (key == 0 || key == kUndefinedAtom || isIntegerAtom(key) != integers)
                continue;
            // The mark bit has a meaning only when the table supports it; in other tables the same
            // bit is part of the key and must not hide it.
            if (table().hasDontEnumSupport() && (key & AtomHashtable::kDontEnumMark))
                continue;
            keys.push_back(key);
        }
        return keys;
    }

    // The only rooted way to the table; clearing it lets the next collection finalize the owner.
    TableHolder* holder = nullptr;
    TestObject* object(int index) const { return (*m_objects)[index]; }

    // Handed by address to the test objects, which count their destruction here, so a test can
    // tell that an object was lost or released.
    int destroyed = 0;

private:
    Krgc::GCRoot* m_roots = nullptr;
    std::unique_ptr<KeptObjects<kObjects>> m_objects;
};

TEST_F(AtomHashtableTest, AScriptObjectsTableGrowsAtTheSecondFourthAndSeventhProperty)
{
    table().initCapacity(gc, 2);
    table().setDontEnumSupport();
    // Entry i is the number of pairs after i + 1 properties. Two pairs take 1 entry, four take 3,
    // eight take 6 and sixteen take 12, so the thirteenth property brings 32.
    const uint32_t expectedPairs[] = {2, 4, 4, 8, 8, 8, 16, 16, 16, 16, 16, 16, 32};
    for (int i = 0; i < static_cast<int>(std::size(expectedPairs)); ++i) {
        // Each property has a different value, so the lookups after the growth steps would expose
        // a pair that was moved wrongly.
        store(name("p" + std::to_string(i)), integerToAtom(i));
        EXPECT_EQ(table().capacity() / 2, expectedPairs[i]) << "property " << i + 1;
        EXPECT_EQ(table().count(), static_cast<uint32_t>(i + 1));
    }
    for (int i = 0; i < static_cast<int>(std::size(expectedPairs)); ++i)
        EXPECT_EQ(table().get(name("p" + std::to_string(i))), integerToAtom(i)) << i;
    EXPECT_EQ(table().flags() & AtomHashtable::kDontEnumSupport, AtomHashtable::kDontEnumSupport)
        << "growth keeps the flags";
}

TEST_F(AtomHashtableTest, InitialCapacityIsThePowerOfTwoOfPairsAtLeastRequested)
{
    struct Case {
        uint32_t requested;
        uint32_t pairs;
    };
    // The request is rounded up with no allowance for growth: 8 gives 8 pairs, although such a
    // table is full at 6 entries. A request of 0 still gives the minimum of 2.
    for (Case c : {Case{0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {100, 128}}) {
        AtomHashtable& t = table();
        t.destroy();
        t.initCapacity(gc, c.requested);
        EXPECT_EQ(t.capacity(), 2 * c.pairs) << c.requested;
        EXPECT_EQ(t.count(), 0u);
        // The allocator may round a block up, so its size is only bounded from below.
        EXPECT_GE(GC::Size(t.atoms()), 2 * c.pairs * sizeof(Atom));
        EXPECT_EQ(t.arrayWords(), t.capacity()) << "no cache words before a walk";
    }
}

TEST_F(AtomHashtableTest, AReservationRebuildsOnceAtTheLengthTheAddsWouldReach)
{
    // The sizes include counts on both sides of a growth step, such as 2 and 3 or 102 and 103,
    // where a reservation that reckons differently from single adds would get another length.
    for (int32_t pairs : {1, 2, 3, 7, 8, 50, 102, 103, 120, 300}) {
        AtomHashtable& t = table();
        // The length that one store at a time reaches.
        t.destroy();
        t.initCapacity(gc, 2);
        for (int32_t i = 0; i < pairs; ++i)
            store(integerToAtom(i), integerToAtom(-i));
        // Measured from a table that really grew, so the expectation follows the growth rule
        // instead of repeating it.
        const uint32_t grownCapacity = t.capacity();

        t.destroy();
        t.initCapacity(gc, 2);
        t.reserve(static_cast<uint32_t>(pairs), nullptr);
        const Atom* reserved = t.atoms();
        EXPECT_EQ(t.capacity(), grownCapacity) << pairs << " pairs";
        for (int32_t i = 0; i < pairs; ++i) {
            // Asks what store would ask before each add; if this were true, store would have
            // called grow.
            EXPECT_FALSE(t.isFull()) << pairs << " pairs, add " << i;
            t.add(integerToAtom(i), integerToAtom(-i));
        }
        // The same address at the end shows that the array was not replaced while it was being
        // filled.
        EXPECT_EQ(t.atoms(), reserved) << "no rebuild on the way, " << pairs << " pairs";
        EXPECT_EQ(t.count(), static_cast<uint32_t>(pairs));
        for (int32_t i = 0; i < pairs; ++i)
            ASSERT_EQ(t.get(integerToAtom(i)), integerToAtom(-i)) << pairs << " pairs, key " << i;
        // Room already there: nothing moves.
        t.reserve(0, nullptr);
        EXPECT_EQ(t.atoms(), reserved);
    }
}

TEST_F(AtomHashtableTest, AReservationKeepsTheEntriesAndDropsDeletedPairs)
{
    AtomHashtable& t = table();
    t.initCapacity(gc, 2);
    t.setDontEnumSupport();
    for (int i = 0; i < 6; ++i)
        store(name("k" + std::to_string(i)), integerToAtom(i));
    t.setKeyEnumerable(name("k1"), false);
    // Leaves a deleted pair in the array, so the reservation has something to clean away as well
    // as entries to move.
    EXPECT_EQ(t.remove(name("k2")), integerToAtom(2));
    ASSERT_TRUE(t.hasDeletedItems());
    t.reserve(40, nullptr);
    EXPECT_FALSE(t.hasDeletedItems());
    EXPECT_EQ(t.count(), 5u) << "the deleted pair is gone";
    // Five live entries and 40 reserved make 45. Thirty-two pairs take 24 entries and 64 take 48,
    // so 64 is the first length that fits.
    EXPECT_EQ(t.capacity(), 2u * 64) << "45 pairs without growth need 64";
    for (int i = 0; i < 6; ++i) {
        const Atom expected = i == 2 ? kUndefinedAtom : integerToAtom(i);
        // findValue answers 0 for an absent key, which keeps absence apart from a stored undefined
        // value; get answers kUndefinedAtom for both.
        EXPECT_EQ(t.findValue(name("k" + std::to_string(i))), i == 2 ? Atom{0} : expected) << i;
    }
    EXPECT_FALSE(t.isKeyEnumerable(name("k1"))) << "marks move with their keys";
    EXPECT_TRUE(t.isKeyEnumerable(name("k3")));
    EXPECT_TRUE(t.hasDontEnumSupport());
}

TEST_F(AtomHashtableTest, ARemovedKeyAddedAgainTakesANewPairUntilGrowthCleansTheArray)
{
    table().initCapacity(gc, 8);
    const Atom kept[] = {name("a"), name("b"), name("c")};
    for (Atom key : kept)
        store(key, key);
    const uint32_t capacity = table().capacity();
    const Atom churn = name("churn");
    store(churn, integerToAtom(0));
    // Three kept keys and churn. The count covers pairs in use, deleted ones included, so each
    // removal and new store raises it by one.
    uint32_t expectedCount = 4;
    int round = 0;
    // 8 pairs hold 6 in use; every removal and re-addition uses one more.
    while (table().count() + 1 < 7) {
        EXPECT_EQ(table().remove(churn), integerToAtom(round));
        EXPECT_TRUE(table().hasDeletedItems());
        ++round;
        store(churn, integerToAtom(round));
        EXPECT_EQ(table().count(), ++expectedCount) << "the deleted pair is not reused";
    }
    // Two rounds brought the count from 4 to 6, which is the limit for eight pairs.
    EXPECT_TRUE(table().isFull());
    table().remove(churn);
    // The table is full, so store calls grow. Only the three kept keys are live at that point, so
    // the rebuild stays at eight pairs, drops the deleted ones and then takes churn as the fourth
    // entry.
    store(churn, integerToAtom(99));
    EXPECT_EQ(table().capacity(), capacity) << "rebuilt at the same length";
    EXPECT_EQ(table().count(), 4u) << "only the live pairs";
    EXPECT_FALSE(table().hasDeletedItems());
    for (uint32_t i = 0; i < table().capacity(); i += 2)
        EXPECT_NE(table().atoms()[i], kUndefinedAtom) << "no deleted pair is left";
    for (Atom key : kept)
        EXPECT_EQ(table().get(key), key);
    EXPECT_EQ(table().get(churn), integerToAtom(99));
}

TEST_F(AtomHashtableTest, IntegerKeysAreEnumeratedFirstEachGroupInArrayOrder)
{
    table().initCapacity(gc, 4);
    std::vector<Atom> inserted;
    for (int i = 0; i < 12; ++i) {
        // Even steps store integers (1000, 926, 852 and so on) and odd steps names, so neither
        // kind is inserted as one block.
        const Atom key = i % 2 ? name("k" + std::to_string(i)) : integerToAtom(1000 - 37 * i);
        store(key, integerToAtom(i));
        inserted.push_back(key);
    }
    std::vector<Atom> expected = arrayOrder(true);
    const std::vector<Atom> named = arrayOrder(false);
    ASSERT_EQ(expected.size(), 6u);
    ASSERT_EQ(named.size(), 6u);
    // The expected walk is the six integer keys in array order followed by the six names in array
    // order.
    expected.insert(expected.end(), named.begin(), named.end());
    const std::vector<Atom> keys = walk();
    EXPECT_EQ(keys, expected);
    EXPECT_NE(keys, inserted) << "not insertion order";
    for (int32_t i = 1; i <= static_cast<int32_t>(keys.size()); ++i) {
        const Atom value = table().valueAtEnumIndex(i);
        // Indices start at 1 and the vector at 0, hence keys[i - 1]. Reading the value by index
        // has to agree with looking it up by key.
        EXPECT_EQ(table().get(keys[i - 1]), value) << i;
    }
}

TEST_F(AtomHashtableTest, KeysMarkedNotEnumerableAreSkippedAndHiddenFromGet)
{
    table().initCapacity(gc, 8);
    table().setDontEnumSupport();
    const Atom hiddenName = name("hidden");
    const Atom hiddenIndex = integerToAtom(7);
    const Atom shown = name("shown");
    for (Atom key : {hiddenName, hiddenIndex, shown, integerToAtom(3)})
        store(key, object(0)->toAtom());
    table().setKeyEnumerable(hiddenName, false);
    table().setKeyEnumerable(hiddenIndex, false);

    for (Atom key : {hiddenName, hiddenIndex}) {
        // The stored word now carries the mark, so it differs from the plain key that get compares
        // with; contains and find still recognize it.
        EXPECT_EQ(table().get(key), kUndefinedAtom) << "get sees only an exact key word";
        EXPECT_TRUE(table().contains(key));
        EXPECT_FALSE(table().isKeyEnumerable(key));
        EXPECT_EQ(table().atoms()[table().find(key)], key | AtomHashtable::kDontEnumMark);
    }
    EXPECT_TRUE(table().isKeyEnumerable(shown));
    // The integer 3 comes before the name although it was stored last, and the two marked keys are
    // left out.
    EXPECT_EQ(walk(), (std::vector<Atom>{integerToAtom(3), shown}));

    // Storing under a marked key keeps the mark; removal finds the key.
    store(hiddenName, integerToAtom(5));
    EXPECT_FALSE(table().isKeyEnumerable(hiddenName));
    // The 5 returned here shows that the store above replaced the value under the marked key
    // instead of adding a second, unmarked pair.
    EXPECT_EQ(table().remove(hiddenName), integerToAtom(5));
    EXPECT_FALSE(table().contains(hiddenName));
    table().setKeyEnumerable(hiddenIndex, true);
    EXPECT_EQ(table().get(hiddenIndex), object(0)->toAtom());
    // The integers 7 and 3 and the name shown are left, with 7 visible again.
    EXPECT_EQ(walk().size(), 3u);
}

// findValue and findMarkedValue walk the probe on their own (the first two
// pairs read together, or the first pair alone, then the rest), so they must
// agree with find on every key of tables of
// every size: stored keys, keys marked not enumerable, keys behind removed
// pairs, and absent names and integers, with and without mark support.
TEST_F(AtomHashtableTest, FindValueAgreesWithFindOnFullTablesOfEverySize)
{
    struct Case {
        int keys;
        bool dontEnumSupport;
    };
    for (Case c : {Case{1, true}, {2, true}, {3, false}, {13, true}, {51, true}, {64, false}, {300, true},
                   {2000, false}}) {
        SCOPED_TRACE(::testing::Message() << c.keys << " keys, mark support " << c.dontEnumSupport);
        AtomHashtable& t = table();
        t.destroy();
        t.initCapacity(gc, 2);
        if (c.dontEnumSupport)
            t.setDontEnumSupport();
        std::vector<Atom> keys;
        for (int i = 0; i < c.keys; ++i) {
            // Names and integers alternate, so both hashes fill the table.
            keys.push_back(i % 3 == 2 ? integerToAtom(7 * i) : name("k" + std::to_string(i)));
            // The value is the key's index plus one, so a lookup that ends at the wrong pair gives
            // a recognizable wrong answer.
            store(keys.back(), integerToAtom(i + 1));
        }
        // Every fifth key removed, every seventh marked not enumerable.
        for (int i = 0; i < c.keys; i += 5)
            t.remove(keys[i]);
        if (c.dontEnumSupport) {
            // Some of these keys are already gone: index 10 is a multiple of 5. Marking an absent
            // key must not bring it back, which the count of found keys below would show.
            for (int i = 3; i < c.keys; i += 7)
                t.setKeyEnumerable(keys[i], false);
        }
        // Takes the mark out of a stored word before the comparison. Without mark support the
        // whole word is the key, so nothing is masked.
        const Atom keyMask = c.dontEnumSupport ? ~AtomHashtable::kDontEnumMark : ~Atom{0};
        // The reference answer. The position from find may be that of a free pair, so the key word
        // there is compared before the value behind it is used; a mismatch gives 0, as findValue
        // does.
        auto byFind = [&](Atom key) {
            const uint32_t i = t.find(key);
            return (t.atoms()[i] & keyMask) == key ? t.atoms()[i + 1] : Atom{0};
        };
        std::vector<Atom> probes = keys;
        // The absent integers are 7 * i + 1 and the stored ones multiples of 7, so they cannot
        // meet; the absent names have a prefix of their own.
        for (int i = 0; i < 2 * c.keys + 8; ++i)
            probes.push_back(i % 2 ? integerToAtom(7 * i + 1) : name("absent" + std::to_string(i)));
        int found = 0;
        for (Atom key : probes) {
            EXPECT_EQ(t.findValue(key), byFind(key)) << std::hex << key;
            // The probe of script objects' tables, which always have marks.
            if (c.dontEnumSupport) {
                EXPECT_EQ(t.findMarkedValue(key), byFind(key)) << std::hex << key;
            }
            found += t.findValue(key) != 0;
        }
        // The removed keys are those at 0, 5, 10 and so on, a fifth rounded up: for 13 keys (13 +
        // 4) / 5 is 3, which leaves 10.
        EXPECT_EQ(found, c.keys - (c.keys + 4) / 5) << "every kept key is found, no removed or absent one";
        for (int i = 1; i < c.keys; ++i) {
            if (i % 5) {
                EXPECT_EQ(t.findValue(keys[i]), integerToAtom(i + 1)) << i;
            }
        }
    }
}

TEST_F(AtomHashtableTest, WithoutDontEnumSupportTheMarkCannotBeSet)
{
    table().initCapacity(gc, 2);
    const Atom key = name("key");
    store(key, integerToAtom(1));
    // Has no effect on this table: the key word stays exact, so get still finds it and the key
    // stays enumerable.
    table().setKeyEnumerable(key, false);
    EXPECT_TRUE(table().isKeyEnumerable(key));
    EXPECT_EQ(table().get(key), integerToAtom(1));
    EXPECT_EQ(table().atoms()[table().find(key)], key);
}

TEST_F(AtomHashtableTest, TheEnumerationCacheFollowsTheWalkAndSurvivesARemoval)
{
    table().initCapacity(gc, 8);
    const Atom ints[] = {integerToAtom(10), integerToAtom(20)};
    const Atom names[] = {name("x"), name("y"), name("z")};
    for (Atom key : ints)
        store(key, key);
    for (Atom key : names)
        store(key, key);
    EXPECT_FALSE(table().hasEnumCache());
    const uint32_t capacity = table().capacity();

    // The first step of a walk adds the cache words behind the pairs, so arrayWords grows while
    // capacity stays the same.
    EXPECT_EQ(table().nextEnumIndex(0), 1);
    EXPECT_TRUE(table().hasEnumCache());
    EXPECT_EQ(table().arrayWords(), capacity + AtomHashtable::kEnumCacheWords);
    EXPECT_EQ(GC::Size(table().atoms()), table().arrayWords() * sizeof(Atom));
    EXPECT_EQ(table().cachedEnumIndex(), 1u);
    // The cached position records the phase along with the place in the array, so the next step
    // knows whether it is still looking for integers.
    EXPECT_TRUE(table().cachedEnumPosition() & AtomHashtable::kIntegerPhaseBit) << "an integer key";
    EXPECT_EQ(table().nextEnumIndex(1), 2);
    EXPECT_TRUE(table().cachedEnumPosition() & AtomHashtable::kIntegerPhaseBit);
    EXPECT_EQ(table().nextEnumIndex(2), 3);
    EXPECT_FALSE(table().cachedEnumPosition() & AtomHashtable::kIntegerPhaseBit) << "the named keys follow";
    // In the named phase the phase bit is clear, so the number can be used directly as the index
    // of the key word.
    const uint32_t position = table().cachedEnumPosition();
    EXPECT_EQ(table().keyAtEnumIndex(3), table().atoms()[position]);

    // Remove the entry at 3 and go on: the walk resumes from the cleared pair.
    const Atom third = table().keyAtEnumIndex(3);
    // Read before the removal, because afterwards the same index is answered differently depending
    // on the cache.
    const Atom fourth = table().keyAtEnumIndex(4);
    // Clears the pair but leaves the cache pointing at it, so nextEnumIndex(3) goes on from that
    // place and does not skip the entry behind it.
    table().removeAtEnumIndex(3);
    EXPECT_FALSE(table().contains(third));
    EXPECT_EQ(table().nextEnumIndex(3), 4);
    EXPECT_EQ(table().keyAtEnumIndex(4), fourth) << "the walk's index comes from the cache";
    // Index 3 is no longer the cached one, so the live entries are counted from the start: 10, 20
    // and then the former fourth.
    EXPECT_EQ(table().keyAtEnumIndex(3), fourth) << "counting afresh gives it one index lower";
    EXPECT_EQ(table().nextEnumIndex(4), 5);
    EXPECT_EQ(table().nextEnumIndex(5), 0) << "four entries remain, five were walked";
    EXPECT_EQ(table().cachedEnumIndex(), 0u);

    // Growth keeps the cache words.
    for (int i = 0; i < 10; ++i)
        store(name("more" + std::to_string(i)), kTrueAtom);
    EXPECT_TRUE(table().hasEnumCache());
    EXPECT_EQ(table().arrayWords(), table().capacity() + AtomHashtable::kEnumCacheWords);
    // Four entries survived the removal and ten were added; the rebuild has not lost or repeated
    // any.
    EXPECT_EQ(walk().size(), 14u);
}

TEST_F(AtomHashtableTest, IndicesPastTheEndAnswerNeutralValuesAndResetTheCache)
{
    table().initCapacity(gc, 4);
    store(name("only"), integerToAtom(1));
    EXPECT_EQ(table().nextEnumIndex(0), 1);
    // The table has one entry, at index 1, so the list takes indices just behind it, far behind
    // it, negative, and the 0 that stands for no entry.
    for (int32_t index : {2, 3, 50, -1, 0}) {
        EXPECT_EQ(table().keyAtEnumIndex(index), kNullStringAtom) << index;
        EXPECT_EQ(table().valueAtEnumIndex(index), kUndefinedAtom) << index;
        table().removeAtEnumIndex(index);
    }
    EXPECT_EQ(table().count(), 1u) << "nothing was removed";
    EXPECT_EQ(table().nextEnumIndex(1), 0);
    EXPECT_EQ(table().cachedEnumIndex(), 0u);
    EXPECT_EQ(table().cachedEnumPosition(), 0u);
    // The cache was reset by the step before, so this answer has to come from counting and must
    // still be the end.
    EXPECT_EQ(table().nextEnumIndex(1), 0);
    EXPECT_EQ(table().nextEnumIndex(static_cast<int32_t>(table().capacity()) + 1), 0);
    table().destroy();
    EXPECT_EQ(table().nextEnumIndex(0), 0) << "a table without an array enumerates nothing";
}

TEST_F(AtomHashtableTest, ATableWithoutAnArrayGetsOnePairFromItsFirstPut)
{
    EXPECT_FALSE(table().hasArray());
    EXPECT_EQ(table().get(name("k")), kUndefinedAtom);
    EXPECT_FALSE(table().contains(name("k")));
    EXPECT_EQ(table().remove(name("k")), kUndefinedAtom);
    // Unlike add, put makes its own room, and it starts from no array at all.
    table().put(name("k"), integerToAtom(4), nullptr);
    EXPECT_EQ(table().capacity(), 2u) << "one pair";
    EXPECT_EQ(table().count(), 1u);
    EXPECT_EQ(table().get(name("k")), integerToAtom(4));
    table().put(name("l"), integerToAtom(5), nullptr);
    // The second put doubles one pair to two, and both are then in use. Growing through store
    // would already have given four pairs for two entries.
    EXPECT_EQ(table().capacity(), 4u);
}

TEST_F(AtomHashtableTest, KeysAndValuesHoldExactlyOneCountEachWhileStored)
{
    table().initCapacity(gc, 2);
    String* key = core->internLatin1("counted key");
    // Interning may hold counts of its own, so the key is checked against this starting value and
    // not against a fixed number.
    const uint32_t keyBase = key->refCount();
    store(key->toAtom(), object(0)->toAtom());
    EXPECT_EQ(key->refCount(), keyBase + 1);
    // One count belongs to the kept objects of the fixture and one to the table.
    EXPECT_EQ(object(0)->refCount(), 2u);
    store(key->toAtom(), object(1)->toAtom());
    EXPECT_EQ(key->refCount(), keyBase + 1) << "a key present is not stored again";
    EXPECT_EQ(object(0)->refCount(), 1u) << "the replaced value was released";
    EXPECT_EQ(object(1)->refCount(), 2u);
    for (int i = 2; i < kObjects; ++i)
        store(integerToAtom(i), object(i)->toAtom());
    EXPECT_GT(table().capacity(), 4u) << "growth moved the words";
    // Rebuilding moves the words from one array to the other; taking a count for the new place
    // without dropping the old one would show as 3 here.
    for (int i = 1; i < kObjects; ++i)
        EXPECT_EQ(object(i)->refCount(), 2u) << "growth leaves counts alone";
    // The atom returned no longer has the table's count behind it. It stays valid here because the
    // fixture holds the object too.
    EXPECT_EQ(table().remove(integerToAtom(2)), object(2)->toAtom());
    EXPECT_EQ(object(2)->refCount(), 1u);
    table().destroy();
    EXPECT_EQ(key->refCount(), keyBase);
    for (int i = 0; i < kObjects; ++i)
        EXPECT_EQ(object(i)->refCount(), 1u) << i;
    EXPECT_FALSE(table().hasArray());
    EXPECT_EQ(table().count(), 0u);
}

TEST_F(AtomHashtableTest, TheTableKeepsItsEntriesUntilItsOwnerDies)
{
    table().initCapacity(gc, 2);
    // Nothing but the table refers to these objects, so a single one lost in the collection would
    // raise destroyed.
    for (int i = 0; i < 30; ++i)
        store(integerToAtom(i), TestObject::create(gc, &destroyed)->toAtom());
    store(name("string value"), latin1("a string held only by the table")->toAtom());
    collectIgnoringStack();
    EXPECT_EQ(destroyed, 0);
    const Atom kept = table().get(name("string value"));
    // Stops the test unless the value is a string, because the next line casts its pointer to
    // String.
    ASSERT_TRUE(isStringAtom(kept));
    EXPECT_TRUE(static_cast<String*>(atomPointer(kept))->equalsLatin1("a string held only by the table"));
    // With the root empty, the holder is unreachable; its destructor then destroys the table,
    // which releases the 30 objects.
    holder = nullptr;
    collectIgnoringStack();
    EXPECT_EQ(destroyed, 30) << "the owner's finalizer released every entry";
}

// Starts a cycle and marks all that the roots reach, but leaves the cycle open. Whatever is stored
// after this goes into memory already marked, so it survives only if the store tells the collector
// about it. The caller has to end the cycle with finishMarking.
void markEverything(GC* gc)
{
    gc->startCycle();
    gc->markRoots(false);
    gc->drainMarkStack(false);
}

TEST_F(AtomHashtableTest, EntriesStoredWhileMarkingRunsAreMarked)
{
    table().initCapacity(gc, 16);
    markEverything(gc);
    ASSERT_TRUE(GC::isMarked(table().atoms()));
    // Sixteen pairs take 12 entries, so the four stores that follow fit without a new array.
    Atom* array = table().atoms();
    for (int i = 0; i < 4; ++i)
        store(integerToAtom(i), TestObject::create(gc, &destroyed)->toAtom());
    ASSERT_EQ(table().atoms(), array) << "no growth: only the pair barriers act";
    // Ends the cycle; an object whose store was missed would be destroyed by now and counted.
    gc->finishMarking(false);
    EXPECT_EQ(destroyed, 0);

    markEverything(gc);
    // Thirty-six more entries force several rebuilds. The new array appears after the roots were
    // marked, so it and the entries moved into it have to be marked as well.
    for (int i = 4; i < 40; ++i)
        store(integerToAtom(i), TestObject::create(gc, &destroyed)->toAtom());
    ASSERT_NE(table().atoms(), array) << "the array was replaced while marking ran";
    gc->finishMarking(false);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(table().count(), 40u);

    // Objects stored over integers while marking runs are marked too.
    for (int i = 0; i < 8; ++i)
        store(integerToAtom(100 + i), integerToAtom(i));
    // The eight keys are in the table with integer values before this cycle starts, so the stores
    // that follow only exchange values.
    markEverything(gc);
    for (int i = 0; i < 8; ++i)
        store(integerToAtom(100 + i), TestObject::create(gc, &destroyed)->toAtom());
    gc->finishMarking(false);
    EXPECT_EQ(destroyed, 0);
    // Forty entries and the eight overwritten keys: replacing a value takes no new pair.
    EXPECT_EQ(table().count(), 48u);
}

// The count an atom's target holds, 0 for a value that is not counted.
uint32_t countOf(Atom value)
{
    // Asks isCountedAtom first, because only a counted atom's pointer may be read as an RCObject.
    return isCountedAtom(value) ? static_cast<Krgc::RCObject*>(atomPointer(value))->refCount() : 0;
}

// A store over the value of a key present, for pairings of value kinds, with
// the key where its probe starts and one step further on, marked not
// enumerable and not: the new value is the key's, the pairs in use stay, the
// mark stays, the replaced value's count is given back and the new one's
// taken once.
TEST_F(AtomHashtableTest, AStoreOverAKeyPresentReplacesItsValueAndMovesTheCounts)
{
    String* text = core->internLatin1("an overwritten text");
    // A number's box: collected, not counted.
    auto* box = static_cast<double*>(gc->alloc(sizeof(double), GC::kZero));
    *box = 0.25;
    // Carries a pointer but no count, so countOf gives 0 for it and the checks below expect no
    // change.
    const Atom number = pointerToAtom(box, kDoubleType);
    struct Case {
        const char* name;
        Atom before;
        Atom after;
    };
    // Counted and uncounted values meet on both sides, so releasing the old value and taking the
    // new one are tested separately as well as together.
    const Case cases[] = {
        {"integer over integer", integerToAtom(1), integerToAtom(2)},
        {"object over integer", integerToAtom(1), object(1)->toAtom()},
        {"integer over object", object(0)->toAtom(), integerToAtom(7)},
        {"object over object", object(0)->toAtom(), object(1)->toAtom()},
        {"integer over number", number, integerToAtom(3)},
        {"number over integer", integerToAtom(3), number},
        {"undefined over true", kTrueAtom, kUndefinedAtom},
        {"null over undefined", kUndefinedAtom, kNullObjectAtom},
        {"false over text", text->toAtom(), kFalseAtom},
        {"text over false", kFalseAtom, text->toAtom()},
        {"integer over text", text->toAtom(), integerToAtom(9)},
    };
    for (const Case& c : cases) {
        for (const bool later : {false, true}) {
            for (const bool marked : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (later ? ", one step on" : ", where the probe starts") +
                             (marked ? ", marked" : ""));
                table().destroy();
                // The flag is set before the array exists, so initCapacity has to leave it in
                // place for the marked rounds to work.
                table().setDontEnumSupport();
                table().initCapacity(gc, 8);
                // 3 and 11 start their probes at the same pair of eight.
                const Atom key = integerToAtom(later ? 11 : 3);
                // With 3 stored first, the pair where the probe for 11 starts is taken, and 11
                // lands one step further on.
                if (later)
                    store(integerToAtom(3), integerToAtom(0));
                // Read anew for each round, since other holders also have counts on these values;
                // the checks look only at the difference.
                const uint32_t beforeBase = countOf(c.before);
                const uint32_t afterBase = countOf(c.after);
                store(key, c.before);
                if (marked)
                    table().setKeyEnumerable(key, false);
                // One pair normally, two when the key 3 was stored first; the overwriting store
                // must not change it.
                const uint32_t pairs = table().count();
                EXPECT_EQ(countOf(c.before), beforeBase + (isCountedAtom(c.before) ? 1 : 0));
                store(key, c.after);
                // findValue sees a marked key, while get would answer undefined in the marked
                // rounds.
                EXPECT_EQ(table().findValue(key), c.after);
                EXPECT_EQ(table().count(), pairs);
                EXPECT_EQ(table().isKeyEnumerable(key), !marked);
                EXPECT_EQ(countOf(c.before), beforeBase) << "the replaced value was released";
                EXPECT_EQ(countOf(c.after), afterBase + (isCountedAtom(c.after) ? 1 : 0));
                if (later) {
                    EXPECT_EQ(table().findValue(integerToAtom(3)), integerToAtom(0)) << "the first key is untouched";
                }
                // Releases the new value, so its count is back at the starting value before the
                // next round reads it.
                table().destroy();
                EXPECT_EQ(countOf(c.after), afterBase);
            }
        }
    }
}

TEST_F(AtomHashtableTest, ArraysBeyondTheLimitsAbort)
{
    // 2^29 pairs are 2^30 words, and even at four bytes a word that is 2^32 bytes, one more than a
    // 32-bit size can express.
    auto run = runExpectingAbort([&] { table().initCapacity(gc, 1u << 29); });
    // False means that initCapacity did not return to the lambda.
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.output, "Implementation limit exceeded: attempting to allocate too-large object\n"
                          "error: out of memory\n");
}

}  // namespace
}  // namespace tolvane
