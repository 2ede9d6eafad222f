// NumberFormatter and CurrencyFormatter as content uses them: constructed by
// their compiled constructors, every member called late-bound by name. A
// table of values for six locales is formatted (number, currency symbol, ISO
// code) against texts measured with ICU 72 and parsed back; the property
// accessors, the parse natives' index rules, the status rules and the null
// checks follow.
#include "tests/api/globalization/GlobalizationFixture.h"

#include "api/globalization/NumberFormatterClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {

// Adds formatter construction and UTF-16 helpers to the globalization fixture. Script errors end
// up in lastError as data rather than as C++ failures, so a test has to look at it straight after
// the call it cares about, because a later write replaces what is there.
class NumberFormatterTest : public GlobalizationFixture {
protected:
    // Goes through the script-visible class name, then checks by dynamic_cast that the result is
    // the native formatter type. The check is an EXPECT, so on failure the pointer is still
    // returned, possibly null; a caller that must not continue with null needs its own ASSERT_NE.
    ScriptObject* numberFormatter(const char* locale)
    {
        ScriptObject* made = constructNamed("zinth.globalization.NumberFormatter", {a(locale)});
        EXPECT_NE(dynamic_cast<NumberFormatterObject*>(made), nullptr) << lastError.className << " " << lastError.id;
        return made;
    }
    ScriptObject* currencyFormatter(const char* locale)
    {
        ScriptObject* made = constructNamed("zinth.globalization.CurrencyFormatter", {a(locale)});
        EXPECT_NE(dynamic_cast<CurrencyFormatterObject*>(made), nullptr)
            << lastError.className << " " << lastError.id;
        return made;
    }
    // Assigns through the public property path, so the accessor's setter runs as it would for
    // content. The outcome of raised is stored in lastError even when nothing was thrown, which
    // clears an older error before the next check.
    void write(ScriptObject* object, const char* name, Atom value)
    {
        lastError = raised([&] { toplevel->setPublicProperty(object, name, value); });
    }
    double number(Atom value) { return core->atomToNumber(value); }
    // Compares as UTF-16 units so that no-break spaces and direction marks in the expected texts
    // count exactly. A raised error is reported here with the member's name, before the caller's
    // text comparison fails.
    std::u16string text16(ScriptObject* object, const char* member, std::initializer_list<Atom> args)
    {
        const Atom result = call(object, member, args);
        EXPECT_FALSE(lastError.raised) << member << ": " << lastError.className << " " << lastError.id;
        return units(result);
    }
};

