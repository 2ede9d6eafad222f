// The sweep of one edge row and the emission of spans.
#include "render/software/RasterSweep.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "render/software/RActiveEdge.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RRun.h"
#include "render/software/StackCompositing.h"

namespace {

// An opaque, unclipped colour without blend stack hides everything below it.
bool hidesBelow(const RColor* colour) {
    // A clipped colour does not count even where its clip is inside. That costs at most an extra
    // span boundary, whereas a wrong yes would lose a visible change.
    return colour->blendMode == kColorOpaque && colour->clip == nullptr && !colour->blendStack;
}

// Whether nothing above place (none: the bottom) hides it.
bool visibleAt(const RRaster* r, const RColor* place) {
    // The list runs from the topmost colour at the head down to the tail, in falling order.
    for (const RColor* c = r->activeColorHead; c && c != place; c = c->activeNext) {
        if (hidesBelow(c))
            return false;
    }
    return true;
}

// Clip regions never paint; a clipped colour shows only where every colour
// of its clip chain is inside.
bool hiddenByClip(const RColor* colour) {
    if (colour->kind == kColorClipRegion)
        return true;
    for (const RColor* clip = colour->clip; isClipColour(clip); clip = clip->clip) {
        if (!clip->inside)
            return true;
    }
    return false;
}

// The colour a new colour goes directly above (none: below the tail): the
// first whose order is not greater than its own, searched from the colour's
// insertion hint when that colour is still linked above its place.
RColor* insertionPlace(const RRaster* r, const RColor* colour) {
    const RColor* tail = r->activeColorTail;
    if (!tail || tail->order >= colour->order)
        return nullptr;
    RColor* place = r->activeColorHead;
    const RColor* hint = colour->insertHint;
    // A non-zero inside marks a colour as linked, so the hint's activeNext can be followed. Its
    // order must also be greater, or the search would start below the right place. With orders 9,
    // 7, 4 and 2 linked and 7 as the hint, a colour of order 5 is compared with 4 first.
    if (hint && hint->inside && hint->order > colour->order)
        place = hint->activeNext;
    while (place && place->order > colour->order)
        place = place->activeNext;
    return place;
}

void insertColour(RRaster* r, RColor* colour, int8_t inside, int32_t x) {
    RColor* place = insertionPlace(r, colour);
    // The span up to x belongs to the colours active before this one, so it is emitted before
    // linking. Under a hiding colour nothing visible changes, and the current span simply runs on.
    if (visibleAt(r, place))
        rasterEmitSpan(r, x);
    RColor* above = place ? place->activePrev : r->activeColorTail;
    colour->activePrev = above;
    colour->activeNext = place;
    (above ? above->activeNext : r->activeColorHead) = colour;
    (place ? place->activePrev : r->activeColorTail) = colour;
    colour->inside = inside;
    // Rows resemble each other, so the colour above now is a good starting point for the next
    // insertion.
    colour->insertHint = colour->activePrev;
}

void removeColour(RRaster* r, RColor* colour, int32_t x) {
    // The span is emitted while the colour is still linked, because it covers the pixels up to x.
    if (visibleAt(r, colour))
        rasterEmitSpan(r, x);
    (colour->activePrev ? colour->activePrev->activeNext : r->activeColorHead) = colour->activeNext;
    (colour->activeNext ? colour->activeNext->activePrev : r->activeColorTail) = colour->activePrev;
    colour->activeNext = nullptr;
    colour->activePrev = nullptr;
    colour->inside = 0;
}

void toggleColour(RRaster* r, RColor* colour, int32_t x) {
    if (colour->inside)
        removeColour(r, colour, x);
    else
        insertColour(r, colour, 1, x);
}

// Non-zero winding: the colour stays inside while its count is not zero.
void windColour(RRaster* r, RColor* colour, int8_t direction, int32_t x) {
    // Edges of direction +1, +1, -1, -1 give the counts 1, 2, 1, 0: the colour is inserted at the
    // first edge and removed at the last, with no span boundary between. Direction 0 must not
    // insert, as it would link a colour whose inside is 0.
    if (!colour->inside) {
        if (direction != 0)
            insertColour(r, colour, direction, x);
        return;
    }
    const auto inside = static_cast<int8_t>(colour->inside + direction);
    if (inside == 0)
        removeColour(r, colour, x);
    else
        colour->inside = inside;
}

// The run of a pixel row before anything is recorded: the whole clip.
void startRowRuns(RRaster* r) {
    // Without a run the row's list stays empty and emitRuns records nothing; the next sub-row
    // tries again.
    RRun* run = r->runAllocator ? r->runAllocator->alloc() : nullptr;
    if (!run)
        return;
    std::memset(run, 0, kRunHeaderBytes);
    run->start = r->edgeClip.xmin;
    run->end = r->edgeClip.xmax;
    r->runs = run;
}

// Splits a run at x; the new right part follows it. A run that holds only
// opaque stacks copies its header and the one colour of each sample.
RRun* splitRun(RRaster* r, RRun* run, int32_t x) {
    RRun* right = r->runAllocator->alloc();
    if (!right)
        return nullptr;
    // The right part inherits the samples of earlier sub-rows, which covered both halves. If no
    // run can be had, the left one is unchanged.
    if (run->transparent) {
        std::memcpy(right, run, sizeof(RRun));
    } else {
        std::memcpy(right, run, kRunHeaderBytes);
        for (int32_t i = 0; i < kRunSamples; ++i)
            right->stacks[i][0] = run->stacks[i][0];
    }
    right->start = x;
    right->next = run->next;
    run->end = x;
    run->next = right;
    return right;
}

// Records the visible colours of this sub-row as the run's next sample.
void recordSample(RRaster* r, RRun* run) {
    const int32_t sample = run->sampleCount;
    assert(sample < kRunSamples);
    RColor** stack = run->stacks[sample];
    const int32_t limit = std::clamp(r->colorStackLimit, 1, kRunStackDepth);
    int32_t depth = 0;
    for (RColor* colour = r->activeColorHead; colour; colour = colour->activeNext) {
        if (hiddenByClip(colour))
            continue;
        // Past the limit, lower colours overwrite the last slot, so the lowest one survives: with
        // limit 3, colours A, B, C, D leave A, B, D. An opaque colour at the bottom is thus kept.
        const int32_t slot = depth < limit ? depth++ : limit - 1;
        stack[slot] = colour;
        if (sample > 0 && (slot >= run->depths[0] || run->stacks[0][slot] != colour))
            run->samplesDiffer = 1;
        if (colour->kind != kColorSolid)
            run->nonSolid = 1;
        // Nothing below an opaque colour shows. As transparent is set only after this test, a run
        // without it has exactly one colour per sample, which splitRun and the resolver rely on.
        if (colour->blendMode == kColorOpaque)
            break;
        run->transparent = 1;
        if (colour->kind == kColorLcdGlyphs || colour->blendStack) {
            // These colours depend on the target's pixel, so the run's value cannot be computed
            // once and reused.
            run->destination = 1;
            run->nonSolid = 1;
        }
    }
    if (depth == 0)
        return;
    run->depths[sample] = static_cast<uint8_t>(depth);
    run->sampleCount = sample + 1;
    // This catches a shallower stack, which the slot comparison misses: depth 2 against 3 with the
    // same first two colours.
    if (depth != run->depths[0])
        run->samplesDiffer = 1;
}

void emitPixels(RRaster* r, int32_t from, int32_t to) {
    const int32_t shift = r->rowShift;
    // Edge units become pixels here: with shift 2, the span from 8 to 20 covers pixels 2 to 4.
    const int32_t x1 = std::max(from >> shift, r->pixelClip.xmin);
    const int32_t x2 = std::min(to >> shift, r->pixelClip.xmax);
    if (x1 >= x2)
        return;
    RColor* stack[kFactorOneStackDepth];
    const int32_t limit = shift ? std::clamp(r->colorStackLimit, 1, kColorStackLimitSwf8) : kFactorOneStackDepth;
    const int32_t count = rasterCollectColourStack(r, stack, limit);
    if (count == 0)
        return;
    if (stack[0]->blendMode == kColorOpaque)
        stack[0]->paintSpan(stack[0], x1, x2, 1);
    else
        compositeStackSpan(r, x1, x2, stack, count);
}

void emitRuns(RRaster* r, int32_t from, int32_t to) {
    RRun* run = r->runCursor;
    if (!run || run->start >= to)
        return;
    // A run from 0 to 40 and a span from 8 to 20 give runs 0-8, 8-20 and 20-40, of which the
    // middle one gets the sample. Both cuts come before recording, so the outer parts do not
    // inherit it.
    while (run && run->end <= from)
        run = run->next;
    if (run && run->start < from) {
        RRun* right = splitRun(r, run, from);
        if (!right) {
            r->runCursor = run;
            return;
        }
        run = right;
    }
    while (run && run->start < to) {
        if (run->end <= to) {
            recordSample(r, run);
            run = run->next;
            continue;
        }
        RRun* right = splitRun(r, run, to);
        if (!right)
            break;
        recordSample(r, run);
        run = right;
        break;
    }
    // Spans of a sweep come left to right, so the next one can continue from here.
    r->runCursor = run;
}

}  // namespace

