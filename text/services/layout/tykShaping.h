#pragma once
// Script shapers: per script a preparation step over characters (before they
// are mapped to glyphs) and a shaping step over mapped glyphs of one font,
// size, locale, rotation and baseline setting. Shaping applies OpenType
// features through the lookup engine, each feature with a predicate that
// says where the text asked for it.

#include <cstdint>

#include "text/services/fonts/tykLayout.h"
#include "text/services/layout/tykGlyphBuffer.h"

namespace tyk {

// Script handlers.
enum : std::uint32_t {
    tykHandlerDefault = 0,
    tykHandlerArabic = 1,
    tykHandlerHebrew = 2,
    tykHandlerIndic = 3,
    tykHandlerKhmer = 4,
    tykHandlerThai = 5,
    tykHandlerTibetan = 6,
};

std::uint32_t tykScriptHandler(std::uint32_t script);
std::uint32_t tykScriptTag(std::uint32_t script);
// The older tag of a newer Indic script tag; the tag itself otherwise.
std::uint32_t tykOlderIndicTag(std::uint32_t tag);

// Feature predicates.
enum tykPredicate : std::uint8_t {
    tykPredNone,
    tykPredVertical,
    tykPredIsolated,
    tykPredInitial,
    tykPredMedial,
    tykPredFinal,
    tykPredLining,
    tykPredOldStyle,
    tykPredProportional,
    tykPredTabular,
    tykPredSlashedZero,
    tykPredTitle,
    tykPredCase,
    tykPredSmallCaps,
    tykPredLigature1,
    tykPredLigature2,
    tykPredLigature3,
    tykPredLigature4,
    tykPredKerning,
    // Indic.
    tykPredAkhand,
    tykPredReph,
    tykPredJoined,        // every inner boundary level is 2
    tykPredPreBase,
    tykPredBelowNew,
    tykPredBelowOld,
    tykPredAbove,
    tykPredPost,
    tykPredHalf,          // no inner boundary at level 0
    tykPredWordInitial,
};

// The filter record handed to the lookup engine.
struct tykFeatureFilterRecord : tykLookupFilterRecord {
    int substituting;
    const tykPredicate* predicates;  // one per feature of the list
};

int tykFeatureFilter(void* record, tykGlyphBuffer* buffer, const std::uint32_t* positions, std::uint32_t count,
                     const std::uint32_t* featureEntries, std::uint32_t runLength);
bool tykPredicateHolds(tykPredicate predicate, const tykGlyphBuffer* buffer, const std::uint32_t* positions,
                       std::uint32_t count);

// Run flag bits: nobody asked for case features, digit case, digit width,
// slashed zero; kerning is off everywhere.
enum : std::uint32_t {
    tykRunNoCase = 1,
    tykRunNoDigitCase = 2,
    tykRunNoDigitWidth = 4,
    tykRunNoSlashedZero = 8,
    tykRunNoKerning = 16,
};
std::uint32_t tykRunFeatureFlags(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);

// A feature list: tags and predicates side by side.
struct tykFeatureList {
    std::uint32_t tags[32];
    tykPredicate predicates[32];
    std::uint32_t count;
    void add(std::uint32_t tag, tykPredicate predicate) { tags[count] = tag, predicates[count++] = predicate; }
};

void tykDefaultFeatures(std::uint32_t runFlags, tykFeatureList* gsub, tykFeatureList* gpos);
void tykArabicFeatures(std::uint32_t runFlags, tykFeatureList* gsub, tykFeatureList* gpos);
void tykTibetanFeatures(tykFeatureList* gsub, tykFeatureList* gpos);

std::uint32_t tykShapeFeatures(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                               std::int32_t deviceFlag, const std::uint32_t* gsubTags,
                               const tykPredicate* gsubPredicates, std::uint32_t gsubCount,
                               const std::uint32_t* gposTags, const tykPredicate* gposPredicates,
                               std::uint32_t gposCount, std::uint32_t runFlags);

// Preparation steps; each returns the range's new end.
void tykHideControl(tykGlyphBuffer* buffer, std::uint32_t index);
std::uint32_t tykPrepareGeneric(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                                std::uint32_t zwjLevel, std::uint32_t zwnjLevel);
void tykMarkZeroAdvance(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
void tykArabicJoiningForms(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
std::uint32_t tykThaiPrepare(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
void tykThaiFallbackForms(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
std::uint32_t tykTibetanPrepare(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
std::uint32_t tykKhmerSplitVowels(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);

// Indic (and Khmer) clusters.
std::uint32_t tykIndicCategory(std::uint32_t codePoint);
std::uint32_t tykIndicAnalyse(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
std::uint32_t tykIndicShape(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::int32_t deviceFlag);

// The end of the cluster that starts at index (end at the latest).
std::uint32_t tykClusterEnd(const tykGlyphBuffer* buffer, std::uint32_t index, std::uint32_t end);
// U+000D, U+000A, U+0085, U+0009, U+2028 and U+2029: they shape as spaces.
bool tykIsLineSeparator(std::uint32_t codePoint);

// Turns a cluster that starts with a line separator into spaces (all but
// the first with zero advance); false when it does not start with one.
bool tykSpaceLineSeparator(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
// Replaces every character that split gives parts for (at most three) by
// them; returns the range's new end.
std::uint32_t tykExpandCharacters(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                                  std::uint32_t (*split)(std::uint32_t codePoint, std::uint32_t* parts));

// The handler's two steps.
std::uint32_t tykPrepareRun(std::uint32_t handler, tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end);
std::uint32_t tykShapeRun(std::uint32_t handler, tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                          std::int32_t deviceFlag);

} // namespace tyk
