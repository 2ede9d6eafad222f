// Bounds of recorded drawing: the stroke extent of a line style, the miter
// limit a line style records, and the rectangles of drawPath and
// drawTriangles ranges in the path store.
#pragma once

#include "player/foundation/geometry/SRECT.h"

#include <cstddef>
#include <cstdint>

namespace drawing {

class DrawingPathStore;

// The miter limit (8.8) a line style keeps: 0 unless the joints are miter,
// else clamped to 256..65535.
int32_t lineStyleMiterLimit(uint16_t strokeFlags, int32_t miterLimit);

// How far a stroke of width w (twips) reaches beyond its path:
// (w + 1) / 2, or with a miter limit m above 0 the larger of that and
// w * (m + 256) / 512.
int32_t strokeExtent(int32_t width, int32_t miterLimit);

// The edge and stroke rectangles of a path's commands [firstCommand,
// endCommand) over its coordinates [firstCoordinate, endCoordinate); both
// are united into the outputs. The walk stops at a command whose
// coordinates run past the range, or at an unknown command.
void pathCommandsBounds(const DrawingPathStore& store, size_t firstCommand, size_t endCommand,
                        size_t firstCoordinate, size_t endCoordinate, int32_t width, int32_t miterLimit,
                        SRECT* edges, SRECT* strokes);

// Every vertex pair of [firstCoordinate, endCoordinate), rounded, united
// into both rectangles; the stroke rectangle grows once by the extent.
void triangleListBounds(const DrawingPathStore& store, size_t firstCoordinate, size_t endCoordinate,
                        int32_t width, int32_t miterLimit, SRECT* edges, SRECT* strokes);

}  // namespace drawing
