// Creating strings from 8-bit, UTF-16 and UTF-8 text: the three storage
// kinds, the core's caches, width selection, strict and lax decoding.
#include "tests/vm/values/TextUnits.h"
#include "tests/support/vmcore/CoreTest.h"

#include "vm/gc/GCSizeClasses.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using testing::bytes;

// Makes strings from Latin-1, UTF-16 and UTF-8 text and checks which storage kind, width and marks
// come out. Constant text is referred to in place only when its units can serve as the string's
// characters without conversion; otherwise a dynamic copy is made, and short texts may come from
// the core's caches. The decoding tables state their outcome as an optional Expected, judged by
// expectString, where an absent value means that the creation must answer null. Raw widths in the
// tables are -1 for automatic, 0 for 8 bits and 1 for 16 bits.
class StringCreationTest : public CoreTest {};

TEST_F(StringCreationTest, TheThreeStorageKindsHoldTheirCharactersWhereExpected)
{
    // The constant text is static because the string made from it keeps a pointer to the array.
    // The other array is a writable local so that it can be changed after the copy.
    static const char kConstantText[] = "constant text";
    char copied[] = "copied text";

    // A length of -1 reads up to the terminating zero, and the last argument says whether the text
    // is constant.
    String* dynamic = newStringFromLatin1(core, copied, -1, String::kWidth8, false);
    ASSERT_TRUE(dynamic->isDynamic());
    EXPECT_NE(dynamic->chars(), static_cast<const void*>(copied)) << "copied characters";
    copied[0] = 'X';
    EXPECT_TRUE(dynamic->equalsLatin1("copied text")) << "the copy does not follow its source";
    // A dynamic string counts the whole block behind its buffer, which can be larger than the
    // characters need.
    EXPECT_EQ(dynamic->bytesUsed(), sizeof(String) + Krgc::GC::Size(dynamic->chars()));

    String* fixed = newStringFromLatin1(core, kConstantText, -1, String::kWidth8, true);
    ASSERT_TRUE(fixed->isStatic());
    EXPECT_EQ(fixed->chars(), static_cast<const void*>(kConstantText)) << "constant characters are referred to";
    // Characters that are only referred to leave no room for appending.
    EXPECT_EQ(fixed->charsLeft(), 0);
    EXPECT_EQ(fixed->bytesUsed(), sizeof(String));

    // The end is exclusive: characters 2 to 5 of "copied text" are "pied".
    String* dependent = dynamic->substringByIndex(2, 6);
    ASSERT_TRUE(dependent->isDependent());
    EXPECT_EQ(dependent->getMaster(), dynamic);
    EXPECT_EQ(dependent->chars8(), dynamic->chars8() + 2) << "a substring shares its master's characters";
    EXPECT_EQ(textOf(dependent), u"pied");
    // The shared buffer is already counted by the master, so the substring reports only its own
    // object.
    EXPECT_EQ(dependent->bytesUsed(), sizeof(String));
    EXPECT_EQ(dynamic->getMaster(), nullptr);

    for (String* string : {dynamic, fixed, dependent}) {
        // The type tag is joined to the address with an or, so the address can be recovered only
        // if its tag bits are clear.
        EXPECT_EQ(string->toAtom(), reinterpret_cast<Atom>(string) | kStringType);
        EXPECT_FALSE(string->isInterned());
    }
}

TEST_F(StringCreationTest, ADynamicBufferRecordsTheRoomItsSizeClassGave)
{
    struct Case {
        int32_t length;
        int32_t width;
        int32_t extra;
    };
    // The extra column asks for spare room beyond the length. The rows mix small and large sizes
    // in both widths so that different block sizes are met.
    for (Case c : {Case{3, String::kWidth8, 0}, {3, String::kWidth16, 0}, {10, String::kWidth8, 20},
                   {1000, String::kWidth16, 5}, {5000, String::kWidth8, 0}}) {
        // No source text is given, so the checks below look at sizes and marks and leave the
        // characters alone.
        String* string = String::createDynamic(gc, nullptr, c.length, c.width, true, c.extra);
        // The block size is in bytes, and shifting by the width turns it into characters:
        // unchanged for 8 bits, halved for 16.
        const auto capacity = static_cast<int32_t>(Krgc::GC::Size(string->chars()) >> c.width);
        // The block may be rounded up, so the request is only a lower bound: 10 characters with 20
        // extra need at least 30.
        EXPECT_GE(capacity, c.length + c.extra);
        EXPECT_EQ(string->bufferCapacity(), capacity);
        EXPECT_EQ(string->charsLeft(), capacity - c.length) << c.length;
        EXPECT_EQ(string->usedExtra(), 0);
        EXPECT_EQ(string->width(), c.width);
        // The seven-bit argument is true in all rows, yet a 16-bit string must drop it.
        EXPECT_EQ(string->isSevenBit(), c.width == String::kWidth8) << "recorded for 8-bit strings only";
    }
}

