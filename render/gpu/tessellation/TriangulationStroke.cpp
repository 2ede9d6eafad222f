/*
 * Turns the filed edges and joins of each stroke into indexed geometry and draws it. drawStrokes
 * derives a scale from the matrix and chooses between a hairline, drawn as line pairs on the
 * centre line, and a body of triangles. buildStrokeBody adds round caps and the basic joins to the
 * shape's shared point and offset arrays, and its index list is kept between draws. Square caps
 * and miters depend on the matrix, so buildStrokeExtras makes them anew for each draw in arrays of
 * their own. The edges must already have their points when this code runs.
 */
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/tessellation/TriangulationScale9.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/tessellation/TriangulationGeometry.h"
#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/software/DrawTransform.h"
#include "render/software/RasterPlayerServices.h"

#include <cmath>
#include <vector>

namespace Triangulation {

namespace {

// Arc subdivision deeper than this adds nothing visible (256 segments per
// half circle) and keeps hostile widths from exhausting the point array.
constexpr int32_t kArcDepthLimit = 8;

struct Vec {
    float x;
    float y;
};

// The direction from p to q turned a quarter: (0,0) to (10,0) gives (0,10). The result is as long
// as the segment, so callers normalise it where length matters.
Vec perpendicularOf(float px, float py, float qx, float qy)
{
    return {py - qy, qx - px};
}

float dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y;
}

Vec normalised(Vec v)
{
    const float length = std::sqrt(dot(v, v));
    // A zero vector comes back unchanged instead of being divided by zero.
    return length > 0 ? Vec {v.x / length, v.y / length} : v;
}

// The smallest depth k >= 1 with (w / 4^k)^2 <= v; 0 when v >= w^2.
int32_t capDepth(float w, float v)
{
    // v is compared with squared lengths, so it is a squared tolerance. For w = 16 and v = 1 the
    // length goes to 4, then to 1, and the depth is 2. Halving an arc's angle cuts its distance
    // from the chord to about a quarter, hence the factor.
    if (v >= w * w)
        return 0;
    int32_t k = 1;
    float length = w * 0.25f;
    while (length * length > v && k < kArcDepthLimit) {
        length *= 0.25f;
        ++k;
    }
    return k;
}

// The line pairs of a hairline: every segment of the stroke's centre line.
void appendCentreLines(const StrokeContext& stroke, std::vector<uint16_t>& lines)
{
    const TriangulationShape& shape = *stroke.owner;
    for (uint16_t index : stroke.edgeIndexes) {
        const Edge& e = shape.edges[index];
        // An edge's points lie in a row from firstPoint. With firstPoint 20 and pointCount 3 the
        // pairs are 20, 21 and 21, 22; fewer than two points give none.
        for (int32_t j = 1; j < e.pointCount; ++j) {
            growFor(lines, lines.size() + 2);
            lines.push_back(static_cast<uint16_t>(e.firstPoint + j - 1));
            lines.push_back(static_cast<uint16_t>(e.firstPoint + j));
        }
    }
}

// Builds cap and join vertices into the shape's arrays and triangles into
// the stroke's list.
struct StrokeBodyBuilder {
    // The vertices go to arrays that the whole shape shares, while the indexes belong to one
    // stroke.
    TriangulationShape& shape;
    std::vector<uint16_t>& indexes;
    float tolerance;
    float halfWidth;

    // The vertex index, or -1 when the shape's 16-bit index range is full.
    int32_t vertex(float x, float y, Vec offset)
    {
        const size_t count = shape.points.size() / 2;
        if (count >= static_cast<size_t>(TriangulationShape::kMaxPoints))
            return -1;
        // Points and offsets grow in step, two floats each per vertex, so one index serves both
        // arrays.
        pushGrown(shape.points, x);
        pushGrown(shape.points, y);
        pushGrown(shape.offsets, offset.x);
        pushGrown(shape.offsets, offset.y);
        return static_cast<int32_t>(count);
    }

    void triangle(int32_t a, int32_t b, int32_t c)
    {
        // A vertex that did not fit comes in as -1. Its triangle is dropped, since the cast to 16
        // bits would turn it into the index of some other vertex.
        if (a < 0 || b < 0 || c < 0)
            return;
        growFor(indexes, indexes.size() + 3);
        indexes.push_back(static_cast<uint16_t>(a));
        indexes.push_back(static_cast<uint16_t>(b));
        indexes.push_back(static_cast<uint16_t>(c));
    }

