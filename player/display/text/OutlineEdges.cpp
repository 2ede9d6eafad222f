/*
 * Collects a glyph outline, given call by call, as fill edges under the winding rule. moveTo opens
 * a contour, the drawing calls extend it from the current point, and close or the next moveTo ends
 * it; drawing calls with no open contour are ignored. All of them end in add, which rounds to
 * device points and passes the curve to the edge builder, through the clipper when a clip was
 * given. The last contour needs an explicit close, since nothing else ends it.
 */
#include "player/display/text/OutlineEdges.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/text/GlyphEdges.h"
#include "player/foundation/geometry/QuadCurve.h"

#include <algorithm>
#include <cmath>

namespace glyphedges {
namespace {

// Device coordinates stay well inside 32 bits; the edge builder collapses
// what does not fit its own range.
constexpr double kCoordinateLimit = 1 << 28;
// Quadratic curves standing for one cubic curve.
constexpr int kCubicSplits = 4;

int32_t devicePoint(double v)
{
    // NaN is the one value unequal to itself. It would pass through the clamp, and lround has no
    // defined result for it.
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::lround(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)));
}

}  // namespace

OutlineEdges::OutlineEdges(RasterPlayerServices* raster, const DisplayRenderState* state, RColor* colour,
                           REdge** edges, const SRECT* clip)
{
    m_fill.init(raster, state, edges);
    m_fill.color0 = colour;
    m_fill.color1 = nullptr;
    m_fill.rule = kEdgeRuleWinding;
    if (clip) {
        m_clip = *clip;
        m_clipped = true;
    }
}

void OutlineEdges::add(double cx, double cy, double x, double y, bool line)
{
    QuadCurve c;
    c.anchor1 = SPOINT{devicePoint(m_x), devicePoint(m_y)};
    c.anchor2 = SPOINT{devicePoint(x), devicePoint(y)};
    c.control = line ? SPOINT{(c.anchor1.x + c.anchor2.x) / 2, (c.anchor1.y + c.anchor2.y) / 2}
                     : SPOINT{devicePoint(cx), devicePoint(cy)};
    c.isLine = line ? 1 : 0;
    // The exact point is kept even when the rounded piece vanishes, so small steps add up: from 0,
    // steps to 0.2 and 0.4 add nothing, and the step to 0.6 draws from 0 to 1.
    m_x = x;
    m_y = y;
    if (c.anchor1 == c.anchor2 && (line || c.control == c.anchor1))
        return;
    ++m_curves;
    if (m_clipped)
        addClippedCurve(m_fill, c, m_clip);
    else
        m_fill.addCurve(&c);
}

void OutlineEdges::moveTo(double x, double y)
{
    // The open contour has to be closed before its start point is overwritten.
    close();
    m_startX = m_x = x;
    m_startY = m_y = y;
    m_open = true;
}

void OutlineEdges::lineTo(double x, double y)
{
    if (m_open)
        add(0, 0, x, y, true);
}

void OutlineEdges::quadTo(double cx, double cy, double x, double y)
{
    if (m_open)
        add(cx, cy, x, y, false);
}

void OutlineEdges::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    if (!m_open)
        return;
    // The start is copied because each add below moves m_x and m_y, while the cubic must be
    // evaluated from its original start.
    const double x0 = m_x;
    const double y0 = m_y;
    auto at = [&](double t, double* px, double* py) {
        const double u = 1 - t;
        *px = u * u * u * x0 + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * x;
        *py = u * u * u * y0 + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * y;
    };
    // Each span of the cubic becomes the quadratic through its two ends and
    // its middle point.
    for (int i = 0; i < kCubicSplits; ++i) {
        const double t0 = double(i) / kCubicSplits;
        const double t1 = double(i + 1) / kCubicSplits;
        double ax, ay, bx, by, mx, my;
        at(t0, &ax, &ay);
        at(t1, &bx, &by);
        // With ends 0 and 8 and middle 5, the control becomes 2 * 5 - 4 = 6, and the quadratic's
        // own middle is (0 + 2 * 6 + 8) / 4 = 5 again.
        at((t0 + t1) / 2, &mx, &my);
        // The quadratic through a, m (at its middle) and b.
        const double cx = 2 * mx - (ax + bx) / 2;
        const double cy = 2 * my - (ay + by) / 2;
        add(cx, cy, bx, by, false);
    }
}

void OutlineEdges::close()
{
    if (!m_open)
        return;
    // An outline that already returned to its start needs no closing line.
    if (m_x != m_startX || m_y != m_startY)
        add(0, 0, m_startX, m_startY, true);
    m_open = false;
}

}  // namespace glyphedges
