// Array sort and sortOn: the comparators chosen by the flags, undefined
// elements and missing indices set aside at the end, UNIQUESORT and
// RETURNINDEXEDARRAY, the argument errors, sortOn with one and two fields,
// the two numeric forms around 2^27, the kernel's comparison counts and the
// lengths returned unsorted.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/arrays/ArraySorter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// Checks Array sort and sortOn through the static entry points of ArrayClass, and the sorting
// kernel on its own through ArraySorter. A test builds its receiver with the helpers, passes the
// arguments packed in an Array, and then compares both the returned atom and the state of the
// receiver, since the flags decide whether the receiver is sorted in place, left alone or answered
// with indices. The collector mode is chosen in the constructor, so the derived fixture can run
// the same helpers with a collection at every allocation.
class ArraySorterTest : public ToplevelTest {
protected:
    explicit ArraySorterTest(int mode = Krgc::GC::kModeNonIncremental) : ToplevelTest(mode) {}

    static Atom num(int32_t value) { return integerToAtom(value); }
    ArrayObject* array(const std::vector<Atom>& values)
    {
        return ArrayClass::of(toplevel)->newArrayFromValues(values.data(), static_cast<uint32_t>(values.size()));
    }
    // Missing indices come out as undefined here, so tests that care about the difference ask
    // hasUintProperty as well.
    std::vector<Atom> elements(ArrayObject* a)
    {
        std::vector<Atom> out;
        for (uint32_t i = 0; i < a->getLength(); ++i)
            out.push_back(a->getUintProperty(i));
        return out;
    }
    // The value must be the atom of an Array, as it is cast unchecked. The 0 that UNIQUESORT
    // answers for duplicates cannot be passed here.
    std::string texts(Atom value)
    {
        std::string out;
        ArrayObject* a = static_cast<ArrayObject*>(atomToObject(value));
        for (uint32_t i = 0; i < a->getLength(); ++i)
            out += (i ? "," : "") + textOf(a->getUintProperty(i));
        return out;
    }
    Atom sort(ArrayObject* a, const std::vector<Atom>& args)
    {
        // The arguments travel as one Array, so an empty list stands for a call without arguments.
        return ArrayClass::genericSort(toplevel, a->toAtom(), array(args));
    }
    // An object with the named integer fields.
    Atom record(const std::vector<std::pair<const char*, Atom>>& fields)
    {
        ScriptObject* object = newObject();
        for (const auto& [name, value] : fields)
            object->setAtomProperty(key(name), value);
        return object->toAtom();
    }
};

TEST_F(ArraySorterTest, StringOrderNumericOrderAndCase)
{
    struct Case {
        std::vector<Atom> values;
        int32_t flags;
        std::string expected;
    };
    // Flags of -1 mean a call with no arguments, which compares as text: 10 comes before 9 because
    // "1" is less than "9". Capitals sort before small letters, so "B" precedes "a" unless case is
    // ignored, and the empty text comes first.
    const Case cases[] = {
        {{num(3), num(1), num(2)}, -1, "1,2,3"},
        {{num(10), num(9), num(1)}, -1, "1,10,9"},
        {{num(10), num(9), num(1)}, ArraySorter::kNumeric, "1,9,10"},
        {{num(10), num(9), num(1)}, ArraySorter::kNumeric | ArraySorter::kDescending, "10,9,1"},
        {{key("b"), key("B"), key("a")}, -1, "B,a,b"},
        {{key("b"), key("C"), key("a")}, ArraySorter::kCaseInsensitive, "a,b,C"},
        {{key("b"), key("C"), key("a")}, ArraySorter::kCaseInsensitive | ArraySorter::kDescending, "C,b,a"},
        {{key("10"), key("2")}, ArraySorter::kNumeric, "2,10"},
        {{key("ab"), key("a"), key("")}, -1, ",a,ab"},
    };
    for (const Case& c : cases) {
        ArrayObject* a = array(c.values);
        const Atom result = c.flags < 0 ? sort(a, {}) : sort(a, {num(c.flags)});
        // The sort works in place and answers the receiver itself, not a copy.
        EXPECT_EQ(result, a->toAtom());
        EXPECT_EQ(texts(result), c.expected) << c.flags;
    }
}

