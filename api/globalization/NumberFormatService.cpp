/*
 * Formats numbers and currency amounts through a platform formatter, with settings that a caller
 * may override one by one. A handle owns two formatters of the same locale and style: one receives
 * the settings, the other is left as created and answers what the platform's own value is. Setters
 * store a value with its override bit and then push the settings to the first formatter; getters
 * return the stored value if its bit is set, else the cached platform answer. Negative and
 * positive formats are numbered patterns, expanded to a prefix and suffix on the way in and
 * recognised from them on the way back. Formatting runs on the adjusted formatter, and the digits
 * may then be replaced in the finished text.
 */
#include "api/globalization/NumberFormatService.h"

#include "api/globalization/ServiceText.h"

#include "api/globalization/platform/PlatformNumber.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace tolvane {

using platformnumber::Key;

// In the texts "#" is the number, "$" the currency and "-" the minus sign. The second column is
// the index callers use and the third the kind it belongs to; an index is unique only within a
// kind. Index 0 of kind 3 has three spellings, so "(#)" must stay first: it is the one
// findAffixPattern returns for writing, while "(# )" and "( #)" are there to be recognised when
// read.
const AffixPatternRow AffixPatternTable[kAffixPatternCount] = {
    {"($#)", 0, 1, 1},     {"-$#", 1, 1, 32},    {"$-#", 2, 1, 64},    {"$#-", 3, 1, 4},    {"(#$)", 4, 1, 2},
    {"-#$", 5, 1, 128},    {"#-$", 6, 1, 16},    {"#$-", 7, 1, 8},     {"-# $", 8, 1, 128}, {"-$ #", 9, 1, 32},
    {"# $-", 10, 1, 8},    {"$ #-", 11, 1, 4},   {"$ -#", 12, 1, 64},  {"#- $", 13, 1, 16}, {"($ #)", 14, 1, 1},
    {"(# $)", 15, 1, 2},   {"$#", 0, 2, 256},    {"#$", 1, 2, 512},    {"$ #", 2, 2, 256},  {"# $", 3, 2, 512},
    {"#", 0, 4, 768},      {"(#)", 0, 3, 3},     {"(# )", 0, 3, 3},    {"( #)", 0, 3, 3},   {"-#", 1, 3, 224},
    {"- #", 2, 3, 224},    {"#-", 3, 3, 28},     {"# -", 4, 3, 28},
};

// The text alone decides the row, so no two rows may share a text, whatever their kinds.
const AffixPatternRow* findAffixPatternByText(const std::string& text)
{
    for (const AffixPatternRow& row : AffixPatternTable) {
        if (text == row.text)
            return &row;
    }
    return nullptr;
}

// Null for an index outside its kind's range; applyAffixPattern turns that into
// illegalArgumentError.
const AffixPatternRow* findAffixPattern(int32_t kind, int32_t index)
{
    for (const AffixPatternRow& row : AffixPatternTable) {
        if (row.kind == kind && row.index == index)
            return &row;
    }
    return nullptr;
}

// The answers of a handle's never-changed formatter, each read on first use.
struct NumberFormatDefaults {
    static constexpr size_t kKeys = static_cast<size_t>(platformnumber::kKeyCount);
    // One bit a key in both masks: "read" says the platform was asked, "found" that it answered. A
    // missing answer is thus remembered too and not asked for again.
    uint32_t textsRead = 0;
    uint32_t textsFound = 0;
    std::u16string texts[kKeys];
    uint32_t integersRead = 0;
    uint32_t integersFound = 0;
    int32_t integers[kKeys] = {};
    // platformZero's answer and status.
    bool zeroRead = false;
    // The status is kept beside the answer because a later call must report the same failure or
    // warning as the first one did.
    uint32_t zero = 0;
    GlobalizationStatus zeroStatus = 0;
    // platformPatternIndex's answers and statuses, [0] negative, [1] positive.
    bool patternRead[2] = {};
    int32_t pattern[2] = {};
    GlobalizationStatus patternStatus[2] = {};
};
static_assert(platformnumber::kKeyCount <= 32, "one bit a key");

