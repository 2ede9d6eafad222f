// A player for the renderer layer's tests: movies, nodes and font
// characters are small records of the test, handed to the layer as the
// opaque pointers it passes back; the player lock counts its holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "text/glyphs/CSMTables.h"
#include "text/glyphs/GlyphPlayerServices.h"
#include "text/glyphs/Pellior.h"
#include "vm/gc/CoreCriticalSectionBase.h"

namespace glyphs_test {

// A player lock that counts how often it was taken and whether it is held.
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

struct FakeMovie {
    int32_t antiAliasOverride = 999;
    int32_t maxLevel = 4;
    int32_t version = 10;
    int32_t dirtyMarks = 0;
    std::unique_ptr<pellior::CSMTables> tables;
};

class FakeGlyphPlayer final : public GlyphPlayerServices {
public:
    // The lock's destructor may throw (as every abort-released lock's):
    // the player's does not.
    ~FakeGlyphPlayer() noexcept
    {
        delete slot;
        slot = nullptr;
    }

    // A movie, a node of it and a font, as the layer sees them.
    static ScriptPlayer* handle(FakeMovie& movie) { return reinterpret_cast<ScriptPlayer*>(&movie); }
    SObject* nodeOf(FakeMovie* movie)
    {
        m_nodes.push_back(std::make_unique<int>(0));
        auto* node = reinterpret_cast<SObject*>(m_nodes.back().get());
        m_nodeMovies[node] = movie;
        return node;
    }
    SCharacter* font(uint32_t tagKind, uint8_t styleFlags, uint8_t hint = 1)
    {
        m_fonts.push_back(std::make_unique<CSMFontFacts>(CSMFontFacts{tagKind, styleFlags, hint}));
        return reinterpret_cast<SCharacter*>(m_fonts.back().get());
    }

    pellior::Pellior*& pelliorSlot() override { return slot; }
    CoreCriticalSectionBase& playerLock() override { return lock; }
    pellior::CSMTables* movieCSMTables(ScriptPlayer* movie) override
    {
        FakeMovie& m = of(movie);
        if (!m.tables)
            m.tables = std::make_unique<pellior::CSMTables>();
        return m.tables.get();
    }
    int32_t movieTextAntiAliasOverride(ScriptPlayer* movie) override { return of(movie).antiAliasOverride; }
    int32_t movieTextMaxLevel(ScriptPlayer* movie) override { return of(movie).maxLevel; }
    void setMovieTextMaxLevel(ScriptPlayer* movie, int32_t level) override { of(movie).maxLevel = level; }
    int32_t movieVersion(ScriptPlayer* movie) override { return of(movie).version; }
    void markMovieRootDirty(ScriptPlayer* movie) override { ++of(movie).dirtyMarks; }
    ScriptPlayer* nodeCharacterMovie(SObject* node) override
    {
        FakeMovie* movie = m_nodeMovies.at(node);
        return movie ? handle(*movie) : nullptr;
    }
    CSMFontFacts fontFacts(SCharacter* font) override { return *reinterpret_cast<CSMFontFacts*>(font); }

    pellior::Pellior* slot = nullptr;
    CountingLock lock;

private:
    static FakeMovie& of(ScriptPlayer* movie) { return *reinterpret_cast<FakeMovie*>(movie); }

    std::vector<std::unique_ptr<int>> m_nodes;
    std::map<SObject*, FakeMovie*> m_nodeMovies;
    std::vector<std::unique_ptr<CSMFontFacts>> m_fonts;
};

}  // namespace glyphs_test