TEST_F(ArraySorterTest, UndefinedElementsAndMissingIndicesGoLast)
{
    ArrayObject* a = array({num(5), kUndefinedAtom, num(2)});
    sort(a, {});
    EXPECT_EQ(elements(a), (std::vector<Atom>{num(2), num(5), kUndefinedAtom}));

    ArrayObject* b = array({num(2), num(1)});
    // Adds two missing indices without storing anything. They must still be missing after the sort
    // and not become stored undefined values.
    b->setLength(4);
    sort(b, {});
    EXPECT_EQ(b->getLength(), 4u);
    EXPECT_EQ(b->getUintProperty(0), num(1));
    EXPECT_EQ(b->getUintProperty(1), num(2));
    EXPECT_FALSE(b->hasUintProperty(2));
    EXPECT_FALSE(b->hasUintProperty(3));

    // A gap in the middle: the present undefined before the missing index.
    ArrayObject* c = array({num(3), kUndefinedAtom});
    // The array is now 3, undefined, a gap at 2, and 1. Sorting gives 1, 3, the stored undefined
    // at index 2, and the gap at index 3.
    c->setUintProperty(3, num(1));
    sort(c, {});
    EXPECT_EQ(elements(c), (std::vector<Atom>{num(1), num(3), kUndefinedAtom, kUndefinedAtom}));
    // Both read as undefined in the list above, so only the presence check shows that the stored
    // one comes first.
    EXPECT_TRUE(c->hasUintProperty(2));
    EXPECT_FALSE(c->hasUintProperty(3));
}

TEST_F(ArraySorterTest, UniqueSortAndIndexedResults)
{
    ArrayObject* same = array({num(1), num(2), num(2)});
    // Two equal elements make UNIQUESORT answer 0 in place of the array.
    EXPECT_EQ(sort(same, {num(ArraySorter::kUniqueSort)}), num(0));
    ArrayObject* distinct = array({num(3), num(1), num(2)});
    EXPECT_EQ(sort(distinct, {num(ArraySorter::kUniqueSort)}), distinct->toAtom());
    EXPECT_EQ(elements(distinct), (std::vector<Atom>{num(1), num(2), num(3)}));
    // The equal values are not neighbours at the start, so they are found only by sorting. The
    // order before the call must survive, which means that the result is written back only after
    // the check.
    ArrayObject* unsorted = array({num(2), num(1), num(2)});
    EXPECT_EQ(sort(unsorted, {num(ArraySorter::kUniqueSort)}), num(0));
    EXPECT_EQ(elements(unsorted), (std::vector<Atom>{num(2), num(1), num(2)})) << "the receiver is left unchanged";

    ArrayObject* letters = array({key("b"), key("a"), key("c")});
    // The answer lists the old positions in sorted order: "a" was at 1, "b" at 0 and "c" at 2. The
    // receiver keeps its order, so the second call starts from the same letters and gives 2, 0, 1.
    EXPECT_EQ(texts(sort(letters, {num(ArraySorter::kReturnIndexedArray)})), "1,0,2");
    EXPECT_EQ(texts(sort(letters, {num(ArraySorter::kReturnIndexedArray | ArraySorter::kDescending)})), "2,0,1");
    EXPECT_EQ(texts(letters->toAtom()), "b,a,c");
}

TEST_F(ArraySorterTest, ArgumentErrorsNameFunctionOrNumber)
{
    ArrayObject* a = array({num(3), kUndefinedAtom});
    // A numeric sort does not set undefined aside as the text sort does. It raises an error, and
    // the receiver stays as it was.
    EXPECT_EQ(expectError([&] { sort(a, {num(ArraySorter::kNumeric)}); }, "TypeError", kCheckTypeFailedError),
              "Error #1034: Type Coercion failed: cannot convert undefined to Number.");
    EXPECT_EQ(elements(a), (std::vector<Atom>{num(3), kUndefinedAtom}));
    // A first argument that is not a number has to be a function. Null, a text and a plain object
    // are each refused, with Function named in the message.
    EXPECT_NE(expectError([&] { sort(a, {kNullObjectAtom}); }, "TypeError", kCheckTypeFailedError).find("Function"),
              std::string::npos);
    EXPECT_NE(expectError([&] { sort(a, {key("x")}); }, "TypeError", kCheckTypeFailedError).find("Function"),
              std::string::npos);
    EXPECT_NE(expectError([&] { sort(a, {newObject()->toAtom()}); }, "TypeError", kCheckTypeFailedError)
                  .find("Function"),
              std::string::npos);
    TestFunction* f = newFunction();
    // After a compare function the flags must be a real number: the text "1" is refused rather
    // than converted.
    EXPECT_NE(expectError([&] { sort(a, {f->toAtom(), key("1")}); }, "TypeError", kCheckTypeFailedError).find("Number"),
              std::string::npos);
    // A receiver that is not an object gives undefined and raises nothing.
    EXPECT_EQ(ArrayClass::genericSort(toplevel, num(1), array({})), kUndefinedAtom);
}

