// Player text from the virtual machine's strings: ZinthString construction and
// assignment and the new C string, over 8-bit and 16-bit strings and their
// substrings; and the UTF-16 case functions over the VM's case mapping.
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/Utf16String.h"
#include "player/foundation/text/ZinthString.h"

#include "tests/support/vmcore/CoreTest.h"
#include "OwnedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

using PlayerTextFromStringTest = CoreTest;

std::string bytesOf(const ZinthString& s) {
    return s.hasBuffer() ? std::string(s.buffer(), static_cast<size_t>(s.length())) : std::string("<none>");
}

struct Utf8Case {
    // UTF-16 units. The case with U+1F600 has four of them, since that character is a surrogate
    // pair, and must come out as 1 + 4 + 1 = 6 bytes: the pair is joined first, not encoded half
    // by half.
    std::u16string text;
    std::string utf8;
};

// Latin-1 characters of an 8-bit string and every character of a 16-bit one
// become UTF-8, whichever form (own buffer or substring) the string has.
const Utf8Case kUtf8Cases[] = {
    {u"plain ascii", "plain ascii"},
    {u"caf\u00e9 \u00ff", "caf\xC3\xA9 \xC3\xBF"},
    {u"\u0416\u0443\u043a", "\xD0\x96\xD1\x83\xD0\xBA"},
    {u"\u20ac5", "\xE2\x82\xAC" "5"},
    {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},
};

TEST_F(PlayerTextFromStringTest, ZinthStringHoldsTheUtf8TextOfEveryForm) {
    for (const Utf8Case& c : kUtf8Cases) {
        const std::vector<String*> forms = everyForm(c.text);
        for (size_t i = 0; i < forms.size(); ++i) {
            // The forms of one case share the same text, so a failure message needs the index to
            // tell them apart.
            SCOPED_TRACE("case \"" + c.utf8 + "\", form " + std::to_string(i));
            const ZinthString constructed(forms[i]);
            EXPECT_EQ(bytesOf(constructed), c.utf8);
            // The terminator lies one past length(), where bytesOf does not look, so it gets its
            // own check.
            EXPECT_EQ(constructed.buffer()[constructed.length()], '\0');

            // Starts from 13 bytes of other text, so that an assignment which failed to replace it
            // would show: the euro case leaves just 4 bytes.
            ZinthString assigned("previous text");
            assigned.assignFromString(forms[i]);
            EXPECT_EQ(bytesOf(assigned), c.utf8);

            Owned<char> copy(newCStringFromString(forms[i]));
            // Must stop the test here, because building a std::string from a null pointer is
            // undefined.
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(std::string(copy.get()), c.utf8);
        }
    }
}

TEST_F(PlayerTextFromStringTest, NullAndEmptyStringsGiveTheEmptyText) {
    String* empty = latin1("");
    // The casts give both list elements one type; the loop could not deduce it from nullptr and a
    // String*.
    for (const String* s : {static_cast<const String*>(nullptr), static_cast<const String*>(empty)}) {
        const ZinthString constructed(s);
        EXPECT_TRUE(constructed.usesSharedEmptyBuffer());
        EXPECT_EQ(constructed.length(), 0);

        ZinthString assigned("text");
        assigned.assignFromString(s);
        EXPECT_TRUE(assigned.usesSharedEmptyBuffer());
        // An empty source does not keep the old buffer. After "text" the string is back on the
        // shared one, whose single byte is the terminator, unlike the reuse of a large buffer
        // tested below.
        EXPECT_EQ(assigned.bufferSize(), 1);

        Owned<char> copy(newCStringFromString(s));
        ASSERT_NE(copy, nullptr) << "a new empty text, never null";
        EXPECT_EQ(copy.get()[0], '\0');
    }
}

