// The String natives (table 251): the methods by version, the searches,
// the clamps, split under the later and the legacy rules, fromCharCode in
// both forms, megabyte searches and splits in linear time, and a
// concatenation past the longest string refused.
#include "player/classic/natives/ClassicStringNatives.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GCRoot.h"
#include "tests/player/classic/NativesTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cmath>
#include <string>
#include <vector>

using Method = ClassicStringNatives::Method;

// Runs the String natives through stringCall and callTable and compares what comes back, mostly as
// the text show prints, where strings carry quotes and arrays brackets, so '5' and 5 stay apart.
// The version given to setVersion is shared state that lasts from one call to the next, so a test
// sets it before a call whose answer depends on it. Small results come from tables of rows; large
// ones are checked by length, by single elements and by thread CPU time. Calls that should do
// nothing are recognised by undefined or by the initial result the test put into the Call.
class StringNativesTest : public NativesTest {
protected:
    ScriptAtom i(int32_t n) { return ScriptAtom::integer(n); }
    // The receiver is a fresh string atom made from s. A null timeline means the native runs
    // without a calling timeline, which matters to split, whose legacy rules depend on one.
    std::string call(const char* s, Method method, std::vector<ScriptAtom> arguments = {},
                     ScriptThread* timeline = nullptr) {
        return show(stringCall(method, str(s), std::move(arguments), timeline));
    }
};