void rasterRetireActiveEdge(RRaster* r, RActiveEdge* edge)
{
    (edge->prev ? edge->prev->next : r->activeEdges) = edge->next;
    if (edge->next)
        edge->next->prev = edge->prev;
    // The edge keeps its own next pointer and is not freed here.
    --r->classCounters[edge->edgeClass];
}

void rasterClearActiveColours(RRaster* r)
{
    for (RColor* colour = r->activeColorHead; colour;) {
        RColor* next = colour->activeNext;
        colour->inside = 0;
        colour->activeNext = nullptr;
        colour->activePrev = nullptr;
        colour = next;
    }
    r->activeColorHead = nullptr;
    r->activeColorTail = nullptr;
}

int32_t rasterCollectColourStack(const RRaster* r, RColor** stack, int32_t limit)
{
    // The caller's limit must be at least 1, since an overfull stack reuses slot limit - 1.
    int32_t count = 0;
    for (RColor* colour = r->activeColorHead; colour; colour = colour->activeNext) {
        if (hiddenByClip(colour))
            continue;
        stack[count < limit ? count++ : limit - 1] = colour;
        if (colour->blendMode == kColorOpaque)
            break;
    }
    return count;
}

void rasterSweepColours(RRaster* r)
{
    rasterClearActiveColours(r);
    r->lastX = r->edgeClip.xmin;
    // The edges must already be sorted by x. A colour still inside after the last edge gets no
    // closing span; it is just cleared.
    for (RActiveEdge* edge = r->activeEdges; edge; edge = edge->next) {
        switch (edge->fillRule) {
        case 0:
            // Such an edge can separate two fills: at x = 12 one colour leaves and the other
            // enters, and the second toggle has only an empty span left to emit.
            toggleColour(r, edge->color0, edge->x);
            if (edge->color1)
                toggleColour(r, edge->color1, edge->x);
            break;
        case 1:
            toggleColour(r, edge->color0, edge->x);
            break;
        default:
            windColour(r, edge->color0, edge->direction, edge->x);
            break;
        }
    }
    rasterClearActiveColours(r);
}

