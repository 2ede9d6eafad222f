/*
 * Manages the lifetime of a rasteriser context and queues edges into it. Attaching a canvas fixes
 * the clip and the row count, the bucket array is then sized and cleared from that count, and only
 * after that can edges be linked in. Worker contexts borrow the source's bucket array and pixel
 * address but own their background colour, sentinel edges and active lists, so the array is freed
 * through the source alone. Edges are linked in place, not copied, so they must outlive the pass.
 */
#include "render/software/RRaster.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "render/gpu/interface/Canvas.h"
#include "render/software/RColor.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterTables.h"
#include "render/software/TargetFormats.h"
#include "vm/gc/FixedHeap.h"
#include "vm/gc/SystemAlloc.h"

namespace {

void resetTouchedRange(RRaster* r) {
    r->touchedRowMin = kTouchedMinStart;
    r->touchedRowMax = kTouchedMaxStart;
    r->touchedXMin = kTouchedMinStart;
    r->touchedXMax = kTouchedMaxStart;
}

// The sentinel pair: two edges of the background colour, fill rule 1.
REdge* makeSentinelEdges(RColor* background) {
    // One block holds both edges, so freeing the first pointer releases the pair. The zeroing
    // leaves color1 unset and ends the list at the second edge.
    auto* edges = static_cast<REdge*>(Krgc::fixedAlloc(2 * sizeof(REdge)));
    std::memset(edges, 0, 2 * sizeof(REdge));
    edges[0].next = &edges[1];
    for (int i = 0; i < 2; ++i) {
        edges[i].color0 = background;
        edges[i].fillRule = 1;
        edges[i].direction = 0;
    }
    return edges;
}

// A curve edge taller than this would step past the end of the reciprocal
// table; the edge builder splits such curves, so one here is corrupt data.
bool isCorruptEdge(const REdge* edge) {
    if (!edge->color0)
        return true;
    // A curve from row 0 to row 256 passes and one to row 257 is refused; a straight edge may have
    // any height.
    return !edge->straight && edge->y1 - edge->y0 > kMaxCurveEdgeRows;
}

}  // namespace

// Overwrites every field without releasing anything, so a context that already owns buckets, a
// background or sentinel edges must go through rasterDestroy first.
void rasterInit(RRaster* r, RasterGlobals* owner)
{
    *r = RRaster{};
    resetTouchedRange(r);
    r->edgesAdded = 0;
    r->empty = 1;
    r->alphaLayers = 0;
    r->owner = owner;
    r->player = nullptr;

    if (owner && !owner->globalTablesBuilt)
        rasterBuildGlobalTables(owner);

    r->flags = 0;
    r->targetValid = 0;
    r->dither = 1;
    r->antialias = kRasterDefaultAntialias;

    r->background = new RColor(r, false);
    r->sentinelEdges = makeSentinelEdges(r->background);

    gRasterWorkerCount.store(rasterComputeWorkerCount(owner), std::memory_order_relaxed);
    // The cleared context would read as slot 0, which is a real worker, so the main-thread value
    // has to be written explicitly.
    r->threadSlot = -1;
}

void rasterInitForWorker(RRaster* r, RasterGlobals* owner, int32_t slot)
{
    rasterInit(r, owner);
    r->threadSlot = slot;
    r->busy = 0;
}

void rasterCloneForWorker(RRaster* clone, const RRaster* source)
{
    clone->antialias = source->antialias;
    clone->flags = source->flags;
    clone->dither = source->dither;
    clone->layer = source->layer;
    clone->targetValid = source->targetValid;
    clone->edgesAdded = source->edgesAdded;
    clone->empty = source->empty;
    clone->alphaLayers = source->alphaLayers;
    clone->canvas = source->canvas;
    clone->edgeClip = source->edgeClip;
    clone->pixelClip = source->pixelClip;
    clone->player = source->player;
    // The pointer and the capacity must travel together, because rasterBucketEnds finds the row
    // ends right behind the last bucket of the capacity. The source may replace the array when its
    // row count grows, so a clone has to be refreshed before it paints again.
    clone->rowBuckets = source->rowBuckets;
    clone->bucketCapacity = source->bucketCapacity;
    clone->rowCount = source->rowCount;
    clone->version = source->version;
    clone->colorStackLimit = source->colorStackLimit;
    clone->destinationRead = source->destinationRead;
    clone->pixelFormat = source->pixelFormat;
    clone->canvasHeight = source->canvasHeight;
    clone->spanWriter = source->spanWriter;
    clone->spanReader = source->spanReader;
    clone->busy = source->busy;
    // What the canvas answers now. The pixel address and row bytes are the
    // source's: a flush to a compositing canvas paints into the pixels it
    // locked, which the canvas queries of attach time do not give.
    clone->auxiliaryHandle = source->canvas ? source->canvas->auxiliaryHandle() : nullptr;
    clone->bottomUp = source->canvas ? source->canvas->isBottomUp() : 0;
    clone->xOrigin = source->canvas ? source->canvas->rowOrigin() : source->xOrigin;
    clone->pixelBase = source->pixelBase;
    clone->rowBytes = source->rowBytes;
    clone->activeColorHead = nullptr;
    clone->activeColorTail = nullptr;
    clone->activeEdges = nullptr;
    clone->runs = nullptr;
    clone->runCursor = nullptr;
    std::fill(std::begin(clone->classCounters), std::end(clone->classCounters), 0);
    clone->rowShift = 0;
}

