#include "render/software/RasterPaint.h"

#include <algorithm>

#include "player/foundation/geometry/QuadCurve.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapFill.h"
#include "render/software/GlyphRunPainters.h"
#include "render/software/Gradient.h"
#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/RDensityInfo.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RRun.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/RasterSweep.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterTables.h"
#include "render/software/RenderWorkerPool.h"
#include "render/software/SBitmapCore.h"
#include "render/software/ShaderFill.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/software/TempAlloc.h"
#include "vm/gc/SystemAlloc.h"

bool gRasterVerticalFastPath = true;
bool gRasterSplitAnyPaint = false;

namespace {

// Paints below this many pixels, or with fewer rows than eight per
// processor, are not worth splitting.
constexpr int32_t kSplitMinimumPixels = 5000;
constexpr int32_t kSplitRowsPerProcessor = 8;
// The sampler's label for the time spent painting.
constexpr const char* kRenderSamplerLabel = "[render]";

uint16_t currentLayer(const RRaster* r) {
    return static_cast<uint16_t>(r->layer >> 16);
}

bool allTransparentSolids(const RColor* colours) {
    for (const RColor* colour = colours; colour; colour = colour->next) {
        if (colour->kind != kColorSolid || colour->rgba.a != 0)
            return false;
    }
    return true;
}

// A colour under a blend stack always composites: its span operations
// become the compositing ones of its kind (clip regions keep theirs).
void useCompositingOperations(RRaster* r, RColor* colour) {
    switch (colour->kind) {
    case kColorSolid: {
        const RPaintSpan fill = solidFillFor(r->pixelFormat);
        colour->paintSpan = fill ? fill : &emptyPaintSpan;
        colour->compositeSpan = &solidCompositeSpan;
        break;
    }
    case kColorBitmapFill:
        colour->paintSpan = &bitmapFillPaintSpan;
        colour->compositeSpan = &bitmapFillCompositeSpan;
        break;
    case kColorLcdGlyphs:
        colour->paintSpan = &emptyPaintSpan;
        colour->compositeSpan = &lcdGlyphCompositeSpan;
        break;
    case kColorGreyGlyphs:
        colour->paintSpan = &emptyPaintSpan;
        colour->compositeSpan = &greyGlyphCompositeSpan;
        break;
    case kColorProjectedBitmap:
        colour->paintSpan = &projectedBitmapPaintSpan;
        colour->compositeSpan = &projectedBitmapCompositeSpan;
        break;
    case kColorGradientFill:
        // A gradient still without a ramp keeps painting its rgba.
        if (static_cast<const GradientRecord*>(colour->record)->ramp) {
            colour->paintSpan = &gradientWriteSpan;
            colour->compositeSpan = &gradientCompositeSpan;
        }
        break;
    case kColorShaderFill:
        colour->paintSpan = &emptyPaintSpan;
        colour->compositeSpan = &shaderFillCompositeSpan;
        break;
    default:
        break;
    }
}

// What queueing does to the records of glyph runs and bitmaps: a run is
// reset for its next filling and its index sorted; the bitmap level a fill
// reads moves to the front of the bitmap cache.
void touchQueuedKind(RRaster* r, RColor* colour) {
    if (!colour->record)
        return;
    SBitmapCore* bitmap = nullptr;
    switch (colour->kind) {
    case kColorLcdGlyphs:
    case kColorGreyGlyphs:
        static_cast<RDensityInfo*>(colour->record)->resetForQueueing();
        return;
    case kColorBitmapFill:
        bitmap = colour->bitmapFillRecord()->stepper.level;
        break;
    case kColorProjectedBitmap:
        bitmap = static_cast<ProjectedBitmapRecord*>(colour->record)->bitmap;
        break;
    default:
        return;
    }
    BitmapCache* cache = r->player ? r->player->bitmapCache() : nullptr;
    if (bitmap && bitmap->cacheItem && cache)
        cache->touch(bitmap->cacheItem);
}

// Pushes "[render]" on the sampler for a paint on the main thread, and lets
// the sampler take its due samples at the top of each pixel row.
class RenderSamplerEntry {
public:
    explicit RenderSamplerEntry(RRaster* r)
        : m_player(r->threadSlot < 0 ? r->player : nullptr),
          m_pushed(m_player && m_player->pushSamplerEntry(kRenderSamplerLabel))
    {
    }
    ~RenderSamplerEntry()
    {
        if (m_pushed)
            m_player->popSamplerEntry();
    }
    RenderSamplerEntry(const RenderSamplerEntry&) = delete;
    RenderSamplerEntry& operator=(const RenderSamplerEntry&) = delete;