namespace numberformat_detail {

constexpr char16_t kCurrencySymbolFallback[] = u"\u00A4";
constexpr char16_t kISOCodeFallback[] = u"XXX";
// The formatted texts that fit on the stack (a longer one is formatted again).
constexpr int32_t kStackTextLength = 128;
// An affix expansion that reaches this length is dropped.
constexpr size_t kMaxAffixLength = 191;


// Reads up to the first zero or the end of the array, so a field filled to its last element is
// still read within bounds.
template <size_t N>
std::u16string fieldText(const uint16_t (&field)[N])
{
    std::u16string text;
    for (size_t i = 0; i < N && field[i] != 0; ++i)
        text.push_back(static_cast<char16_t>(field[i]));
    return text;
}

// Keeps the last element for the terminator, so a text longer than N - 1 is cut. The rest of the
// array is zeroed, which leaves no tail of a longer earlier value behind.
template <size_t N>
void storeField(uint16_t (&field)[N], const std::u16string& text)
{
    size_t i = 0;
    for (; i < text.size() && i + 1 < N; ++i)
        field[i] = static_cast<uint16_t>(text[i]);
    for (; i < N; ++i)
        field[i] = 0;
}

bool isCurrency(const NumberFormatHandle* handle)
{
    return handle->kind == kCurrencyFormatterKind;
}

bool overridden(const NumberFormatHandle* handle, uint32_t bit)
{
    return (handle->settings.overrides & bit) != 0;
}

// Ties a symbol's id to its override bit, its platform key and the lengths a caller may set. An
// override of 0 marks a symbol that can be read through platformSymbol but neither set nor fetched
// through setNumberSymbol and getNumberSymbol; its lengths are not used.
struct SymbolRow {
    int32_t serviceId;
    uint32_t override;
    Key key;
    int32_t minLength;
    int32_t maxLength;
};

// A minimum of 0 lets a caller set an empty text, as for the grouping separators. The grouping
// pattern's key names an integer, not a text, so platformSymbol refuses that row and
// platformGroupingPattern builds the value instead.
constexpr SymbolRow kSymbolRows[] = {
    {kSymbolDecimalSeparator, kOverrideDecimalSeparator, Key::DecimalSeparator, 1, 3},
    {kSymbolGroupingSeparator, kOverrideGroupingSeparator, Key::GroupingSeparator, 0, 3},
    {kSymbolMinusSign, kOverrideMinusSign, Key::MinusSign, 1, 3},
    {kSymbolCurrencyISOCode, kOverrideCurrencyISOCode, Key::CurrencyCode, 3, 3},
    {kSymbolCurrencySymbol, kOverrideCurrencySymbol, Key::CurrencySymbol, 0, 127},
    {kSymbolCurrencyDecimalSeparator, kOverrideCurrencyDecimalSeparator, Key::CurrencyDecimalSeparator, 1, 3},
    {kSymbolCurrencyGroupingSeparator, kOverrideCurrencyGroupingSeparator, Key::CurrencyGroupingSeparator, 0, 3},
    {kSymbolGroupingPattern, kOverrideGroupingPattern, Key::GroupingSize, 1, 9},
    {kPlatformZeroSymbol, 0, Key::ZeroSymbol, 0, 0},
    {kPlatformPositivePrefix, 0, Key::PositivePrefix, 0, 0},
    {kPlatformPositiveSuffix, 0, Key::PositiveSuffix, 0, 0},
    {kPlatformNegativePrefix, 0, Key::NegativePrefix, 0, 0},
    {kPlatformNegativeSuffix, 0, Key::NegativeSuffix, 0, 0},
    {kPlatformInfinitySymbol, 0, Key::InfinitySymbol, 0, 0},
};

const SymbolRow* symbolRow(int32_t serviceId)
{
    for (const SymbolRow& row : kSymbolRows) {
        if (row.serviceId == serviceId)
            return &row;
    }
    return nullptr;
}

// The stored field of a symbol settable by script.
std::u16string storedSymbol(const NumberFormatHandle* handle, int32_t serviceId)
{
    const NumberFormatSettings& s = handle->settings;
    switch (serviceId) {
    case kSymbolDecimalSeparator:
        return fieldText(s.decimalSeparator);
    case kSymbolGroupingSeparator:
        return fieldText(s.groupingSeparator);
    case kSymbolMinusSign:
        return fieldText(s.minusSign);
    case kSymbolCurrencyISOCode:
        return fieldText(s.currencyISOCode);
    case kSymbolCurrencySymbol:
        return fieldText(s.currencySymbol);
    case kSymbolCurrencyDecimalSeparator:
        return fieldText(s.currencyDecimalSeparator);
    case kSymbolCurrencyGroupingSeparator:
        return fieldText(s.currencyGroupingSeparator);
    case kSymbolGroupingPattern:
        return fieldText(s.groupingPattern);
    default:
        return std::u16string();
    }
}

void storeSymbol(NumberFormatHandle* handle, int32_t serviceId, const std::u16string& text)
{
    NumberFormatSettings& s = handle->settings;
    switch (serviceId) {
    case kSymbolDecimalSeparator:
        storeField(s.decimalSeparator, text);
        break;
    case kSymbolGroupingSeparator:
        storeField(s.groupingSeparator, text);
        break;
    case kSymbolMinusSign:
        storeField(s.minusSign, text);
        break;
    case kSymbolCurrencyISOCode:
        storeField(s.currencyISOCode, text);
        break;
    case kSymbolCurrencySymbol:
        storeField(s.currencySymbol, text);
        break;
    case kSymbolCurrencyDecimalSeparator:
        storeField(s.currencyDecimalSeparator, text);
        break;
    case kSymbolCurrencyGroupingSeparator:
        storeField(s.currencyGroupingSeparator, text);
        break;
    case kSymbolGroupingPattern:
        storeField(s.groupingPattern, text);
        break;
    default:
        break;
    }
}

// Digits "1"-"9" separated by ";", optionally ending in ";*", or "*" alone.
bool isGroupingPattern(const std::u16string& text)
{
    if (text == u"*")
        return true;
    if (text.empty())
        return false;
    // Digits and semicolons must alternate. "3;2;*" passes at its final "*", which stands where a
    // digit is due; "3;2" passes because it ends on a digit; "3;" fails because a digit is still
    // due, and "3*" because a semicolon is.
    bool expectDigit = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (expectDigit) {
            if (c == u'*' && i > 0 && i + 1 == text.size())
                return true;
            if (c < u'1' || c > u'9')
                return false;
        } else if (c != u';') {
            return false;
        }
        expectDigit = !expectDigit;
    }
    return !expectDigit;
}

// Checks the form, three capital ASCII letters, and not whether such a currency exists.
bool isISOCode(const std::u16string& text)
{
    if (text.size() != 3)
        return false;
    for (char16_t c : text) {
        if (c < u'A' || c > u'Z')
            return false;
    }
    return true;
}


// Merges a platform refusal into the status and also returns it, so callers can leave at the first
// failure.
bool setPlatformText(NumberFormatHandle* handle, Key key, const std::u16string& text, GlobalizationStatus* status)
{
    if (!platformnumber::setText(handle->platform, key, text.data(), static_cast<int32_t>(text.size()))) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return false;
    }
    return true;
}

bool setPlatformInteger(NumberFormatHandle* handle, Key key, int32_t value, GlobalizationStatus* status)
{
    if (!platformnumber::setInteger(handle->platform, key, value)) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return false;
    }
    return true;
}

uint32_t keyBit(Key key)
{
    return 1u << static_cast<uint32_t>(key);
}

// Gives the value from the untouched formatter, asking the platform once per key. A key without an
// answer gives 0 and raises platformAPIFailed on every call, not just the first, so callers must
// look at the status and not at the number.
int32_t defaultInteger(NumberFormatHandle* handle, Key key, GlobalizationStatus* status)
{
    NumberFormatDefaults* answers = handle->answers;
    const uint32_t bit = keyBit(key);
    const auto slot = static_cast<size_t>(key);
    if (!(answers->integersRead & bit)) {
        int32_t value = 0;
        if (platformnumber::getInteger(handle->defaults, key, &value))
            answers->integersFound |= bit;
        answers->integers[slot] = value;
        answers->integersRead |= bit;
    }
    if (!(answers->integersFound & bit))
        raiseStatus(status, kStatusPlatformAPIFailed);
    return answers->integers[slot];
}