void rasterSweepRow(RRaster* r)
{
    const int32_t row = r->currentRow;
    if (r->antialias == 1) {
        // At factor 1 spans are painted during the sweep, so the row address is needed now;
        // otherwise rasterResolveRow selects the row.
        rasterSelectRow(r, row);
    } else {
        if (!r->runs)
            startRowRuns(r);
        r->runCursor = r->runs;
    }
    rasterSweepColours(r);
    // Advancing moves the edges to the next row's x, so it must follow the sweep.
    rasterAdvanceActiveEdges(r);
}

void rasterAdvanceActiveEdges(RRaster* r)
{
    const int32_t row = r->currentRow;
    for (RActiveEdge* edge = r->activeEdges; edge;) {
        RActiveEdge* next = edge->next;
        // lastRow is exclusive: an edge with lastRow 10 is stepped at row 8 and retired at row 9.
        if (row + 1 < edge->lastRow)
            rasterStepActiveEdge(r, edge, row + 1);
        else
            rasterRetireActiveEdge(r, edge);
        edge = next;
    }
}

void rasterEmitSpan(RRaster* r, int32_t x)
{
    const int32_t from = r->lastX;
    r->lastX = x;
    if (r->antialias == 1)
        emitPixels(r, from, x);
    else
        emitRuns(r, from, x);
}

RPixel rasterEvaluateColour(RColor* colour, int32_t x, uint32_t key)
{
    // The key spares a second evaluation when several samples or runs need the same colour at the
    // same pixel.
    if (colour->kind != kColorSolid && colour->pixelKey != key) {
        if (const RPixelEvaluator evaluate = kPixelEvaluators[colour->kind])
            evaluate(colour, x);
        colour->pixelKey = key;
    }
    return colour->rgba;
}
