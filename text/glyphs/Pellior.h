// The distance-field glyph renderer of a player: the numeric core's
// context, the caches of glyph shapes and glyph images, and the built-in
// CSM tables. A player makes its renderer on first use (getPelliorInstance)
// and deletes it when it shuts down; every frame the player ages the caches
// (entries unused for 30 seconds leave them).
//
// Locks: the player lock guards the renderer slot and the caches; making,
// deleting and ageing take it here, glyph rendering takes it around its use
// of the shape cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/glyphs/CSMTables.h"
#include "text/glyphs/GlyphMemory.h"
#include "text/glyphs/core/DFCache.h"

class GlyphPlayerServices;
class SCharacter;
class ScriptPlayer;

namespace pellior {

class Pellior : public SystemAllocated {
public:
    // Byte budgets of the caches and their common entry limit.
    static constexpr uint32_t kShapeBudget = 0x300000;
    static constexpr uint32_t kImageBudget = 10480000;
    static constexpr uint32_t kCacheEntryLimit = 0xD00000;
    static constexpr uint32_t kCacheBucketBits = 13;
    static constexpr uint32_t kShapeKeyWords = 3;
    static constexpr uint32_t kImageKeyWords = 10;
    // Display modes: grey-scale ("crt"); sub-pixel ("lcd") is never chosen.
    static constexpr int32_t kDisplayGrey = 0;
    static constexpr int32_t kDisplaySubpixel = 1;
    static constexpr int32_t kNotSet = 999;
    // The maximum levels the renderer takes.
    static constexpr int32_t kLevels[] = {3, 4, 7};
    static constexpr size_t kLevelCount = sizeof kLevels / sizeof kLevels[0];
    // Cache entries unused for this long leave at the frame's ageing.
    static constexpr uint32_t kCacheAgeMilliseconds = 30000;

    // A renderer of the player: the core context (with a null user
    // pointer), grey-scale display and the built-in tables loaded.
    explicit Pellior(GlyphPlayerServices* player);
    // The caches, the core context, then the built-in tables.
    virtual ~Pellior();
    Pellior(const Pellior&) = delete;
    Pellior& operator=(const Pellior&) = delete;

    // ---- Caches
    // The cache, made on first use; the create operations destroy an
    // existing one first.
    DFCache* shapeCache();
    DFCache* glyphImageCache();
    void createShapeCache();
    void createGlyphImageCache();
    // Under the player lock, purges from both caches every entry stamped
    // before stamp.
    void ageCaches(GlyphPlayerServices* player, uint32_t stamp);
    // One use of an image less: at none the image is destroyed. The
    // rasteriser and the GPU glyph textures call it when they drop an image.
    void releaseGlyphImage(DFImage* image);

    // ---- CSM tables
    // The built-in tables (only when none are loaded yet).
    void loadDefaultCSMTables();
    // The table for a font of the movie: a DefineFont4 font takes the
    // built-in plain "Arial"; others the movie's table of the font's name
    // and style, the built-in one, the movie's plain one, the built-in
    // plain one, in that order; else the built-in table that the font's CSM
    // hint names (0 "Courier New", 1 "Arial", 2 "Arial Black", others
    // "default").
    CSMTable* findCSMTable(ScriptPlayer* movie, const char* fontName, SCharacter* fontCharacter);
    // CSMTable::findRows over the built-in table of the name and style;
    // null (and no rows) when there is none.
    const CSMTable* findBuiltinRows(float size, const char* name, int32_t style, uint32_t colorType,
                                    const CSMRow** lower, const CSMRow** upper) const;
    // Stores level in the movie's maximum-level word when it is 3, 4 or 7
    // and differs from the stored one, then marks the movie's root node
    // dirty; any other value changes nothing.
    void setMaxLevel(int32_t level, ScriptPlayer* movie);

    DFContext* context() const { return m_context; }
    const CSMTables& builtinTables() const { return m_builtinTables; }
    GlyphPlayerServices* player() const { return m_player; }

    // Fields in order.
    DFContext* m_context = nullptr;
    DFCache* m_shapeCache = nullptr;
    DFCache* m_imageCache = nullptr;
    CSMTables m_builtinTables;
    uint32_t shapeBudget = kShapeBudget;
    uint32_t imageBudget = kImageBudget;
    int32_t displayMode = kNotSet;
    int32_t defaultGridFit = kNotSet;
    // The renderer would measure whole fonts' alignment zones itself; never
    // set.
    bool zoneAnalysis = false;
    // The player's elapsed milliseconds, refreshed every frame: the stamp
    // of cache lookups and insertions.
    uint32_t stamp = 0;

private:
    // The player it draws for (through which it reaches movies and fonts).
    GlyphPlayerServices* m_player;
};

// The player's renderer, made under the player lock on first use.
Pellior* getPelliorInstance(GlyphPlayerServices* player);
bool hasPelliorInstance(GlyphPlayerServices* player);
// Deletes the renderer under the player lock and clears the slot (when the
// player shuts down).
void deletePelliorInstance(GlyphPlayerServices* player);
// The frame's part: the stamp becomes the elapsed milliseconds and entries
// unused for 30 seconds leave both caches; nothing without a renderer.
void pelliorAgeFrame(GlyphPlayerServices* player, int64_t elapsedMilliseconds);

}  // namespace pellior
