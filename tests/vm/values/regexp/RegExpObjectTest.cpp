// RegExp objects and class: construction and flags, the cache, exec and
// lastIndex, match, search, split, replace with text and with functions, the
// position cache over non-ASCII and astral subjects, named groups, many
// groups, refused patterns, the replacement function that raises, and deep
// matches and megabyte subjects answered alike with and without the JIT.
#include "RegExpFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "vm/core/RegExpMatchContext.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

class RegExpObjectTest : public RegExpFixture {
protected:
    Atom exec(RegExpObject* re, std::string_view subject) { return re->execString(utf8(subject)); }
    std::string replace(RegExpObject* re, std::string_view subject, std::string_view replacement)
    {
        return textOf(re->replaceWithString(utf8(subject), utf8(replacement)));
    }
};

TEST_F(RegExpObjectTest, EmptyConstructionDiffersFromThePrototypesSource)
{
    Atom argv[] = {kNullObjectAtom};
    RegExpObject* empty = asRegExp(regExpClass->construct(0, argv));
    EXPECT_EQ(text(empty->get_source()), "");
    auto* prototype = dynamic_cast<RegExpObject*>(regExpClass->prototypePtr());
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(text(prototype->get_source()), "(?:)");
    EXPECT_EQ(prototype->getDelegate(), objectClass->prototypePtr());
    EXPECT_EQ(empty->getDelegate(), prototype);
    // Both match the empty text at 0.
    EXPECT_EQ(elements(exec(empty, "abc")), Texts{""});
    EXPECT_EQ(elements(exec(prototype, "abc")), Texts{""});
    EXPECT_EQ(newInstance(regExpClass)->getDelegate(), prototype) << "the creation hook makes instances too";
}

TEST_F(RegExpObjectTest, CallingWithARegExpAnswersItAndConstructingCopiesIt)
{
    RegExpObject* re = regExp("a+", "g");
    re->set_lastIndex(5);
    Atom one[] = {kNullObjectAtom, re->toAtom()};
    EXPECT_EQ(regExpClass->call(1, one), re->toAtom());
    Atom withUndefined[] = {kNullObjectAtom, re->toAtom(), kUndefinedAtom};
    EXPECT_EQ(regExpClass->call(2, withUndefined), re->toAtom());

    Atom constructArgs[] = {kNullObjectAtom, re->toAtom()};
    RegExpObject* copy = asRegExp(regExpClass->construct(1, constructArgs));
    EXPECT_NE(copy, re);
    EXPECT_EQ(copy->compiled.value(), re->compiled.value());
    EXPECT_EQ(copy->get_source(), re->get_source());
    EXPECT_TRUE(copy->get_global());
    EXPECT_EQ(copy->get_lastIndex(), 0);

    Atom withFlags[] = {kNullObjectAtom, re->toAtom(), key("g")};
    expectError([&] { regExpClass->construct(2, withFlags); }, "TypeError", 1100);
    // Called with flags it constructs, and so raises too.
    const std::string message = expectError([&] { regExpClass->call(2, withFlags); }, "TypeError", 1100);
    EXPECT_EQ(message, "Error #1100: Cannot supply flags when constructing one RegExp from another.");
    Atom text[] = {kNullObjectAtom, key("b"), kUndefinedAtom};
    EXPECT_NE(regExpClass->call(2, text), text[1]) << "a text pattern is constructed";
}

