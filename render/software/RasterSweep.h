// The scanline sweep: for every edge row the active edges are walked from
// left to right, the colours they bound are switched on and off in the
// context's active colour list (sorted by stacking order, topmost at the
// head), and a span is emitted wherever the visible result changes.
//
// Without anti-aliasing (factor 1, and the paint loop's fast path) a span is
// painted at once. At factors 2 and 4 spans are recorded as runs of the
// pixel row, one colour stack per sub-row, and rasterResolveRow turns the
// runs into pixels after the last sub-row, partial pixels by coverage.
#pragma once

#include <cstdint>

#include "render/software/RPixel.h"
#include "render/software/RRaster.h"

class RColor;
struct RActiveEdge;
struct RRaster;
struct RRun;

// The stack of one factor-1 span holds at most this many colours; the fast
// path collects into the same stack up to the context's depth limit.
constexpr int32_t kFactorOneStackDepth = 255;
static_assert(kFactorOneStackDepth >= kColorStackLimitSwf8);

// Sweeps the current edge row and moves the active edges to the next row.
void rasterSweepRow(RRaster* r);
// The colour toggles and span emission of one sweep over the active edges
// in x order, without moving them (the sweep's first steps; the fast path
// of the paint loop uses it alone for rows of vertical edges).
void rasterSweepColours(RRaster* r);
// Emits the span from the context's last x to x (edge units) with the
// active colours as they are.
void rasterEmitSpan(RRaster* r, int32_t x);
// Paints the pixel row whose runs the sub-rows recorded.
void rasterResolveRow(RRaster* r);

// Unlinks an active edge from the list and counts it out of its class.
void rasterRetireActiveEdge(RRaster* r, RActiveEdge* edge);
// Steps every active edge from the current row to the next, retiring those
// that end there (what the sweep does after a row's spans).
void rasterAdvanceActiveEdges(RRaster* r);

// Empties the active colour list (every colour leaves it with inside 0).
void rasterClearActiveColours(RRaster* r);

// Collects the visible colours from the top of the active list, topmost
// first: clip regions and colours whose clip chain is not inside are
// skipped; when limit (at least 1) colours are stored, each further colour
// replaces the last one; the collection stops after the first opaque colour.
int32_t rasterCollectColourStack(const RRaster* r, RColor** stack, int32_t limit);

// The pixel key of pixel x of pixel row row: each non-solid colour is
// evaluated at most once per pixel.
constexpr uint32_t rasterPixelKey(int32_t row, int32_t x) {
    return static_cast<uint32_t>(row) << 16 | (static_cast<uint32_t>(x) & 0xFFFF);
}
// The colour at pixel x of the current row, evaluated into its rgba when it
// is not solid and has not been evaluated for this pixel key.
RPixel rasterEvaluateColour(RColor* colour, int32_t x, uint32_t key);
