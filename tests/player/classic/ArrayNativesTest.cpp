// The Array natives (table 252): the methods on a table of calls, the
// sorter's options, compare functions and its order of compare calls,
// shared-object notification, script-chosen lengths, sparse arrays copied by
// their records (checked against a walk of every index), nested and cyclic
// joins, and large sorts on a small stack.
#include "player/classic/natives/ClassicArrayNatives.h"
#include "player/classic/natives/ClassicArraySorter.h"
#include "player/classic/natives/NativeArguments.h"
#include "tests/player/classic/NativesTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <pthread.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using Method = ClassicArrayNatives::Method;

// Short value makers and a column printer for the tests below. Most tests build an array, run one
// method through the native table and compare the shown text of the result and of the array
// afterwards.
class ArrayNativesTest : public NativesTest {
protected:
    ScriptAtom i(int32_t n) { return ScriptAtom::integer(n); }
    ScriptAtom undef() { return ScriptAtom::undefined(); }
    // Sets the properties in the order given. An empty list gives an object without the field,
    // which the sortOn test needs.
    ScriptObject* objectWith(std::vector<std::pair<const char*, ScriptAtom>> properties) {
        ScriptObject* obj = newObject();
        for (const auto& [n, value] : properties) {
            set(obj, n, value);
        }
        return obj;
    }
    // The property n of every element, joined by spaces.
    std::string column(ScriptObject* a, const char* n) {
        // A missing field prints as "_", so it can't be confused with a field that holds
        // undefined. An element that is no object prints as itself.
        std::string out;
        for (int32_t k = 0; k < a->getLength(); ++k) {
            const ScriptAtom e = element(a, k);
            std::string shown = show(e);
            if (e.isObject()) {
                ScriptVariable* field = e.objectValue()->findVariable(name(n));
                shown = field ? show(field->m_value.atom()) : "_";
            }
            out += (k ? " " : "") + shown;
        }
        return out;
    }
};

