// Arrays: the dense part and the table, the density rules (absorption of
// table entries, deletes that open gaps), the length, enumeration order,
// index names, push/pop/unshift on both paths, the creators, and the refusal
// to grow the dense part past its limit.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/tables/AtomHashtable.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Checks how an ArrayObject splits its elements between a dense part, which runs without gaps from
// index 0, and a table that holds the indices past a gap beside the named properties. The tests
// drive the array directly with stores, deletes, length changes, push, pop and unshift, then read
// back the values together with the dense count, the lowest table index and the live table pairs.
// The last test runs random operations against a std::map. The dense limit is static and so shared
// by all arrays, which is why the fixture resets it after each test.
class ArrayObjectTest : public ToplevelTest {
protected:
    void TearDown() override
    {
        // The limit is not tied to one array, so a value left behind by one test would make later
        // tests fail as soon as they build larger dense arrays.
        ArrayObject::setDenseItemLimit(ArrayObject::kDenseItemLimit);
        ToplevelTest::TearDown();
    }

    ArrayObject* newArray(uint32_t capacity = 0) { return ArrayClass::of(toplevel)->newArray(capacity); }
    // An Array of the integers from 0 to count - 1 (value i * 10 at i).
    ArrayObject* denseArray(uint32_t count)
    {
        std::vector<Atom> values;
        for (uint32_t i = 0; i < count; ++i)
            values.push_back(integerToAtom(static_cast<int32_t>(i * 10)));
        return ArrayClass::of(toplevel)->newArrayFromValues(values.data(), count);
    }
    static Atom num(int32_t value) { return integerToAtom(value); }
    // Live pairs of the array's table.
    static uint32_t tablePairs(ArrayObject* array)
    {
        AtomHashtable* table = array->dynamicTable();
        uint32_t live = 0;
        // Keys and values lie side by side in one flat list, the key at the even slot, so the walk
        // goes in steps of two. The hasArray check comes first because a table may have no list to
        // read.
        for (uint32_t i = 0; table->hasArray() && i < table->capacity(); i += 2) {
            const Atom k = table->atoms()[i];
            // A slot counts only if its key is neither 0, which marks an unused slot, nor the
            // marker left by a delete. Named properties count as well as indices.
            live += k != 0 && k != AtomHashtable::kDeletedAtom;
        }
        return live;
    }
    // Walks the enumeration as a for-in loop would and marks each name that arrives as an integer
    // atom with "#". Thus 7 as a number gives "7#" while the text "7" would give "7", which plain
    // text comparison could not tell apart.
    std::vector<std::string> forInNames(ArrayObject* array)
    {
        std::vector<std::string> names;
        // Position 0 both starts the walk and reports its end, so real positions are never 0.
        for (int32_t i = array->nextNameIndex(0); i != 0; i = array->nextNameIndex(i))
            names.push_back(textOf(array->nextName(i)) + (isIntegerAtom(array->nextName(i)) ? "#" : ""));
        return names;
    }
};

TEST_F(ArrayObjectTest, AStoreFarOutGoesToTheTableAndFillingTheGapAbsorbsIt)
{
    ArrayObject* a = newArray();
    // The dense part is empty, so its end is index 0 and index 5 would leave a gap. The value goes
    // to the table, and the length becomes 5 + 1 = 6.
    a->setUintProperty(5, num(55));
    EXPECT_EQ(a->denseCount(), 0u);
    EXPECT_EQ(a->getLength(), 6u);
    EXPECT_EQ(a->lowSparseIndex(), 5u);
    EXPECT_EQ(tablePairs(a), 1u);
    EXPECT_EQ(a->getUintProperty(5), num(55));
    EXPECT_EQ(a->getUintProperty(3), kUndefinedAtom);

    // Each store lands exactly at the dense end and appends. After index 4 the dense count is 5,
    // so the table entry at 5 is now adjacent and moves over, which gives 6.
    for (int32_t i = 0; i < 5; ++i)
        a->setUintProperty(static_cast<uint32_t>(i), num(i));
    EXPECT_EQ(a->denseCount(), 6u);
    EXPECT_TRUE(a->isFullyDense());
    // A lowest sparse index of 0 means that the table holds no index. The value is free for this
    // use because index 0 belongs to the dense part whenever it is present.
    EXPECT_EQ(a->lowSparseIndex(), 0u);
    EXPECT_EQ(tablePairs(a), 0u);
    EXPECT_EQ(a->dynamicTable()->capacity(), 4u) << "the emptied table starts again at its smallest size";
    EXPECT_EQ(a->getUintProperty(5), num(55));
}

