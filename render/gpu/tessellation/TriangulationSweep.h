// The region sweep of a fill context and the edge evaluations it shares
// with flattening: y of a monotone edge at an x, exactly in integers or in
// floating point.
#pragma once

#include "render/gpu/tessellation/TriangulationTypes.h"

#include <cstdint>

namespace Triangulation {

struct EdgeSample {
    int32_t y = 0;
    int64_t dx = 0;
    int64_t dy = 0;
};

// y of the edge at integer x (the end's y outside the edge).
int32_t edgeYAt(const Edge& edge, int64_t x);
// y and direction of the edge at integer x.
EdgeSample edgeSampleAt(const Edge& edge, int64_t x);
// y of the edge at x in floating point.
double edgeYAtFloat(const Edge& edge, double x);

// Whether a trapezoid side at x is upside down: slab borders are whole
// units, so edges that cross a fraction of a unit past a border are paired
// in their new order while still in their old one at it.
inline bool sideInverted(const Edge& upper, const Edge& lower, int32_t x)
{
    return edgeYAtFloat(upper, x) < edgeYAtFloat(lower, x);
}

// The up to four points where two monotone edges cross (x, y pairs into
// points); a and b are the edges' identities (index + 1), which fix the
// order in which two curves are looked at.
int32_t intersectEdges(const Edge& first, uint32_t a, const Edge& second, uint32_t b, double points[8]);

// The intersection cache slot of a pair of identities.
int32_t intersectionSlot(uint32_t a, uint32_t b);

// Turns the context's edges into trapezoids covering its region by its
// fill rule; frees the edge index list. Returns 1. The workspace (reused
// from sweep to sweep) may be given; else one is made for this sweep.
int32_t sweepFillContext(FillContext* context, SweepWorkspace* workspace = nullptr);

}  // namespace Triangulation
