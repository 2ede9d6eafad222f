// Parsing of locale-formatted numbers and currency amounts: digits of any
// national digit set, the locale's separators, signs placed as the negative
// number format says, and for currency amounts the sign and currency layout
// checked against the formatter's currency patterns. Every loop here is
// bounded by the text's length; a failed attempt never rereads the run of
// spaces it skipped, so garbage input costs linear time.
#include "api/globalization/NumberFormatService.h"

#include "api/globalization/ServiceText.h"
#include "vm/values/numbers/NumberParsing.h"

#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace tolvane {

namespace numberparsing_detail {

// One run of consecutive digit characters: zero is the code point of the set's digit 0 and span is
// how many code points from there are folded. The sets lie apart, so a code point falls in at most
// one of them and the order of the table doesn't matter.
struct DigitRange {
    uint32_t zero;
    uint32_t span;
};

// The national digit sets: each folds onto "0".."9" (the 16-wide sets onto
// the characters after "9" too).
constexpr DigitRange kDigitRanges[] = {
    {0x0660, 10}, {0x06F0, 10}, {0x0966, 10}, {0x09E6, 10}, {0x0A66, 10}, {0x0AE6, 10},  {0x0B66, 10}, {0x0C66, 10},
    {0x0CE6, 10}, {0x0D66, 10}, {0x0E50, 10}, {0x0ED0, 10}, {0x17E0, 10}, {0x07C0, 10},  {0x0BE6, 10}, {0x0F20, 16},
    {0x1040, 16}, {0x1090, 16}, {0x1810, 16}, {0x1946, 10}, {0x19D0, 10}, {0x1B50, 10},  {0x1BB0, 10}, {0x1C40, 10},
    {0x1C50, 10}, {0xA620, 10}, {0xA8D0, 10}, {0xA900, 10}, {0xAA50, 10}, {0x104A0, 10},
};

// Every character listed here lies in the basic plane, so one space is one UTF-16 unit, and
// parseCurrencyCore may test single units. The set is wider than the spaces foldForMatch turns
// into 0x20: U+2003, for instance, is skipped around a number but doesn't match a space inside a
// separator.
bool isNumberSpace(uint32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isEmbeddingMark(uint32_t c)
{
    return c >= 0x202A && c <= 0x202D;
}

// The direction marks the platform's locale data places around signs and
// currency symbols (left-to-right, right-to-left and Arabic letter marks).
bool isDirectionMark(uint32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C;
}

// Marks are invisible, so they are dropped from the locale's minus sign and from affixes before
// comparing, and stepped over ahead of a sign in the text. Both sides must use this same set, or a
// sign that looks right would fail to match.
bool isMark(uint32_t c)
{
    return isEmbeddingMark(c) || isDirectionMark(c);
}

// The code point at text[i] and its unit count.
uint32_t codePointAt(const uint16_t* text, int32_t length, int32_t i, int32_t* units)
{
    const uint32_t lead = text[i];
    if (lead >= 0xD800 && lead <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        *units = 2;
        // The pair D801 DCA0 gives 0x10000 + (1 << 10) + 0xA0 = 0x104A0, the zero of the last
        // digit set in the table. An unpaired surrogate fails the test above and is returned as a
        // single unit, so the scan still moves on.
        return 0x10000 + ((lead - 0xD800) << 10) + (text[i + 1] - 0xDC00U);
    }
    *units = 1;
    return lead;
}

// The units of text matched by pattern after folding (-1 when it does not
// match); an empty pattern matches nothing here (callers test for it).
int32_t matchedLength(const uint16_t* text, int32_t length, const uint16_t* pattern, int32_t patternLength, bool exact)
{
    // Matches a prefix only: text left over after the pattern is ignored. The text and the pattern
    // advance separately because folded characters can differ in size, so the result counts units
    // of text and need not equal patternLength.
    int32_t t = 0;
    int32_t p = 0;
    while (p < patternLength) {
        if (t >= length)
            return -1;
        int32_t textUnits = 1;
        int32_t patternUnits = 1;
        // An exact match compares raw units, so both steps stay 1. Otherwise whole code points are
        // read, because folding one half of a surrogate pair would never reach the digit sets
        // above the basic plane.
        uint32_t a = exact ? text[t] : codePointAt(text, length, t, &textUnits);
        uint32_t b = exact ? pattern[p] : codePointAt(pattern, patternLength, p, &patternUnits);
        if (!exact) {
            a = foldForMatch(a);
            b = foldForMatch(b);
        }
        if (a != b)
            return -1;
        t += textUnits;
        p += patternUnits;
    }
    return t;
}

std::u16string withoutMarks(const std::u16string& text)
{
    std::u16string result;
    for (char16_t c : text) {
        if (!isMark(c))
            result.push_back(c);
    }
    return result;
}

// What one parse reads from the handle, fetched once.
struct ParseContext {
    // The digit zero of the formatter. It stays at ASCII '0' when the attribute can't be read, and
    // readDigitWith accepts the ten code points from here in addition to the folded sets.
    uint32_t zero = u'0';
    std::u16string grouping;
    std::u16string decimal;
    std::u16string minus;
    // What the formatter writes for an infinite value ("∞"), read where the
    // digits would start.
    std::u16string infinity;
    // Where the negative sign goes: 0 is parentheses, 1 and 2 put the minus before the number, 3
    // and 4 after it. The default of 1 holds when the attribute can't be read.
    int32_t negativeFormat = 1;
};

std::u16string symbolOf(NumberFormatHandle* handle, int32_t serviceId)
{
    // A private status keeps a symbol that can't be read from failing the whole parse. Such a
    // symbol comes back empty, and an empty symbol never matches in matchSeparator.
    GlobalizationStatus own = 0;
    uint16_t buffer[160];
    const int32_t length = getNumberSymbol(handle, serviceId, buffer, 160, &own);
    std::u16string text;
    // The length counts the terminator, so the loop stops one short of it: a length of 2 copies
    // one unit, and 0 or 1 copies none.
    for (int32_t i = 0; i + 1 < length; ++i)
        text.push_back(static_cast<char16_t>(buffer[i]));
    return text;
}

ParseContext contextOf(NumberFormatHandle* handle)
{
    // Reads the symbols once, so a parse doesn't go back to the handle for each character.
    // Currency formatters have separators of their own; the minus sign and the infinity symbol are
    // stored without marks, the separators as they are.
    ParseContext context;
    GlobalizationStatus own = 0;
    const int32_t zero = getNumberAttribute(handle, kAttrDigitsType, &own);
    // Positive statuses are errors and negative ones only warnings, so a value that came with a
    // warning is still used.
    if (own <= 0 && zero >= 0)
        context.zero = static_cast<uint32_t>(zero);
    const bool currency = handle->kind == kCurrencyFormatterKind;
    context.grouping = symbolOf(handle, currency ? kSymbolCurrencyGroupingSeparator : kSymbolGroupingSeparator);
    context.decimal = symbolOf(handle, currency ? kSymbolCurrencyDecimalSeparator : kSymbolDecimalSeparator);
    context.minus = withoutMarks(symbolOf(handle, kSymbolMinusSign));
    context.infinity = withoutMarks(platformSymbol(handle, kPlatformInfinitySymbol, &own));
    own = 0;
    const int32_t format = getNumberAttribute(handle, kAttrNegativeNumberFormat, &own);
    if (own <= 0 && format >= 0)
        context.negativeFormat = format;
    return context;
}

uint32_t readDigitWith(const ParseContext& context, const uint16_t* text, int32_t remaining, int32_t* consumed)
{
    // Returns the digit as ASCII '0' to '9' with the units it took. For anything else consumed is
    // 0 and the code point itself is returned, so callers must test consumed and not the result.
    int32_t units = 1;
    const uint32_t codePoint = codePointAt(text, remaining, 0, &units);
    const uint32_t folded = foldForMatch(codePoint);
    // The upper bound also rejects the extra characters of the 16-wide sets: U+0F2A folds to 0x3A,
    // just past '9', and is not a digit.
    if (folded >= u'0' && folded <= u'9') {
        *consumed = units;
        return folded;
    }
    if (codePoint >= context.zero && codePoint <= context.zero + 9) {
        *consumed = units;
        return u'0' + (codePoint - context.zero);
    }
    *consumed = 0;
    return codePoint;
}

int32_t matchSeparator(const std::u16string& separator, const uint16_t* text, int32_t remaining)
{
    // matchedLength would report 0 for an empty pattern, which reads as a match. Returning -1
    // makes a missing symbol the same as one that isn't there.
    if (separator.empty())
        return -1;
    return matchedLength(text, remaining, reinterpret_cast<const uint16_t*>(separator.data()),
                         static_cast<int32_t>(separator.size()), false);
}

bool isSpaceAt(const uint16_t* text, int32_t remaining)
{
    // The characters that fold to 0x20 are all single units, which is why callers step over a
    // space by exactly one.
    int32_t units = 1;
    return remaining > 0 && foldForMatch(codePointAt(text, remaining, 0, &units)) == 0x20;
}

// Reads the sign on one side of the number and returns the units used, with *sign set to 1 for
// none, -1 for a parenthesis and -2 for a minus. When no sign is found the result is 0 even if
// marks were stepped over, so the marks stay unread.
int32_t readSignWith(const ParseContext& context, const uint16_t* text, int32_t remaining, int32_t* sign,
                     bool isSuffix)
{
    *sign = 1;
    const bool parentheses = context.negativeFormat == 0;
    if (!isSuffix && (context.negativeFormat == 3 || context.negativeFormat == 4))
        return 0;
    if (isSuffix && (context.negativeFormat == 1 || context.negativeFormat == 2))
        return 0;
    const std::u16string signText = parentheses ? (isSuffix ? u")" : u"(") : context.minus;
    if (signText.empty())
        return 0;
    // The two values make a plain sum decide the sign in attemptAt. A minus on one side gives -2 +
    // 1 = -1, a pair of parentheses gives -1 - 1 = -2, and no sign gives 1 + 1 = 2; only the first
    // two are below zero.
    const int32_t marker = parentheses ? -1 : -2;
    int32_t at = 0;
    while (at < remaining && isMark(text[at]))
        ++at;
    if (!isSuffix) {
        const int32_t matched = matchSeparator(signText, text + at, remaining - at);
        if (matched < 0)
            return 0;
        *sign = marker;
        at += matched;
        // One space between the sign and the number is accepted whichever of the prefix formats is
        // set, so "-5" and "- 5" both read as negative.
        if (isSpaceAt(text + at, remaining - at))
            at += 1;
        return at;
    }
    int32_t matched = matchSeparator(signText, text + at, remaining - at);
    // On the suffix side the space comes before the sign and is taken only if a sign follows it.
    // Otherwise 0 is returned and the space is left for the caller.
    if (matched < 0 && isSpaceAt(text + at, remaining - at)) {
        matched = matchSeparator(signText, text + at + 1, remaining - at - 1);
        if (matched >= 0)
            at += 1;
    }
    if (matched < 0)
        return 0;
    *sign = marker;
    return at + matched;
}

// The outcome of one attempt.
struct Attempt {
    bool ok = false;
    int32_t end = 0;
    // Where the attempt's leading spaces ended.
    int32_t afterSpaces = 0;
    bool negative = false;
    // The infinity symbol stood in place of the digits.
    bool infinite = false;
};

// Tries to read one number that begins exactly at start, and collects its digits as ASCII with '.'
// for the decimal separator, whatever the locale writes. Searching further along the text is left
// to parseNumberCore. In currency mode neither spaces nor signs are read, as parseCurrencyCore
// judges them from the text around the number.
Attempt attemptAt(const ParseContext& context, const uint16_t* text, int32_t length, int32_t start, int32_t mode,
                  std::string* digits)
{
    Attempt attempt;
    digits->clear();
    int32_t p = start;
    if (mode == kParseModeNumber) {
        int32_t units = 1;
        while (p < length && isNumberSpace(codePointAt(text, length, p, &units)))
            p += units;
    }
    // Set before any return, because parseNumberCore uses it to choose the next start after a
    // failed attempt.
    attempt.afterSpaces = p;
    int32_t prefixSign = 1;
    if (mode != kParseModeCurrency)
        p += readSignWith(context, text + p, length - p, &prefixSign, false);

    bool anyDigit = false;
    bool gaveBack = false;
    bool lastWasDigit = false;
    const int32_t infinity = matchSeparator(context.infinity, text + p, length - p);
    if (infinity > 0) {
        p += infinity;
        anyDigit = attempt.infinite = true;
        gaveBack = true;  // no decimal part after it
    }
    while (p < length && !attempt.infinite) {
        int32_t consumed = 0;
        const uint32_t digit = readDigitWith(context, text + p, length - p, &consumed);
        if (consumed > 0) {
            digits->push_back(static_cast<char>(digit));
            p += consumed;
            anyDigit = lastWasDigit = true;
            continue;
        }
        // A grouping separator counts only directly after a digit, so a number can't begin with
        // one. Group sizes aren't checked: with ',' as the separator, "1,2,3" reads as 123.
        const int32_t separator = lastWasDigit ? matchSeparator(context.grouping, text + p, length - p) : -1;
        if (separator <= 0)
            break;
        int32_t next = 0;
        if (p + separator < length)
            readDigitWith(context, text + p + separator, length - p - separator, &next);
        // A separator with no digit behind it isn't part of the number. For "12, 5" the scan ends
        // before the comma, with end at 2 in lenient mode, and gaveBack keeps that same character
        // from being tried as the decimal separator.
        if (next == 0) {
            gaveBack = true;
            break;
        }
        p += separator;
        lastWasDigit = false;
    }
    if (p < length && !gaveBack) {
        // Digits are optional on either side of the decimal separator: ".5" and "5." are both
        // accepted. A lone separator leaves anyDigit false, and the attempt fails further down.
        const int32_t separator = matchSeparator(context.decimal, text + p, length - p);
        if (separator > 0) {
            digits->push_back('.');
            p += separator;
            while (p < length) {
                int32_t consumed = 0;
                const uint32_t digit = readDigitWith(context, text + p, length - p, &consumed);
                if (consumed == 0)
                    break;
                digits->push_back(static_cast<char>(digit));
                p += consumed;
                anyDigit = true;
            }
        }
    }
    int32_t suffixSign = 1;
    if (mode != kParseModeCurrency) {
        const int32_t read = readSignWith(context, text + p, length - p, &suffixSign, true);
        // An opening parenthesis must be closed, so "(5" fails as a whole. The search then moves
        // on and finds a plain 5 one unit later.
        if (prefixSign == -1 && suffixSign != -1)
            return attempt;
        // A closing parenthesis without an opening one isn't a sign. In "5)" the sign is put back
        // to 1 and the parenthesis is left unread, so end is 1 and the value positive.
        if (suffixSign == -1 && prefixSign != -1)
            suffixSign = 1;
        else
            p += read;
    }
    if (mode == kParseModeNumber) {
        int32_t units = 1;
        while (p < length && isNumberSpace(codePointAt(text, length, p, &units)))
            p += units;
    }
    if (!anyDigit)
        return attempt;
    attempt.ok = true;
    attempt.end = p;
    attempt.negative = prefixSign + suffixSign < 0;
    return attempt;
}


int32_t terminatedLength(const uint16_t* text)
{
    // Used when the caller gives no length, so the text must end in a zero unit.
    int32_t length = 0;
    while (text[length] != 0 && length < std::numeric_limits<int32_t>::max())
        ++length;
    return length;
}

}  // namespace numberparsing_detail

using namespace numberparsing_detail;

// Maps the variants of a character that parsing treats as equal onto one ASCII character: spaces,
// minus and plus signs, fullwidth forms and national digits. U+FF15 becomes 0xFF15 - 0xFF01 + 0x21
// = 0x35 and U+0665 becomes 0x0665 - 0x0630 = 0x35, both '5'. Other code points come back
// unchanged.
uint32_t foldForMatch(uint32_t c)
{
    if (c < 0x80)
        return c;
    if (c == 0xA0 || c == 0x202F || c == 0x3000)
        return 0x20;
    if (c == 0x2212 || c == 0xFE63 || c == 0xFF0D)
        return u'-';
    if (c == 0xFB29 || c == 0xFE62 || c == 0xFF0B)
        return u'+';
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFF01 + 0x21;
    for (const DigitRange& range : kDigitRanges) {
        if (c >= range.zero && c < range.zero + range.span)
            return c - (range.zero - 0x30);
    }
    return c;
}

bool matchFolded(const uint16_t* text, int32_t length, const uint16_t* pattern, int32_t patternLength, bool exact)
{
    // The empty pattern is settled before the null checks, so it matches even when text or pattern
    // is null.
    if (patternLength <= 0)
        return true;
    if (!text || !pattern)
        return false;
    return matchedLength(text, length, pattern, patternLength, exact) >= 0;
}

uint32_t readDigit(NumberFormatHandle* handle, const uint16_t* text, int32_t remaining, int32_t* consumed,
                   GlobalizationStatus* status)
{
    // A null consumed is pointed at a local, so the rest can write through it freely. It is set to
    // 0 before any check, and a call that fails reports no units read.
    int32_t own = 0;
    if (!consumed)
        consumed = &own;
    *consumed = 0;
    if (!servicetext::beginStatus(status))
        return 0;
    if (!handle || !text || remaining <= 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    // The symbols are fetched from the handle on every call. Loops over many characters fetch the
    // context once and use readDigitWith instead, as attemptAt does.
    return readDigitWith(contextOf(handle), text, remaining, consumed);
}

int32_t readSignAffix(NumberFormatHandle* handle, const uint16_t* text, int32_t remaining, int32_t* sign,
                      bool isSuffix, GlobalizationStatus* status)
{
    int32_t own = 1;
    if (!sign)
        sign = &own;
    *sign = 1;
    if (!servicetext::beginStatus(status))
        return 0;
    // Unlike in readDigit, a remaining of 0 is valid here: a number may end the text, which simply
    // means there is no sign.
    if (!handle || !text || remaining < 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    return readSignWith(contextOf(handle), text, remaining, sign, isSuffix);
}

// Reduces the text on one side of a number to a short layout of '(', ')', '-', ' ' and '$', where
// '$' stands for the whole run that is none of the others. It works inwards from both ends. The
// suffix " €)" gives ' ' from the left and ')' from the right, then '$' for what is left, so "
// $)".
AffixSymbols symbolizeAffix(const std::u16string& minusSign, const uint16_t* text, int32_t length, bool isPrefix,
                            size_t maxSymbols)
{
    AffixSymbols result;
    const std::u16string minus = withoutMarks(minusSign);
    const auto* minusUnits = reinterpret_cast<const uint16_t*>(minus.data());
    const int32_t minusLength = static_cast<int32_t>(minus.size());
    // The affix without its marks, with each unit's place in the text.
    std::u16string units;
    // Removing the marks shifts positions, so places maps each kept unit back to the original
    // text. The run can then be reported in the caller's own indexes.
    std::basic_string<int32_t> places;
    for (int32_t i = 0; i < length; ++i) {
        if (!isMark(text[i])) {
            units.push_back(static_cast<char16_t>(text[i]));
            places.push_back(i);
        }
    }
    const auto* u = reinterpret_cast<const uint16_t*>(units.data());
    int32_t begin = 0;
    int32_t end = static_cast<int32_t>(units.size());
    auto isSpace = [&](int32_t i) { return foldForMatch(u[i]) == 0x20; };
    auto matchesMinusAt = [&](int32_t i, int32_t limit) {
        // Callers step by minusLength, so the match must cover exactly that many units of text.
        // The test for an empty minus sign keeps the loops from accepting a sign of no length and
        // standing still.
        return minusLength > 0 && matchedLength(u + i, limit - i, minusUnits, minusLength, false) == minusLength;
    };

    std::string leading;
    // Says whether the last thing read was a sign or the edge next to the number; only there does
    // a space belong to the layout. Each space clears it, so a second space in a row stays in the
    // currency run.
    bool recognised = !isPrefix;  // a suffix starts right after the number
    while (begin < end) {
        if (u[begin] == u'(' && leading.find('(') == std::string::npos && begin == 0) {
            leading.push_back('(');
            begin += 1;
            recognised = true;
        } else if (leading.find('-') == std::string::npos && matchesMinusAt(begin, end)) {
            leading.push_back('-');
            begin += minusLength;
            recognised = true;
        } else if (recognised && isSpace(begin)) {
            leading.push_back(' ');
            begin += 1;
            recognised = false;
        } else {
            break;
        }
    }
    std::string trailing;  // in reverse
    recognised = isPrefix;  // a prefix ends right before the number
    while (end > begin) {
        if (u[end - 1] == u')' && trailing.find(')') == std::string::npos &&
            end == static_cast<int32_t>(units.size())) {
            trailing.push_back(')');
            end -= 1;
            recognised = true;
        } else if (u[end - 1] == u'(' && trailing.empty() && end == static_cast<int32_t>(units.size())) {
            trailing.push_back('(');
            end -= 1;
            // The length is compared first, so that the match never starts before begin.
            recognised = true;
        } else if (trailing.find('-') == std::string::npos && end - minusLength >= begin &&
                   matchesMinusAt(end - minusLength, end)) {
            trailing.push_back('-');
            end -= minusLength;
            recognised = true;
        } else if (recognised && isSpace(end - 1)) {
            trailing.push_back(' ');
            end -= 1;
            recognised = false;
        } else {
            break;
        }
    }
    result.symbols = leading;
    if (end > begin) {
        result.symbols.push_back('$');
        // For the prefix "-$" the run covers 1 to 2. The end is one past the place of the last
        // kept unit, so marks inside the run are included and marks at its edges are not.
        result.runStart = places[static_cast<size_t>(begin)];
        result.runEnd = places[static_cast<size_t>(end - 1)] + 1;
    }
    result.symbols.append(trailing.rbegin(), trailing.rend());
    // maxSymbols counts a terminator too: 8 allows seven symbols. A limit of 0 means no limit.
    if (maxSymbols > 0 && result.symbols.size() > maxSymbols - 1)
        result.overflow = true;
    return result;
}

std::string describeAffixes(const AffixSymbols& prefix, const AffixSymbols& suffix)
{
    // The empty string marks a layout that is too long. It can't be confused with a real one,
    // which holds at least the '#' that stands for the number.
    if (prefix.overflow || suffix.overflow || prefix.symbols.size() > 7 || suffix.symbols.size() > 7)
        return std::string();
    return prefix.symbols + "#" + suffix.symbols;
}

double decimalStringToDouble(const char* digits, int32_t length)
{
    double value = 0;
    if (!digits || length <= 0)
        return 0;
    // The text was built by attemptAt, so it holds only ASCII digits and at most one '.', and can
    // be viewed as 8-bit characters. NaN is returned if the conversion refuses it.
    if (!stringToDouble(CodeUnitView(reinterpret_cast<const uint8_t*>(digits), length), &value, true, true))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// Finds the first number at or after *startIndex. On entry *endIndex is the text's length, with -1
// or a null pointer for a terminated text; on success both indexes are set to the range that was
// read. On failure they keep their values, the result is 0 and the status tells why.
double parseNumberCore(NumberFormatHandle* handle, const uint16_t* text, int32_t* startIndex, int32_t* endIndex,
                       int32_t mode, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return 0;
    if (!handle || !text) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    int32_t length = 0;
    if (!endIndex || *endIndex == -1) {
        length = terminatedLength(text);
    } else if (*endIndex <= 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    } else {
        length = *endIndex;
    }
    const int32_t start = startIndex ? *startIndex : 0;
    // Only a terminated text can be empty here, since an explicit length of 0 was refused above.
    // It is tested before the start index so that it reports a parse error and not an illegal
    // argument.
    if (length == 0) {
        raiseStatus(status, kStatusParseError);
        return 0;
    }
    if (start < 0 || start >= length) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    std::string digits;
    try {
        // Each digit or decimal separator takes at least one unit of text, so this much room is
        // enough for any attempt. Attempts only clear the string, and the appends don't have to
        // grow it.
        digits.reserve(static_cast<size_t>(length - start) + 1);
    } catch (const std::bad_alloc&) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return 0;
    }
    const ParseContext context = contextOf(handle);
    int32_t attemptStart = start;
    // In number mode "   x5" is first tried at 0, where the three spaces are skipped and 'x'
    // fails, so the next start is 3. That fails too, and the attempt at 4 reads 5 and sets
    // *startIndex to 4.
    while (attemptStart < length) {
        const Attempt attempt = attemptAt(context, text, length, attemptStart, mode, &digits);
        if (attempt.ok) {
            double value = attempt.infinite
                               ? std::numeric_limits<double>::infinity()
                               : decimalStringToDouble(digits.data(), static_cast<int32_t>(digits.size()));
            if (attempt.negative)
                value = -value;
            // In number mode the range includes the spaces around the number, so a caller can tell
            // whether the whole text was used by comparing it with 0 and the length.
            if (startIndex)
                *startIndex = attemptStart;
            if (endIndex)
                *endIndex = attempt.end;
            return value;
        }
        // Attempts that start inside the spaces just skipped would end the same way.
        attemptStart = attempt.afterSpaces > attemptStart + 1 ? attempt.afterSpaces : attemptStart + 1;
    }
    raiseStatus(status, kStatusParseError);
    return 0;
}

double parseNumberWithMode(NumberFormatHandle* handle, const uint16_t* text, int32_t* startIndex, int32_t* endIndex,
                           int32_t strictFlag, GlobalizationStatus* status)
{
    // Only a flag of exactly 1 selects number mode, which skips the spaces around the number; any
    // other value selects the lenient mode.
    return parseNumberCore(handle, text, startIndex, endIndex, strictFlag == 1 ? kParseModeNumber : kParseModeLenient,
                           status);
}

// Finds the digits first, then describes what stands on either side as a layout such as "-$#" and
// looks that up among the known patterns. The sign comes from the pattern found, not from the
// number parser. The currency text is copied to currency with a terminator.
double parseCurrencyCore(NumberFormatHandle* handle, const uint16_t* text, int32_t length, uint16_t* currency,
                         int32_t capacity, GlobalizationStatus* status)
{
    if (!servicetext::beginStatus(status))
        return 0;
    if (!handle || !text || !currency || length == 0 || length < -1 || capacity <= 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    // Written before the parse starts, so that a failure from here on leaves an empty currency
    // string.
    currency[0] = 0;
    if (length == -1)
        length = terminatedLength(text);
    int32_t begin = 0;
    int32_t end = length;
    while (begin < end && isNumberSpace(text[begin]))
        ++begin;
    while (end > begin && isNumberSpace(text[end - 1]))
        --end;
    if (begin == end) {
        raiseStatus(status, kStatusParseError);
        return 0;
    }
    int32_t numberStart = 0;
    // Never 0 or -1, as the range isn't empty, so parseNumberCore takes it as an explicit length
    // and doesn't look for a terminator that the trimmed text may not have. The indexes it returns
    // count from begin.
    int32_t numberEnd = end - begin;
    GlobalizationStatus parsed = 0;
    double value = parseNumberCore(handle, text + begin, &numberStart, &numberEnd, kParseModeCurrency, &parsed);
    if (parsed > 0) {
        raiseStatus(status, parsed);
        return 0;
    }
    const std::u16string minus = symbolOf(handle, kSymbolMinusSign);
    const AffixSymbols prefix = symbolizeAffix(minus, text + begin, numberStart, true, 8);
    const AffixSymbols suffix =
        symbolizeAffix(minus, text + begin + numberEnd, end - begin - numberEnd, false, 8);
    const std::string layout = describeAffixes(prefix, suffix);
    const AffixPatternRow* row = layout.empty() ? nullptr : findAffixPatternByText(layout);
    if (!row) {
        raiseStatus(status, kStatusParseError);
        return 0;
    }
    const bool negative = row->kind == kAffixNegativeCurrency || row->kind == kAffixNegativeNumber;
    GlobalizationStatus own = 0;
    const int32_t format =
        getNumberAttribute(handle, negative ? kAttrNegativeCurrencyFormat : kAttrPositiveCurrencyFormat, &own);
    // A known layout isn't enough: it must share a mask bit with the pattern set on the formatter
    // for that sign. Otherwise the amount is refused, even though its number could be read.
    const AffixPatternRow* expected =
        own > 0 ? nullptr : findAffixPattern(negative ? kAffixNegativeCurrency : kAffixPositiveCurrency, format);
    if (!expected || (expected->mask & row->mask) == 0) {
        raiseStatus(status, kStatusParseError);
        return 0;
    }
    if (negative)
        value = -value;
    int32_t runStart = -1;
    int32_t runEnd = -1;
    // The affix positions count from the start of their own piece of text, so a prefix run is
    // moved by begin and a suffix run by begin + numberEnd. With no run on either side the
    // currency string is empty.
    if (prefix.runStart >= 0) {
        runStart = begin + prefix.runStart;
        runEnd = begin + prefix.runEnd;
    } else if (suffix.runStart >= 0) {
        runStart = begin + numberEnd + suffix.runStart;
        runEnd = begin + numberEnd + suffix.runEnd;
    }
    const int32_t runLength = runStart >= 0 ? runEnd - runStart : 0;
    // The terminator needs a place of its own: a run of three units fits a capacity of 4, not 3.
    if (capacity <= runLength) {
        raiseStatus(status, kStatusBufferOverflowError);
        return 0;
    }
    for (int32_t i = 0; i < runLength; ++i)
        currency[i] = text[runStart + i];
    currency[runLength] = 0;
    return value;
}

}  // namespace tolvane