TEST_F(ArrayNativesTest, MethodsOnATableOfCalls) {
    // One call on a fresh array. Both result and after are the texts that show() gives, so a row
    // pins the answer and the change to the array separately.
    struct Case {
        const char* name;
        int version;
        std::vector<ScriptAtom> initial;
        Method method;
        std::vector<ScriptAtom> arguments;
        std::string result;
        std::string after;
    };
    const ScriptAtom x = str("x");
    // Negative positions count from the end: splice(-1, 5, 'x') on three elements starts at 2, and
    // its 5 is cut to the one element left. Without option 16 numbers sort by their text, which
    // puts 100 before 9.
    const std::vector<Case> cases = {
        {"push answers the new length", 10, {i(1), i(2)}, Method::kPush, {i(3), i(4)}, "4", "[1,2,3,4]"},
        {"pop of an empty array", 10, {}, Method::kPop, {}, "undefined", "[]"},
        {"pop", 10, {i(1), i(2)}, Method::kPop, {}, "2", "[1]"},
        {"shift", 10, {i(1), i(2), i(3)}, Method::kShift, {}, "1", "[2,3]"},
        {"shift of an empty array", 10, {}, Method::kShift, {}, "undefined", "[]"},
        {"unshift", 10, {i(1)}, Method::kUnshift, {i(8), i(9)}, "3", "[8,9,1]"},
        {"slice(-2)", 10, {i(1), i(2), i(3)}, Method::kSlice, {i(-2)}, "[2,3]", "[1,2,3]"},
        {"slice(2, 1) is empty", 10, {i(1), i(2), i(3)}, Method::kSlice, {i(2), i(1)}, "[]", "[1,2,3]"},
        {"slice(undefined, 2)", 10, {i(1), i(2), i(3)}, Method::kSlice, {undef(), i(2)}, "[1,2]", "[1,2,3]"},
        {"splice(1, 1, 'x')", 10, {i(1), i(2), i(3)}, Method::kSplice, {i(1), i(1), x}, "[2]", "[1,'x',3]"},
        {"splice(1, -1) changes nothing", 10, {i(1), i(2), i(3)}, Method::kSplice, {i(1), i(-1)}, "undefined",
         "[1,2,3]"},
        {"splice() changes nothing", 10, {i(1), i(2), i(3)}, Method::kSplice, {}, "undefined", "[1,2,3]"},
        {"splice(1) removes the rest", 10, {i(1), i(2), i(3)}, Method::kSplice, {i(1)}, "[2,3]", "[1]"},
        {"splice(-1, 5, 'x') cuts the count", 10, {i(1), i(2), i(3)}, Method::kSplice, {i(-1), i(5), x}, "[3]",
         "[1,2,'x']"},
        {"splice(1, undefined) changes nothing", 10, {i(1), i(2)}, Method::kSplice, {i(1), undef()}, "undefined",
         "[1,2]"},
        {"join at SWF 6", 6, {i(1), undef(), i(3)}, Method::kJoin, {}, "'1,,3'", "[1,undefined,3]"},
        {"join at SWF 7", 7, {i(1), undef(), i(3)}, Method::kJoin, {}, "'1,undefined,3'", "[1,undefined,3]"},
        {"toString at SWF 6", 6, {i(1), undef(), i(3)}, Method::kToString, {}, "'1,,3'", "[1,undefined,3]"},
        {"toString at SWF 7", 7, {i(1), undef(), i(3)}, Method::kToString, {}, "'1,undefined,3'",
         "[1,undefined,3]"},
        {"join with a separator", 10, {i(1), i(2)}, Method::kJoin, {str(" - ")}, "'1 - 2'", "[1,2]"},
        {"join(undefined) at SWF 7", 7, {i(1), i(2)}, Method::kJoin, {undef()}, "'1undefined2'", "[1,2]"},
        {"sort()", 10, {str("b"), str("a"), str("B")}, Method::kSort, {}, "['B','a','b']", "['B','a','b']"},
        {"sort(1) ignores case", 10, {str("b"), str("a"), str("B")}, Method::kSort, {i(1)}, "['a','b','B']",
         "['a','b','B']"},
        {"sort(16)", 10, {i(10), i(9), i(100)}, Method::kSort, {i(16)}, "[9,10,100]", "[9,10,100]"},
        {"sort() by text", 10, {i(10), i(9), i(100)}, Method::kSort, {}, "[10,100,9]", "[10,100,9]"},
        {"sort(2) descends", 10, {str("b"), str("a"), str("c")}, Method::kSort, {i(2)}, "['c','b','a']",
         "['c','b','a']"},
        {"sort(4) of equal values", 10, {i(1), i(1)}, Method::kSort, {i(4)}, "0", "[1,1]"},
        {"sort(4) of different values", 10, {i(2), i(1)}, Method::kSort, {i(4)}, "[1,2]", "[1,2]"},
        {"sort(8) answers the index array", 10, {i(30), i(10), i(20)}, Method::kSort, {i(8)}, "[1,2,0]",
         "[30,10,20]"},
        {"sort('x') does nothing", 10, {i(2), i(1)}, Method::kSort, {x}, "undefined", "[2,1]"},
        {"sort(0, 16): the second argument's options", 10, {i(10), i(9)}, Method::kSort, {i(0), i(16)}, "[9,10]",
         "[9,10]"},
        {"sort of an empty array", 10, {}, Method::kSort, {}, "[]", "[]"},
        {"sort(8) of an empty array", 10, {}, Method::kSort, {i(8)}, "[]", "[]"},
        {"reverse of three", 10, {i(1), i(2), i(3)}, Method::kReverse, {}, "[3,2,1]", "[3,2,1]"},
        {"reverse of one", 10, {i(1)}, Method::kReverse, {}, "[1]", "[1]"},
        {"sortOn() does nothing", 10, {i(2), i(1)}, Method::kSortOn, {}, "undefined", "[2,1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The version is set before the array is built and the method runs, because join and
        // toString show undefined as empty text at 6 and as "undefined" at 7.
        setVersion(c.version);
        ScriptObject* a = array({});
        for (const ScriptAtom e : c.initial) {
            a->appendElement(e, 0);
        }
        const ScriptAtom result = arrayCall(c.method, a, c.arguments);
        EXPECT_EQ(show(result), c.result);
        EXPECT_EQ(show(a), c.after);
        // Rows whose first argument is 8 ask for an index array. For an empty array both texts are
        // "[]", so equal texts alone would wrongly demand that the answer be the array itself. The
        // empty() test comes first because it guards arguments[0].
        const bool indexArray = !c.arguments.empty() && c.arguments[0] == i(8);
        // Rows that answer something else, such as 0 for a failed unique sort or undefined for
        // sort('x'), drop out here because their two texts differ.
        if (c.method == Method::kSort && c.result == c.after && !indexArray) {
            EXPECT_EQ(result, atomOf(a)) << "sort answers the array itself";
        }
    }
}

TEST_F(ArrayNativesTest, ConcatFlattensOneLevelAndSkipsNothingElse) {
    ScriptObject* a = array({i(1)});
    ScriptObject* inner = array({i(5)});
    ScriptObject* outer = array({i(4), atomOf(inner)});
    ScriptObject* plain = newObject();
    // Five elements are expected: one from the array itself, two from outer, then null and the
    // plain object.
    const ScriptAtom result = arrayCall(Method::kConcat, a, {atomOf(outer), ScriptAtom::null(), atomOf(plain)});
    ASSERT_TRUE(result.isObject());
    ScriptObject* made = result.objectValue();
    ASSERT_EQ(made->getLength(), 5);
    EXPECT_EQ(show(element(made, 0)), "1");
    EXPECT_EQ(show(element(made, 1)), "4");
    // Compares the atom rather than the text, so a copy of the inner array would fail as well.
    EXPECT_EQ(element(made, 2), atomOf(inner)) << "one level is flattened";
    EXPECT_EQ(element(made, 3), ScriptAtom::null());
    EXPECT_EQ(element(made, 4), atomOf(plain)) << "a plain object is one element";
    EXPECT_EQ(show(a), "[1]");
}

TEST_F(ArrayNativesTest, ConstructorForms) {
    // new Array(3): length 3, no elements.
    ScriptObject* target = newObject();
    // One Call serves the whole test. Its this value and arguments are replaced between steps,
    // while constructing stays true until the step without "new".
    Call c;
    c.thisValue = atomOf(target);
    c.constructing = true;
    c.arguments = {i(3)};
    callTable(kArrayTable, Method::kConstructor, c);
    // The constructor works in place: the plain object passed as this has become an array.
    EXPECT_EQ(target->kind(), ScriptObject::kKindArray);
    EXPECT_EQ(target->getLength(), 3);
    // The length is independent of the elements, so hasElement has to be asked; reading index 0
    // could not tell a hole from a stored undefined.
    EXPECT_FALSE(hasElement(target, 0)) << "no element records";

    // new Array(2.9) truncates.
    ScriptObject* truncated = newObject();
    c.thisValue = atomOf(truncated);
    c.arguments = {num(2.9)};
    callTable(kArrayTable, Method::kConstructor, c);
    EXPECT_EQ(truncated->getLength(), 2);

    // new Array('3'): one element.
    ScriptObject* text = newObject();
    c.thisValue = atomOf(text);
    c.arguments = {str("3")};
    callTable(kArrayTable, Method::kConstructor, c);
    EXPECT_EQ(show(text), "['3']");

    // new Array(): length 0.
    ScriptObject* empty = newObject();
    c.thisValue = atomOf(empty);
    c.arguments = {};
    callTable(kArrayTable, Method::kConstructor, c);
    // Looks for the stored property instead of calling getLength(), so a length of 0 that was
    // never written would be noticed.
    ScriptVariable* length = empty->findVariable(name("length"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->m_value.atom(), ScriptAtom::integer(0));

    // Array(1, 2) without "new": a new array.
    c.thisValue = ScriptAtom::undefined();
    c.constructing = false;
    c.arguments = {i(1), i(2)};
    // There is no object to fill in this form, so the array comes back as the result of the call.
    const ScriptAtom made = callTable(kArrayTable, Method::kConstructor, c);
    EXPECT_EQ(show(made), "[1,2]");

    // Constructing with a non-object does nothing.
    c.constructing = true;
    // The this value is still undefined and the arguments are still (1, 2) from the step above.
    EXPECT_EQ(callTable(kArrayTable, Method::kConstructor, c), ScriptAtom::undefined());
    // Other methods need an object as this.
    Call onNumber;
    onNumber.thisValue = i(5);
    onNumber.arguments = {i(1)};
    EXPECT_EQ(callTable(kArrayTable, Method::kPush, onNumber), ScriptAtom::undefined());
}

TEST_F(ArrayNativesTest, SortOnFieldsAndOptions) {
    ScriptObject* b = objectWith({{"k", str("b")}});
    ScriptObject* none = objectWith({});
    ScriptObject* a = objectWith({{"k", str("a")}});
    ScriptObject* list = array({atomOf(b), atomOf(none), atomOf(a)});
    // The object without the field starts in the middle, so the expected order also requires it to
    // move. The answer is compared as an atom because sortOn returns the array it was given.
    EXPECT_EQ(arrayCall(Method::kSortOn, list, {str("k")}), atomOf(list));
    EXPECT_EQ(column(list, "k"), "'a' 'b' _") << "a missing field sorts as undefined";

    // sortOn('n', 18): numeric, descending, once.
    ScriptObject* numbers = array({atomOf(objectWith({{"n", i(2)}})), atomOf(objectWith({{"n", i(10)}})),
                                   atomOf(objectWith({{"n", i(1)}}))});
    // 18 is 16 | 2. Descending by text would give 2 10 1, so 10 in front shows that both options
    // were applied.
    arrayCall(Method::kSortOn, numbers, {str("n"), i(18)});
    EXPECT_EQ(column(numbers, "n"), "10 2 1");

    // sortOn(['a', 'b'], [16, 2]): a ascending by number, ties on b
    // descending by text.
    ScriptObject* rows = array({atomOf(objectWith({{"a", i(2)}, {"b", str("x")}})),
                                atomOf(objectWith({{"a", i(10)}, {"b", str("y")}})),
                                atomOf(objectWith({{"a", i(2)}, {"b", str("z")}})),
                                atomOf(objectWith({{"a", i(1)}, {"b", str("w")}}))});
    // Options pair with fields by position: 16 goes with a, 2 with b. The two rows with a = 2 tie,
    // and descending b puts 'z' before 'x'. If a were compared as text, 10 would land between 1
    // and 2.
    arrayCall(Method::kSortOn, rows, {atomOf(array({str("a"), str("b")})), atomOf(array({i(16), i(2)}))});
    EXPECT_EQ(column(rows, "a"), "1 2 2 10");
    EXPECT_EQ(column(rows, "b"), "'w' 'z' 'x' 'y'");

    // One option for every field, with the index array.
    ScriptObject* same = array({atomOf(objectWith({{"a", str("B")}})), atomOf(objectWith({{"a", str("a")}}))});
    // Option 1 ignores case, so 'a' comes before 'B' and the index array is [1,0]. With case it
    // would be [0,1], since capitals come first.
    const ScriptAtom indexes = arrayCall(Method::kSortOn, same, {atomOf(array({str("a")})), i(1 | 8)});
    EXPECT_EQ(show(indexes), "[1,0]");
    EXPECT_EQ(column(same, "a"), "'B' 'a'") << "the index array leaves the array";

    // Values that are no objects compare with the first field's options.
    ScriptObject* mixed = array({i(10), i(9)});
    // Neither number has a field k. By text "10" already precedes "9", so the swap shows that
    // option 16 was used.
    arrayCall(Method::kSortOn, mixed, {str("k"), i(16)});
    EXPECT_EQ(show(mixed), "[9,10]");
}

TEST_F(ArrayNativesTest, CompareFunctionArgumentsResultsAndQueuedActions) {
    std::vector<std::pair<std::string, std::string>> seen;
    TestTimeline* timeline = player->newTimeline("_level0.sorter");
    std::vector<ScriptThread*> timelines;
    // Captures the local vectors by reference, which is fine because the sort calls it before this
    // test returns. It records its arguments before it answers.
    ScriptObject* compare = function([&](NativeCallInfo& call) {
        seen.emplace_back(text(call.argv[0]), text(call.argv[1]));
        timelines.push_back(call.thread);
        // For the pair (2, 1) the difference is 1, so the answer is the text "2". Read as a
        // positive number it puts the first argument after the second, which swaps the array.
        const double d = player->atomToNumber(call.argv[0], false) - player->atomToNumber(call.argv[1], false);
        // A text result is converted.
        return d > 0 ? str("2") : str("-1");
    });
    ScriptObject* a = array({i(2), i(1)});
    // With this flag up the player counts its action runs in doActionsCalls. Two elements need one
    // compare, so the count must end at 1.
    player->queuedActions = true;
    Call c;
    c.thisValue = atomOf(a);
    c.arguments = {atomOf(compare)};
    // The compare function has to receive this same pointer as call.thread, which the last check
    // confirms.
    c.timeline = timeline->opaque();
    callTable(kArrayTable, Method::kSort, c);
    EXPECT_EQ(show(a), "[1,2]");
    // Stops the test before seen[0] is read if no compare took place.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{"2", "1"})) << "a is the first argument";
    EXPECT_EQ(player->doActionsCalls, 1) << "queued actions run once per compare";
    ASSERT_EQ(timelines.size(), 1u);
    EXPECT_EQ(timelines[0], timeline->opaque()) << "the compare function runs for the calling timeline";
}

TEST_F(ArrayNativesTest, CompareCallsFollowTheQuicksortOrder) {
    std::vector<std::pair<int, int>> calls;
    ScriptObject* compare = function([&](NativeCallInfo& call) {
        // The six values are distinct, so a recorded pair names exactly which two elements were
        // compared and in which argument order.
        const int x = call.argv[0].intValue();
        const int y = call.argv[1].intValue();
        calls.emplace_back(x, y);
        return ScriptAtom::integer(x - y);
    });
    ScriptObject* a = array({i(30), i(10), i(40), i(20), i(60), i(50)});
    arrayCall(Method::kSort, a, {atomOf(compare)});
    EXPECT_EQ(show(a), "[10,20,30,40,50,60]");
    // Pivot 30 splits the whole range, then [20, 10] is put in order, then
    // pivot 40 splits [40, 60, 50] and [60, 50] is put in order.
    const std::vector<std::pair<int, int>> expected = {
        {30, 10}, {30, 40}, {30, 50}, {30, 60}, {30, 20}, {30, 20}, {30, 40},
        {30, 20}, {20, 10}, {40, 60}, {40, 50}, {40, 60}, {60, 50},
    };
    // The upward scan passes 10 and stops at 40; the downward scan passes 50 and 60 and stops at
    // 20, and these two change places. The scans then meet 20 and 40 again and cross at 20, where
    // the pivot 30 goes. That leaves [20, 10] on the left and [40, 60, 50] on the right. Scripts
    // can observe these calls, repeated pairs included, so a different but equally correct sort
    // would fail here.
    EXPECT_EQ(calls, expected);
}

TEST_F(ArrayNativesTest, UniqueUsesTheBuiltInComparisonNotTheFunction) {
    int calls = 0;
    // Answers 1 for any pair, which taken alone would mean that no two values are equal.
    ScriptObject* never = function([&](NativeCallInfo&) {
        ++calls;
        return ScriptAtom::integer(1);
    });
    ScriptObject* a = array({str("a"), str("A")});
    // Case-insensitive and unique: the two texts tie by the built-in
    // comparison even though the function never answers 0.
    EXPECT_EQ(arrayCall(Method::kSort, a, {atomOf(never), i(1 | 4)}), ScriptAtom::integer(0));
    // The function did run for ordering, even though the tie was decided without it.
    EXPECT_EQ(calls, 1);
    // An answer of 1 would have put 'A' first. The array keeps its old order because a failed
    // unique sort changes nothing.
    EXPECT_EQ(show(a), "['a','A']");
}

TEST_F(ArrayNativesTest, SharedObjectArraysAreToldBeforeTheirChanges) {
    ScriptObject* shared = array({i(3), i(1), i(2)});
    // An ordinary array is turned into shared-object data after it is filled, so the filling
    // itself is not part of what is counted.
    shared->setKind(ScriptObject::kKindSharedObjectData);
    struct Step {
        Method method;
        std::vector<ScriptAtom> arguments;
        bool notifies;
    };
    // The steps run one after another on the same array, so each sees what the earlier ones left.
    // splice(0, 0) removes and inserts nothing but is still announced; methods that just read or
    // build a new array are not.
    const std::vector<Step> steps = {
        {Method::kPush, {i(4)}, true},   {Method::kPop, {}, true},      {Method::kConcat, {i(5)}, false},
        {Method::kShift, {}, true},      {Method::kUnshift, {i(7)}, true}, {Method::kSlice, {}, false},
        {Method::kJoin, {}, false},      {Method::kSplice, {i(0), i(0)}, true}, {Method::kToString, {}, false},
        {Method::kSort, {}, true},       {Method::kReverse, {}, true},  {Method::kSortOn, {str("k")}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.method));
        // Cleared for every step, so a count of 1 means one notice from this call and none left
        // over from the last.
        player->sharedChanging.clear();
        arrayCall(step.method, shared, step.arguments);
        EXPECT_EQ(player->sharedChanging.size(), step.notifies ? 1u : 0u);
    }
    // push and unshift register each new element.
    player->sharedStored.clear();
    // Read before the push, because the two new elements take the indexes length and length + 1.
    // The unshift adds index 0; a total of three shows that the elements it moves are not
    // registered again.
    const int32_t length = shared->getLength();
    arrayCall(Method::kPush, shared, {i(8), i(9)});
    arrayCall(Method::kUnshift, shared, {i(0)});
    ASSERT_EQ(player->sharedStored.size(), 3u);
    EXPECT_EQ(player->sharedStored[0], player->internIndexName(length));
    EXPECT_EQ(player->sharedStored[1], player->internIndexName(length + 1));
    EXPECT_EQ(player->sharedStored[2], player->internIndexName(0));
}

// A script sets "length" to 2^31 - 1 on an empty array: every method that
// would walk that range returns at once and leaves the array as it was.
TEST_F(ArrayNativesTest, AScriptChosenLengthCostsNothing) {
    for (const Method method : {Method::kConcat, Method::kSlice, Method::kJoin, Method::kToString,
                                Method::kSplice, Method::kReverse, Method::kSort}) {
        SCOPED_TRACE(static_cast<int>(method));
        ScriptObject* a = array({i(1)});
        // Raises the length without adding elements, so the array still holds just its element 0.
        a->setLength(2147483647, true);
        ASSERT_EQ(a->getLength(), 2147483647);
        const uint32_t records = a->recordCount();
        const double start = testsupport::threadCpuSeconds();
        Call c;
        c.thisValue = atomOf(a);
        // Presets the result with a recognisable text. If a method gives up without answering,
        // this text is still there afterwards.
        c.initial = str("caller");
        // Without arguments splice changes nothing at any length, so it gets an insertion here.
        // One more element would take the length past the largest 32-bit value.
        if (method == Method::kSplice) {
            c.arguments = {i(0), i(0), i(5)};
        }
        const ScriptAtom result = callTable(kArrayTable, method, c);
        const double elapsed = testsupport::threadCpuSeconds() - start;
        // Measured well below a millisecond; the bound is generous.
        EXPECT_LT(elapsed, 2.0 * testsupport::kSanitizerSlowdown);
        EXPECT_EQ(a->getLength(), 2147483647);
        // The record count would give away a method that had begun to store elements before giving
        // up.
        EXPECT_EQ(a->recordCount(), records);
        EXPECT_EQ(show(element(a, 0)), "1");
        // Sort and reverse are left out of this check; for them the test pins the time and the
        // unchanged array.
        if (method != Method::kSort && method != Method::kReverse) {
            EXPECT_EQ(text(result), "caller") << "the result stays as the caller set it";
        }
    }
}

TEST_F(ArrayNativesTest, JoinOfASparseArrayVisitsOnlyItsRecords) {
    setVersion(6);
    ScriptObject* a = array({});
    a->setLength(100000000, true);
    a->setElement(3, i(7));
    // The last index of the array, so a join that stopped early would lose the 9.
    a->setElement(99999999, i(9));
    const double start = testsupport::threadCpuSeconds();
    // At version 6 missing elements add empty text, and with an empty separator the gaps add
    // nothing either. Any other separator would put 99,999,999 copies of itself into the result.
    const ScriptAtom text = arrayCall(Method::kJoin, a, {str("")});
    // Measured below a millisecond.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
    // The local variable text hides the helper of the same name, hence this->.
    EXPECT_EQ(this->text(text), "79");

    // The same text as a walk of every index gives, at a length it can walk.
    setVersion(7);
    ScriptObject* small = array({});
    small->setLength(5, true);
    small->setElement(1, i(1));
    small->setElement(3, i(3));
    // Holds stored undefined values where small has holes. Join must give the same text for both.
    ScriptObject* dense = array({undef(), i(1), undef(), i(3), undef()});
    EXPECT_EQ(this->text(arrayCall(Method::kJoin, small, {str("|")})),
              this->text(arrayCall(Method::kJoin, dense, {str("|")})));
    EXPECT_EQ(this->text(arrayCall(Method::kJoin, small, {str("|")})), "undefined|1|undefined|3|undefined");
}

// A script makes an array 10^8 long with three elements: slice, concat,
// splice and join cost what the three records cost, not the length, and
// their results hold the same three elements at their places.
TEST_F(ArrayNativesTest, SparseArraysCostTheirRecordsNotTheirLength) {
    setVersion(6);
    constexpr int32_t kLength = 100000000;
    // Builds a fresh array for each row, since splice changes the one it is called on. The
    // elements sit at the start, near the start and at the very last index.
    auto sparse = [&] {
        ScriptObject* a = array({});
        a->setLength(kLength, true);
        a->setElement(0, str("a"));
        a->setElement(5, str("b"));
        a->setElement(kLength - 1, str("c"));
        return a;
    };
    // The element indexes an array holds, with their values shown.
    auto present = [&](ScriptObject* a) {
        // Lists elements by going through the records, because asking for each of 10^8 indexes
        // would take far longer than the calls under test.
        std::vector<std::pair<int32_t, std::string>> out;
        const ScriptVariable* records = a->records();
        for (uint32_t k = 0; k < a->recordCount(); ++k) {
            int32_t index = 0;
            const ScriptAtom recordName = records[k].getName();
            // Keeps live records whose name stands for an index. Turning the index back into a
            // name must give the same name, so other properties such as "length" stay out of the
            // list.
            if (records[k].isLive() && recordName.kind() == ScriptAtom::kName &&
                player->cachedIndexOf(recordName, &index) && player->internIndexName(index) == recordName) {
                out.emplace_back(index, show(records[k].m_value.atom()));
            }
        }
        // Records need not be stored in index order, while the rows list their elements in
        // ascending order.
        std::sort(out.begin(), out.end());
        return out;
    };
    using Present = std::vector<std::pair<int32_t, std::string>>;
    // A row describes both the answer and the source array afterwards. The text field is read just
    // when resultLength is -1; in the other rows it is null.
    struct Row {
        const char* what;
        Method method;
        std::vector<ScriptAtom> arguments;
        int32_t resultLength;   // -1: the result is a text
        Present resultElements;
        int32_t lengthAfter;
        Present elementsAfter;
        const char* text;
    };
    ScriptObject* tail = array({str("t")});
    const Present original = {{0, "'a'"}, {5, "'b'"}, {kLength - 1, "'c'"}};
    // In splice(2, 5, 'x') indexes 2 to 6 are removed, so 'b' at 5 becomes element 3 of the
    // answer. One item replaces five, so what follows moves down by 4: 'c' goes from kLength - 1
    // to kLength - 5. For slice(3) each index drops by 3, which takes 'b' to 2 and 'c' to kLength
    // - 4.
    const std::vector<Row> rows = {
        {"slice()", Method::kSlice, {}, kLength, original, kLength, original, nullptr},
        {"slice(3)", Method::kSlice, {i(3)}, kLength - 3, {{2, "'b'"}, {kLength - 4, "'c'"}}, kLength, original,
         nullptr},
        {"slice(-10)", Method::kSlice, {i(-10)}, 10, {{9, "'c'"}}, kLength, original, nullptr},
        {"concat(tail, 7)", Method::kConcat, {atomOf(tail), i(7)}, kLength + 2,
         {{0, "'a'"}, {5, "'b'"}, {kLength - 1, "'c'"}, {kLength, "'t'"}, {kLength + 1, "7"}}, kLength, original,
         nullptr},
        {"splice(2, 5, 'x')", Method::kSplice, {i(2), i(5), str("x")}, 5, {{3, "'b'"}}, kLength - 4,
         {{0, "'a'"}, {2, "'x'"}, {kLength - 5, "'c'"}}, nullptr},
        {"splice(1)", Method::kSplice, {i(1)}, kLength - 1, {{4, "'b'"}, {kLength - 2, "'c'"}}, 1, {{0, "'a'"}},
         nullptr},
        {"join('')", Method::kJoin, {str("")}, -1, {}, kLength, original, "abc"},
        {"slice(1, length)", Method::kSlice, {i(1), i(kLength)}, kLength - 1, {{4, "'b'"}, {kLength - 2, "'c'"}},
         kLength, original, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptObject* a = sparse();
        const double start = testsupport::threadCpuSeconds();
        const ScriptAtom result = arrayCall(row.method, a, row.arguments);
        // Measured well below a millisecond; a walk of every index took
        // minutes.
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
        if (row.resultLength < 0) {
            EXPECT_EQ(text(result), row.text);
        } else {
            ASSERT_TRUE(result.isObject());
            EXPECT_EQ(result.objectValue()->getLength(), row.resultLength);
            EXPECT_EQ(present(result.objectValue()), row.resultElements);
            // No row expects more than five elements in its answer, so 16 leaves room for records
            // that are not elements. Storing undefined in the holes of a long result would go far
            // beyond it.
            EXPECT_LT(result.objectValue()->recordCount(), 16u) << "holes stay holes";
        }
        EXPECT_EQ(a->getLength(), row.lengthAfter);
        EXPECT_EQ(present(a), row.elementsAfter);
    }
}

namespace {

// An array as the walk of every index sees it: each element present with
// its value, or missing.
using ModelArray = std::vector<std::optional<int>>;
// A result of that walk: each element's value and whether it came from a
// missing one (that walk stored undefined there).
struct ModelElement {
    // When this is set, value is a plain 0 and is not compared.
    bool missing;
    int value;
};
using ModelResult = std::vector<ModelElement>;

// The index must lie within the model, as the vector access does not check it. Callers pass
// positions that are already clamped to the length.
ModelElement modelAt(const ModelArray& a, int64_t index) {
    return a[static_cast<size_t>(index)] ? ModelElement{false, *a[static_cast<size_t>(index)]} : ModelElement{true, 0};
}

// slice, concat and splice as the methods walked every index before they
// walked records (the walk kept as the check of the records' walk).
ModelResult walkSlice(const ModelArray& a, int64_t start, int64_t end) {
    // Takes clamped positions, end exclusive. An end at or before start gives an empty result, as
    // slice(2, 1) does.
    ModelResult out;
    for (int64_t k = start; k < end; ++k) {
        out.push_back(modelAt(a, k));
    }
    return out;
}

}  // namespace

// Small arrays with missing elements, random calls: every element of every
// result reads what a walk of every index reads, a missing element stays
// missing, and lengths agree. Extra named properties make some arrays hold
// more records than their length, so both walks of the methods run.
TEST_F(ArrayNativesTest, RecordWalksAgreeWithAWalkOfEveryIndex) {
    // The fixed seed repeats the same trials on every run with the same standard library, so a
    // failing trial number can be found again. The distribution's output may differ between
    // libraries.
    std::mt19937 random(120);
    // Both bounds are included.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto makeModel = [&] {
        // Lengths run from 0 to 12, so empty arrays occur too. About half of the elements stay
        // missing.
        ModelArray model(static_cast<size_t>(pick(0, 12)));
        for (auto& e : model) {
            if (pick(0, 1)) {
                e = pick(0, 99);
            }
        }
        return model;
    };
    auto build = [&](const ModelArray& model) {
        ScriptObject* a = array({});
        // The length is set first because missing elements at the end would otherwise not count: a
        // model whose last three entries are empty must still have its full length.
        a->setLength(static_cast<int32_t>(model.size()), true);
        for (size_t k = 0; k < model.size(); ++k) {
            if (model[k]) {
                a->setElement(static_cast<int32_t>(k), i(*model[k]));
            }
        }
        // Adds 0, 7 or 14 named properties. With 14 the records outnumber even the longest model
        // of 12.
        for (int extra = pick(0, 2) * 7; extra > 0; --extra) {
            set(a, ("p" + std::to_string(extra)).c_str(), i(extra));
        }
        return a;
    };
    // The array against a walk's result, element by element.
    auto expectSame = [&](ScriptObject* a, const ModelResult& expected, const std::string& what) {
        // A failed ASSERT leaves this lambda, not the test, so the remaining trials still run. It
        // also keeps the loop from comparing arrays of different lengths.
        ASSERT_EQ(a->getLength(), static_cast<int32_t>(expected.size())) << what;
        for (size_t k = 0; k < expected.size(); ++k) {
            const auto index = static_cast<int32_t>(k);
            // A hole and a stored undefined read the same through getElement, so presence is
            // checked separately from the value.
            EXPECT_EQ(hasElement(a, index), !expected[k].missing) << what << " at " << k;
            // Starts as undefined, which is also the value expected at a missing index.
            ScriptAtom value = undef();
            a->getElement(index, &value);
            EXPECT_EQ(value, expected[k].missing ? undef() : i(expected[k].value)) << what << " at " << k;
        }
    };
    auto asResult = [](const ModelArray& model) {
        ModelResult out;
        for (size_t k = 0; k < model.size(); ++k) {
            out.push_back(modelAt(model, static_cast<int64_t>(k)));
        }
        return out;
    };
    // Trials are sorted by whether the length exceeds the record count. The checks after the loop
    // want more than 50 of the 400 on each side, so a change to the generator can't quietly leave
    // one kind of array untested.
    int sparseRuns = 0;
    int denseRuns = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const ModelArray model = makeModel();
        ScriptObject* a = build(model);
        const auto length = static_cast<int64_t>(model.size());
        (length > int64_t{a->recordCount()} ? sparseRuns : denseRuns) += 1;
        const std::string what = "trial " + std::to_string(trial);
        switch (trial % 3) {
        case 0: {
            // The range reaches past the longest model on both sides, so starts and ends beyond
            // either edge come up as well.
            int64_t start = pick(-14, 14);
            int64_t end = pick(-14, 14);
            const ScriptAtom result = arrayCall(Method::kSlice, a, {i(static_cast<int32_t>(start)),
                                                                    i(static_cast<int32_t>(end))});
            // The method was given the raw values; the model needs positions between 0 and length.
            // For length 5 a start of -2 becomes 3.
            classicnatives::clampSlice(length, &start, &end);
            ASSERT_TRUE(result.isObject()) << what;
            expectSame(result.objectValue(), walkSlice(model, start, end), what + " slice");
            // The source must keep its holes too, not just its values.
            expectSame(a, asResult(model), what + " slice leaves the array");
            break;
        }
        case 1: {
            const ModelArray other = makeModel();
            ScriptObject* b = build(other);
            // 1000 lies outside the 0 to 99 that the models use, so the appended element can't
            // pass for a copied one.
            const ScriptAtom result = arrayCall(Method::kConcat, a, {atomOf(b), i(1000)});
            ModelResult expected = asResult(model);
            for (const ModelElement& e : asResult(other)) {
                expected.push_back(e);
            }
            expected.push_back({false, 1000});
            ASSERT_TRUE(result.isObject()) << what;
            expectSame(result.objectValue(), expected, what + " concat");
            break;
        }
        default: {
            int64_t start = pick(-14, 14);
            // clampSlice takes a pair of positions, but splice needs just the start, so this end
            // is thrown away.
            int64_t ignored = length;
            classicnatives::clampSlice(length, &start, &ignored);
            // The model's walk can't run past the end, so the count is limited to what follows
            // start: with length 5 and start 3 it is at most 2. A start equal to the length gives
            // 0.
            const int64_t count = std::min<int64_t>(pick(0, 6), length - start);
            const int items = pick(0, 2);
            std::vector<ScriptAtom> arguments = {i(static_cast<int32_t>(start)), i(static_cast<int32_t>(count))};
            for (int k = 0; k < items; ++k) {
                // Inserted values start at 500, apart from the model's 0 to 99.
                arguments.push_back(i(500 + k));
            }
            const ScriptAtom removed = arrayCall(Method::kSplice, a, arguments);
            // Both expectations come from the model, which still describes the array before the
            // call; the array itself has been changed by now.
            ModelResult expectedRemoved = walkSlice(model, start, start + count);
            ModelResult expectedKept = walkSlice(model, 0, start);
            for (int k = 0; k < items; ++k) {
                expectedKept.push_back({false, 500 + k});
            }
            // What is kept is the part before start, then the inserted items, then everything
            // after the removed range.
            for (const ModelElement& e : walkSlice(model, start + count, length)) {
                expectedKept.push_back(e);
            }
            ASSERT_TRUE(removed.isObject()) << what;
            expectSame(removed.objectValue(), expectedRemoved, what + " splice removed");
            expectSame(a, expectedKept, what + " splice kept");
            break;
        }
        }
    }
    EXPECT_GT(sparseRuns, 50) << "the records' walk ran";
    EXPECT_GT(denseRuns, 50) << "the walk of every index ran";
}