TEST_F(StringCreationTest, CachedStringsAnswerTheEmptyTextAndSingleAsciiCharacters)
{
    const uint16_t wideA = 'a';
    const uint16_t wideE = 0xE9;
    const uint8_t utf8A = 'a';
    EXPECT_EQ(newStringFromLatin1(core, "", 0, String::kWidth8, false), core->emptyString);
    // A null text counts as empty even though the length says 5.
    EXPECT_EQ(newStringFromLatin1(core, nullptr, 5, String::kAutoWidth, false), core->emptyString);
    EXPECT_EQ(newStringFromLatin1(core, "a", 1, String::kWidth8, false), core->oneCharStrings['a']);
    EXPECT_EQ(newStringFromUtf16Ex(core, &wideA, 1, String::kAutoWidth, false, false), core->oneCharStrings['a']);
    EXPECT_EQ(newStringFromUtf16Ex(core, nullptr, 0, String::kAutoWidth, false, false), core->emptyString);
    EXPECT_EQ(decodeUtf8ToString(core, &utf8A, 1, String::kAutoWidth, false, true), core->oneCharStrings['a']);
    EXPECT_EQ(decodeUtf8ToString(core, nullptr, 0, String::kAutoWidth, false, true), core->emptyString);

    // Not cached: a character of 128 or more, or a 16-bit result.
    String* latin = newStringFromUtf16Ex(core, &wideE, 1, String::kAutoWidth, false, false);
    // 0x69 is 0xE9 without its top bit. An index cut to seven bits would wrongly answer the cached
    // letter i.
    EXPECT_NE(latin, core->oneCharStrings[0x69]);
    EXPECT_EQ(textOf(latin), u"\u00E9");
    // The cached string is passed over here, because the caller would get 8-bit characters after
    // asking for 16.
    String* wide = newStringFromLatin1(core, "a", 1, String::kWidth16, false);
    EXPECT_NE(wide, core->oneCharStrings['a']);
    EXPECT_FALSE(wide->is8Bit()) << "a 16-bit demand widens the copy";
    EXPECT_EQ(textOf(wide), u"a");

    for (int32_t code = 0; code < StringCoreBase::kOneCharStringCount; ++code) {
        String* cached = core->oneCharStrings[code];
        // This stops the test before an empty string is asked for its first character.
        ASSERT_EQ(cached->length(), 1);
        EXPECT_EQ(cached->charCodeAt(0), code);
        EXPECT_TRUE(cached->isInterned());
    }
    EXPECT_TRUE(core->emptyString->isStatic());
    EXPECT_TRUE(core->nullString->equalsLatin1("null"));
}

// Expected outcome of a creation: no string, or its text, width and marks.
struct Expected {
    std::u16string text;
    int32_t width;
    bool sevenBit;
    String::Kind kind;
};

// Checks one created string against its row. The ASSERT returns from this function only, so a
// caller goes on after a failure and must still test for null before it uses the string.
void expectString(const String* string, const std::optional<Expected>& expected, const char* name)
{
    // Adds the row's name to failures reported below, which would otherwise show the same line for
    // all rows.
    SCOPED_TRACE(name);
    if (!expected) {
        EXPECT_EQ(string, nullptr);
        return;
    }
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(textOf(string), expected->text);
    EXPECT_EQ(string->width(), expected->width);
    EXPECT_EQ(string->isSevenBit(), expected->sevenBit);
    EXPECT_EQ(string->kind(), expected->kind);
}

// One creation from UTF-16 units. The flag strict refuses a high surrogate without a low one after
// it, and isConstant promises that the units outlive the string.
struct Utf16Case {
    const char* name;
    std::u16string units;
    int32_t width;
    bool strict;
    bool isConstant;
    std::optional<Expected> expected;
};

