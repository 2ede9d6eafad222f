// The generic bodies of Array's natives, on Arrays (dense and with gaps) and
// on plain objects with a length: pop, shift, reverse, concat, slice,
// splice, unshift, indexOf, lastIndexOf and the callback family, with the
// result sizes that a script-chosen length must not dictate.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace tolvane {
namespace {

// Calls the generic bodies of ArrayClass on dense Arrays, Arrays with gaps and plain objects with
// a length, then checks both the returned value and what is left in the receiver. The helpers
// build such receivers, and elements reads them back through the length and the index reads, so
// one expected list can serve an Array and a plain object alike. Callback cases use a TestFunction
// that counts its calls and can run a lambda.
class ArrayClassTest : public ToplevelTest {
protected:
    void TearDown() override
    {
        // The limit is static and outlives the test. Without this reset, a test that lowers it
        // would leave later ones in the same process with the small limit.
        ArrayObject::setDenseItemLimit(ArrayObject::kDenseItemLimit);
        ToplevelTest::TearDown();
    }

    static Atom num(int32_t value) { return integerToAtom(value); }
    ArrayObject* array(const std::vector<Atom>& values)
    {
        // An empty vector may give a null data pointer, which goes along with a count of 0.
        return ArrayClass::of(toplevel)->newArrayFromValues(values.data(), static_cast<uint32_t>(values.size()));
    }
    // 0, 10, 20 ... below count * 10.
    ArrayObject* tens(int32_t count)
    {
        std::vector<Atom> values;
        for (int32_t i = 0; i < count; ++i)
            values.push_back(num(i * 10));
        return array(values);
    }
    // A plain object with elements values and a length property.
    ScriptObject* arrayLike(const std::vector<Atom>& values, Atom length)
    {
        ScriptObject* object = newObject();
        for (uint32_t i = 0; i < values.size(); ++i)
            object->setUintProperty(i, values[i]);
        // The length is stored as given and need not agree with the elements, so a case can pass a
        // string, a fraction or 4e9 with a single element.
        object->setAtomProperty(key("length"), length);
        return object;
    }
    // Reads every index below the length, so a gap comes out as undefined, just like a stored
    // undefined. Cases that must tell them apart ask hasUintProperty or isFullyDense. The walk is
    // as long as the length, which rules it out for the huge receivers below.
    std::vector<Atom> elements(ScriptObject* object)
    {
        std::vector<Atom> out;
        const uint32_t length = getLengthProperty(toplevel, object->toAtom());
        for (uint32_t i = 0; i < length; ++i)
            out.push_back(object->getUintProperty(i));
        return out;
    }
    // Returns the property as stored, without the conversion that getLengthProperty applies.
    Atom lengthOf(ScriptObject* object) { return object->getAtomProperty(key("length")); }
};

TEST_F(ArrayClassTest, TheLengthIsReadWithToInt32AsUnsigned)
{
    // -1 keeps its 32 bits and reads as 2^32 - 1 when taken as unsigned; 2.9 is truncated to 2.
    EXPECT_EQ(getLengthProperty(toplevel, arrayLike({}, num(-1))->toAtom()), 4294967295u);
    EXPECT_EQ(getLengthProperty(toplevel, arrayLike({}, core->doubleToAtom(2.9))->toAtom()), 2u);
    EXPECT_EQ(getLengthProperty(toplevel, newObject()->toAtom()), 0u) << "no length reads as 0";
    EXPECT_EQ(getLengthProperty(toplevel, tens(7)->toAtom()), 7u);
}

TEST_F(ArrayClassTest, PopAndShiftOnArraysAndPlainObjects)
{
    for (auto op : {&ArrayClass::genericPop, &ArrayClass::genericShift}) {
        // The text x converts to NaN and so to a length of 0. The bodies then replace the text
        // with the number 0.
        ScriptObject* empty = arrayLike({}, key("x"));
        EXPECT_EQ(op(toplevel, empty->toAtom()), kUndefinedAtom);
        EXPECT_EQ(lengthOf(empty), num(0)) << "an empty receiver has its length set to 0";
        // A number or null as receiver yields undefined and raises nothing.
        EXPECT_EQ(op(toplevel, num(3)), kUndefinedAtom);
        EXPECT_EQ(op(toplevel, kNullObjectAtom), kUndefinedAtom);
    }
    ScriptObject* object = arrayLike({num(1), num(2), num(3)}, num(3));
    // Pop takes index 2 and deletes it, leaving 1, 2. The shift then takes 1, moves 2 down to
    // index 0 and deletes index 1, so no stale copy stays behind the new length.
    EXPECT_EQ(ArrayClass::genericPop(toplevel, object->toAtom()), num(3));
    EXPECT_EQ(lengthOf(object), num(2));
    EXPECT_FALSE(object->hasUintProperty(2));
    EXPECT_EQ(ArrayClass::genericShift(toplevel, object->toAtom()), num(1));
    EXPECT_EQ(elements(object), (std::vector<Atom>{num(2)}));
    EXPECT_FALSE(object->hasUintProperty(1));

    ArrayObject* dense = tens(3);
    EXPECT_EQ(ArrayClass::genericShift(toplevel, dense->toAtom()), num(0));
    EXPECT_EQ(elements(dense), (std::vector<Atom>{num(10), num(20)}));
    EXPECT_TRUE(dense->isFullyDense());
    ArrayObject* sparse = tens(2);
    // Storing at index 4 leaves 2 and 3 as gaps and makes the length 5. After the shift 10 is at
    // 0, 40 at 3 and the length is 4; the pop then takes 40 and leaves 3.
    sparse->setUintProperty(4, num(40));
    EXPECT_EQ(ArrayClass::genericShift(toplevel, sparse->toAtom()), num(0));
    EXPECT_EQ(elements(sparse), (std::vector<Atom>{num(10), kUndefinedAtom, kUndefinedAtom, num(40)}));
    EXPECT_EQ(ArrayClass::genericPop(toplevel, sparse->toAtom()), num(40));
    EXPECT_EQ(sparse->getLength(), 3u);
}

TEST_F(ArrayClassTest, ReverseInPlaceAndAcrossGaps)
{
    // A receiver that is no object comes back unchanged.
    EXPECT_EQ(ArrayClass::genericReverse(toplevel, num(5)), num(5));
    ArrayObject* dense = tens(4);
    EXPECT_EQ(ArrayClass::genericReverse(toplevel, dense->toAtom()), dense->toAtom());
    EXPECT_EQ(elements(dense), (std::vector<Atom>{num(30), num(20), num(10), num(0)}));

    ArrayObject* gap = tens(2);
    // The Array is 0, 10, gap, 30. Reversing swaps index 0 with 3 and 1 with 2, so 10 lands on 2
    // and the gap on 1.
    gap->setUintProperty(3, num(30));
    ArrayClass::genericReverse(toplevel, gap->toAtom());
    EXPECT_EQ(elements(gap), (std::vector<Atom>{num(30), kUndefinedAtom, num(10), num(0)}));
    EXPECT_TRUE(gap->hasUintProperty(1)) << "the gap is written back as a stored value";

    // With three elements the outer two swap and the middle one stays.
    ScriptObject* object = arrayLike({num(1), num(2), num(3)}, num(3));
    ArrayClass::genericReverse(toplevel, object->toAtom());
    EXPECT_EQ(elements(object), (std::vector<Atom>{num(3), num(2), num(1)}));
}

TEST_F(ArrayClassTest, SliceBounds)
{
    struct Case {
        double a, b;
        std::vector<int32_t> expected;
    };
    // The receiver has five elements. A negative bound has the length added before it is
    // truncated: -2 gives 3, and -0.5 gives 4.5, hence index 4. What is still negative becomes 0,
    // as with -9. NaN counts as 0, bounds beyond the length stop at 5, and an end at or before the
    // start gives an empty result.
    const Case cases[] = {
        {-2, 4294967295.0, {30, 40}}, {3, 1, {}},          {-0.5, 4294967295.0, {40}},
        {NAN, 2, {0, 10}},            {1, NAN, {}},        {-9, 1, {0}},
        {1.9, 3.9, {10, 20}},         {6, 9, {}},          {0, -1, {0, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        std::vector<Atom> expected;
        for (int32_t v : c.expected)
            expected.push_back(num(v));
        ArrayObject* result = ArrayClass::genericSlice(toplevel, tens(5)->toAtom(), c.a, c.b);
        EXPECT_EQ(elements(result), expected) << c.a << " " << c.b;
        // The plain object holds the same elements, so it must yield the same result as the Array.
        ScriptObject* object = arrayLike({num(0), num(10), num(20), num(30), num(40)}, num(5));
        EXPECT_EQ(elements(ArrayClass::genericSlice(toplevel, object->toAtom(), c.a, c.b)), expected);
    }
    // A receiver that is no object gives null, not an empty Array.
    EXPECT_EQ(ArrayClass::genericSlice(toplevel, kUndefinedAtom, 0, 1), nullptr);

    ArrayObject* gap = tens(1);
    gap->setUintProperty(2, num(20));
    ArrayObject* copy = ArrayClass::genericSlice(toplevel, gap->toAtom(), 0, 3);
    EXPECT_TRUE(copy->isFullyDense()) << "a gap is copied as a stored undefined";
    EXPECT_EQ(elements(copy), (std::vector<Atom>{num(0), kUndefinedAtom, num(20)}));
}

TEST_F(ArrayClassTest, AScriptChosenLengthNeitherSizesTheResultNorEndsTheProcess)
{
    // With the limit at 1000 the oversized results fail soon, without first growing to the normal
    // limit.
    ArrayObject::setDenseItemLimit(1000);
    // 4e9 fits an unsigned 32-bit length but no integer Atom, so it is stored as a double.
    ScriptObject* huge = arrayLike({num(1)}, core->doubleToAtom(4e9));
    auto slice = catchError([&] { ArrayClass::genericSlice(toplevel, huge->toAtom(), 0, 4294967295.0); });
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->id, kOutOfMemoryError);
    EXPECT_EQ(slice->className, "Error");

    // A start without a delete count removes everything to the end, so the Array of removed
    // elements would need 4e9 entries.
    ArrayObject* args = array({num(0)});
    auto splice = catchError([&] { ArrayClass::genericSplice(toplevel, huge->toAtom(), args); });
    ASSERT_TRUE(splice);
    EXPECT_EQ(splice->id, kOutOfMemoryError);
    EXPECT_EQ(getLengthProperty(toplevel, huge->toAtom()), 4000000000u) << "the receiver is left as it was";

    // Only index 0 is stored; the other 499 entries are filled in, and 500 stays under the limit
    // of 1000.
    ArrayObject* small = ArrayClass::genericSlice(toplevel, arrayLike({num(1)}, num(500))->toAtom(), 0, 500);
    EXPECT_EQ(small->getLength(), 500u) << "below the limit the result grows as it fills";
}

TEST_F(ArrayClassTest, SpliceStartAndDeleteCount)
{
    struct Case {
        std::vector<Atom> args;
        std::vector<int32_t> removed, left;
    };
    // Each row starts from 0, 10, 20, 30, 40. Start -1 means index 4, and without a delete count
    // the rest goes. The count -3 becomes 0, and 4294967297, which is 2^32 + 1, wraps to 1 and
    // removes just 10. A count of 9 from index 3 is cut to the 2 elements there. Infinite starts
    // clamp to 0 and to 5, so the 5 is appended; the text 2.7 becomes 2 and NaN removes nothing.
    const Case cases[] = {
        {{num(-1)}, {40}, {0, 10, 20, 30}},
        {{num(1), num(-3)}, {}, {0, 10, 20, 30, 40}},
        {{num(1), core->doubleToAtom(4294967297.0)}, {10}, {0, 20, 30, 40}},
        {{num(1), num(2), num(7), num(8), num(9)}, {10, 20}, {0, 7, 8, 9, 30, 40}},
        {{num(3), num(9), num(7)}, {30, 40}, {0, 10, 20, 7}},
        {{core->doubleToAtom(-INFINITY), num(1)}, {0}, {10, 20, 30, 40}},
        {{core->doubleToAtom(INFINITY), num(1), num(5)}, {}, {0, 10, 20, 30, 40, 5}},
        {{key("2.7"), core->doubleToAtom(NAN)}, {}, {0, 10, 20, 30, 40}},
    };
    auto numbers = [&](const std::vector<int32_t>& values) {
        std::vector<Atom> out;
        for (int32_t v : values)
            out.push_back(num(v));
        return out;
    };
    for (const Case& c : cases) {
        // A fully dense Array (the in-place path), one with a gap far out
        // (the generic moves, the gap cut away first) and a plain object.
        ArrayObject* dense = tens(5);
        // Splice changes its receiver in place, so both receivers are built anew for each row.
        ScriptObject* object = arrayLike(numbers({0, 10, 20, 30, 40}), num(5));
        for (ScriptObject* receiver : {static_cast<ScriptObject*>(dense), object}) {
            ArrayObject* removed = ArrayClass::genericSplice(toplevel, receiver->toAtom(), array(c.args));
            ASSERT_NE(removed, nullptr);
            EXPECT_EQ(elements(removed), numbers(c.removed)) << c.args.size();
            EXPECT_EQ(elements(receiver), numbers(c.left)) << c.args.size();
        }
        // Splicing in place must not open gaps, whether the Array shrinks or grows.
        EXPECT_TRUE(dense->isFullyDense());
    }
    // Null is the answer both to an empty argument list and to a receiver that is no object.
    EXPECT_EQ(ArrayClass::genericSplice(toplevel, tens(3)->toAtom(), array({})), nullptr);
    EXPECT_EQ(ArrayClass::genericSplice(toplevel, num(1), array({num(0)})), nullptr);

    // The moves on a plain object delete the vacated tail.
    ScriptObject* object = arrayLike(numbers({0, 10, 20, 30}), num(4));
    // Removing 0 and 10 moves 20 and 30 down to indexes 0 and 1; the old copies at 2 and 3 have to
    // go.
    ArrayClass::genericSplice(toplevel, object->toAtom(), array({num(0), num(2)}));
    EXPECT_EQ(lengthOf(object), num(2));
    EXPECT_FALSE(object->hasUintProperty(2));
    EXPECT_FALSE(object->hasUintProperty(3));
}

// Lengths at the top of the range: index and length sums are taken in 64
// bits. A splice, push or unshift whose new length would pass 2^32 - 1
// raises RangeError 1005 and changes nothing; one that stays inside moves
// every element to its own index (none wraps round to index 0), and the
// name 4294967295 is an ordinary property that leaves the length alone.
TEST_F(ArrayClassTest, LengthsAtTheTopOfTheRangeNeverWrap)
{
    const auto expectRangeError = [&](const std::function<void()>& run, const char* what) {
        const auto error = catchError(run);
        // A failed assertion returns from this lambda alone, so the error is not dereferenced when
        // there is none, but the test itself continues.
        ASSERT_TRUE(error) << what;
        EXPECT_EQ(error->className, "RangeError") << what;
        EXPECT_EQ(error->id, 1005) << what;
    };
    // The insertion point lies three below the last element at 4294967293, so only a handful of
    // indexes has to move.
    const Atom high = core->doubleToAtom(4294967290.0);
    for (const bool isArray : {true, false}) {
        // Elements at 0 and at 4294967293; the length 4294967294.
        ScriptObject* o = isArray ? static_cast<ScriptObject*>(array({key("first")}))
                                  : arrayLike({key("first")}, core->doubleToAtom(4294967294.0));
        // For the Array this store alone raises the length to 4294967294; the plain object was
        // given that length when it was made.
        o->setUintProperty(4294967293u, key("last"));
        EXPECT_EQ(getLengthProperty(toplevel, o->toAtom()), 4294967294u);

        // One more element fits: the last one moves up to 4294967294.
        ArrayClass::genericSplice(toplevel, o->toAtom(), array({high, num(0), key("x")}));
        // 4294967294 + 1 is 2^32 - 1, the largest length there is, so this splice just fits.
        EXPECT_EQ(getLengthProperty(toplevel, o->toAtom()), 4294967295u) << isArray;
        EXPECT_EQ(o->getUintProperty(4294967294u), key("last")) << isArray;
        EXPECT_EQ(o->getUintProperty(4294967290u), key("x")) << isArray;
        EXPECT_EQ(o->getUintProperty(0), key("first")) << isArray;

        // Two more do not: the moves would pass the last index.
        expectRangeError([&] { ArrayClass::genericSplice(toplevel, o->toAtom(), array({high, num(0), key("y"), key("z")})); },
                         "splice");
        // Two more would make 2^32 + 1. The reads that follow cover both ends and the insertion
        // point, to show that the refusal came before any element moved.
        EXPECT_EQ(getLengthProperty(toplevel, o->toAtom()), 4294967295u) << isArray;
        EXPECT_EQ(o->getUintProperty(0), key("first")) << isArray;
        EXPECT_EQ(o->getUintProperty(4294967290u), key("x")) << isArray;
        EXPECT_EQ(o->getUintProperty(4294967294u), key("last")) << isArray;
        // The rest applies to Arrays: push and unshift are methods of ArrayObject, and
        // genericUnshift refuses a plain object.
        if (!isArray)
            continue;

        auto* a = static_cast<ArrayObject*>(o);
        const Atom pushed = key("pushed");
        // The length is already at its maximum, so a single element is too many for each of the
        // three.
        expectRangeError([&] { a->push(&pushed, 1); }, "push");
        expectRangeError([&] { a->unshift(&pushed, 1); }, "unshift");
        expectRangeError([&] { ArrayClass::genericUnshift(toplevel, a->toAtom(), array({pushed})); }, "_unshift");
        EXPECT_EQ(a->getLength(), 4294967295u);
        EXPECT_EQ(a->getUintProperty(0), key("first"));

        // 4294967295 is a name like any other: stored and read as such.
        a->setUintProperty(4294967295u, key("named"));
        EXPECT_EQ(a->getLength(), 4294967295u);
        EXPECT_EQ(a->getAtomProperty(key("4294967295")), key("named"));
        // The cut drops the elements at 4294967290 and 4294967294 and keeps index 0.
        a->setLength(2);
        EXPECT_EQ(a->getAtomProperty(key("4294967295")), key("named")) << "no index: the cut leaves it";
        const Atom more[] = {num(7), num(8)};
        // The two values land on indexes 2 and 3, and push returns the new length.
        EXPECT_EQ(a->push(more, 2), 4u);
        EXPECT_EQ(a->getUintProperty(0), key("first"));
    }
}

TEST_F(ArrayClassTest, ConcatFlattensArraysOneLevelAndFillsGaps)
{
    ArrayObject* withGap = array({num(3)});
    withGap->setUintProperty(2, num(4));
    ArrayObject* nested = array({num(9)});
    // Array arguments add their elements and 5 is added as it is: 2 from the receiver, 3 from
    // withGap with its gap as undefined, then 5 and 9 make seven.
    ArrayObject* result = ArrayClass::genericConcat(toplevel, array({num(1), num(2)})->toAtom(),
                                                    array({withGap->toAtom(), num(5), nested->toAtom()}));
    EXPECT_EQ(elements(result), (std::vector<Atom>{num(1), num(2), num(3), kUndefinedAtom, num(4), num(5), num(9)}));
    EXPECT_TRUE(result->isFullyDense());

    ArrayObject* receiverGap = array({num(1)});
    receiverGap->setUintProperty(2, num(3));
    // With no arguments the result is a copy of the receiver, its gap filled with undefined.
    EXPECT_EQ(elements(ArrayClass::genericConcat(toplevel, receiverGap->toAtom(), array({}))),
              (std::vector<Atom>{num(1), kUndefinedAtom, num(3)}));
    // A receiver that is no Array adds nothing of its own.
    EXPECT_EQ(elements(ArrayClass::genericConcat(toplevel, arrayLike({num(7)}, num(1))->toAtom(), array({num(8)}))),
              (std::vector<Atom>{num(8)}));
}

TEST_F(ArrayClassTest, UnshiftPutsTheArgumentsInFrontInTheirOrder)
{
    ArrayObject* a = tens(2);
    // Returns the new length, 2 + 2.
    EXPECT_EQ(ArrayClass::genericUnshift(toplevel, a->toAtom(), array({num(1), num(2)})), 4u);
    EXPECT_EQ(elements(a), (std::vector<Atom>{num(1), num(2), num(0), num(10)}));
    // Unlike pop and shift, unshift raises an error for a plain object.
    auto error = catchError([&] { ArrayClass::genericUnshift(toplevel, newObject()->toAtom(), array({num(1)})); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, kCheckTypeFailedError);
}

TEST_F(ArrayClassTest, IndexOfAndLastIndexOf)
{
    ArrayObject* gap = tens(1);
    gap->setUintProperty(2, num(20));
    // The gap at index 1 is not skipped: it reads as undefined and matches the search.
    EXPECT_EQ(ArrayClass::genericIndexOf(toplevel, gap->toAtom(), kUndefinedAtom, 0), 1);
    ArrayObject* a = array({num(1), num(2), num(3), num(1)});
    struct Case {
        bool last;
        Atom search;
        int32_t from, expected;
    };
    // The Array is 1, 2, 3, 1. A negative start has the length 4 added: -1 gives 3 and -2 gives 2,
    // while -10 clamps to 0 in both directions. Starting at 9 finds nothing forwards, and a
    // backward search starts at the last index when given more. The text 1 does not equal the
    // number 1, but the double 1.0 does.
    const Case cases[] = {
        {false, num(1), 0, 0},  {false, num(1), 1, 3},   {false, num(1), -1, 3},  {false, num(1), -10, 0},
        {false, num(1), 9, -1}, {false, key("1"), 0, -1}, {true, num(1), 2147483647, 3}, {true, num(1), 2, 0},
        {true, num(1), -10, 0}, {true, num(3), -2, 2},   {true, num(4), 9, -1},
        {false, core->doubleToAtom(1.0), 0, 0},
    };
    for (const Case& c : cases) {
        const int32_t found = c.last ? ArrayClass::genericLastIndexOf(toplevel, a->toAtom(), c.search, c.from)
                                     : ArrayClass::genericIndexOf(toplevel, a->toAtom(), c.search, c.from);
        EXPECT_EQ(found, c.expected) << c.last << " " << c.from;
    }
    // Here 1 stands at index 0 alone, so the clamped start still has to examine that element.
    EXPECT_EQ(ArrayClass::genericLastIndexOf(toplevel, array({num(1), num(2), num(3)})->toAtom(), num(1), -10), 0);
    EXPECT_EQ(ArrayClass::genericIndexOf(toplevel, kUndefinedAtom, kUndefinedAtom, 0), -1);
    ScriptObject* object = arrayLike({num(5), num(6)}, num(2));
    EXPECT_EQ(ArrayClass::genericIndexOf(toplevel, object->toAtom(), num(6), 0), 1);
}

TEST_F(ArrayClassTest, CallbacksCountOnlyTheTrueAtom)
{
    TestFunction* one = newFunction();
    // The number 1 would count as true in a condition, but it is not the true Atom.
    one->result = num(1);
    ArrayObject* a = tens(3);
    EXPECT_FALSE(ArrayClass::genericSome(toplevel, a->toAtom(), one, kNullObjectAtom));
    // No answer is accepted as true, so some has to visit all three elements.
    EXPECT_EQ(one->calls, 3);
    EXPECT_FALSE(ArrayClass::genericEvery(toplevel, a->toAtom(), one, kNullObjectAtom));
    EXPECT_EQ(one->calls, 4) << "every stops at the first element";

    TestFunction* even = newFunction();
    std::vector<std::vector<Atom>> seen;
    even->behaviour = [&](int32_t argc, Atom* argv) {
        // argv[0] is the this object and argc does not count it, hence argc + 1 Atoms.
        seen.push_back(std::vector<Atom>(argv, argv + argc + 1));
        // Element 10 gives 1, which is odd; 0 and 20 give 0 and 2, so the answers are true, false,
        // true.
        return (integerAtomValue(argv[1]) / 10) % 2 == 0 ? kTrueAtom : kFalseAtom;
    };
    const Atom self = newObject()->toAtom();
    EXPECT_EQ(elements(ArrayClass::genericFilter(toplevel, a->toAtom(), even, self)),
              (std::vector<Atom>{num(0), num(20)}));
    // Checked right after the filter, because the calls below go on appending to seen.
    ASSERT_EQ(seen.size(), 3u);
    // A callback receives the this object, the element, its index and the walked object, in that
    // order.
    EXPECT_EQ(seen[1], (std::vector<Atom>{self, num(10), num(1), a->toAtom()}));
    EXPECT_TRUE(ArrayClass::genericSome(toplevel, a->toAtom(), even, self));
    EXPECT_FALSE(ArrayClass::genericEvery(toplevel, a->toAtom(), even, self));
    // Map stores the returned Atoms themselves, where filter stores the elements.
    EXPECT_EQ(elements(ArrayClass::genericMap(toplevel, a->toAtom(), even, self)),
              (std::vector<Atom>{kTrueAtom, kFalseAtom, kTrueAtom}));

    // A null callback calls nothing.
    EXPECT_TRUE(ArrayClass::genericEvery(toplevel, a->toAtom(), nullptr, kNullObjectAtom));
    EXPECT_FALSE(ArrayClass::genericSome(toplevel, a->toAtom(), nullptr, kNullObjectAtom));
    // A receiver that is no object gives an empty Array here, whereas slice and splice give null.
    EXPECT_EQ(ArrayClass::genericMap(toplevel, num(3), even, self)->getLength(), 0u);
}

TEST_F(ArrayClassTest, AMethodOfAClassRefusesAThisObjectExceptInMap)
{
    TestFunction* method = newFunction();
    method->methodClosure = true;
    method->result = kTrueAtom;
    const Atom self = newObject()->toAtom();
    ArrayObject* a = tens(2);
    // Map takes the method together with a this object and calls it for both elements.
    EXPECT_EQ(ArrayClass::genericMap(toplevel, a->toAtom(), method, self)->getLength(), 2u);
    using Body = void (*)(Toplevel*, Atom, ScriptObject*, Atom);
    struct Case {
        Body body;
        int calls;  // with a null this object, the callback answering true
    };
    // Lambdas without captures convert to the one pointer type and drop the differing return
    // values. With an answer of true, some stops after the first element and the other three visit
    // both.
    const Case cases[] = {
        {[](Toplevel* t, Atom o, ScriptObject* f, Atom s) { ArrayClass::genericFilter(t, o, f, s); }, 2},
        {[](Toplevel* t, Atom o, ScriptObject* f, Atom s) { ArrayClass::genericEvery(t, o, f, s); }, 2},
        {[](Toplevel* t, Atom o, ScriptObject* f, Atom s) { ArrayClass::genericSome(t, o, f, s); }, 1},
        {[](Toplevel* t, Atom o, ScriptObject* f, Atom s) { ArrayClass::genericForEach(t, o, f, s); }, 2},
    };
    for (const Case& c : cases) {
        // The count is taken per row, since the map call and the earlier rows have already added
        // to it.
        const int before = method->calls;
        EXPECT_EQ(expectError([&] { c.body(toplevel, a->toAtom(), method, self); }, "TypeError",
                              kArrayFilterNonNullObjectError),
                  "Error #1510: When the callback argument is a method of a class, the optional this argument must "
                  "be null.");
        EXPECT_EQ(method->calls, before) << "nothing is called before the refusal";
        c.body(toplevel, a->toAtom(), method, kNullObjectAtom);
        EXPECT_EQ(method->calls, before + c.calls) << "a null this object is accepted";
    }
}

TEST_F(ArrayClassTest, CallbacksSeeChangesMadeDuringTheWalk)
{
    ArrayObject* a = tens(3);
    TestFunction* changer = newFunction();
    changer->behaviour = [&](int32_t, Atom* argv) {
        // argv[2] is the index. During the first call element 2 changes from 20 to 99 and a fourth
        // element is pushed; the result shows 99 but still has three entries.
        if (argv[2] == num(0)) {
            a->setUintProperty(2, num(99));
            a->push(&argv[1], 1);
        }
        return argv[1];
    };
    EXPECT_EQ(elements(ArrayClass::genericMap(toplevel, a->toAtom(), changer, kNullObjectAtom)),
              (std::vector<Atom>{num(0), num(10), num(99)}))
        << "the length is read once, the elements afresh";
}

TEST_F(ArrayClassTest, TypeCodedNativeValuesBecomeTheElementsInOrder)
{
    ArrayClass* arrays = ArrayClass::of(toplevel);
    String* text = name("seven");
    // int, uint, Number, Boolean, String, untyped; then the end code.
    ArrayObject* fromWord = arrays->newArrayFromTypeWord(0x78695A00u, int32_t{-5}, int32_t(3000000000u), 2.5, 1,
                                                         text, key("any"), text);
    // The last argument lies behind the end code; reading on would show as a seventh element.
    ASSERT_EQ(fromWord->getLength(), 6u) << "the codes stop at the first 0";
    EXPECT_TRUE(fromWord->isFullyDense());
    EXPECT_EQ(fromWord->getUintProperty(0), num(-5));
    // The value went in as an int32_t with its top bit set, and the uint code reads the same bits
    // as unsigned.
    EXPECT_EQ(core->atomToNumber(fromWord->getUintProperty(1)), 3000000000.0) << "a uint above 2^28 is boxed";
    EXPECT_EQ(core->atomToNumber(fromWord->getUintProperty(2)), 2.5);
    EXPECT_EQ(fromWord->getUintProperty(3), kTrueAtom);
    EXPECT_EQ(fromWord->getUintProperty(4), text->toAtom());
    EXPECT_EQ(fromWord->getUintProperty(5), key("any"));

    // Two codes a byte, the high four bits first; more than eight codes.
    const uint8_t codes[] = {0x77, 0x77, 0x77, 0x77, 0x76, 0x00};
    // Nine codes for int and one for Number take ten arguments: 0 to 7, 2^28 and 0.5. The last
    // byte holds the end code.
    ArrayObject* fromString =
        arrays->newArrayFromTypeString(codes, 0, 1, 2, 3, 4, 5, 6, 7, int32_t{1} << 28, 0.5);
    ASSERT_EQ(fromString->getLength(), 10u);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(fromString->getUintProperty(static_cast<uint32_t>(i)), num(i));
    EXPECT_TRUE(isDoubleAtom(fromString->getUintProperty(8))) << "an int of 2^28 does not fit an integer Atom";
    EXPECT_EQ(core->atomToNumber(fromString->getUintProperty(8)), 268435456.0);
    EXPECT_EQ(core->atomToNumber(fromString->getUintProperty(9)), 0.5);

    const uint8_t none[] = {0x00};
    // With the end code first, no argument is read and the Array is empty.
    EXPECT_EQ(arrays->newArrayFromTypeString(none)->getLength(), 0u);
    EXPECT_EQ(arrays->newArrayFromTypeWord(0)->getLength(), 0u);
}

}  // namespace
}  // namespace tolvane
