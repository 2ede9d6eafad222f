#pragma once
// The state of one application of lookups, shared by the lookup engine and
// the subtable handlers. Nested lookups work on a copy.

#include <cstdint>

#include "text/services/fonts/tykLayout.h"
#include "text/services/fonts/tykReads.h"

namespace tyk {

// One remembered class of a class definition: its offset (0: empty) and the
// glyph id in the high half of glyphClass, its class in the low half.
struct tykClassCacheSlot {
    std::uint32_t classDef;
    std::uint32_t glyphClass;
};
constexpr std::uint32_t tykClassCacheBits = 11;
constexpr std::uint32_t tykClassCacheSlots = 1u << tykClassCacheBits;

// One remembered coverage index: the coverage table's offset (0: empty),
// the glyph and its index (tykNotCovered included).
struct tykCoverageCacheSlot {
    std::uint32_t coverage;
    std::uint32_t glyph;
    std::uint32_t index;
};
constexpr std::uint32_t tykCoverageCacheBits = 10;
constexpr std::uint32_t tykCoverageCacheSlots = 1u << tykCoverageCacheBits;

struct tykLookupContext {
    tykGlyphBuffer* buffer;
    tykLookupFilterRecord* filterRecord;
    tykLookupFilter filter;
    std::uint32_t tableTag;
    tykTableReader* table;
    tykStatus* status;
    tykTableReader* gdef;
    tykFont* orderFont;                  // GSUB only: the font asked about backtrack order
    int (*orderTest)(tykFont* font);
    std::uint32_t current;
    std::uint32_t coverageIndex;
    std::uint32_t contextStart;
    std::uint32_t contextEnd;
    std::uint32_t rangeStart;
    std::uint32_t rangeEnd;
    std::uint32_t subtable;
    std::uint32_t lookupFlag;
    const std::uint32_t* featureEntries;
    std::uint32_t runLength;
    tykMemory* memory;
    // Bounds against hostile fonts: the LookupList for nested lookups, the
    // nesting depth, and a work budget shared by the application and every
    // nested copy (subtable and rule attempts); spent, nothing more applies.
    std::uint32_t lookupList;
    std::uint32_t depth;
    std::uint64_t* budget;
    // The last backward search of mark attachment for the glyph it attaches
    // to: glyphs before `from` were searched with this flag and kind, and
    // `found` is the result (-1 none). Positioning lookups never change
    // glyphs, so a later search within one walk only looks at the glyphs
    // from `from` on; marks of a long cluster stay linear.
    // Only a walk (which resets it per lookup) turns it on.
    struct BaseSearch {
        bool walk;
        bool valid;
        bool markToMark;
        std::uint32_t lookupFlag;
        std::uint32_t contextStart;
        std::uint32_t from;
        std::int64_t found;
        // The last attachment of the walk itself (not nested): the advances
        // from its base up to before its mark, summed modulo 2^32, and the
        // glyphs after the base up to the mark were marked attached. The
        // next mark on that base adds only the glyphs in between.
        bool summed;
        std::uint32_t sumBase;
        std::uint32_t sumTo;
        std::uint32_t advances;
        std::uint32_t yAdvances;
    } baseSearch;
    // GDEF glyph classes already read, plus one (0: not yet), for glyph ids
    // 0-65535; nothing when the application keeps no cache.
    std::uint8_t* glyphClasses;
    // Classes of the application's table (pair adjustment and class-based
    // context rules) already read, by class definition offset and glyph;
    // nothing when the application keeps no cache.
    tykClassCacheSlot* classCache;
    // Coverage indices of the application's table already read, the same way.
    tykCoverageCacheSlot* coverageCache;
};


// tykClassOf on the context's table through its class cache: a direct-mapped
// table of recent (class definition, glyph) pairs. Classes read with an
// error are read again each time, so the cache changes no result.
inline std::uint32_t tykClassOfCached(tykLookupContext* c, std::uint32_t glyph, std::uint32_t classDef)
{
    tykClassCacheSlot* cache = c->classCache;
    if (!cache || glyph > 0xFFFF || classDef == 0)
        return tykClassOf(c->table, c->status, glyph, classDef);
    std::uint32_t h = (classDef * 0x9E3779B1u ^ glyph * 0x85EBCA6Bu) >> (32 - tykClassCacheBits);
    tykClassCacheSlot& slot = cache[h];
    if (slot.classDef == classDef && slot.glyphClass >> 16 == glyph)
        return slot.glyphClass & 0xFFFF;
    std::uint32_t k = tykClassOf(c->table, c->status, glyph, classDef);
    if (*c->status == 0 && k <= 0xFFFF)
        slot = tykClassCacheSlot{classDef, glyph << 16 | k};
    return k;
}

// The lookups to apply, sorted by lookup index (stable: entries of one
// lookup keep the order of the requested tags).
struct tykLookupSet {
    tykMemory* memory = nullptr;
    std::uint32_t count = 0;
    std::uint32_t* lookups = nullptr;   // absolute Lookup table offsets
    std::uint32_t* indices = nullptr;   // lookup indices, telling runs apart
    std::uint32_t* features = nullptr;  // requested-feature index per entry
    tykLookupSet() = default;
    tykLookupSet(const tykLookupSet&) = delete;
    tykLookupSet& operator=(const tykLookupSet&) = delete;
    ~tykLookupSet()
    {
        if (!memory)
            return;
        tykFree(memory, lookups);
        tykFree(memory, indices);
        tykFree(memory, features);
    }
};

struct tykLookupResult {
    int applied;
    std::uint32_t next;
    std::int32_t delta;
};

constexpr tykLookupResult tykNotApplied{0, 0, 0};

// Glyph positions of a rule or ligature: up to 64 on the stack, more from
// the memory record.
class tykPositions {
public:
    tykPositions(tykLookupContext* context, std::uint32_t n);
    ~tykPositions();
    tykPositions(const tykPositions&) = delete;
    tykPositions& operator=(const tykPositions&) = delete;
    bool ok() const { return data_ != nullptr; }
    std::uint32_t& operator[](std::uint32_t i) { return data_[i]; }
    std::uint32_t* data() { return data_; }

private:
    static constexpr std::uint32_t kLocal = 64;
    std::uint32_t local_[kLocal];
    std::uint32_t* data_;
    tykMemory* memory_;
};

inline std::uint32_t tykCode(const tykLookupContext* c, std::uint32_t index)
{
    return tykGlyphCode(c->buffer, index);
}

// The skip rule of a lookup flag over a glyph class source (the GDEF table,
// or a cache of it).
template <typename ClassOf>
[[gnu::always_inline]] inline int tykSkipGlyphBy(tykTableReader* gdef, tykStatus* status, std::uint32_t lookupFlag, std::uint32_t glyph,
                   ClassOf&& classOf)
{
    if (!gdef)
        return 0;
    std::uint32_t glyphClass = 0;
    bool classRead = false;
    if (lookupFlag & 0xE) {
        glyphClass = classOf(glyph);
        classRead = true;
        if ((glyphClass == 1 && (lookupFlag & 2)) || (glyphClass == 2 && (lookupFlag & 4)) ||
            (glyphClass == 3 && (lookupFlag & 8)))
            return 1;
    }
    std::uint32_t markType = lookupFlag >> 8 & 0xFF;
    if (markType == 0)
        return 0;
    if (!classRead)
        glyphClass = classOf(glyph);
    if (glyphClass != 3)
        return 0;
    std::uint32_t markClassDef = reads::u16(gdef, status, 10);
    std::uint32_t markClass = markClassDef ? tykClassOf(gdef, status, glyph, markClassDef) : 0;
    return markClass != markType;
}

// tykCoverageIndex on the context's table through its coverage cache, a
// direct-mapped table of recent (coverage, glyph) pairs; indices read with an
// error are read again each time.
inline std::uint32_t tykCoverageIndexCached(tykLookupContext* c, std::uint32_t glyph, std::uint32_t coverage)
{
    tykCoverageCacheSlot* cache = c->coverageCache;
    if (!cache || coverage == 0)
        return tykCoverageIndex(c->table, c->status, glyph, coverage);
    std::uint32_t h = (coverage * 0x9E3779B1u ^ glyph * 0x85EBCA6Bu) >> (32 - tykCoverageCacheBits);
    tykCoverageCacheSlot& slot = cache[h];
    if (slot.coverage == coverage && slot.glyph == glyph)
        return slot.index;
    std::uint32_t index = tykCoverageIndex(c->table, c->status, glyph, coverage);
    if (*c->status == 0)
        slot = tykCoverageCacheSlot{coverage, glyph, index};
    return index;
}

// tykGlyphClass of the context's GDEF, kept in its glyph class cache.
std::uint32_t tykGlyphClassRead(tykLookupContext* c, std::uint32_t glyph);

// tykGlyphClass of the context's GDEF through its glyph class cache.
inline std::uint32_t tykGlyphClassCached(tykLookupContext* c, std::uint32_t glyph)
{
    const std::uint8_t* cache = c->glyphClasses;
    if (cache && glyph <= 0xFFFF && cache[glyph] != 0)
        return std::uint32_t(cache[glyph] - 1);
    return tykGlyphClassRead(c, glyph);
}

// tykSkipGlyph with the context's glyph class cache.
inline int tykSkipGlyphCached(tykLookupContext* c, std::uint32_t lookupFlag, std::uint32_t glyph)
{
    return tykSkipGlyphBy(c->gdef, c->status, lookupFlag, glyph,
                          [c](std::uint32_t g) { return tykGlyphClassCached(c, g); });
}

inline bool tykSkips(tykLookupContext* c, std::uint32_t index)
{
    return c->lookupFlag != 0 && tykSkipGlyphCached(c, c->lookupFlag, tykCode(c, index));
}

// The nearest index after from, before end, that the lookup flag keeps; or -1.
std::int64_t tykNextUnskipped(tykLookupContext* c, std::uint32_t from, std::uint32_t end);
bool tykFilterAccepts(tykLookupContext* c, const std::uint32_t* positions, std::uint32_t count);
bool tykSpend(tykLookupContext* c);

// Applies the set's lookups in order over [rangeStart, rangeEnd) of the
// context's buffer; returns the new range end (0 and kind 3 without a
// context, set, table or a GSUB/GPOS tag).
std::uint32_t tykApplyLookups(tykLookupContext* c, const tykLookupSet* set, std::uint32_t rangeStart,
                              std::uint32_t rangeEnd);

// Tries the subtables of the lookup at offset on c->current (the context's
// lookup flag is set from it); the first that applies gives the result.
tykLookupResult tykApplyLookupAt(tykLookupContext* c, std::uint32_t lookup);
tykLookupResult tykDispatch(tykLookupContext* c, std::uint32_t subtable, std::uint32_t type);

// Subtable handlers.
tykLookupResult tykSingleSubstitution(tykLookupContext* c, std::uint32_t format);
tykLookupResult tykMultipleSubstitution(tykLookupContext* c);
tykLookupResult tykAlternateSubstitution(tykLookupContext* c);
tykLookupResult tykLigatureSubstitution(tykLookupContext* c);
tykLookupResult tykSingleAdjustment(tykLookupContext* c, std::uint32_t format);
tykLookupResult tykPairAdjustment(tykLookupContext* c, std::uint32_t format);
tykLookupResult tykCursiveAttachment(tykLookupContext* c);
tykLookupResult tykMarkAttachment(tykLookupContext* c, std::uint32_t type);

} // namespace tyk