    // Splits the arc from direction a (vertex i) to b (vertex j) around the
    // centre, depth times; an explicit stack keeps it iterative.
    void arc(float cx, float cy, int32_t i, Vec a, int32_t j, Vec b, int32_t depth)
    {
        struct Arc {
            int32_t i;
            Vec a;
            int32_t j;
            Vec b;
            int32_t depth;
        };
        // Each level doubles the pieces, so a depth of 2 adds 1 + 2 = 3 vertices and as many
        // triangles, and a depth of 0 adds nothing.
        std::vector<Arc> pending {{i, a, j, b, std::min(depth, kArcDepthLimit)}};
        while (!pending.empty()) {
            const Arc next = pending.back();
            pending.pop_back();
            if (next.depth <= 0)
                continue;
            const Vec middle {(next.a.x + next.b.x) * 0.5f, (next.a.y + next.b.y) * 0.5f};
            const int32_t m = vertex(cx, cy, middle);
            // The index range is full, so the rest of the arc is given up; the triangles already
            // listed stay valid.
            if (m < 0)
                return;
            // Fills the gap between the chord i-j and the new middle vertex; the two halves are
            // then refined in the same way.
            triangle(next.i, next.j, m);
            pending.push_back({next.j, next.b, m, middle, next.depth - 1});
            pending.push_back({next.i, next.a, m, middle, next.depth - 1});
        }
    }

    void roundCap(float px, float py, Vec n)
    {
        // A zero normal means that the edge has no direction at this end, so there is no side to
        // put the cap on.
        if (n.x == 0 && n.y == 0)
            return;
        const Vec back {-n.x, -n.y};
        // The normal turned a quarter points away from the path. At the start of (0,0) to (10,0)
        // the normal is (0,10) and r is (-10,0). pathEndsOf takes both normals looking into the
        // edge, so the same turn serves the end cap.
        const Vec r {-n.y, n.x};
        const int32_t a = vertex(px, py, n);
        const int32_t b = vertex(px, py, back);
        const int32_t c = vertex(px, py, r);
        triangle(a, b, c);
        // The triangle alone is coarse; when the tolerance asks for more, the two quarter arcs on
        // either side of r are refined.
        if (tolerance < halfWidth * halfWidth) {
            const int32_t depth = capDepth(halfWidth, tolerance);
            arc(px, py, a, n, c, r, depth);
            arc(px, py, b, back, c, r, depth);
        }
    }