TEST_F(ArrayObjectTest, DeletingInsideTheDensePartMovesTheElementsAboveToTheTable)
{
    ArrayObject* a = denseArray(4);
    // The elements are 0, 10, 20, 30. Removing index 1 ends the dense part after index 0, and 20
    // and 30 move to the table under the keys 2 and 3. The length stays 4.
    EXPECT_TRUE(a->deleteUintProperty(1));
    EXPECT_EQ(a->denseCount(), 1u);
    EXPECT_EQ(a->lowSparseIndex(), 2u);
    EXPECT_EQ(a->getLength(), 4u);
    EXPECT_EQ(tablePairs(a), 2u);
    EXPECT_FALSE(a->hasUintProperty(1));
    EXPECT_EQ(a->getUintProperty(3), num(30));

    // Filling the gap at the dense end takes in 2 and then 3, so the array is fully dense again
    // with its values in their old places.
    a->setUintProperty(1, num(11));
    EXPECT_TRUE(a->isFullyDense());
    EXPECT_EQ(a->denseCount(), 4u);
    EXPECT_EQ(a->lowSparseIndex(), 0u);
    EXPECT_EQ(a->getUintProperty(2), num(20));
    EXPECT_EQ(a->getUintProperty(3), num(30));
}

TEST_F(ArrayObjectTest, DeletingTheLastDenseElementLeavesTheLength)
{
    ArrayObject* a = denseArray(3);
    // Nothing lies above the last dense element, so the dense part just shrinks by one and no
    // element moves. Only a length change, not a delete, lowers the length.
    EXPECT_TRUE(a->deleteAtomProperty(num(2)));
    EXPECT_EQ(a->denseCount(), 2u);
    EXPECT_EQ(a->getLength(), 3u);
    EXPECT_EQ(a->getUintProperty(2), kUndefinedAtom);
    EXPECT_FALSE(a->hasAtomProperty(key("2")));

    // A table index deleted by name moves the lowest sparse index on.
    ArrayObject* b = newArray();
    b->setUintProperty(4, num(4));
    b->setUintProperty(9, num(9));
    // The name "4" reaches the same table entry as the integer 4. Since that was the lowest index,
    // the next lowest, 9, has to be found again.
    EXPECT_TRUE(b->deleteAtomProperty(key("4")));
    EXPECT_EQ(b->lowSparseIndex(), 9u);
}

TEST_F(ArrayObjectTest, LengthCutsAndGrowsWithoutElements)
{
    ArrayObject* a = denseArray(6);
    a->setLength(2);
    EXPECT_EQ(a->denseCount(), 2u);
    // Raising the length adds no elements: the dense count stays 2 and the indices 2 to 9 are
    // missing. The values cut before, such as 20 at index 2, must not come back.
    a->setLength(10);
    EXPECT_EQ(a->getLength(), 10u);
    EXPECT_EQ(a->denseCount(), 2u);
    for (uint32_t i = 2; i < 10; ++i)
        EXPECT_EQ(a->getUintProperty(i), kUndefinedAtom) << i;

    ArrayObject* b = newArray();
    b->setUintProperty(3, num(3));
    b->setUintProperty(7, num(7));
    b->setUintProperty(20, num(20));
    b->setAtomProperty(key("x"), num(1));
    // Indices at or above the new length go. A cut to 8 drops 20 but keeps 7, a cut to 5 drops 7,
    // and a cut to 2 drops 3, the last one.
    b->setLength(8);
    EXPECT_EQ(b->lowSparseIndex(), 3u);
    EXPECT_FALSE(b->hasUintProperty(20));
    b->setLength(5);
    EXPECT_EQ(b->lowSparseIndex(), 3u);
    b->setLength(2);
    EXPECT_EQ(b->lowSparseIndex(), 0u) << "no index is left";
    EXPECT_EQ(b->getAtomProperty(key("x")), num(1)) << "named properties survive a cut";
}

