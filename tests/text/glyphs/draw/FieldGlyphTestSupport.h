// Glyph services over the display tests' player: the renderer slot, a
// counting player lock, each movie's CSM tables, the movies' versions, and
// the facts of real font characters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/GlyphPlayerServices.h"
#include "text/glyphs/Pellior.h"
#include "vm/gc/CoreCriticalSectionBase.h"

namespace field_glyph_test {

class CountingLock final : public CoreCriticalSectionBase {
public:
    int32_t takes = 0;
    int32_t held = 0;

protected:
    void platformLock() override
    {
        ++takes;
        ++held;
    }
    void platformUnlock() override { --held; }
};

class PlayerGlyphServices final : public GlyphPlayerServices {
public:
    ~PlayerGlyphServices() noexcept
    {
        delete slot;
        slot = nullptr;
    }

    pellior::Pellior*& pelliorSlot() override { return slot; }
    CoreCriticalSectionBase& playerLock() override { return lock; }
    pellior::CSMTables* movieCSMTables(ScriptPlayer* movie) override
    {
        if (!movie)
            return nullptr;
        auto& tables = m_tables[movie];
        if (!tables)
            tables = std::make_unique<pellior::CSMTables>();
        return tables.get();
    }
    int32_t movieTextAntiAliasOverride(ScriptPlayer*) override { return pellior::Pellior::kNotSet; }
    int32_t movieTextMaxLevel(ScriptPlayer*) override { return maxLevel; }
    void setMovieTextMaxLevel(ScriptPlayer*, int32_t level) override { maxLevel = level; }
    int32_t movieVersion(ScriptPlayer* movie) override
    {
        return movie && movie->m_version > 0 ? movie->m_version : 10;
    }
    void markMovieRootDirty(ScriptPlayer*) override {}
    ScriptPlayer* nodeCharacterMovie(SObject* node) override
    {
        return node && node->character ? node->character->m_player : nullptr;
    }
    CSMFontFacts fontFacts(SCharacter* font) override
    {
        return CSMFontFacts{font->m_tagCode, static_cast<uint8_t>(font->u.font.flags & 3), font->u.font.csmTableHint};
    }

    pellior::Pellior* slot = nullptr;
    CountingLock lock;
    int32_t maxLevel = 4;

private:
    std::map<ScriptPlayer*, std::unique_ptr<pellior::CSMTables>> m_tables;
};

}  // namespace field_glyph_test