    void pixelRow()
    {
        if (m_pushed)
            m_player->takePendingSamples();
    }

private:
    RasterPlayerServices* m_player;
    bool m_pushed;
};

// Rows [current row, limit) crossed only by pixel-aligned vertical edges,
// at pixel resolution: one sweep per pixel row, no runs.
void paintVerticalRowsFast(RRaster* r, int32_t limit, RenderSamplerEntry& sampler) {
    const int32_t factor = r->antialias;
    rasterSortActiveEdges(r);
    r->rowShift = factor >> 1;
    r->antialias = 1;
    if (r->classCounters[1] > 0) {
        while (r->currentRow < limit) {
            sampler.pixelRow();
            rasterPaintVerticalRows(r, true, r->currentRow + factor);
            r->currentRow += factor;
        }
    } else {
        // Only clip edges: nothing shows on these rows.
        rasterPaintVerticalRows(r, false, limit);
        if (r->canvas && r->canvas->compositingInterface()) {
            for (int32_t row = r->currentRow >> r->rowShift; row < limit >> r->rowShift; ++row)
                rasterSelectRow(r, row);
        }
        r->currentRow = limit;
    }
    r->rowShift = 0;
    r->antialias = factor;
}

// One pixel row of f sub-rows, swept and resolved.
void paintSubRows(RRaster* r) {
    for (int32_t extra = 0; extra < r->antialias - 2; ++extra) {
        rasterSortActiveEdges(r);
        rasterSweepRow(r);
        ++r->currentRow;
        rasterActivateEdges(r, r->currentRow);
    }
    rasterSortActiveEdges(r);
    rasterSweepRow(r);
    ++r->currentRow;
    rasterActivateEdges(r, r->currentRow);
    rasterSortActiveEdges(r);
    rasterSweepRow(r);
    rasterResolveRow(r);
    ++r->currentRow;
    r->runAllocator->reset();
}

void resetAllocatorsAfterPaint(RRaster* r) {
    // A clone's allocators are its thread slot's, taken at the paint.
    if (r->runAllocator)
        r->runAllocator->trimToFirstBlock();
    if (r->activeEdgeAllocator)
        r->activeEdgeAllocator->trimToFirstBlock();
    if (r->tempAlloc)
        r->tempAlloc->reset();
}

// Forgets the worker clones of every queued colour (with their clip
// chains): the arena that held them is reset after a split paint.
void forgetQueuedClones(RRaster* r) {
    for (int32_t i = 0; r->rowBuckets && i < r->rowCount; ++i) {
        for (const REdge* edge = r->rowBuckets[i]; edge; edge = edge->link) {
            edge->color0->clearWorkerClones(true);
            if (edge->color1)
                edge->color1->clearWorkerClones(true);
        }
    }
}

// Takes render workers for a paint of the bounds and starts each on its
// band; returns how many (0: the caller paints everything) and the band.
int32_t startWorkerBands(RRaster* r, const SRECT& bounds, RenderWorker** workers, int32_t* band) {
    const int32_t rows = bounds.ymax - bounds.ymin;
    const int32_t f = r->antialias;
    if (!r->owner || !r->player || rows <= 0)
        return 0;
    if (!gRasterSplitAnyPaint && !rasterPaintSplitsRows(rows, bounds.xmin, bounds.xmax, f, r->player->processorCount()))
        return 0;
    RenderWorkerPool* pool = r->owner->workerPool();
    const int32_t k = pool ? pool->acquireWorkers(kMaxRenderWorkers, workers, false) : 0;
    if (k == 0)
        return 0;
    *band = (rows / (f * (k + 1))) * f;
    for (int32_t i = 0; i < k; ++i) {
        RRaster*& clone = r->workerClones[i];
        if (!clone) {
            clone = static_cast<RRaster*>(Krgc::systemAlloc(sizeof(RRaster), Krgc::kSystemAllocZero));
            rasterInitForWorker(clone, r->owner, i);
        }
        rasterCloneForWorker(clone, r);
        const int32_t start = bounds.ymin + i * *band;
        rasterSetPaintRows(clone, bounds.ymin, start, start + *band);
        rasterTakeThreadAllocators(clone, i + 1);
        clone->runAllocator->reset();
        clone->activeEdgeAllocator->reset();
        workers[i]->startJob(kRenderJobPaintRows, clone);
    }
    return k;
}

// A straight vertical sentinel edge at x from ymin to ymax.
void setSentinelEdge(REdge* edge, int32_t x, int32_t ymin, int32_t ymax) {
    QuadCurve line;
    const SPOINT top{x, ymin};
    const SPOINT bottom{x, ymax};
    quadCurveInitLine(&line, &top, &bottom);
    edgeSetCurve(edge, line);
}

}  // namespace

