// Hostile text through the formatters: random and mutated texts through the
// number parser (both modes) and the currency parser of several locales,
// random grouping patterns and symbols through the setters, random patterns
// (quotes, every letter, 64 KB) through the date pattern setter. Nothing may
// crash; each call answers a value or a status within a bounded time, and a
// setter that refuses a value leaves what was set. A fixed seed;
// ZINTH_GLOBALIZATION_FORMAT_FUZZ_ITERATIONS runs longer.
#include "api/globalization/DateFormatService.h"
#include "api/globalization/NumberFormatService.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace format_fuzz_test {

using namespace tolvane;

// atoi gives 0 for text that is no number, so an unset variable, "abc", "0" and "-5" all end at
// 300, while "5000" gives 5000. The setter and date pattern tests run four times this count.
int iterations()
{
    const char* text = std::getenv("ZINTH_GLOBALIZATION_FORMAT_FUZZ_ITERATIONS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 300;
}

// Per call, generous: the slowest call here reads a few hundred units.
const double kCallBound = 0.05 * testsupport::kSanitizerSlowdown;

// Deleter for unique_ptr, so a handle is closed however the test body ends.
struct CloseNumber {
    void operator()(NumberFormatHandle* handle) const { closeNumberFormat(handle); }
};
struct CloseDate {
    void operator()(DateFormatHandle* handle) const { closeDateFormat(handle); }
};

// The locale record is needed only while the handle is opened and is closed here. The caller owns
// the returned handle and must close it, which the tests do through CloseNumber.
NumberFormatHandle* openNumber(int32_t kind, const char* locale)
{
    GlobalizationStatus status = 0;
    LocaleRecord* record = openLocaleRecord(locale, &status);
    NumberFormatHandle* handle = openNumberFormat(kind, record, &status);
    closeLocaleRecord(record);
    return handle;
}

// Characters the parsers care about, and others.
const std::u16string kPieces[] = {
    u"0", u"9", u"1", u",", u".", u"-", u"(", u")", u" ", u"\u00A0", u"\u202F", u"\u2212", u"$", u"\u20AC",
    u"USD", u"\u0660", u"\u0669", u"\uFF11", u"\U000104A3", u"\u202B", u"\u200F", u"\u061C", u"e", u"E", u"+",
    std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)), u"\u066B", u"\u066C", u"x", u"''", std::u16string(1, u'\0'),
};

// The size is counted in pieces, not units: a piece such as "USD" adds three, so 64 pieces reach
// at most 192 units. About one piece in eight is an arbitrary unit, which can be half of a
// surrogate pair or a NUL.
std::u16string randomText(std::mt19937& random, size_t pieces)
{
    std::u16string text;
    for (size_t i = 0; i < pieces; ++i) {
        if (random() % 8 == 0)
            text.push_back(static_cast<char16_t>(random() % 0x10000));
        else
            text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    }
    return text;
}

// Measures the CPU time of this thread instead of elapsed time, so waiting for a busy machine does
// not count against the call. The iteration number in the message helps to find the input again.
template <typename Call>
void bounded(const char* what, int iteration, Call call)
{
    const double start = testsupport::threadCpuSeconds();
    call();
    EXPECT_LT(testsupport::threadCpuSeconds() - start, kCallBound) << what << " at iteration " << iteration;
}

