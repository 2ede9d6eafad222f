// Character access and the slicing natives of String: the Number forms with
// NaN, infinities, fractions and negative indices, the int forms against
// them, and the count-based substring of the player.
#include "tests/support/vmcore/CoreTest.h"

#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/values/strings/String.h"

#include <climits>
#include <cmath>
#include <string>

namespace tolvane {
namespace {

using special_doubles::kInf;
// The default end and count of slice, substring and substr.
constexpr double kToTheEnd = 2147483647.0;

class StringSlicingTest : public CoreTest {};

// The values index the name table of the output operator below, so the order here and there must
// stay the same.
enum Native { kSlice, kSubstring, kSubstr };

struct SliceCase {
    Native native;
    double first;
    // An end index for slice and substring, but a count of characters for substr.
    double second;
    std::u16string expected;
};

std::ostream& operator<<(std::ostream& out, const SliceCase& c)
{
    const char* names[] = {"slice", "substring", "substr"};
    return out << names[c.native] << '(' << c.first << ", " << c.second << ')';
}

String* call(String* s, Native native, double first, double second)
{
    switch (native) {
    case kSlice:
        return s->slice(first, second);
    case kSubstring:
        return s->substring(first, second);
    case kSubstr:
        return s->substr(first, second);
    }
    // Reached only for a value that is none of the three enumerators.
    return nullptr;
}

String* callInt(String* s, Native native, int32_t first, int32_t second)
{
    switch (native) {
    case kSlice:
        return s->_slice(first, second);
    case kSubstring:
        return s->_substring(first, second);
    case kSubstr:
        return s->_substr(first, second);
    }
    return nullptr;
}

// NaN becomes 0 and fractions are cut toward zero before a negative index is counted from the end,
// so slice(-0.5, 2) starts at 0 and gives "ab". The natives differ on negative and reversed
// arguments: slice(-2) starts at 6 - 2 = 4, while substring takes a negative index as 0. With 4
// and 2 slice gives nothing, but substring swaps them and gives "cd". substring(3, NaN) is 3 and
// 0, swapped to 0..3.
TEST_F(StringSlicingTest, NumberFormsClampTheirArguments)
{
    const SliceCase cases[] = {
        {kSlice, -2, kToTheEnd, u"ef"},
        {kSlice, 4, 2, u""},
        {kSlice, 2.9, 4.1, u"cd"},
        {kSlice, -0.5, 2, u"ab"},
        {kSlice, NAN, NAN, u""},
        {kSlice, NAN, 3, u"abc"},
        {kSlice, -kInf, 3, u"abc"},
        {kSlice, 1, -kInf, u""},
        {kSlice, -3, -1, u"de"},
        {kSlice, -100, -5, u"a"},
        {kSlice, 0, 1e300, u"abcdef"},
        {kSubstring, 4, 2, u"cd"},
        {kSubstring, NAN, 2, u"ab"},
        {kSubstring, 3, NAN, u"abc"},
        {kSubstring, -5, 100, u"abcdef"},
        {kSubstring, kInf, -kInf, u"abcdef"},
        {kSubstring, -2, kToTheEnd, u"abcdef"},
        {kSubstring, 2.7, 2.2, u""},
        {kSubstr, 1, -3, u"bcd"},
        {kSubstr, 2, -1, u""},
        {kSubstr, -3, 2, u"de"},
        {kSubstr, -10, 3, u"abc"},
        {kSubstr, 4, 1e10, u"ef"},
        {kSubstr, 0, kInf, u"abcdef"},
        {kSubstr, NAN, NAN, u""},
        {kSubstr, -kInf, 2, u"ab"},
        {kSubstr, 1, -0.5, u""},
        {kSubstr, 5, kToTheEnd, u"f"},
    };
    for (const SliceCase& c : cases) {
        for (String* s : everyForm(u"abcdef"))
            EXPECT_EQ(textOf(call(s, c.native, c.first, c.second)), c.expected) << c << " width " << s->width();
    }
}

// The int forms give what the Number forms give for the same values, also
// at the ends of the 32-bit range where a sum would wrap.
TEST_F(StringSlicingTest, IntFormsAgreeWithTheNumberForms)
{
    // The small values lie around 0 and around plus and minus the length of 6, where clamping
    // changes its result. The large ones make plain 32-bit sums overflow: 2^30 + 2^30 is already
    // 2^31.
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -(1 << 30), -7, -6, -5, -1, 0, 1, 2, 5, 6, 7,
                              1 << 30, INT32_MAX - 1, INT32_MAX};
    String* s = latin1("abcdef");
    for (Native native : {kSlice, kSubstring, kSubstr}) {
        for (int32_t first : values) {
            for (int32_t second : values) {
                // Each int32_t converts to double exactly, so both forms get the same values and
                // the Number form can serve as the expected answer.
                const std::u16string expected = textOf(call(s, native, first, second));
                EXPECT_EQ(textOf(callInt(s, native, first, second)), expected)
                    << SliceCase{native, static_cast<double>(first), static_cast<double>(second), u""};
            }
        }
    }
    // 2 + INT32_MAX does not fit in 32 bits, so the count has to be limited without forming that
    // sum.
    EXPECT_EQ(textOf(s->_substr(2, INT32_MAX)), u"cdef") << "the largest count runs to the end";
}

TEST_F(StringSlicingTest, WholeRangesAnswerTheStringItself)
{
    // The expectations here compare pointers, not text: a whole range must return the same object,
    // and empty or one-character ASCII results must be the shared objects held by core. An equal
    // but newly made string would fail.
    String* s = latin1("abcdef");
    EXPECT_EQ(s->slice(0, kToTheEnd), s);
    EXPECT_EQ(s->substring(0, kToTheEnd), s);
    EXPECT_EQ(s->substr(0, kToTheEnd), s);
    EXPECT_EQ(s->slice(3, 1), core->emptyString);
    EXPECT_EQ(s->substr(1, 1), core->oneCharStrings['b']);
}

// A negative start or count has the length of 6 added: start -2 becomes 4, and count -1 becomes 5,
// cut to the 4 units left after 2, which gives "cdef". This is not substr's rule, where 2 and -1
// give an empty string. With -6 and -6 both become 0 and nothing is left.
TEST_F(StringSlicingTest, CountBasedSubstringsCountNegativeValuesFromTheEnd)
{
    struct Case {
        int32_t start;
        int32_t count;
        std::u16string expected;
    };
    const Case cases[] = {
        {1, 3, u"bcd"},        {3, 2, u"de"},   {5, 1, u"f"},          {-2, 5, u"ef"},
        {2, -1, u"cdef"},      {0, 100, u"abcdef"}, {INT32_MIN, INT32_MIN, u""}, {INT32_MAX, 3, u""},
        {1, INT32_MAX, u"bcdef"}, {-6, -6, u""},  {6, 1, u""},
    };
    for (const Case& c : cases) {
        for (String* s : everyForm(u"abcdef"))
            EXPECT_EQ(textOf(s->substrByIndex(c.start, c.count)), c.expected) << c.start << ", " << c.count;
    }
}

TEST_F(StringSlicingTest, CharacterAccessByNumberAndByInt)
{
    struct Case {
        // Indices truncate toward zero, so 2.99 reads unit 2 and NaN reads unit 0. 4294967296 is
        // 2^32 and must be out of range; wrapped to 32 bits it would be 0 and read 0x61.
        double index;
        int32_t unit;  // -1: out of range
    };
    // On "a\u00E9\u0100": units 0x61, 0xE9, 0x100.
    const Case cases[] = {
        {0, 0x61},   {1, 0xE9},   {2, 0x100}, {2.99, 0x100}, {-0.5, 0x61}, {-0.0, 0x61}, {NAN, 0x61},
        {-1, -1},    {3, -1},     {3.5, -1},  {kInf, -1},    {-kInf, -1},  {4294967296.0, -1},
    };
    for (String* s : everyForm(u"a\u00E9\u0100")) {
        for (const Case& c : cases) {
            const double code = s->charCodeAt(c.index);
            String* character = s->charAt(c.index);
            // Out of range the two natives answer differently, NaN for the code and the shared
            // empty string for the character. NaN equals nothing, itself included, so it needs
            // isnan and not EXPECT_EQ.
            if (c.unit < 0) {
                EXPECT_TRUE(std::isnan(code)) << c.index;
                EXPECT_EQ(character, core->emptyString) << c.index;
                continue;
            }
            EXPECT_EQ(code, c.unit) << c.index;
            EXPECT_EQ(textOf(character), std::u16string(1, static_cast<char16_t>(c.unit))) << c.index;
        }
        EXPECT_EQ(s->_charAt(-1), core->emptyString);
        EXPECT_EQ(s->_charAt(3), core->emptyString);
        // The most negative int has no positive counterpart in 32 bits, so negating it to check
        // the range would overflow.
        EXPECT_EQ(s->_charAt(INT32_MIN), core->emptyString);
        EXPECT_EQ(textOf(s->_charAt(1)), u"\u00E9");
    }
    String* abc = latin1("abc");
    EXPECT_TRUE(std::isnan(abc->charCodeAt(3.0)));
    EXPECT_TRUE(std::isnan(latin1("")->charCodeAt(NAN))) << "index 0 of the empty string is out of range";
    EXPECT_EQ(latin1("")->charAt(NAN), core->emptyString);
    // Indices between -1 and 0 truncate to 0, which the empty string lacks
    // too: the range is checked after the truncation as well.
    for (const double index : {-0.5, -0.0, -0.999, 0.5}) {
        EXPECT_TRUE(std::isnan(latin1("")->charCodeAt(index))) << index;
        EXPECT_TRUE(std::isnan(utf16(u"")->charCodeAt(index))) << index;
        EXPECT_EQ(latin1("")->charAt(index), core->emptyString) << index;
    }
}

TEST_F(StringSlicingTest, OneCharacterResultsComeFromTheCacheOrHaveTheNarrowestWidth)
{
    // U+0100 does not fit in 8 bits, so the source is 16-bit. The width of each result must follow
    // from its own unit and not from the string it was taken from.
    String* s = utf16(u"z\u00FF\u0100");
    EXPECT_EQ(s->charAt(0.0), core->oneCharStrings['z']) << "ASCII from the cache";
    EXPECT_EQ(s->_charAt(0), core->oneCharStrings['z']);
    String* latin = s->charAt(1.0);
    EXPECT_TRUE(latin->is8Bit()) << "units up to 255 are 8-bit";
    EXPECT_EQ(textOf(latin), u"\u00FF");
    String* wide = s->charAt(2.0);
    EXPECT_FALSE(wide->is8Bit());
    EXPECT_EQ(textOf(wide), u"\u0100");
}

}  // namespace
}  // namespace tolvane
