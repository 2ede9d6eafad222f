#include "render/software/RasterPaint.h"

#include <algorithm>

#include "player/foundation/geometry/QuadCurve.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/Gradient.h"
#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RRun.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/RasterSweep.h"
#include "render/software/RasterTables.h"
#include "render/software/ShaderFill.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/software/TempAlloc.h"

bool gRasterVerticalFastPath = true;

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
// become the compositing ones of its kind. Kinds whose painters are not
// here keep theirs.
void useCompositingOperations(RRaster* r, RColor* colour) {
    switch (colour->kind) {
    case kColorSolid: {
        const RPaintSpan fill = solidFillFor(r->pixelFormat);
        colour->paintSpan = fill ? fill : &emptyPaintSpan;
        colour->compositeSpan = &solidCompositeSpan;
        break;
    }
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
        if (r->canvas && r->canvas->gpuCompositing()) {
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
    if (r->runAllocator)
        r->runAllocator->trimToFirstBlock();
    if (r->activeEdgeAllocator)
        r->activeEdgeAllocator->trimToFirstBlock();
    if (r->tempAlloc)
        r->tempAlloc->reset();
}

int16_t edgeCoordinate(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// A straight vertical sentinel edge at x from ymin to ymax.
void setSentinelEdge(REdge* edge, int32_t x, int32_t ymin, int32_t ymax) {
    QuadCurve line;
    const SPOINT top{x, ymin};
    const SPOINT bottom{x, ymax};
    quadCurveInitLine(&line, &top, &bottom);
    edge->x0 = edgeCoordinate(line.anchor1.x);
    edge->y0 = edgeCoordinate(line.anchor1.y);
    edge->cx = edgeCoordinate(line.control.x);
    edge->cy = edgeCoordinate(line.control.y);
    edge->x1 = edgeCoordinate(line.anchor2.x);
    edge->y1 = edgeCoordinate(line.anchor2.y);
    edge->straight = quadCurveFlatness(&line) < 2;
}

}  // namespace

void rasterAddShape(RRaster* r, REdge* edges, RColor* colours, RColor* clip, RBlendStack* stack)
{
    if (r->canvas && r->canvas->gpuCompositing())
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
    } else if (r->canvas && r->canvas->gpuCompositing()) {
        r->spanReader = &spanReadZero;
        r->alphaLayers = 0;
    } else {
        r->spanReader = &spanReadWhite;
    }

    const SRECT bounds = rasterPaintBounds(r);
    // A paint large enough to split (rasterPaintSplitsRows) takes bands of
    // rows to the render workers when the player has them; with no worker
    // the main thread paints every row.
    rasterPaintRows(r, bounds.ymin, bounds.ymin, bounds.ymax);

    resetAllocatorsAfterPaint(r);
}

void rasterPaintRows(RRaster* r, int32_t scanFrom, int32_t start, int32_t end)
{
    RenderSamplerEntry sampler(r);
    r->resort = 1;
    r->currentRow = scanFrom;
    // Edges that begin above the band are set up directly at its first row.
    while (r->currentRow < start) {
        rasterActivateEdges(r, start);
        ++r->currentRow;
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
    ICanvasCompositing* compositing = r->canvas->gpuCompositing();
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