void rasterAddShape(RRaster* r, REdge* edges, RColor* colours, RColor* clip, RBlendStack* stack)
{
    if (r->canvas && r->canvas->compositingInterface())
        return;
    if (allTransparentSolids(colours))
        return;
    rasterAddEdges(r, edges, false);
    const uint16_t layer = currentLayer(r);
    if (stack)
        stack->layers[std::min<int32_t>(stack->count, kBlendStackDepth)] = layer;
    for (RColor* colour = colours; colour; colour = colour->next) {
        colour->order = (colour->order & 0xFFFF) | static_cast<uint32_t>(layer) << 16;
        colour->insertHint = nullptr;
        colour->clip = clip;
        if (colour->kind == kColorLcdGlyphs)
            r->destinationRead = 1;
        touchQueuedKind(r, colour);
        // A copy left from an earlier queueing goes.
        blendStackFreeCopy(colour->blendStack);
        colour->blendStack = nullptr;
        if (stack) {
            r->destinationRead = 1;
            if (stack->count > 0 && stack->count < kBlendStackDepth && stack->modes[stack->count - 1] != kBlendNormal) {
                // Later shapes of the same layer find the normal entry on top
                // and share its layer number (the one just written).
                stack->modes[stack->count] = kBlendNormal;
                stack->entries[stack->count] = nullptr;
                stack->shaders[stack->count] = nullptr;
                ++stack->count;
            }
            colour->blendStack = blendStackCopy(stack);
            colour->blendMode = kColorNormalAlpha;
            useCompositingOperations(r, colour);
        }
        colour->clearWorkerClones(false);
    }
    if (isClipColour(clip))
        clip->clearWorkerClones(true);
    r->layer += 0x10000;
}

void rasterFillBackground(RRaster* r, SRGB colour)
{
    r->targetValid = 0;
    RColor* background = r->background;
    background->setColorType(kColorSolid);
    background->order = 0;
    background->rgba = RPixel{colour.blue(), colour.green(), colour.red(), 255};
    background->blendMode = kColorOpaque;
    // The prepared pixel follows the colour and the target of this pass.
    background->flags &= static_cast<uint8_t>(~kColorBuilt);
    background->setUp();
    if (background->workerClones) {
        for (int32_t i = 0; i < kMaxRenderWorkers; ++i) {
            if (RColor* clone = background->workerClones[i]) {
                clone->order = background->order;
                clone->rgba = background->rgba;
            }
        }
    }
    REdge* sentinels = r->sentinelEdges;
    const SRECT& clip = r->edgeClip;
    setSentinelEdge(&sentinels[0], clip.xmin, clip.ymin, clip.ymax);
    setSentinelEdge(&sentinels[1], clip.xmax, clip.ymin, clip.ymax);
    sentinels[0].next = &sentinels[1];
    sentinels[1].next = nullptr;
    rasterAddShape(r, sentinels, background, nullptr, nullptr);
}

SRECT rasterPaintBounds(const RRaster* r)
{
    const int32_t f = r->antialias;
    const SRECT& clip = r->edgeClip;
    SRECT bounds;
    bounds.ymin = std::max(r->touchedRowMin & -f, clip.ymin);
    bounds.ymax = std::min((r->touchedRowMax + f - 1) & -f, clip.ymax);
    bounds.xmin = std::max(r->touchedXMin & -f, clip.xmin);
    bounds.xmax = std::min((r->touchedXMax + f - 1) & -f, clip.xmax);
    return bounds;
}

bool rasterPaintSplitsRows(int32_t rows, int32_t left, int32_t right, int32_t factor, int32_t processors)
{
    if (rows < kSplitRowsPerProcessor * processors)
        return false;
    const int64_t pixels = static_cast<int64_t>((right - left) / factor) * (rows / factor);
    return pixels > kSplitMinimumPixels;
}

void rasterPaintAll(RRaster* r)
{
    rasterTakeThreadAllocators(r, 0);
    if (r->canvas)
        r->canvas->prePaint();
    r->runAllocator->reset();
    r->activeEdgeAllocator->reset();
    r->runs = nullptr;
    r->runCursor = nullptr;

    if (r->targetValid) {
        r->spanReader = spanReaderFor(r->pixelFormat);
    } else if (r->canvas && r->canvas->compositingInterface()) {
        r->spanReader = &spanReadZero;
        r->alphaLayers = 0;
    } else {
        r->spanReader = &spanReadWhite;
    }

    const SRECT bounds = rasterPaintBounds(r);
    // A paint large enough to split (rasterPaintSplitsRows) gives bands of
    // rows to render workers; the caller paints the last, largest band and
    // then waits for every worker before anything is cleaned up.
    RenderWorker* workers[kMaxRenderWorkers];
    int32_t band = 0;
    const int32_t k = startWorkerBands(r, bounds, workers, &band);
    rasterPaintRows(r, bounds.ymin, bounds.ymin + k * band, bounds.ymax);
    for (int32_t i = 0; i < k; ++i)
        workers[i]->waitDone();

    resetAllocatorsAfterPaint(r);
    if (k > 0) {
        for (int32_t i = 0; i < k; ++i)
            resetAllocatorsAfterPaint(r->workerClones[i]);
        // The clones lived in the arenas just reset.
        forgetQueuedClones(r);
    }
}