TEST_F(RegExpObjectTest, FlagLettersSetTheirOptions)
{
    struct Case {
        const char* pattern;
        const char* flags;
        bool global, ignoreCase, multiline, dotall, extended;
    };
    const Case cases[] = {
        {"a", "gimsx", true, true, true, true, true},
        {"a", "gz", true, false, false, false, false},
        {"a", "gg", true, false, false, false, false},
        {"a", "", false, false, false, false, false},
        {"/a/g", nullptr, true, false, false, false, false},
        {"/a/mi", nullptr, false, true, true, false, false},
        {"/a/g", "", false, false, false, false, false},
        {"\\/a/g", nullptr, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        RegExpObject* re = regExp(c.pattern, c.flags);
        const std::string what = std::string(c.pattern) + " / " + (c.flags ? c.flags : "(none)");
        EXPECT_EQ(text(re->get_source()), c.pattern) << what;
        EXPECT_EQ(re->get_global(), c.global) << what;
        EXPECT_EQ(re->get_ignoreCase(), c.ignoreCase) << what;
        EXPECT_EQ(re->get_multiline(), c.multiline) << what;
        EXPECT_EQ(re->get_dotall(), c.dotall) << what;
        EXPECT_EQ(re->get_extended(), c.extended) << what;
        EXPECT_EQ(re->options & RegExpObject::kUtf8Option, RegExpObject::kUtf8Option);
    }
    // The letters act: caseless and dot-all.
    EXPECT_EQ(elements(exec(regExp("A.B", "is"), "xa\nb")), Texts{"a\nb"});
    EXPECT_EQ(exec(regExp("A.B"), "xa\nb"), kNullObjectAtom);
}

TEST_F(RegExpObjectTest, IdenticalPatternStringsShareTheirCompiledPattern)
{
    String* pattern = utf8("a(b)c");
    String* flags = utf8("g");
    RegExpObject* first = regExpOf(pattern, flags);
    RegExpObject* second = regExpOf(pattern, flags);
    EXPECT_EQ(first->compiled.value(), second->compiled.value());
    EXPECT_TRUE(second->get_global()) << "a hit copies the flags";
    RegExpObject* other = regExpOf(utf8("a(b)c"), flags);
    EXPECT_NE(other->compiled.value(), first->compiled.value()) << "equal text in another String object";
    // A sweep empties the cache; the instances keep their patterns.
    core->presweep();
    EXPECT_EQ(core->regExpCache.entries[0].compiled, nullptr);
    EXPECT_EQ(elements(exec(first, "xabc")), (Texts{"abc", "b"}));
}

TEST_F(RegExpObjectTest, ExecGivesIndexInputAndGroups)
{
    Atom match = exec(regExp("(a)(x)?(b)"), "zzab");
    EXPECT_EQ(elements(match), (Texts{"ab", "a", "<undefined>", "b"}));
    EXPECT_EQ(property(match, "index"), integerToAtom(2));
    EXPECT_EQ(textOf(property(match, "input")), "zzab");
    EXPECT_EQ(exec(regExp("q"), "zzab"), kNullObjectAtom);
    // A null subject reads "null".
    EXPECT_EQ(elements(regExp("u.")->execString(nullptr)), Texts{"ul"});
    // Called as a function an instance execs its argument.
    RegExpObject* re = regExp("b+");
    Atom argv[] = {kNullObjectAtom, key("abbc")};
    EXPECT_EQ(elements(re->call(1, argv)), Texts{"bb"});
    EXPECT_EQ(re->call(0, argv), kNullObjectAtom) << "no argument: the empty subject, no match";
}

TEST_F(RegExpObjectTest, IndicesAreStringIndicesOverNonAsciiAndAstralSubjects)
{
    // "é1": the digit at index 1 (byte offset 2).
    EXPECT_EQ(property(exec(regExp("1"), "\xC3\xA9" "1"), "index"), integerToAtom(1));
    // U+1F600 takes two indices (four bytes).
    Atom match = exec(regExp("b"), "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(property(match, "index"), integerToAtom(3));
    EXPECT_EQ(regExp("b")->search(utf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "b")), 4);
    // A high surrogate without its low half became one U+FFFD of two units.
    const char16_t broken[] = {u'x', 0xD800, u'y', u'z', 0};
    EXPECT_EQ(regExp("z")->search(utf16(broken)), 3);
    // A global walk over an astral subject: lastIndex steps over the pairs.
    RegExpObject* re = regExp("[a-z]", "g");
    String* subject = utf8("\xF0\x9F\x98\x80" "a\xF0\x9F\x98\x80" "b\xC3\xA9" "c");
    std::vector<int32_t> indices;
    std::vector<int32_t> lastIndices;
    for (Atom m = re->execString(subject); m != kNullObjectAtom; m = re->execString(subject)) {
        indices.push_back(integerAtomValue(property(m, "index")));
        lastIndices.push_back(re->get_lastIndex());
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{2, 5, 7}));
    EXPECT_EQ(lastIndices, (std::vector<int32_t>{3, 6, 8}));
    EXPECT_EQ(re->get_lastIndex(), 0);
    EXPECT_EQ(elements(regExp("[a-z\\x{1F600}]", "g")->match(subject)),
              (Texts{"\\uD83D\\uDE00", "a", "\\uD83D\\uDE00", "b", "c"}));
    // Nested groups convert positions behind the last one converted.
    Atom nested = exec(regExp("(\xC3\xA9(\xF0\x9F\x98\x80)(b))(c)"), "\xF0\x9F\x98\x80\xC3\xA9\xF0\x9F\x98\x80" "bc");
    EXPECT_EQ(elements(nested), (Texts{"\\u00E9\\uD83D\\uDE00bc", "\\u00E9\\uD83D\\uDE00b", "\\uD83D\\uDE00", "b", "c"}));
    EXPECT_EQ(property(nested, "index"), integerToAtom(2));
    // Pieces around astral characters are whole.
    EXPECT_EQ(elements(regExp("a")->split(subject, 0xFFFFFFFF)), (Texts{"\\uD83D\\uDE00", "\\uD83D\\uDE00b\\u00E9c"}));
}

