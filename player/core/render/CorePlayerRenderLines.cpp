// The rasteriser's sampler entries and the GPU shapes cached on font
// characters. The sampler entries run on the main thread only: an entry
// pushed for a label stays on the script core's call stack, so time samples
// taken while the rasteriser works are accounted to it, until the matching
// pop. Glyph shapes live in the font character's own table and in the
// render interface's GPU cache (SCharacter's glyph cache).
#include "player/core/CorePlayer.h"
#include "player/display/text/FontGlyphPaths.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"

bool CoreRasterAnswers::pushSamplerEntry(const char* label)
{
    tolvane::AvmCore* core = deliveryCore();
    if (!core || !core->sampler || !label)
        return false;
    // A label the sampler never interned makes no entry: nothing to pop.
    tolvane::String* name = core->sampler->lookupInternedName(label);
    if (!name)
        return false;
    m_samplerEntries.push_back(std::make_unique<tolvane::CallStackEntry>(core, name));
    return true;
}

void CoreRasterAnswers::popSamplerEntry()
{
    if (!m_samplerEntries.empty())
        m_samplerEntries.pop_back();
}

void CoreRasterAnswers::takePendingSamples()
{
    tolvane::AvmCore* core = deliveryCore();
    tolvane::Sampler* sampler = core ? core->sampler : nullptr;
    if (sampler && sampler->sampleDue.load(std::memory_order_relaxed))
        sampler->takePendingSamples();
}

IGPUShape* CoreRasterAnswers::findCachedGPUShape(SCharacter* font, uint16_t glyph)
{
    return FontGlyphPaths::findCachedShape(font, glyph);
}

bool CoreRasterAnswers::cacheGPUShape(SCharacter* font, IGPURenderInterface* renderInterface, uint16_t glyph,
                               IGPUShape* shape)
{
    return FontGlyphPaths::cacheShape(font, renderInterface, glyph, shape);
}
