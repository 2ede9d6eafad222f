// What the software rasteriser asks of the core player. The core player
// derives from this class; until it exists, tests implement it with a fake.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/IContentVersion.h"
#include "render/software/Gradient.h"

class BitmapCache;
class JpegReader;
class RActiveEdgeAllocator;
class RRunAllocator;
class ScriptPlayer;
class TempAlloc;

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

protected:
    ~RasterPlayerServices() = default;
};