TEST_F(StringCreationTest, Utf16TextTakesTheNarrowestWidthOrTheOneDemanded)
{
    const std::u16string latin = u"caf\u00E9";
    const std::u16string wide = u"x\u0100";
    // One character above U+FFFF, stored as two units, so its expected length is 2.
    const std::u16string pair = u"\U0001F600";
    const std::u16string endsHigh = u"ab\xD800";
    const std::u16string loneLow = u"\xDC00";
    // A demand for 8 bits fails with null on a unit of 256 or more instead of cutting it.
    // Strictness looks at high surrogates only, so a lone low one passes. Constant text stays in
    // place when the result is 16-bit; narrow results need new 8-bit characters and are copied.
    const std::vector<Utf16Case> cases = {
        {"BelowTwoFiftySixIsNarrow", latin, -1, false, false, Expected{latin, 0, false, String::kDynamic}},
        {"AsciiIsSevenBit", u"plain", -1, false, false, Expected{u"plain", 0, true, String::kDynamic}},
        {"AUnitOf256IsWide", wide, -1, false, false, Expected{wide, 1, false, String::kDynamic}},
        {"WideDemandedNarrowIsNull", wide, 0, false, false, std::nullopt},
        {"APairIsWide", pair, -1, true, false, Expected{pair, 1, false, String::kDynamic}},
        {"APairDemandedNarrowIsNull", pair, 0, false, false, std::nullopt},
        {"SixteenBitsDemanded", u"abc", 1, false, false, Expected{u"abc", 1, false, String::kDynamic}},
        {"EndingHighStrictIsNull", endsHigh, -1, true, false, std::nullopt},
        {"EndingHighLaxKeepsTheUnit", endsHigh, -1, false, false, Expected{endsHigh, 1, false, String::kDynamic}},
        {"HighBeforeNonLowStrictIsNull", u"\xD800x", -1, true, false, std::nullopt},
        {"LoneLowIsWideEvenStrict", loneLow, -1, true, false, Expected{loneLow, 1, false, String::kDynamic}},
        {"ConstantWideIsStatic", wide, -1, false, true, Expected{wide, 1, false, String::kStatic}},
        {"ConstantNarrowIsCopied", latin, -1, false, true, Expected{latin, 0, false, String::kDynamic}},
    };
    for (const Utf16Case& c : cases) {
        // The units belong to the row, which lives until the end of the test, so a static string
        // made from them keeps valid characters.
        const auto* units = reinterpret_cast<const uint16_t*>(c.units.data());
        // The call takes isConstant before strict, the reverse of their order in Utf16Case.
        String* string = newStringFromUtf16Ex(core, units, static_cast<int32_t>(c.units.size()), c.width,
                                              c.isConstant, c.strict);
        expectString(string, c.expected, c.name);
        // Some rows expect null, so the string is tested before its kind is asked.
        if (string && string->isStatic()) {
            EXPECT_EQ(string->chars(), static_cast<const void*>(units)) << c.name;
        }
    }
    // A length of -1 runs to the first zero unit.
    const char16_t terminated[] = u"ab\u0100\0cd";
    // Three units are read and "cd" is left out. The expected width of 1 comes from U+0100.
    expectString(newStringFromUtf16Ex(core, reinterpret_cast<const uint16_t*>(terminated), -1, -1, false, true),
                 Expected{u"ab\u0100", 1, false, String::kDynamic}, "ZeroTerminated");
}

// The same bytes with two expectations: lax decoding keeps malformed bytes as characters, strict
// decoding answers null for them.
struct Utf8Case {
    const char* name;
    std::vector<uint8_t> input;
    int32_t width;
    std::optional<Expected> lax;
    std::optional<Expected> strict;
};