TEST_F(StringNativesTest, MethodsOnATableOfCalls) {
    struct Case {
        const char* name;
        int version;
        const char* s;
        Method method;
        std::vector<ScriptAtom> arguments;
        std::string result;
    };
    // Rows close to each other pin down different edges. On "abcdef", substring(4, 1) swaps its
    // ends and gives units 1 to 3, but substring(7, 1) starts past the end and gives '' with no
    // swap. substr(-3, 2) counts from the end, 6 - 3 = 3, so 'de', while substr(-9, 2) would start
    // at -3 and is clamped to 0. An empty needle is found at 0 from the front and at the length,
    // 3, from the back, but not from a start of 9.
    const std::vector<Case> cases = {
        {"toString", 10, "abc", Method::kToString, {}, "'abc'"},
        {"toUpperCase", 10, "aBc", Method::kToUpperCase, {}, "'ABC'"},
        {"toLowerCase", 10, "aBc", Method::kToLowerCase, {}, "'abc'"},
        {"charAt(1)", 10, "abc", Method::kCharAt, {i(1)}, "'b'"},
        {"charAt(5)", 10, "abc", Method::kCharAt, {i(5)}, "''"},
        {"charAt(-1)", 10, "abc", Method::kCharAt, {i(-1)}, "''"},
        {"charAt()", 10, "abc", Method::kCharAt, {}, "'a'"},
        {"charCodeAt(1)", 10, "abc", Method::kCharCodeAt, {i(1)}, "98"},
        {"charCodeAt(5) at SWF 6", 6, "abc", Method::kCharCodeAt, {i(5)}, "NaN"},
        {"charCodeAt(5) at SWF 5", 5, "abc", Method::kCharCodeAt, {i(5)}, "0"},
        {"''.charCodeAt(0) at SWF 6", 6, "", Method::kCharCodeAt, {i(0)}, "NaN"},
        {"''.charCodeAt(0) at SWF 5", 5, "", Method::kCharCodeAt, {i(0)}, "0"},
        {"''.charCodeAt(-1) at SWF 5", 5, "", Method::kCharCodeAt, {i(-1)}, "NaN"},
        {"concat", 10, "ab", Method::kConcat, {str("c"), i(1)}, "'abc1'"},
        {"indexOf('c', 3)", 10, "abcabc", Method::kIndexOf, {str("c"), i(3)}, "5"},
        {"lastIndexOf('c', 3)", 10, "abcabc", Method::kLastIndexOf, {str("c"), i(3)}, "2"},
        {"lastIndexOf('c')", 10, "abcabc", Method::kLastIndexOf, {str("c")}, "5"},
        {"indexOf('')", 10, "abc", Method::kIndexOf, {str("")}, "0"},
        {"indexOf('', 9)", 10, "abc", Method::kIndexOf, {str(""), i(9)}, "-1"},
        {"lastIndexOf('')", 10, "abc", Method::kLastIndexOf, {str("")}, "3"},
        {"indexOf('x')", 10, "abc", Method::kIndexOf, {str("x")}, "-1"},
        {"indexOf('bc', -5)", 10, "abc", Method::kIndexOf, {str("bc"), i(-5)}, "1"},
        {"indexOf('abcd')", 10, "abc", Method::kIndexOf, {str("abcd")}, "-1"},
        {"lastIndexOf('ab', -1)", 10, "abab", Method::kLastIndexOf, {str("ab"), i(-1)}, "-1"},
        {"indexOf('aab') overlapping", 10, "aaab", Method::kIndexOf, {str("aab")}, "1"},
        {"lastIndexOf('aa') overlapping", 10, "aaaa", Method::kLastIndexOf, {str("aa")}, "2"},
        {"indexOf() does nothing", 10, "abc", Method::kIndexOf, {}, "undefined"},
        {"slice(-2)", 10, "abcdef", Method::kSlice, {i(-2)}, "'ef'"},
        {"slice(1, -1)", 10, "abcdef", Method::kSlice, {i(1), i(-1)}, "'bcde'"},
        {"slice() does nothing", 10, "abcdef", Method::kSlice, {}, "undefined"},
        {"substring(4, 1)", 10, "abcdef", Method::kSubstring, {i(4), i(1)}, "'bcd'"},
        {"substring(7, 1)", 10, "abcdef", Method::kSubstring, {i(7), i(1)}, "''"},
        {"substring(-2, 2)", 10, "abcdef", Method::kSubstring, {i(-2), i(2)}, "'ab'"},
        {"substr(-3, 2)", 10, "abcdef", Method::kSubstr, {i(-3), i(2)}, "'de'"},
        {"substr(2)", 10, "abcdef", Method::kSubstr, {i(2)}, "'cdef'"},
        {"substr(-9, 2)", 10, "abcdef", Method::kSubstr, {i(-9), i(2)}, "'ab'"},
        {"an unknown index does nothing", 10, "abc", static_cast<Method>(15), {}, "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The version outlives the row, so a row for SWF 5 would change the rows after it if they
        // did not set their own. Past the end charCodeAt gives 0 at 5 and NaN at 6; a negative
        // index gives NaN even at 5.
        setVersion(c.version);
        EXPECT_EQ(call(c.s, c.method, c.arguments), c.result);
    }
}

// The legacy rules need two things at once: version 5 and a calling timeline that has its movie
// link. The rows take one or the other away to show that the later rules then return.
TEST_F(StringNativesTest, SplitByVersionAndMovieLink) {
    struct Case {
        const char* name;
        int version;
        // Whether the call has a timeline with its movie link.
        bool linked;
        const char* s;
        std::vector<ScriptAtom> arguments;
        std::string result;
    };
    const ScriptAtom comma = str(",");
    // In the legacy rows a missing delimiter means a comma, and a delimiter of two units or of
    // none matches nothing, so the text stays in one part. Under the later rules matches do not
    // overlap: 'aaa' split by 'aa' matches at 0, goes on at 2 and leaves '' and 'a'. A limit of -1
    // gives no parts. An empty text gives one empty part for ',' but no part for ''.
    const std::vector<Case> cases = {
        {"'a,b,'.split(',')", 7, true, "a,b,", {comma}, "['a','b','']"},
        {"'abc'.split('')", 7, true, "abc", {str("")}, "['a','b','c']"},
        {"'abc'.split()", 7, true, "abc", {}, "['abc']"},
        {"'a,b'.split(',', 1)", 7, true, "a,b", {comma, i(1)}, "['a']"},
        {"'a,b'.split(',', -1)", 7, true, "a,b", {comma, i(-1)}, "[]"},
        {"''.split(',')", 7, true, "", {comma}, "['']"},
        {"''.split('')", 7, true, "", {str("")}, "[]"},
        {"'a--b--'.split('--')", 7, true, "a--b--", {str("--")}, "['a','b','']"},
        {"'aaa'.split('aa')", 7, true, "aaa", {str("aa")}, "['','a']"},
        {"'a,b'.split() at SWF 5 in a movie", 5, true, "a,b", {}, "['a','b']"},
        {"'a--b'.split('--') at SWF 5 in a movie", 5, true, "a--b", {str("--")}, "['a--b']"},
        {"'a,b'.split('') at SWF 5 in a movie", 5, true, "a,b", {str("")}, "['a,b']"},
        {"'a,b,'.split(',') at SWF 5 in a movie", 5, true, "a,b,", {comma}, "['a','b','']"},
        {"'a,b'.split(',', 1) at SWF 5 in a movie", 5, true, "a,b", {comma, i(1)}, "['a']"},
        {"'a,b'.split() at SWF 5 without a movie", 5, false, "a,b", {}, "['a,b']"},
        {"'a--b'.split('--') at SWF 5 without a movie", 5, false, "a--b", {str("--")}, "['a','b']"},
    };
    TestTimeline* linked = player->newTimeline("_level0");
    TestTimeline* unlinked = player->newTimeline("_level0.detached");
    // Only this timeline loses its link; the other keeps what newTimeline gave it, and the SWF 5
    // movie rows rely on that.
    unlinked->movieLink = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVersion(c.version);
        EXPECT_EQ(call(c.s, Method::kSplit, c.arguments, (c.linked ? linked : unlinked)->opaque()), c.result);
    }
    // Without a calling timeline the later rules hold at any version.
    setVersion(5);
    EXPECT_EQ(call("a,b", Method::kSplit, {}), "['a,b']");
}

