/*
 * Converts the display list's scale-9 record into the render interface's structure, and derives
 * the matrix that relates a shape's bounds as the grid maps them to the same bounds under the
 * drawing matrix. The functions share no state.
 */
#include "render/gpu/tessellation/TriangulationScale9.h"

#include "player/display/geometry/Scale9Record.h"
#include "player/foundation/geometry/MatrixFromShapes.h"
#include "player/foundation/geometry/MatrixTransform.h"

namespace Triangulation {

GPUScale9Record gpuScale9RecordOf(const Scale9Record& record)
{
    GPUScale9Record out;
    out.xMin = record.grid.xmin;
    out.xMax = record.grid.xmax;
    out.yMin = record.grid.ymin;
    out.yMax = record.grid.ymax;
    for (int32_t i = 0; i < Scale9Record::kCells; ++i)
        out.slices[i] = record.cells[i];
    out.toRoot = record.outer;
    out.composite = record.inner;
    return out;
}

bool scale9FillMapping(const Scale9Record& record, const MATRIX& matrix, const SRECT& bounds, MATRIX* out)
{
    // Empty bounds leave out untouched, whereas an identity result has already been written when
    // false is returned, so callers go by the return value.
    if (rectIsEmpty(&bounds))
        return false;
    SPOINT drawn[3];
    matrixTransformRectCorners(&matrix, &bounds, &drawn[0], &drawn[1], &drawn[2]);
    SPOINT gridded[3];
    record.mapCorners(bounds, gridded);
    matrixFromTriangles(gridded, drawn, out);
    return !matrixIsIdentity(out);
}

bool scale9StrokeMapping(const Scale9Record& record, const MATRIX& matrix, const SRECT& bounds, int32_t halfWidth,
                         const IContentVersion* player, MATRIX* out)
{
    if (rectIsEmpty(&bounds))
        return false;
    SRECT drawn;
    matrixTransformRect(&matrix, &bounds, &drawn);
    SRECT gridded;
    record.mapRectBounds(bounds, &gridded);
    // Growing both before relating them changes the scale: widths of 100 drawn and 50 gridded with
    // a halfWidth of 10 relate as 120 to 70, not 2 to 1.
    rectInflate(halfWidth, &drawn);
    rectInflate(halfWidth, &gridded);
    matrixFromRectToRect(&gridded, &drawn, out, player);
    return !matrixIsIdentity(out);
}

}  // namespace Triangulation