TEST(FormatFuzzTest, ParsersAnswerAValueOrAStatus)
{
    // The same seed gives the same sequence, and a longer run begins with the inputs of a shorter
    // one. Adding or removing a draw changes every input after it.
    std::mt19937 random(2031219);
    std::vector<std::unique_ptr<NumberFormatHandle, CloseNumber>> handles;
    // Number and currency handles alternate, so entry 0 is the en-US number formatter and entry 1
    // the en-US currency formatter. The attribute calls below depend on that order.
    for (const char* locale : {"en-US", "de-DE", "ar-EG", "fr-FR"}) {
        handles.emplace_back(openNumber(kNumberFormatterKind, locale));
        handles.emplace_back(openNumber(kCurrencyFormatterKind, locale));
    }
    GlobalizationStatus status = 0;
    setNumberAttribute(handles[0].get(), kAttrNegativeNumberFormat, 0, &status);
    setNumberAttribute(handles[1].get(), kAttrNegativeCurrencyFormat, 14, &status);
    const int count = iterations();
    for (int i = 0; i < count; ++i) {
        const std::u16string text = randomText(random, 1 + random() % 64);
        const auto* units = reinterpret_cast<const uint16_t*>(text.c_str());
        // Every handle goes through both parsers whatever its kind: eight handles with two number
        // modes and one currency parse make 24 calls per text.
        for (auto& handle : handles) {
            for (int32_t mode : {kParseModeNumber, kParseModeLenient}) {
                bounded("parseNumberCore", i, [&] {
                    // start and end work both ways: they go in as the bounds of the whole text and
                    // come back as the range that was parsed.
                    int32_t start = 0;
                    int32_t end = static_cast<int32_t>(text.size());
                    const double value = parseNumberCore(handle.get(), units, &start, &end, mode, &status);
                    // Zero and negative statuses are success and warnings, positive ones are
                    // errors. A parse that succeeds must have consumed at least one unit inside
                    // the text.
                    if (status <= 0) {
                        EXPECT_FALSE(std::isnan(value));
                        EXPECT_GE(start, 0);
                        EXPECT_LE(end, static_cast<int32_t>(text.size()));
                        EXPECT_LT(start, end);
                    } else {
                        // A refused text answers exactly 0 and not NaN, so callers have to look at
                        // the status to tell it from a parsed zero.
                        EXPECT_EQ(value, 0);
                    }
                });
            }
            bounded("parseCurrencyCore", i, [&] {
                // One unit more than the text leaves room for a currency string as long as the
                // whole input, with its terminator.
                std::u16string currency(text.size() + 1, u'\0');
                const double value =
                    parseCurrencyCore(handle.get(), units, static_cast<int32_t>(text.size()),
                                      reinterpret_cast<uint16_t*>(currency.data()),
                                      static_cast<int32_t>(currency.size()), &status);
                if (status > 0) {
                    EXPECT_EQ(value, 0);
                }
                // Reads the currency up to its first NUL. It is checked after errors too, since
                // the buffer must hold a bounded string either way.
                EXPECT_LE(std::u16string(currency.c_str()).size(), text.size());
            });
        }
    }
}