TEST_F(StringCreationTest, Utf8TextIsClassifiedByTheDecodersSequenceRules)
{
    // Shorthands for the two outcomes used below. An 8-bit result is taken as not seven-bit unless
    // the row says so, and a 16-bit one never carries the mark.
    const auto dynamic8 = [](std::u16string text, bool sevenBit = false) {
        return Expected{std::move(text), 0, sevenBit, String::kDynamic};
    };
    const auto dynamic16 = [](std::u16string text) { return Expected{std::move(text), 1, false, String::kDynamic}; };
    // C3 A9 decodes to (3 << 6) + 0x29 = 0xE9 and stays narrow, but C3 BF gives 0xFF, which is
    // expected wide although it would fit 8 bits. In lax decoding the bytes of a malformed
    // sequence become one character each, so C0 80 gives U+00C0 and U+0080. A narrow demand on
    // wide text is null in both modes.
    const std::vector<Utf8Case> cases = {
        {"TwoBytesBelowFF", bytes({0x43, 0xC3, 0xA9}), -1, dynamic8(u"C\u00E9"), dynamic8(u"C\u00E9")},
        {"TwoBytesOfFFAreWide", bytes({0x61, 0xC3, 0xBF}), -1, dynamic16(u"a\u00FF"), dynamic16(u"a\u00FF")},
        {"StrayContinuation", bytes({0x61, 0x80}), -1, dynamic8(u"a\u0080"), std::nullopt},
        {"OverlongIsTwoCharacters", bytes({0xC0, 0x80}), -1, dynamic8(u"\u00C0\u0080"), std::nullopt},
        {"ThreeBytes", bytes({0xE2, 0x82, 0xAC}), -1, dynamic16(u"\u20AC"), dynamic16(u"\u20AC")},
        {"FourBytesMakeAPair", bytes({0xF0, 0x9F, 0x98, 0x80}), -1, dynamic16(u"\U0001F600"),
         dynamic16(u"\U0001F600")},
        {"InvalidInWideText", bytes({0xE2, 0x82, 0xAC, 0xFF}), -1, dynamic16(u"\u20AC\u00FF"), std::nullopt},
        {"FiveByteLeadLax", bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), -1, dynamic8(u"\u00F8\u0088\u0080\u0080\u0080"),
         std::nullopt},
        {"WideDemandedNarrowIsNull", bytes({0xE2, 0x82, 0xAC}), 0, std::nullopt, std::nullopt},
        {"SixteenBitsDemanded", bytes({0x61, 0x62}), 1, dynamic16(u"ab"), dynamic16(u"ab")},
        {"NarrowDemandedAscii", bytes({0x61, 0x62}), 0, dynamic8(u"ab", true), dynamic8(u"ab", true)},
    };
    for (const Utf8Case& c : cases) {
        for (bool strict : {false, true}) {
            String* string =
                decodeUtf8ToString(core, c.input.data(), static_cast<int32_t>(c.input.size()), c.width, false, strict);
            const std::string name = std::string(c.name) + (strict ? "Strict" : "Lax");
            expectString(string, strict ? c.strict : c.lax, name.c_str());
        }
    }
}

// ASCII runs are scanned eight bytes a step: a sequence, a stray byte or a
// lone ASCII tail at every offset of the step is found where it is.
TEST_F(StringCreationTest, Utf8AsciiRunsOfEveryLengthKeepTheirNeighbours)
{
    struct Insert {
        const char* name;
        std::vector<uint8_t> bytes;
        std::u16string text;
        int32_t width;
    };
    // The rows cover pure ASCII, a valid narrow sequence, a byte that cannot start a sequence, and
    // a sequence that turns the whole text wide.
    const std::vector<Insert> inserts = {
        {"Nothing", {}, u"", 0},
        {"TwoBytes", {0xC3, 0xA9}, u"\u00E9", 0},
        {"StrayByte", {0xA9}, u"\u00A9", 0},
        {"ThreeBytes", {0xE2, 0x82, 0xAC}, u"\u20AC", 1},
    };
    for (const Insert& insert : inserts) {
        // Up to 17 characters pass two whole steps of eight and go one beyond, so the inserted
        // bytes fall on each offset within a step.
        for (size_t before = 0; before <= 17; ++before) {
            // The tail grows by fours, giving 0, 4, 8, 12 and 16 characters: no tail, half a step
            // and whole steps.
            for (size_t after = 0; after <= 17; after += 4) {
                std::vector<uint8_t> input(before, 'a');
                input.insert(input.end(), insert.bytes.begin(), insert.bytes.end());
                input.insert(input.end(), after, 'b');
                const std::u16string text = std::u16string(before, u'a') + insert.text + std::u16string(after, u'b');
                // The ASCII runs never clear the mark, so only the row with nothing inserted keeps
                // it.
                const bool sevenBit = insert.bytes.empty();
                const std::string name = std::string(insert.name) + " " + std::to_string(before) + "+" +
                                         std::to_string(after);
                // Decoding is lax, because a strict one would answer null for the stray byte.
                String* string = decodeUtf8ToString(core, input.data(), static_cast<int32_t>(input.size()),
                                                    String::kAutoWidth, false, false);
                // Only the text is compared here, since expectString would demand a dynamic string
                // and the core's empty string is static.
                if (text.size() <= 1) {
                    // The core's cached strings answer these.
                    ASSERT_NE(string, nullptr) << name;
                    EXPECT_EQ(textOf(string), text) << name;
                    continue;
                }
                expectString(string, Expected{text, insert.width, sevenBit, String::kDynamic}, name.c_str());
            }
        }
    }
}