// Texts measured with ICU 72 (U+00A0 and U+202F as they come).
TEST_F(NumberFormatterTest, SixLocalesFormatAndParseBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN stands before the infinities on purpose for the status checks: the formatter is reused
    // across the values, so the noError expected for infinity also shows that the parseError left
    // by NaN was cleared.
    const double values[] = {0, -5, 1234567.891, 1e21, std::nan(""), inf, -inf, -0.0};
    struct Fixture {
        const char* locale;
        double value;
        const char16_t* number;
        const char16_t* symbol;
        const char16_t* isoCode;
    };
    // The rows differ in more than separators. For 1234567.891, hi-IN groups three digits and then
    // twos (12,34,567.891), while the ja-JP currency text has no fraction and rounds up to
    // 1,234,568. For -5 in en-US the plain number has no fraction, but the amount gets two digits
    // and the minus goes before the symbol.
    const Fixture fixtures[] = {
        {"en-US", 1e21, u"1,000,000,000,000,000,000,000", u"$1,000,000,000,000,000,000,000.00",
         u"USD\u00A01,000,000,000,000,000,000,000.00"},
        {"en-US", -5, u"-5", u"-$5.00", u"-USD\u00A05.00"},
        {"en-US", 1234567.891, u"1,234,567.891", u"$1,234,567.89", u"USD\u00A01,234,567.89"},
        {"de-DE", -12.5, u"-12,5", u"-12,50\u00A0\u20AC", u"-12,50\u00A0EUR"},
        {"de-DE", 1234567.891, u"1.234.567,891", u"1.234.567,89\u00A0\u20AC", u"1.234.567,89\u00A0EUR"},
        {"fr-FR", 1234567.891, u"1\u202F234\u202F567,891", u"1\u202F234\u202F567,89\u00A0\u20AC",
         u"1\u202F234\u202F567,89\u00A0EUR"},
        {"hi-IN", 1234567.891, u"12,34,567.891", u"\u20B912,34,567.89", u"INR\u00A012,34,567.89"},
        {"ja-JP", 1234567.891, u"1,234,567.891", u"\uFFE51,234,568", u"JPY\u00A01,234,568"},
        {"ar-EG", -5, u"\u061C-\u0665", u"\u061C-\u200F\u0665\u066B\u0660\u0660\u00A0\u062C.\u0645.\u200F",
         u"\u061C-\u200F\u0665\u066B\u0660\u0660\u00A0EGP"},
        {"en-US", std::nan(""), u"NaN", u"NaN", u"NaN"},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(std::string(f.locale) + " " + std::to_string(f.value));
        // New formatters for each row, so no status or property carries over from one expected
        // text to the next.
        ScriptObject* numbers = numberFormatter(f.locale);
        ScriptObject* amounts = currencyFormatter(f.locale);
        ASSERT_NE(numbers, nullptr);
        ASSERT_NE(amounts, nullptr);
        EXPECT_EQ(text16(numbers, "formatNumber", {num(f.value)}), f.number);
        EXPECT_EQ(text16(amounts, "format", {num(f.value), kTrueAtom}), f.symbol);
        // Leaving out the second argument selects the ISO code form; passing true, as above,
        // selects the symbol.
        EXPECT_EQ(text16(amounts, "format", {num(f.value)}), f.isoCode);
    }
    for (const char* locale : {"en-US", "de-DE", "fr-FR", "hi-IN", "ar-EG", "ja-JP"}) {
        SCOPED_TRACE(locale);
        ScriptObject* numbers = numberFormatter(locale);
        ScriptObject* amounts = currencyFormatter(locale);
        ASSERT_NE(amounts, nullptr);
        // Every currency value of the table keeps its digits.
        write(amounts, "fractionalDigits", integer(3));
        for (double value : values) {
            SCOPED_TRACE(value);
            // Values the parser reads back (the infinities through the
            // locale's infinity symbol); NaN has no digits and comes back
            // NaN with parseError.
            const bool readable = !std::isnan(value);
            // The formatted atom is handed straight to the parsers, so the test covers whatever
            // characters the locale produced, including non-ASCII digits and direction marks.
            const Atom text = call(numbers, "formatNumber", {num(value)});
            const double parsed = number(call(numbers, "parseNumber", {text}));
            if (readable) {
                EXPECT_EQ(parsed, value);
                // Needed for -0.0: it compares equal to 0, so the value check alone would accept a
                // lost minus sign.
                EXPECT_EQ(std::signbit(parsed), std::signbit(value));
                // Read before parse is called below, because that call sets the status on the same
                // formatter again.
                EXPECT_EQ(status(numbers), "noError");
            } else {
                EXPECT_TRUE(std::isnan(parsed));
                EXPECT_EQ(status(numbers), "parseError");
            }
            auto* result = dynamic_cast<ScriptObject*>(atomToObject(call(numbers, "parse", {text})));
            ASSERT_NE(result, nullptr);
            const double value2 = number(read(result, "value"));
            // NaN is unequal to itself, so the unreadable case needs isnan instead of a
            // comparison.
            EXPECT_TRUE(readable ? value2 == value : std::isnan(value2));
            for (bool withSymbol : {true, false}) {
                const Atom amount = call(amounts, "format", {num(value), boolean(withSymbol)});
                auto* parsedAmount = atomToObject(call(amounts, "parse", {amount}));
                ASSERT_NE(parsedAmount, nullptr);
                const double back = number(read(parsedAmount, "value"));
                // Exact equality is possible because fractionalDigits was raised to 3 above. With
                // the ja-JP default, 1234567.891 would be written as 1,234,568 and could not come
                // back unchanged.
                EXPECT_TRUE(readable ? back == value : std::isnan(back)) << withSymbol << " " << back;
                // In the ISO form the parser must hand back the formatter's own code. NaN is left
                // out, since its text carries no currency at all, as the table's last row shows.
                if (readable && !withSymbol) {
                    EXPECT_EQ(printed(read(parsedAmount, "currencyString")),
                              printed(read(amounts, "currencyISOCode")));
                }
            }
        }
    }
}

