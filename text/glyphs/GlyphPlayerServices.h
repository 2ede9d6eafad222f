// GlyphPlayerServices: what the distance-field renderer layer asks of the
// player it draws for. The layer stands below the player (it includes
// nothing above the collector), so movies, nodes and font characters stay
// opaque here; the core player answers for them, and tests answer with a
// fake player of their own.
#pragma once

#include <cstdint>

class CoreCriticalSectionBase;
class ScriptPlayer;
class SCharacter;
class SObject;

namespace pellior {
class CSMTables;
class Pellior;
class StaticGlyphRuns;
}  // namespace pellior

// What a font character tells the choice of its CSM table.
struct CSMFontFacts {
    // The defining tag (75 DefineFont3, 91 DefineFont4, ...).
    uint32_t tagKind;
    // The SWF font flags: bit 0 bold, bit 1 italic.
    uint8_t styleFlags;
    // From DefineFontAlignZones: 0 thin, 1 medium (also without zones),
    // 2 thick.
    uint8_t csmTableHint;
};

class GlyphPlayerServices {
public:
    // The player's renderer slot (null until the first use) and the player
    // lock: recursive, and counted in the heap's abort-unwind list while
    // held so that an out-of-memory abort releases it.
    virtual pellior::Pellior*& pelliorSlot() = 0;
    virtual CoreCriticalSectionBase& playerLock() = 0;

    // The movie's own CSM tables, made on first use; null without a movie.
    virtual pellior::CSMTables* movieCSMTables(ScriptPlayer* movie) = 0;
    // The movie's two text-renderer words: the anti-alias override (0 off,
    // 1 on, 999 default) and the maximum level.
    virtual int32_t movieTextAntiAliasOverride(ScriptPlayer* movie) = 0;
    virtual int32_t movieTextMaxLevel(ScriptPlayer* movie) = 0;
    virtual void setMovieTextMaxLevel(ScriptPlayer* movie, int32_t level) = 0;
    // The movie's SWF version (10 when unknown).
    virtual int32_t movieVersion(ScriptPlayer* movie) = 0;
    // Marks the movie's root display node dirty so that its text redraws.
    virtual void markMovieRootDirty(ScriptPlayer* movie) = 0;

    // The movie of the node's character (null when there is none).
    virtual ScriptPlayer* nodeCharacterMovie(SObject* node) = 0;
    virtual CSMFontFacts fontFacts(SCharacter* font) = 0;

    // The renderer's drawing side for static text (StaticGlyphRuns.h); null
    // when the player draws static text as vector glyphs only.
    virtual pellior::StaticGlyphRuns* staticGlyphRuns() { return nullptr; }

protected:
    ~GlyphPlayerServices() = default;
};
