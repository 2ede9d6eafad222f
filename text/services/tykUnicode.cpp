/*
 * Answers questions about single code points from packed range tables and decodes UTF-16. A table
 * word holds the first code point of its range in the low 21 bits and the property fields above
 * them, so one lookup followed by a shift and mask gives the answer. A lookup that finds nothing
 * gives 0, which several functions must replace with a default because 0 is also a real class.
 * Hangul syllable types and alternating letter case are computed from the code point instead of
 * being stored one by one.
 */
#include "text/services/tykUnicode.h"

#include "text/services/tykRangeLookup.h"

namespace tyk {

namespace {
#include "text/services/ucd/Mirror.inc"
#include "text/services/ucd/Properties.inc"

constexpr std::uint32_t kHangulFirst = 0xAC00;
constexpr std::uint32_t kHangulLast = 0xD7A3;

bool isHangulSyllable(std::uint32_t cp) { return cp >= kHangulFirst && cp <= kHangulLast; }
// Holds only for Hangul syllables, so callers test isHangulSyllable first. Syllables come in
// blocks of 28 that start with the one lacking a trailing consonant: U+AC00 gives 0, U+AC01 gives
// 1.
bool hasNoTrailing(std::uint32_t cp) { return (cp - kHangulFirst) % 28 == 0; }

constexpr auto kGeneralCategoryAscii = tykAsciiWords(kGeneralCategory);
constexpr auto kGraphemeScriptAscii = tykAsciiWords(kGraphemeScript);
constexpr auto kLineWordAscii = tykAsciiWords(kLineWord);
constexpr auto kBidiClassAscii = tykAsciiWords(kBidiClass);
constexpr auto kWideAscii = tykAsciiWords(kWide);
constexpr auto kJoiningTypeAscii = tykAsciiWords(kJoiningType);
constexpr auto kWhiteSpaceAscii = tykAsciiWords(kWhiteSpace);
constexpr auto kIgnorablesAscii = tykAsciiWords(kIgnorables);

// Pastes the names together: TYK_LOOKUP(Wide, cp) needs kWide, kWidePages and kWideAscii, so a new
// table needs all three.
#define TYK_LOOKUP(table, cp) tykPagedRangeLookup(k##table, k##table##Pages, k##table##Ascii, cp)

} // namespace

std::uint32_t tykUnicodeRangeLookup(const std::uint32_t* table, std::uint32_t w1, std::uint32_t w2,
                                    std::uint32_t n, std::uint32_t cp)
{
    std::uint32_t lo;
    std::uint32_t hi;
    if (cp < 0x80) {
        lo = 0;
        hi = w1;
    } else if (cp < 0x100) {
        // Starts one entry early, since the last range that begins below 0x80 may reach past it.
        lo = w1 - 1;
        hi = w2;
    } else {
        lo = w2 - 1;
        hi = n;
    }
    while (lo < hi) {
        // The entry after mid closes the range, so the table must have a readable entry at index
        // n. With starts 0, 0x41 and 0x5B, cp 0x50 lands in the second range.
        std::uint32_t mid = (lo + hi) / 2;
        if (cp < (table[mid] & 0x1FFFFF))
            hi = mid;
        else if (cp < (table[mid + 1] & 0x1FFFFF))
            return table[mid];
        else
            lo = mid + 1;
    }
    return 0;
}

std::uint32_t tykGeneralCategory(std::uint32_t cp)
{
    std::uint32_t value = TYK_LOOKUP(GeneralCategory, cp) >> 26;
    // Values 1 and 2 are not categories but runs of alternating case. Under 1 the even code points
    // are uppercase, so 0x100 is tykLu and 0x101 tykLl; under 2 it is the other way round.
    if (value == 1)
        return cp % 2 == 0 ? tykLu : tykLl;
    if (value == 2)
        return cp % 2 == 0 ? tykLl : tykLu;
    return value == 0 ? tykCn : value;
}

bool tykIsNonspacingMark(std::uint32_t cp) { return tykGeneralCategory(cp) == tykMn; }

std::uint32_t tykGraphemeBreakClassAndScript(std::uint32_t cp, std::uint32_t* script)
{
    std::uint32_t word = TYK_LOOKUP(GraphemeScript, cp);
    *script = word ? (word >> 21) & 0x7F : tykScriptCommon;
    std::uint32_t value = word >> 28;
    // The table gives LV for syllables of both kinds; the remainder by 28 tells them apart.
    if (value == tykGbLV && isHangulSyllable(cp) && !hasNoTrailing(cp))
        return tykGbLVT;
    return value;
}

std::uint32_t tykGraphemeBreakClass(std::uint32_t cp)
{
    std::uint32_t script;
    return tykGraphemeBreakClassAndScript(cp, &script);
}

std::uint32_t tykScriptCode(std::uint32_t cp)
{
    std::uint32_t word = TYK_LOOKUP(GraphemeScript, cp);
    return word ? (word >> 21) & 0x7F : tykScriptCommon;
}

std::uint32_t tykLineBreakClass(std::uint32_t cp)
{
    std::uint32_t word = TYK_LOOKUP(LineWord, cp);
    // Without this test a value past 0x10FFFF would come out as class 0, which is tykLbOP.
    if (!word && cp >= 0x110000)
        return tykLbXX;
    std::uint32_t value = word >> 25;
    if (value == tykLbH2 && isHangulSyllable(cp) && !hasNoTrailing(cp))
        return tykLbH3;
    return value;
}

std::uint32_t tykWordBreakClass(std::uint32_t cp)
{
    std::uint32_t word = TYK_LOOKUP(LineWord, cp);
    // Shares its word with the line-break class, which sits from bit 25 up. Class 0 is
    // tykWbExtendNumLet, hence the explicit default.
    return word ? (word >> 21) & 0xF : tykWbOther;
}

std::uint32_t tykBidiClass(std::uint32_t cp)
{
    std::uint32_t word = TYK_LOOKUP(BidiClass, cp);
    return word ? (word >> 21) & 0x7F : tykBidiL;
}

std::uint32_t tykBidiMirror(std::uint32_t cp)
{
    if (cp > 0xFFFF)
        return cp;
    std::uint32_t lo = 0;
    std::uint32_t hi = sizeof kMirrorAdjacent / sizeof kMirrorAdjacent[0];
    while (lo < hi) {
        std::uint32_t mid = (lo + hi) / 2;
        // One entry serves both directions of a neighbouring pair: 0x28 maps to 0x29 and 0x29 back
        // to 0x28.
        std::uint32_t entry = kMirrorAdjacent[mid];
        if (cp == entry)
            return entry + 1;
        if (cp == entry + 1)
            return entry;
        if (cp < entry)
            hi = mid;
        else
            lo = mid + 1;
    }
    lo = 0;
    hi = sizeof kMirrorOther / sizeof kMirrorOther[0];
    while (lo < hi) {
        std::uint32_t mid = (lo + hi) / 2;
        // Here the low half is the sorted key and the high half its mirror, so each direction
        // needs an entry of its own.
        std::uint32_t entry = kMirrorOther[mid] & 0xFFFF;
        if (cp == entry)
            return kMirrorOther[mid] >> 16;
        if (cp < entry)
            hi = mid;
        else
            lo = mid + 1;
    }
    return cp;
}

bool tykIsWide(std::uint32_t cp) { return (TYK_LOOKUP(Wide, cp) >> 21) & 1; }

std::uint32_t tykJoiningType(std::uint32_t cp) { return (TYK_LOOKUP(JoiningType, cp) >> 21) & 0x7F; }

bool tykIsWhiteSpace(std::uint32_t cp) { return (TYK_LOOKUP(WhiteSpace, cp) >> 21) & 1; }

bool tykIsDefaultIgnorable(std::uint32_t cp) { return (TYK_LOOKUP(Ignorables, cp) >> 21) & 1; }

bool tykIsVariationSelector(std::uint32_t cp) { return (TYK_LOOKUP(Ignorables, cp) >> 22) & 1; }

bool tykIsLeadingJamo(std::uint32_t cp) { return cp >= 0x1100 && cp <= 0x1112; }
bool tykIsVowelJamo(std::uint32_t cp) { return cp >= 0x1161 && cp <= 0x1175; }
bool tykIsTrailingJamo(std::uint32_t cp) { return cp >= 0x11A7 && cp <= 0x11C2; }

std::uint32_t tykNextCodePoint(const std::uint16_t* units, std::uint32_t* index, std::uint32_t end)
{
    std::uint32_t i = *index;
    // The index does not move at the end, so a loop has to stop on tykEndOfText.
    if (i >= end)
        return tykEndOfText;
    std::uint32_t unit = units[i];
    if (unit < 0xD800 || unit > 0xDFFF) {
        *index = i + 1;
        return unit;
    }
    if (unit <= 0xDBFF) {
        // 0xD83D 0xDE00 gives 0x3D << 10 | 0x200 = 0xF600, plus 0x10000 = 0x1F600.
        if (i + 1 < end && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            *index = i + 2;
            return ((unit & 0x3FF) << 10 | (units[i + 1] & 0x3FF)) + 0x10000;
        }
        *index = i + 1;
        // An unpaired high surrogate takes up one unit, so the unit after it is decoded in its own
        // right.
        return tykIllFormed;
    }
    // A lone low surrogate: skip it and every low surrogate after it.
    i++;
    while (i < end && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
        i++;
    *index = i;
    return tykIllFormed;
}

} // namespace tyk