void rasterSetPaintRows(RRaster* r, int32_t scanFrom, int32_t start, int32_t end)
{
    r->scanFromRow = scanFrom;
    r->bandStart = start;
    r->bandEnd = end;
}

// Frees what the context holds but not the context itself. Pointers are nulled as they go, so a
// second call finds nothing to free.
void rasterDestroy(RRaster* r)
{
    Krgc::systemFreeIfSet(r->rowBuckets);
    r->rowBuckets = nullptr;
    delete r->background;
    r->background = nullptr;
    if (r->sentinelEdges)
        Krgc::fixedFree(r->sentinelEdges);
    r->sentinelEdges = nullptr;
    for (RRaster*& clone : r->workerClones) {
        if (!clone)
            continue;
        // The clone shares the bucket array.
        clone->rowBuckets = nullptr;
        // Releases the clone's own background and sentinel edges; its memory is freed after that.
        rasterDestroy(clone);
        Krgc::systemFree(clone);
        clone = nullptr;
    }
}

void rasterAttachCanvas(RRaster* r, Canvas* canvas, const SRECT* clip, int32_t factor)
{
    // Without a player the version stays as it was; 0 selects the SWF 7 limit.
    if (r->player)
        r->version = r->player->currentVersion();
    r->colorStackLimit = r->version <= 7 ? kColorStackLimitSwf7 : kColorStackLimitSwf8;
    if (factor)
        r->antialias = factor;

    r->canvas = canvas;
    if (!canvas) {
        r->auxiliaryHandle = nullptr;
        r->pixelBase = nullptr;
    } else {
        r->auxiliaryHandle = canvas->auxiliaryHandle();
        r->bottomUp = canvas->isBottomUp();
        r->canvasHeight = canvas->height();
        if (canvas->compositingInterface()) {
            r->pixelBase = nullptr;
            r->rowBytes = 0;
        } else {
            r->pixelBase = canvas->pixels();
            r->rowBytes = canvas->rowBytes();
        }
        r->xOrigin = canvas->rowOrigin();
        r->pixelFormat = canvas->pixelFormat();
        r->spanWriter = spanWriterFor(r->pixelFormat);
        r->spanReader = spanReaderFor(r->pixelFormat);
        r->pixelClip = SRECT{0, canvas->width(), 0, canvas->height()};
    }

    if (clip)
        rectIntersect(&r->pixelClip, clip, &r->pixelClip);

    r->edgeClip = r->pixelClip;
    rectUpscale(&r->edgeClip, r->antialias);
    // An empty clip (the intersection empties an inverted one) has no rows.
    const int64_t rows = static_cast<int64_t>(r->edgeClip.ymax) - r->edgeClip.ymin + 1;
    r->rowCount = rectIsEmpty(&r->pixelClip) || rows <= 0 ? 0 : static_cast<int32_t>(rows);
}