TEST_F(ArrayObjectTest, TheLengthNameConvertsItsValue)
{
    struct Case {
        Atom value;
        uint32_t length;
    };
    // The value is converted to an unsigned 32-bit number: -1 wraps to 4294967295, fractions are
    // cut off rather than rounded, so 2.7 gives 2, and the text "12" is read as a number.
    const Case cases[] = {
        {num(-1), 4294967295u},
        {core->doubleToAtom(2.7), 2u},
        {core->doubleToAtom(1.5), 1u},
        {key("12"), 12u},
    };
    for (const Case& c : cases) {
        ArrayObject* a = denseArray(3);
        a->setAtomProperty(key("length"), c.value);
        EXPECT_EQ(a->getLength(), c.length);
        // Compared as a number because the length 4294967295 does not fit an int32_t, so num()
        // could not build the expected atom.
        EXPECT_EQ(core->atomToNumber(a->getAtomProperty(key("length"))), double(c.length));
    }
}

TEST_F(ArrayObjectTest, IndexNamesAndOrdinaryNames)
{
    ArrayObject* a = denseArray(3);
    a->setAtomProperty(key("1"), num(111));
    // The name "1" is an index in its usual spelling, so it replaces the dense element 10 and the
    // integer key reads the new value.
    EXPECT_EQ(a->getAtomProperty(num(1)), num(111));
    EXPECT_EQ(a->denseCount(), 3u);

    // None of these is an index. "01" and "1.0" are not how the number 1 is written, and
    // 4294967295 would need a length of 2^32, which does not fit 32 bits. They become named
    // properties and leave the length at 3.
    for (const char* name : {"01", "1.0", "4294967295"}) {
        a->setAtomProperty(key(name), num(7));
        EXPECT_EQ(a->getLength(), 3u) << name;
        EXPECT_EQ(a->getAtomProperty(key(name)), num(7)) << name;
    }
    // The largest index lies above the integer keys: a named entry.
    a->setAtomProperty(key("4294967294"), num(9));
    // Index 4294967294 is the highest one possible: its length, one more, is the largest uint32_t.
    // Although stored under a name, it still counts for the length and for the lowest sparse
    // index.
    EXPECT_EQ(a->getLength(), 4294967295u);
    EXPECT_EQ(a->getUintProperty(4294967294u), num(9));
    EXPECT_EQ(a->lowSparseIndex(), 4294967294u);

    // Compiled code's negative indices are names.
    a->setIntProperty(-1, num(5));
    EXPECT_EQ(a->getAtomProperty(key("-1")), num(5));
    EXPECT_EQ(a->getIntProperty(-1), num(5));
    EXPECT_EQ(a->getIntProperty(2), num(20));
}

TEST_F(ArrayObjectTest, CompiledElementAccessAgreesWithTheIndexedOperationsOnEveryPath)
{
    // Dense 0..2, a gap at 3 and 4, a table entry at 5.
    ArrayObject* a = denseArray(3);
    a->setUintProperty(5, num(50));
    ASSERT_EQ(a->denseCount(), 3u);
    // Covers both ends of the dense part, the gap, the table entry, the first index past the
    // length and one far out. The signed and the unsigned read have to agree on missing indices
    // too.
    for (int32_t index : {0, 2, 3, 4, 5, 6, 1 << 27})
        EXPECT_EQ(a->getIntProperty(index), a->getUintProperty(static_cast<uint32_t>(index))) << index;

    const struct {
        int32_t index;
        int32_t value;
        uint32_t denseCount;  // after the store
        uint32_t length;
    } stores[] = {
        {1, 11, 3, 6},  // replaced in the dense part
        {3, 30, 4, 6},  // appended at the dense end
        {7, 70, 4, 8},  // a table entry past the length
        {4, 40, 6, 8},  // fills the gap: index 5 is absorbed
    };
    // The rows build on each other and must run in this order. The store at 7 waits in the table,
    // and the store at 4 makes the dense count 5, which then takes in index 5 for a count of 6.
    for (const auto& c : stores) {
        a->setIntProperty(c.index, num(c.value));
        EXPECT_EQ(a->getIntProperty(c.index), num(c.value)) << c.index;
        EXPECT_EQ(a->denseCount(), c.denseCount) << c.index;
        EXPECT_EQ(a->getLength(), c.length) << c.index;
    }
    EXPECT_EQ(a->getIntProperty(5), num(50));
    // Index 7 stays in the table because index 6 is still missing.
    EXPECT_EQ(a->lowSparseIndex(), 7u);

    // Cutting the length leaves no dense index past it.
    a->setLength(2);
    EXPECT_EQ(a->getIntProperty(2), kUndefinedAtom) << "cut by the length";
    // The dense part held 6 elements before the cut to 2, so index 2 was dense until then. A dense
    // check that used the old count would accept it.
    EXPECT_FALSE(a->isDenseIndex(2));
    EXPECT_TRUE(a->isDenseIndex(1));
    // Read as unsigned, -1 is 4294967295, which exceeds every dense count, so a single unsigned
    // comparison covers both bounds.
    EXPECT_FALSE(a->isDenseIndex(0xFFFFFFFFu)) << "a negative index is never dense";
}

