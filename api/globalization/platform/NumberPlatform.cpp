// The platform number formatter over ICU's unum API.
#include "api/globalization/platform/PlatformNumber.h"

#include "api/globalization/platform/IcuText.h"

#include <unicode/unum.h>

#include <new>

namespace tolvane {

// Wraps one ICU number formatter in a handle and reaches its properties through a table that maps
// each key to an ICU identifier and to the family of ICU calls that identifier belongs to. The
// getters and setters look up the key's row first, choose the ICU call by its kind, and answer
// false for a key of the wrong kind. Formatting goes straight to ICU and uses whatever properties
// were set before on the same handle. Text leaves either through a string that grows to fit or
// through a caller's fixed buffer.
struct PlatformNumberFormatter {
    // Owned by the handle: open stores it only once ICU has made it, and close frees it.
    UNumberFormat* format = nullptr;
};

namespace platformnumber {

namespace {

// Names the ICU enumeration a row's icuId comes from. The enumerations overlap, so the number
// alone is ambiguous: UNUM_DECIMAL_SEPARATOR_SYMBOL and UNUM_POSITIVE_PREFIX are both 0.
enum class Kind { Integer, Decimal, Symbol, Text };

struct KeyRow {
    Key key;
    Kind kind;
    // Held as a plain integer so that one table can serve three ICU enumerations; cast it back
    // only after checking kind.
    int32_t icuId;
};

// One row per property; the comment names the formatter property the key
// stands for.
constexpr KeyRow kKeyTable[] = {
    // kCFNumberFormatterMaxFractionDigits
    {Key::MaxFractionDigits, Kind::Integer, UNUM_MAX_FRACTION_DIGITS},
    // kCFNumberFormatterMinFractionDigits
    {Key::MinFractionDigits, Kind::Integer, UNUM_MIN_FRACTION_DIGITS},
    // kCFNumberFormatterMinIntegerDigits
    {Key::MinIntegerDigits, Kind::Integer, UNUM_MIN_INTEGER_DIGITS},
    // kCFNumberFormatterUseGroupingSeparator
    {Key::UseGroupingSeparator, Kind::Integer, UNUM_GROUPING_USED},
    // kCFNumberFormatterGroupingSize
    {Key::GroupingSize, Kind::Integer, UNUM_GROUPING_SIZE},
    // kCFNumberFormatterSecondaryGroupingSize
    {Key::SecondaryGroupingSize, Kind::Integer, UNUM_SECONDARY_GROUPING_SIZE},
    // kCFNumberFormatterRoundingIncrement
    {Key::RoundingIncrement, Kind::Decimal, UNUM_ROUNDING_INCREMENT},
    // kCFNumberFormatterDecimalSeparator
    {Key::DecimalSeparator, Kind::Symbol, UNUM_DECIMAL_SEPARATOR_SYMBOL},
    // kCFNumberFormatterGroupingSeparator
    {Key::GroupingSeparator, Kind::Symbol, UNUM_GROUPING_SEPARATOR_SYMBOL},
    // kCFNumberFormatterMinusSign
    {Key::MinusSign, Kind::Symbol, UNUM_MINUS_SIGN_SYMBOL},
    // kCFNumberFormatterZeroSymbol
    {Key::ZeroSymbol, Kind::Symbol, UNUM_ZERO_DIGIT_SYMBOL},
    // The infinity symbol: the text written for an infinite value, which the
    // parser reads back (the service sets no value of its own here)
    {Key::InfinitySymbol, Kind::Symbol, UNUM_INFINITY_SYMBOL},
    // kCFNumberFormatterCurrencySymbol
    {Key::CurrencySymbol, Kind::Symbol, UNUM_CURRENCY_SYMBOL},
    // kCFNumberFormatterCurrencyDecimalSeparator
    {Key::CurrencyDecimalSeparator, Kind::Symbol, UNUM_MONETARY_SEPARATOR_SYMBOL},
    // kCFNumberFormatterCurrencyGroupingSeparator
    {Key::CurrencyGroupingSeparator, Kind::Symbol, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL},
    // kCFNumberFormatterPositivePrefix
    {Key::PositivePrefix, Kind::Text, UNUM_POSITIVE_PREFIX},
    // kCFNumberFormatterPositiveSuffix
    {Key::PositiveSuffix, Kind::Text, UNUM_POSITIVE_SUFFIX},
    // kCFNumberFormatterNegativePrefix
    {Key::NegativePrefix, Kind::Text, UNUM_NEGATIVE_PREFIX},
    // kCFNumberFormatterNegativeSuffix
    {Key::NegativeSuffix, Kind::Text, UNUM_NEGATIVE_SUFFIX},
    // kCFNumberFormatterCurrencyCode
    {Key::CurrencyCode, Kind::Text, UNUM_CURRENCY_CODE},
};

const KeyRow* rowFor(Key key)
{
    for (const KeyRow& row : kKeyTable) {
        if (row.key == key)
            return &row;
    }
    // A Key cast from a number outside the enumeration ends here, and the callers turn the null
    // into false.
    return nullptr;
}

// UChar can be configured as another 16-bit type than char16_t, so the cast keeps the callers
// independent of that choice.
const UChar* asIcu(const char16_t* chars)
{
    return reinterpret_cast<const UChar*>(chars);
}


}  // namespace

PlatformNumberFormatter* open(const PlatformLocale* locale, int32_t style)
{
    if (style != kStyleDecimal && style != kStyleCurrency)
        return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(style == kStyleCurrency ? UNUM_CURRENCY : UNUM_DECIMAL, nullptr, 0,
                                      platformlocale::icuId(locale), nullptr, &error);
    // U_FAILURE is false for ICU's warnings, so a locale for which ICU fell back to default data
    // still gets a formatter.
    if (U_FAILURE(error) || !format) {
        if (format)
            unum_close(format);
        return nullptr;
    }
    // The handle owns the ICU formatter only from here on; if the allocation yields null, the
    // formatter has to be closed by hand or it would leak.
    auto* formatter = new (std::nothrow) PlatformNumberFormatter{format};
    if (!formatter)
        unum_close(format);
    return formatter;
}

void close(PlatformNumberFormatter* formatter)
{
    if (!formatter)
        return;
    // The ICU formatter goes first, since its pointer is lost with the handle.
    unum_close(formatter->format);
    delete formatter;
}

bool getInteger(PlatformNumberFormatter* formatter, Key key, int32_t* value)
{
    const KeyRow* row = rowFor(key);
    if (!formatter || !row || !value)
        return false;
    if (row->kind == Kind::Integer) {
        *value = unum_getAttribute(formatter->format, static_cast<UNumberFormatAttribute>(row->icuId));
        // A -1 counts as failure except for SecondaryGroupingSize, where it is passed on as a
        // value. *value has been overwritten in both cases.
        return *value != -1 || key == Key::SecondaryGroupingSize;
    }
    if (row->kind == Kind::Decimal) {
        const double read =
            unum_getDoubleAttribute(formatter->format, static_cast<UNumberFormatAttribute>(row->icuId));
        // A negative reading counts as failure and leaves *value untouched. Otherwise the fraction
        // is cut off: an increment of 2.5 reads as 2, and 0.05 as 0.
        if (read < 0)
            return false;
        *value = static_cast<int32_t>(read);
        return true;
    }
    return false;
}

bool setInteger(PlatformNumberFormatter* formatter, Key key, int32_t value)
{
    const KeyRow* row = rowFor(key);
    if (!formatter || !row)
        return false;
    // An integer is accepted for a decimal property and widened, so 5 is stored as 5.0. The
    // reverse does not hold: setDecimal refuses integer keys.
    if (row->kind == Kind::Decimal)
        return setDecimal(formatter, key, value);
    if (row->kind != Kind::Integer)
        return false;
    // This ICU call has no error argument, so the true below says only that the key was an integer
    // property.
    unum_setAttribute(formatter->format, static_cast<UNumberFormatAttribute>(row->icuId), value);
    return true;
}

bool setDecimal(PlatformNumberFormatter* formatter, Key key, double value)
{
    const KeyRow* row = rowFor(key);
    if (!formatter || !row || row->kind != Kind::Decimal)
        return false;
    unum_setDoubleAttribute(formatter->format, static_cast<UNumberFormatAttribute>(row->icuId), value);
    return true;
}

bool getText(PlatformNumberFormatter* formatter, Key key, std::u16string* value)
{
    const KeyRow* row = rowFor(key);
    if (!formatter || !row || !value)
        return false;
    if (row->kind == Kind::Symbol) {
        // The lambda may run twice, the second time with a larger buffer when the symbol exceeds
        // the first one, so it must do nothing but read.
        return icutext::readUnits(value, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
            return unum_getSymbol(formatter->format, static_cast<UNumberFormatSymbol>(row->icuId), buffer, capacity,
                                  error);
        });
    }
    if (row->kind == Kind::Text) {
        return icutext::readUnits(value, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
            return unum_getTextAttribute(formatter->format, static_cast<UNumberFormatTextAttribute>(row->icuId),
                                         buffer, capacity, error);
        });
    }
    return false;
}