TEST_F(StringNativesTest, FromCharCodeInBothForms) {
    // The receiver is undefined, so the text can come from the codes alone.
    auto fromCharCode = [&](std::vector<ScriptAtom> codes) {
        return stringCall(Method::kFromCharCode, ScriptAtom::undefined(), std::move(codes));
    };
    // These results are the same in both forms, including the zero code, which ends the text: 65,
    // 0, 66 gives 'A' and the 66 is dropped.
    for (const int version : {5, 6}) {
        SCOPED_TRACE(version);
        setVersion(version);
        EXPECT_EQ(show(fromCharCode({i(72), i(105)})), "'Hi'");
        EXPECT_EQ(show(fromCharCode({i(65), i(0), i(66)})), "'A'");
        EXPECT_EQ(show(fromCharCode({})), "''");
    }
    // A code above 255 gives two bytes up to SWF 5, one unit from SWF 6.
    setVersion(5);
    // The high byte comes first: 0x4142 gives 0x41 and 0x42, while 0x43 fits in one byte and gives
    // one, three units in all.
    const ScriptAtom legacy = fromCharCode({i(0x4142), i(0x43)});
    EXPECT_EQ(legacy.stringValue()->length(), 3);
    EXPECT_EQ(show(legacy), "'ABC'");
    EXPECT_EQ(show(fromCharCode({i(0x4100), i(0x43)})), "'A'") << "the low zero byte ends the text";
    setVersion(6);
    const ScriptAtom unicode = fromCharCode({i(0x4142), i(0x43)});
    // This check has to stop the test, because the next line indexes the buffer.
    ASSERT_EQ(unicode.stringValue()->length(), 2);
    EXPECT_EQ(unicode.stringValue()->chars()[0], 0x4142);
    // 0x10041 loses its top bit and leaves 0x41, the letter A.
    EXPECT_EQ(show(fromCharCode({i(0x10041)})), "'A'") << "codes are kept as 16 bits";
}

