// Scale-9 drawing of a tessellated shape. The display list hands a shape
// its Scale9Record (the grid, the nine cell matrices and the matrices into
// and out of the grid owner's space); the render interface, which sits
// below the display list, reads the same mapping as a GPUScale9Record (its
// vertex program's uniforms). This is the one place that turns one into
// the other, and that computes the texture-mapping correction of a fill or
// stroke drawn through the grid.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/interface/GPUScale9.h"

class IContentVersion;
class Scale9Record;

namespace Triangulation {

// The render interface's form of the record: the grid as the inner
// rectangle, the cells as the slices, the outer matrix (grid owner to
// drawing) as the matrix to the root and the inner one (node to grid
// owner) as the composite matrix.
GPUScale9Record gpuScale9RecordOf(const Scale9Record& record);

// The mapping of a fill whose triangle vertices span bounds (shape units,
// already floored and ceiled): the affine matrix taking three corners of
// the bounds as the grid maps them to the same corners under the drawing
// matrix, so that bitmaps and gradients stretch with the grid. False (no
// mapping is passed on) when it is the identity.
bool scale9FillMapping(const Scale9Record& record, const MATRIX& matrix, const SRECT& bounds, MATRIX* out);

// The mapping of a stroke whose edges' end points span bounds: the bounds
// mapped by the matrix and by the grid, each grown by halfWidth (drawing
// units), related rectangle to rectangle. False when it is the identity.
bool scale9StrokeMapping(const Scale9Record& record, const MATRIX& matrix, const SRECT& bounds, int32_t halfWidth,
                         const IContentVersion* player, MATRIX* out);

}  // namespace Triangulation