TEST_F(ArraySorterTest, CompareFunctions)
{
    TestFunction* f = newFunction();
    // The values to compare are at positions 1 and 2, while argc counts only those two. Position 0
    // is left for the receiver.
    f->behaviour = [&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 2);
        return core->doubleToAtom(core->atomToNumber(argv[1]) - core->atomToNumber(argv[2]));
    };
    ArrayObject* a = array({num(30), num(4), num(200), num(1)});
    // The function answers the plain difference, which is ascending, so the order 200, 30, 4, 1
    // comes from DESCENDING turning its answers round.
    EXPECT_EQ(sort(a, {f->toAtom(), num(ArraySorter::kNumeric | ArraySorter::kDescending)}), a->toAtom());
    EXPECT_EQ(texts(a->toAtom()), "200,30,4,1") << "NUMERIC is ignored, DESCENDING applies";
    EXPECT_EQ(f->lastReceiver, a->toAtom());

    // Answers between -1 and 1 count as equal.
    TestFunction* half = newFunction();
    half->result = core->doubleToAtom(0.5);
    ArrayObject* b = array({num(3), num(1), num(2)});
    // An answer of 0.5 makes every pair equal, so UNIQUESORT sees duplicates in 3, 1, 2 and
    // answers 0.
    EXPECT_EQ(sort(b, {half->toAtom(), num(ArraySorter::kUniqueSort)}), num(0));

    // A raise leaves the receiver as it was and frees the run's memory.
    TestFunction* thrower = newFunction();
    // The return type is written out because throwError does not return and the lambda has no
    // return statement to deduce it from.
    thrower->behaviour = [&](int32_t, Atom*) -> Atom { toplevel->throwError(kNotImplementedError); };
    ArrayObject* c = array({num(3), num(1), num(2)});
    auto error = catchError([&] { sort(c, {thrower->toAtom()}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, kNotImplementedError);
    // The function raises at its first call, before any result could have been written back.
    EXPECT_EQ(texts(c->toAtom()), "3,1,2");
}

TEST_F(ArraySorterTest, SortOnOneAndTwoFields)
{
    // The 7 has no fields and cannot take part in the comparison, so it is set behind the objects
    // whatever its value.
    ArrayObject* a = array({record({{"n", num(30)}}), num(7), record({{"n", num(4)}}), record({{"n", num(200)}})});
    EXPECT_EQ(ArrayClass::genericSortOn(toplevel, a->toAtom(), key("n"), num(ArraySorter::kNumeric)), a->toAtom());
    std::vector<std::string> order;
    for (Atom e : elements(a))
        order.push_back(isObjectAtom(e) ? textOf(atomToObject(e)->getAtomProperty(key("n"))) : textOf(e));
    EXPECT_EQ(order, (std::vector<std::string>{"4", "30", "200", "7"})) << "non-objects follow the objects";

    ArrayObject* b = array({record({{"x", num(1)}, {"y", num(2)}}), record({{"x", num(2)}, {"y", num(9)}}),
                            record({{"x", num(1)}, {"y", num(1)}}), record({{"x", num(2)}, {"y", num(3)}})});
    // The flags Array pairs with the names by position: x descending, then y ascending for equal
    // x. The two records with x 2 come first, ordered 3 and 9, then those with x 1, ordered 1 and
    // 2.
    ArrayClass::genericSortOn(toplevel, b->toAtom(), array({key("x"), key("y")})->toAtom(),
                              array({num(ArraySorter::kDescending), num(0)})->toAtom());
    std::string pairs;
    for (Atom e : elements(b))
        pairs += textOf(atomToObject(e)->getAtomProperty(key("x"))) +
                 textOf(atomToObject(e)->getAtomProperty(key("y"))) + " ";
    EXPECT_EQ(pairs, "23 29 11 12 ");

    // The overall flags are the first field's: RETURNINDEXEDARRAY there.
    ArrayObject* c = array({record({{"x", num(2)}}), record({{"x", num(1)}})});
    // The x values are 2 and 1, so the smaller is at position 1 and the indices are 1, 0.
    const Atom indices = ArrayClass::genericSortOn(toplevel, c->toAtom(), array({key("x")})->toAtom(),
                                                   array({num(ArraySorter::kReturnIndexedArray)})->toAtom());
    EXPECT_EQ(texts(indices), "1,0");

    // A names Array of a script-chosen length is refused, not walked.
    ArrayObject* names = array({key("x")});
    // Only the length grows to 2^29, with one element present, so this costs nothing to set up.
    // Walking or reserving that many names would be far too much, so the call raises an error.
    names->setLength(1u << 29);
    auto error = catchError([&] { ArrayClass::genericSortOn(toplevel, c->toAtom(), names->toAtom(), num(0)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, kOutOfMemoryError);
}

TEST_F(ArraySorterTest, TheTwoNumericFormsAround2Pow27)
{
    for (const bool compatible : {false, true}) {
        // The flag is set on each pass, also to 0, so the second pass does not depend on what the
        // first one left.
        setCompatibilityFlags(compatible ? ArraySorter::kNumericSortCompatibilityFlag : 0);
        ArrayObject* a = array({num(1 << 27), num(-(1 << 27))});
        sort(a, {num(ArraySorter::kNumeric)});
        // Without the flag 2^27 stays in front of -2^27, against their numeric order. With it the
        // two are ordered by value. Small numbers such as 5 and -5 come out right in both forms.
        EXPECT_EQ(a->getUintProperty(0), compatible ? num(-(1 << 27)) : num(1 << 27)) << compatible;
        ArrayObject* small = array({num(5), num(-5)});
        sort(small, {num(ArraySorter::kNumeric)});
        EXPECT_EQ(small->getUintProperty(0), num(-5)) << compatible;
    }
}

TEST_F(ArraySorterTest, KernelComparisonCounts)
{
    struct Case {
        std::vector<int32_t> values;
        uint64_t comparisons;
    };
    // The exact counts fix the kernel's sequence of comparisons, which a script can observe
    // through its compare function. Three values in order need 2, the other two orders shown need
    // 3.
    const Case cases[] = {{{2, 1}, 1}, {{1, 2}, 1}, {{1, 2, 3}, 2}, {{3, 2, 1}, 3}, {{2, 3, 1}, 3}};
    for (const Case& c : cases) {
        std::vector<Atom> values;
        for (int32_t v : c.values)
            values.push_back(num(v));
        ArraySorter sorter(toplevel, ArraySorter::numericCompare, values.data(), static_cast<uint32_t>(values.size()));
        // Both bounds are inclusive and unsigned, so the list must not be empty: size - 1 would
        // wrap around. Each case has at least two values.
        ArraySorter::quickSort(&sorter, 0, static_cast<uint32_t>(values.size() - 1));
        EXPECT_EQ(sorter.comparisons(), c.comparisons) << c.values.size();
        // The sorter orders positions and leaves the input as it is, so position(i) leads back to
        // the value that belongs at place i.
        for (uint32_t i = 0; i + 1 < values.size(); ++i)
            EXPECT_LE(c.values[sorter.position(i)], c.values[sorter.position(i + 1)]);
    }
    // A million equal words: one partition pass, no quadratic walk.
    const uint32_t count = 1000000;
    const std::vector<Atom> same(count, key("w"));
    ArraySorter sorter(toplevel, ArraySorter::stringCompare, same.data(), count);
    ArraySorter::quickSort(&sorter, 0, count - 1);
    // The bound is two million comparisons. Comparing every pair would take about 5 * 10^11 and
    // the test would not finish in reasonable time.
    EXPECT_LE(sorter.comparisons(), uint64_t{2} * count);
}

TEST_F(ArraySorterTest, EmptyAndOverlongReceiversAreReturnedUnsorted)
{
    // Covers an empty receiver and the lengths 2^27 and 2^28. Plain objects are used because their
    // length is an ordinary property that can claim any size without elements.
    for (const double length : {0.0, 134217728.0, 268435456.0}) {
        ScriptObject* object = newObject();
        object->setAtomProperty(key("length"), core->doubleToAtom(length));
        object->setUintProperty(0, num(2));
        object->setUintProperty(1, num(1));
        // The receiver comes back even though RETURNINDEXEDARRAY asks for a list of indices.
        EXPECT_EQ(ArrayClass::genericSort(toplevel, object->toAtom(), array({num(ArraySorter::kReturnIndexedArray)})),
                  object->toAtom());
        EXPECT_EQ(ArrayClass::genericSortOn(toplevel, object->toAtom(), key("x"), num(0)), object->toAtom());
        // The elements are 2 and 1, so a sort that had run would have put 1 at index 0.
        EXPECT_EQ(object->getUintProperty(0), num(2));
    }
}

// The sorter's work lists hold the values under sort and the sort keys: a
// collection in the middle of a sort (one at every allocation here) must
// find them through the lists.
class GreedyArraySorterTest : public ArraySorterTest {
protected:
    GreedyArraySorterTest() : ArraySorterTest(Krgc::GC::kModeGreedy) {}

    // Each value goes into the array as soon as it is made: a list outside
    // the collected heap would not keep it through the next allocation.
    ArrayObject* doubles(const std::vector<double>& values)
    {
        ArrayObject* a = array({});
        // A store at the current length appends, so the order of the list is kept.
        for (double v : values)
            a->setUintProperty(a->getLength(), core->doubleToAtom(v));
        return a;
    }
};

TEST_F(GreedyArraySorterTest, CollectionsDuringASortLeaveTheWorkListsAlone)
{
    // The fractions and 1e10 do not fit the integer atoms, so they are boxed and live on the
    // collected heap, where a missed reference would lose them.
    const std::vector<double> values = {8.5, -3.25, 1e10, 0.125, 7.75, -0.001, 42.5, 3.5};
    for (int round = 0; round < 4; ++round) {
        ArrayObject* a = doubles(values);
        sort(a, {});
        // This is text order: the minus sign sorts before the digits, and "-0" before "-3", so
        // -0.001 precedes -3.25, and 10000000000 comes before 3.5.
        EXPECT_EQ(texts(a->toAtom()), "-0.001,-3.25,0.125,10000000000,3.5,42.5,7.75,8.5") << round;
    }

    // A compare function that allocates (its answer is a boxed double) and
    // runs a full collection of its own besides.
    TestFunction* f = newFunction();
    f->behaviour = [&](int32_t, Atom* argv) {
        collect();
        // Answers between -1 and 1 count as equal: the sign, boxed.
        const double difference = core->atomToNumber(argv[1]) - core->atomToNumber(argv[2]);
        // The raw difference would not do: -0.001 and 0.125 differ by 0.126, which would count as
        // equal and leave their order open. With 1.5 each unequal pair lies outside the range from
        // -1 to 1.
        return core->doubleToAtom(difference < 0 ? -1.5 : difference > 0 ? 1.5 : 0.0);
    };
    for (int round = 0; round < 2; ++round) {
        ArrayObject* a = doubles(values);
        sort(a, {f->toAtom()});
        EXPECT_EQ(texts(a->toAtom()), "-3.25,-0.001,0.125,3.5,7.75,8.5,42.5,10000000000") << round;
    }

    // sortOn keeps its field names and its keys the same way.
    ArrayObject* r = array({});
    for (double v : values) {
        ScriptObject* object = newObject();
        // The object goes into the array before its field value is allocated, because that
        // allocation already runs a collection.
        r->setUintProperty(r->getLength(), object->toAtom());
        object->setAtomProperty(key("n"), core->doubleToAtom(v));
    }
    ArrayClass::genericSortOn(toplevel, r->toAtom(), key("n"), num(ArraySorter::kNumeric | ArraySorter::kDescending));
    std::string order;
    for (Atom e : elements(r))
        order += textOf(atomToObject(e)->getAtomProperty(key("n"))) + " ";
    // The order is by number and from the largest down, so -3.25 is last here, although it was
    // second in the text sort.
    EXPECT_EQ(order, "10000000000 42.5 8.5 7.75 3.5 0.125 -0.001 -3.25 ");
}

}  // namespace
}  // namespace tolvane
