// Scale9Record: how a node drawn with a 9-slice grid maps its points. The
// grid owner's content is cut into nine cells by the grid lines; each cell
// has its own matrix (corner cells keep their size, edge cells stretch along
// one axis, the centre along both).
//
// A point of the node being drawn goes through the inner matrix into the
// grid owner's space, through the matrix of the cell it lands in, and
// through the outer matrix to the device. The shape reader maps points and
// line widths through the ShapeGridMapping face.
#pragma once

#include "player/foundation/geometry/FloatPoint.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/swf/ShapeParserHost.h"

#include <cstdint>

class Scale9Record final : public ShapeGridMapping {
public:
    static constexpr int kCells = 9;

    // The cell (row x 3 + column) of a point of the grid owner's space: row
    // 0 on or above ymin, 2 on or below ymax; column 0 on or left of xmin,
    // 2 on or right of xmax.
    int cellIndex(const SPOINT& p) const;
    // outer(cell(inner(p))), integer transforms with rounding.
    void mapPoint(const SPOINT& p, SPOINT* out) override;
    SPOINT mapped(const SPOINT& p) const;
    // The same in single precision; the cell is chosen from inner(p) taken
    // to integers.
    void mapPointFloat(const FloatPoint& p, FloatPoint* out) const;
    // (xmin, ymin), (xmax, ymin) and (xmin, ymax) mapped, in that order.
    void mapCorners(const SRECT& r, SPOINT out[3]) const;
    // The bounds of the four mapped corners.
    void mapRectBounds(const SRECT& r, SRECT* out) const;
    // A stroke width scaled by inner followed by outer.
    int32_t scaleLength(int32_t length) const;
    int32_t mapLineWidth(int32_t width) override { return scaleLength(width); }

    // Fields in order: the grid, the cell matrices row by row from the top
    // left, the outer matrix (grid owner to device) and the inner matrix
    // (node being drawn to grid owner).
    SRECT grid{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    MATRIX cells[kCells]{};
    MATRIX outer{};
    MATRIX inner{};
};

// Empties the grid, sets the cells and the inner matrix to the identity in
// the player's form and takes drawing as the outer matrix.
void buildScale9Matrices(Scale9Record* record, const MATRIX& drawing, const IContentVersion* player);
