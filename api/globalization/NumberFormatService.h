// The number formatting service: a NumberFormatHandle keeps the values that
// script set on a NumberFormatter or CurrencyFormatter (fractional digits,
// grouping, digits type, separators, minus sign, currency symbol and ISO code,
// the negative and positive patterns); every value not set falls back to the
// default of the platform's number formatter for the resolved locale (service
// "numberformat"). After every change the handle pushes its settings into its
// own platform formatter, which formats; the service then replaces digits
// when a digits type was chosen. The service also parses locale-formatted
// numbers and currency amounts itself (NumberParsingService.cpp).
//
// Status and buffer conventions are those of LocaleServices.h; strings are
// UTF-16 units.
#pragma once

#include "api/globalization/LocaleServices.h"

#include <cstdint>
#include <string>

namespace tolvane {

struct PlatformNumberFormatter;
struct NumberFormatDefaults;

inline constexpr int32_t kNumberFormatterKind = 1;
inline constexpr int32_t kCurrencyFormatterKind = 2;

// Override bits: which values script set.
enum NumberOverride : uint32_t {
    kOverrideFractionalDigits = 0x1,
    kOverrideUseGrouping = 0x2,
    kOverrideDigitsType = 0x4,
    kOverrideNegativeNumberFormat = 0x8,
    kOverrideDecimalSeparator = 0x10,
    kOverrideGroupingSeparator = 0x20,
    kOverrideCurrencySymbol = 0x40,
    kOverrideGroupingPattern = 0x80,
    kOverrideCurrencyDecimalSeparator = 0x100,
    kOverrideCurrencyGroupingSeparator = 0x200,
    kOverrideMinusSign = 0x400,
    kOverrideNegativeCurrencyFormat = 0x800,
    kOverridePositiveCurrencyFormat = 0x1000,
    kOverrideLeadingZero = 0x2000,
    kOverrideTrailingZeros = 0x4000,
    kOverrideCurrencyISOCode = 0x8000,
};

// Flag bits (valid only with their override bit).
inline constexpr uint32_t kFlagUseGrouping = 0x1;
inline constexpr uint32_t kFlagLeadingZero = 0x2;
inline constexpr uint32_t kFlagTrailingZeros = 0x4;

// Integer attribute ids.
enum NumberAttributeId : int32_t {
    kAttrFractionalDigits = 0,
    kAttrUseGrouping = 1,
    kAttrDigitsType = 2,
    kAttrLeadingZero = 3,
    kAttrTrailingZeros = 4,
    kAttrNegativeNumberFormat = 5,
    kAttrNegativeCurrencyFormat = 6,
    kAttrPositiveCurrencyFormat = 7,
};

// Service ids of the symbols and the grouping pattern.
enum NumberSymbolId : int32_t {
    kSymbolDecimalSeparator = 0,
    kSymbolGroupingSeparator = 1,
    kSymbolMinusSign = 2,
    kSymbolCurrencySymbol = 7,
    kSymbolCurrencyDecimalSeparator = 11,
    kSymbolCurrencyGroupingSeparator = 12,
    kSymbolGroupingPattern = 17,
    kSymbolCurrencyISOCode = 20,
};

// The exposed id of the grouping pattern among the text attributes.
inline constexpr int32_t kTextAttrGroupingPattern = 1;

// The largest fractionalDigits value the handle keeps (its slot is 16 bits
// wide; larger values are refused rather than wrapped).
inline constexpr int32_t kMaxFractionalDigits = 32767;

// The values script set; plain data, copied whole to restore the settings
// when a change fails.
struct NumberFormatSettings {
    uint32_t flags = 0;
    uint32_t overrides = 0;
    int32_t fractionalDigits = 0;
    int32_t digitsType = 0;
    int32_t negativeNumberFormat = -1;
    int32_t negativeCurrencyFormat = -1;
    int32_t positiveCurrencyFormat = -1;
    uint16_t decimalSeparator[8] = {};
    uint16_t groupingSeparator[8] = {};
    uint16_t currencyDecimalSeparator[8] = {};
    uint16_t currencyGroupingSeparator[8] = {};
    uint16_t currencySymbol[128] = {};
    uint16_t currencyISOCode[8] = {};
    uint16_t minusSign[8] = {};
    uint16_t groupingPattern[64] = {};
};

struct NumberFormatHandle {
    NumberFormatSettings settings;
    ServiceLocalePair locales;
    int32_t kind = 0;
    // The formatter that formats, holding the handle's settings.
    PlatformNumberFormatter* platform = nullptr;
    // A formatter of the same style and locale that is never changed: the
    // source of every default (what a freshly made formatter reports).
    PlatformNumberFormatter* defaults = nullptr;
    // What `defaults` answered, each value asked for once: the locale's data
    // does not change while the handle lives, and every format, parse and
    // getter reads some of these.
    NumberFormatDefaults* answers = nullptr;
};

// ---- The affix pattern table

struct AffixPatternRow {
    const char* text;
    int32_t index;
    int32_t kind;
    uint32_t mask;
};

inline constexpr int32_t kAffixNegativeCurrency = 1;
inline constexpr int32_t kAffixPositiveCurrency = 2;
inline constexpr int32_t kAffixNegativeNumber = 3;
inline constexpr int32_t kAffixPositiveNumber = 4;

inline constexpr int32_t kAffixPatternCount = 28;
extern const AffixPatternRow AffixPatternTable[kAffixPatternCount];

// The first row with the text, or with the kind and index; null when none.
const AffixPatternRow* findAffixPatternByText(const std::string& text);
const AffixPatternRow* findAffixPattern(int32_t kind, int32_t index);

// ---- Operations

NumberFormatHandle* openNumberFormat(int32_t kind, const LocaleRecord* requested, GlobalizationStatus* status);
void closeNumberFormat(NumberFormatHandle* handle);
PlatformNumberFormatter* createPlatformFormatter(const LocaleRecord* record, int32_t style,
                                                 GlobalizationStatus* status);

void setNumberAttribute(NumberFormatHandle* handle, int32_t id, int32_t value, GlobalizationStatus* status);
int32_t getNumberAttribute(NumberFormatHandle* handle, int32_t id, GlobalizationStatus* status);

// The service id of an exposed symbol id; -1 for an unknown one.
int32_t mapSymbolId(int32_t exposedId);
// A negative length means up to the first U+0000.
void setNumberSymbol(NumberFormatHandle* handle, int32_t serviceId, const uint16_t* chars, int32_t length,
                     GlobalizationStatus* status);
void setNumberSymbolById(NumberFormatHandle* handle, int32_t exposedId, const uint16_t* chars, int32_t length,
                         GlobalizationStatus* status);
void setTextAttributeById(NumberFormatHandle* handle, int32_t textId, const uint16_t* chars, int32_t length,
                          GlobalizationStatus* status);
int32_t getNumberSymbol(NumberFormatHandle* handle, int32_t serviceId, uint16_t* buffer, int32_t capacity,
                        GlobalizationStatus* status);
int32_t getNumberSymbolById(NumberFormatHandle* handle, int32_t exposedId, uint16_t* buffer, int32_t capacity,
                            GlobalizationStatus* status);
int32_t getTextAttributeById(NumberFormatHandle* handle, int32_t textId, uint16_t* buffer, int32_t capacity,
                             GlobalizationStatus* status);

// The platform's default grouping pattern ("3;*", "3;2;*").
std::u16string platformGroupingPattern(NumberFormatHandle* handle, GlobalizationStatus* status);
// The platform's default of a symbol (service id) or of a platform-only
// symbol (the zero symbol, the four affixes, the infinity symbol);
// platformAPIFailed when missing.
std::u16string platformSymbol(NumberFormatHandle* handle, int32_t serviceId, GlobalizationStatus* status);
// Service ids of the platform-only symbols read by platformSymbol.
inline constexpr int32_t kPlatformZeroSymbol = 100;
inline constexpr int32_t kPlatformPositivePrefix = 101;
inline constexpr int32_t kPlatformPositiveSuffix = 102;
inline constexpr int32_t kPlatformNegativePrefix = 103;
inline constexpr int32_t kPlatformNegativeSuffix = 104;
inline constexpr int32_t kPlatformInfinitySymbol = 105;

void applyNumberSettings(NumberFormatHandle* handle, GlobalizationStatus* status);
void applyCurrencySettings(NumberFormatHandle* handle, bool useIsoCode, GlobalizationStatus* status);
void applyAffixPattern(NumberFormatHandle* handle, int32_t kind, int32_t index, bool useIsoCode,
                       GlobalizationStatus* status);
// The text of the affix symbols ("(", ")", " ", "-", "$"); empty when it
// would reach 191 characters.
std::u16string buildAffixText(NumberFormatHandle* handle, const std::string& symbols, bool useIsoCode,
                              GlobalizationStatus* status);
// The table index of the platform's default negative (or positive) pattern;
// unsupportedError when its layout is not in the table.
int32_t platformPatternIndex(NumberFormatHandle* handle, bool positive, GlobalizationStatus* status);

// The symbols of one affix: "(" and ")" as first or last character, the
// minus sign as first or last text, " " for a space next to a recognised
// symbol or to the number, and "$" for each other run of characters, whose
// bounds (in units of text) are reported for the first such run. Embedding
// and direction marks are skipped. At most maxSymbols symbols.
struct AffixSymbols {
    std::string symbols;
    int32_t runStart = -1;
    int32_t runEnd = -1;
    bool overflow = false;
};
AffixSymbols symbolizeAffix(const std::u16string& minusSign, const uint16_t* text, int32_t length, bool isPrefix,
                            size_t maxSymbols);

// value is formatted as a 64-bit integer unless isDouble.
int32_t formatNumberCore(NumberFormatHandle* handle, double value, uint16_t* buffer, int32_t capacity, bool isDouble,
                         bool useIsoCode, GlobalizationStatus* status);
int32_t formatSigned(NumberFormatHandle* handle, int32_t value, uint16_t* buffer, int32_t capacity,
                     GlobalizationStatus* status);
int32_t formatUnsigned(NumberFormatHandle* handle, uint32_t value, uint16_t* buffer, int32_t capacity,
                       GlobalizationStatus* status);
int32_t formatDouble(NumberFormatHandle* handle, double value, uint16_t* buffer, int32_t capacity,
                     GlobalizationStatus* status);
int32_t formatDoubleWithIsoCode(NumberFormatHandle* handle, double value, uint16_t* buffer, int32_t capacity,
                                GlobalizationStatus* status);
// Replaces the digits platformZero..platformZero+9 by digitsType plus their
// offset (a supplementary digit as a surrogate pair).
void substituteDigits(std::u16string* text, uint32_t platformZero, uint32_t digitsType);

LocaleRecord* getNumberFormatLocale(const NumberFormatHandle* handle, int32_t type, GlobalizationStatus* status);
LocaleEnumerator* openNumberFormatEnumerator(GlobalizationStatus* status);

// ---- Parsing (NumberParsingService.cpp)

inline constexpr int32_t kParseModeNumber = 0;
inline constexpr int32_t kParseModeLenient = 1;
inline constexpr int32_t kParseModeCurrency = 2;

// Folds a code point for matching (spaces, minus and plus forms, full-width
// ASCII, the national digit sets).
uint32_t foldForMatch(uint32_t codePoint);
// Whether pattern is a prefix of text, code point by code point after
// folding (unit by unit when exact); an empty pattern matches.
bool matchFolded(const uint16_t* text, int32_t length, const uint16_t* pattern, int32_t patternLength, bool exact);
// Reads one digit at text: the ASCII digit and the units consumed, or the
// code point unchanged with 0 consumed.
uint32_t readDigit(NumberFormatHandle* handle, const uint16_t* text, int32_t remaining, int32_t* consumed,
                   GlobalizationStatus* status);
// Reads the sign before (or after) the number: the units consumed; *sign is
// 1, -1 (parentheses) or -2 (minus sign).
int32_t readSignAffix(NumberFormatHandle* handle, const uint16_t* text, int32_t remaining, int32_t* sign,
                      bool isSuffix, GlobalizationStatus* status);
// "prefix symbols#suffix symbols", at most seven symbols a side; empty when
// a side has more.
std::string describeAffixes(const AffixSymbols& prefix, const AffixSymbols& suffix);
// The double of an ASCII decimal text (digits, an optional "." and digits),
// correctly rounded.
double decimalStringToDouble(const char* digits, int32_t length);

// startIndex and endIndex may be null (0 and up to the terminator); an
// endIndex of -1 means up to the terminator.
double parseNumberCore(NumberFormatHandle* handle, const uint16_t* text, int32_t* startIndex, int32_t* endIndex,
                       int32_t mode, GlobalizationStatus* status);
double parseNumberWithMode(NumberFormatHandle* handle, const uint16_t* text, int32_t* startIndex, int32_t* endIndex,
                           int32_t strictFlag, GlobalizationStatus* status);
// length -1: up to the terminator. The currency text found goes to currency.
double parseCurrencyCore(NumberFormatHandle* handle, const uint16_t* text, int32_t length, uint16_t* currency,
                         int32_t capacity, GlobalizationStatus* status);

}  // namespace tolvane
