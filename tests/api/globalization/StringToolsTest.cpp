// StringTools as content uses it (case conversion by a locale's rules), the
// case service's buffer convention, and the two parse-result classes.
#include "tests/api/globalization/GlobalizationFixture.h"

#include "api/globalization/CaseService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace tolvane {

// Adds a conversion helper to the shared fixture. The tests reach the tools by member name through
// call, as content does, and errors raised on the way are left in lastError.
class StringToolsTest : public GlobalizationFixture {
protected:
    // Passes the text as a string atom and unpacks the result to UTF-16, so results compare equal
    // whether the string behind them is 8 or 16 bits wide. An unexpected error is reported with
    // its class and id.
    std::u16string convert(StringToolsObject* tools, const char* member, const std::u16string& text)
    {
        const Atom result = call(tools, member, {s(text)->toAtom()});
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return units(result);
    }
};

TEST_F(StringToolsTest, CaseFollowsTheLocaleRules)
{
    struct Case {
        const char* locale;
        const char* member;
        std::u16string input;
        std::u16string output;
    };
    // Turkish pairs "i" with U+0130 and "I" with U+0131, which is why the same word differs from
    // English. The Greek row ends in a capital sigma, which at the end of a word becomes the final
    // form U+03C2. The text with the embedded zero needs its explicit length of 5, or the literal
    // would already stop at "ab".
    const Case cases[] = {
        {"tr-TR", "toUpperCase", u"istanbul", u"\u0130STANBUL"},
        {"en-US", "toUpperCase", u"istanbul", u"ISTANBUL"},
        {"tr-TR", "toLowerCase", u"ISTANBUL", u"\u0131stanbul"},
        {"en-US", "toLowerCase", u"ISTANBUL", u"istanbul"},
        // The result may be longer than the source.
        {"de-DE", "toUpperCase", u"stra\u00dfe", u"STRASSE"},
        // Text that more than doubles: the converted length is measured.
        {"de-DE", "toUpperCase", std::u16string(1000, u'\u00df'), std::u16string(2000, u'S')},
        {"en-US", "toUpperCase", std::u16string(300, u'\u0390'), [] {
             // U+0390 has no single capital and turns into three units, an iota with two combining
             // marks. The 300 characters therefore grow to 900.
             std::u16string out;
             for (int i = 0; i < 300; ++i)
                 out += u"\u0399\u0308\u0301";
             return out;
         }()},
        {"el-GR", "toLowerCase", u"\u039f\u0394\u039f\u03a3", u"\u03bf\u03b4\u03bf\u03c2"},
        // An embedded U+0000 ends the text.
        {"en-US", "toUpperCase", std::u16string(u"ab\0cd", 5), u"AB"},
        {"en-US", "toUpperCase", u"", u""},
        // A locale resolved to the current one uses the locale-independent rules.
        {"xq-QQ", "toUpperCase", u"istanbul", u"ISTANBUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.member);
        StringToolsObject* tools = newStringTools(c.locale);
        ASSERT_NE(tools, nullptr) << lastError.className << " " << lastError.id;
        EXPECT_EQ(convert(tools, c.member, c.input), c.output);
        // The conversion replaces the status left by construction. Tools for xq-QQ start out with
        // usingDefaultWarning, as a later test checks, and still report noError here.
        EXPECT_EQ(status(tools), "noError");
    }
}

// Long 8-bit strings are converted through the locale's Latin-1 case map
// rather than as UTF-16: every Latin-1 character, in random orders, with
// and without an embedded U+0000, must convert as the same text held as a
// UTF-16 string does, in the locales with special casings (short strings
// converted after the map exists take it too).
TEST_F(StringToolsTest, EightBitTextConvertsAsItsUtf16Form)
{
    // The fixed seed makes the random texts the same on each run, so the index in the trace
    // identifies a failing text.
    std::mt19937 random(20261218);
    std::vector<std::u16string> texts;
    std::u16string everyCharacter;
    // Zero is left out because it would end the text at once. The 255 remaining characters are
    // doubled to make a text of 510.
    for (int c = 1; c < 256; ++c)
        everyCharacter.push_back(static_cast<char16_t>(c));
    texts.push_back(everyCharacter + everyCharacter);
    for (int n = 0; n < 6; ++n) {
        // Lengths run from 300 to 999. The units below may include zero, in which case both forms
        // have to stop at the same place.
        std::u16string text(300 + static_cast<size_t>(random() % 700), u'a');
        for (char16_t& unit : text)
            unit = static_cast<char16_t>(random() % 256);
        texts.push_back(text);
    }
    // The capital of U+00FF is U+0178, beyond Latin-1, so the upper case of this text cannot stay
    // 8-bit. The tail lies behind the zero and must not appear in the result.
    texts.push_back(std::u16string(400, u'\u00ff') + std::u16string(1, u'\0') + u"tail");
    // The two short texts stand last on purpose: by then the same tools have converted the long
    // ones. U+00B5 is another character whose capital lies outside Latin-1.
    texts.push_back(u"istanbul \u00dfI\u00cc\u00ff\u00b5");
    texts.push_back(u"\u00df");
    const char* locales[] = {"en-US", "tr-TR", "az-AZ", "lt-LT", "el-GR", "de-DE", "nl-NL", "hy-AM", "xq-QQ"};
    for (const char* locale : locales) {
        StringToolsObject* tools = newStringTools(locale);
        ASSERT_NE(tools, nullptr);
        for (const char* member : {"toUpperCase", "toLowerCase"}) {
            for (size_t i = 0; i < texts.size(); ++i) {
                SCOPED_TRACE(std::string(locale) + " " + member + " text " + std::to_string(i));
                const std::u16string& text = texts[i];
                String* narrow = s(text);
                // The comparison would prove nothing if both strings were wide, so the narrow one
                // is checked before use.
                ASSERT_TRUE(narrow->is8Bit());
                // Forces 16-bit storage for the same characters, which would otherwise fit in 8
                // bits.
                String* wide = core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(text.data()),
                                                          static_cast<int32_t>(text.size()), String::kWidth16,
                                                          false, false);
                const Atom expected = call(tools, member, {wide->toAtom()});
                // Saved now because the next call on the same tools sets the status anew.
                const std::string expectedStatus = status(tools);
                const Atom converted = call(tools, member, {narrow->toAtom()});
                ASSERT_FALSE(lastError.raised);
                EXPECT_EQ(units(converted), units(expected));
                EXPECT_EQ(status(tools), expectedStatus);
                String* result = core->atomToString(converted);
                const std::u16string out = units(converted);
                // The result must be 8-bit exactly when its units allow it: a wide string of
                // Latin-1 characters fails the check below just as a narrow one with lost
                // characters would.
                const bool fitsEightBits =
                    std::all_of(out.begin(), out.end(), [](char16_t unit) { return unit <= 0xFF; });
                EXPECT_EQ(result->is8Bit(), fitsEightBits);
                // The seven-bit mark is checked in one direction. A marked string must hold
                // nothing from 0x80 up, but an unmarked one may still be pure ASCII.
                if (result->is8Bit() && result->isSevenBit()) {
                    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char16_t unit) { return unit < 0x80; }));
                }
            }
        }
    }
}