TEST_F(RegExpObjectTest, GlobalExecFollowsLastIndex)
{
    RegExpObject* re = regExp("o", "g");
    String* subject = utf8("foo");
    EXPECT_EQ(property(re->execString(subject), "index"), integerToAtom(1));
    EXPECT_EQ(re->get_lastIndex(), 2);
    EXPECT_EQ(property(re->execString(subject), "index"), integerToAtom(2));
    EXPECT_EQ(re->get_lastIndex(), 3);
    EXPECT_EQ(re->execString(subject), kNullObjectAtom);
    EXPECT_EQ(re->get_lastIndex(), 0) << "a failure resets lastIndex";

    for (int32_t start : {-1, 4, 100}) {
        re->set_lastIndex(start);
        EXPECT_EQ(re->execString(subject), kNullObjectAtom) << start;
        EXPECT_EQ(re->get_lastIndex(), 0) << start;
    }
    // An empty match leaves lastIndex where it matched.
    RegExpObject* empty = regExp("x*", "g");
    empty->set_lastIndex(2);
    EXPECT_EQ(elements(empty->execString(subject)), Texts{""});
    EXPECT_EQ(empty->get_lastIndex(), 2);
    // Without g, lastIndex is neither read nor moved.
    RegExpObject* plain = regExp("o");
    plain->set_lastIndex(7);
    EXPECT_EQ(property(plain->execString(subject), "index"), integerToAtom(1));
    EXPECT_EQ(plain->get_lastIndex(), 7);
}

TEST_F(RegExpObjectTest, MatchCollectsGlobalMatchesAndSearchFindsTheFirst)
{
    EXPECT_EQ(elements(regExp("\\d+", "g")->match(utf8("a1b22c333"))), (Texts{"1", "22", "333"}));
    Atom single = regExp("(\\d)(\\d)")->match(utf8("a1b22"));
    EXPECT_EQ(elements(single), (Texts{"22", "2", "2"}));
    EXPECT_EQ(property(single, "index"), integerToAtom(3));
    EXPECT_EQ(regExp("z")->match(utf8("abc")), kNullObjectAtom);

    RegExpObject* onlyEmpty = regExp("x*", "g");
    EXPECT_EQ(elements(onlyEmpty->match(utf8("abc"))), Texts{});
    EXPECT_EQ(onlyEmpty->get_lastIndex(), 1) << "lastIndex 0 before: 1 after";
    RegExpObject* none = regExp("z", "g");
    none->set_lastIndex(4);
    EXPECT_EQ(elements(none->match(utf8("abc"))), Texts{});
    EXPECT_EQ(none->get_lastIndex(), 0);

    RegExpObject* s = regExp("c");
    s->set_lastIndex(9);
    EXPECT_EQ(s->search(utf8("abcabc")), 2);
    EXPECT_EQ(s->get_lastIndex(), 9);
    EXPECT_EQ(regExp("q")->search(utf8("abc")), -1);
}

