// The cell matrices of a node drawn with a 9-slice grid.
#include "player/display/DisplayPlayer.h"
#include "player/display/geometry/Scale9Record.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixFromShapes.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/SCharacter.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// n / d in 16.16; a zero divisor gives the largest value of n's sign.
int32_t fixedQuotient(int32_t n, int64_t d)
{
    if (d == 0)
        return n < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    // Widening to 64 bits before the multiply keeps n x 65536 from overflowing, and the clamp
    // saturates a quotient too big for 16.16: 3 / 2 gives 0x18000, 40000 / 1 gives INT32_MAX.
    const int64_t q = (static_cast<int64_t>(n) * kFixedOne) / d;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The grid lines of one axis squeezed when the fixed margins overlap.
void squeezeWhenOverlapping(int32_t lo, int32_t hi, int32_t before, int32_t after, int32_t* first, int32_t* second)
{
    // A middle at least one unit wide needs no squeeze, and both lines stay as the caller set
    // them.
    if (static_cast<int64_t>(*second) >= static_cast<int64_t>(*first) + 1)
        return;
    // Both margins shrink by the same factor. The extra 1 in the divisor leaves a sliver for the
    // middle: a span of 0 to 50 with margins 60 and 40 gives k = 50 / 101, placing the lines near
    // 29.7 and 30.2 before rounding.
    const int32_t k = fixedQuotient(hi - lo, static_cast<int64_t>(before) + after + 1);
    *first = lo + fixedMul(before, k);
    *second = hi - fixedMul(after, k);
}

bool isTextKind(int32_t kind)
{
    return kind == SCharacter::kEditText || kind == SCharacter::kTextLine || kind == SCharacter::kText;
}

// The content bounds a grid cuts: a node's own character bounds (nothing
// for text), in its own space.
SRECT ownContentBounds(SObject* n)
{
    SRECT r;
    rectSetEmpty(&r);
    if (isTextKind(n->kind))
        return r;
    n->calcCharacterBounds(true, &r);
    return r;
}

}  // namespace

// Fills the grid and the nine cells only; inner and outer are the caller's to set. On false the
// cells are as they were, though the grid has already been stored.
bool SObject::computeScale9(Scale9Record* record, const Scale9Record* inherited, const SRECT& g)
{
    (void)inherited;
    record->grid = g;
    if (rectIsEmpty(&g) || static_cast<int64_t>(g.xmax) - g.xmin < 1 || static_cast<int64_t>(g.ymax) - g.ymin < 1)
        return false;
    // A copy, so that clearing the skew terms further down does not alter the node.
    MATRIX m = matrix;
    if (!matrixIsPositiveScaleOnly(&m))
        return false;
    SRECT b;
    if (kind == SCharacter::kButton || actsAsButton()) {
        calcGlobalBounds(&b, false);
    } else {
        b = ownContentBounds(this);
        // Only direct children count, each brought into this node's space by its own matrix;
        // deeper descendants add nothing here.
        for (SObject* c = firstChild; c; c = c->nextSibling) {
            const SRECT own = ownContentBounds(c);
            SRECT mapped;
            matrixTransformRect(&c->matrix, &own, &mapped);
            rectUnion(&b, &mapped, &b);
        }
    }
    if (rectIsEmpty(&b))
        return false;
    // The scale alone places the cells.
    if (matrixIsFloat(&m)) {
        m._fp.b = 0;
        m._fp.c = 0;
    } else {
        m._fixed.b = 0;
        m._fixed.c = 0;
    }
    // The margins are measured in content units, in 64 bits so that extreme coordinates cannot
    // wrap.
    const int64_t left = static_cast<int64_t>(g.xmin) - b.xmin;
    const int64_t right = static_cast<int64_t>(b.xmax) - g.xmax;
    const int64_t top = static_cast<int64_t>(g.ymin) - b.ymin;
    const int64_t bottom = static_cast<int64_t>(b.ymax) - g.ymax;
    // The grid must lie strictly inside the content. A line touching an edge would give an outer
    // cell no source width or height to map from.
    if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0)
        return false;
    SPOINT c0;
    SPOINT c3;
    const SPOINT b0{b.xmin, b.ymin};
    const SPOINT b3{b.xmax, b.ymax};
    matrixTransformPoint(&m, &b0, &c0);
    matrixTransformPoint(&m, &b3, &c3);
    // The margins keep their size in the device; the middle takes the rest.
    const int32_t l = static_cast<int32_t>(left), r = static_cast<int32_t>(right);
    const int32_t t = static_cast<int32_t>(top), bt = static_cast<int32_t>(bottom);
    int32_t x1 = static_cast<int32_t>(c0.x + static_cast<uint32_t>(l));
    int32_t x2 = static_cast<int32_t>(c3.x - static_cast<uint32_t>(r));
    int32_t y1 = static_cast<int32_t>(c0.y + static_cast<uint32_t>(t));
    int32_t y2 = static_cast<int32_t>(c3.y - static_cast<uint32_t>(bt));
    squeezeWhenOverlapping(c0.x, c3.x, l, r, &x1, &x2);
    squeezeWhenOverlapping(c0.y, c3.y, t, bt, &y1, &y2);
    // Neighbouring cells share a line, so they meet without a gap in source and target alike.
    const int32_t sourceX[4] = {b.xmin, g.xmin, g.xmax, b.xmax};
    const int32_t sourceY[4] = {b.ymin, g.ymin, g.ymax, b.ymax};
    const int32_t targetX[4] = {c0.x, x1, x2, c3.x};
    const int32_t targetY[4] = {c0.y, y1, y2, c3.y};
    DisplayPlayer* p = player();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const SRECT source{sourceX[column], sourceX[column + 1], sourceY[row], sourceY[row + 1]};
            const SRECT target{targetX[column], targetX[column + 1], targetY[row], targetY[row + 1]};
            // The index must agree with Scale9Record::cellIndex, which picks the matrix for a
            // point.
            matrixFromRectToRect(&source, &target, &record->cells[row * 3 + column], p);
        }
    }
    return true;
}

// The result may be out, inherited itself or null, so callers must use the returned pointer and
// not assume that out was filled.
const Scale9Record* SObject::getScale9Record(const MATRIX& drawing, Scale9Record* out, const Scale9Record* inherited)
{
    // A grid from above reaches only shapes and morph shapes; other kinds need a grid of their
    // own.
    if (inherited && kind != SCharacter::kShape && kind != SCharacter::kMorphShape)
        inherited = nullptr;
    const SRECT& grid = ext().scale9Grid;
    if (!rectIsEmpty(&grid)) {
        // The reset must come first, since it empties the grid and overwrites the cells that
        // computeScale9 fills.
        buildScale9Matrices(out, drawing, player());
        return computeScale9(out, inherited, grid) ? out : inherited;
    }
    if (!inherited)
        return nullptr;
    *out = *inherited;
    // The node's matrix is applied before the inherited inner matrix, so its points still arrive
    // in the grid owner's space, where the copied grid and cells apply.
    matrixConcat(&matrix, &inherited->inner, &out->inner);
    return out;
}