bool setText(PlatformNumberFormatter* formatter, Key key, const char16_t* chars, int32_t length)
{
    const KeyRow* row = rowFor(key);
    // Null chars with length 0 are allowed and set an empty text. A negative length is refused
    // because ICU takes -1 to mean a terminated string, which the caller has not promised.
    if (!formatter || !row || (!chars && length > 0) || length < 0)
        return false;
    // Stands in for null chars, so ICU always receives a valid pointer along with the zero length.
    static const char16_t kEmpty[1] = {u'\0'};
    const UChar* text = asIcu(chars ? chars : kEmpty);
    UErrorCode error = U_ZERO_ERROR;
    if (row->kind == Kind::Symbol)
        unum_setSymbol(formatter->format, static_cast<UNumberFormatSymbol>(row->icuId), text, length, &error);
    else if (row->kind == Kind::Text)
        unum_setTextAttribute(formatter->format, static_cast<UNumberFormatTextAttribute>(row->icuId), text, length,
                              &error);
    else
        return false;
    return U_SUCCESS(error);
}

// Kept apart from formatDouble because a double cannot hold every 64-bit integer: 9007199254740993
// would turn into 9007199254740992.
bool formatInt64(PlatformNumberFormatter* formatter, int64_t value, std::u16string* text)
{
    if (!formatter || !text)
        return false;
    return icutext::readUnits(text, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return unum_formatInt64(formatter->format, value, buffer, capacity, nullptr, error);
    });
}

bool formatDouble(PlatformNumberFormatter* formatter, double value, std::u16string* text)
{
    if (!formatter || !text)
        return false;
    return icutext::readUnits(text, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return unum_formatDouble(formatter->format, value, buffer, capacity, nullptr, error);
    });
}

// A result of capacity or more means the text did not fit: "1,234.5" into 4 units answers 7. A
// null buffer with capacity 0 passes fillUnits' check and just measures, so a caller can ask for
// the length first.
int32_t formatDoubleInto(PlatformNumberFormatter* formatter, double value, char16_t* buffer, int32_t capacity)
{
    if (!formatter)
        return -1;
    return icutext::fillUnits(buffer, capacity, [&](UChar* units, int32_t room, UErrorCode* error) {
        return unum_formatDouble(formatter->format, value, units, room, nullptr, error);
    });
}

int32_t formatInt64Into(PlatformNumberFormatter* formatter, int64_t value, char16_t* buffer, int32_t capacity)
{
    if (!formatter)
        return -1;
    return icutext::fillUnits(buffer, capacity, [&](UChar* units, int32_t room, UErrorCode* error) {
        return unum_formatInt64(formatter->format, value, units, room, nullptr, error);
    });
}

}  // namespace platformnumber

}  // namespace tolvane
