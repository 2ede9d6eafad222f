/*
 * Implements the services the rasteriser asks of its player with simple containers, counters and
 * switches that a test sets or reads. Ramps are shared through a reference-counted cache, edges
 * are tracked in a set until they are freed, and GPU shapes are owned by a map. Walking a glyph
 * takes two steps: fontGlyphPathPrepare selects the outline and rewinds, then fontGlyphPathNext
 * hands out one element per call. That position is a single shared state, so only one glyph can be
 * walked at a time.
 */
#include "tests/support/raster/FakeRasterPlayer.h"

#include "render/software/BitmapCanvas.h"

#include <algorithm>

namespace raster_test {

Canvas* FakeRasterPlayer::createBitmapCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                             uint32_t flags)
{
    if (refuseCanvases)
        return nullptr;
    ++canvasesMade;
    canvasFlags.push_back(flags);
    return BitmapCanvas::create(view, width, height, format, flags);
}

namespace {

// The cache's key: the interpolation mode, the stops in use and their colours.
std::vector<uint32_t> rampKey(const GradientDefinition& definition, uint8_t mode) {
    // Stops beyond the count are left out, so leftover values in unused slots cannot split equal
    // gradients. Two stops give a key of six words: mode, 2, then ratio and colour twice.
    const int32_t count = std::min<int32_t>(definition.count, kGradientMaxStops);
    std::vector<uint32_t> key{static_cast<uint32_t>(mode & kGradientInterpolationMask), static_cast<uint32_t>(count)};
    for (int32_t i = 0; i < count; ++i) {
        key.push_back(definition.ratios[i]);
        key.push_back(definition.colors[i]);
    }
    return key;
}

}  // namespace

const GradientRamp* FakeRasterPlayer::acquireGradientRamp(const GradientDefinition& definition, uint8_t mode)
{
    ++rampRequests;
    if (refuseRamps)
        return nullptr;
    // operator[] creates an empty entry for a new key, so a null ramp means it has yet to be
    // built. A repeat request raises only the references.
    RampEntry& entry = m_ramps[rampKey(definition, mode)];
    if (!entry.ramp) {
        entry.ramp = std::make_unique<GradientRamp>();
        gradientBuildRamp(entry.ramp.get(), &definition, mode);
        ++rampBuilds;
    }
    ++entry.references;
    return entry.ramp.get();
}

// Callers hold just the pointer, so the cache is searched by address. An unknown pointer raises
// rampReleases and changes nothing else.
void FakeRasterPlayer::releaseGradientRamp(const GradientRamp* ramp)
{
    ++rampReleases;
    for (auto it = m_ramps.begin(); it != m_ramps.end(); ++it) {
        if (it->second.ramp.get() != ramp)
            continue;
        // The last release drops the ramp, so the next request for the same gradient builds it
        // again and raises rampBuilds.
        if (--it->second.references == 0)
            m_ramps.erase(it);
        return;
    }
}

FakeRasterPlayer::~FakeRasterPlayer()
{
    for (REdge* edge : m_edges)
        delete edge;
}

REdge* FakeRasterPlayer::allocateEdge()
{
    // Set to 2, two allocations succeed and later ones return null. A negative value is never
    // decremented, so it sets no limit.
    if (edgesBeforeFailure == 0)
        return nullptr;
    if (edgesBeforeFailure > 0)
        --edgesBeforeFailure;
    REdge* edge = new REdge{};
    m_edges.insert(edge);
    return edge;
}

void FakeRasterPlayer::freeEdge(REdge* edge)
{
    ++edgeFrees;
    m_edges.erase(edge);
    delete edge;
}

IGPUShape* FakeRasterPlayer::findCachedGPUShape(SCharacter* font, uint16_t glyph)
{
    const auto found = cachedShapes.find({font, glyph});
    return found == cachedShapes.end() ? nullptr : found->second.get();
}

bool FakeRasterPlayer::cacheGPUShape(SCharacter* font, IGPURenderInterface*, uint16_t glyph, IGPUShape* shape)
{
    // The shape is owned here either way: a refusal deletes it, so the caller must not use it
    // after false. Below, reset also deletes a shape already cached under the same key.
    if (refuseShapeCache) {
        delete shape;
        return false;
    }
    cachedShapes[{font, glyph}].reset(shape);
    return true;
}

void FakeRasterPlayer::fontGlyphPathPrepare(SCharacter* font, uint16_t glyph, const MATRIX* outline)
{
    preparedOutlines.push_back(*outline);
    const auto found = outlines.find({font, glyph});
    // Points into the outlines map, so that entry must stay in place until the walk ends. A glyph
    // without an outline leaves null, and the walk ends at once.
    m_path = found == outlines.end() ? nullptr : &found->second;
    m_pathStep = 0;
}

int32_t FakeRasterPlayer::fontGlyphPathNext(SCharacter*, const MATRIX*, GlyphPathElement* out)
{
    if (!m_path || m_pathStep >= m_path->size())
        return kGlyphPathEnd;
    const auto& [code, element] = (*m_path)[m_pathStep++];
    *out = element;
    return code;
}

int32_t FakeRasterPlayer::rampReferences() const
{
    int32_t references = 0;
    for (const auto& [key, entry] : m_ramps)
        references += entry.references;
    return references;
}

}  // namespace raster_test
