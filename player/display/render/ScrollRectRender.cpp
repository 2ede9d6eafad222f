// Scroll rectangles: a node whose surface holds a scroll rectangle shows its
// subtree through the rectangle (0, 0, width, height) of its own space, the
// content at the scroll position landing at the rectangle's top-left. The
// content moves by whole pixels (the shift is snapped), and everything the
// node and its children draw is gated by a clip colour of the rectangle's
// four sides under the node's unscrolled transform.
#include "player/display/DisplayPlayer.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The nearest multiple of unit (unit >= 1), saturated to 32 bits.
int32_t snapToUnit(int32_t v, int32_t unit)
{
    const double snapped = std::nearbyint(static_cast<double>(v) / unit) * unit;
    return static_cast<int32_t>(std::clamp(snapped, -2147483648.0, 2147483647.0));
}

const coreplayer::Surface* scrollingSurfaceOf(const SObject* node)
{
    const coreplayer::Surface* surface = node->ext().cachedSurface;
    return surface && surface->hasScrollRect() ? surface : nullptr;
}

constexpr int32_t kClipEdgeRoom = 4;

// The rectangle's sides under the matrix as straight edges of the clip
// colour (ends clamped to 16 bits), chained into buffer; the first edge, or
// none.
REdge* buildClipEdges(const SRECT& area, const MATRIX& m, RColor* colour, REdge* buffer)
{
    SPOINT corners[4];
    for (int i = 0; i < 4; ++i) {
        SPOINT corner;
        rectGetPoint(&area, i, &corner);
        matrixTransformPoint(&m, &corner, &corners[i]);
        corners[i].x = std::clamp(corners[i].x, -32767, 32767);
        corners[i].y = std::clamp(corners[i].y, -32767, 32767);
    }
    return edgesOfQuadrilateral(corners, colour, buffer);
}

}  // namespace

namespace coreplayer {

void Surface::releaseScrollClip()
{
    Krgc::systemFreeIfSet(scrollClipEdges);
    scrollClipEdges = nullptr;
    scrollClipEdgeList = nullptr;
    DisplayList::recycleRenderObjects(&scrollClipColour);
    scrollClipColour = nullptr;
}

}  // namespace coreplayer

bool SObject::scrollClipRect(SRECT* out) const
{
    const coreplayer::Surface* surface = scrollingSurfaceOf(this);
    if (!surface)
        return false;
    *out = SRECT{0, std::max(surface->requested.scrollWidth, 0), 0, std::max(surface->requested.scrollHeight, 0)};
    return true;
}

bool SObject::scrollShift(const MATRIX& composed, int32_t unit, SPOINT* out) const
{
    const coreplayer::Surface* surface = scrollingSurfaceOf(this);
    if (!surface)
        return false;
    unit = std::max(unit, 1);
    const SPOINT position{surface->requested.scrollX, surface->requested.scrollY};
    SPOINT shift;
    matrixDeltaTransformPoint(&composed, &position, &shift);
    *out = SPOINT{snapToUnit(shift.x, unit), snapToUnit(shift.y, unit)};
    return true;
}

bool SObject::applyScrollOffset(MATRIX* composed, int32_t unit) const
{
    SPOINT shift;
    if (!scrollShift(*composed, unit, &shift))
        return false;
    const auto moved = [](int32_t t, int32_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{t} - by, INT32_MIN, INT32_MAX));
    };
    composed->tx = moved(composed->tx, shift.x);
    composed->ty = moved(composed->ty, shift.y);
    return true;
}

void SObject::renderScrollClip(DisplayRenderState* state, const MATRIX& composed, RColor** clipColour)
{
    coreplayer::Surface* surface = ext().cachedSurface;
    SRECT area;
    RRaster* r = state ? state->raster : nullptr;
    if (!surface || !r || !scrollClipRect(&area))
        return;
    DisplayList* list = getSurfaceDisplayList();
    if (!list)
        return;
    // Last render's clip was painted with the pass that ended since.
    DisplayList::recycleRenderObjects(&surface->scrollClipColour);
    RColor* clip = nullptr;
    list->newColorSource(&clip);
    surface->scrollClipColour = clip;
    if (!surface->scrollClipEdges) {
        surface->scrollClipEdges = static_cast<REdge*>(
            Krgc::systemAlloc(sizeof(REdge) * kClipEdgeRoom, Krgc::kSystemAllocZero));
    }
    REdge* edges = buildClipEdges(area, composed, clip, surface->scrollClipEdges);
    surface->scrollClipEdgeList = edges;
    // An empty rectangle still gates: nothing under it shows.
    if (edges)
        rasterAddEdges(r, edges, true);
    rasterAddShape(r, nullptr, clip, *clipColour ? *clipColour : clipChainEnd(), nullptr);
    *clipColour = clip;
}

bool SObject::scrollClipAdmits(const MATRIX& composed, const SPOINT& point)
{
    SRECT area;
    if (!scrollClipRect(&area))
        return true;
    MATRIX inverse;
    // A singular matrix shows nothing of the rectangle.
    if (!matrixInvert(&composed, &inverse, player()))
        return false;
    SPOINT local;
    matrixTransformPoint(&inverse, &point, &local);
    return local.x >= area.xmin && local.x < area.xmax && local.y >= area.ymin && local.y < area.ymax;
}