TEST_F(ArrayObjectTest, EnumerationGivesDenseIndicesFirstAsNumbers)
{
    ArrayObject* a = denseArray(2);
    a->setUintProperty(7, num(70));
    a->setAtomProperty(key("x"), num(1));
    // Index 7 comes from the table and is still given as a number. The name "x" stays text.
    EXPECT_EQ(forInNames(a), (std::vector<std::string>{"0#", "1#", "7#", "x"}));
    std::vector<Atom> values;
    for (int32_t i = a->nextNameIndex(0); i != 0; i = a->nextNameIndex(i))
        values.push_back(a->nextValue(i));
    // The values come in the same order as the names, since both walks step through the same
    // positions.
    EXPECT_EQ(values, (std::vector<Atom>{num(0), num(10), num(70), num(1)}));
    EXPECT_EQ(a->nextValue(0), kUndefinedAtom) << "no value before the first position";
    EXPECT_TRUE(a->getAtomPropertyIsEnumerable(num(1)));
}

TEST_F(ArrayObjectTest, PushPopAndUnshiftOnDenseAndSparseArrays)
{
    ArrayObject* a = denseArray(2);
    const Atom more[] = {num(1), num(2), num(3)};
    // Goes from 2 to 5 elements: 0, 10, 1, 2, 3. The pop then takes the 3, and the unshift of 1
    // and 2 gives 1, 2, 0, 10, 1, 2.
    EXPECT_EQ(a->push(more, 3), 5u);
    EXPECT_EQ(a->pop(), num(3));
    EXPECT_EQ(a->getLength(), 4u);
    EXPECT_EQ(a->unshift(more, 2), 6u);
    EXPECT_EQ(a->getUintProperty(0), num(1));
    EXPECT_EQ(a->getUintProperty(2), num(0));
    // Popping an empty array answers undefined instead of failing.
    EXPECT_EQ(newArray()->pop(), kUndefinedAtom);

    ArrayObject* s = newArray();
    // Only index 3 is present, so the length is 4 and the dense part is empty. This makes the
    // calls below work on the table.
    s->setUintProperty(3, num(33));
    EXPECT_EQ(s->push(nullptr, 0), 4u) << "no values: the length is unchanged";
    EXPECT_EQ(s->push(more, 1), 5u);
    EXPECT_EQ(s->getUintProperty(4), num(1));
    // Puts 2 and 3 in front and moves everything up by two: 33 goes from 3 to 5, the pushed 1 goes
    // from 4 to 6, and the length goes from 5 to 7.
    EXPECT_EQ(s->unshift(more + 1, 2), 7u);
    EXPECT_EQ(s->getUintProperty(0), num(2));
    EXPECT_EQ(s->getUintProperty(1), num(3));
    EXPECT_EQ(s->getUintProperty(2), kUndefinedAtom);
    EXPECT_EQ(s->getUintProperty(5), num(33));
    EXPECT_EQ(s->getUintProperty(6), num(1));
    // Pop takes index 6, the last by length, and lowers the length to 6, so the index is missing
    // afterwards.
    EXPECT_EQ(s->pop(), num(1));
    EXPECT_EQ(s->getLength(), 6u);
    EXPECT_FALSE(s->hasUintProperty(6));
}