TEST(FormatFuzzTest, SettersKeepWhatTheyRefuse)
{
    std::mt19937 random(1219);
    std::unique_ptr<NumberFormatHandle, CloseNumber> handle(openNumber(kCurrencyFormatterKind, "en-US"));
    const int32_t serviceIds[] = {kSymbolDecimalSeparator,         kSymbolGroupingSeparator,
                                  kSymbolMinusSign,                kSymbolCurrencyISOCode,
                                  kSymbolCurrencySymbol,           kSymbolCurrencyDecimalSeparator,
                                  kSymbolCurrencyGroupingSeparator, kSymbolGroupingPattern};
    // Semicolon and star appear twice, so each is drawn twice as often as a single digit. The
    // length of 0 to 11 includes the empty pattern.
    const std::u16string patternPieces = u"0123456789;*;*-";
    const int count = iterations() * 4;
    for (int i = 0; i < count; ++i) {
        const int32_t id = serviceIds[random() % 8];
        std::u16string value;
        if (id == kSymbolGroupingPattern) {
            const size_t length = random() % 12;
            for (size_t j = 0; j < length; ++j)
                value.push_back(patternPieces[random() % patternPieces.size()]);
        } else if (id == kSymbolCurrencyISOCode) {
            // Codes have 0 to 4 units. The range starts two below A and ends two above Z, so most
            // draws are capital letters and a few are the neighbouring signs ?, @, [ and the
            // backslash.
            for (size_t j = 0, n = random() % 5; j < n; ++j)
                value.push_back(static_cast<char16_t>(u'A' + random() % 30 - 2));
        } else {
            value = randomText(random, random() % 6);
        }
        uint16_t before[160];
        GlobalizationStatus status = 0;
        // The symbol is read before the set, because earlier iterations may have changed it and a
        // refusal must leave this value, not the locale's default.
        getNumberSymbol(handle.get(), id, before, 160, &status);
        bounded("setNumberSymbol", i, [&] {
            setNumberSymbol(handle.get(), id, reinterpret_cast<const uint16_t*>(value.data()),
                            static_cast<int32_t>(value.size()), &status);
        });
        uint16_t after[160];
        // The second read has its own status, so that the setter's answer is still there for the
        // check below.
        GlobalizationStatus read = 0;
        getNumberSymbol(handle.get(), id, after, 160, &read);
        if (status > 0) {
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(after)),
                      std::u16string(reinterpret_cast<const char16_t*>(before)))
                << "refused value changed the symbol " << id;
        }
        // Random attributes too, then a format that must answer.
        GlobalizationStatus attributeStatus = 0;
        // Attribute numbers run from 0 to 8 and values from -100 to 69899. Accepted values stay on
        // the handle, so later iterations format with a growing mix of settings.
        setNumberAttribute(handle.get(), static_cast<int32_t>(random() % 9),
                           static_cast<int32_t>(random() % 70000) - 100, &attributeStatus);
        bounded("formatDouble", i, [&] {
            uint16_t text[2048];
            GlobalizationStatus formatted = 0;
            // The values lie between about -286 and +328 million, and dividing by 7 mostly leaves
            // a long fraction to round.
            formatDouble(handle.get(), (static_cast<double>(random()) - 2e9) / 7.0, text, 2048, &formatted);
            // Many fraction digits in two-unit digits may not fit.
            EXPECT_TRUE(formatted <= 0 || formatted == kStatusBufferOverflowError) << formatted;
        });
    }
}

TEST(FormatFuzzTest, DatePatternsAnswerAPatternOrAStatus)
{
    std::mt19937 random(12192026);
    GlobalizationStatus status = 0;
    LocaleRecord* record = openLocaleRecord("de-DE", &status);
    std::unique_ptr<DateFormatHandle, CloseDate> handle(openDateFormat(kDateStyleLong, kDateStyleLong, record, &status));
    closeLocaleRecord(record);
    // Three of the 60 characters are quotes, so quoted and unclosed stretches come up often. The
    // two loops below add every ASCII letter, whether or not it has a meaning in a pattern.
    std::u16string letters = u"''' -:./";
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        letters.push_back(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        letters.push_back(c);
    const int count = iterations() * 4;
    for (int i = 0; i < count; ++i) {
        // Mostly short patterns, some of 64 KB.
        const size_t length = random() % 16 == 0 ? 65536 : random() % 300;
        std::u16string pattern;
        for (size_t j = 0; j < length; ++j)
            pattern.push_back(letters[random() % letters.size()]);
        bounded("setDatePattern", i, [&] {
            setDatePattern(handle.get(), reinterpret_cast<const uint16_t*>(pattern.data()),
                           static_cast<int32_t>(pattern.size()), &status);
        });
        // A refusal may only be a syntax error or an overflow; any other error status fails the
        // test.
        if (status > 0) {
            EXPECT_TRUE(status == kStatusPatternSyntaxError || status == kStatusBufferOverflowError) << status;
        }
        // Formatting runs even after a refusal, then with the pattern that was last in place. The
        // date is a valid one, so running out of room is the only error accepted.
        bounded("formatDate", i, [&] {
            DateFields fields{2024, 2, 29, 13, 5, 9, 1};
            uint16_t text[1024];
            GlobalizationStatus formatted = 0;
            formatDate(handle.get(), &fields, text, 1024, &formatted);
            EXPECT_TRUE(formatted <= 0 || formatted == kStatusBufferOverflowError) << formatted;
        });
    }
}

}  // namespace format_fuzz_test
