// The platform side of the number formatting service, over ICU: one number
// formatter per handle (decimal or currency style for a locale), read and
// written through property keys that stand for the formatter's integer,
// decimal, symbol and text properties. Every ICU call of the service is in
// NumberPlatform.cpp, which maps each key onto one ICU attribute, symbol or
// text attribute in a single table.
#pragma once

#include "api/globalization/platform/PlatformLocale.h"

#include <cstdint>
#include <string>

namespace tolvane {

struct PlatformNumberFormatter;

namespace platformnumber {

inline constexpr int32_t kStyleDecimal = 1;
inline constexpr int32_t kStyleCurrency = 2;

enum class Key : int32_t {
    // Integer properties.
    MaxFractionDigits,
    MinFractionDigits,
    MinIntegerDigits,
    UseGroupingSeparator,
    GroupingSize,
    SecondaryGroupingSize,
    // Decimal property.
    RoundingIncrement,
    // Symbols.
    DecimalSeparator,
    GroupingSeparator,
    MinusSign,
    ZeroSymbol,
    InfinitySymbol,
    CurrencySymbol,
    CurrencyDecimalSeparator,
    CurrencyGroupingSeparator,
    // Text properties.
    PositivePrefix,
    PositiveSuffix,
    NegativePrefix,
    NegativeSuffix,
    CurrencyCode,
};

// The number of keys (a table of one entry a key is this long).
inline constexpr int32_t kKeyCount = static_cast<int32_t>(Key::CurrencyCode) + 1;

// A formatter of the style for the locale (null: the root); null when ICU
// cannot make one.
PlatformNumberFormatter* open(const PlatformLocale* locale, int32_t style);
void close(PlatformNumberFormatter* formatter);

// False when the key is not an integer (or decimal) property or ICU fails.
bool getInteger(PlatformNumberFormatter* formatter, Key key, int32_t* value);
bool setInteger(PlatformNumberFormatter* formatter, Key key, int32_t value);
bool setDecimal(PlatformNumberFormatter* formatter, Key key, double value);
// False when the key is not a symbol or text property, or ICU fails.
bool getText(PlatformNumberFormatter* formatter, Key key, std::u16string* value);
bool setText(PlatformNumberFormatter* formatter, Key key, const char16_t* chars, int32_t length);

// The formatted text; false when ICU fails.
bool formatInt64(PlatformNumberFormatter* formatter, int64_t value, std::u16string* text);
bool formatDouble(PlatformNumberFormatter* formatter, double value, std::u16string* text);
// The same into a caller's buffer: the length without terminator (which may
// reach or exceed capacity: then nothing usable was written), or -1 when ICU
// fails.
int32_t formatDoubleInto(PlatformNumberFormatter* formatter, double value, char16_t* buffer, int32_t capacity);
int32_t formatInt64Into(PlatformNumberFormatter* formatter, int64_t value, char16_t* buffer, int32_t capacity);

}  // namespace platformnumber

}  // namespace tolvane