// push appends in amortised constant time: a dense array pushed one value
// at a time replaces its dense buffer a logarithmic number of times (a
// quarter's growth would replace it some fifty times here), and every value
// reads back in order with the length following each push.
TEST_F(ArrayObjectTest, PushOneAtATimeGrowsTheDensePartGeometrically)
{
    constexpr uint32_t kCount = 200000;
    // The start sizes are none, a few and many, so that growth is tested from an empty buffer as
    // well as from reserved room.
    for (const uint32_t initialCapacity : {0u, 5u, 1000u}) {
        ArrayObject* a = newArray(initialCapacity);
        int replacements = 0;
        for (uint32_t i = 0; i < kCount; ++i) {
            // The address is read before the push and compared after it. A change means that the
            // dense buffer was replaced.
            const void* buffer = a->dense().buffer();
            const Atom value = num(static_cast<int32_t>(i * 3));
            ASSERT_EQ(a->push(&value, 1), i + 1);
            replacements += a->dense().buffer() != buffer;
        }
        // Doubling passes 200000 after about 18 steps, since 2^18 is 262144, so 20 leaves a little
        // room.
        EXPECT_LE(replacements, 20) << initialCapacity;
        EXPECT_TRUE(a->isFullyDense());
        EXPECT_EQ(a->getLength(), kCount);
        for (uint32_t i = 0; i < kCount; i += 997)
            ASSERT_EQ(a->getUintProperty(i), num(static_cast<int32_t>(i * 3))) << i;
        EXPECT_EQ(a->pop(), num(static_cast<int32_t>((kCount - 1) * 3)));
    }
}

TEST_F(ArrayObjectTest, CreatorsAndDiagnostic)
{
    ArrayObject* a = denseArray(3);
    EXPECT_TRUE(a->isFullyDense());
    EXPECT_EQ(a->getLength(), 3u);
    EXPECT_EQ(a->getDelegate(), toplevel->arrayClass->prototypePtr());
    // The dense elements must be counted on top of the plain object's own size. It is a lower
    // bound because the buffer may have more room than its 3 elements.
    EXPECT_GE(a->bytesUsed(), a->ScriptObject::bytesUsed() + 3 * sizeof(Atom));
    EXPECT_EQ(newArray(100)->dense().capacity() >= 100, true);

    StringBuffer out(core);
    a->printDiagnostic(out);
    char hex[32];
    // The expected text is built from the atom itself, because the address differs between runs.
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, a->toAtom());
    EXPECT_EQ(std::string(out.c_str()), std::string("[]@") + hex);
}