TEST_F(ArrayNativesTest, NestedArraysJoinWithoutRecursionAndCyclesGiveEmptyText) {
    ScriptObject* inner = array({i(1), i(2)});
    ScriptObject* outer = array({atomOf(inner), i(3)});
    // The semicolon applies to the outer array alone. The inner one is turned into text the way
    // toString does it.
    EXPECT_EQ(text(arrayCall(Method::kJoin, outer, {str(";")})), "1,2;3") << "nested arrays use commas";

    // 200,000 levels: one array inside the next.
    constexpr int kDepth = 200000;
    ScriptObject* deepest = array({i(7)});
    ScriptObject* current = deepest;
    // Each array holds just the previous one, so no separator appears at any level and the whole
    // nest reads "7". A native call per level would need 200,000 stack frames at once.
    for (int k = 0; k < kDepth; ++k) {
        current = array({atomOf(current)});
    }
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(text(arrayCall(Method::kToString, current)), "7");
    // Measured 1.6 s (5 s under asan on a loaded machine); generous bound.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 50.0 * testsupport::kSanitizerSlowdown);

    ScriptObject* cyclic = array({i(1)});
    cyclic->appendElement(atomOf(cyclic), 0);
    cyclic->appendElement(i(2), 0);
    // The array meets itself as its second element. That element becomes empty text, which leaves
    // two commas side by side, and the join goes on to the 2.
    EXPECT_EQ(text(arrayCall(Method::kJoin, cyclic)), "1,,2");

    // A script toString on an element is called as any conversion does.
    ScriptObject* custom = array({i(5)});
    set(custom, "toString", atomOf(function([&](NativeCallInfo&) { return str("five"); })));
    // The array's own elements would give "5"; "five" shows that the replaced toString was used.
    EXPECT_EQ(text(arrayCall(Method::kJoin, array({atomOf(custom), i(6)}))), "five,6");
}