    void join(const int32_t* j, int32_t style)
    {
        const float x0 = static_cast<float>(j[0]), y0 = static_cast<float>(j[1]);
        const float x1 = static_cast<float>(j[2]), y1 = static_cast<float>(j[3]);
        const float x2 = static_cast<float>(j[4]), y2 = static_cast<float>(j[5]);
        Vec in = perpendicularOf(x0, y0, x1, y1);
        Vec out = perpendicularOf(x1, y1, x2, y2);
        // The sign of this cross product tells which way the path turns, and the join belongs on
        // the outer side. For (0,0), (10,0), (10,10), in is (0,10), out is (-10,0) and k is 100.
        // Swapping and negating gives in (10,0) and out (0,-10), which face away from the turn.
        // After this step k would never be positive, and the arc code below relies on that order.
        const float k = in.x * out.y - in.y * out.x;
        if (k > 0) {
            const Vec swappedIn {-out.x, -out.y};
            out = {-in.x, -in.y};
            in = swappedIn;
        }
        // The coordinates are whole numbers, so a k this small means parallel segments, and the
        // negative dot product tells a reversal from a straight run on. In a reversal the two
        // normals are opposite and span no wedge, so a round join becomes a half circle beyond the
        // turning point.
        if (std::fabs(k) < 0.0001f && dot(in, out) < 0) {
            // The path turns back on itself.
            if (style == 0)
                roundCap(x1, y1, perpendicularOf(x1, y1, x2, y2));
            return;
        }
        const int32_t centre = vertex(x1, y1, {0, 0});
        const int32_t vin = vertex(x1, y1, in);
        const int32_t vout = vertex(x1, y1, out);
        // This wedge is the whole of a bevel, and the base on which buildStrokeExtras sets a
        // miter.
        triangle(centre, vin, vout);
        if (style != 0 || tolerance > halfWidth * halfWidth)
            return;
        // The normals are as long as their segments. They need equal length here, or their average
        // would lean towards the longer one and d would not be a cosine.
        const Vec a = normalised(in);
        const Vec b = normalised(out);
        const float d = dot(a, b);
        if (d < -0.01f) {
            // For normals more than a quarter turn apart the average shrinks towards zero, so the
            // middle is taken across their difference instead. With a = (0,1) and b = (0.6,-0.8),
            // m is (0.9,0.3), the same direction as the average (0.3,0.1) but three times as long.
            const Vec m {(a.y - b.y) / 2, (b.x - a.x) / 2};
            const int32_t vm = vertex(x1, y1, m);
            triangle(vin, vout, vm);
            const int32_t depth = capDepth(halfWidth, tolerance);
            arc(x1, y1, vin, a, vm, m, depth);
            arc(x1, y1, vout, b, vm, m, depth);
            return;
        }
        int32_t depth = 0;
        // The starting size grows with the angle: 0 for a straight run, so no arc is added, and
        // halfWidth for a right angle. With halfWidth 10, d = 0 and tolerance 1 it goes 10, 2.5,
        // 0.625, which is a depth of 2.
        float size = halfWidth * (1 - d);
        while (size * size > tolerance && depth < kArcDepthLimit) {
            size *= 0.25f;
            ++depth;
        }
        arc(x1, y1, vin, a, vout, b, depth);
    }
};

struct PathEnds {
    float startX, startY, endX, endY;
    Vec startNormal;
    Vec endNormal;
};

// Where the path starts and ends on an edge and the normals there.
PathEnds pathEndsOf(const Edge& e)
{
    // Edges are stored with their ends ordered by x, so a reversed one is turned round again here:
    // its path starts at x1, y1.
    const bool reversed = (e.flags & Edge::kReversed) != 0;
    PathEnds ends {};
    ends.startX = static_cast<float>(reversed ? e.x1 : e.x0);
    ends.startY = static_cast<float>(reversed ? e.y1 : e.y0);
    ends.endX = static_cast<float>(reversed ? e.x0 : e.x1);
    ends.endY = static_cast<float>(reversed ? e.y0 : e.y1);
    // A curve leaves its start and reaches its end along the lines to its control point, so the
    // normals are taken towards it. A straight edge uses its other end.
    const float nextX = e.straight() ? ends.endX : static_cast<float>(e.cx);
    const float nextY = e.straight() ? ends.endY : static_cast<float>(e.cy);
    const float previousX = e.straight() ? ends.startX : static_cast<float>(e.cx);
    const float previousY = e.straight() ? ends.startY : static_cast<float>(e.cy);
    ends.startNormal = perpendicularOf(ends.startX, ends.startY, nextX, nextY);
    ends.endNormal = perpendicularOf(ends.endX, ends.endY, previousX, previousY);
    return ends;
}

// The four values are a, b, c, d of the matrix, without translation, so this suits directions and
// offsets but not positions.
Vec mapVector(const float m[4], Vec v)
{
    return {v.x * m[0] + v.y * m[2], v.x * m[1] + v.y * m[3]};
}

// Multiplies by the transposed inverse, which keeps a normal at right angles to its mapped line.
// With x doubled, direction (1,-1) becomes (2,-1) and normal (1,1) becomes (0.5,1); their dot
// product is still 0.
Vec mapNormal(const float inverse[4], Vec n)
{
    return {n.x * inverse[0] + n.y * inverse[1], n.x * inverse[2] + n.y * inverse[3]};
}

Vec withLength(Vec v, float length)
{
    const Vec unit = normalised(v);
    return {unit.x * length, unit.y * length};
}

}  // namespace