// The platform's text of a key, read from the never-changed formatter; null
// when it has none.
const std::u16string* defaultTextOf(NumberFormatHandle* handle, Key key)
{
    // The pointer handed back leads into the handle's cache. It stays good until the handle is
    // closed, because a slot is written only while its read bit is clear.
    NumberFormatDefaults* answers = handle->answers;
    const uint32_t bit = keyBit(key);
    const auto slot = static_cast<size_t>(key);
    if (!(answers->textsRead & bit)) {
        if (platformnumber::getText(handle->defaults, key, &answers->texts[slot]))
            answers->textsFound |= bit;
        else
            answers->texts[slot].clear();
        answers->textsRead |= bit;
    }
    return (answers->textsFound & bit) ? &answers->texts[slot] : nullptr;
}

uint32_t firstCodePoint(const std::u16string& text)
{
    if (text.empty())
        return 0;
    const uint32_t lead = text[0];
    // Joins a surrogate pair: D835 DFCE gives 10000 + (35 << 10) + 3CE = 1D7CE in hexadecimal. A
    // lone surrogate is returned as it stands.
    if (lead >= 0xD800 && lead <= 0xDBFF && text.size() > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        return 0x10000 + ((lead - 0xD800) << 10) + (text[1] - 0xDC00);
    return lead;
}

// The reverse of firstCodePoint: values above FFFF are written as a surrogate pair, so one digit
// may take two units.
void appendCodePoint(std::u16string* text, uint32_t codePoint)
{
    if (codePoint > 0xFFFF) {
        codePoint -= 0x10000;
        text->push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        text->push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    } else {
        text->push_back(static_cast<char16_t>(codePoint));
    }
}

// The platform's zero digit: the zero symbol's first code point, or that of
// 0 formatted by a decimal formatter.
uint32_t readPlatformZero(NumberFormatHandle* handle, GlobalizationStatus* status)
{
    const std::u16string* zero = defaultTextOf(handle, Key::ZeroSymbol);
    if (zero && !zero->empty())
        return firstCodePoint(*zero);
    const LocaleRecord* actual = handle->locales.actual;
    // A separate decimal formatter is opened because the handle's own may be a currency one, whose
    // text for 0 can begin with a currency symbol. It lives only for this one reading.
    PlatformNumberFormatter* decimal =
        platformnumber::open(actual ? actual->platformLocale : nullptr, platformnumber::kStyleDecimal);
    std::u16string formatted;
    const bool ok = decimal && platformnumber::formatInt64(decimal, 0, &formatted) && !formatted.empty();
    platformnumber::close(decimal);
    if (!ok) {
        // The ASCII zero is returned along with the error, so the caller has a usable code point
        // even if it goes on.
        raiseStatus(status, kStatusPlatformAPIFailed);
        return u'0';
    }
    return firstCodePoint(formatted);
}

uint32_t platformZero(NumberFormatHandle* handle, GlobalizationStatus* status)
{
    NumberFormatDefaults* answers = handle->answers;
    if (!answers->zeroRead) {
        // The status collected here belongs to the cache and not to the caller; the merge below
        // reports it on the first call and on later ones alike.
        answers->zero = readPlatformZero(handle, &answers->zeroStatus);
        answers->zeroRead = true;
    }
    raiseStatus(status, answers->zeroStatus);
    return answers->zero;
}

// ---- Effective values: set or default.

int32_t effectiveFractionalDigits(NumberFormatHandle* handle, GlobalizationStatus* status)
{
    if (overridden(handle, kOverrideFractionalDigits))
        return handle->settings.fractionalDigits;
    return defaultInteger(handle, Key::MaxFractionDigits, status);
}

// An attribute read inside another operation: its status is merged.
int32_t effectiveAttribute(NumberFormatHandle* handle, int32_t id, GlobalizationStatus* status)
{
    // getNumberAttribute clears the status it is given on entry. A local one keeps it from wiping
    // out what the surrounding operation has already reported.
    GlobalizationStatus own = 0;
    const int32_t value = getNumberAttribute(handle, id, &own);
    raiseStatus(status, own);
    return value;
}

bool effectiveFlag(NumberFormatHandle* handle, int32_t id, GlobalizationStatus* status)
{
    return effectiveAttribute(handle, id, status) != 0;
}

std::u16string effectiveSymbol(NumberFormatHandle* handle, int32_t serviceId, GlobalizationStatus* status)
{
    const SymbolRow* row = symbolRow(serviceId);
    // An override wins even when its text is empty: a grouping separator set to "" gives "" and
    // not the platform's.
    if (row && row->override && overridden(handle, row->override))
        return storedSymbol(handle, serviceId);
    if (serviceId == kSymbolGroupingPattern)
        return platformGroupingPattern(handle, status);
    GlobalizationStatus own = 0;
    std::u16string value = platformSymbol(handle, serviceId, &own);
    if (own != 0 && (serviceId == kSymbolCurrencySymbol || serviceId == kSymbolCurrencyISOCode)) {
        own = 0;
        value = serviceId == kSymbolCurrencySymbol ? kCurrencySymbolFallback : kISOCodeFallback;
        storeSymbol(handle, serviceId, value);
    }
    raiseStatus(status, own);
    return value;
}

bool defaultText(NumberFormatHandle* handle, Key key, std::u16string* value)
{
    const std::u16string* text = defaultTextOf(handle, key);
    if (text)
        *value = *text;
    return text != nullptr;
}

// Pushes the settings that both kinds of handle share. Apart from the minus sign, values are
// written whether or not they are overridden, with the platform's own value filling in. The status
// is not cleared here, and an error in it ends the work, so the caller must pass one that holds no
// earlier error.
void applyCommonSettings(NumberFormatHandle* handle, GlobalizationStatus* status)
{
    if (!setPlatformInteger(handle, Key::UseGroupingSeparator,
                            effectiveFlag(handle, kAttrUseGrouping, status) ? 1 : 0, status) ||
        *status > 0)
        return;
    if (overridden(handle, kOverrideMinusSign) &&
        !setPlatformText(handle, Key::MinusSign, storedSymbol(handle, kSymbolMinusSign), status))
        return;
    const int32_t fractionalDigits = effectiveFractionalDigits(handle, status);
    if (*status > 0 || !setPlatformInteger(handle, Key::MaxFractionDigits, fractionalDigits, status))
        return;
    // The flag becomes a minimum of 1 or 0 integer digits, the difference between "0.5" and ".5".
    const bool leadingZero = effectiveFlag(handle, kAttrLeadingZero, status);
    if (*status > 0 || !setPlatformInteger(handle, Key::MinIntegerDigits, leadingZero ? 1 : 0, status))
        return;
    // Trailing zeros are a minimum equal to the maximum: with 2 fractional digits 1.5 gives
    // "1.50", and with the flag off the minimum is 0 and it gives "1.5".
    const bool trailingZeros = effectiveFlag(handle, kAttrTrailingZeros, status);
    if (*status > 0 ||
        !setPlatformInteger(handle, Key::MinFractionDigits, trailingZeros ? fractionalDigits : 0, status))
        return;
    const int32_t digitsType = effectiveAttribute(handle, kAttrDigitsType, status);
    if (*status > 0)
        return;
    // The digits type is the code point of the digit zero, and may need two units as text.
    std::u16string zero;
    appendCodePoint(&zero, static_cast<uint32_t>(digitsType));
    if (!setPlatformText(handle, Key::ZeroSymbol, zero, status))
        return;
    const std::u16string pattern = effectiveSymbol(handle, kSymbolGroupingPattern, status);
    if (*status > 0)
        return;
    // Gives 0 for a position past the end or for a character that is no digit, so the pattern "*"
    // yields a primary size of 0.
    auto digitAt = [&](size_t i) -> int32_t {
        return (i < pattern.size() && pattern[i] >= u'0' && pattern[i] <= u'9') ? pattern[i] - u'0' : 0;
    };
    const int32_t primary = digitAt(0);
    // The size for a pattern with a single group, such as "3": a second group so wide that in
    // practice no further separator appears, as in "1234,567". The pattern "3;2;*" gives 3 and 2,
    // and "3;*" gives 3 and -1.
    int32_t secondary = 1024;
    // A "*" repeats the first group. The platform repeats it by itself when
    // the secondary size is unset (-1), as the locales' own patterns leave
    // it; any size given, even the first one again, turns off its fast road
    // for whole numbers (5 times slower) and costs 15% on the others.
    if (pattern.size() >= 3)
        secondary = pattern[2] == u'*' ? -1 : digitAt(2);
    if (!setPlatformInteger(handle, Key::GroupingSize, primary, status))
        return;
    setPlatformInteger(handle, Key::SecondaryGroupingSize, secondary, status);
}

}  // namespace numberformat_detail

