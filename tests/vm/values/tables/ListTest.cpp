// The buffer lists: capacity from the allocator's size, growth by a quarter,
// insert, remove, splice, reverse, clear and destroy for every kind, exact
// reference counts, weak items, fixed memory charged to the collector, and
// lists that live through collections and incremental marking.
#include "tests/support/vmcore/CoreTest.h"
#include "tests/support/vmcore/TestObject.h"

#include "vm/gc/FixedSizeClasses.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCSizeClasses.h"
#include "vm/gc/LargeBlock.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/tables/HeapList.h"
#include "vm/values/tables/ListImpl.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tolvane {
namespace {

using Krgc::GC;

// The items a collector buffer holds when items are requested: the size
// class (or whole pages) behind the request, less the length word.
uint32_t collectorCapacity(uint64_t items)
{
    // The request is rounded up in the way the allocator would round it, so the answer can be
    // larger than items but not smaller.
    const size_t bytes = CollectorListBuffer::kHeaderBytes + items * sizeof(ListWord);
    size_t size;
    if (bytes <= Krgc::kLargestSmallItem) {
        size = static_cast<size_t>(Krgc::kSizeClasses[Krgc::sizeClassFor(bytes)]);
    } else {
        // A large object starts kLargeObjectOffset bytes into its first block. The offset is
        // therefore added before rounding up to whole blocks and taken off again to get the usable
        // size.
        const size_t pages = (bytes + Krgc::kLargeObjectOffset + Krgc::kBlockSize - 1) / Krgc::kBlockSize;
        size = pages * Krgc::kBlockSize - Krgc::kLargeObjectOffset;
    }
    // The division drops a remainder smaller than one ListWord, since part of a word is no slot.
    return static_cast<uint32_t>((size - CollectorListBuffer::kHeaderBytes) / sizeof(ListWord));
}

// The same for a fixed buffer: its fixed size class, or whole pages.
uint32_t fixedCapacity(uint64_t items)
{
    const size_t bytes = FixedListBuffer::kHeaderBytes + items * sizeof(ListWord);
    // Unlike the collector's large objects, a big fixed buffer has no offset to allow for: its
    // bytes are simply rounded up to a multiple of kBlockSize.
    const size_t size = bytes <= Krgc::kLargestFixedItem
                            ? Krgc::fixedItemSizeOfClass(Krgc::fixedSizeClassFor(bytes))
                            : (bytes + Krgc::kBlockSize - 1) / Krgc::kBlockSize * Krgc::kBlockSize;
    return static_cast<uint32_t>((size - FixedListBuffer::kHeaderBytes) / sizeof(ListWord));
}

// Fixture with a collector, twelve objects and twelve interned strings. The test itself keeps one
// reference to each object, so a list's effect on the counts can be read as the difference from 1.
class ListTest : public CoreTest {
protected:
    // A multiple of 3, which matters to atom(): only objects 1, 4, 7 and 10 and strings 2, 5, 8
    // and 11 are ever picked there, and those picks repeat every 12 steps.
    static constexpr int kObjects = 12;

    void SetUp() override
    {
        // The base fixture comes first because the lines below already use its gc and core.
        CoreTest::SetUp();
        m_objects = std::make_unique<KeptObjects<kObjects>>(gc, &destroyed);
        for (int i = 0; i < kObjects; ++i)
            strings[i] = core->internLatin1("string " + std::to_string(i));
    }
    void TearDown() override
    {
        // The kept objects go before the base fixture, while their collector still exists.
        m_objects.reset();
        CoreTest::TearDown();
    }

    // An Atom of every kind a list holds: integers, objects and strings.
    Atom atom(int i) const
    {
        // For example, 3 gives the integer 2993, 4 gives object 4 and 5 gives string 5. 13 gives
        // object 1 again, so longer lists hold duplicates, and each duplicate must be counted.
        switch (i % 3) {
        case 0:
            return integerToAtom(i * 1000 - 7);
        case 1:
            return object(i % kObjects)->toAtom();
        default:
            return strings[i % kObjects]->toAtom();
        }
    }