TEST_F(StringToolsTest, LocalesStatusesAndArguments)
{
    StringToolsObject* turkish = newStringTools("tr-TR");
    EXPECT_EQ(printed(read(turkish, "actualLocaleIDName")), "tr-TR");
    EXPECT_EQ(printed(read(turkish, "requestedLocaleIDName")), "tr-TR");
    EXPECT_EQ(status(turkish), "noError");
    StringToolsObject* unknown = newStringTools("xq-QQ");
    // An unknown locale is a warning and not a failure: the tools exist, and the requested name is
    // kept as it was given.
    EXPECT_EQ(status(unknown), "usingDefaultWarning");
    EXPECT_EQ(printed(read(unknown, "requestedLocaleIDName")), "xq-QQ");

    // A null locale raises error 2007 during construction and leaves no object. A null text passed
    // to a conversion raises the same id as a TypeError.
    EXPECT_EQ(newStringTools(nullptr), nullptr);
    EXPECT_EQ(lastError.id, 2007);
    call(turkish, "toLowerCase", {kNullObjectAtom});
    EXPECT_EQ(lastError.id, 2007);
    EXPECT_EQ(lastError.className, "TypeError");
}

TEST_F(StringToolsTest, ConversionFollowsTheBufferConvention)
{
    StringToolsObject* tools = newStringTools("de-DE");
    ASSERT_NE(tools, nullptr);
    const StringToolsHandle* handle = tools->handle();
    const uint16_t source[] = {'s', 't', 'r', 'a', 0xDF, 'e', 0};
    uint16_t buffer[16];
    GlobalizationStatus status = 0;
    // Returned lengths include the terminator: "STRASSE" has 7 letters, so 8 is reported. A null
    // buffer is accepted along with capacity 0.
    EXPECT_EQ(upperCaseChars(handle, nullptr, 0, source, 6, &status), 8) << "capacity 0 measures";
    EXPECT_EQ(status, 0);
    // Set to a letter first, so that the zero found after the overflow is known to have been
    // written by the call.
    buffer[0] = 'x';
    // Seven units would hold the letters but not the terminator, and that already counts as
    // overflow. The return value is then 0, not the length needed.
    EXPECT_EQ(upperCaseChars(handle, buffer, 7, source, 6, &status), 0);
    EXPECT_EQ(status, kStatusBufferOverflowError);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(upperCaseChars(handle, buffer, 8, source, 6, &status), 8);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"STRASSE");
    // A null buffer is an illegal argument once the capacity is above 0, while a negative capacity
    // has its own status, number overflow.
    EXPECT_EQ(upperCaseChars(handle, nullptr, 4, source, 6, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(upperCaseChars(handle, buffer, -1, source, 6, &status), 0);
    EXPECT_EQ(status, kStatusNumberOverflowError);
    EXPECT_EQ(lowerCaseChars(nullptr, buffer, 8, source, 6, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(lowerCaseChars(handle, buffer, 8, nullptr, 6, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // The 1 is the terminator alone. An empty source therefore differs from the failures above,
    // which return 0.
    EXPECT_EQ(lowerCaseChars(handle, buffer, 8, source, 0, &status), 1) << "an empty source is the empty string";
    EXPECT_EQ(status, 0);
}

TEST_F(StringToolsTest, ParseResultsKeepWhatTheyWereGiven)
{
    // The object is made without running its constructor, to see the fields in their initial
    // state. The cast also confirms that the class id yields the expected native type.
    auto* number = dynamic_cast<NumberParseResultObject*>(instanceWithoutConstructor(kNumberParseResultClassId));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(core->atomToNumber(read(number, "value")), 0) << "zero until the constructor runs";
    // The compiled defaults.
    number->ctor(std::nan(""), 2147483647, 2147483647);
    EXPECT_TRUE(std::isnan(core->atomToNumber(read(number, "value"))));
    EXPECT_EQ(core->atomToNumber(read(number, "startIndex")), 2147483647);
    EXPECT_EQ(core->atomToNumber(read(number, "endIndex")), 2147483647);
    // Running the constructor again on the same object replaces all three values, so nothing of
    // the earlier defaults may remain.
    number->ctor(-12.5, 3, 8);
    EXPECT_EQ(core->atomToNumber(read(number, "value")), -12.5);
    EXPECT_EQ(core->atomToNumber(read(number, "startIndex")), 3);
    EXPECT_EQ(core->atomToNumber(read(number, "endIndex")), 8);

    auto* currency = dynamic_cast<CurrencyParseResultObject*>(instanceWithoutConstructor(kCurrencyParseResultClassId));
    ASSERT_NE(currency, nullptr);
    const Atom before = read(currency, "currencyString");
    // Both null forms are accepted, the untyped null and the null string, since either reads as
    // null.
    EXPECT_TRUE(before == kNullObjectAtom || before == kNullStringAtom) << "null until the constructor runs";
    currency->ctor(std::nan(""), s(""));
    EXPECT_TRUE(std::isnan(core->atomToNumber(read(currency, "value"))));
    EXPECT_EQ(printed(read(currency, "currencyString")), "");
    currency->ctor(4.25, s(u"\u20ac"));
    EXPECT_EQ(core->atomToNumber(read(currency, "value")), 4.25);
    EXPECT_EQ(units(read(currency, "currencyString")), u"\u20ac");
    // A null currency text is refused with an error, whereas the empty string above is a valid
    // value and is kept.
    lastError = raised([&] { currency->ctor(1, nullptr); });
    EXPECT_EQ(lastError.id, 2007);
    EXPECT_EQ(lastError.className, "TypeError");
}

}  // namespace tolvane
