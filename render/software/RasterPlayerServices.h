// What the software rasteriser asks of the core player. The core player
// derives from this class; until it exists, tests implement it with a fake.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/IContentVersion.h"
#include "player/foundation/geometry/SPOINT.h"
#include "render/software/Gradient.h"

namespace Krgc {
class GC;
class SpinLock;
}
namespace coreplayer {
class View;
}

class BitmapCache;
class Canvas;
class RasterGlobals;
class IGPURenderInterface;
class JpegReader;
class RActiveEdgeAllocator;
class RRunAllocator;
class IGPUShape;
class IGPUShapeBuilder;
class SCharacter;
class ScriptPlayer;
class TempAlloc;
struct MATRIX;
struct REdge;

// One element of a font glyph's outline (twips): the end point, and the
// control point of a curve (a line's midpoint, with isLine set).
struct GlyphPathElement {
    SPOINT point;
    SPOINT control;
    uint8_t isLine;
};
constexpr int32_t kGlyphPathMove = 1;
constexpr int32_t kGlyphPathSegment = 0;
constexpr int32_t kGlyphPathEnd = 128;

// The per-thread allocators of one thread slot (0 the main thread, i + 1
// render worker i).
struct RasterThreadAllocators {
    RRunAllocator* runs;
    TempAlloc* temp;
    RActiveEdgeAllocator* activeEdges;
};

class RasterPlayerServices : public IContentVersion {
public:
    // The SWF version that governs the player's behaviour now.
    virtual int32_t currentVersion() const = 0;
    // Asks the player to quit (corrupt drawing data).
    virtual void requestQuit() = 0;
    // The number of processors, at least 1.
    virtual int32_t processorCount() const = 0;
    // The allocators of a thread slot (0..15), created on first use.
    virtual RasterThreadAllocators rasterThreadAllocators(int32_t slot) = 0;

    // The gradient ramp cache (the core player's GradRampHashTable): the
    // shared ramp of a definition and interpolation mode (found, or built
    // with gradientBuildRamp), its count raised; none when no ramp can be
    // made. Each acquired ramp is released once.
    virtual const GradientRamp* acquireGradientRamp(const GradientDefinition& definition, uint8_t mode) = 0;
    virtual void releaseGradientRamp(const GradientRamp* ramp) = 0;

    // The sampler, on the main thread only: pushes a pseudo-method entry
    // named by the label (interned with tolvane::Sampler::lookupInternedName)
    // for the time until the pop (false, and nothing to pop, when the player
    // has no sampler), and lets the sampler take the samples that fell due.
    virtual bool pushSamplerEntry(const char* label) = 0;
    virtual void popSamplerEntry() = 0;
    virtual void takePendingSamples() = 0;

    // Bitmaps: whether the movie version allows a bitmap of that size, the
    // player's bitmap cache (kept in its RasterPlayer record), and the shared
    // JPEG-tables reader a movie's JPEGTables tag made (null without one).
    virtual bool isValidBitmapSize(int32_t width, int32_t height) const = 0;
    virtual BitmapCache* bitmapCache() = 0;
    virtual JpegReader* movieJpegTables(ScriptPlayer* movie) = 0;

    // Edges from the player's fixed-size edge allocator: an edge (contents
    // undefined), or none when memory is short; freeEdge gives one back.
    virtual REdge* allocateEdge() = 0;
    virtual void freeEdge(REdge* edge) = 0;

    // The render spin lock of the player's globals: it serialises taking
    // render workers and releasing glyph images.
    virtual Krgc::SpinLock& renderSpinLock() = 0;

    // Font characters' glyphs drawn as GPU shapes: the shape cached on a
    // font character for a glyph (none when there is none); caching one
    // (false when it cannot be cached: the shape is then destroyed); a
    // glyph's outline prepared for walking through the outline matrix; and
    // its next element (kGlyphPathMove, kGlyphPathSegment or kGlyphPathEnd).
    virtual IGPUShape* findCachedGPUShape(SCharacter* font, uint16_t glyph) = 0;
    virtual bool cacheGPUShape(SCharacter* font, IGPURenderInterface* renderInterface, uint16_t glyph,
                               IGPUShape* shape) = 0;
    virtual void fontGlyphPathPrepare(SCharacter* font, uint16_t glyph, const MATRIX* outline) = 0;
    virtual int32_t fontGlyphPathNext(SCharacter* font, const MATRIX* matrix, GlyphPathElement* out) = 0;
    // The GPU shape of a glyph of a font whose glyphs are SWF shape records
    // (DefineFont, DefineFont2, DefineFont3), built by the builder from
    // those records in the font's own units (non-zero winding, its one fill
    // given by its user): true for such a font, with the shape or none when
    // it cannot be built; false for a font whose glyphs are outlines (device
    // and compact fonts), whose outline is walked instead.
    virtual bool fontGlyphRecordShape(SCharacter* font, uint16_t glyph, IGPUShapeBuilder* builder,
                                      IGPUShape** shape) = 0;

    // ---- Bitmap data: the canvases of script bitmaps and the work on them.
    // The rasteriser's share of the player's globals (its render workers and
    // the owner of raster contexts); none while the player has none.
    virtual RasterGlobals* rasterGlobals() = 0;
    // A canvas made through a view (null: the player's own view). A CPU
    // canvas (flag 0x100) that the view cannot make is made in system
    // memory; none when no canvas can be had. The caller owns it.
    virtual Canvas* createBitmapCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                       uint32_t flags) = 0;
    // The collector told of the pixel memory bitmaps own (external memory).
    virtual Krgc::GC* bitmapCollector() = 0;

protected:
    ~RasterPlayerServices() = default;
};