    // Each object's and string's count is its baseline (the test's or the
    // intern table's reference) plus its occurrences among the atoms.
    void expectCounts(const std::vector<Atom>& held, const char* where)
    {
        // Integers in held match no object or string and are ignored. If held contains atom(1) and
        // atom(13), object 1 occurs twice and must have a count of 3; an empty held checks that
        // every count is back at 1.
        for (int i = 0; i < kObjects; ++i) {
            const auto occurrences = [&](Atom a) { return std::count(held.begin(), held.end(), a); };
            EXPECT_EQ(object(i)->refCount(), 1 + occurrences(object(i)->toAtom())) << where << " object " << i;
            EXPECT_EQ(strings[i]->refCount(), 1 + occurrences(strings[i]->toAtom())) << where << " string " << i;
        }
    }

    // Gives a list its first buffer and count atoms; answers them.
    std::vector<Atom> fill(AtomList& list, int count)
    {
        // The list must not have a buffer yet, and the caller has to destroy it. The vector
        // answered holds plain Atoms that add no references, so it can serve as the held argument
        // of expectCounts.
        list.init(gc);
        std::vector<Atom> added;
        for (int i = 0; i < count; ++i) {
            list.add(atom(i));
            added.push_back(atom(i));
        }
        return added;
    }

    // The item type is taken from the list's own get, so one helper serves Atoms, pointers and
    // integers, and the result compares directly with a vector of the expected items.
    template <class L>
    static std::vector<decltype(std::declval<L>().get(0))> contents(const L& list)
    {
        std::vector<decltype(list.get(0))> items;
        for (uint32_t i = 0; i < list.length(); ++i)
            items.push_back(list.get(i));
        return items;
    }

    // Adds count items one by one: the buffer stays until it is full, then
    // grows to a quarter more than needed, as the allocator rounds it.
    template <class L, class Make>
    void expectGrowth(L& list, Make make, uint32_t (*capacityFor)(uint64_t), int count)
    {
        // The list must arrive initialised, empty and with a buffer of the minimal size, or the
        // first expectation fails.
        ASSERT_EQ(list.capacity(), capacityFor(kMinListItems));
        for (int n = 0; n < count; ++n) {
            // Capacity and buffer are noted before the add, since a growth replaces both.
            const uint32_t before = list.capacity();
            void* buffer = list.buffer();
            list.add(make(n));
            ASSERT_EQ(list.length(), static_cast<uint32_t>(n + 1));
            // n is the length before the add, so n < before means that a slot was still free. At n
            // == before the buffer is full, and the new capacity follows from the n + 1 items now
            // needed.
            if (static_cast<uint32_t>(n) < before) {
                EXPECT_EQ(list.buffer(), buffer) << n;
            } else {
                EXPECT_NE(list.buffer(), buffer) << n;
                EXPECT_EQ(list.capacity(), capacityFor(listGrowthItems(n + 1))) << n;
            }
        }
        // Reading everything back at the end shows that the items survived each move. make is
        // called a second time here, so it must answer the same value for the same n.
        for (int n = 0; n < count; ++n)
            EXPECT_EQ(list.get(n), make(n));
    }

    TestObject* object(int index) const { return (*m_objects)[index]; }

