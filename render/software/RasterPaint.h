// Shape queueing and the paint driver.
//
// Drawing into a context goes in passes: shapes (an edge list with its
// colour list) are queued with rasterAddShape, a background optionally with
// rasterFillBackground, and rasterFinishPass paints everything queued (or,
// for a canvas that composites on the GPU, rasterFlushToCompositingTarget
// paints at once into its locked pixels). rasterPaintAll decides the rows
// to paint and rasterPaintRows walks them: it activates, sorts and sweeps
// the edges row by row and takes a fast path, at pixel resolution, through
// rows crossed only by pixel-aligned vertical edges.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/geometry/SRGB.h"

class RColor;
struct RBlendStack;
struct REdge;
struct RRaster;

// Queues a shape for the current layer and advances the layer. Colours
// queued later stack above colours queued earlier; a colour queued under a
// blend stack gets its own copy of it. clip: none, clipChainEnd() or the
// clip colour that gates the colours.
void rasterAddShape(RRaster* r, REdge* edges, RColor* colours, RColor* clip, RBlendStack* stack);
// Queues the context's background colour (opaque, from the colour's blue,
// green and red) over the whole clip; the target's old pixels are then not
// read by this pass.
void rasterFillBackground(RRaster* r, SRGB colour);
// Paints everything queued.
void rasterPaintAll(RRaster* r);
// Paints edge rows [start, end), activating edges from scanFrom.
void rasterPaintRows(RRaster* r, int32_t scanFrom, int32_t start, int32_t end);
// One pixel row at pixel resolution while only vertical edges are active
// (with sweep: its spans), then retires the edges ending at or before endRow.
void rasterPaintVerticalRows(RRaster* r, bool sweep, int32_t endRow);
// Ends a pass: clears the target on the first pass when asked, paints what
// was queued and resets the row buffers.
void rasterFinishPass(RRaster* r);
// Paints what was queued straight into a canvas that composites on the GPU,
// within its locked pixels, and tells its compositing interface the changed
// rectangle; the pass is reset in every case.
void rasterFlushToCompositingTarget(RRaster* r);

// Starts a new target pass: what was queued so far is painted (straight
// into a canvas that composites on the GPU, else by finishing the pass), so
// that drawing that goes to the target directly lands above it.
void rasterBeginTarget(RRaster* r);

// The edge rows and columns a paint covers: the touched range aligned
// outward to the factor and clipped to the edge clip.
SRECT rasterPaintBounds(const RRaster* r);
// Whether a paint of rows edge rows and columns [left, right) (edge units)
// is large enough to be split among render workers: at least eight rows per
// processor and more than 5000 pixels.
bool rasterPaintSplitsRows(int32_t rows, int32_t left, int32_t right, int32_t factor, int32_t processors);

// The fast path through rows of pixel-aligned vertical edges; tests and
// benchmarks turn it off to compare with the full path.
extern bool gRasterVerticalFastPath;
// Splits every paint among the render workers the pool gives, however small
// (tests paint small scenes in bands this way).
extern bool gRasterSplitAnyPaint;
