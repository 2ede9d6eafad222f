// The rasteriser context: the scan-conversion state of one software drawing
// target.
//
// A context binds to a target canvas and a clip, receives edge lists with
// their colours, sorts the edges into one bucket per edge row, and keeps the
// active edge list while the paint loop walks the rows. Coordinates are in
// edge units: device pixels times the anti-aliasing factor f (1, 2 or 4).
//
// Per drawing pass: rasterAttachCanvas, rasterEnsureRowBuffers, add edges,
// paint (activate, sort, sweep and resolve row by row).
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/software/RActiveEdge.h"
#include "render/software/REdge.h"
#include "render/software/SpanFunctions.h"

class Canvas;
class RActiveEdgeAllocator;
class RColor;
class RRunAllocator;
struct RRun;
class RasterGlobals;
class RasterPlayerServices;
class TempAlloc;

// Flags word bits.
constexpr uint32_t kRasterAllowSmoothing = 1u << 0;
constexpr uint32_t kRasterRestrictDirectCopies = 1u << 2;

constexpr int32_t kRasterDefaultAntialias = 2;
// The colour stack of one sample holds at most this many colours up to SWF 7,
// and kColorStackLimitSwf8 from SWF 8 on.
constexpr int32_t kColorStackLimitSwf7 = 12;
constexpr int32_t kColorStackLimitSwf8 = 24;
// The touched range starts (and restarts) with these.
constexpr int32_t kTouchedMinStart = 0x7FFFFFFF;
constexpr int32_t kTouchedMaxStart = 0;

struct RRaster {
    // The sweep's list of colours covering the current position.
    RColor* activeColorHead;
    RColor* activeColorTail;
    // Set when stepping may have broken the x order of the active edges.
    uint8_t resort;
    RActiveEdge* activeEdges;
    // One bucket per edge row of the clip; shared by worker clones. The
    // block goes on with one word per bucket of capacity: the last row of
    // the bucket's edges (rasterBucketEnds).
    REdge** rowBuckets;
    int32_t bucketCapacity;
    int32_t rowCount;
    int32_t currentRow;
    // The rows and x spanned by the edges added since the last reset.
    int32_t touchedRowMin;
    int32_t touchedRowMax;
    int32_t touchedXMin;
    int32_t touchedXMax;
    // The span runs of the pixel row being swept (factors 2 and 4) and the
    // run the next span starts in.
    RRun* runs;
    RRun* runCursor;
    // Set by rasterSelectRow.
    uint8_t* rowAddress;
    int32_t pixelRow;
    int32_t antialias;
    uint32_t flags;
    // 16-bit targets are dithered while it is set.
    int32_t dither;
    // The upper 16 bits are the current layer number.
    uint32_t layer;
    uint8_t targetValid;
    uint8_t edgesAdded;
    uint8_t empty;
    uint8_t alphaLayers;
    // The allocators of this context's thread slot (borrowed from the player).
    RRunAllocator* runAllocator;
    RActiveEdgeAllocator* activeEdgeAllocator;
    TempAlloc* tempAlloc;
    Canvas* canvas;
    void* auxiliaryHandle;
    SRECT edgeClip;   // the pixel clip times f
    SRECT pixelClip;
    uintptr_t spareWords[2];
    RasterGlobals* owner;
    RasterPlayerServices* player;
    // Where the previous span of the current edge row ended (edge units).
    int32_t lastX;
    int32_t version;
    int32_t colorStackLimit;
    uint8_t bottomUp;
    // Set once a queued colour reads the pixels below it; the 32-bit reader
    // of a format-7 target then reports alpha 255.
    uint8_t destinationRead;
    uint8_t* pixelBase;
    int32_t rowBytes;
    int32_t pixelFormat;
    int32_t canvasHeight;
    int32_t xOrigin;
    RSpanWriter spanWriter;
    RSpanReader spanReader;
    int32_t passCount;
    int32_t clearOnFirstPass;
    uintptr_t compositingValue;
    RRaster* workerClones[15];
    // -1 for a main-thread context, i for the clone of render worker i.
    int32_t threadSlot;
    uint8_t busy;
    RColor* background;
    // Two edges allocated together, the first linked to the second.
    REdge* sentinelEdges;
    int32_t classCounters[4];
    int32_t rowShift;
    int32_t scanFromRow;
    int32_t bandStart;
    int32_t bandEnd;
};