    String* strings[kObjects] = {};
    // Destruction counters outlive the collector: objects a test leaves
    // behind are finalised when the fixture tears the collector down.
    int destroyed = 0;
    int extraDestroyed = 0;

private:
    std::unique_ptr<KeptObjects<kObjects>> m_objects;
};

TEST_F(ListTest, EveryKindGrowsByAQuarterFromACapacityItsAllocatorGave)
{
    // With 60 adds over 12 objects, each object is stored five times.
    const auto cycled = [&](int n) { return object(n % kObjects); };
    {
        GCList<TestObject> list;
        list.init(gc);
        expectGrowth(list, cycled, collectorCapacity, 60);
        list.destroy();
    }
    {
        RCList<TestObject> list;
        list.init(gc, 2);
        expectGrowth(list, cycled, collectorCapacity, 60);
        list.destroy();
    }
    {
        AtomList list;
        list.init(gc, 3);
        expectGrowth(list, [&](int n) { return atom(n); }, collectorCapacity, 60);
        list.destroy();
    }
    {
        WeakRefList<TestObject> list;
        list.init(gc);
        expectGrowth(list, cycled, collectorCapacity, 30);
        list.destroy();
    }
    {
        UnmanagedPointerList<void*> list;
        list.init(gc);
        // The pointers are made-up multiples of 16 that are only stored and compared, never
        // followed; n = 0 stores a null pointer.
        expectGrowth(list, [](int n) { return reinterpret_cast<void*>(uintptr_t(n) * 16); }, fixedCapacity, 60);
        list.destroy();
    }
    {
        // fixedCapacity counts in ListWords, so the 32-bit items are expected to take a full word
        // each.
        DataList<int32_t> list;
        list.init(gc, 1);
        // Negative values show that the sign survives the trip through a slot.
        expectGrowth(list, [](int n) { return -n; }, fixedCapacity, 300);
        list.destroy();
    }
    // Destroying the counted lists gave back only their own references; the fixture's reference
    // kept each object alive.
    EXPECT_EQ(destroyed, 0);
}

TEST_F(ListTest, InitSizesTheFirstBufferFromTheCountAndCopiesInitialItems)
{
    // Counts below kMinListItems are raised to it for the capacity, but the length must still
    // equal the count. With 0 there is nothing to copy.
    for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 17u}) {
        std::vector<Atom> initial;
        for (uint32_t i = 0; i < count; ++i)
            initial.push_back(atom(static_cast<int>(i)));
        AtomList list;
        list.init(gc, count, initial.data());
        EXPECT_EQ(list.capacity(), collectorCapacity(std::max(count, kMinListItems))) << count;
        EXPECT_EQ(contents(list), initial);
        // The list took its own reference to each item copied; destroy must give back exactly
        // those.
        expectCounts(initial, "init");
        list.destroy();
        EXPECT_FALSE(list.isInitialized());
        expectCounts({}, "destroy");

        DataList<int32_t> data;
        // Without an array of items the count only reserves room, and the length stays 0.
        data.init(gc, count);
        EXPECT_EQ(data.length(), 0u) << "no initial items";
        EXPECT_EQ(data.capacity(), fixedCapacity(std::max(count, kMinListItems)));
        data.destroy();
    }
}