void buildStrokeBody(StrokeContext* stroke, const GPUStrokeStyle& style, float tolerance, bool hairline)
{
    if (!stroke || !stroke->owner || stroke->edgeIndexes.empty())
        return;
    TriangulationShape& shape = *stroke->owner;
    stroke->triangles.clear();
    // drawStrokes reads this mark to tell which kind of index list is stored, as the numbers alone
    // do not show it.
    stroke->holdsBodyTriangles = hairline ? 0 : 1;
    // Only round caps are part of the body. Square ones, style 2, come from buildStrokeExtras.
    const bool startCaps = !hairline && style.startCap == 0;
    const bool endCaps = !hairline && style.endCap == 0;
    if (hairline) {
        appendCentreLines(*stroke, stroke->triangles);
        return;
    }
    StrokeBodyBuilder body {shape, stroke->triangles, tolerance, style.width * 0.5f};
    for (uint16_t index : stroke->edgeIndexes) {
        const Edge& e = shape.edges[index];
        const int32_t f = e.firstPoint;
        const int32_t n = e.pointCount;
        for (int32_t j = 1; j < n; ++j) {
            // Each edge has two rows of n points, one for each side, starting at f and at f + n.
            // For f = 20 and n = 3 the first quad is (20,21,23) and (21,24,23). The steps share
            // their vertices, so the strip has no gaps.
            body.triangle(f + j - 1, f + j, f + n + j - 1);
            body.triangle(f + j, f + n + j, f + n + j - 1);
        }
    }
    for (uint16_t index : stroke->edgeIndexes) {
        const Edge& e = shape.edges[index];
        const PathEnds ends = pathEndsOf(e);
        if ((e.flags & Edge::kStartCap) && startCaps)
            body.roundCap(ends.startX, ends.startY, ends.startNormal);
        if ((e.flags & Edge::kEndCap) && endCaps)
            body.roundCap(ends.endX, ends.endY, ends.endNormal);
    }
    // The builder adds points and offsets but leaves the joins alone, so the pointer into that
    // list holds throughout the call.
    for (size_t j = 0; j + 6 <= stroke->joins.size(); j += 6)
        body.join(&stroke->joins[j], style.join);
}