TEST_F(RegExpObjectTest, SplitCutsAtMatchesWithGroupsAndLimits)
{
    struct Case {
        const char* pattern;
        const char* subject;
        uint32_t limit;
        Texts pieces;
    };
    const Case cases[] = {
        {"", "abc", 0xFFFFFFFF, {"a", "b", "c"}},
        {"", "\xC3\xA9" "b", 0xFFFFFFFF, {"\\u00E9", "b"}},
        {"x*", "abc", 0xFFFFFFFF, {"abc"}},
        {",", "a,b,,c", 0xFFFFFFFF, {"a", "b", "", "c"}},
        {",", "a,", 0xFFFFFFFF, {"a", ""}},
        {"(,)", "a,b", 0xFFFFFFFF, {"a", ",", "b"}},
        {"(x)?(,)", "a,b", 0xFFFFFFFF, {"a", "<undefined>", ",", "b"}},
        {"(,)(;)?", "a,b", 0xFFFFFFFF, {"a", ",", "b"}},
        {"(,)", "a,b", 1, {"a"}},
        {"(,)", "a,b,c", 2, {"a", ","}},
        {"\\s+", "a  b\tc", 0xFFFFFFFF, {"a", "b", "c"}},
        {"(", "a(b", 0xFFFFFFFF, {"a(b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elements(regExp(c.pattern)->split(utf8(c.subject), c.limit)), c.pieces)
            << c.pattern << " on " << c.subject << " limit " << c.limit;
}

TEST_F(RegExpObjectTest, ReplacementTextSubstitutions)
{
    struct Case {
        const char* pattern;
        const char* flags;
        const char* subject;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        {"b", "", "abc", "[$$]", "a[$]c"},
        {"b", "", "abc", "[$&]", "a[b]c"},
        {"b", "", "abc", "[$`]", "a[a]c"},
        {"b", "", "abc", "[$']", "a[c]c"},
        {"(b)", "", "abc", "[$01]", "a[b1]c"},
        {"(b)", "", "abc", "[$10]", "a[b0]c"},
        {"(b)", "", "abc", "[$0]", "a[$0]c"},
        {"(b)", "", "abc", "[$x]", "a[$x]c"},
        {"(b)", "", "abc", "[$2]", "a[$2]c"},
        {"(b)(x)?", "", "abc", "[$2]", "a[]c"},
        {"(b)", "", "abc", "[$", "a[$c"},
        {"o", "", "foo", "0", "f0o"},
        {"o", "g", "foo", "0", "f00"},
        {"x*", "g", "ab", "-", "-a-b-"},
        {"x*", "g", "\xC3\xA9", "-", "-\\u00E9-"},
        {"(", "g", "a(b", "-", "a(b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replace(regExp(c.pattern, c.flags), c.subject, c.replacement), c.result)
            << c.pattern << " " << c.replacement;
}

TEST_F(RegExpObjectTest, ReplacementFunctionsReceiveGroupsPositionAndSubject)
{
    TestFunction* f = newFunction();
    std::vector<std::vector<std::string>> calls;
    f->behaviour = [&](int32_t argc, Atom* argv) {
        std::vector<std::string> args;
        for (int32_t i = 1; i <= argc; ++i)
            args.push_back(textOf(argv[i]));
        calls.push_back(args);
        EXPECT_EQ(argv[0], kUndefinedAtom);
        EXPECT_EQ(RegExpMatchContext::current(), nullptr) << "called between matches";
        return integerToAtom(static_cast<int32_t>(calls.size()));
    };
    String* subject = utf8("\xF0\x9F\x98\x80" "a1b2");
    EXPECT_EQ(textOf(regExp("([a-z])(x)?(\\d)", "g")->replaceWithFunction(subject, f->toAtom())),
              "\\uD83D\\uDE0012");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"a1", "a", "", "1", "2", "\\uD83D\\uDE00a1b2"}));
    EXPECT_EQ(calls[1][4], "4");

    // The pieces are new strings that only the argument frame refers to: a
    // reap of zero counts inside the function (any allocation may run one)
    // must leave them whole. The subject is 16-bit, so pieces are made.
    std::vector<std::string> groups;
    f->behaviour = [&](int32_t, Atom* argv) {
        core->gc->reapZCT(true);
        groups.push_back(textOf(argv[2]) + "|" + textOf(argv[3]));
        return kUndefinedAtom;
    };
    regExp("(\\d+)-(\\d+)", "g")->replaceWithFunction(utf8("\xC5\x8D 12-34 \xF0\x9F\x98\x80 5-6"), f->toAtom());
    EXPECT_EQ(groups, (std::vector<std::string>{"12|34", "5|6"}));

    // A value that is not a function raises 1006 only when something matches.
    RegExpObject* re = regExp("b");
    EXPECT_EQ(textOf(re->replaceWithFunction(utf8("xyz"), integerToAtom(3))), "xyz");
    const std::string message =
        expectError([&] { re->replaceWithFunction(utf8("abc"), integerToAtom(3)); }, "TypeError", 1006);
    EXPECT_EQ(message, "Error #1006: value is not a function.");
}

TEST_F(RegExpObjectTest, AFunctionThatRaisesLeavesNoMatchContextBehind)
{
    TestFunction* f = newFunction();
    int calls = 0;
    f->behaviour = [&](int32_t, Atom*) -> Atom {
        if (++calls == 3)
            toplevel->throwRangeError(1125);
        return key("#");
    };
    RegExpObject* re = regExp("\\d", "g");
    expectError([&] { re->replaceWithFunction(utf8("1\xC3\xA9" "2 3 4"), f->toAtom()); }, "RangeError", 1125);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(RegExpMatchContext::current(), nullptr);
    // The instance still works afterwards.
    calls = 10;
    EXPECT_EQ(textOf(re->replaceWithFunction(utf8("1 2"), f->toAtom())), "# #");
}

TEST_F(RegExpObjectTest, NamedGroupsAreProperties)
{
    RegExpObject* re = regExp("(?P<word>[a-z]+)(?P<digits>\\d+)?");
    ASSERT_TRUE(re->hasNamedGroups);
    Atom match = exec(re, "--abc");
    EXPECT_EQ(elements(match), (Texts{"abc", "abc"}));
    EXPECT_EQ(textOf(property(match, "word")), "abc");
    Atom digits = property(match, "digits");
    ASSERT_TRUE(isStringAtom(digits)) << "a named group that took no part is the empty string";
    EXPECT_EQ(textOf(digits), "");
    EXPECT_EQ(elements(exec(re, "ab12")), (Texts{"ab12", "ab", "12"}));
    EXPECT_EQ(textOf(property(exec(re, "ab12"), "digits")), "12");
}

TEST_F(RegExpObjectTest, PatternsWithMoreThanThirtyTwoGroupsKeepThemAll)
{
    std::string pattern;
    std::string subject;
    for (int i = 0; i < 40; ++i) {
        pattern += "(.)";
        subject.push_back(static_cast<char>('A' + i));
    }
    Atom match = exec(regExp(pattern), subject);
    const Texts all = elements(match);
    ASSERT_EQ(all.size(), 41u);
    EXPECT_EQ(all[35], std::string(1, static_cast<char>('A' + 34)));
    EXPECT_EQ(replace(regExp(pattern), subject, "$35"), std::string(1, static_cast<char>('A' + 34)));
}

TEST_F(RegExpObjectTest, RefusedPatternsNeverMatchAndRaiseNothing)
{
    for (const char* pattern : {"(", "[a", "a{2,1}", "(?P<1>x)"}) {
        RegExpObject* re = regExp(pattern, "g");
        ASSERT_NE(re->compiled.value(), nullptr);
        EXPECT_EQ(re->compiled.value()->regex, nullptr) << pattern;
        EXPECT_EQ(exec(re, "(((("), kNullObjectAtom) << pattern;
        EXPECT_EQ(re->search(utf8("((")), -1);
        EXPECT_EQ(elements(re->split(utf8("a(b"), 0xFFFFFFFF)), Texts{"a(b"});
        EXPECT_EQ(replace(re, "a(b", "x"), "a(b");
        EXPECT_EQ(elements(re->match(utf8("a(b"))), Texts{});
    }
}

// The matching table runs with the JIT and without it; the results agree.
TEST_F(RegExpObjectTest, ResultsAreTheSameWithAndWithoutTheJit)
{
    struct Case {
        const char* pattern;
        const char* flags;
        const char* subject;
    };
    const Case cases[] = {
        {"(\\w+)@(\\w+)\\.com", "g", "ann@x.com, bob@y.com"},
        {"^b", "m", "a\nb\nc"},
        {"\\bé", "i", "x \xC3\x89t\xC3\xA9"},
        {"[^a]+", "g", "\xF0\x9F\x98\x80" "aab\xC3\xA9"},
        {"a # comment\n b", "x", "zab"},
        {"(a|b)*c", "", "ababc"},
    };
    auto run = [&] {
        std::vector<std::string> results;
        for (const Case& c : cases) {
            core->regExpCache.emptyForSweep();
            RegExpObject* re = regExp(c.pattern, c.flags);
            String* subject = utf8(c.subject);
            for (const std::string& t : elements(re->match(subject)))
                results.push_back(t);
            results.push_back(std::to_string(re->search(subject)));
            results.push_back(textOf(re->replaceWithString(subject, utf8("<$&>"))));
            for (const std::string& t : elements(re->split(subject, 0xFFFFFFFF)))
                results.push_back(t);
        }
        return results;
    };
    const std::vector<std::string> withJit = run();
    PcrePattern::setJitDisabled(true);
    const std::vector<std::string> without = run();
    EXPECT_EQ(withJit, without);
    EXPECT_FALSE(regExp("abc")->compiled.value()->regex->usesJit());
    EXPECT_FALSE(withJit.empty());
}

// A group repeated once per character of a long subject takes far more
// stack than a thread's own: the match runs again under the deep retry's
// limits and finds the match that lies within them, in both engines alike.
// Past them (an attempt reaching more than kDeepSpanLimit bytes from its
// start, a search spending the whole budget, a pattern backtracking past the
// match limit) both raise the script's stack overflow instead of answering
// no match; a subject without the required character fails at once.
TEST_F(RegExpObjectTest, DeepMatchesAgreeInBothEnginesAndRaiseAtTheirLimits)
{
    std::string paragraph = "<p>";
    while (paragraph.size() < 60000)
        paragraph += std::string(60, 'x') + "\n";
    paragraph += "</p>";
    const std::string as200k(200000, 'a');
    const std::string as1m(1 << 20, 'a');
    const std::string as4m(4 << 20, 'a');
    struct Case {
        const char* pattern;
        std::string subject;
        int32_t index;  // -1: no match; -2: a limit raises
        size_t length;
    };
    const Case cases[] = {
        {"<p>(.|\\n)*</p>", "x" + paragraph, 1, paragraph.size()},
        {"(a|b)*c", as200k + "c", 0, as200k.size() + 1},
        {"(a|b)*c", "b" + as1m + "c", -2, 0},
        {"(a|b)*c", as4m + "c", -2, 0},
        // No "c" in a short subject: the required character is missing.
        {"(a|b)*c", std::string(500, 'a'), -1, 0},
        // No "c": every start runs to the end and back, quadratic work that
        // the budget of the deep retry ends.
        {"(a|b)*c", as200k, -2, 0},
        {"(a+)+b", as1m, -2, 0},
        {"^(a+)+$", std::string(30, 'a') + "!", -2, 0},
    };
    for (bool jit : {true, false}) {
        PcrePattern::setJitDisabled(!jit);
        core->regExpCache.emptyForSweep();
        for (const Case& c : cases) {
            const int overflowsBefore = core->stackOverflows;
            const double start = testsupport::threadCpuSeconds();
            const Atom match = exec(regExp(c.pattern), c.subject);
            // The slowest case (a search that spends the whole budget of the
            // deep retry) takes seconds on a quiet machine and 90 s was seen
            // at load 9 on eight cores; without the budget the quadratic
            // search would take hours, so a generous bound still catches it.
            EXPECT_LT(testsupport::threadCpuSeconds() - start, 200.0 * testsupport::kSanitizerSlowdown)
                << c.pattern << " " << c.subject.size() << " " << jit;
            EXPECT_EQ(core->stackOverflows - overflowsBefore, c.index == -2 ? 1 : 0)
                << c.pattern << " " << c.subject.size() << " " << jit;
            if (c.index < 0) {
                EXPECT_EQ(match, kNullObjectAtom) << c.pattern << " " << jit;
                continue;
            }
            ASSERT_NE(match, kNullObjectAtom) << c.pattern << " " << c.subject.size() << " " << jit;
            EXPECT_EQ(atomToObject(match)->getAtomProperty(key("index")), integerToAtom(c.index));
            const Atom whole = atomToObject(match)->getUintProperty(0);
            EXPECT_EQ(static_cast<size_t>(static_cast<String*>(atomPointer(whole))->length()), c.length)
                << c.pattern << " " << jit;
        }
    }
    PcrePattern::setJitDisabled(false);
}

// Subjects of 1, 2, 8 and 16 MB with a match near their end give one answer
// with the JIT and without it: a shallow pattern over prose, a deep
// repetition near the end that the deep retry finds after megabytes of prose,
// and a repetition over the whole subject that both engines give up at the
// same limit, raising the script's stack overflow.
TEST_F(RegExpObjectTest, LongSubjectsGiveOneAnswerWithAndWithoutTheJit)
{
    auto prose = [](size_t bytes) {
        std::string text;
        text.reserve(bytes + 64);
        const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur\n"};
        for (size_t k = 0; text.size() < bytes; ++k)
            text += words[k % 6];
        return text;
    };
    struct Row {
        const char* what;
        const char* pattern;
        // The subject of a size, with the offset and length of the match
        // it holds.
        std::function<std::string(size_t)> subject;
        std::function<std::pair<int32_t, size_t>(const std::string&)> match;
    };
    const Row rows[] = {
        {"an address after the prose", "(\\w+)@example\\.com",
         [&](size_t n) { return prose(n) + " bob@example.com end"; },
         [](const std::string& s) { return std::make_pair(static_cast<int32_t>(s.rfind("bob")), size_t{15}); }},
        {"a deep run after the prose", "(x|y)+z",
         [&](size_t n) {
             std::string run;
             for (int k = 0; k < 5000; ++k)
                 run += "xy";
             return prose(n) + run + "z end";
         },
         [](const std::string& s) { return std::make_pair(static_cast<int32_t>(s.find('x')), size_t{10001}); }},
        {"a repetition over the whole subject", "(a|b)*c", [](size_t n) { return std::string(n, 'a') + "c"; },
         [](const std::string&) { return std::make_pair(int32_t{-2}, size_t{0}); }},
    };
    for (const size_t megabytes : {1, 2, 8, 16}) {
        for (const Row& row : rows) {
            const std::string subject = row.subject(megabytes << 20);
            const auto [index, length] = row.match(subject);
            std::vector<std::string> answers;
            for (const bool jit : {true, false}) {
                PcrePattern::setJitDisabled(!jit);
                core->regExpCache.emptyForSweep();
                const int overflowsBefore = core->stackOverflows;
                const Atom match = exec(regExp(row.pattern), subject);
                std::string answer;
                if (core->stackOverflows != overflowsBefore)
                    answer = "raised";
                else if (match == kNullObjectAtom)
                    answer = "no match";
                else {
                    const auto at = static_cast<int64_t>(core->atomToNumber(atomToObject(match)->getAtomProperty(key("index"))));
                    const auto* whole = static_cast<String*>(atomPointer(atomToObject(match)->getUintProperty(0)));
                    answer = std::to_string(at) + "+" + std::to_string(whole->length());
                }
                answers.push_back(answer);
            }
            const std::string expected = index == -2 ? "raised" : std::to_string(index) + "+" + std::to_string(length);
            EXPECT_EQ(answers[0], expected) << row.what << ", " << megabytes << " MB, JIT";
            EXPECT_EQ(answers[1], expected) << row.what << ", " << megabytes << " MB, interpreted";
        }
    }
    PcrePattern::setJitDisabled(false);
}

}  // namespace
}  // namespace tolvane
