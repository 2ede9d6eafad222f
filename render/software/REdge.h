// The edge record of the software rasteriser: a straight or quadratic edge in
// edge units (device pixels times the context's anti-aliasing factor) with
// the colours it bounds.
//
// Edges are made by the fill-edge builder and the stroker and queued into a
// context by rasterAddEdges. They are stored top-down (y0 <= y1). A curve
// spans at most 256 edge rows, so that its set-up takes at most 512 steps;
// the builder splits taller curves and rasterAddEdges refuses any that slips
// through.
#pragma once

#include <cstdint>

class RColor;
struct QuadCurve;
struct SPOINT;

struct REdge {
    REdge* next;  // next edge of its list
    REdge* link;  // next edge of the same row bucket (written by rasterAddEdges)
    RColor* color0;  // mandatory
    RColor* color1;  // or none
    // First anchor, control point, second anchor.
    int16_t x0;
    int16_t y0;
    int16_t cx;
    int16_t cy;
    int16_t x1;
    int16_t y1;
    // Nonzero for a straight edge (the control point is then ignored).
    uint8_t straight;
    // 0: the edge toggles both colours; 1: only the first; other values: the
    // first colour follows the non-zero winding rule.
    uint8_t fillRule;
    // The winding direction of a winding edge, +1 or -1.
    int8_t direction;
    // The drawing layer the edge builder was given (kept for the display
    // list; the paint loop stacks colours by their own order).
    uint16_t layer;
};

// Stores a curve's points (clamped to 16 bits) and whether it is straight
// (a line, or a curve whose control point strays less than 2 from its
// chord's midpoint).
void edgeSetCurve(REdge* edge, const QuadCurve& curve);
// The edge's 16-bit points as a curve (a line when the edge is straight).
void edgeGetCurve(const REdge* edge, QuadCurve* curve);

// The straight sides of a quadrilateral (corners in order, already within 16
// bits), horizontal sides left out, as non-zero winding edges of one colour,
// ordered top-down and chained into edges; the first edge, or none.
REdge* edgesOfQuadrilateral(const SPOINT corners[4], RColor* colour, REdge edges[4]);

// The tallest curve edge, in edge rows.
constexpr int32_t kMaxCurveEdgeRows = 256;