void rasterPaintRows(RRaster* r, int32_t scanFrom, int32_t start, int32_t end)
{
    RenderSamplerEntry sampler(r);
    r->resort = 1;
    r->currentRow = scanFrom;
    if (r->antialias == 1 && start > scanFrom) {
        // Exact curves (factor 1) interpolate between their positions before
        // and after a row's steps, so a curve set up directly at the band's
        // first row can land elsewhere than one stepped there row by row.
        // Set-up at the row above takes the same steps as stepping there
        // from the curve's own first row; the step to the band's first row
        // then interpolates from the same position as one thread does.
        const int32_t above = start - 1;
        while (r->currentRow < start) {
            rasterActivateEdges(r, above);
            ++r->currentRow;
        }
        r->currentRow = above;
        rasterAdvanceActiveEdges(r);
        r->currentRow = start;
    } else {
        // Lines and nearest-step curves set up at a row equal the same edges
        // stepped there, so edges above the band start at its first row.
        while (r->currentRow < start) {
            rasterActivateEdges(r, start);
            ++r->currentRow;
        }
    }
    if (r->antialias == 1) {
        for (; r->currentRow < end; ++r->currentRow) {
            sampler.pixelRow();
            rasterActivateEdges(r, r->currentRow);
            rasterSortActiveEdges(r);
            rasterSweepRow(r);
        }
    } else {
        const int32_t f = r->antialias;
        while (r->currentRow < end) {
            sampler.pixelRow();
            const int32_t row = r->currentRow;
            rasterActivateEdges(r, row);
            if (gRasterVerticalFastPath && r->classCounters[2] == 0) {
                const int32_t limit = std::min(rasterNextBucketRow(r, row), end) & -f;
                if (limit > row) {
                    paintVerticalRowsFast(r, limit, sampler);
                    continue;
                }
            }
            paintSubRows(r);
        }
    }
    r->activeEdges = nullptr;
}

void rasterPaintVerticalRows(RRaster* r, bool sweep, int32_t endRow)
{
    rasterSelectRow(r, r->currentRow >> r->rowShift);
    if (sweep)
        rasterSweepColours(r);
    else
        rasterClearActiveColours(r);
    for (RActiveEdge* edge = r->activeEdges; edge;) {
        RActiveEdge* next = edge->next;
        if (edge->lastRow <= endRow)
            rasterRetireActiveEdge(r, edge);
        edge = next;
    }
    rasterClearActiveColours(r);
}

void rasterFinishPass(RRaster* r)
{
    if (r->clearOnFirstPass && r->passCount == 0 && r->canvas)
        r->canvas->clearRect(&r->pixelClip, 0);
    ++r->passCount;
    if (!r->edgesAdded)
        return;
    if (!r->empty)
        rasterPaintAll(r);
    rasterEnsureRowBuffers(r);
    r->targetValid = 1;
}

void rasterFlushToCompositingTarget(RRaster* r)
{
    if (!r->edgesAdded || !r->canvas)
        return;
    IGPUCompositing* compositing = r->canvas->compositingInterface();
    if (!compositing)
        return;
    if (!r->empty) {
        r->targetValid = 0;
        r->alphaLayers = 1;
        SRECT area = rasterPaintBounds(r);
        rectDownscale(&area, r->antialias);
        if (area.xmin < area.xmax && area.ymin < area.ymax && r->canvas->lock(&area)) {
            r->pixelBase = r->canvas->pixels();
            r->rowBytes = r->canvas->rowBytes();
            rasterPaintAll(r);
            r->canvas->unlock(false);
        }
        compositing->changedRect(&area, r->compositingValue, 1, 0, 0);
    }
    rasterEnsureRowBuffers(r);
    r->targetValid = 1;
}

void rasterBeginTarget(RRaster* r)
{
    if (r->canvas && r->canvas->compositingInterface())
        rasterFlushToCompositingTarget(r);
    else
        rasterFinishPass(r);
}
