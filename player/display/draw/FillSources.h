// The small builders the node drawers share: rectangle edges (plain and
// through a matrix) and the direct pixel mapping of bitmap fills. The colour
// source makers are members of SObject (newSolidColorSource,
// newTextColor) and DisplayList (newColorSource).
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/software/BitmapPixelMapping.h"

class RColor;
class RasterPlayerServices;
class SStroker;
struct DisplayRenderState;
struct REdge;

// Edge fill rules: between fill 0 and fill 1, bounding fill 0 only, and the
// non-zero winding of fill 0.
constexpr uint8_t kEdgeRuleBoth = 0;
constexpr uint8_t kEdgeRuleFirst = 1;
constexpr uint8_t kEdgeRuleWinding = 2;

// Rectangle corners are clamped to this range when the render state asks.
constexpr int32_t kRectEdgeClamp = 32767;

// One straight segment of a rectangle: stroked when a stroker is given, else
// (unless horizontal) an edge from the player's allocator, its ends ordered
// by y, pushed at the head of the list.
void addRectEdge(RasterPlayerServices* player, const SPOINT& start, const SPOINT& end, RColor* colour, uint8_t rule,
                 SStroker* stroker, REdge** list, const DisplayRenderState* state);

// The four sides of the rectangle under the matrix (corners rounded), with
// one colour, on the list; a stroker outlines them instead (width 1).
void addTransformedRectEdges(RasterPlayerServices* player, const SRECT& rect, const MATRIX& matrix, RColor* colour,
                             const DisplayRenderState* state, SStroker* stroker, REdge** list);

// bitmapPixelMapping: render/software/BitmapPixelMapping.h.