using namespace numberformat_detail;

// ---- Platform formatter

PlatformNumberFormatter* createPlatformFormatter(const LocaleRecord* record, int32_t style,
                                                 GlobalizationStatus* status)
{
    // Without a record the platform is given a null locale. The formatter belongs to the caller,
    // who closes it with platformnumber::close.
    PlatformNumberFormatter* formatter =
        platformnumber::open(record ? record->platformLocale : nullptr, style);
    if (!formatter) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return nullptr;
    }
    if (style == platformnumber::kStyleCurrency)
        platformnumber::setDecimal(formatter, Key::RoundingIncrement, 0);
    return formatter;
}

NumberFormatHandle* openNumberFormat(int32_t kind, const LocaleRecord* requested, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return nullptr;
    if (kind != kNumberFormatterKind && kind != kCurrencyFormatterKind) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    // From here on each failure path goes through closeNumberFormat, which must therefore cope
    // with a handle that is only partly filled.
    auto* handle = new (std::nothrow) NumberFormatHandle();
    if (!handle) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    handle->kind = kind;
    handle->answers = new (std::nothrow) NumberFormatDefaults();
    if (!handle->answers) {
        raiseStatus(status, kStatusMemoryAllocationError);
        closeNumberFormat(handle);
        return nullptr;
    }
    // Locales, formatters and settings report through their own statuses, merged one after
    // another, so a warning from resolving the locale survives the later steps.
    GlobalizationStatus resolved = 0;
    if (!resolveServiceLocales(&handle->locales, requested, kNumberFormatService, &resolved)) {
        raiseStatus(status, resolved);
        closeNumberFormat(handle);
        return nullptr;
    }
    raiseStatus(status, resolved);
    const int32_t style = kind == kCurrencyFormatterKind ? platformnumber::kStyleCurrency : platformnumber::kStyleDecimal;
    GlobalizationStatus created = 0;
    handle->platform = createPlatformFormatter(handle->locales.actual, style, &created);
    // The second formatter must have the same locale and style as the first, since its answers
    // stand for what the first would do without overrides. It must not be changed afterwards: the
    // cached answers rely on that.
    if (handle->platform)
        handle->defaults = createPlatformFormatter(handle->locales.actual, style, &created);
    raiseStatus(status, created);
    if (isFailureStatus(status)) {
        closeNumberFormat(handle);
        return nullptr;
    }
    // An error at this step is reported, but the handle is still returned, and the caller must
    // close it.
    GlobalizationStatus applied = 0;
    applyNumberSettings(handle, &applied);
    raiseStatus(status, applied);
    return handle;
}

// Releases what the handle owns: the locale pair, both formatters and the cached answers. Null is
// accepted, and pointers into the cache end here.
void closeNumberFormat(NumberFormatHandle* handle)
{
    if (!handle)
        return;
    closeServiceLocalePair(&handle->locales);
    platformnumber::close(handle->platform);
    platformnumber::close(handle->defaults);
    delete handle->answers;
    delete handle;
}

// ---- Integer attributes

