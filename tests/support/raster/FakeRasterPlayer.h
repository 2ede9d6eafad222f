// A recording stand-in for the core player's services to the rasteriser:
// a settable SWF version and processor count, a count of quit requests, the
// per-thread allocators of a RasterGlobals record, a gradient ramp cache
// that builds with gradientBuildRamp, counts references and can refuse, a
// sampler that counts its entries and pending-sample takes, a largest bitmap
// side, the bitmap cache of its RasterPlayer record, the JPEG-tables
// readers of stand-in movies, an edge allocator that counts the edges out
// and can be told to fail, a render spin lock, and font characters whose
// glyph outlines are lists of path elements and whose GPU shapes it caches
// (or refuses to), with a hook for glyphs converted from shape records.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/software/Gradient.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPlayer.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/REdge.h"
#include "vm/gc/SpinLock.h"

namespace raster_test {

class FakeRasterPlayer final : public RasterPlayer, public RasterPlayerServices {
public:
    FakeRasterPlayer() : RasterPlayer(this) {}
    ~FakeRasterPlayer();

    int32_t currentVersion() const override { return version; }
    bool isVersion8OrLater() const override { return version > 7; }
    void requestQuit() override { ++quitRequests; }
    int32_t processorCount() const override { return processors; }
    RasterThreadAllocators rasterThreadAllocators(int32_t slot) override { return globals->threadAllocators(slot); }
    bool isValidBitmapSize(int32_t width, int32_t height) const override
    {
        return width <= maxBitmapSide && height <= maxBitmapSide;
    }
    BitmapCache* bitmapCache() override { return &m_bitmapCache; }
    JpegReader* movieJpegTables(ScriptPlayer* movie) override
    {
        const auto found = jpegTables.find(movie);
        return found == jpegTables.end() ? nullptr : found->second;
    }

    REdge* allocateEdge() override;
    void freeEdge(REdge* edge) override;
    Krgc::SpinLock& renderSpinLock() override { return spinLock; }

    IGPUShape* findCachedGPUShape(SCharacter* font, uint16_t glyph) override;
    bool cacheGPUShape(SCharacter* font, IGPURenderInterface* renderInterface, uint16_t glyph,
                       IGPUShape* shape) override;
    void fontGlyphPathPrepare(SCharacter* font, uint16_t glyph, const MATRIX* outline) override;
    int32_t fontGlyphPathNext(SCharacter* font, const MATRIX* matrix, GlyphPathElement* out) override;
    // The hook's answer when a test installs one (the display player's
    // converter, say); else false: every font's outline is walked.
    bool fontGlyphRecordShape(SCharacter* font, uint16_t glyph, IGPUShapeBuilder* builder,
                              IGPUShape** shape) override
    {
        *shape = nullptr;
        return glyphRecordShape && glyphRecordShape(font, glyph, builder, shape);
    }
    std::function<bool(SCharacter*, uint16_t, IGPUShapeBuilder*, IGPUShape**)> glyphRecordShape;

    const GradientRamp* acquireGradientRamp(const GradientDefinition& definition, uint8_t mode) override;
    void releaseGradientRamp(const GradientRamp* ramp) override;

    bool pushSamplerEntry(const char* label) override
    {
        if (!hasSampler)
            return false;
        samplerLabels.emplace_back(label);
        ++samplerDepth;
        return true;
    }
    void popSamplerEntry() override { --samplerDepth; }
    void takePendingSamples() override { ++pendingTakes; }

    RasterGlobals* rasterGlobals() override { return globals; }
    // Memory canvases (none while refuseCanvases is set), counted.
    Canvas* createBitmapCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                               uint32_t flags) override;
    Krgc::GC* bitmapCollector() override { return collector; }

    // The references held on the ramps now (0 when every ramp was released).
    int32_t rampReferences() const;
    // Edges allocated and not given back.
    int32_t liveEdges() const { return static_cast<int32_t>(m_edges.size()); }

    int32_t version = 10;
    int32_t processors = 4;
    int32_t quitRequests = 0;
    RasterGlobals* globals = nullptr;
    int32_t maxBitmapSide = 8192;
    Krgc::GC* collector = nullptr;
    bool refuseCanvases = false;
    int32_t canvasesMade = 0;
    std::vector<uint32_t> canvasFlags;
    // Stand-in movies (any distinct pointers) and their tables readers.
    std::map<ScriptPlayer*, JpegReader*> jpegTables;

    bool refuseRamps = false;
    int32_t rampRequests = 0;
    int32_t rampBuilds = 0;
    int32_t rampReleases = 0;

    // Allocations after this many more fail (negative: none fails).
    int32_t edgesBeforeFailure = -1;
    int32_t edgeFrees = 0;
    Krgc::SpinLock spinLock;

    // Glyph outlines by font and glyph; the prepared outline is walked.
    std::map<std::pair<SCharacter*, uint16_t>, std::vector<std::pair<int32_t, GlyphPathElement>>> outlines;
    std::vector<MATRIX> preparedOutlines;
    bool refuseShapeCache = false;
    std::map<std::pair<SCharacter*, uint16_t>, std::unique_ptr<IGPUShape>> cachedShapes;

    bool hasSampler = false;
    int32_t samplerDepth = 0;
    int32_t pendingTakes = 0;
    std::vector<std::string> samplerLabels;

private:
    struct RampEntry {
        std::unique_ptr<GradientRamp> ramp;
        int32_t references = 0;
    };
    std::map<std::vector<uint32_t>, RampEntry> m_ramps;
    std::set<REdge*> m_edges;
    const std::vector<std::pair<int32_t, GlyphPathElement>>* m_path = nullptr;
    size_t m_pathStep = 0;
};

}  // namespace raster_test
