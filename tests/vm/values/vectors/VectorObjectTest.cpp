// Vector instances: element reads and writes with their range errors, index
// names under both compatibility settings, enumeration, growth, the element
// representations, the natives (length, push, pop, unshift, reverse, the
// splice helper, filter, map) and the counts object vectors hold.
#include "VectorTestBase.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cmath>

namespace tolvane {
namespace {

class VectorObjectTest : public VectorTestBase {};

TEST_F(VectorObjectTest, ReadsAndWritesCheckTheLength)
{
    // With a length of 3, index 3 is the one place past the elements that a write may use. Index 4
    // would leave a gap and is refused, as is any read from 3 on.
    IntVectorObject* v = filled(ints->newVector(0), {num(1), num(2), num(3)});
    EXPECT_EQ(textAfterId(expectError([&] { v->getUintProperty(5); }, "RangeError", 1125)),
              "The index 5 is out of range 3.");
    EXPECT_EQ(textAfterId(expectError([&] { v->setUintProperty(4, num(9)); }, "RangeError", 1125)),
              "The index 4 is out of range 3.");
    v->setUintProperty(3, num(4));
    EXPECT_EQ(v->get_length(), 4u) << "writing at the length appends";
    // Fixing the vector takes away the append: index 4, now equal to the length, fails with the
    // same range error as a gap.
    v->set_fixed(true);
    EXPECT_EQ(textAfterId(expectError([&] { v->setUintProperty(4, num(5)); }, "RangeError", 1125)),
              "The index 4 is out of range 4.")
        << "one past the end of a fixed vector is a range error, not 1126";
    v->setUintProperty(0, num(7));
    EXPECT_EQ(v->getUintProperty(0), num(7)) << "a fixed vector still takes writes inside its length";
    EXPECT_TRUE(v->hasUintProperty(3));
    EXPECT_FALSE(v->hasUintProperty(4));
}

TEST_F(VectorObjectTest, PropertyNamesClassifiedAsIndices)
{
    // isNumber tells a numeric name that is no index, such as "1.5", from an ordinary name such as
    // "abc". Property access treats the two differently, depending on the compatibility flags.
    struct Case {
        const char* name;
        bool isIndex;
        bool isNumber;
        uint32_t index;
    };
    // Exponents, hex, leading zeros and a trailing space still give an index, but a leading space
    // makes the name no number at all. "4294967295", which is 2^32 - 1, is numeric yet already too
    // large for an index, and "-Infinity" counts as a number while "NaN" does not.
    const Case cases[] = {
        {"5", true, true, 5},        {"1e3", true, true, 1000},   {"01", true, true, 1},
        {"0x10", true, true, 16},    {"-0", true, true, 0},       {"7 ", true, true, 7},
        {"1.5", false, true, 0},     {"-1", false, true, 0},      {"4294967295", false, true, 0},
        {"-Infinity", false, true, 0}, {"abc", false, false, 0},  {"", false, false, 0},
        {" 1", false, false, 0},     {"NaN", false, false, 0},    {"length", false, false, 0},
    };
    for (const Case& c : cases) {
        // Both results start fresh in each round, so a value left by the case before cannot
        // satisfy a check.
        uint32_t index = 0;
        bool isNumber = false;
        EXPECT_EQ(VectorBaseObject::getVectorIndex(key(c.name), index, isNumber), c.isIndex) << c.name;
        EXPECT_EQ(isNumber, c.isNumber) << c.name;
        if (c.isIndex) {
            EXPECT_EQ(index, c.index) << c.name;
        }
    }
    uint32_t index = 0;
    bool isNumber = false;
    // An integer Atom is an index without any parsing. The double Atom 1.5 reports neither flag,
    // unlike the string "1.5", which is reported as a number.
    EXPECT_TRUE(VectorBaseObject::getVectorIndex(num(5), index, isNumber));
    EXPECT_EQ(index, 5u);
    EXPECT_FALSE(VectorBaseObject::getVectorIndex(dbl(1.5), index, isNumber)) << "a double Atom is no name";
    EXPECT_FALSE(isNumber);

    // 1001 elements make 1000, the index meant by "1e3", the last valid one. The element written
    // as "0x10" is read back as "16", since both names mean index 16.
    IntVectorObject* v = ints->newVector(1001);
    v->setAtomProperty(key("1e3"), num(8));
    v->setAtomProperty(key("0x10"), num(6));
    EXPECT_EQ(v->getUintProperty(1000), num(8));
    EXPECT_EQ(v->getAtomProperty(key("16")), num(6));
    EXPECT_TRUE(v->hasAtomProperty(key("-0")));
}

TEST_F(VectorObjectTest, NumericNamesThatAreNoIndexUnderBothFlagSettings)
{
    IntVectorObject* v = ints->newVector(2);
    // Without the flag, reads of the two names differ: "-1" gives undefined, while "1.5" raises
    // 1069. Writes to either raise 1056, as for any name the vector does not have.
    setCompatibilityFlags(0);
    EXPECT_EQ(v->getAtomProperty(key("-1")), kUndefinedAtom) << "read along the prototype chain";
    expectError([&] { v->getAtomProperty(key("1.5")); }, "ReferenceError", 1069);
    expectError([&] { v->setAtomProperty(key("1.5"), num(1)); }, "ReferenceError", 1056);
    expectError([&] { v->setAtomProperty(key("-1"), num(1)); }, "ReferenceError", 1056);
    expectError([&] { v->setAtomProperty(key("name"), num(1)); }, "ReferenceError", 1056);
    EXPECT_FALSE(v->hasAtomProperty(key("-1")));
    EXPECT_FALSE(v->hasAtomProperty(key("1.5")));

    // With the flag both names count as bad indices, and reads and writes raise 1125 with the name
    // quoted as the index. Asking whether the property exists still answers false without an
    // error.
    setCompatibilityFlags(kCompatVectorIndexRules);
    for (const char* name : {"-1", "1.5"}) {
        EXPECT_EQ(textAfterId(expectError([&] { v->getAtomProperty(key(name)); }, "RangeError", 1125)),
                  std::string("The index ") + name + " is out of range 2.");
        expectError([&] { v->setAtomProperty(key(name), num(1)); }, "RangeError", 1125);
        EXPECT_FALSE(v->hasAtomProperty(key(name)));
    }
    // "name" is not numeric, so the flag does not change its error.
    expectError([&] { v->setAtomProperty(key("name"), num(1)); }, "ReferenceError", 1056);
}

TEST_F(VectorObjectTest, EnumerationYieldsNumbers)
{
    DoubleVectorObject* v = filled(doubles->newVector(0), {dbl(0.5), num(7)});
    std::vector<Atom> names;
    std::vector<Atom> values;
    // The cursor is the element index plus 1, because 0 both starts and ends the loop: cursor 1
    // stands for index 0. With two elements, cursor 3 is past the end and gives a null string as
    // the name and undefined as the value.
    for (int32_t i = v->nextNameIndex(0); i != 0; i = v->nextNameIndex(i)) {
        names.push_back(v->nextName(i));
        values.push_back(v->nextValue(i));
    }
    EXPECT_EQ(names, (std::vector<Atom>{num(0), num(1)}));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(core->atomToNumber(values[0]), 0.5);
    EXPECT_EQ(values[1], num(7));
    EXPECT_EQ(v->nextName(3), kNullStringAtom);
    EXPECT_EQ(v->nextValue(3), kUndefinedAtom);
}

TEST_F(VectorObjectTest, ElementRepresentations)
{
    // 3000000000 fits a uint but not an integer Atom, so it reads back as a double Atom. -1 is
    // stored modulo 2^32, which gives 4294967295.
    UIntVectorObject* u = filled(uints->newVector(0), {dbl(3000000000.0), num(-1)});
    EXPECT_TRUE(isDoubleAtom(u->getUintProperty(0)));
    EXPECT_EQ(core->atomToNumber(u->getUintProperty(0)), 3000000000.0);
    EXPECT_EQ(core->atomToNumber(u->getUintProperty(1)), 4294967295.0);

    // The int conversion cuts 2.9 to 2 and parses "12". 2^28 fits the 32-bit element, but is too
    // large for an integer Atom.
    IntVectorObject* i = filled(ints->newVector(0), {dbl(268435456.0), dbl(2.9), key("12")});
    EXPECT_TRUE(isDoubleAtom(i->getUintProperty(0))) << "2^28 reads back boxed";
    EXPECT_EQ(i->getUintProperty(1), num(2));
    EXPECT_EQ(i->getUintProperty(2), num(12));

    // A whole Number such as 5.0 reads back as an integer Atom. Negative zero must not take that
    // way, as an integer would lose its sign, and undefined is stored as NaN.
    DoubleVectorObject* d = filled(doubles->newVector(0), {dbl(-0.0), dbl(5.0), kUndefinedAtom});
    const Atom negativeZero = d->getUintProperty(0);
    ASSERT_TRUE(isDoubleAtom(negativeZero));
    EXPECT_TRUE(std::signbit(core->atomToNumber(negativeZero)));
    EXPECT_EQ(d->getUintProperty(1), num(5));
    EXPECT_TRUE(std::isnan(core->atomToNumber(d->getUintProperty(2))));

    ObjectVectorObject* any = filled(anys->newVector(0), {kUndefinedAtom, num(3)});
    EXPECT_EQ(any->getUintProperty(0), kUndefinedAtom) << "Vector.<*> keeps undefined";
}

TEST_F(VectorObjectTest, GrowthByAQuarterOnAppendAndExactOnLength)
{
    IntVectorObject* v = ints->newVector(8);
    EXPECT_EQ(v->capacity(), 8u);
    // The append finds all 8 slots in use. Only 9 are needed, but the capacity becomes 11, so two
    // more appends fit without another growth.
    v->setUintProperty(8, num(1));
    EXPECT_EQ(v->capacity(), 11u);
    IntVectorObject* exact = ints->newVector(0);
    // Setting the length states the size wanted, so no spare room is added.
    exact->set_length(10);
    EXPECT_EQ(exact->capacity(), 10u);
    // Subtracting an empty vector of the same class leaves only the element storage: 10 elements
    // of 4 bytes, 40 bytes.
    EXPECT_EQ(exact->bytesUsed() - ints->newVector(0)->bytesUsed(), 10 * sizeof(int32_t));
}

TEST_F(VectorObjectTest, ALengthBeyondTheCapacityLimitRaisesAndChangesNothing)
{
    IntVectorObject* v = filled(ints->newVector(0), {num(1)});
    // The message gives the requested length as the index and the current length as the range.
    EXPECT_EQ(textAfterId(expectError([&] { v->set_length(0x7FFFFFFF); }, "RangeError", 1125)),
              "The index 2147483647 is out of range 1.");
    DoubleVectorObject* d = doubles->newVector(0);
    // 2^29 elements of 8 bytes would take 2^32 bytes, more than a 32-bit size can express.
    expectError([&] { d->set_length(uint32_t{1} << 29); }, "RangeError", 1125);
    ObjectVectorObject* o = anys->newVector(0);
    expectError([&] { o->set_length(0xFFFFFFFF); }, "RangeError", 1125);
    // The length, the element and the capacity are checked after the errors, since a refused
    // request must not leave a half-changed vector behind.
    EXPECT_EQ(v->get_length(), 1u);
    EXPECT_EQ(v->getUintProperty(0), num(1));
    EXPECT_EQ(d->capacity(), 0u);
}

TEST_F(VectorObjectTest, FixedVectorsRefuseLengthChanges)
{
    // The vector is empty as well as fixed, which shows the order of the checks: pop() raises 1126
    // first, and only an unfixed empty vector answers its default.
    IntVectorObject* i = ints->newVector(0);
    i->set_fixed(true);
    expectError([&] { i->pop(); }, "RangeError", 1126);
    i->set_fixed(false);
    EXPECT_EQ(i->pop(), 0) << "an empty int vector pops 0 after the fixed check";
    EXPECT_EQ(doubles->newVector(0)->pop(), 0.0);
    EXPECT_EQ(anys->newVector(0)->pop(), kUndefinedAtom);

    i = filled(ints->newVector(0), {num(1), num(2)});
    i->set_fixed(true);
    expectError([&] { i->pop(); }, "RangeError", 1126);
    // push() refuses a fixed vector even with no values to add, whereas unshift() with none just
    // answers the length, 2.
    expectError([&] { i->push(nullptr, 0); }, "RangeError", 1126);
    EXPECT_EQ(i->unshift(nullptr, 0), 2u) << "unshift without values checks nothing";
    Atom one = num(1);
    expectError([&] { i->unshift(&one, 1); }, "RangeError", 1126);
    // An int vector refuses even its present length of 2 once it is fixed. The object vector below
    // accepts its present length of 1 and refuses only a real change, to 2 or to 0.
    expectError([&] { i->set_length(2); }, "RangeError", 1126);
    expectError([&] { i->setLength(2); }, "RangeError", 1126);

    ObjectVectorObject* o = filled(anys->newVector(0), {num(1)});
    o->set_fixed(true);
    o->set_length(1);
    expectError([&] { o->set_length(2); }, "RangeError", 1126);
    expectError([&] { o->set_length(0); }, "RangeError", 1126);
    EXPECT_EQ(o->get_length(), 1u);
}

TEST_F(VectorObjectTest, EachElementTypeReversesItsOwnWidth)
{
    // Odd, even, single and empty lengths: an odd count has a middle element that must stay in
    // place, and an empty vector must not be touched at all.
    const std::vector<std::vector<int32_t>> cases = {{1, 2, 3}, {1, 2, 3, 4}, {5}, {}};
    for (const auto& values : cases) {
        std::vector<Atom> atoms;
        std::vector<double> expected;
        for (int32_t value : values) {
            atoms.push_back(num(value));
            // Inserting at the front builds the reversed list, so 1, 2, 3 is expected as 3, 2, 1.
            expected.insert(expected.begin(), value);
        }
        VectorBaseObject* vectors[] = {filled(ints->newVector(0), atoms), filled(uints->newVector(0), atoms),
                                       filled(doubles->newVector(0), atoms), filled(anys->newVector(0), atoms)};
        // Each call goes through the vector's own class, because _reverse() has to swap elements
        // of that class's width: 4 bytes for int, 8 for Number.
        static_cast<IntVectorObject*>(vectors[0])->_reverse();
        static_cast<UIntVectorObject*>(vectors[1])->_reverse();
        static_cast<DoubleVectorObject*>(vectors[2])->_reverse();
        static_cast<ObjectVectorObject*>(vectors[3])->_reverse();
        for (VectorBaseObject* v : vectors)
            EXPECT_EQ(numbers(v), expected) << values.size() << " elements";
    }
}

TEST_F(VectorObjectTest, PushPopUnshiftAndShrinkingResetSlots)
{
    const Atom values[] = {num(1), dbl(2.5), key("3")};
    DoubleVectorObject* d = doubles->newVector(0);
    EXPECT_EQ(d->push(values, 3), 3u);
    EXPECT_EQ(numbers(d), (std::vector<double>{1, 2.5, 3}));
    EXPECT_EQ(d->pop(), 3.0);
    const Atom front[] = {num(8), num(9)};
    // The values go in front in the order given, 8 then 9, and not one by one, which would turn
    // them round.
    EXPECT_EQ(d->unshift(front, 2), 4u);
    EXPECT_EQ(numbers(d), (std::vector<double>{8, 9, 1, 2.5}));

    IntVectorObject* i = filled(ints->newVector(0), {num(1), num(2), num(3)});
    // The slots of 2 and 3 are cut and then come back into the length. They must read 0, so the
    // old values may not survive in storage that is kept.
    i->set_length(1);
    i->set_length(3);
    EXPECT_EQ(elements(i), (std::vector<Atom>{num(1), num(0), num(0)})) << "growing again reads defaults";
    i->setUintProperty(2, num(5));
    i->setLength(2);
    i->setLength(3);
    EXPECT_EQ(i->getUintProperty(2), num(0)) << "setLength also clears what it cuts";
    i->pop();
    i->set_length(3);
    EXPECT_EQ(i->getUintProperty(2), num(0));
}

TEST_F(VectorObjectTest, ObjectVectorsCountWhatTheyHoldAndReleaseWhatTheyVacate)
{
    // On the machine stack, which keeps them alive at a count of 0.
    ScriptObject* objects[6];
    Atom atoms[6];
    uint32_t before[6];
    for (int k = 0; k < 6; ++k) {
        objects[k] = newObject();
        atoms[k] = objects[k]->toAtom();
        // The count before the object enters any vector is the baseline. All later checks are
        // relative to it, so they do not depend on what an object starts with.
        before[k] = objects[k]->refCount();
    }
    ObjectVectorObject* v = filled(anys->newVector(0), std::vector<Atom>(atoms, atoms + 6));
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(objects[k]->refCount(), before[k] + 1);

    // A splice deleting three and inserting one releases each removed
    // element once.
    ArrayObject* insert = ArrayClass::of(toplevel)->newArrayFromValues(&atoms[0], 1);
    // The arguments are the start, the number to insert, the number to delete, the source and the
    // offset in the source. Elements 1 to 3 give way to one copy of object 0, and 6 - 3 + 1 = 4
    // remain.
    v->_spliceHelper(1, 1, 3, insert->toAtom(), 0);
    EXPECT_EQ(elements(v), (std::vector<Atom>{atoms[0], atoms[0], atoms[4], atoms[5]}));
    EXPECT_EQ(objects[0]->refCount(), before[0] + 2 + 1) << "counted by the vector twice and by the Array";
    for (int k : {1, 2, 3})
        EXPECT_EQ(objects[k]->refCount(), before[k]) << "element " << k;
    EXPECT_EQ(objects[4]->refCount(), before[4] + 1) << "moved with its count";

    EXPECT_EQ(v->pop(), atoms[5]);
    EXPECT_EQ(objects[5]->refCount(), before[5]) << "pop gives up the slot's count";
    // After the pop the vector holds object 0 twice and object 4. The cut to one element drops the
    // second count on object 0 as well as the only one on object 4.
    v->set_length(1);
    EXPECT_EQ(objects[4]->refCount(), before[4]) << "a shrink releases";
    EXPECT_EQ(objects[0]->refCount(), before[0] + 1 + 1);
    // The slots that come back read null, not the Atoms they held before, for which the vector no
    // longer has a count.
    v->set_length(3);
    EXPECT_EQ(elements(v), (std::vector<Atom>{atoms[0], kNullObjectAtom, kNullObjectAtom}));
    const Atom front[] = {atoms[2]};
    v->unshift(front, 1);
    EXPECT_EQ(objects[2]->refCount(), before[2] + 1);
    EXPECT_EQ(objects[0]->refCount(), before[0] + 1 + 1) << "moved up with its count";
}

TEST_F(VectorObjectTest, SpliceHelperChecksItsArgumentsAndCopiesSources)
{
    IntVectorObject* v = filled(ints->newVector(0), {num(1), num(2), num(3), num(4)});
    // Deleting two elements from index 3 ends at 5, past the length of 4, and the message reports
    // that end.
    EXPECT_EQ(textAfterId(expectError([&] { v->_spliceHelper(3, 0, 2, kNullObjectAtom, 0); }, "RangeError", 1125)),
              "The index 5 is out of range 4.");
    // 0xFFFFFFFF + 2 wraps to 1 in 32 bits. A check that only compared the sum with the length
    // would let this start through.
    expectError([&] { v->_spliceHelper(0xFFFFFFFF, 0, 2, kNullObjectAtom, 0); }, "RangeError", 1125);
    expectError([&] { v->_spliceHelper(0, 1, 0, kNullObjectAtom, -1); }, "RangeError", 1125);
    EXPECT_EQ(elements(v), (std::vector<Atom>{num(1), num(2), num(3), num(4)})) << "nothing changed";

    IntVectorObject* source = filled(ints->newVector(0), {num(7), num(8), num(9)});
    // Starts at offset 1 of the source: 8 and 9 replace the 2, and the 7 is skipped.
    v->_spliceHelper(1, 2, 1, source->toAtom(), 1);
    EXPECT_EQ(elements(v), (std::vector<Atom>{num(1), num(8), num(9), num(3), num(4)}));
    const Atom items[] = {dbl(5.5), key("6")};
    ArrayObject* array = ArrayClass::of(toplevel)->newArrayFromValues(items, 2);
    // Deletes four of the five elements, so only the last 4 stays, behind the Array's items
    // converted to int: 5.5 to 5 and "6" to 6.
    v->_spliceHelper(0, 2, 4, array->toAtom(), 0);
    EXPECT_EQ(elements(v), (std::vector<Atom>{num(5), num(6), num(4)}));
    // Start 3 equals the length and is allowed. With nothing to insert, undefined is accepted as
    // the source.
    v->_spliceHelper(3, 0, 0, kUndefinedAtom, 0);
    EXPECT_EQ(v->get_length(), 3u);

    v->set_fixed(true);
    // One in and one out would keep the length, but an int vector refuses a splice as soon as it
    // is fixed. The object vector compares the two counts and raises 1126 only when they differ.
    expectError([&] { v->_spliceHelper(0, 1, 1, array->toAtom(), 0); }, "RangeError", 1126);
    ObjectVectorObject* o = filled(anys->newVector(0), {num(1), num(2)});
    o->set_fixed(true);
    o->_spliceHelper(0, 1, 1, array->toAtom(), 0);
    EXPECT_EQ(core->atomToNumber(o->getUintProperty(0)), 5.5) << "a fixed object vector keeps its length";
    expectError([&] { o->_spliceHelper(0, 2, 1, array->toAtom(), 0); }, "RangeError", 1126);
}

TEST_F(VectorObjectTest, FilterAndMapMakeVectorsOfTheSameType)
{
    TestFunction* one = newFunction();
    // The integer 1 would pass for true in a condition, but the filter compares with the true Atom
    // and so drops all three elements.
    one->result = num(1);
    UIntVectorObject* v = filled(uints->newVector(0), {num(4), num(5), num(6)});
    VectorBaseObject* none = v->genericFilter(one, kNullObjectAtom);
    EXPECT_EQ(none->get_length(), 0u) << "only the true Atom keeps an element";
    EXPECT_EQ(none->vtable, v->vtable);

    TestFunction* odd = newFunction();
    // The callback finds the element in argv[1] and the vector being walked in argv[3]. Of 4, 5
    // and 6 only 5 is odd, so the filter keeps 5, and the map turns false, true, false into 0, 1,
    // 0.
    odd->behaviour = [&](int32_t, Atom* argv) {
        EXPECT_EQ(argv[3], v->toAtom());
        return integerAtomValue(argv[1]) % 2 ? kTrueAtom : kFalseAtom;
    };
    EXPECT_EQ(elements(v->genericFilter(odd, kNullObjectAtom)), (std::vector<Atom>{num(5)}));
    EXPECT_EQ(elements(v->genericMap(odd, kNullObjectAtom)), (std::vector<Atom>{num(0), num(1), num(0)}))
        << "map converts the answers to the element type";
    // Without a function the map still makes a vector of the full length, filled with the element
    // type's default.
    EXPECT_EQ(elements(v->genericMap(nullptr, kNullObjectAtom)), (std::vector<Atom>{num(0), num(0), num(0)}));
}

TEST_F(VectorObjectTest, AConversionThatAppendsDuringAWriteLosesNothing)
{
    IntVectorObject* v = filled(ints->newVector(0), {num(1)});
    TestFunction* valueOf = newFunction();
    valueOf->behaviour = [&](int32_t, Atom*) {
        // Appends while the outer write at index 1 is still converting its value. That write has
        // already raised the length to 2, so 7 lands at index 2. If the length were raised only
        // after the conversion, 7 would go to index 1 and be overwritten by 42. The append may
        // also move the storage, so the outer store must not use an address taken before the
        // conversion.
        v->setUintProperty(v->get_length(), num(7));
        return num(42);
    };
    ScriptObject* value = newObject();
    value->setAtomProperty(key("valueOf"), valueOf->toAtom());
    v->setUintProperty(1, value->toAtom());
    EXPECT_EQ(elements(v), (std::vector<Atom>{num(1), num(42), num(7)}));
}

TEST_F(VectorObjectTest, TypedElementAccessKeepsTheRangeRules)
{
    DoubleVectorObject* d = doubles->newVector(0);
    // The typed accessors take and give the element type itself, with no Atom between, and keep
    // the rules of the property calls: a store may append at the length but not beyond it, and the
    // sign of -0.0 survives.
    d->setElement(0, 0.25);
    d->setElement(1, -0.0);
    EXPECT_EQ(d->get_length(), 2u) << "a store at the length appends";
    EXPECT_EQ(d->getElement(0), 0.25);
    EXPECT_TRUE(std::signbit(d->getElement(1)));
    expectError([&] { d->setElement(3, 1.0); }, "RangeError", 1125);
    expectError([&] { d->getElement(2); }, "RangeError", 1125);
    // Once the vector is fixed, index 2, equal to the length, is out of range, while a store
    // inside the length still works.
    d->set_fixed(true);
    expectError([&] { d->setElement(2, 1.0); }, "RangeError", 1125);
    d->setElement(1, 2.0);
    EXPECT_EQ(d->getElement(1), 2.0);
}

}  // namespace
}  // namespace tolvane