void setNumberAttribute(NumberFormatHandle* handle, int32_t id, int32_t value, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return;
    // Negative values are refused for all attributes before the id is looked at, so the limits
    // below test the upper end only.
    if (!handle || value < 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    if (id == kAttrNegativeNumberFormat || id == kAttrNegativeCurrencyFormat || id == kAttrPositiveCurrencyFormat) {
        // The name tested is that of the resolved locale, not of the requested one, so a request
        // that ended up at "en-IN" is refused as well. The comparison is exact.
        const char* name = handle->locales.actual ? handle->locales.actual->name : "";
        for (const char* restricted : {"or-IN", "en-IN", "ml-IN", "kn-IN", "ur-IN"}) {
            if (std::strcmp(name, restricted) == 0) {
                raiseStatus(status, kStatusUnsupportedError);
                return;
            }
        }
    }
    const NumberFormatSettings before = handle->settings;
    NumberFormatSettings& s = handle->settings;
    // Stores the value and the fact that it was set. The second bit is needed because a cleared
    // flag alone could mean either "off" or "not set".
    auto storeFlag = [&](uint32_t flag, uint32_t override) {
        s.flags = value ? (s.flags | flag) : (s.flags & ~flag);
        s.overrides |= override;
    };
    switch (id) {
    case kAttrFractionalDigits:
        if (value > kMaxFractionalDigits) {
            raiseStatus(status, kStatusInvalidAttrValue);
            return;
        }
        s.fractionalDigits = value;
        s.overrides |= kOverrideFractionalDigits;
        break;
    case kAttrUseGrouping:
        storeFlag(kFlagUseGrouping, kOverrideUseGrouping);
        break;
    case kAttrLeadingZero:
        storeFlag(kFlagLeadingZero, kOverrideLeadingZero);
        break;
    case kAttrTrailingZeros:
        storeFlag(kFlagTrailingZeros, kOverrideTrailingZeros);
        break;
    case kAttrDigitsType:
        // The digit nine lies 9 above the zero, so 10FFF6 is the highest start that stays within
        // Unicode: 10FFF6 + 9 = 10FFFF. Surrogates cannot stand alone as characters, and FFFE and
        // FFFF are noncharacters.
        if (value > 0x10FFF6 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) {
            raiseStatus(status, kStatusInvalidAttrValue);
            return;
        }
        s.digitsType = value;
        s.overrides |= kOverrideDigitsType;
        break;
    case kAttrNegativeNumberFormat:
    case kAttrNegativeCurrencyFormat:
    case kAttrPositiveCurrencyFormat: {
        // The highest index of each kind in AffixPatternTable; a new pattern there needs its limit
        // raised here too.
        const int32_t limit = id == kAttrNegativeNumberFormat ? 4 : (id == kAttrNegativeCurrencyFormat ? 15 : 3);
        if (value > limit) {
            raiseStatus(status, kStatusInvalidAttrValue);
            return;
        }
        if (id == kAttrNegativeNumberFormat) {
            s.negativeNumberFormat = value;
            s.overrides |= kOverrideNegativeNumberFormat;
        } else if (id == kAttrNegativeCurrencyFormat) {
            s.negativeCurrencyFormat = value;
            s.overrides |= kOverrideNegativeCurrencyFormat;
        } else {
            s.positiveCurrencyFormat = value;
            s.overrides |= kOverridePositiveCurrencyFormat;
        }
        break;
    }
    default:
        raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    // The settings are pushed as a whole because they feed one another: the minus sign is part of
    // the affix texts, and the number of fractional digits is also the minimum when trailing zeros
    // are on.
    applyNumberSettings(handle, status);
    if (*status > 0) {
        // The change did not take: the previous settings go back in.
        const GlobalizationStatus failed = *status;
        handle->settings = before;
        applyNumberSettings(handle, status);
        *status = failed;
    }
}

int32_t getNumberAttribute(NumberFormatHandle* handle, int32_t id, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return -1;
    if (!handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return -1;
    }
    // Each case answers from the settings if the override bit is set and from the unchanged
    // formatter otherwise. The status is cleared on entry, so calls made within another operation
    // go through effectiveAttribute.
    const NumberFormatSettings& s = handle->settings;
    switch (id) {
    case kAttrFractionalDigits:
        return effectiveFractionalDigits(handle, status);
    case kAttrUseGrouping:
        if (overridden(handle, kOverrideUseGrouping))
            return (s.flags & kFlagUseGrouping) ? 1 : 0;
        return defaultInteger(handle, Key::UseGroupingSeparator, status) != 0 ? 1 : 0;
    case kAttrDigitsType:
        if (overridden(handle, kOverrideDigitsType))
            return s.digitsType;
        return static_cast<int32_t>(platformZero(handle, status));
    case kAttrLeadingZero:
        if (overridden(handle, kOverrideLeadingZero))
            return (s.flags & kFlagLeadingZero) ? 1 : 0;
        return defaultInteger(handle, Key::MinIntegerDigits, status) != 0 ? 1 : 0;
    case kAttrTrailingZeros: {
        if (overridden(handle, kOverrideTrailingZeros))
            return (s.flags & kFlagTrailingZeros) ? 1 : 0;
        // The platform has no such flag, so it is read from the limits: a minimum and maximum of 2
        // and 2 give 1, while 0 and 3 give 0.
        const int32_t maximum = defaultInteger(handle, Key::MaxFractionDigits, status);
        const int32_t minimum = defaultInteger(handle, Key::MinFractionDigits, status);
        return maximum == minimum ? 1 : 0;
    }
    case kAttrNegativeNumberFormat:
        if (overridden(handle, kOverrideNegativeNumberFormat))
            return s.negativeNumberFormat;
        return platformPatternIndex(handle, false, status);
    case kAttrNegativeCurrencyFormat:
        if (overridden(handle, kOverrideNegativeCurrencyFormat))
            return s.negativeCurrencyFormat;
        // Asks the same question as the negative number format: a handle has one kind, so its
        // negative affixes are either those of a number or those of a currency.
        return platformPatternIndex(handle, false, status);
    case kAttrPositiveCurrencyFormat:
        if (overridden(handle, kOverridePositiveCurrencyFormat))
            return s.positiveCurrencyFormat;
        return platformPatternIndex(handle, true, status);
    default:
        raiseStatus(status, kStatusIllegalArgumentError);
        return -1;
    }
}

// ---- Symbols

int32_t mapSymbolId(int32_t exposedId)
{
    // The exposed id is the position in this list, 0 to 6, so the order is part of the interface.
    // The grouping pattern is absent because it is set and read as a text attribute.
    static constexpr int32_t kServiceIds[] = {kSymbolDecimalSeparator,         kSymbolGroupingSeparator,
                                              kSymbolMinusSign,                kSymbolCurrencyISOCode,
                                              kSymbolCurrencySymbol,           kSymbolCurrencyDecimalSeparator,
                                              kSymbolCurrencyGroupingSeparator};
    if (exposedId < 0 || exposedId >= static_cast<int32_t>(sizeof kServiceIds / sizeof kServiceIds[0]))
        return -1;
    return kServiceIds[exposedId];
}

void setNumberSymbol(NumberFormatHandle* handle, int32_t serviceId, const uint16_t* chars, int32_t length,
                     GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return;
    const SymbolRow* row = symbolRow(serviceId);
    if (!handle || !chars || !row || !row->override) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    std::u16string text;
    // A negative length means the text ends at its zero; with a length given, an earlier zero
    // still ends it.
    for (int32_t i = 0; (length < 0 || i < length) && chars[i] != 0; ++i) {
        // Keeps a text without a near end from being read far: with a maximum of 3, four
        // characters are collected and the length check below refuses them, while a fifth ends the
        // loop here.
        if (i > row->maxLength) {
            raiseStatus(status, kStatusIllegalArgumentError);
            return;
        }
        text.push_back(static_cast<char16_t>(chars[i]));
    }
    const int32_t size = static_cast<int32_t>(text.size());
    bool valid = size >= row->minLength && size <= row->maxLength;
    if (serviceId == kSymbolCurrencyISOCode)
        valid = valid && isISOCode(text);
    if (serviceId == kSymbolGroupingPattern)
        valid = valid && isGroupingPattern(text);
    if (!valid) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    // Copied before the field and its override bit change, since both must go back together if the
    // change cannot be applied.
    const NumberFormatSettings before = handle->settings;
    storeSymbol(handle, serviceId, text);
    handle->settings.overrides |= row->override;
    applyNumberSettings(handle, status);
    if (*status > 0) {
        const GlobalizationStatus failed = *status;
        handle->settings = before;
        applyNumberSettings(handle, status);
        *status = failed;
    }
}

void setNumberSymbolById(NumberFormatHandle* handle, int32_t exposedId, const uint16_t* chars, int32_t length,
                         GlobalizationStatus* status)
{
    const int32_t serviceId = mapSymbolId(exposedId);
    if (serviceId < 0) {
        // The status has not been cleared yet on this path, and beginStatus also tells whether
        // there is one to write to.
        if (servicetext::beginStatus(status))
            raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    setNumberSymbol(handle, serviceId, chars, length, status);
}

void setTextAttributeById(NumberFormatHandle* handle, int32_t textId, const uint16_t* chars, int32_t length,
                          GlobalizationStatus* status)
{
    if (textId != kTextAttrGroupingPattern) {
        if (servicetext::beginStatus(status))
            raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    setNumberSymbol(handle, kSymbolGroupingPattern, chars, length, status);
}

int32_t getNumberSymbol(NumberFormatHandle* handle, int32_t serviceId, uint16_t* buffer, int32_t capacity,
                        GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return 0;
    const SymbolRow* row = symbolRow(serviceId);
    // A null buffer is accepted with capacity 0, which only measures. Symbols without an override
    // bit are refused as unknown ids are.
    if (!handle || (!buffer && capacity != 0) || capacity < 0 || !row || !row->override) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    if (buffer && capacity > 0)
        buffer[0] = 0;
    const std::u16string value = effectiveSymbol(handle, serviceId, status);
    // Errors end the call with the buffer already emptied; a warning lets the value through.
    if (*status > 0)
        return 0;
    return servicetext::deliverUnits(value, buffer, capacity, status);
}

int32_t getNumberSymbolById(NumberFormatHandle* handle, int32_t exposedId, uint16_t* buffer, int32_t capacity,
                            GlobalizationStatus* status)
{
    const int32_t serviceId = mapSymbolId(exposedId);
    if (serviceId < 0) {
        if (servicetext::beginStatus(status))
            raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    return getNumberSymbol(handle, serviceId, buffer, capacity, status);
}

int32_t getTextAttributeById(NumberFormatHandle* handle, int32_t textId, uint16_t* buffer, int32_t capacity,
                             GlobalizationStatus* status)
{
    if (textId != kTextAttrGroupingPattern) {
        if (servicetext::beginStatus(status))
            raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    return getNumberSymbol(handle, kSymbolGroupingPattern, buffer, capacity, status);
}

std::u16string platformGroupingPattern(NumberFormatHandle* handle, GlobalizationStatus* status)
{
    const int32_t primary = defaultInteger(handle, Key::GroupingSize, status);
    const int32_t secondary = defaultInteger(handle, Key::SecondaryGroupingSize, status);
    std::u16string pattern;
    // A pattern has one character for a size, so values are held to 0 to 9.
    auto digit = [](int32_t value) { return static_cast<char16_t>(u'0' + (value > 9 ? 9 : (value < 0 ? 0 : value))); };
    pattern.push_back(digit(primary));
    pattern.push_back(u';');
    // A size of 0 or below means the platform has no separate second group, and it is left out: 3
    // and 0 give "3;*", 3 and 2 give "3;2;*". applyCommonSettings reads these positions back, the
    // second group at index 2.
    if (secondary > 0) {
        pattern.push_back(digit(secondary));
        pattern.push_back(u';');
    }
    pattern.push_back(u'*');
    return pattern;
}

std::u16string platformSymbol(NumberFormatHandle* handle, int32_t serviceId, GlobalizationStatus* status)
{
    const SymbolRow* row = symbolRow(serviceId);
    std::u16string value;
    // Reads the unchanged formatter, so overrides do not show here; effectiveSymbol is the one
    // that takes them into account.
    if (!row || serviceId == kSymbolGroupingPattern || !defaultText(handle, row->key, &value)) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return std::u16string();
    }
    return value;
}

// ---- Applying the settings

void applyNumberSettings(NumberFormatHandle* handle, GlobalizationStatus* status)
{
    // A currency handle rests with the ISO code in place of the symbol. formatNumberCore relies on
    // this state and returns to it after showing the symbol.
    if (isCurrency(handle)) {
        applyCurrencySettings(handle, true, status);
        return;
    }
    // Formats and separators that were not overridden are not written at all, which leaves the
    // platform's own in force.
    if (overridden(handle, kOverrideNegativeNumberFormat)) {
        applyAffixPattern(handle, kAffixNegativeNumber, handle->settings.negativeNumberFormat, false, status);
        if (*status > 0)
            return;
    }
    if (overridden(handle, kOverrideDecimalSeparator) &&
        !setPlatformText(handle, Key::DecimalSeparator, storedSymbol(handle, kSymbolDecimalSeparator), status))
        return;
    if (overridden(handle, kOverrideGroupingSeparator) &&
        !setPlatformText(handle, Key::GroupingSeparator, storedSymbol(handle, kSymbolGroupingSeparator), status))
        return;
    applyCommonSettings(handle, status);
}

void applyCurrencySettings(NumberFormatHandle* handle, bool useIsoCode, GlobalizationStatus* status)
{
    // The affix texts contain the currency itself, so they have to be built again whenever
    // useIsoCode changes, not just when a setting does.
    if (overridden(handle, kOverrideNegativeCurrencyFormat)) {
        applyAffixPattern(handle, kAffixNegativeCurrency, handle->settings.negativeCurrencyFormat, useIsoCode,
                          status);
        if (*status > 0)
            return;
    }
    if (overridden(handle, kOverridePositiveCurrencyFormat)) {
        applyAffixPattern(handle, kAffixPositiveCurrency, handle->settings.positiveCurrencyFormat, useIsoCode,
                          status);
        if (*status > 0)
            return;
    }
    // Written even without an override, because the same platform key holds the ISO code or the
    // symbol by turns and may still contain the other.
    const std::u16string symbol =
        effectiveSymbol(handle, useIsoCode ? kSymbolCurrencyISOCode : kSymbolCurrencySymbol, status);
    if (*status > 0 || !setPlatformText(handle, Key::CurrencySymbol, symbol, status))
        return;
    if (overridden(handle, kOverrideCurrencyDecimalSeparator) &&
        !setPlatformText(handle, Key::CurrencyDecimalSeparator,
                         storedSymbol(handle, kSymbolCurrencyDecimalSeparator), status))
        return;
    if (overridden(handle, kOverrideCurrencyGroupingSeparator) &&
        !setPlatformText(handle, Key::CurrencyGroupingSeparator,
                         storedSymbol(handle, kSymbolCurrencyGroupingSeparator), status))
        return;
    applyCommonSettings(handle, status);
    if (*status > 0)
        return;
    // The same increment is set when the formatter is created, where the result is not looked at;
    // here a refusal is an error.
    if (!platformnumber::setDecimal(handle->platform, Key::RoundingIncrement, 0))
        raiseStatus(status, kStatusPlatformAPIFailed);
}

// Expands one side of a pattern: brackets and spaces are copied, "-" and "$" become the symbols in
// force, set or platform. The text therefore goes stale when one of these symbols changes.
std::u16string buildAffixText(NumberFormatHandle* handle, const std::string& symbols, bool useIsoCode,
                              GlobalizationStatus* status)
{
    std::u16string text;
    for (char symbol : symbols) {
        switch (symbol) {
        case '(':
        case ')':
        case ' ':
            text.push_back(static_cast<char16_t>(symbol));
            break;
        case '-':
            text += effectiveSymbol(handle, kSymbolMinusSign, status);
            break;
        case '$':
            text += effectiveSymbol(handle, useIsoCode ? kSymbolCurrencyISOCode : kSymbolCurrencySymbol, status);
            break;
        default:
            break;
        }
        // Drops the affix without an error. Symbols set by a caller cannot get here, since the
        // longest prefix, "-$ ", comes to 3 + 127 + 1 = 131 units; a long symbol of the platform
        // could.
        if (text.size() >= kMaxAffixLength)
            return std::u16string();
    }
    return text;
}

void applyAffixPattern(NumberFormatHandle* handle, int32_t kind, int32_t index, bool useIsoCode,
                       GlobalizationStatus* status)
{
    const AffixPatternRow* row = findAffixPattern(kind, index);
    if (!row) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return;
    }
    const std::string text(row->text);
    // The "#" splits the row: "-$ #" has the prefix "-$ " and an empty suffix, "(# $)" the prefix
    // "(" and the suffix " $)". Each row contains one, so the search succeeds.
    const size_t number = text.find('#');
    const std::u16string prefix = buildAffixText(handle, text.substr(0, number), useIsoCode, status);
    const std::u16string suffix = buildAffixText(handle, text.substr(number + 1), useIsoCode, status);
    // Both sides are ready before either is written, so a symbol that cannot be read leaves the
    // formatter's affixes alone. An empty side is written as well, to clear what stood there.
    if (*status > 0)
        return;
    const bool positive = kind == kAffixPositiveCurrency;
    if (!setPlatformText(handle, positive ? Key::PositivePrefix : Key::NegativePrefix, prefix, status))
        return;
    setPlatformText(handle, positive ? Key::PositiveSuffix : Key::NegativeSuffix, suffix, status);
}

namespace {

// Works backwards from the platform's affixes to a pattern index. Both sides are reduced to
// pattern symbols and joined around "#": the sides "-$" and "" make "-$#", which is index 1. A
// combination that is not in the table gives -1 and unsupportedError.
int32_t readPlatformPatternIndex(NumberFormatHandle* handle, bool positive, GlobalizationStatus* status)
{
    std::u16string prefix;
    std::u16string suffix;
    std::u16string minus;
    if (!defaultText(handle, positive ? Key::PositivePrefix : Key::NegativePrefix, &prefix) ||
        !defaultText(handle, positive ? Key::PositiveSuffix : Key::NegativeSuffix, &suffix) ||
        !defaultText(handle, Key::MinusSign, &minus)) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return -1;
    }
    // Long affixes are cut before they are reduced, which bounds the work.
    prefix.resize(std::min<size_t>(prefix.size(), 64));
    suffix.resize(std::min<size_t>(suffix.size(), 64));
    const AffixSymbols before = symbolizeAffix(minus, reinterpret_cast<const uint16_t*>(prefix.data()),
                                               static_cast<int32_t>(prefix.size()), true, 8);
    const AffixSymbols after = symbolizeAffix(minus, reinterpret_cast<const uint16_t*>(suffix.data()),
                                              static_cast<int32_t>(suffix.size()), false, 8);
    const AffixPatternRow* row = findAffixPatternByText(before.symbols + "#" + after.symbols);
    if (!row || before.overflow || after.overflow) {
        raiseStatus(status, kStatusUnsupportedError);
        return -1;
    }
    return row->index;
}

}  // namespace

int32_t platformPatternIndex(NumberFormatHandle* handle, bool positive, GlobalizationStatus* status)
{
    // The two sides are cached apart, each with its status, so an unsupported pattern is reported
    // again on later calls without another search.
    NumberFormatDefaults* answers = handle->answers;
    const size_t side = positive ? 1 : 0;
    if (!answers->patternRead[side]) {
        answers->pattern[side] = readPlatformPatternIndex(handle, positive, &answers->patternStatus[side]);
        answers->patternRead[side] = true;
    }
    raiseStatus(status, answers->patternStatus[side]);
    return answers->pattern[side];
}

// ---- Formatting

void substituteDigits(std::u16string* text, uint32_t zero, uint32_t digitsType)
{
    // With the same zero the mapping would change nothing, so the copy is saved.
    if (zero == digitsType)
        return;
    std::u16string result;
    // Room for the worst case, in which one-unit digits become two-unit ones.
    result.reserve(text->size() * 2);
    for (size_t i = 0; i < text->size(); ++i) {
        uint32_t codePoint = (*text)[i];
        size_t units = 1;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < text->size() && (*text)[i + 1] >= 0xDC00 &&
            (*text)[i + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + ((*text)[i + 1] - 0xDC00);
            units = 2;
        }
        // The distance from the old zero carries over: with zeros 30 and 660 in hexadecimal, the
        // digit 37 becomes 667. Separators, signs and letters lie outside the ten digits and are
        // copied with both units of a pair.
        if (codePoint >= zero && codePoint <= zero + 9)
            appendCodePoint(&result, digitsType + (codePoint - zero));
        else
            result.append(*text, i, units);
        i += units - 1;
    }
    text->swap(result);
}

// The shared road of the format functions: bring in the currency symbol if wanted, format, bring
// the ISO code back, replace digits, deliver. It changes the platform formatter for a while, so
// two calls on one handle must not overlap, even though both only format.
int32_t formatNumberCore(NumberFormatHandle* handle, double value, uint16_t* buffer, int32_t capacity, bool isDouble,
                         bool useIsoCode, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return 0;
    if (!handle || (!buffer && capacity != 0) || capacity < 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    if (buffer && capacity > 0)
        buffer[0] = 0;
    const bool switched = isCurrency(handle) && !useIsoCode;
    if (switched) {
        applyCurrencySettings(handle, false, status);
        if (*status > 0)
            return 0;
    }
    // Most texts fit the caller's buffer, or one on the stack when the
    // caller only measures; a longer one is formatted again at its length.
    char16_t small[kStackTextLength];
    // The platform's result counts the characters without the terminator. A result that reaches
    // the capacity means the text was cut, and is taken as the length a second try needs; a
    // negative one is a failure.
    auto formatInto = [&](char16_t* buffer, int32_t capacity) {
        return isDouble ? platformnumber::formatDoubleInto(handle->platform, value, buffer, capacity)
                        : platformnumber::formatInt64Into(handle->platform, static_cast<int64_t>(value), buffer,
                                                          capacity);
    };
    char16_t* first = small;
    int32_t firstCapacity = kStackTextLength;
    if (capacity > kStackTextLength) {
        first = reinterpret_cast<char16_t*>(buffer);
        firstCapacity = capacity;
    }
    std::u16string text;
    std::u16string_view result;
    int32_t length = formatInto(first, firstCapacity);
    bool formatted = length >= 0;
    // Strictly less, because the terminator needs a place too: a text of 128 characters does not
    // fit the stack buffer.
    if (formatted && length < firstCapacity) {
        result = std::u16string_view(first, static_cast<size_t>(length));
    } else if (first != small && capacity > 0) {
        // Whatever the platform cut into the caller's buffer is not a result.
        buffer[0] = 0;
    }
    if (formatted && length >= firstCapacity) {
        // One more than the text for the terminator, which is cut off again below. The second
        // length is checked like the first.
        text.assign(static_cast<size_t>(length) + 1, u'\0');
        length = formatInto(text.data(), length + 1);
        formatted = length >= 0 && static_cast<size_t>(length) < text.size();
        text.resize(formatted ? static_cast<size_t>(length) : 0);
        result = text;
    }
    // Runs before the failure check below, so a number that could not be formatted still leaves
    // the handle in its ISO code state. The separate status starts at 0, as applying stops at an
    // error already present.
    if (switched) {
        GlobalizationStatus restored = 0;
        applyCurrencySettings(handle, true, &restored);
        raiseStatus(status, restored);
    }
    if (!formatted) {
        raiseStatus(status, kStatusPlatformAPIFailed);
        return 0;
    }
    // Covers platform digits that are still in the text after the zero symbol was set. If the
    // platform's zero is not known for certain, the text is left as it is.
    if (overridden(handle, kOverrideDigitsType)) {
        GlobalizationStatus zeroStatus = 0;
        const uint32_t zero = platformZero(handle, &zeroStatus);
        if (zeroStatus == 0) {
            // Digits are replaced in an own string, because the result may grow and the view may
            // lie in the caller's buffer or on the stack.
            if (result.data() != text.data())
                text.assign(result);
            substituteDigits(&text, zero, static_cast<uint32_t>(handle->settings.digitsType));
            result = text;
        }
    }
    if (*status > 0) {
        if (buffer && capacity > 0)
            buffer[0] = 0;
        return 0;
    }
    // Happens only with a capacity above 128 and unreplaced digits. The earlier length check
    // guarantees room for the terminator.
    if (result.data() == reinterpret_cast<const char16_t*>(buffer)) {
        // Formatted in place: only the terminator is missing.
        buffer[result.size()] = 0;
        return static_cast<int32_t>(result.size()) + 1;
    }
    return servicetext::deliverUnits(result, buffer, capacity, status);
}

// The value travels as a double, which holds every 32-bit integer exactly, and is turned back into
// an integer before formatting.
int32_t formatSigned(NumberFormatHandle* handle, int32_t value, uint16_t* buffer, int32_t capacity,
                     GlobalizationStatus* status)
{
    return formatNumberCore(handle, value, buffer, capacity, false, false, status);
}

int32_t formatUnsigned(NumberFormatHandle* handle, uint32_t value, uint16_t* buffer, int32_t capacity,
                       GlobalizationStatus* status)
{
    return formatNumberCore(handle, value, buffer, capacity, false, false, status);
}

int32_t formatDouble(NumberFormatHandle* handle, double value, uint16_t* buffer, int32_t capacity,
                     GlobalizationStatus* status)
{
    return formatNumberCore(handle, value, buffer, capacity, true, false, status);
}

// On a currency handle this is the cheaper call: the ISO code is already in place, so nothing is
// switched. On a number handle it gives the same as formatDouble.
int32_t formatDoubleWithIsoCode(NumberFormatHandle* handle, double value, uint16_t* buffer, int32_t capacity,
                                GlobalizationStatus* status)
{
    return formatNumberCore(handle, value, buffer, capacity, true, true, status);
}

// Needs a handle but not its formatters: the answer comes from the locale pair stored when the
// handle was opened.
LocaleRecord* getNumberFormatLocale(const NumberFormatHandle* handle, int32_t type, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return nullptr;
    if (!handle) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    return getServiceLocale(&handle->locales, type, status);
}

// Independent of any handle; the enumerator belongs to the caller, who releases it with
// closeLocaleEnumerator.
LocaleEnumerator* openNumberFormatEnumerator(GlobalizationStatus* status)
{
    return openLocaleEnumerator(kNumberFormatService, status);
}

}  // namespace tolvane
