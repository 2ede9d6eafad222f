// The player's distance-field renderer: lifetime, caches, table choice.
#include "text/glyphs/Pellior.h"

#include <algorithm>

#include "text/glyphs/GlyphPlayerServices.h"
#include "text/glyphs/PlayerLockHold.h"
#include "vm/gc/CoreCriticalSectionBase.h"

namespace pellior {

namespace {

constexpr uint32_t kDefineFont4 = 91;
constexpr uint8_t kStyleBold = 0x01;
constexpr uint8_t kStyleItalic = 0x02;

// The built-in table a font's CSM hint names.
const char* hintedTableName(uint8_t hint)
{
    switch (hint) {
    case 0:
        return "Courier New";
    case 1:
        return "Arial";
    case 2:
        return "Arial Black";
    default:
        return "default";
    }
}

DFCache* makeCache(DFContext* context, uint32_t byteLimit, uint32_t kind, uint32_t keyWords)
{
    const DFCacheSettings settings{byteLimit, Pellior::kCacheEntryLimit, kind, Pellior::kCacheBucketBits, keyWords};
    return dfCreateCache(context, &settings);
}

}  // namespace

Pellior::Pellior(GlyphPlayerServices* player) : m_player(player)
{
    m_context = dfCreateContext(nullptr);
    displayMode = kDisplayGrey;
    loadDefaultCSMTables();
}

Pellior::~Pellior()
{
    dfDestroyCache(m_context, m_shapeCache);
    m_shapeCache = nullptr;
    dfDestroyCache(m_context, m_imageCache);
    m_imageCache = nullptr;
    if (m_context)
        dfDestroyContext(m_context);
    m_context = nullptr;
    m_builtinTables.list().clear();
}

DFCache* Pellior::shapeCache()
{
    if (!m_shapeCache)
        createShapeCache();
    return m_shapeCache;
}

DFCache* Pellior::glyphImageCache()
{
    if (!m_imageCache)
        createGlyphImageCache();
    return m_imageCache;
}

void Pellior::createShapeCache()
{
    dfDestroyCache(m_context, m_shapeCache);
    m_shapeCache = makeCache(m_context, shapeBudget, kDFCacheShapes, kShapeKeyWords);
}

void Pellior::createGlyphImageCache()
{
    dfDestroyCache(m_context, m_imageCache);
    m_imageCache = makeCache(m_context, imageBudget, kDFCacheImages, kImageKeyWords);
}

void Pellior::ageCaches(GlyphPlayerServices* player, uint32_t olderThan)
{
    PlayerLockHold hold(player);
    dfCachePurgeOlderThan(m_context, m_shapeCache, olderThan);
    dfCachePurgeOlderThan(m_context, m_imageCache, olderThan);
}

void Pellior::releaseGlyphImage(DFImage* image)
{
    if (!image)
        return;
    if (image->refCount > 0)
        --image->refCount;
    if (image->refCount == 0)
        dfDestroyImage(m_context, image);
}

CSMTable* Pellior::findCSMTable(ScriptPlayer* movie, const char* fontName, SCharacter* fontCharacter)
{
    const CSMFontFacts facts = fontCharacter ? m_player->fontFacts(fontCharacter) : CSMFontFacts{0, 0, 1};
    if (facts.tagKind == kDefineFont4)
        return m_builtinTables.find("Arial", CSMTable::kPlain);
    int32_t style = CSMTable::kPlain;
    if (facts.styleFlags & kStyleBold)
        style |= CSMTable::kBold;
    if (facts.styleFlags & kStyleItalic)
        style |= CSMTable::kItalic;
    const CSMTables* own = movie && m_player ? m_player->movieCSMTables(movie) : nullptr;
    if (fontName) {
        const struct {
            const CSMTables* tables;
            int32_t style;
        } tries[] = {{own, style}, {&m_builtinTables, style}, {own, CSMTable::kPlain},
                     {&m_builtinTables, CSMTable::kPlain}};
        for (const auto& attempt : tries) {
            if (!attempt.tables)
                continue;
            if (CSMTable* table = attempt.tables->find(fontName, attempt.style))
                return table;
        }
    }
    return m_builtinTables.find(hintedTableName(facts.csmTableHint), CSMTable::kPlain);
}

const CSMTable* Pellior::findBuiltinRows(float size, const char* name, int32_t style, uint32_t colorType,
                                         const CSMRow** lower, const CSMRow** upper) const
{
    const CSMTable* table = m_builtinTables.find(name, style);
    return table ? table->findRows(nullptr, nullptr, size, colorType, lower, upper) : nullptr;
}

void Pellior::setMaxLevel(int32_t level, ScriptPlayer* movie)
{
    if (!movie || !m_player || std::find(kLevels, kLevels + kLevelCount, level) == kLevels + kLevelCount)
        return;
    if (m_player->movieTextMaxLevel(movie) == level)
        return;
    m_player->setMovieTextMaxLevel(movie, level);
    m_player->markMovieRootDirty(movie);
}

Pellior* getPelliorInstance(GlyphPlayerServices* player)
{
    Pellior*& slot = player->pelliorSlot();
    if (!slot) {
        PlayerLockHold hold(player);
        if (!slot)
            slot = new Pellior(player);
    }
    return slot;
}

bool hasPelliorInstance(GlyphPlayerServices* player)
{
    return player && player->pelliorSlot();
}

void deletePelliorInstance(GlyphPlayerServices* player)
{
    PlayerLockHold hold(player);
    Pellior*& slot = player->pelliorSlot();
    delete slot;
    slot = nullptr;
}

void pelliorAgeFrame(GlyphPlayerServices* player, int64_t elapsedMilliseconds)
{
    if (!hasPelliorInstance(player))
        return;
    Pellior* renderer = player->pelliorSlot();
    renderer->stamp = static_cast<uint32_t>(elapsedMilliseconds);
    const int64_t olderThan = elapsedMilliseconds - int64_t{Pellior::kCacheAgeMilliseconds};
    renderer->ageCaches(player, static_cast<uint32_t>(std::max<int64_t>(olderThan, 0)));
}

}  // namespace pellior
