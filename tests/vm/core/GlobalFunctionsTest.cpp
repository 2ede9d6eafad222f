// The natives of the global functions: escape, unescape, the URI coders,
// parseInt, parseFloat, isNaN, isFinite, isXMLName and bugzilla.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/String.h"

#include <cmath>
#include <limits>
#include <string>

namespace tolvane {
namespace {

// Calls the natives of Toplevel directly with inputs at the edges of their rules and compares the
// resulting text, number or raised error. SetUp makes a new global object and clears the
// compatibility flags before each test, so a flag set by one test does not reach the next. Natives
// that map text to text go through run when a result is expected and through failure when an error
// is. Null arguments and natives of other signatures bypass both helpers, which can pass on only
// text.
class GlobalFunctionsTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        global = newObject();
        setCompatibilityFlags(0);
    }

    using Native = String* (*)(ScriptObject*, String*);
    // The result's text with non-ASCII units as \uXXXX.
    std::string run(Native native, std::u16string_view input) { return text(native(global, utf16(input))); }
    // The result is empty when the native returns normally, so a caller must check it before
    // reading className, message or id.
    std::optional<CaughtError> failure(Native native, std::u16string_view input)
    {
        return catchError([&] { native(global, utf16(input)); });
    }

    ScriptObject* global = nullptr;
};

struct TextCase {
    std::u16string input;
    std::string output;
};

