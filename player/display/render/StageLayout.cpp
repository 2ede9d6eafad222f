// The stage matrix of a display list: movie twips to render units of the
// view, by scale mode and alignment, with the full-screen letterbox of GPU
// drawing. A change redraws everything.
#include "player/display/DisplayPlayer.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/foundation/geometry/MATRIX.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

enum ScaleMode : uint32_t { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };

int32_t saturate32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t truncToInt(double v)
{
    if (!(v == v))
        return 0;
    return saturate32(static_cast<int64_t>(std::clamp(v, -9.2e18, 9.2e18)));
}

// round(size x 65536 / movie) as ((size << 17) / movie + 1) >> 1.
int32_t fixedScale(int32_t size, int32_t movie)
{
    return saturate32(((int64_t{size} << 17) / movie + 1) >> 1);
}

bool emptyView(const SRECT& r)
{
    return r.xmin == kRectEmptyCoordinate || r.xmax == r.xmin || r.ymax == r.ymin;
}

// The final pair of axis scales by scale mode (modes above 3 are taken as
// exact fit by the caller): showAll the smaller on both axes unless the
// aspects match, noBorder the larger, exactFit each its own, noScale the
// content scale.
template <class Scale>
void applyScaleMode(uint32_t mode, bool aspectMatches, Scale contentScale, Scale* sx, Scale* sy)
{
    switch (mode) {
    case kShowAll:
        if (!aspectMatches)
            *sx = *sy = std::min(*sx, *sy);
        break;
    case kNoBorder:
        *sx = *sy = std::max(*sx, *sy);
        break;
    case kNoScale:
        *sx = *sy = contentScale;
        break;
    default:
        break;
    }
}

// The stored matrix in the form of m, compared with m.
bool sameMatrix(MATRIX stored, const MATRIX& m)
{
    if (stored.form != m.form) {
        if (m.form == kMatrixFormFloat)
            matrixToFloat(&stored);
        else
            matrixToFixed(&stored);
    }
    if (stored.tx != m.tx || stored.ty != m.ty)
        return false;
    if (m.form == kMatrixFormFloat)
        return stored._fp.a == m._fp.a && stored._fp.b == m._fp.b && stored._fp.c == m._fp.c && stored._fp.d == m._fp.d;
    return stored._fixed.a == m._fixed.a && stored._fixed.b == m._fixed.b && stored._fixed.c == m._fixed.c &&
           stored._fixed.d == m._fixed.d;
}

}  // namespace

