#pragma once
// The OpenType layout lookup engine: chooses the GSUB or GPOS lookups of a
// list of features for a script and language system and applies them to a
// range of a glyph buffer.

#include <cstdint>

#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/tykTableReader.h"

namespace tyk {

struct tykFont;

// May the glyphs at positions be changed? The feature entries are the
// positions, in the caller's tag list, of the features that asked for the
// lookup being applied.
using tykLookupFilter = int (*)(void* record, tykGlyphBuffer* buffer, const std::uint32_t* positions,
                                std::uint32_t count, const std::uint32_t* featureEntries, std::uint32_t runLength);

// A client's filter record begins with its filter function.
struct tykLookupFilterRecord {
    tykLookupFilter filter;
};

// Applies the lookups of the features (tags in the caller's order) to
// [rangeStart, rangeEnd); returns the new range end. Errors go into the
// buffer's status word.
std::uint32_t tykFontApplyLookups(tykFont* font, std::uint32_t tableTag, std::uint32_t script,
                                  std::uint32_t language, const std::uint32_t* featureTags, std::uint32_t tagCount,
                                  tykGlyphBuffer* buffer, std::uint32_t contextStart, std::uint32_t contextEnd,
                                  std::uint32_t rangeStart, std::uint32_t rangeEnd,
                                  tykLookupFilterRecord* filterRecord);
// 1 when at least one lookup of the features would apply.
int tykFontCollectLookups(tykFont* font, tykStatus* status, std::uint32_t tableTag, std::uint32_t script,
                          std::uint32_t language, const std::uint32_t* featureTags, std::uint32_t tagCount);
int tykFontHasScript(tykStatus* status, tykFont* font, int isGSUB, std::uint32_t script);
// The caret positions of a ligature glyph; the caret count without writing
// when capacity is too small, -1 on error.
std::int32_t tykFontLigatureCarets(tykStatus* status, tykFont* font, std::uint32_t glyph, std::int32_t* values,
                                   std::uint32_t capacity);
int tykFontWantsVert(tykFont* font, std::uint32_t tableTag, const std::uint32_t* featureTags, std::uint32_t count);

constexpr std::uint32_t tykNotCovered = 0xFFFF;
std::uint32_t tykCoverageIndex(tykTableReader* reader, tykStatus* status, std::uint32_t glyph, std::uint32_t coverage);
std::uint32_t tykClassOf(tykTableReader* reader, tykStatus* status, std::uint32_t glyph, std::uint32_t classDef);
int tykSkipGlyph(tykTableReader* gdef, tykStatus* status, std::uint32_t lookupFlag, std::uint32_t glyph);
// GDEF glyph class (0 without GDEF or a class definition).
std::uint32_t tykGlyphClass(tykTableReader* gdef, tykStatus* status, std::uint32_t glyph);

// Deepest nesting of contextual lookups that is applied.
constexpr std::uint32_t tykMaxNestingDepth = 8;

} // namespace tyk