void buildStrokeExtras(const StrokeContext* stroke, const GPUStrokeStyle& style, float deviceScale,
                       const float matrix[4], const float inverse[4], StrokeExtras* extras)
{
    // Half the stroke's width after scaling, but at least 0.5. Lengths below are set to h after
    // mapping by the matrix, then brought back by its inverse.
    const float h = std::max(deviceScale * style.width * 0.5f, 0.5f);
    const TriangulationShape& shape = *stroke->owner;
    auto vertex = [&](float x, float y, Vec offset) {
        const size_t at = extras->points.size() / 2;
        extras->points.push_back(x);
        extras->points.push_back(y);
        extras->offsets.push_back(offset.x);
        extras->offsets.push_back(offset.y);
        return static_cast<uint16_t>(at);
    };
    auto triangle = [&](uint16_t a, uint16_t b, uint16_t c) {
        extras->indexes.push_back(a);
        extras->indexes.push_back(b);
        extras->indexes.push_back(c);
    };
    // Keeps room for four vertices, the most that one square cap or one miter adds, so the 16-bit
    // indexes cannot wrap.
    auto full = [&] { return extras->points.size() / 2 + 4 > static_cast<size_t>(TriangulationShape::kMaxPoints); };
    if (style.startCap == 2 || style.endCap == 2) {
        for (uint16_t index : stroke->edgeIndexes) {
            const Edge& e = shape.edges[index];
            const PathEnds ends = pathEndsOf(e);
            for (int32_t side = 0; side < 2; ++side) {
                const bool wanted = side == 0 ? (e.flags & Edge::kStartCap) && style.startCap == 2
                                              : (e.flags & Edge::kEndCap) && style.endCap == 2;
                const Vec n = side == 0 ? ends.startNormal : ends.endNormal;
                if (!wanted || (n.x == 0 && n.y == 0) || full())
                    continue;
                const float px = side == 0 ? ends.startX : ends.endX;
                const float py = side == 0 ? ends.startY : ends.endY;
                // The outward direction is mapped, given length h and mapped back, so that the cap
                // sticks out equally far under uneven scaling. With a uniform scale of 2 and h = 4
                // the step is 2 in shape units.
                const Vec extension = mapVector(inverse, withLength(mapVector(matrix, {-n.y, n.x}), h));
                const Vec back {-n.x, -n.y};
                const uint16_t a = vertex(px, py, n);
                const uint16_t b = vertex(px, py, back);
                const uint16_t c = vertex(px + extension.x, py + extension.y, n);
                const uint16_t d = vertex(px + extension.x, py + extension.y, back);
                triangle(a, b, c);
                triangle(b, c, d);
            }
        }
    }
    if (style.join != 2)
        return;
    for (size_t j = 0; j + 6 <= stroke->joins.size(); j += 6) {
        const int32_t* join = &stroke->joins[j];
        const float x0 = static_cast<float>(join[0]), y0 = static_cast<float>(join[1]);
        const float x1 = static_cast<float>(join[2]), y1 = static_cast<float>(join[3]);
        const float x2 = static_cast<float>(join[4]), y2 = static_cast<float>(join[5]);
        Vec in = perpendicularOf(x0, y0, x1, y1);
        Vec out = perpendicularOf(x1, y1, x2, y2);
        const float k = in.x * out.y - in.y * out.x;
        // Parallel segments, whether straight on or turned back, have no single point where their
        // outer edges meet.
        if (std::fabs(k) < 0.0001f || full())
            continue;
        if (k > 0) {
            const Vec swappedIn {-out.x, -out.y};
            out = {-in.x, -in.y};
            in = swappedIn;
        }
        // The two corner vertices must be added one right after the other, as the triangles below
        // address the second as c + 1.
        const uint16_t c = vertex(x1, y1, in);
        vertex(x1, y1, out);
        const Vec inDevice = withLength(mapNormal(inverse, in), h);
        const Vec outDevice = withLength(mapNormal(inverse, out), h);
        const Vec s = normalised({inDevice.x + outDevice.x, inDevice.y + outDevice.y});
        // s halves the angle between the normals, so q is h times the cosine of half that angle,
        // and h / q is the miter's length in half widths. A right angle gives q = 0.707h and a
        // ratio of 1.414.
        const float q = std::fabs(dot(s, outDevice));
        if (!(q > 0))
            continue;
        const float ratio = h / q;
        if (ratio <= style.miterLimit) {
            const Vec tip = mapVector(inverse, {s.x * h * ratio, s.y * h * ratio});
            // The tip is already at its final position, hence the zero offset; the corner vertices
            // take their normals as offsets.
            const uint16_t t = vertex(x1 + tip.x, y1 + tip.y, {0, 0});
            triangle(c, static_cast<uint16_t>(c + 1), t);
            continue;
        }
        // The miter is cut square at limit half widths along s.
        const float sine = std::fabs(s.x * outDevice.y - s.y * outDevice.x);
        // The half width of the miter where it is cut: the length removed, times the cotangent of
        // half the angle between the normals. For a right angle with h = 10 and a limit of 1, 4.14
        // is removed and the cut reaches 4.14 to either side of s.
        const float half = sine > 0 ? h * (ratio - style.miterLimit) * q / sine : 0.0f;
        const Vec cut {s.x * h * style.miterLimit, s.y * h * style.miterLimit};
        const Vec across {-s.y * half, s.x * half};
        Vec first {cut.x + across.x, cut.y + across.y};
        Vec second {cut.x - across.x, cut.y - across.y};
        // The cut point nearer the incoming side goes next to its vertex so
        // that the two triangles do not fold.
        const float toInFirst = (first.x - inDevice.x) * (first.x - inDevice.x) +
                                (first.y - inDevice.y) * (first.y - inDevice.y);
        const float toInSecond = (second.x - inDevice.x) * (second.x - inDevice.x) +
                                 (second.y - inDevice.y) * (second.y - inDevice.y);
        if (toInSecond < toInFirst)
            std::swap(first, second);
        const Vec a = mapVector(inverse, first);
        const Vec b = mapVector(inverse, second);
        const uint16_t va = vertex(x1 + a.x, y1 + a.y, {0, 0});
        const uint16_t vb = vertex(x1 + b.x, y1 + b.y, {0, 0});
        triangle(c, static_cast<uint16_t>(c + 1), va);
        triangle(static_cast<uint16_t>(c + 1), va, vb);
    }
}

// The bounds of the end points of a stroke's edges (shape units).
SRECT TriangulationShape::strokeBounds(const StrokeContext& stroke) const
{
    // The stored curve pieces stay between their ends in x and y, so the end points alone bound
    // the centre line. The stroke's width is not included, and a stroke without edges gives the
    // empty rectangle.
    SRECT bounds;
    rectSetEmpty(&bounds);
    for (const uint16_t index : stroke.edgeIndexes) {
        const Edge& e = edges[index];
        const SPOINT start {e.x0, e.y0};
        const SPOINT end {e.x1, e.y1};
        rectUnionPoint(&start, &bounds);
        rectUnionPoint(&end, &bounds);
    }
    return bounds;
}