void rasterEnsureRowBuffers(RRaster* r)
{
    // The array only ever grows, and old contents are dropped because everything is cleared below.
    // With 8-byte pointers, 201 rows take 201 * 12 = 2412 bytes.
    if (r->rowCount > r->bucketCapacity) {
        Krgc::systemFreeIfSet(r->rowBuckets);
        // The buckets, then each bucket's last edge row (one block).
        r->rowBuckets = static_cast<REdge**>(
            Krgc::systemAlloc(static_cast<size_t>(r->rowCount) * (sizeof(REdge*) + sizeof(int32_t))));
        r->bucketCapacity = r->rowCount;
    }
    if (r->rowBuckets) {
        std::memset(r->rowBuckets, 0, static_cast<size_t>(r->bucketCapacity) * sizeof(REdge*));
        int32_t* ends = rasterBucketEnds(r);
        // The lowest possible value lets the first edge's y1 win the maximum in rasterAddEdges,
        // even when it is negative.
        std::fill(ends, ends + r->bucketCapacity, INT32_MIN);
    }
    r->activeEdges = nullptr;
    r->activeColorHead = nullptr;
    r->activeColorTail = nullptr;
    resetTouchedRange(r);
    r->edgesAdded = 0;
    r->layer = 0;
    std::fill(std::begin(r->classCounters), std::end(r->classCounters), 0);
    r->rowShift = 0;
    r->compositingValue = 0;
    r->empty = 1;
}

void rasterAddEdges(RRaster* r, REdge* list, bool resetColourClones)
{
    // Edges are added only while a canvas is attached; a canvas that
    // composites on the GPU draws them there.
    if (!r->canvas || r->canvas->compositingInterface())
        return;
    // Buckets sized for an earlier clip cannot take this clip's rows.
    if (!list || !r->rowBuckets || r->rowCount <= 0 || r->rowCount > r->bucketCapacity)
        return;

    const SRECT& clip = r->edgeClip;
    int32_t* ends = rasterBucketEnds(r);
    for (REdge* edge = list; edge; edge = edge->next) {
        if (isCorruptEdge(edge)) {
            if (r->player)
                r->player->requestQuit();
            // Edges ahead of the corrupt one stay queued, and the context is still marked as
            // having edges.
            break;
        }
        // Done before the clip test, so colours of edges outside the clip forget their clones too.
        if (resetColourClones) {
            edge->color0->clearWorkerClones(true);
            if (edge->color1)
                edge->color1->clearWorkerClones(true);
        }
        // An edge ending exactly at ymin covers no row of the clip and is skipped.
        if (edge->y0 > clip.ymax || edge->y1 <= clip.ymin)
            continue;
        r->touchedRowMin = std::min<int32_t>(r->touchedRowMin, edge->y0);
        r->touchedRowMax = std::max<int32_t>(r->touchedRowMax, edge->y1);
        // The control point counts as well, so the x range can be wider than the curve really
        // reaches.
        r->touchedXMin = std::min<int32_t>({r->touchedXMin, edge->x0, edge->x1, edge->cx});
        r->touchedXMax = std::max<int32_t>({r->touchedXMax, edge->x0, edge->x1, edge->cx});
        // Edges starting above the clip share bucket 0. With ymin 100, an edge from 40 to 130
        // gives max(0, -60) = 0, and that bucket's end becomes at least 130.
        const int32_t bucket = std::max(0, edge->y0 - clip.ymin);
        // Pushes at the head through link, leaving next intact for this walk. An edge has a single
        // link, so it can be in one bucket at a time; queueing it again before the buckets are
        // cleared would corrupt the chain.
        edge->link = r->rowBuckets[bucket];
        r->rowBuckets[bucket] = edge;
        ends[bucket] = std::max<int32_t>(ends[bucket], edge->y1);
    }
    // Set even when every edge was clipped away, so these flags do not prove that a bucket is
    // filled.
    r->empty = 0;
    r->edgesAdded = 1;
}

void rasterTakeThreadAllocators(RRaster* r, int32_t slot)
{
    // The allocators come from the player, so one must be set before this call.
    assert(r->player);
    const RasterThreadAllocators allocators = r->player->rasterThreadAllocators(slot);
    r->runAllocator = allocators.runs;
    r->tempAlloc = allocators.temp;
    r->activeEdgeAllocator = allocators.activeEdges;
}

// Never waits: a context already in use gives false. The flag is a plain byte, so it detects
// nested use and does not synchronise threads. Only the caller that got true may unlock.
bool rasterTryLock(RRaster* r)
{
    if (r->busy)
        return false;
    r->busy = 1;
    return true;
}

void rasterUnlock(RRaster* r)
{
    r->busy = 0;
}

void rasterNextLayer(RRaster* r, uint16_t* list)
{
    if (list)
        list[list[0] & 0xFF] = static_cast<uint16_t>(r->layer >> 16);
    // Adds one to the upper half and leaves the lower 16 bits alone; after layer 0xFFFF the number
    // wraps to 0.
    r->layer += 0x10000;
}