namespace {

// Runs body on a thread whose stack is 512 KiB.
void runOnSmallStack(const std::function<void()>& body) {
    // Blocks until the body has finished, so the body may refer to the caller's local variables.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // Passes the address of body, which stays valid because of the join below. The cast is needed
    // because pthread_create takes a plain void pointer; the entry function turns it back to
    // const. If the thread can't be created, the ASSERT returns before the join, which would have
    // no thread to wait for.
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace

// The first-element pivot makes sorted and equal input cost n^2 / 2
// compares; the ranges wait on the heap, so 20,000 elements sort on a
// 512 KiB stack.
TEST_F(ArrayNativesTest, SortedAndEqualInputSortOnASmallStack) {
    constexpr int kCount = 20000;
    // Both inputs are the slow case: with 20,000 elements n^2 / 2 is 200 million compares.
    for (const bool equal : {false, true}) {
        SCOPED_TRACE(equal ? "equal" : "ascending");
        ScriptObject* a = array({});
        for (int k = 0; k < kCount; ++k) {
            a->appendElement(i(equal ? 5 : k), 0);
        }
        double spent = 0;
        runOnSmallStack([&] {
            // The clock is read inside the body, on the thread that sorts. Spent is read by the
            // test after the join, so the two threads do not touch it at the same time.
            const double start = testsupport::threadCpuSeconds();
            // Option 16 keeps the ascending input in order already. By text 10 would come before 2
            // and the input would no longer be sorted.
            arrayCall(Method::kSort, a, {i(16)});
            spent = testsupport::threadCpuSeconds() - start;
        });
        // Measured 1.1 s each (7 s under asan on a loaded machine).
        EXPECT_LT(spent, 30.0 * testsupport::kSanitizerSlowdown);
        bool ordered = true;
        // Stops at the first wrong element, so a broken sort gives one failure instead of
        // thousands.
        for (int k = 0; k < kCount && ordered; ++k) {
            ordered = element(a, k) == i(equal ? 5 : k);
        }
        EXPECT_TRUE(ordered);
    }
}

TEST_F(ArrayNativesTest, ValueComparison) {
    // Calls the comparison directly, with no array and no compare function. Answers are -1, 0 or 1
    // for the first value being before, equal to or after the second.
    ClassicArraySorter sorter(player.get(), nullptr);
    // "2" comes after "10" because the first characters decide.
    EXPECT_EQ(sorter.compareValues(i(2), i(10), 0), 1) << "by text";
    EXPECT_EQ(sorter.compareValues(i(2), i(10), 16), -1);
    EXPECT_EQ(sorter.compareValues(num(std::nan("")), i(1), 16), 0) << "NaN ties";
    EXPECT_EQ(sorter.compareValues(str("a"), str("B"), 0), 1);
    // The same pair as the line above with the answer turned round: with case 'B' precedes 'a',
    // without it 'a' precedes 'b'.
    EXPECT_EQ(sorter.compareValues(str("a"), str("B"), 1), -1);
    EXPECT_EQ(sorter.compareValues(str("ab"), str("a"), 0), 1) << "a prefix is smaller";
    EXPECT_EQ(sorter.compareValues(str("a"), str("b"), 2), 1) << "option 2 negates";
    // Option 16 needs numbers on both sides. Here the comparison falls back to text, where "10" is
    // before "9"; as numbers the answer would be 1.
    EXPECT_EQ(sorter.compareValues(str("10"), i(9), 16), -1) << "a text is no number";
}
