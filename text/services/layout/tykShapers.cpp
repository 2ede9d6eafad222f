// Script handlers, feature predicates, the feature driver and the
// preparation steps of the default, Arabic, Hebrew, Thai and Lao, Khmer and
// Tibetan handlers. Indic clusters are in tykIndic.cpp.

#include <algorithm>
#include <vector>

#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykPositioning.h"
#include "text/services/layout/tykShaping.h"
#include "text/services/tykLocale.h"
#include "text/services/tykUnicode.h"

namespace tyk {

namespace {

constexpr std::uint32_t kGSUB = tykTag('G', 'S', 'U', 'B');
constexpr std::uint32_t kGPOS = tykTag('G', 'P', 'O', 'S');
constexpr std::uint32_t kDFLT = tykTag('D', 'F', 'L', 'T');

constexpr std::uint32_t T(const char (&t)[5]) { return tykTag(t[0], t[1], t[2], t[3]); }

struct ScriptRow {
    std::uint32_t script;
    std::uint32_t tag;
};

// Script code to OpenType script tag; every other code is "DFLT".
constexpr ScriptRow kScriptTags[] = {
    {1, T("arab")},  {2, T("armn")},  {4, T("bng2")},  {5, T("bopo")},  {6, T("brai")},  {9, T("cans")},
    {10, T("cher")}, {13, T("cyrl")}, {14, T("dev2")}, {16, T("ethi")}, {17, T("geor")}, {20, T("grek")},
    {21, T("gjr2")}, {22, T("gur2")}, {23, T("hang")}, {24, T("hani")}, {26, T("hebr")}, {27, T("kana")},
    {28, T("kana")}, {30, T("kana")}, {32, T("khmr")}, {33, T("knd2")}, {34, T("lao ")}, {35, T("latn")},
    {38, T("mlm2")}, {39, T("mong")}, {40, T("mymr")}, {42, T("ogam")}, {43, T("ory2")}, {47, T("runr")},
    {49, T("sinh")}, {51, T("syrc")}, {55, T("tml2")}, {56, T("tel2")}, {59, T("thaa")}, {60, T("thai")},
    {61, T("tibt")},
};

constexpr std::uint32_t kOlderTags[][2] = {
    {T("dev2"), T("deva")}, {T("bng2"), T("beng")}, {T("gjr2"), T("gujr")}, {T("gur2"), T("guru")},
    {T("knd2"), T("knda")}, {T("mlm2"), T("mlym")}, {T("ory2"), T("orya")}, {T("tel2"), T("telu")},
    {T("tml2"), T("taml")},
};


bool everyMatched(const tykGlyphBuffer* b, const std::uint32_t* p, std::uint32_t n, bool (*test)(const tykGlyphBuffer*, std::uint32_t))
{
    for (std::uint32_t i = 0; i < n; i++)
        if (!test(b, p[i]))
            return false;
    return true;
}

template <typename Test>
bool everyInSpan(const tykGlyphBuffer* b, const std::uint32_t* p, std::uint32_t n, Test test)
{
    for (std::uint32_t i = p[0]; i <= p[n - 1] && i < b->count; i++)
        if (!test(i))
            return false;
    return true;
}

template <typename Test>
bool everyInner(const tykGlyphBuffer* b, const std::uint32_t* p, std::uint32_t n, Test test)
{
    for (std::uint32_t i = p[0] + 1; i <= p[n - 1] && i <= b->count; i++)
        if (!test(i))
            return false;
    return true;
}

template <typename Test>
bool everyForm(const tykGlyphBuffer* b, const std::uint32_t* p, std::uint32_t n, Test test)
{
    for (std::uint32_t i = 0; i < n; i++)
        if (!test(tykGlyphShapingForm(b, p[i])))
            return false;
    return true;
}

} // namespace

bool tykIsLineSeparator(std::uint32_t c)
{
    return c == 0x0D || c == 0x0A || c == 0x85 || c == 0x09 || c == 0x2028 || c == 0x2029;
}

std::uint32_t tykClusterEnd(const tykGlyphBuffer* b, std::uint32_t i, std::uint32_t end)
{
    std::uint32_t k = i + 1;
    while (k < end && !tykGlyphClusterStart(b, k))
        k++;
    return k;
}

bool tykSpaceLineSeparator(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    if (!tykIsLineSeparator(tykGlyphCode(b, first)))
        return false;
    for (std::uint32_t k = first; k < end; k++) {
        tykGlyphSetCode(b, k, 0x20);
        if (k > first)
            tykGlyphSetZeroAdvance(b, k, 1);
    }
    return true;
}

std::uint32_t tykExpandCharacters(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end,
                                  std::uint32_t (*split)(std::uint32_t codePoint, std::uint32_t* parts))
{
    if (!b || b->status != 0)
        return end;
    end = std::min(end, b->count);
    for (std::uint32_t i = first; i < end && b->status == 0; i++) {
        std::uint32_t parts[3];
        std::uint32_t n = tykGlyphKind(b, i) == tykGlyphCharacter ? split(tykGlyphCode(b, i), parts) : 0;
        if (n == 0)
            continue;
        tykGlyphBufferExpand(b, i, parts, n);
        if (b->status != 0)
            break;
        end += n - 1;
        i += n - 1;
    }
    return end;
}

std::uint32_t tykScriptHandler(std::uint32_t script)
{
    switch (script) {
    case 1: return tykHandlerArabic;
    case 26: return tykHandlerHebrew;
    case 4: case 14: case 21: case 22: case 33: case 38: case 43: case 49: case 55: case 56: return tykHandlerIndic;
    case 32: return tykHandlerKhmer;
    case 34: case 60: return tykHandlerThai;
    case 61: return tykHandlerTibetan;
    default: return tykHandlerDefault;
    }
}

std::uint32_t tykScriptTag(std::uint32_t script)
{
    for (const ScriptRow& row : kScriptTags)
        if (row.script == script)
            return row.tag;
    return kDFLT;
}

std::uint32_t tykOlderIndicTag(std::uint32_t tag)
{
    for (const auto& row : kOlderTags)
        if (row[0] == tag)
            return row[1];
    return tag;
}

bool tykPredicateHolds(tykPredicate predicate, const tykGlyphBuffer* b, const std::uint32_t* p, std::uint32_t n)
{
    if (n == 0)
        return true;
    auto ligature = [&](std::uint32_t level) {
        return everyInner(b, p, n, [&](std::uint32_t i) { return tykGlyphLigatureLevel(b, i) >= level; });
    };
    auto span = [&](auto test) { return everyInSpan(b, p, n, test); };
    switch (predicate) {
    case tykPredNone: return true;
    case tykPredVertical: return span([&](std::uint32_t i) { return tykGlyphRotation(b, i) == 1; });
    case tykPredIsolated: return everyForm(b, p, n, [](std::uint32_t f) { return f == 0; });
    case tykPredInitial: return everyForm(b, p, n, [](std::uint32_t f) { return f == 1; });
    case tykPredMedial: return everyForm(b, p, n, [](std::uint32_t f) { return f == 2; });
    case tykPredFinal: return everyForm(b, p, n, [](std::uint32_t f) { return f == 3; });
    case tykPredLining: return span([&](std::uint32_t i) { return tykGlyphDigitCase(b, i) == 1; });
    case tykPredOldStyle: return span([&](std::uint32_t i) { return tykGlyphDigitCase(b, i) == 2; });
    case tykPredProportional: return span([&](std::uint32_t i) { return tykGlyphDigitWidth(b, i) == 1; });
    case tykPredTabular: return span([&](std::uint32_t i) { return tykGlyphDigitWidth(b, i) == 2; });
    case tykPredSlashedZero: return span([&](std::uint32_t i) { return tykGlyphSlashedZero(b, i) == 1; });
    case tykPredTitle: return span([&](std::uint32_t i) { return tykGlyphCaseMark(b, i) == 1; });
    case tykPredCase:
        return span([&](std::uint32_t i) { return tykGlyphCaseMark(b, i) == 1 || tykGlyphCaseMark(b, i) == 2; });
    case tykPredSmallCaps: return span([&](std::uint32_t i) { return tykGlyphCaseMark(b, i) == 3; });
    case tykPredLigature1: return ligature(1);
    case tykPredLigature2: return ligature(2);
    case tykPredLigature3: return ligature(3);
    case tykPredLigature4: return ligature(4);
    case tykPredKerning:
        return everyInner(b, p, n, [&](std::uint32_t i) { return tykGlyphKerning(b, i) == 1; });
    case tykPredAkhand:
        return everyForm(b, p, n, [](std::uint32_t f) { return (f & 7) == 1 || (f & 7) == 2; }) && ligature(2);
    case tykPredReph: return everyForm(b, p, n, [](std::uint32_t f) { return (f & 0x17) == 0x11; });
    case tykPredJoined: return ligature(2);
    case tykPredPreBase: return everyForm(b, p, n, [](std::uint32_t f) { return (f & 0xC7) == 0xC1; });
    case tykPredBelowNew:
        return everyForm(b, p, n, [](std::uint32_t f) { return (f & 0xC7) == 0x41 || (f & 0x37) == 0x35; });
    case tykPredBelowOld: return ligature(2);
    case tykPredAbove: return everyForm(b, p, n, [](std::uint32_t f) { return (f & 0x37) == 0x24; });
    case tykPredPost:
        return everyForm(b, p, n, [](std::uint32_t f) { return (f & 0xC7) == 0x81 || (f & 0x37) == 0x14; });
    case tykPredHalf: return ligature(1);
    case tykPredWordInitial:
        return everyMatched(b, p, n, [](const tykGlyphBuffer* g, std::uint32_t i) {
            return tykGlyphWordBoundary(g, i) != 0;
        });
    }
    return false;
}

int tykFeatureFilter(void* record, tykGlyphBuffer* b, const std::uint32_t* positions, std::uint32_t count,
                     const std::uint32_t* featureEntries, std::uint32_t runLength)
{
    auto* filter = static_cast<tykFeatureFilterRecord*>(record);
    for (std::uint32_t i = 0; i < count; i++) {
        std::uint32_t kind = positions[i] < b->count ? tykGlyphKind(b, positions[i]) : tykGlyphFixedSpace;
        if (kind == tykGlyphFixedSpace || (kind == tykGlyphSkipped && filter->substituting))
            return 0;
    }
    for (std::uint32_t e = 0; e < runLength; e++) {
        tykPredicate predicate = filter->predicates ? filter->predicates[featureEntries[e]] : tykPredNone;
        if (predicate == tykPredNone || tykPredicateHolds(predicate, b, positions, count))
            return 1;
    }
    return 0;
}

std::uint32_t tykRunFeatureFlags(const tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    std::uint32_t flags = tykRunNoCase | tykRunNoDigitCase | tykRunNoDigitWidth | tykRunNoSlashedZero | tykRunNoKerning;
    end = std::min(end, b->count);
    for (std::uint32_t i = first; i < end; i++) {
        if (tykGlyphCaseMark(b, i))
            flags &= ~tykRunNoCase;
        if (tykGlyphDigitCase(b, i))
            flags &= ~tykRunNoDigitCase;
        if (tykGlyphDigitWidth(b, i))
            flags &= ~tykRunNoDigitWidth;
        if (tykGlyphSlashedZero(b, i))
            flags &= ~tykRunNoSlashedZero;
    }
    for (std::uint32_t i = first; i <= end && i <= b->count; i++)
        if (tykGlyphKerning(b, i) != 0)
            flags &= ~tykRunNoKerning;
    return flags;
}

namespace {

void addDigitGroups(std::uint32_t runFlags, tykFeatureList* gsub)
{
    if (!(runFlags & tykRunNoDigitCase)) {
        gsub->add(T("lnum"), tykPredLining);
        gsub->add(T("onum"), tykPredOldStyle);
    }
    if (!(runFlags & tykRunNoDigitWidth)) {
        gsub->add(T("pnum"), tykPredProportional);
        gsub->add(T("tnum"), tykPredTabular);
    }
    if (!(runFlags & tykRunNoSlashedZero))
        gsub->add(T("zero"), tykPredSlashedZero);
}

void addLigatures(tykFeatureList* gsub)
{
    gsub->add(T("rlig"), tykPredLigature1);
    gsub->add(T("liga"), tykPredLigature2);
    gsub->add(T("clig"), tykPredLigature2);
    gsub->add(T("dlig"), tykPredLigature3);
    gsub->add(T("hlig"), tykPredLigature4);
}

} // namespace

void tykDefaultFeatures(std::uint32_t runFlags, tykFeatureList* gsub, tykFeatureList* gpos)
{
    gsub->count = gpos->count = 0;
    gsub->add(T("ccmp"), tykPredNone);
    gsub->add(T("locl"), tykPredNone);
    gsub->add(T("vert"), tykPredVertical);
    addDigitGroups(runFlags, gsub);
    if (!(runFlags & tykRunNoCase)) {
        gsub->add(T("titl"), tykPredTitle);
        gsub->add(T("case"), tykPredCase);
        gsub->add(T("c2sc"), tykPredSmallCaps);
    }
    addLigatures(gsub);
    if (!(runFlags & tykRunNoCase))
        gpos->add(T("cpsp"), tykPredCase);
    gpos->add(T("mark"), tykPredNone);
    gpos->add(T("mkmk"), tykPredNone);
    if (!(runFlags & tykRunNoKerning))
        gpos->add(T("kern"), tykPredKerning);
}

void tykArabicFeatures(std::uint32_t runFlags, tykFeatureList* gsub, tykFeatureList* gpos)
{
    gsub->count = gpos->count = 0;
    gsub->add(T("ccmp"), tykPredNone);
    gsub->add(T("locl"), tykPredNone);
    gsub->add(T("vert"), tykPredVertical);
    gsub->add(T("init"), tykPredInitial);
    gsub->add(T("medi"), tykPredMedial);
    gsub->add(T("fina"), tykPredFinal);
    gsub->add(T("isol"), tykPredIsolated);
    addDigitGroups(runFlags, gsub);
    addLigatures(gsub);
    gsub->add(T("calt"), tykPredNone);
    gsub->add(T("cswh"), tykPredNone);
    gsub->add(T("mset"), tykPredNone);
    gpos->add(T("curs"), tykPredNone);
    gpos->add(T("mark"), tykPredNone);
    gpos->add(T("mkmk"), tykPredNone);
    gpos->add(T("kern"), tykPredKerning);
}

void tykTibetanFeatures(tykFeatureList* gsub, tykFeatureList* gpos)
{
    gsub->count = gpos->count = 0;
    gsub->add(T("ccmp"), tykPredNone);
    gsub->add(T("locl"), tykPredNone);
    gsub->add(T("blws"), tykPredNone);
    gsub->add(T("abvs"), tykPredNone);
    gpos->add(T("blwm"), tykPredNone);
    gpos->add(T("abvm"), tykPredNone);
    gpos->add(T("kern"), tykPredKerning);
}

std::uint32_t tykShapeFeatures(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, std::int32_t deviceFlag,
                               const std::uint32_t* gsubTags, const tykPredicate* gsubPredicates,
                               std::uint32_t gsubCount, const std::uint32_t* gposTags,
                               const tykPredicate* gposPredicates, std::uint32_t gposCount, std::uint32_t runFlags)
{
    if (!b || b->status != 0 || first >= end)
        return end;
    tykFont* font = tykGlyphFont(b, first);
    if (!font)
        return end;
    std::uint32_t script = tykScriptTag(tykGlyphScript(b, first));
    std::uint32_t language = tykLocaleLanguageTag(tykGlyphLocale(b, first));
    if (tykFontHasGSUB(font)) {
        tykFeatureFilterRecord filter{{tykFeatureFilter}, 1, gsubPredicates};
        end = tykFontApplyLookups(font, kGSUB, script, language, gsubTags, gsubCount, b, first, end, first, end,
                                  &filter);
    }
    tykDefaultPositions(b, first, end, font, deviceFlag);
    if (b->status != 0)
        return end;
    if (!(runFlags & tykRunNoKerning) && tykFontHasKern(font)) {
        const std::uint32_t kern = T("kern");
        if (!tykFontCollectLookups(font, &b->status, kGPOS, script, language, &kern, 1))
            tykKernTableFallback(b, first, end, font);
    }
    if (tykFontHasGPOS(font)) {
        tykFeatureFilterRecord filter{{tykFeatureFilter}, 0, gposPredicates};
        tykFontApplyLookups(font, kGPOS, script, language, gposTags, gposCount, b, first, end, first, end, &filter);
    }
    return end;
}

// ---- preparation

void tykHideControl(tykGlyphBuffer* b, std::uint32_t i)
{
    tykGlyphSetInvisible(b, i, 1);
    tykGlyphSetZeroAdvance(b, i, 1);
}

std::uint32_t tykPrepareGeneric(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, std::uint32_t zwjLevel,
                                std::uint32_t zwnjLevel)
{
    if (!b || b->status != 0)
        return end;
    end = std::min(end, b->count);
    for (std::uint32_t i = first; i < end && b->status == 0;) {
        std::uint32_t stop = tykClusterEnd(b, i, end);
        if (tykGlyphKind(b, i) != tykGlyphCharacter) {
            i = stop;
            continue;
        }
        if (tykSpaceLineSeparator(b, i, stop)) {
            i = stop;
            continue;
        }
        for (std::uint32_t k = i; k < stop && b->status == 0;) {
            std::uint32_t c = tykGlyphCode(b, k);
            if (tykGlyphKind(b, k) == tykGlyphCharacter && (c < 0x20 || tykIsDefaultIgnorable(c))) {
                tykHideControl(b, k);
                std::uint32_t after = k + 1;  // the boundary after the control
                if (k > 0 && tykGlyphLevel(b, k) == tykGlyphLevel(b, k - 1) && tykGlyphBreakClass(b, k) == 1 &&
                    tykGlyphKind(b, k - 1) <= tykGlyphFixedSpace) {
                    tykGlyphBufferLigateRange(b, k - 1, k + 1, tykGlyphCode(b, k - 1));
                    if (b->status != 0)
                        break;
                    stop--;
                    end--;
                    after = k;
                } else {
                    tykGlyphSetCode(b, k, 0x20);
                    k++;
                }
                if (c == 0x200D)
                    tykGlyphSetLigatureLevel(b, after, zwjLevel);
                else if (c == 0x200C)
                    tykGlyphSetLigatureLevel(b, after, zwnjLevel);
                continue;
            }
            if (tykGlyphLevel(b, k) & 1)
                tykGlyphSetCode(b, k, tykBidiMirror(c));
            k++;
        }
        i = stop;
    }
    return end;
}

void tykMarkZeroAdvance(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    end = std::min(end, b->count);
    for (std::uint32_t i = first; i < end; i++)
        if (tykGlyphKind(b, i) == tykGlyphCharacter)
            tykGlyphSetZeroAdvance(b, i, tykIsNonspacingMark(tykGlyphCode(b, i)) ? 1 : 0);
}

void tykArabicJoiningForms(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    if (!b || b->status != 0)
        return;
    end = std::min(end, b->count);
    // The previous non-transparent character: its index, joining type and
    // whether it joins the one before it.
    std::int64_t previous = -1;
    std::uint32_t previousType = 0;
    bool previousJoinsBefore = false;
    for (std::uint32_t i = first; i <= end; i++) {
        std::uint32_t type = 0;  // the end and object glyphs do not join
        if (i < end && tykGlyphKind(b, i) == tykGlyphCharacter) {
            type = tykJoiningType(tykGlyphCode(b, i));
            if (type == 2) {
                tykGlyphSetShapingForm(b, i, 4);
                continue;
            }
        }
        bool joins = (type == 1 || type == 3 || type == 5) &&
                     (previous >= 0 && (previousType == 1 || previousType == 3 || previousType == 4));
        if (previous >= 0) {
            std::uint32_t form = previousJoinsBefore ? (joins ? 2 : 3) : (joins ? 1 : 0);
            tykGlyphSetShapingForm(b, std::uint32_t(previous), form);
        }
        if (i == end)
            break;
        previous = i;
        previousType = type;
        previousJoinsBefore = joins;
    }
}

// ---- Thai and Lao

std::uint32_t tykThaiPrepare(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    if (!b || b->status != 0)
        return end;
    end = std::min(end, b->count);
    for (std::uint32_t i = first; i < end && b->status == 0; i++) {
        std::uint32_t c = tykGlyphCode(b, i);
        if (tykGlyphKind(b, i) != tykGlyphCharacter || (c != 0x0E33 && c != 0x0EB3))
            continue;
        std::uint32_t base = c - 0x33;  // 0x0E00 (Thai) or 0x0E80 (Lao)
        const std::uint32_t codes[2] = {base + 0x4D, base + 0x32};
        tykGlyphBufferExpand(b, i, codes, 2);
        if (b->status != 0)
            break;
        end++;
        // The nikhahit goes before the tone marks that precede the vowel.
        std::uint32_t target = i;
        while (target > first && tykGlyphKind(b, target - 1) == tykGlyphCharacter &&
               tykGlyphCode(b, target - 1) >= base + 0x48 && tykGlyphCode(b, target - 1) <= base + 0x4B)
            target--;
        if (target < i)
            tykGlyphBufferMove(b, i, i + 1, target);
        i++;
    }
    for (std::uint32_t i = first; i < end; i++) {
        std::uint32_t c = tykGlyphCode(b, i);
        bool thai = tykGlyphKind(b, i) == tykGlyphCharacter && c >= 0x0E01 && c <= 0x0E4F;
        tykGlyphSetShapingForm(b, i, thai ? c - 0x0E00 : 0);
    }
    return tykPrepareGeneric(b, first, end, 4, 0);
}

namespace {

std::uint32_t thaiClass(std::uint32_t offset)
{
    switch (offset) {
    case 0x1B: case 0x1D: case 0x1F: case 0x2C: return 2;
    case 0x0E: case 0x0F: case 0x24: case 0x26: return 3;
    case 0x0D: case 0x10: return 4;
    case 0x31: case 0x34: case 0x35: case 0x36: case 0x37: case 0x47: case 0x4D: return 5;
    case 0x38: case 0x39: case 0x3A: return 6;
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4E: return 7;
    default: break;
    }
    if ((offset >= 0x01 && offset <= 0x2E))
        return 1;
    return 0;
}

} // namespace

void tykThaiFallbackForms(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    if (!b || b->status != 0)
        return;
    end = std::min(end, b->count);
    std::int32_t baseClass = -1;
    std::uint32_t basePosition = 0;
    bool above = false;
    auto replace = [&](std::uint32_t i, std::uint32_t codePoint) {
        const tykFont* font = tykGlyphFont(b, i);
        if (!font)
            return;
        std::uint32_t glyph = tykFontGlyphForChar(&b->status, font, codePoint);
        if (glyph)
            tykGlyphSetCode(b, i, glyph);
    };
    for (std::uint32_t i = first; i < end && b->status == 0; i++) {
        std::uint32_t offset = tykGlyphShapingForm(b, i);
        std::uint32_t cls = offset ? thaiClass(offset) : 0;
        if (cls <= 4) {
            baseClass = std::int32_t(cls);
            basePosition = i;
            above = false;
            continue;
        }
        if (cls == 6) {
            if (baseClass == 4) {
                replace(basePosition, tykGlyphShapingForm(b, basePosition) == 0x0D ? 0xF70F : 0xF700);
                baseClass = 1;
            } else if (baseClass == 3) {
                replace(i, 0xF718 + offset - 0x38);
            }
        } else if (cls == 7) {
            if (offset > 0x4C)
                continue;
            if (baseClass == 2)
                replace(i, (above ? 0xF713 : 0xF705) + offset - 0x48);
            else if (!above)
                replace(i, 0xF70A + offset - 0x48);
        } else if (cls == 5) {
            if (baseClass == 2) {
                std::uint32_t shifted = offset == 0x31   ? 0xF710
                                        : offset == 0x47 ? 0xF712
                                        : offset == 0x4D ? 0xF711
                                                         : 0xF701 + offset - 0x34;
                replace(i, shifted);
            }
            above = true;
        }
    }
}

// ---- Khmer

namespace {

std::uint32_t khmerSplit(std::uint32_t c, std::uint32_t* parts)
{
    if (!(c == 0x17BE || c == 0x17BF || c == 0x17C0 || c == 0x17C4 || c == 0x17C5))
        return 0;
    parts[0] = 0x17C1;
    parts[1] = c;
    return 2;
}

} // namespace

std::uint32_t tykKhmerSplitVowels(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    end = tykExpandCharacters(b, first, end, khmerSplit);
    return tykIndicAnalyse(b, first, end);
}

// ---- Tibetan

namespace {

std::uint32_t tibetanClass(std::uint32_t c)
{
    switch (c) {
    case 0x0F39: return 1;
    case 0x0F71: return 3;
    case 0x0F74: return 4;
    case 0x0F84: return 5;
    case 0x0F72: case 0x0F7A: case 0x0F7B: case 0x0F7C: case 0x0F7D: case 0x0F7E: case 0x0F80: return 6;
    case 0x0F82: case 0x0F83: return 7;
    case 0x0F86: case 0x0F87: return 8;
    case 0x0F18: case 0x0F35: case 0x0F37: case 0x0F7F: case 0x0FC6: return 9;
    default: break;
    }
    return c >= 0x0F90 && c <= 0x0FBC ? 2 : 0;
}

// Canonical decompositions of the Tibetan vowels shaping splits.
std::uint32_t tibetanDecomposition(std::uint32_t c, std::uint32_t* out)
{
    switch (c) {
    case 0x0F73: out[0] = 0x0F71, out[1] = 0x0F72; return 2;
    case 0x0F75: out[0] = 0x0F71, out[1] = 0x0F74; return 2;
    case 0x0F76: out[0] = 0x0FB2, out[1] = 0x0F80; return 2;
    case 0x0F77: out[0] = 0x0FB2, out[1] = 0x0F71, out[2] = 0x0F80; return 3;
    case 0x0F78: out[0] = 0x0FB3, out[1] = 0x0F80; return 2;
    case 0x0F79: out[0] = 0x0FB3, out[1] = 0x0F71, out[2] = 0x0F80; return 3;
    case 0x0F81: out[0] = 0x0F71, out[1] = 0x0F80; return 2;
    default: return 0;
    }
}

} // namespace

std::uint32_t tykTibetanPrepare(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    if (!b || b->status != 0)
        return end;
    end = tykExpandCharacters(b, first, end, tibetanDecomposition);
    if (b->status != 0)
        return end;
    std::vector<tykGlyph> sorted;
    for (std::uint32_t i = first; i < end && b->status == 0;) {
        std::uint32_t stop = tykClusterEnd(b, i, end);
        if (tykGlyphKind(b, i) != tykGlyphCharacter) {
            i = stop;
            continue;
        }
        if (tykIsLineSeparator(tykGlyphCode(b, i))) {
            tykGlyphSetCode(b, i, 0x20);
            while (stop > i + 1) {
                tykGlyphBufferDelete(b, i + 1);
                stop--;
                end--;
            }
            i = stop;
            continue;
        }
        for (std::uint32_t k = i; k < stop && stop - i > 1;) {
            std::uint32_t c = tykGlyphCode(b, k);
            if (tykGlyphKind(b, k) == tykGlyphCharacter && (c < 0x20 || tykIsDefaultIgnorable(c))) {
                tykGlyphBufferDelete(b, k);
                stop--;
                end--;
            } else {
                k++;
            }
        }
        // Marks after the first glyph in class order; a stable sort gives
        // the order of adjacent exchanges without their quadratic cost.
        if (stop - i > 2) {
            sorted.clear();
            for (std::uint32_t k = i + 1; k < stop; k++)
                sorted.push_back(b->records[tykGlyphSlot(b, k)]);
            std::stable_sort(sorted.begin(), sorted.end(), [](const tykGlyph& x, const tykGlyph& y) {
                return tibetanClass(x.code) < tibetanClass(y.code);
            });
            for (std::uint32_t k = i + 1; k < stop; k++)
                b->records[tykGlyphSlot(b, k)] = sorted[k - i - 1];
        }
        i = stop;
    }
    return tykPrepareGeneric(b, first, end, 0, 0);
}

// ---- handlers

std::uint32_t tykPrepareRun(std::uint32_t handler, tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    switch (handler) {
    case tykHandlerArabic:
        tykArabicJoiningForms(b, first, end);
        tykMarkZeroAdvance(b, first, end);
        return tykPrepareGeneric(b, first, end, 0, 0);
    case tykHandlerHebrew:
        tykMarkZeroAdvance(b, first, end);
        return tykPrepareGeneric(b, first, end, 4, 0);
    case tykHandlerIndic: return tykIndicAnalyse(b, first, end);
    case tykHandlerKhmer: return tykKhmerSplitVowels(b, first, end);
    case tykHandlerThai: return tykThaiPrepare(b, first, end);
    case tykHandlerTibetan: return tykTibetanPrepare(b, first, end);
    default: return tykPrepareGeneric(b, first, end, 4, 0);
    }
}

std::uint32_t tykShapeRun(std::uint32_t handler, tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end,
                          std::int32_t deviceFlag)
{
    tykFeatureList gsub{}, gpos{};
    std::uint32_t flags = 0;
    switch (handler) {
    case tykHandlerIndic:
    case tykHandlerKhmer: return tykIndicShape(b, first, end, deviceFlag);
    case tykHandlerArabic:
        flags = tykRunFeatureFlags(b, first, end);
        tykArabicFeatures(flags, &gsub, &gpos);
        break;
    case tykHandlerTibetan: tykTibetanFeatures(&gsub, &gpos); break;
    case tykHandlerThai: {
        const tykFont* font = first < end ? tykGlyphFont(b, first) : nullptr;
        if (font && !tykFontHasGSUB(font))
            tykThaiFallbackForms(b, first, end);
        [[fallthrough]];
    }
    default:
        flags = tykRunFeatureFlags(b, first, end);
        tykDefaultFeatures(flags, &gsub, &gpos);
        break;
    }
    return tykShapeFeatures(b, first, end, deviceFlag, gsub.tags, gsub.predicates, gsub.count, gpos.tags,
                            gpos.predicates, gpos.count, flags);
}

} // namespace tyk
