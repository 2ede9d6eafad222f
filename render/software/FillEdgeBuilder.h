// The fill-edge builder: turns the quadratic curves and straight segments of
// a shape into rasteriser edges.
//
// Its users (the node drawers, the text drawers and the stroker) set the two
// colours, the rule and the layer before each run of curves; addCurve
// orients every piece downwards, splits it until it is monotonic in y, no
// taller than 256 edge rows (and, from SWF 8 on, no wider than 256) and fits
// 16-bit coordinates, and pushes the edges at the front of the edge list.
// Instead of making edges it can add the curves' bounds to its colours.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/QuadCurve.h"

class RColor;
class RasterPlayerServices;
struct REdge;
struct RRaster;

// What the builder and the stroker read of the render state their edges are
// made for; the display list's render state holds one.
struct FillEdgeTarget {
    // The context the edges go to; its anti-aliasing factor is the stroker's
    // minimum width (1 without a context).
    RRaster* raster = nullptr;
    // Set while the target draws on the GPU.
    uint8_t gpuDrawing = 0;
    // Set when the target wants curves whole (it tessellates them itself):
    // no orientation, no splitting.
    uint8_t unsplitCurves = 0;
};

// boundsMode bits.
constexpr uint32_t kEdgeBoundsOnly = 1u << 0;          // no edges, bounds only
constexpr uint32_t kEdgeBoundsFillSecond = 1u << 1;    // second rectangle of bitmap and gradient fills
constexpr uint32_t kEdgeBoundsFillFirst = 1u << 2;     // first rectangle of bitmap and gradient fills
constexpr uint32_t kEdgeBoundsColoursFirst = 1u << 3;  // first rectangle of both colours

// The deepest subdivision; the stroker's own splitting counts on the same
// counter.
constexpr int32_t kEdgeSplitDepthLimit = 16;

// Curves taller than this many edge rows (and, from SWF 8 on, wider) are
// halved; straight lines are halved beyond kEdgeLineSplitLength.
constexpr int64_t kEdgeCurveSplitExtent = 256;
constexpr int64_t kEdgeLineSplitLength = 0x8000;

// Where coordinates that do not fit 16 bits collapse to: a vertical line at
// kEdgeCollapseLow or kEdgeCollapseHigh.
constexpr int32_t kEdgeCollapseLow = -0x7F80;
constexpr int32_t kEdgeCollapseHigh = 0x7F7F;

struct FillEdgeBuilder {
    // The player's current SWF version at initialisation.
    int32_t version = 0;
    uint32_t boundsMode = 0;
    // Applied to the points before their bounds are taken, when useMatrix.
    MATRIX matrix{};
    uint8_t useMatrix = 0;
    // The owner of the edge allocator.
    RasterPlayerServices* player = nullptr;
    const FillEdgeTarget* renderState = nullptr;
    // The colours of the fill styles left and right of the edges.
    RColor* color0 = nullptr;
    RColor* color1 = nullptr;
    uint8_t rule = 0;
    uint16_t layer = 0;
    // The head pointer of the list edges are pushed onto.
    REdge** edgeList = nullptr;
    // Current subdivision depth.
    int32_t depth = 0;
    // The stroker's: the line width the GPU draws with, and the builder
    // mode (2 while stroking).
    int32_t lineWidth = 0;
    int32_t mode = 0;

    void init(RasterPlayerServices* owner, const FillEdgeTarget* state, REdge** list);
    // Adds a curve (or, with isLine, a straight segment) as edges.
    void addCurve(const QuadCurve* curve);

private:
    // A piece whose direction so far is direction (+1 as given, -1 reversed).
    void addPiece(QuadCurve piece, int8_t direction);
    // Both parts of a piece split at t (16.16; negative: halves by
    // midpoints), one level deeper; nothing past the depth limit.
    void addSplit(const QuadCurve& piece, int8_t direction, int32_t t);
    void addBounds(const QuadCurve& piece);
    void storeEdge(const QuadCurve& piece, int8_t direction);
};