TEST_F(PlayerTextFromStringTest, AssignmentReusesABufferThatIsLargeEnough) {
    // The new text needs 2 + 1 + 2 bytes and a terminator, 6 in all, which fit in the 64 reserved.
    // Both the address and the size must therefore survive the assignment.
    ZinthString s(64);
    const char* buffer = s.buffer();
    s.assignFromString(utf16(u"\u00e9t\u00e9"));
    EXPECT_EQ(bytesOf(s), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(s.buffer(), buffer);
    EXPECT_EQ(s.bufferSize(), 64);
}

TEST(Utf16CaseFunctions, CompareIgnoresCaseBeyondAscii) {
    struct Case {
        std::u16string a;
        std::u16string b;
        int n;
        // Only the sign is compared for these cases; the size of the difference is pinned by the
        // separate check at the end.
        int sign;
    };
    // The count n limits the units compared, and a terminator ends the comparison earlier: "ab"
    // against "ABC" with n = 5 stops where 0 meets 'c' and is negative, while "ab" against "AB"
    // with n = 9 is equal. With n = 0 nothing is compared.
    const Case cases[] = {
        {u"ABC", u"abc", 3, 0},
        {u"\u00c9T\u00c9", u"\u00e9t\u00e9", 3, 0},
        {u"\u0416\u0443\u043a", u"\u0436\u0423\u041a", 3, 0},
        {u"\u03a3\u039f\u03a3", u"\u03c3\u03bf\u03c3", 3, 0},
        {u"\uff21", u"\uff41", 1, 0},
        {u"\u00ff", u"\u0178", 1, 0},
        // Final sigma has no upper-case form of its own: it stays apart.
        {u"\u03c2", u"\u03a3", 1, -1},
        {u"abX", u"ABy", 2, 0},
        {u"abX", u"ABy", 3, -1},
        {u"ab", u"ABC", 5, -1},
        {u"abc", u"AB", 5, 1},
        {u"x", u"Y", 0, 0},
        {u"ab", u"AB", 9, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint16_t> a = terminated(std::vector<uint16_t>(c.a.begin(), c.a.end()));
        const std::vector<uint16_t> b = terminated(std::vector<uint16_t>(c.b.begin(), c.b.end()));
        const int result = compareUtf16NoCaseN(a.data(), b.data(), c.n);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << "case " << (&c - cases);
    }
    // The difference is that of the lower-cased units.
    const uint16_t a[] = {'A', 0};
    const uint16_t c[] = {'c', 0};
    // Gives -2, from 'a' - 'c'. Without lower-casing, the capital A would give 65 - 99 = -34.
    EXPECT_EQ(compareUtf16NoCaseN(a, c, 1), 'a' - 'c');
}

TEST(Utf16CaseFunctions, MapEveryUnitInPlace) {
    // One unit maps to one unit, so the length cannot change: sharp s stays as it is in upper
    // case, and the surrogate halves of the emoji pass through. U+00FF shows a result outside
    // Latin-1, U+0178.
    const std::u16string mixed = u"\u00c4rger \u0436\u0423\u043a \u03c9 \uff41\u00ff \u00df \U0001F600!";
    std::vector<uint16_t> upper = terminated(std::vector<uint16_t>(mixed.begin(), mixed.end()));
    toUpperUtf16(upper.data());
    const std::u16string expectedUpper = u"\u00c4RGER \u0416\u0423\u041a \u03a9 \uff21\u0178 \u00df \U0001F600!";
    EXPECT_EQ(unitsOf(upper.data()), std::vector<uint16_t>(expectedUpper.begin(), expectedUpper.end()));

    // A fresh copy of the mixed text, since the first one was changed in place.
    std::vector<uint16_t> lower = terminated(std::vector<uint16_t>(mixed.begin(), mixed.end()));
    toLowerUtf16(lower.data());
    const std::u16string expectedLower = u"\u00e4rger \u0436\u0443\u043a \u03c9 \uff41\u00ff \u00df \U0001F600!";
    EXPECT_EQ(unitsOf(lower.data()), std::vector<uint16_t>(expectedLower.begin(), expectedLower.end()));

    // Units after the terminator are left alone.
    uint16_t cut[] = {'a', 0, 'b', 0};
    toUpperUtf16(cut);
    EXPECT_EQ(cut[0], 'A');
    EXPECT_EQ(cut[2], 'b');
}

}  // namespace
}  // namespace tolvane
