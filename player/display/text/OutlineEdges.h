// A glyph outline given as moves, lines and quadratic or cubic curves (the
// outlines of system fonts) turned into fill edges in one colour under the
// non-zero winding rule, the rule their contours are drawn for. Points are
// device coordinates; with a clip the edges are cut to it as glyph shapes
// are (GlyphEdges.h).
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "render/software/FillEdgeBuilder.h"

#include <cstdint>

class RasterPlayerServices;
struct DisplayRenderState;
struct RColor;
struct REdge;

namespace glyphedges {

class OutlineEdges {
public:
    OutlineEdges(RasterPlayerServices* raster, const DisplayRenderState* state, RColor* colour, REdge** edges,
                 const SRECT* clip);
    OutlineEdges(const OutlineEdges&) = delete;
    OutlineEdges& operator=(const OutlineEdges&) = delete;

    // Starts a contour, closing the open one.
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void quadTo(double cx, double cy, double x, double y);
    // A cubic curve is added as four quadratic curves.
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    // Closes the open contour back to its start.
    void close();
    // Curves added so far (lines count as curves).
    int64_t curveCount() const { return m_curves; }

private:
    void add(double cx, double cy, double x, double y, bool line);

    FillEdgeBuilder m_fill;
    SRECT m_clip{};
    bool m_clipped = false;
    bool m_open = false;
    double m_startX = 0;
    double m_startY = 0;
    double m_x = 0;
    double m_y = 0;
    int64_t m_curves = 0;
};

}  // namespace glyphedges
