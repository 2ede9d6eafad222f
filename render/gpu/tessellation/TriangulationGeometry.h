// What a triangulated shape builds from its flattened points: the fill
// triangles of a fill context and the stroke geometry of a stroke context.
#pragma once

#include "render/gpu/tessellation/TriangulationTypes.h"

#include <cstdint>
#include <vector>

class GPUStrokeStyle;

namespace Triangulation {

// Empties and rebuilds the context's triangle list from its trapezoid
// chains and the owner shape's flattened points.
void buildFillTriangles(FillContext* context);

// Rebuilds the stroke's index list at tolerance v (squared shape units):
// line pairs for a hairline, else body triangles with round caps and the
// joins; cap and join vertices are appended to the shape's point and
// offset arrays.
void buildStrokeBody(StrokeContext* stroke, const GPUStrokeStyle& style, float tolerance, bool hairline);

// The per-draw parts of a body stroke (square caps, miter tips), built in
// device space: deviceScale is the stroke's device scale, matrix the linear
// part (a, b, c, d) and inverse its inverse.
struct StrokeExtras {
    std::vector<float> points;
    std::vector<float> offsets;
    std::vector<uint16_t> indexes;
};
void buildStrokeExtras(const StrokeContext* stroke, const GPUStrokeStyle& style, float deviceScale,
                       const float matrix[4], const float inverse[4], StrokeExtras* extras);

}  // namespace Triangulation