TEST_F(StringCreationTest, ConstantAsciiUtf8IsReferredToAndOtherConstantTextCopied)
{
    static const char kAscii[] = "ascii only";
    static const char kLatin[] = "caf\xC3\xA9";
    const auto* ascii = reinterpret_cast<const uint8_t*>(kAscii);
    String* fixed = decodeUtf8ToString(core, ascii, -1, String::kAutoWidth, true, true);
    expectString(fixed, Expected{u"ascii only", 0, true, String::kStatic}, "Ascii");
    EXPECT_EQ(fixed->chars(), static_cast<const void*>(kAscii));
    // The static kind contributes 2 and the seven-bit mark 8, while the 8-bit width adds nothing:
    // 2 + 8 = 10.
    EXPECT_EQ(fixed->flags() & String::kLowFlagsMask, 10u) << "8-bit, static, seven-bit";

    // The accented letter takes two bytes in UTF-8 but one 8-bit character, so the source cannot
    // be referred to: 5 bytes become 4 characters.
    String* copied = decodeUtf8ToString(core, reinterpret_cast<const uint8_t*>(kLatin), -1, -1, true, true);
    expectString(copied, Expected{u"caf\u00E9", 0, false, String::kDynamic}, "Latin");
    EXPECT_EQ(copied->length(), 4) << "the narrow count, not the byte count";
}

TEST_F(StringCreationTest, Latin1WidthAndConstancyChooseTheKind)
{
    // In Latin-1 the byte 0xE9 is already the character, so unlike the UTF-8 form above this
    // constant text can be used in place.
    static const char kText[] = "h\xE9llo";
    String* fixed = newStringFromLatin1(core, kText, -1, String::kAutoWidth, true);
    EXPECT_TRUE(fixed->isStatic());
    EXPECT_EQ(fixed->flags() & String::kLowFlagsMask, 2u) << "8-bit, static, no seven-bit mark";
    String* wide = newStringFromLatin1(core, kText, -1, String::kWidth16, true);
    EXPECT_TRUE(wide->isDynamic()) << "16-bit characters cannot be referred to";
    EXPECT_EQ(textOf(wide), u"h\u00E9llo");
    String* copy = newStringFromLatin1(core, "abc", 3, String::kWidth8, false);
    EXPECT_FALSE(copy->isSevenBit()) << "the copy is not scanned for the mark";
}

TEST_F(StringCreationTest, LengthsThatCannotBeRepresentedAbort)
{
    struct Case {
        int32_t length;
        int32_t width;
        int32_t extra;
    };
    // The rows are a negative length, negative spare room, a sum that overflows int32_t, and 2^30
    // characters of 2 bytes, whose 2^31 bytes exceed INT32_MAX.
    for (Case c : {Case{-1, 0, 0}, {4, 0, -1}, {INT32_MAX, 0, 1}, {1 << 30, 1, 0}}) {
        // The call runs inside a closure so that its abort is observed and the loop can go on;
        // completed stays false when createDynamic does not return.
        auto run = runExpectingAbort([&] { String::createDynamic(gc, nullptr, c.length, c.width, false, c.extra); });
        EXPECT_FALSE(run.completed) << c.length << " " << c.extra;
        EXPECT_EQ(run.output, "Implementation limit exceeded: attempting to allocate too-large object\n"
                              "error: out of memory\n");
    }
}

}  // namespace
}  // namespace tolvane
