// localeCompare: the code-unit difference of this string against the text of
// its argument, and the reading of null and undefined by content version.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/core/CompatibilityFlags.h"

namespace tolvane {
namespace {

class StringLocaleCompareTest : public AvmCoreTest {
protected:
    // Runs with the running code's compatibility record holding flags.
    void useCompatibility(uint32_t flags)
    {
        uint32_t* record = core->newApiVersionSet(0);
        *record = flags;
        core->builtinApiVersions = record;
    }
};

TEST_F(StringLocaleCompareTest, TheDifferenceOfTheFirstDifferingUnitElseTheLengths)
{
    struct Case {
        const char* self;
        const char* other;
        int32_t expected;
    };
    const Case cases[] = {
        {"a", "c", -2},   {"c", "a", 2},   {"ab", "a", 1},  {"a", "ab", -1},
        {"abc", "abc", 0}, {"", "", 0},    {"", "x", -1},   {"abd", "abc", 1},
    };
    for (const Case& c : cases) {
        // Distinct string objects: the comparison is by text.
        EXPECT_EQ(latin1(c.self)->localeCompare(latin1(c.other)->toAtom()), c.expected)
            << c.self << " vs " << c.other;
    }
    String* same = latin1("same");
    EXPECT_EQ(same->localeCompare(same->toAtom()), 0);
    // 16-bit text against 8-bit text.
    EXPECT_EQ(utf16(u"\u0101")->localeCompare(latin1("a")->toAtom()), 0x0101 - 'a');
}

TEST_F(StringLocaleCompareTest, OtherValuesCompareAsTheirText)
{
    EXPECT_EQ(latin1("12")->localeCompare(integerToAtom(12)), 0);
    EXPECT_EQ(latin1("true")->localeCompare(kTrueAtom), 0);
    EXPECT_EQ(latin1("1")->localeCompare(integerToAtom(2)), '1' - '2');
}

TEST_F(StringLocaleCompareTest, NullAndUndefinedByContentVersion)
{
    // Newer content (and builtin code): the texts "null" and "undefined".
    useCompatibility(kCompatLocaleCompareNullText);
    EXPECT_EQ(latin1("undefined")->localeCompare(kUndefinedAtom), 0);
    EXPECT_EQ(latin1("null")->localeCompare(kNullObjectAtom), 0);
    EXPECT_EQ(latin1("nul")->localeCompare(kNullStringAtom), -1);
    EXPECT_EQ(latin1("")->localeCompare(kUndefinedAtom), -1);

    // Older content: 1 for the empty string, 0 for any other.
    useCompatibility(0);
    for (Atom missing : {kUndefinedAtom, kNullObjectAtom, kNullStringAtom, kNullNamespaceAtom}) {
        EXPECT_EQ(latin1("")->localeCompare(missing), 1);
        EXPECT_EQ(latin1("undefined")->localeCompare(missing), 0);
        EXPECT_EQ(latin1("zzz")->localeCompare(missing), 0);
    }
    // Only null and undefined take the older rule.
    EXPECT_EQ(latin1("5")->localeCompare(integerToAtom(5)), 0);
}

}  // namespace
}  // namespace tolvane