void rasterInit(RRaster* r, RasterGlobals* owner);
// A worker clone's context: rasterInit, then the thread slot index (the
// render worker's index, 0..14) recorded and the busy flag cleared.
void rasterInitForWorker(RRaster* r, RasterGlobals* owner, int32_t slot);
// Brings a worker clone up to date with its source context before a paint:
// target, clips, factor, row buckets (shared), version and span functions;
// its own active list, colour lists and class counters start empty.
void rasterCloneForWorker(RRaster* clone, const RRaster* source);
// The rows of a paint job: edges are activated from scanFrom, the band is
// [start, end).
void rasterSetPaintRows(RRaster* r, int32_t scanFrom, int32_t start, int32_t end);
void rasterDestroy(RRaster* r);

// Binds a target (or none) and intersects the clip (or none) into the pixel
// clip; a nonzero factor replaces the anti-aliasing factor.
void rasterAttachCanvas(RRaster* r, Canvas* canvas, const SRECT* clip, int32_t factor);
// Sizes and clears the row buckets for the clip and resets the pass state.
void rasterEnsureRowBuffers(RRaster* r);
// Queues an edge list; resetColourClones also forgets the colours' clones.
void rasterAddEdges(RRaster* r, REdge* list, bool resetColourClones);

// Scan conversion, called by the paint loop.
void rasterSetupActiveEdge(RActiveEdge* active, RRaster* r, const REdge* edge, int32_t row, bool exact);
// Activates the edges of the current row's bucket that reach below row,
// set up at row, into the active list.
void rasterActivateEdges(RRaster* r, int32_t row);
// Per bucket the greatest y1 of its edges (INT32_MIN for an empty bucket):
// a bucket whose edges all end at or above a row is passed over whole when
// a band's worker catches up to its first row.
inline int32_t* rasterBucketEnds(const RRaster* r)
{
    return reinterpret_cast<int32_t*>(r->rowBuckets + r->bucketCapacity);
}
void rasterSortActiveEdges(RRaster* r);
// Moves an active edge to row (the next edge row): a sloped line by its
// slope, a curve by its steps (an exact curve interpolated between its
// positions before and after them); sets the resort flag when x may have
// broken the order.
void rasterStepActiveEdge(RRaster* r, RActiveEdge* active, int32_t row);
int32_t rasterNextBucketRow(RRaster* r, int32_t row);
int32_t rasterClassifyEdge(const RRaster* r, const REdge* edge, int32_t mask);

// Takes the allocators of a thread slot from the player.
void rasterTakeThreadAllocators(RRaster* r, int32_t slot);

// Pixel output.
void rasterSelectRow(RRaster* r, int32_t pixelRow);

// The summed sub-samples of one pixel: lanes 0 and 1 in sums[0], lanes 2
// and 3 in sums[1], a 16-bit sum per lane.
struct RPixelAccumulator {
    RRaster* raster;
    uint32_t sums[2];
    int32_t x;
};
void rasterResolvePixel(RPixelAccumulator* accumulator);

bool rasterTryLock(RRaster* r);
void rasterUnlock(RRaster* r);
// Records the current layer number at list[list[0] & 0xFF] when a list is
// given, then advances the layer.
void rasterNextLayer(RRaster* r, uint16_t* list);

// Holds the context's busy flag for a scope when it could take it.
class RasterLock {
public:
    explicit RasterLock(RRaster* r) : m_raster(r), m_taken(rasterTryLock(r)) {}
    ~RasterLock()
    {
        if (m_taken)
            rasterUnlock(m_raster);
    }
    RasterLock(const RasterLock&) = delete;
    RasterLock& operator=(const RasterLock&) = delete;

    bool taken() const { return m_taken; }

private:
    RRaster* m_raster;
    bool m_taken;
};

// Conversions between pixels and edge units.
void rectUpscale(SRECT* rect, int32_t factor);
void rectDownscale(SRECT* rect, int32_t factor);
void rasterScalePoint(const RRaster* r, SPOINT* point);
void rasterUnscalePoint(const RRaster* r, SPOINT* point);
void rasterScaleMatrixToPixels(const RRaster* r, MATRIX* matrix);
void rasterScaledMatrixCopy(const RRaster* r, const MATRIX* in, MATRIX* out);