void TriangulationShape::drawStrokes(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                                     const Scale9Record* scale9, const GPUScale9Record* grid, bool geometryRebuilt)
{
    const MATRIX& m = transform->matrix;
    const float a = static_cast<float>(matrixGetA(&m));
    const float b = static_cast<float>(matrixGetB(&m));
    const float c = static_cast<float>(matrixGetC(&m));
    const float d = static_cast<float>(matrixGetD(&m));
    const float determinant = a * d - b * c;
    // Without an inverse the caps and miters cannot be mapped back to shape units, so nothing is
    // stroked; values that overflowed or are not numbers stop here too.
    if (determinant == 0 || !std::isfinite(determinant))
        return;
    const float u = static_cast<float>(renderInterface->unitsPerPixel());
    const float horizontal = a + c;
    const float vertical = b + d;
    // Serves strokes whose width does not follow the matrix: a width of 20 comes out as u,
    // whatever the matrix.
    const float none = u * 0.05f;
    // The length of the mapped vector (1,1) over the square root of two. A uniform scale of 3
    // gives 3, and a pure rotation gives 1.
    const float normal = std::sqrt((a + c) * (a + c) + (b + d) * (b + d)) * 0.70710677f;
    const float linear[4] = {a, b, c, d};
    const float inverse[4] = {d / determinant, -b / determinant, -c / determinant, a / determinant};
    for (size_t index = 0; index < strokeContexts.size(); ++index) {
        StrokeContext* stroke = strokeContexts[index].get();
        if (!stroke || index >= lineStyles.size() || !lineStyles[index])
            continue;
        const GPUStrokeStyle& style = *lineStyles[index];
        float scale = normal;
        // With scale9 the style's own flags are not looked at, and the width never follows the
        // matrix.
        if (scale9)
            scale = none;
        else if (style.scaleFlags == 2)
            scale = horizontal;
        else if (style.scaleFlags == 4)
            scale = vertical;
        else if (style.scaleFlags == 6)
            scale = none;
        const bool hairline = style.width * scale <= 2 * u;
        // A list is kept while the geometry stands, unless it holds line
        // pairs and a body is drawn now. A body list serves a hairline too:
        // building a body appends its cap and join vertices to the shape's
        // arrays, so a stroke drawn at scales either side of the hairline
        // width would otherwise grow them at every change.
        const bool keep = !geometryRebuilt && !stroke->triangles.empty() &&
                          (stroke->holdsBodyTriangles != 0 || hairline);
        if (!keep)
            buildStrokeBody(stroke, style, static_cast<float>(builtResolution), hairline);
        if (stroke->triangles.empty() || !style.fill)
            continue;
        MATRIX mapping;
        const bool mapped =
            scale9 && scale9StrokeMapping(*scale9, m, strokeBounds(*stroke),
                                          static_cast<int32_t>(std::lround(style.width * scale * 0.5f)),
                                          renderInterface->corePlayer(), &mapping);
        // A fill that cannot be prepared skips only this stroke; the loop goes on with the next.
        if (!renderInterface->prepareFill(transform, grid, style.fill, true, style.width, style.scaleFlags, 0,
                                          mapped ? &mapping : nullptr, hairline))
            continue;
        const int32_t count = static_cast<int32_t>(stroke->triangles.size());
        if (hairline && stroke->holdsBodyTriangles) {
            // A body list read as line pairs would join the cap and join
            // vertices of neighbouring triangles and draw every segment
            // three times: the hairline's lines (the centre line's segments,
            // whose vertices the body shares) are listed for this draw.
            std::vector<uint16_t> lines;
            appendCentreLines(*stroke, lines);
            renderInterface->drawIndexedLines(points.data(), lines.data(), static_cast<int32_t>(lines.size()));
            continue;
        }
        if (hairline) {
            renderInterface->drawIndexedLines(points.data(), stroke->triangles.data(), count);
            continue;
        }
        // The array pointers are fetched only now because building a body may grow the arrays and
        // move them. The extras follow while the same fill is still prepared.
        renderInterface->drawIndexedTriangles(points.data(), offsets.data(), stroke->triangles.data(), count);
        StrokeExtras extras;
        buildStrokeExtras(stroke, style, scale, linear, inverse, &extras);
        if (!extras.indexes.empty())
            renderInterface->drawIndexedTriangles(extras.points.data(), extras.offsets.data(), extras.indexes.data(),
                                                  static_cast<int32_t>(extras.indexes.size()));
    }
}

}  // namespace Triangulation