TEST_F(NumberFormatterTest, GroupingPatternsAndPropertiesThroughTheAccessors)
{
    ScriptObject* numbers = numberFormatter("en-US");
    EXPECT_EQ(printed(read(numbers, "groupingPattern")), "3;*");
    write(numbers, "groupingPattern", a("3;2;*"));
    EXPECT_EQ(status(numbers), "noError");
    // Pattern 3;2;* takes three digits from the right and then repeats groups of two: 1234567
    // splits into 567, 34 and 12.
    EXPECT_EQ(printed(call(numbers, "formatInt", {integer(1234567)})), "12,34,567");
    write(numbers, "groupingPattern", a("3"));
    // Without the star the pattern is applied once: 295 is split off and 4294967 stays in one
    // piece. The argument is the largest uint, so a detour through a signed int would show up as a
    // negative number.
    EXPECT_EQ(printed(call(numbers, "formatUint", {core->uintToAtom(4294967295u)})), "4294967,295");
    write(numbers, "groupingPattern", a("3;"));
    // A trailing semicolon makes the pattern malformed. The setter refuses it as a whole and keeps
    // the previous pattern, which the next read confirms.
    EXPECT_EQ(status(numbers), "illegalArgumentError");
    // A getter leaves the setter's status in place.
    EXPECT_EQ(printed(read(numbers, "groupingPattern")), "3");
    EXPECT_EQ(printed(read(numbers, "decimalSeparator")), ".");
    EXPECT_EQ(status(numbers), "illegalArgumentError");

    // readBack is what the getter must return after the write, whether the value was accepted or
    // not; for a refused value it is the one stored before.
    struct Case {
        const char* property;
        Atom value;
        const char* readBack;
        const char* status;
    };
    // The rows share one formatter and depend on their order: 40000 and 70000 read back the 2 of
    // the first row, and -1 reads back 32767. Wrapped to 16 signed bits, 40000 would be -25536,
    // but 70000 would be a plausible 4464, so both are tried. Digit types are code points: 0x660
    // reads as 1632, the surrogate 0xD800 is refused, and 0x104A0 (66720) needs more than 16 bits.
    // An empty negativeSymbol is refused while an empty groupingSeparator is allowed.
    const Case cases[] = {
        {"fractionalDigits", integer(2), "2", "noError"},
        // The 16-bit slot: refused, not wrapped.
        {"fractionalDigits", integer(40000), "2", "invalidAttrValue"},
        {"fractionalDigits", integer(70000), "2", "invalidAttrValue"},
        {"fractionalDigits", integer(32767), "32767", "noError"},
        {"fractionalDigits", integer(-1), "32767", "illegalArgumentError"},
        {"useGrouping", kFalseAtom, "false", "noError"},
        {"leadingZero", kFalseAtom, "false", "noError"},
        {"trailingZeros", kTrueAtom, "true", "noError"},
        {"digitsType", core->uintToAtom(0x660), "1632", "noError"},
        {"digitsType", core->uintToAtom(0xD800), "1632", "invalidAttrValue"},
        {"digitsType", core->uintToAtom(0x104A0), "66720", "noError"},
        {"negativeNumberFormat", core->uintToAtom(0), "0", "noError"},
        {"negativeNumberFormat", core->uintToAtom(5), "0", "invalidAttrValue"},
        {"negativeSymbol", a("~"), "~", "noError"},
        {"negativeSymbol", a(""), "~", "illegalArgumentError"},
        {"decimalSeparator", a(","), ",", "noError"},
        {"groupingSeparator", a(""), "", "noError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + printed(c.value));
        write(numbers, c.property, c.value);
        // Values of the right type that are out of range are reported through the status, not by
        // throwing.
        EXPECT_FALSE(lastError.raised);
        EXPECT_EQ(status(numbers), c.status);
        EXPECT_EQ(printed(read(numbers, c.property)), c.readBack);
    }
    // Null strings are refused by every String setter.
    for (const char* property : {"negativeSymbol", "decimalSeparator", "groupingSeparator", "groupingPattern"}) {
        // Null behaves differently from a bad string such as the empty negativeSymbol above: it
        // raises error 2007 instead of just setting a status.
        write(numbers, property, kNullObjectAtom);
        EXPECT_TRUE(lastError.raised) << property;
        EXPECT_EQ(lastError.id, 2007) << property;
    }
}

TEST_F(NumberFormatterTest, CurrencyAccessorsUseTheCurrencySeparators)
{
    ScriptObject* amounts = currencyFormatter("de-DE");
    EXPECT_EQ(printed(read(amounts, "currencyISOCode")), "EUR");
    EXPECT_EQ(printed(read(amounts, "currencySymbol")), "\xE2\x82\xAC");
    // Format 8 is the layout seen in the de-DE row of the table: minus, digits, no-break space,
    // symbol.
    EXPECT_EQ(printed(read(amounts, "negativeCurrencyFormat")), "8");
    EXPECT_EQ(printed(read(amounts, "positiveCurrencyFormat")), "3");
    write(amounts, "decimalSeparator", a("'"));
    write(amounts, "groupingSeparator", a("_"));
    write(amounts, "negativeCurrencyFormat", core->uintToAtom(0));
    // The status speaks for the last of the three writes; the formatted text below proves that the
    // two separators were taken as well.
    EXPECT_EQ(status(amounts), "noError");
    // Layout 0 uses parentheses in place of a minus and puts the symbol first. 1234.5 becomes
    // 1_234'50 with the new separators and two fraction digits.
    EXPECT_EQ(units(call(amounts, "format", {num(-1234.5), kTrueAtom})), u"(\u20AC1_234'50)");
    write(amounts, "positiveCurrencyFormat", core->uintToAtom(4));
    EXPECT_EQ(status(amounts), "invalidAttrValue");
    EXPECT_EQ(printed(read(amounts, "positiveCurrencyFormat")), "3");

    ScriptObject* indian = currencyFormatter("en-IN");
    // The same layout 0 that de-DE accepted is refused here with unsupportedError, and the format
    // call below must still use the locale's leading minus.
    write(indian, "negativeCurrencyFormat", core->uintToAtom(0));
    EXPECT_EQ(status(indian), "unsupportedError");
    // The literal is split because a hex escape takes in all hex digits that follow; joined, the
    // 12 would become part of the last escape.
    EXPECT_EQ(printed(call(indian, "format", {num(-12.5), kTrueAtom})), "-\xE2\x82\xB9" "12.50");
}

TEST_F(NumberFormatterTest, ParseNativesAndTheirIndexes)
{
    ScriptObject* numbers = numberFormatter("en-US");
    // Surrounding spaces are ignored by parseNumber, but other text on either side makes it fail,
    // as the next two inputs show.
    EXPECT_EQ(number(call(numbers, "parseNumber", {a("  12  ")})), 12);
    EXPECT_EQ(status(numbers), "noError");
    EXPECT_TRUE(std::isnan(number(call(numbers, "parseNumber", {a("x12")}))));
    EXPECT_EQ(status(numbers), "parseError");
    EXPECT_TRUE(std::isnan(number(call(numbers, "parseNumber", {a("12x")}))));
    EXPECT_EQ(status(numbers), "parseError");
    // Unlike parseNumber, parse searches for a number inside the text. In x12 it starts at index
    // 1, and endIndex 3 is one past the last digit.
    ScriptObject* result = atomToObject(call(numbers, "parse", {a("x12")}));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(number(read(result, "value")), 12);
    EXPECT_EQ(printed(read(result, "startIndex")), "1");
    EXPECT_EQ(printed(read(result, "endIndex")), "3");
    EXPECT_EQ(status(numbers), "noError");
    result = atomToObject(call(numbers, "parse", {a("none")}));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(std::isnan(number(read(result, "value"))));
    // When no number is found, both indexes are the largest int, so they cannot be taken for a
    // real position such as 0.
    EXPECT_EQ(printed(read(result, "startIndex")), "2147483647");
    EXPECT_EQ(printed(read(result, "endIndex")), "2147483647");
    EXPECT_EQ(status(numbers), "parseError");

    ScriptObject* amounts = currencyFormatter("en-US");
    // Fixes the layout to minus, symbol, digits. The length loop further down relies on it too:
    // there a text ending in -12$ must be refused while -$12.50 is read.
    write(amounts, "negativeCurrencyFormat", core->uintToAtom(1));
    result = atomToObject(call(amounts, "parse", {a("-$12.50")}));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(number(read(result, "value")), -12.5);
    EXPECT_EQ(printed(read(result, "currencyString")), "$");
    result = atomToObject(call(amounts, "parse", {a("no digits")}));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(std::isnan(number(read(result, "value"))));
    // A failed parse yields an empty string here, not null.
    EXPECT_EQ(printed(read(result, "currencyString")), "");
    EXPECT_EQ(status(amounts), "parseError");

    for (ScriptObject* formatter : {numbers, amounts}) {
        call(formatter, "parse", {kNullObjectAtom});
        EXPECT_EQ(lastError.id, 2007);
    }
    call(numbers, "parseNumber", {kNullObjectAtom});
    EXPECT_EQ(lastError.id, 2007);

    // Texts of both widths on either side of the length the natives widen
    // on the stack: the whole text is read either way.
    for (size_t length : {126u, 127u, 128u, 129u, 1000u}) {
        // The second form uses Arabic-Indic digits, which do not fit in one byte and so force wide
        // text. Both are three units long and must read as -12 even in an en-US formatter.
        for (const std::u16string& digits : {std::u16string(u"-12"), std::u16string(u"-\u0661\u0662")}) {
            SCOPED_TRACE(length);
            SCOPED_TRACE(digits.size());
            // Pads on the left so the total is exactly the wanted length: for 126, 123 spaces and
            // three units of digits. The number then sits at the very end, where a cut-off text
            // would lose it.
            const std::u16string text = std::u16string(length - digits.size(), u' ') + digits;
            ASSERT_EQ(text.size(), length);
            EXPECT_EQ(number(call(numbers, "parseNumber", {s(text)->toAtom()})), -12);
            EXPECT_EQ(status(numbers), "noError");
            // One unit past the end of the inline part is still text, not a
            // terminator.
            EXPECT_TRUE(std::isnan(number(call(numbers, "parseNumber", {s(text + u"x")->toAtom()}))));
            result = atomToObject(call(numbers, "parse", {s(u"x" + text + u"x")->toAtom()}));
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(number(read(result, "value")), -12);
            // The added x in front shifts everything by one and the x at the end is not counted:
            // for length 126 the number ends at index 127.
            EXPECT_EQ(printed(read(result, "endIndex")), std::to_string(length + 1));
            // A sign layout the currency formatter refuses, then one it takes.
            result = atomToObject(call(amounts, "parse", {s(text + u"$")->toAtom()}));
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(status(amounts), "parseError");
            // The amount has seven units, so length - 7 spaces keep the total at length. The
            // subtraction is unsigned; lengths below 7 would wrap.
            const std::u16string amount = std::u16string(length - 7, u' ') + u"-$12.50";
            result = atomToObject(call(amounts, "parse", {s(amount)->toAtom()}));
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(number(read(result, "value")), -12.5);
            EXPECT_EQ(printed(read(result, "currencyString")), "$");
        }
    }
}

TEST_F(NumberFormatterTest, FormattingStatusAndLongResults)
{
    ScriptObject* numbers = numberFormatter("en-US");
    // A malformed pattern is used just to leave a status other than noError, so that the next
    // checks can tell an untouched status from a cleared one.
    write(numbers, "groupingPattern", a("0;3"));
    ASSERT_EQ(status(numbers), "illegalArgumentError");
    // NaN leaves the status alone.
    EXPECT_EQ(printed(call(numbers, "formatNumber", {num(std::nan(""))})), "NaN");
    EXPECT_EQ(status(numbers), "illegalArgumentError");
    EXPECT_EQ(printed(call(numbers, "formatNumber", {num(1.5)})), "1.5");
    // Formatting an ordinary number does reset the status, in contrast to NaN.
    EXPECT_EQ(status(numbers), "noError");
    // Longer than the first 1024-character buffer: returned whole.
    write(numbers, "fractionalDigits", integer(2000));
    write(numbers, "trailingZeros", kTrueAtom);
    const std::u16string long_ = units(call(numbers, "formatNumber", {num(1e21)}));
    EXPECT_EQ(status(numbers), "noError");
    // The full text has 22 digits, 7 commas, the point and 2000 zeros, 2030 units in all, well
    // past 1024.
    EXPECT_GT(long_.size(), 1024u);
    EXPECT_EQ(long_.substr(0, 30), u"1,000,000,000,000,000,000,000.");
    // Index 30 is the first unit after the decimal point; from there on nothing but zeros may
    // follow, so leftover buffer contents would be caught.
    EXPECT_EQ(long_.find_first_not_of(u'0', 30), std::u16string::npos);
}

TEST_F(NumberFormatterTest, SetCurrencyAndTheSymbolSafetyTest)
{
    ScriptObject* amounts = currencyFormatter("en-US");
    // The answer depends on the formatter's current currency, not just on the locale: USD passes
    // now and fails after the switch to EUR below, and EUR the other way round.
    EXPECT_EQ(call(amounts, "formattingWithCurrencySymbolIsSafe", {a("USD")}), kTrueAtom);
    EXPECT_EQ(call(amounts, "formattingWithCurrencySymbolIsSafe", {a("EUR")}), kFalseAtom);
    EXPECT_EQ(call(amounts, "formattingWithCurrencySymbolIsSafe", {a("")}), kFalseAtom);
    // Lower case is refused, so codes are not folded to upper case on the way in.
    call(amounts, "setCurrency", {a("usd"), a("$")});
    EXPECT_EQ(status(amounts), "illegalArgumentError");
    call(amounts, "setCurrency", {a("EUR"), a("\xE2\x82\xAC")});
    EXPECT_EQ(status(amounts), "noError");
    EXPECT_EQ(printed(read(amounts, "currencyISOCode")), "EUR");
    // Only the currency changes. The layout stays that of en-US, with the symbol in front and a
    // point as separator.
    EXPECT_EQ(printed(call(amounts, "format", {num(2.5), kTrueAtom})), "\xE2\x82\xAC" "2.50");
    EXPECT_EQ(call(amounts, "formattingWithCurrencySymbolIsSafe", {a("EUR")}), kTrueAtom);
    // A refused code changes neither value, and the safety test clears the status.
    call(amounts, "setCurrency", {a("US"), a("X")});
    EXPECT_EQ(status(amounts), "illegalArgumentError");
    // US has two letters and is refused; the X passed along with it must not be stored either, so
    // code and symbol cannot drift apart.
    EXPECT_EQ(printed(read(amounts, "currencySymbol")), "\xE2\x82\xAC");
    EXPECT_EQ(call(amounts, "formattingWithCurrencySymbolIsSafe", {a("USD")}), kFalseAtom);
    EXPECT_EQ(status(amounts), "noError");
    // Null is tried in each position in turn, with a valid value in the other, so that neither
    // check can hide behind the other.
    for (std::initializer_list<Atom> args : {std::initializer_list<Atom>{kNullObjectAtom, a("$")},
                                             std::initializer_list<Atom>{a("USD"), kNullObjectAtom}}) {
        call(amounts, "setCurrency", args);
        EXPECT_EQ(lastError.id, 2007);
    }
}

TEST_F(NumberFormatterTest, ConstructionLocalesAndEnumeration)
{
    ScriptObject* numbers = numberFormatter("de_DE");
    // The underscore form is normalized to a hyphen, and the requested name reads back in that
    // form as well, not as it was passed.
    EXPECT_EQ(printed(read(numbers, "actualLocaleIDName")), "de-DE");
    EXPECT_EQ(printed(read(numbers, "requestedLocaleIDName")), "de-DE");
    EXPECT_EQ(status(numbers), "noError");
    // Calls constructNamed directly because the helper expects a formatter back and would report
    // the intended failure.
    constructNamed("zinth.globalization.NumberFormatter", {kNullObjectAtom});
    EXPECT_EQ(lastError.id, 2007);
    constructNamed("zinth.globalization.CurrencyFormatter", {kNullObjectAtom});
    EXPECT_EQ(lastError.id, 2007);
    for (const char* name : {"zinth.globalization.NumberFormatter", "zinth.globalization.CurrencyFormatter"}) {
        ScriptObject* cls = apiClass(name);
        ASSERT_NE(cls, nullptr);
        // Called on the class object itself, without an instance.
        const std::vector<std::string> names = texts(call(cls, "getAvailableLocaleIDNames"));
        EXPECT_FALSE(lastError.raised);
        EXPECT_NE(std::find(names.begin(), names.end(), "en-US"), names.end()) << name;
    }
}

TEST_F(NumberFormatterTest, ParseResultDefaults)
{
    ScriptObject* number = constructNamed("zinth.globalization.NumberParseResult", {});
    ASSERT_NE(number, nullptr);
    // The local variable named number hides the fixture's helper, hence the explicit this.
    EXPECT_TRUE(std::isnan(this->number(read(number, "value"))));
    // Default indexes match what parse returns when it finds no number, so an untouched result
    // looks like a failed parse.
    EXPECT_EQ(printed(read(number, "startIndex")), "2147483647");
    EXPECT_EQ(printed(read(number, "endIndex")), "2147483647");
    ScriptObject* currency = constructNamed("zinth.globalization.CurrencyParseResult", {});
    ASSERT_NE(currency, nullptr);
    EXPECT_TRUE(std::isnan(this->number(read(currency, "value"))));
    EXPECT_EQ(printed(read(currency, "currencyString")), "");
    // The arguments are value, startIndex and endIndex in that order; 4 must come back as the end.
    ScriptObject* given = constructNamed("zinth.globalization.NumberParseResult", {num(2.5), integer(1), integer(4)});
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(this->number(read(given, "value")), 2.5);
    EXPECT_EQ(printed(read(given, "endIndex")), "4");
}

}  // namespace tolvane