TEST_F(GlobalFunctionsTest, Escape)
{
    // The width of the escape depends on the unit: 0xFF is the last to take two digits (%FF) and
    // 0x100 the first to take the %u form with four (%u0100). Letters, digits and *+-./@_ stay as
    // they are.
    const TextCase cases[] = {
        {u" ", "%20"},
        {u"\u00E9", "%E9"},
        {u"\u263A", "%u263A"},
        {u"*+-./@_09AZaz", "*+-./@_09AZaz"},
        {u"!~'()#", "%21%7E%27%28%29%23"},
        {u"\u0100\u00FF", "%u0100%FF"},
        {u"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(run(&Toplevel::escape, c.input), c.output);
    // A null String is read as the text "null", whose letters need no escape.
    EXPECT_EQ(text(Toplevel::escape(global, nullptr)), "null");
}

TEST_F(GlobalFunctionsTest, Unescape)
{
    // A malformed escape is no error here: its "%" is copied and reading resumes at the next
    // character. In "%u26%41" the four characters after "u" are "26%4", not all hex digits, so
    // "%u26" stays and the following "%41" still becomes "A".
    const TextCase cases[] = {
        {u"%u263A", "\\u263A"},
        {u"%E9%20x", "\\u00E9 x"},
        {u"%zz", "%zz"},          // not two hex digits
        {u"%4", "%4"},            // one character
        {u"%", "%"},
        {u"%u26", "%u26"},        // "u" and fewer than four digits
        {u"%u12345", "\\u12345"}, // four digits, then ordinary input
        {u"%u26%41", "%u26A"},    // the "%" stays, what follows is read again
        {u"%4g%41", "%4gA"},
        {u"plain", "plain"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(run(&Toplevel::unescape, c.input), c.output) << text(utf16(c.input));
    EXPECT_EQ(text(Toplevel::unescape(global, nullptr)), "null");
}

TEST_F(GlobalFunctionsTest, EncodeUriKeepsReservedCharactersAndComponentEscapesThem)
{
    // These characters separate the parts of a URI. encodeURI must keep them for a whole URI to
    // stay usable, while a component has to hide them.
    const std::u16string reserved = u"#$&+,/:;=?@";
    EXPECT_EQ(run(&Toplevel::encodeURI, reserved), "#$&+,/:;=?@");
    EXPECT_EQ(run(&Toplevel::encodeURIComponent, reserved), "%23%24%26%2B%2C%2F%3A%3B%3D%3F%40");
    // Here both natives agree. Other characters are written as their UTF-8 bytes, and a surrogate
    // pair is joined first: D83D DE00 gives 0x1F600, hence F0 9F 98 80. A "%" is itself escaped,
    // so encoding twice does not give the same text as encoding once.
    const TextCase both[] = {
        {u"a b", "a%20b"},
        {u"!'()*-._~", "!'()*-._~"},
        {u"\u00E9", "%C3%A9"},
        {u"\u263A", "%E2%98%BA"},
        {u"\U0001F600", "%F0%9F%98%80"},
        {u"%", "%25"},
    };
    for (const TextCase& c : both) {
        EXPECT_EQ(run(&Toplevel::encodeURI, c.input), c.output);
        EXPECT_EQ(run(&Toplevel::encodeURIComponent, c.input), c.output);
    }
}

TEST_F(GlobalFunctionsTest, EncodeUriRaisesUriError1052ForUnpairedSurrogates)
{
    const std::u16string bad[] = {std::u16string(1, u'\xDC00'), std::u16string(1, u'\xD800'),
                                  std::u16string{u'\xD800', u'a'}, std::u16string{u'a', u'\xDFFF'}};
    for (const auto& input : bad) {
        auto error = failure(&Toplevel::encodeURI, input);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "URIError");
        EXPECT_EQ(error->message, "Error #1052: Invalid URI passed to encodeURI function.");
        error = failure(&Toplevel::encodeURIComponent, input);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "Error #1052: Invalid URI passed to encodeURIComponent function.");
    }
}

TEST_F(GlobalFunctionsTest, DecodeUri)
{
    // decodeURI leaves the escape of a reserved character exactly as written, so "%3b" keeps its
    // lower-case digit. Decoding it would turn data into a separator.
    const struct {
        std::u16string input;
        std::string uri;
        std::string component;
    } cases[] = {
        {u"%3B", "%3B", ";"},
        {u"%3b%2F", "%3b%2F", ";/"},
        {u"%C3%A9", "\\u00E9", "\\u00E9"},
        {u"%E2%98%BA", "\\u263A", "\\u263A"},
        {u"%41%20b", "A b", "A b"},
        {u"%ED%A0%80", "\\uD800", "\\uD800"},  // a surrogate code point passes as one unit
        {u"plain", "plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(&Toplevel::decodeURI, c.input), c.uri);
        EXPECT_EQ(run(&Toplevel::decodeURIComponent, c.input), c.component);
    }
}

TEST_F(GlobalFunctionsTest, DecodeUriRaisesUriError1052ForMalformedInput)
{
    // Each entry breaks one step of the decoding: reading two hex digits, taking the sequence
    // length from the lead byte, finding the continuations, or rejecting an overlong form. C0 80
    // would otherwise yield 0, which one byte can hold.
    const std::u16string bad[] = {
        u"%C0%80",     // overlong
        u"%E9",        // a lead byte without its continuations
        u"%E9%80",     // too short
        u"%C3%41",     // no continuation byte
        u"%C3A9",      // the continuation is no escape
        u"%80",        // a continuation byte as lead
        u"%F8%80%80%80%80",
        u"%G1",
        u"%4",
        u"%",
    };
    for (const auto& input : bad) {
        // std::pair deduces const char* for both names despite their different lengths, which
        // gives the two elements the one type that a braced list needs.
        for (auto [native, name] : {std::pair{&Toplevel::decodeURI, "decodeURI"},
                                    std::pair{&Toplevel::decodeURIComponent, "decodeURIComponent"}}) {
            auto error = failure(native, input);
            ASSERT_TRUE(error) << text(utf16(input)) << " " << name;
            EXPECT_EQ(error->className, "URIError");
            EXPECT_EQ(error->message, std::string("Error #1052: Invalid URI passed to ") + name + " function.");
        }
    }
}

TEST_F(GlobalFunctionsTest, FourByteSequencesDecodeOnlyUnderTheirFlag)
{
    // SetUp has cleared the flags, so even this well-formed sequence for 0x1F600 is refused.
    auto error = failure(&Toplevel::decodeURIComponent, u"%F0%9F%98%80");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1052);
    setCompatibilityFlags(kCompatDecodeFourByteUtf8);
    EXPECT_EQ(run(&Toplevel::decodeURIComponent, u"%F0%9F%98%80"), "\\uD83D\\uDE00");
    EXPECT_EQ(run(&Toplevel::decodeURI, u"x%F0%9F%98%80y"), "x\\uD83D\\uDE00y");
    // The flag lifts only the ban on the length; the range still ends at 0x10FFFF, one below this
    // value.
    error = failure(&Toplevel::decodeURI, u"%F4%90%80%80");  // 0x110000
    ASSERT_TRUE(error);
    // The bits add up to 0xFFFF, which fits in three bytes.
    error = failure(&Toplevel::decodeURI, u"%F0%8F%BF%BF");  // overlong
    ASSERT_TRUE(error);
}

TEST_F(GlobalFunctionsTest, EncodingAndDecodingRoundTrip)
{
    // The last character is encoded as four bytes, which decodeURIComponent refuses without this
    // flag.
    setCompatibilityFlags(kCompatDecodeFourByteUtf8);
    const std::u16string text16 = u"a b/c?d=\u00E9&\u263A#\U0001F600";
    String* encoded = Toplevel::encodeURIComponent(global, utf16(text16));
    EXPECT_EQ(textOf(utf16(text16)->toAtom()), text(Toplevel::decodeURIComponent(global, encoded)));
    // escape works on single units, so the surrogate pair becomes two %u escapes and unescape
    // needs no flag to restore it.
    String* escaped = Toplevel::escape(global, utf16(text16));
    EXPECT_EQ(textOf(utf16(text16)->toAtom()), text(Toplevel::unescape(global, escaped)));
}

TEST_F(GlobalFunctionsTest, ParseIntAndParseFloat)
{
    // Radix 0 lets the text choose: "0x" selects 16, otherwise 10 applies. Reading stops at the
    // first character that is no digit of the radix, and NaN results only if no digit was read.
    EXPECT_EQ(Toplevel::parseInt(global, utf16(u"  42abc"), 0), 42.0);
    EXPECT_EQ(Toplevel::parseInt(global, utf16(u"0x1F"), 0), 31.0);
    EXPECT_EQ(Toplevel::parseInt(global, utf16(u"z"), 36), 35.0);
    EXPECT_EQ(Toplevel::parseInt(global, utf16(u"-101"), 2), -5.0);
    EXPECT_TRUE(std::isnan(Toplevel::parseInt(global, utf16(u"abc"), 10)));
    EXPECT_TRUE(std::isnan(Toplevel::parseInt(global, nullptr, 0))) << "null reads \"null\"";
    // The digits are 23, 30, 21 and 21: 23*46656 + 30*1296 + 21*36 + 21 = 1112745.
    EXPECT_EQ(Toplevel::parseInt(global, nullptr, 36), 1112745.0) << "\"null\" in base 36";

    EXPECT_EQ(Toplevel::parseFloat(global, utf16(u" 3.25e2xyz")), 325.0);
    EXPECT_EQ(Toplevel::parseFloat(global, utf16(u"-Infinity")), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(Toplevel::parseFloat(global, utf16(u"x1"))));
    EXPECT_TRUE(std::isnan(Toplevel::parseFloat(global, nullptr)));
}

TEST_F(GlobalFunctionsTest, IsNaNAndIsFiniteReadTheBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both signs of NaN, infinity and zero appear because the sign bit must not matter. 1e308 and
    // 5e-324 lie near the ends of the finite range, the latter being the smallest subnormal.
    const struct {
        double value;
        bool isNaN;
        bool isFinite;
    } cases[] = {
        {nan, true, false}, {-nan, true, false}, {inf, false, false}, {-inf, false, false},
        {0.0, false, true}, {-0.0, false, true}, {1e308, false, true}, {5e-324, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Toplevel::isNaN(global, c.value), c.isNaN) << c.value;
        EXPECT_EQ(Toplevel::isFinite(global, c.value), c.isFinite) << c.value;
    }
}

TEST_F(GlobalFunctionsTest, IsXMLNameAndBugzilla)
{
    EXPECT_TRUE(Toplevel::isXMLName(global, key("name")));
    EXPECT_FALSE(Toplevel::isXMLName(global, key("1name")));
    EXPECT_FALSE(Toplevel::isXMLName(global, kUndefinedAtom));

    EXPECT_FALSE(Toplevel::bugzilla(global, 504525)) << "without the flag";
    setCompatibilityFlags(kCompatBugzilla504525);
    EXPECT_TRUE(Toplevel::bugzilla(global, 504525));
    // Even with the flag set only the exact number counts, so its neighbours and its negation are
    // tried.
    for (int32_t other : {0, 1, 504524, 504526, -504525})
        EXPECT_FALSE(Toplevel::bugzilla(global, other)) << other;
}

}  // namespace
}  // namespace tolvane
