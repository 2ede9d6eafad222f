// The lines the core player answers for the distance-field renderer layer
// (GlyphPlayerServices, text/glyphs/): the renderer slot and the player
// lock, the movies' CSM tables and text-renderer words, the movie of a
// node and the facts of a font character. Each group names the folder that
// defines it. This is the last part: CorePlayer derives from it.
#pragma once

#include "player/core/answers/PlatformAnswers.h"

class CoreGlyphAnswers : public CorePlatformAnswers {
public:
    using CorePlatformAnswers::CorePlatformAnswers;

    // ---- answered inline from the player's state
    pellior::Pellior*& pelliorSlot() override { return m_pellior; }
    CoreCriticalSectionBase& playerLock() override { return m_playerLock; }

    // ---- text/ (CorePlayerGlyphs.cpp)
    pellior::CSMTables* movieCSMTables(ScriptPlayer* movie) override;
    int32_t movieTextAntiAliasOverride(ScriptPlayer* movie) override;
    int32_t movieTextMaxLevel(ScriptPlayer* movie) override;
    void setMovieTextMaxLevel(ScriptPlayer* movie, int32_t level) override;
    int32_t movieVersion(ScriptPlayer* movie) override;
    void markMovieRootDirty(ScriptPlayer* movie) override;
    ScriptPlayer* nodeCharacterMovie(SObject* node) override;
    CSMFontFacts fontFacts(SCharacter* font) override;
    pellior::StaticGlyphRuns* staticGlyphRuns() override;

    // Marks the root node of every display root of the player dirty, so
    // that all text redraws (after a renderer setting changed).
    void markTextRootsDirty();
    // When the player goes: the renderer (should a late use have made it
    // again) and the CSM tables of movies that outlive the player.
    void releaseRemainingGlyphRecords();
};
