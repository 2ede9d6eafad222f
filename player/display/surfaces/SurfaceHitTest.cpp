// Whether a point falls on a cached surface, in the geometry the surface
// pass keeps (bitmapRect, contentMatrix, drawMatrix, origin) and against the
// scroll clip's edges as they were last built.
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/software/REdge.h"

#include <cstdint>

namespace coreplayer {

namespace {

// Whether (x, y) lies left of the edge on a row it spans: at or left of
// both ends, or left of where the edge crosses the row.
bool leftOf(const REdge& e, int32_t x, int32_t y)
{
    const int32_t x0 = e.x0;
    const int32_t y0 = e.y0;
    const int32_t x1 = e.x1;
    const int32_t y1 = e.y1;
    if (x <= x0 && x <= x1)
        return true;
    const int64_t crossing = x0 + (int64_t{x1 - x0} * (y - y0)) / (y1 - y0);
    return x < crossing;
}

}  // namespace

bool Surface::hitTestPoint(const SObject* node, SPOINT* point, MATRIX* outMatrix, bool force) const
{
    const CachedSurfaceMatrix* cached = node ? node->getCachedSurfaceMatrix() : nullptr;
    if (!force && (rectIsEmpty(&bitmapRect) || point->x < bitmapRect.xmin || point->x >= bitmapRect.xmax ||
                   point->y < bitmapRect.ymin || point->y >= bitmapRect.ymax))
        return false;
    if (cached) {
        MATRIX inverse;
        if (matrixInvert(&cached->matrix, &inverse, nullptr)) {
            MATRIX combined;
            matrixConcat(&inverse, &contentMatrix, &combined);
            const SPOINT p = *point;
            matrixTransformPoint(&combined, &p, point);
        }
        *outMatrix = contentMatrix;
    } else {
        MATRIX combined;
        matrixConcat(&drawMatrix, outMatrix, &combined);
        *outMatrix = combined;
    }
    if (cacheActive && !cached) {
        point->x -= origin.x;
        point->y -= origin.y;
    }
    if (!(requested.flags & kScrollRect) || (cacheActive && !matrixIsRotatedOrSkewed(&contentMatrix)))
        return true;
    if (!scrollClipEdgeList)
        return true;
    // Edges are kept top-down; horizontal ones bound nothing.
    bool inside = false;
    for (const REdge* e = scrollClipEdgeList; e; e = e->next) {
        const int32_t y = static_cast<int16_t>(point->y);
        if (e->y0 == e->y1 || y < e->y0 || y >= e->y1)
            continue;
        if (leftOf(*e, point->x, y))
            inside = !inside;
    }
    return inside;
}

}  // namespace coreplayer