void DisplayList::setStageLayout(const SRECT& movieRect, const SRECT& viewRect, int32_t oversamplingShift,
                                 uint32_t layoutFlags)
{
    const int32_t n = 1 << std::clamp(oversamplingShift, 0, 4);
    // A locked layout changes only with the oversampling.
    if (layoutLocked && n == oversampling())
        return;

    // The view in oversampled device pixels (the movie's own size in pixels
    // when no view is given); each side counts at least 16.
    SRECT view = viewRect;
    if (emptyView(view))
        view = SRECT{movieRect.xmin / 20, movieRect.xmax / 20, movieRect.ymin / 20, movieRect.ymax / 20};
    const int32_t x0 = saturate32(int64_t{view.xmin} * n);
    const int32_t x1 = saturate32(int64_t{view.xmax} * n);
    const int32_t y0 = saturate32(int64_t{view.ymin} * n);
    const int32_t y1 = saturate32(int64_t{view.ymax} * n);
    const int32_t viewW = std::max<int32_t>(saturate32(int64_t{x1} - x0), 16);
    const int32_t viewH = std::max<int32_t>(saturate32(int64_t{y1} - y0), 16);
    const int32_t movieW = std::max<int32_t>(saturate32(int64_t{movieRect.xmax} - movieRect.xmin), 16);
    const int32_t movieH = std::max<int32_t>(saturate32(int64_t{movieRect.ymax} - movieRect.ymin), 16);

    // Whether the aspect ratios match to within one pixel.
    int32_t d;
    if (viewH < viewW)
        d = truncToInt(static_cast<float>(movieH) * (static_cast<float>(viewW) / static_cast<float>(movieW))) - viewH;
    else
        d = truncToInt(static_cast<float>(movieW) * (static_cast<float>(viewH) / static_cast<float>(movieH))) - viewW;
    const bool aspectMatches = d >= -1 && d <= 1;

    // The scale of the scale mode (an unknown mode fits exactly): 16.16
    // before SWF 8, floats from SWF 8 on.
    uint32_t mode = layoutFlags & kScaleModeMask;
    if (mode > kNoScale)
        mode = kExactFit;
    const bool floatForm = player && player->isVersion8OrLater();
    MATRIX m{};
    if (!floatForm) {
        m.form = kMatrixFormFixed;
        int32_t sx = fixedScale(viewW, movieW);
        int32_t sy = fixedScale(viewH, movieH);
        applyScaleMode(mode, aspectMatches,
                       saturate32(int64_t{truncToInt(static_cast<double>(contentScale) * 65536)} * n / 20), &sx, &sy);
        m._fixed = MatrixFixedCoefficients{sx, 0, 0, sy};
    } else {
        m.form = kMatrixFormFloat;
        float sx = static_cast<float>(viewW) / static_cast<float>(movieW);
        float sy = static_cast<float>(viewH) / static_cast<float>(movieH);
        applyScaleMode(mode, aspectMatches, static_cast<float>(n) * contentScale / 20.0f, &sx, &sy);
        m._fp = MatrixFloatCoefficients{sx, 0, 0, sy};
    }

    // The anchors: the point of the view and the point of the movie that the
    // alignment lays on each other.
    int64_t viewAnchorX;
    int64_t viewAnchorY;
    int64_t movieAnchorX;
    int64_t movieAnchorY;
    if (layoutFlags & kOriginMode) {
        viewAnchorX = -int64_t{x0};
        viewAnchorY = -int64_t{y0};
        movieAnchorX = movieRect.xmin;
        movieAnchorY = movieRect.ymin;
    } else {
        if (layoutFlags & kAlignLeft) {
            viewAnchorX = x0;
            movieAnchorX = movieRect.xmin;
        } else if (layoutFlags & kAlignRight) {
            viewAnchorX = x1;
            movieAnchorX = movieRect.xmax;
        } else {
            viewAnchorX = (int64_t{x0} + x1) >> 1;
            movieAnchorX = (int64_t{movieRect.xmin} + movieRect.xmax) >> 1;
        }
        if (layoutFlags & kAlignTop) {
            viewAnchorY = y0;
            movieAnchorY = movieRect.ymin;
        } else if (layoutFlags & kAlignBottom) {
            viewAnchorY = y1;
            movieAnchorY = movieRect.ymax;
        } else {
            viewAnchorY = (int64_t{y0} + y1) >> 1;
            movieAnchorY = (int64_t{movieRect.ymin} + movieRect.ymax) >> 1;
        }
    }

    // The translation that lays the scaled movie anchor on the view anchor.
    int32_t tx;
    int32_t ty;
    if (!floatForm) {
        tx = saturate32(viewAnchorX - ((movieAnchorX * m._fixed.a + 0x8000) >> 16));
        ty = saturate32(viewAnchorY - ((movieAnchorY * m._fixed.d + 0x8000) >> 16));
    } else {
        tx = saturate32(viewAnchorX - truncToInt(static_cast<double>(movieAnchorX) * m._fp.a));
        ty = saturate32(viewAnchorY - truncToInt(static_cast<double>(movieAnchorY) * m._fp.d));
    }

    // The full-screen letterbox of GPU drawing.
    float fullScale = 1.0f;
    int32_t boxX = 0;
    int32_t boxY = 0;
    DisplayContextView* contextView = displayContext ? displayContext->view() : nullptr;
    if (contextView && contextView->isFullScreen() && displayContext->renderInterface() && contentScale == 1.0f) {
        int32_t w = 0;
        int32_t h = 0;
        contextView->screenPixelSize(&w, &h);
        const int64_t givenW = int64_t{view.xmax} - view.xmin;
        const int64_t givenH = int64_t{view.ymax} - view.ymin;
        if (w > 0 && h > 0 && givenW > 0 && givenH > 0) {
            const float fx = static_cast<float>(w) / static_cast<float>(givenW);
            const float fy = static_cast<float>(h) / static_cast<float>(givenH);
            const float f = std::min(fx, fy);
            if (floatForm) {
                m._fp.a *= f;
                m._fp.d *= f;
            } else {
                m._fixed.a = truncToInt(static_cast<double>(m._fixed.a) * f);
                m._fixed.d = truncToInt(static_cast<double>(m._fixed.d) * f);
            }
            fullScale = f;
            if (fx < fy) {
                boxY = (h - truncToInt(static_cast<double>(f) * static_cast<double>(givenH))) / 2;
                tx = truncToInt(static_cast<double>(f) * tx);
                ty = saturate32(int64_t{boxY} * n + truncToInt(static_cast<double>(f) * ty));
            } else {
                boxX = (w - truncToInt(static_cast<double>(f) * static_cast<double>(givenW))) / 2;
                ty = truncToInt(static_cast<double>(f) * ty);
                tx = saturate32(int64_t{boxX} * n + truncToInt(static_cast<double>(f) * tx));
            }
        }
    }
    fullScreenScale = fullScale;
    letterboxX = boxX;
    letterboxY = boxY;

    // The translation in whole device pixels.
    m.tx = tx & -n;
    m.ty = ty & -n;

    // The anti-aliasing bits: 1 when oversampling at the default setting,
    // 4 for the extra setting.
    const uint8_t bits = static_cast<uint8_t>((n > 1 && antiAliasSetting == 0 ? 1 : 0) | (antiAliasExtra ? 4 : 0));

    // Nothing changed: nothing to redo.
    const uint8_t storedBits = renderState ? renderState->antialiasBits : 0;
    if (sameMatrix(stageMatrix, m) && n == oversampling() && bits == storedBits)
        return;

    // A new oversampling resizes the main surface and marks the display
    // context pending; then the matrix and the anti-aliasing are stored and
    // the stage is told.
    if (n != oversampling()) {
        if (renderState)
            renderState->pixelScale = n;
        mainSurface->oversampling = n;
        mainSurface->recomputeBounds();
        if (displayContext)
            displayContext->setPending(true, false);
    }
    stageMatrix = m;
    if (renderState) {
        renderState->antialiasBits = bits;
        renderState->antialiasMode = n == 1 ? 1 : 2;
    }
    stageResized();
}