TEST_F(ArrayObjectTest, GrowingTheDensePartPastItsLimitRaisesError1000AndLeavesTheArray)
{
    // With a limit of 4 the largest dense part is 3 elements: the store at index 3 below and
    // denseArray(4) would both need exactly 4 and are refused.
    ArrayObject::setDenseItemLimit(4);
    ArrayObject* a = denseArray(3);
    const Atom more[] = {num(1), num(2)};
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the list needs one common type.
    for (auto step : {+[](ArrayObject* x, const Atom* v) { x->push(v, 2); },
                      +[](ArrayObject* x, const Atom* v) { x->unshift(v, 2); },
                      +[](ArrayObject* x, const Atom* v) { x->setUintProperty(3, v[0]); }}) {
        auto error = catchError([&] { step(a, more); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, kOutOfMemoryError);
        EXPECT_EQ(error->className, "Error");
        // The same array goes through all three steps, so a refused call must leave no part of its
        // work behind. An unshift that moved elements before it failed would show at index 0.
        EXPECT_EQ(a->denseCount(), 3u);
        EXPECT_EQ(a->getLength(), 3u);
        EXPECT_EQ(a->getUintProperty(0), num(0));
    }
    auto error = catchError([&] { denseArray(4); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, kOutOfMemoryError);
    // Below the limit the array works as before.
    a->setUintProperty(2, num(99));
    EXPECT_EQ(a->getUintProperty(2), num(99));
}

// A random sequence of stores, deletes, length changes, pushes, pops and
// unshifts, checked after every step against a plain map of index to value:
// the elements and the length agree, and the four storage invariants hold.
TEST_F(ArrayObjectTest, RandomOperationsKeepTheInvariantsAndAgreeWithAPlainModel)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated. The standard
    // defines the output of mt19937 exactly, and pick uses a plain remainder to keep it that way.
    std::mt19937 random(20261214);
    auto pick = [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
    for (int round = 0; round < 20; ++round) {
        ArrayObject* a = newArray();
        std::map<uint32_t, Atom> model;
        uint32_t length = 0;
        // A missing index reads as undefined, just as getUintProperty reports it.
        auto modelGet = [&](uint32_t i) {
            auto it = model.find(i);
            return it == model.end() ? kUndefinedAtom : it->second;
        };
        auto cut = [&](uint32_t newLength) {
            model.erase(model.lower_bound(newLength), model.end());
            length = newLength;
        };
        for (int step = 0; step < 200; ++step) {
            // Values 0 to 2 store, which makes stores the most frequent. Value 8, and 7 once the
            // length has reached 60, fall through to the last branch and set a name.
            const uint32_t op = pick(9);
            const Atom value = num(static_cast<int32_t>(pick(1000)));
            std::string what;
            if (op <= 2) {
                const uint32_t i = pick(40);
                what = "set " + std::to_string(i);
                a->setUintProperty(i, value);
                model[i] = value;
                length = std::max(length, i + 1);
            } else if (op == 3) {
                const uint32_t i = pick(40);
                what = "delete " + std::to_string(i);
                EXPECT_TRUE(a->deleteAtomProperty(num(static_cast<int32_t>(i)))) << what;
                model.erase(i);
            } else if (op == 4) {
                const uint32_t newLength = pick(45);
                what = "length " + std::to_string(newLength);
                a->setLength(newLength);
                // Only a shorter length removes entries. A longer one just changes the number, so
                // the model gains no index.
                if (newLength < length)
                    cut(newLength);
                length = newLength;
            } else if (op == 5) {
                const Atom values[] = {value, num(1), num(2)};
                const uint32_t count = pick(4);
                what = "push " + std::to_string(count);
                for (uint32_t k = 0; k < count; ++k)
                    model[length + k] = values[k];
                length += count;
                EXPECT_EQ(a->push(values, count), length) << what;
            } else if (op == 6) {
                what = "pop";
                Atom expected = kUndefinedAtom;
                // The expected value is read before the cut erases it. With length 0 there is
                // nothing to take, and length - 1 would wrap around.
                if (length != 0) {
                    expected = modelGet(length - 1);
                    cut(length - 1);
                }
                EXPECT_EQ(a->pop(), expected) << what;
            } else if (op == 7 && length < 60) {
                const Atom values[] = {value, num(3)};
                const uint32_t count = pick(3);
                what = "unshift " + std::to_string(count);
                if (count != 0) {
                    std::map<uint32_t, Atom> moved;
                    // Read before the unshift, because that call may itself change how the array
                    // is stored.
                    const bool dense = a->isFullyDense();
                    for (uint32_t k = 0; k < length; ++k) {
                        // The sparse path stores every gap it moves as a value.
                        if (model.count(k) || !dense)
                            moved[k + count] = modelGet(k);
                    }
                    for (uint32_t k = 0; k < count; ++k)
                        moved[k] = values[k];
                    model = moved;
                    length += count;
                }
                EXPECT_EQ(a->unshift(values, count), length) << what;
            } else {
                what = "name";
                a->setAtomProperty(key("x"), value);
            }

            // The elements and the length agree with the model.
            ASSERT_EQ(a->getLength(), length) << what;
            // The stores reach index 39 at most, so 64 probes cover them and usually some indices
            // past the length, which have to read as missing.
            for (uint32_t i = 0; i < 64; ++i) {
                ASSERT_EQ(a->getUintProperty(i), modelGet(i)) << what << " at " << i;
                // The value alone cannot tell a stored undefined from a missing index, so presence
                // is compared separately.
                ASSERT_EQ(a->hasUintProperty(i), model.count(i) == 1) << what << " at " << i;
            }
            // The four invariants.
            const uint32_t n = a->denseCount();
            ASSERT_LE(n, length) << what;
            uint32_t lowest = 0;
            AtomHashtable* table = a->dynamicTable();
            for (uint32_t i = 0; table->hasArray() && i < table->capacity(); i += 2) {
                const Atom k = table->atoms()[i];
                // Skips the name "x" and unused slots, since the invariants concern only indices.
                if (!isIntegerAtom(k))
                    continue;
                const uint32_t index = static_cast<uint32_t>(integerAtomValue(k));
                // Strictly greater, because an entry at index n would touch the dense end and
                // should have been absorbed. It also shows that index 0 is never in the table, so
                // lowest can use 0 for none.
                ASSERT_GT(index, n) << what;
                ASSERT_LT(index, length) << what;
                if (lowest == 0 || index < lowest)
                    lowest = index;
            }
            ASSERT_EQ(a->lowSparseIndex(), lowest) << what;
        }
    }
}

}  // namespace
}  // namespace tolvane