TEST_F(StringNativesTest, ConstructorAndValueOf) {
    ScriptObject* target = newObject();
    Call c;
    c.thisValue = atomOf(target);
    c.constructing = true;
    c.arguments = {str("hello")};
    // Constructing works on the object passed as this: its kind becomes String and it receives the
    // text and a length, so the checks below look at target and not at the call's result.
    callTable(kStringTable, Method::kConstructor, c);
    EXPECT_EQ(target->kind(), ScriptObject::kKindString);
    EXPECT_EQ(text(get(target, "length")), "5");
    ScriptVariable* length = target->findVariable(name("length"));
    // Stops here when there is no length record, since the flags are read through this pointer.
    ASSERT_NE(length, nullptr);
    EXPECT_TRUE(length->hasFlag(ScriptVariable::kHidden));
    EXPECT_TRUE(length->hasFlag(ScriptVariable::kNotDeletable));
    EXPECT_EQ(show(stringCall(Method::kValueOf, atomOf(target))), "'hello'");
    // A method called on a String object works on the text it holds, just as on a plain string.
    EXPECT_EQ(show(stringCall(Method::kCharAt, atomOf(target), {i(1)})), "'e'");

    // Called as a function: the text; without arguments the empty text.
    c.constructing = false;
    // Call c still has the String object as this and "hello" as argument; only the constructing
    // flag differs, and it alone decides between filling an object and returning text.
    EXPECT_EQ(show(callTable(kStringTable, Method::kConstructor, c)), "'hello'");
    c.arguments = {};
    EXPECT_EQ(show(callTable(kStringTable, Method::kConstructor, c)), "''");
    // Constructing with a non-object does nothing.
    c.constructing = true;
    c.thisValue = i(1);
    EXPECT_EQ(callTable(kStringTable, Method::kConstructor, c), ScriptAtom::undefined());

    // valueOf on an object that is no String object does nothing.
    ScriptObject* plain = newObject();
    EXPECT_EQ(stringCall(Method::kValueOf, atomOf(plain)), ScriptAtom::undefined());
    // A receiver that is no object is turned into text, so the number comes back as a string, in
    // contrast to the plain object above, which gives undefined.
    EXPECT_EQ(show(stringCall(Method::kValueOf, i(42))), "'42'");
}

// A megabyte of 'a' searched for half a megabyte of 'a' ending in 'b': a
// scan position by position compares 2^37 units; the searches here are
// linear.
TEST_F(StringNativesTest, MegabyteSearchesAndSplitsStayLinear) {
    const std::string haystack(1 << 20, 'a');
    std::string needle(1 << 19, 'a');
    // With only the last unit different, a forward comparison at any position agrees on 2^19 - 1
    // units before it fails, the worst case for a plain scan.
    needle.back() = 'b';
    const ScriptAtom s = str(haystack.c_str());
    // CPU time of this thread is measured, so waiting while other processes run does not count
    // against the bound.
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(show(stringCall(Method::kIndexOf, s, {str(needle.c_str())})), "-1");
    EXPECT_EQ(show(stringCall(Method::kLastIndexOf, s, {str(needle.c_str())})), "-1");
    const std::string found(1 << 19, 'a');
    // This needle matches everywhere it fits, so the start decides: 7 from the front, and from the
    // back the last position that leaves room, 2^20 - 2^19 = 524288.
    EXPECT_EQ(show(stringCall(Method::kIndexOf, s, {str(found.c_str()), i(7)})), "7");
    EXPECT_EQ(show(stringCall(Method::kLastIndexOf, s, {str(found.c_str())})), std::to_string((1 << 20) - (1 << 19)));
    // The needle never occurs, so split has to search the whole text and return it as one part.
    const ScriptAtom parts = stringCall(Method::kSplit, s, {str(needle.c_str())});
    ASSERT_TRUE(parts.isObject());
    EXPECT_EQ(parts.objectValue()->getLength(), 1);
    // Measured 0.3 s (3.5 s under asan on a loaded machine); generous bound.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 30.0 * testsupport::kSanitizerSlowdown);

    // A megabyte of 15 letters and a comma, split into 2^16 + 1 parts.
    std::string list;
    // 2^16 pieces of 16 units make 2^20 units. The text ends in a comma, so an empty part follows
    // the last piece, which explains the extra part and the empty element at index 2^16.
    for (int k = 0; k < (1 << 16); ++k) {
        list += "xxxxxxxxxxxxxxx,";
    }
    const double splitStart = testsupport::threadCpuSeconds();
    const ScriptAtom many = stringCall(Method::kSplit, str(list.c_str()), {str(",")});
    ASSERT_TRUE(many.isObject());
    EXPECT_EQ(many.objectValue()->getLength(), (1 << 16) + 1);
    EXPECT_EQ(show(element(many.objectValue(), 1234)), "'xxxxxxxxxxxxxxx'");
    EXPECT_EQ(show(element(many.objectValue(), 1 << 16)), "''");
    // Measured 0.15 s (4 s under asan on a loaded machine); generous bound.
    EXPECT_LT(testsupport::threadCpuSeconds() - splitStart, 40.0 * testsupport::kSanitizerSlowdown);
}