TEST_F(ListTest, InsertShiftsLaterItemsAndAppendsFromTheEnd)
{
    GCList<TestObject> list;
    list.init(gc);
    std::vector<TestObject*> expected;
    struct Step {
        uint32_t index;
        int object;
    };
    // An index at or past the end appends. By object number the list goes 0; 0 1; 0 2 1; 3 0 2 1;
    // then 4 and 5 are appended (indexes 4 and 99), and the last step gives 3 0 6 2 1 4 5.
    for (Step step : {Step{0, 0}, {5, 1}, {1, 2}, {0, 3}, {4, 4}, {99, 5}, {2, 6}}) {
        list.insert(step.index, object(step.object));
        // The model has to clamp the index itself, because inserting past a vector's end is
        // undefined.
        const size_t at = std::min<size_t>(step.index, expected.size());
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), object(step.object));
        EXPECT_EQ(contents(list), expected) << step.index;
    }
    list.destroy();

    DataList<int32_t> data;
    data.init(gc);
    // Each insert at 0 shifts all earlier items up by one, so the values end up in reverse order.
    for (int i = 0; i < 10; ++i)
        data.insert(0, i);
    EXPECT_EQ(contents(data), (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    data.destroy();
}

TEST_F(ListTest, RemoveAtShiftsDownAndClearsTheVacatedSlot)
{
    AtomList list;
    std::vector<Atom> expected = fill(list, 9);
    // Taken once for the whole loop, which relies on removeAt keeping the same buffer.
    const auto* slots = CollectorListBuffer::items(list.buffer());
    // Indexes 8 and 5 are the last item at their turn (lengths 9 and 6), where nothing shifts; the
    // others move the later items down.
    for (uint32_t index : {8u, 0u, 3u, 5u, 2u}) {
        const uint32_t oldLast = list.length() - 1;
        // The answer carries no reference of its own: the counts below are checked without the
        // removed atom. It stays usable here because the fixture or the intern table still holds
        // it.
        EXPECT_EQ(list.removeAt(index), expected[index]);
        expected.erase(expected.begin() + index);
        EXPECT_EQ(contents(list), expected) << index;
        EXPECT_EQ(slots[oldLast], 0u) << "the old last slot is cleared";
        expectCounts(expected, "removeAt");
    }
    list.destroy();
}

TEST_F(ListTest, CountedListsKeepCountsExactThroughEveryOperation)
{
    RCList<TestObject> list;
    list.init(gc);
    std::vector<Atom> held;
    // Rebuilds held from the list's present contents, so the counts are compared with what the
    // list really stores after each operation.
    const auto holdAll = [&] {
        held.clear();
        for (uint32_t i = 0; i < list.length(); ++i)
            held.push_back(list.get(i)->toAtom());
    };
    // 7 and 12 share no factor, so the first twelve adds visit every object once and the other
    // eight repeat some of them.
    for (int i = 0; i < 20; ++i)
        list.add(object((i * 7) % kObjects));
    holdAll();
    expectCounts(held, "add");
    list.insert(3, object(1));
    // set has to release the object it overwrites as well as count the new one; missing either
    // would show in the counts below.
    list.set(0, object(2));
    holdAll();
    expectCounts(held, "insert and set");
    TestObject* removed = list.removeAt(5);
    // The insert at 3 moved later items up by one, so index 5 holds what was added at i = 4: 28 %
    // 12, object 4.
    EXPECT_EQ(removed, object((4 * 7) % kObjects));
    list.removeAt(list.length() - 1);
    holdAll();
    expectCounts(held, "removeAt");
    void* before = list.buffer();
    // clear releases every item and swaps in a new minimal buffer instead of emptying the old one,
    // so a buffer pointer taken earlier is stale afterwards.
    list.clear();
    EXPECT_EQ(list.length(), 0u);
    EXPECT_NE(list.buffer(), before);
    EXPECT_EQ(list.capacity(), collectorCapacity(kMinListItems)) << "a fresh minimal buffer";
    expectCounts({}, "clear");
    // A cleared list can be used again without another init.
    list.add(object(0));
    list.destroy();
    expectCounts({}, "destroy");
    EXPECT_EQ(destroyed, 0) << "the test's own references keep the objects";
}

// One splice into a list of six items. index + deleteCount must not exceed 6, because the model
// erases that range from a vector.
struct SpliceCase {
    const char* name;
    uint32_t index;
    uint32_t insertCount;
    uint32_t deleteCount;
};

TEST_F(ListTest, SpliceReplacesARangeFromAnArrayOrAnotherList)
{
    // The lengths after the splices are 6, 9, 3, 3, 10, 17 and 2, in the order of the cases.
    const SpliceCase cases[] = {
        {"SameCountsWriteInPlace", 2, 3, 3},   {"MoreInsertedShiftsUp", 1, 5, 2},
        {"FewerInsertedShiftsDown", 2, 1, 4},  {"DeleteOnly", 0, 0, 3},
        {"InsertOnlyAtTheEnd", 6, 4, 0},       {"GrowsTheBuffer", 3, 12, 1},
        {"ReplaceEverything", 0, 2, 6},
    };
    for (const SpliceCase& c : cases) {
        for (bool fromList : {false, true}) {
            std::vector<Atom> expected;
            AtomList list;
            list.init(gc);
            for (int i = 0; i < 6; ++i) {
                list.add(atom(i));
                expected.push_back(atom(i));
            }
            // The values start at atom(20) to differ from the list's first items. In the case with
            // twelve values, atom(25) is object 1 again, which the list already holds.
            std::vector<Atom> values;
            for (uint32_t i = 0; i < c.insertCount; ++i)
                values.push_back(atom(static_cast<int>(20 + i)));
            AtomList source;
            source.init(gc);
            // A leading item puts the values at index 1 of the source, so a splice that ignored
            // the source's start index would copy the wrong items.
            source.add(atom(1));
            source.insertValues(1, values.data(), static_cast<uint32_t>(values.size()));

            void* before = list.buffer();
            if (fromList)
                list.spliceFromList(c.index, c.insertCount, c.deleteCount, source, 1);
            else
                list.spliceFromArray(c.index, c.insertCount, c.deleteCount, values.data());
            expected.erase(expected.begin() + c.index, expected.begin() + c.index + c.deleteCount);
            expected.insert(expected.begin() + c.index, values.begin(), values.end());
            EXPECT_EQ(contents(list), expected) << c.name << fromList;
            if (c.insertCount == c.deleteCount) {
                EXPECT_EQ(list.buffer(), before) << c.name;
            }
            // The slots are fetched after the splice, which may have replaced the buffer. All
            // slots past the length must be zero, both those vacated by a shrinking splice and
            // those not yet used in a grown buffer.
            const auto* slots = CollectorListBuffer::items(list.buffer());
            for (uint32_t i = list.length(); i < list.capacity(); ++i)
                EXPECT_EQ(slots[i], 0u) << c.name << " slot " << i;
            // A splice copies from the source and does not move out of it, so the source's own
            // references are added to the expected counts.
            std::vector<Atom> held = expected;
            for (uint32_t i = 0; i < source.length(); ++i)
                held.push_back(source.get(i));
            expectCounts(held, c.name);
            list.destroy();
            source.destroy();
        }
    }
    expectCounts({}, "after the splices");
}

TEST_F(ListTest, ASpliceFromTheListItselfTakesTheValuesBeforeTheyMove)
{
    AtomList list;
    std::vector<Atom> expected = fill(list, 8);
    // Replace items 1 and 2 by items 4 to 7 of the same list.
    list.spliceFromList(1, 4, 2, list, 4);
    // The model copies the values before it erases anything. By atom number, 0 1 2 3 4 5 6 7
    // becomes 0 4 5 6 7 3 4 5 6 7: the tail moves up by two, so reading the source range after the
    // move would pick up wrong items.
    const std::vector<Atom> values(expected.begin() + 4, expected.end());
    expected.erase(expected.begin() + 1, expected.begin() + 3);
    expected.insert(expected.begin() + 1, values.begin(), values.end());
    EXPECT_EQ(contents(list), expected);
    expectCounts(expected, "self splice");
    list.destroy();
}

TEST_F(ListTest, InsertValuesOpensAGapOrAppends)
{
    AtomList list;
    list.init(gc);
    const Atom first[] = {atom(0), atom(1), atom(2)};
    // The answer is the list's new length, not the number of values inserted.
    EXPECT_EQ(list.insertValues(0, first, 3), 3u);
    const Atom middle[] = {atom(4), atom(5)};
    EXPECT_EQ(list.insertValues(1, middle, 2), 5u);
    EXPECT_EQ(list.insertValues(50, middle, 1), 6u) << "past the end appends";
    // A count of 0 changes nothing and still answers the length.
    EXPECT_EQ(list.insertValues(2, middle, 0), 6u);
    const std::vector<Atom> expected = {atom(0), atom(4), atom(5), atom(1), atom(2), atom(4)};
    EXPECT_EQ(contents(list), expected);
    expectCounts(expected, "insertValues");
    list.destroy();
}

// Appends through appendValues in runs of each size: the buffer stays while
// it has room and otherwise grows to at least twice its capacity, so a
// long run of single appends replaces it a logarithmic number of times;
// items and counts come out as a vector's would.
TEST_F(ListTest, AppendValuesDoublesTheBufferAndKeepsCountsExact)
{
    for (const uint32_t run : {1u, 2u, 7u, 64u}) {
        AtomList list;
        list.init(gc);
        std::vector<Atom> expected;
        int replacements = 0;
        // The last run may pass 3000: runs of 7 end at 3003 items and runs of 64 at 3008.
        for (int n = 0; n < 3000; n += static_cast<int>(run)) {
            std::vector<Atom> values;
            for (uint32_t k = 0; k < run; ++k)
                values.push_back(atom(n + static_cast<int>(k)));
            const uint32_t before = list.capacity();
            void* buffer = list.buffer();
            const uint32_t length = list.appendValues(values.data(), run);
            expected.insert(expected.end(), values.begin(), values.end());
            ASSERT_EQ(length, expected.size()) << run;
            ASSERT_EQ(list.length(), length);
            // A run that exactly fills the buffer still fits and must not replace it.
            if (length <= before) {
                EXPECT_EQ(list.buffer(), buffer) << "run " << run << " at " << n;
            } else {
                ++replacements;
                EXPECT_NE(list.buffer(), buffer);
                // Doubling alone may be too little for a long run, so the larger of the two bounds
                // applies. The product is taken in 64 bits so that it can't wrap.
                EXPECT_GE(list.capacity(), std::max<uint64_t>(uint64_t{before} * 2, listGrowthItems(length)))
                    << "run " << run << " at " << n;
            }
        }
        // Even from a capacity of 1, twelve doublings reach 4096, more than the 3008 items of the
        // longest list, so a thirteenth replacement can't be needed.
        EXPECT_LE(replacements, 12) << "run " << run;
        EXPECT_EQ(contents(list), expected) << run;
        expectCounts(expected, "appendValues");
        list.destroy();
        expectCounts({}, "destroy");
    }
}

TEST_F(ListTest, ReverseSwapsItemsWithoutTouchingCounts)
{
    // Lengths 0 and 1 leave nothing to swap, and with 7 the middle item stays in place.
    for (int length : {0, 1, 2, 7, 300}) {
        AtomList list;
        std::vector<Atom> expected = fill(list, length);
        list.reverse();
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(contents(list), expected) << length;
        expectCounts(expected, "reverse");
        list.destroy();
    }
}

TEST_F(ListTest, WeakListsReadNullOnceTheirObjectsAreCollected)
{
    auto* holder = new (gc) HeapList<WeakRefList<TestObject>>(gc);
    // The root covers the local variable itself. collectIgnoringStack does not count the stack as
    // a reference, so without the root the holder would die too.
    Krgc::GCRoot root(gc, &holder, sizeof holder);
    holder->list.add(object(0));
    // Only the weak list knows this object, so the collection below is free to finalise it.
    holder->list.add(TestObject::create(gc, &extraDestroyed));
    holder->list.add(nullptr);
    EXPECT_EQ(object(0)->refCount(), 1u) << "a weak list counts nothing";
    collectIgnoringStack();
    EXPECT_EQ(extraDestroyed, 1);
    EXPECT_EQ(holder->list.get(0), object(0));
    // The slot of a dead object stays in the list and reads null, just like the null stored on
    // purpose at index 2; the other items keep their indexes.
    EXPECT_EQ(holder->list.get(1), nullptr);
    EXPECT_EQ(holder->list.get(2), nullptr);
    EXPECT_EQ(holder->list.removeAt(1), nullptr);
    EXPECT_EQ(holder->list.removeAt(0), object(0)) << "removing answers the object";
    holder->list.clear();
    EXPECT_EQ(holder->list.length(), 0u);
}

TEST_F(ListTest, FixedListsAreChargedToTheirCollector)
{
    // Only differences are compared, as the collector may already have other bytes charged to it.
    const int64_t before = gc->policy().externalBytes;
    UnmanagedPointerList<void*> list;
    list.init(gc);
    const auto charged = [&] { return gc->policy().externalBytes - before; };
    // The charge is for the whole buffer as rounded by the allocator, not just for the slots in
    // use.
    EXPECT_EQ(charged(), static_cast<int64_t>(FixedListBuffer::kHeaderBytes + list.capacity() * sizeof(ListWord)));
    for (int i = 0; i < 100; ++i)
        list.add(&list);
    EXPECT_EQ(charged(), static_cast<int64_t>(FixedListBuffer::kHeaderBytes + list.capacity() * sizeof(ListWord)))
        << "the old buffers were credited back";
    // The buffer itself records its collector, and growth has to carry that over to the new one.
    EXPECT_EQ(FixedListBuffer::collector(list.buffer()), gc);
    list.destroy();
    EXPECT_EQ(charged(), 0);
}

TEST_F(ListTest, AListInAHeapObjectKeepsItsItemsThroughCollectionsUntilTheObjectDies)
{
    auto* holder = new (gc) HeapList<AtomList>(gc);
    {
        Krgc::GCRoot root(gc, &holder, sizeof holder);
        // Each new object's only reference is the one the list takes, so it lives exactly as long
        // as the list holds it.
        for (int i = 0; i < 40; ++i)
            holder->list.add(TestObject::create(gc, &extraDestroyed)->toAtom());
        holder->list.add(strings[0]->toAtom());
        collectIgnoringStack();
        EXPECT_EQ(extraDestroyed, 0) << "counted by the list, marked through the holder";
        EXPECT_EQ(holder->list.length(), 41u);
    }
    // The root went with the inner scope; clearing the variable as well leaves nothing that refers
    // to the holder.
    holder = nullptr;
    collectIgnoringStack();
    EXPECT_EQ(extraDestroyed, 40) << "the holder's finalizer released the list's counts";
    expectCounts({}, "after the holder died");
}

// Starts a cycle and marks everything reachable: after this, objects and
// buffers born unmarked survive only through the marking barriers.
void markEverything(GC* gc)
{
    // The cycle is left open on purpose: the caller changes the lists next and must then end it
    // with finishMarking.
    gc->startCycle();
    gc->markRoots(false);
    gc->drainMarkStack(false);
}

TEST_F(ListTest, ItemsStoredIntoAScannedBufferWhileMarkingRunsAreMarked)
{
    // Room for 16 items is reserved up front so that the three stored below can't cause a growth,
    // which would bring another barrier into play.
    auto* holder = new (gc) HeapList<AtomList>(gc, 16);
    Krgc::GCRoot root(gc, &holder, sizeof holder);
    holder->list.add(integerToAtom(1));
    markEverything(gc);
    // A buffer already marked and scanned is not visited again by itself, so each store below has
    // to see to it that its new item is marked.
    ASSERT_TRUE(GC::isMarked(holder->list.buffer()));
    void* buffer = holder->list.buffer();
    holder->list.add(TestObject::create(gc, &extraDestroyed)->toAtom());
    const Atom inserted[] = {TestObject::create(gc, &extraDestroyed)->toAtom()};
    holder->list.insertValues(0, inserted, 1);
    // The items are now the inserted object, the integer and the added object. Index 1 replaces
    // the integer, so all three new objects are still held at the end.
    holder->list.set(1, TestObject::create(gc, &extraDestroyed)->toAtom());
    ASSERT_EQ(holder->list.buffer(), buffer) << "no growth: only the item barriers act";
    gc->finishMarking(false);
    EXPECT_EQ(extraDestroyed, 0);
    EXPECT_EQ(holder->list.length(), 3u);
}

TEST_F(ListTest, ABufferReplacedWhileMarkingRunsIsScanned)
{
    auto* holder = new (gc) HeapList<RCList<TestObject>>(gc);
    Krgc::GCRoot root(gc, &holder, sizeof holder);
    markEverything(gc);
    // Since the holder is already marked, nothing but a barrier on replacing its buffer can lead
    // the marker to the new one.
    ASSERT_TRUE(GC::isMarked(holder));
    // Items go into new, unmarked buffers: the holder must be scanned again.
    for (int i = 0; i < 20; ++i)
        holder->list.add(TestObject::create(gc, &extraDestroyed));
    gc->finishMarking(false);
    EXPECT_EQ(extraDestroyed, 0);
    EXPECT_EQ(holder->list.length(), 20u);
}

TEST_F(ListTest, CountsAndRequestsBeyondTheLimitsAbort)
{
    // The limit itself is already too much for grow, and UINT32_MAX shows that the size
    // computation doesn't wrap round to a small request.
    for (uint32_t count : {kMaxListItems, UINT32_MAX}) {
        auto run = runExpectingAbort([&] {
            AtomList list;
            list.init(gc);
            list.grow(count);
        });
        EXPECT_FALSE(run.completed) << count;
        EXPECT_EQ(run.output, "Implementation limit exceeded: attempting to allocate too-large object\n"
                              "error: out of memory\n");
    }
    // init has to refuse the same count as grow; here only the abort is checked, not its message.
    auto run = runExpectingAbort([&] {
        GCList<TestObject> list;
        list.init(gc, kMaxListItems);
    });
    EXPECT_FALSE(run.completed);
}

}  // namespace
}  // namespace tolvane
