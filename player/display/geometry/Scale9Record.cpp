/*
 * Carries points, rectangles and line widths of a node through the inner, cell and outer matrices
 * of a 9-slice record. The integer point and rectangle methods share one path, while the float
 * method repeats it in single precision. A record is first reset by buildScale9Matrices; until its
 * cells are replaced they are identities, so the choice of cell changes nothing.
 */
#include "player/display/geometry/Scale9Record.h"

#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/SaturatingConversion.h"

namespace {

// The float form of a matrix (a copy when it is fixed).
MATRIX asFloat(const MATRIX& m)
{
    MATRIX f = m;
    if (!matrixIsFloat(&f))
        matrixToFloat(&f);
    return f;
}

}  // namespace

int Scale9Record::cellIndex(const SPOINT& p) const
{
    // With grid lines at 20 and 80 on both axes, the point (80, 50) falls in row 1, column 2,
    // which is cell 5.
    const int row = p.y <= grid.ymin ? 0 : p.y >= grid.ymax ? 2 : 1;
    const int column = p.x <= grid.xmin ? 0 : p.x < grid.xmax ? 1 : 2;
    return row * 3 + column;
}

SPOINT Scale9Record::mapped(const SPOINT& p) const
{
    SPOINT owner;
    matrixTransformPoint(&inner, &p, &owner);
    SPOINT cell;
    // The cell is chosen by the point in the owner's space, as the grid is given there, not in the
    // node's.
    matrixTransformPoint(&cells[cellIndex(owner)], &owner, &cell);
    SPOINT out;
    matrixTransformPoint(&outer, &cell, &out);
    return out;
}

void Scale9Record::mapPoint(const SPOINT& p, SPOINT* out)
{
    *out = mapped(p);
}

void Scale9Record::mapPointFloat(const FloatPoint& p, FloatPoint* out) const
{
    const MATRIX in = asFloat(inner);
    FloatPoint owner;
    matrixTransformPointFloat(&in, &p, &owner);
    // Only the choice uses integers: 20.6 counts as 20, while the cell matrix still receives 20.6.
    const SPOINT chooser{saturatingTruncateToInt32(owner.x), saturatingTruncateToInt32(owner.y)};
    const MATRIX cell = asFloat(cells[cellIndex(chooser)]);
    FloatPoint inCell;
    matrixTransformPointFloat(&cell, &owner, &inCell);
    const MATRIX out2 = asFloat(outer);
    matrixTransformPointFloat(&out2, &inCell, out);
}

void Scale9Record::mapCorners(const SRECT& r, SPOINT out[3]) const
{
    out[0] = mapped(SPOINT{r.xmin, r.ymin});
    out[1] = mapped(SPOINT{r.xmax, r.ymin});
    out[2] = mapped(SPOINT{r.xmin, r.ymax});
}

void Scale9Record::mapRectBounds(const SRECT& r, SRECT* out) const
{
    // This comes before r is read, so out must not be the same rectangle as r.
    rectSetEmpty(out);
    // The corners may land in different cells, so none can be derived from the other three.
    const SPOINT corners[4] = {SPOINT{r.xmin, r.ymin}, SPOINT{r.xmax, r.ymin}, SPOINT{r.xmin, r.ymax},
                               SPOINT{r.xmax, r.ymax}};
    for (const SPOINT& c : corners) {
        const SPOINT m = mapped(c);
        rectUnionPoint(&m, out);
    }
}

int32_t Scale9Record::scaleLength(int32_t length) const
{
    MATRIX m;
    // The cell matrices are left out, so a stroke has one width whichever cells it crosses.
    matrixConcat(&inner, &outer, &m);
    return matrixScaleLength(&m, length);
}

void buildScale9Matrices(Scale9Record* record, const MATRIX& drawing, const IContentVersion* player)
{
    rectSetEmpty(&record->grid);
    for (MATRIX& cell : record->cells)
        matrixSetIdentity(&cell, player);
    matrixSetIdentity(&record->inner, player);
    record->outer = drawing;
}