// A megabyte string doubled by concat eleven times reaches 2^31 units on
// the last step, one more than a string's buffer of 32 bits of bytes holds:
// that call and every other that would pass the limit are refused (the
// result stays as the caller set it) and the process goes on; a call that
// stays within it still answers.
TEST_F(StringNativesTest, ConcatPastTheLongestStringIsRefused) {
    // The latest string, the one before it and the short texts of the rows,
    // rooted while the test runs (the doublings make the collector run).
    StringRep16* held[4] = {nullptr, nullptr, nullptr, nullptr};
    // The root covers the whole array by address and size, so a string stored in a slot later is
    // kept alive without registering it again.
    const Krgc::GCRoot root(gc, held, sizeof(held));
    held[0] = str(std::string(1 << 20, 'q').c_str()).stringValue();
    // 64 bits are needed because the lengths computed here and in the rows are compared near 2^31,
    // which a signed 32-bit integer cannot hold.
    int64_t length = 1 << 20;
    int refusedAt = 0;
    for (int doubling = 1; doubling <= 11; ++doubling) {
        Call c;
        c.thisValue = ScriptAtom::string(held[0]);
        c.arguments = {ScriptAtom::string(held[0])};
        // The initial value serves as a marker: a refused call leaves it as the result, and no
        // doubled string can equal this short text.
        c.initial = str("caller");
        const ScriptAtom result = callTable(kStringTable, Method::kConcat, c);
        if (result == c.initial) {
            refusedAt = doubling;
            break;
        }
        ASSERT_TRUE(result.isStringType()) << doubling;
        length *= 2;
        ASSERT_EQ(result.stringValue()->length(), length) << doubling;
        // The older string moves to slot 1 before slot 0 is overwritten. When the loop stops, slot
        // 0 holds 2^30 units and slot 1 holds 2^29, the sizes the rows below count on.
        held[1] = held[0];
        held[0] = result.stringValue();
    }
    // 2^20 doubled ten times is 2^30, which fits; the eleventh doubling is the first refused. A
    // value of 0 would mean that none was.
    EXPECT_EQ(refusedAt, 11);
    ASSERT_EQ(held[0]->length(), int64_t{1} << 30) << "the string made before stays whole";
    held[2] = str("tail").stringValue();
    held[3] = str("x").stringValue();
    const ScriptAtom s = ScriptAtom::string(held[0]);
    const ScriptAtom half = ScriptAtom::string(held[1]);
    const ScriptAtom tail = ScriptAtom::string(held[2]);
    const ScriptAtom x = ScriptAtom::string(held[3]);

    struct Row {
        const char* what;
        std::vector<ScriptAtom> arguments;
        int64_t length;  // 0: refused
    };
    // Sums start from the receiver's 2^30 units. Two halves add 2^29 twice and reach 2^31,
    // although one of them would fit. The number 5 becomes one digit, hence the + 1. In the last
    // row "x" fits but the string after it does not, and the whole call is refused, with no partly
    // joined text returned.
    const std::vector<Row> rows = {
        {"itself again", {s}, 0},
        {"a short tail", {tail}, (int64_t{1} << 30) + 4},
        {"two halves reach 2^31 together", {half, half}, 0},
        {"a half and a number", {half, ScriptAtom::integer(5)}, (int64_t{1} << 30) + (int64_t{1} << 29) + 1},
        {"within the limit, then past it", {x, s}, 0},
    };
    for (const Row& row : rows) {
        Call c;
        c.thisValue = s;
        c.arguments = row.arguments;
        c.initial = str("caller");
        const ScriptAtom result = callTable(kStringTable, Method::kConcat, c);
        if (row.length == 0) {
            EXPECT_EQ(result, c.initial) << row.what;
        } else {
            ASSERT_TRUE(result.isStringType()) << row.what;
            EXPECT_EQ(result.stringValue()->length(), row.length) << row.what;
        }
    }
}
