/*
 * Turns a shape's edges and trapezoids into points and index lists at a tolerance suited to the
 * drawing scale, and hands them to the render interface. A draw derives the tolerance from the
 * matrix, flattens again only when it has moved far from the built one, refreshes the GPU buffers,
 * then draws the fills and after them the strokes. Chain corners and edge polylines share one
 * point array, so the point indexes kept in trapezoids, edges and triangles hold only until the
 * next flattening. A transient shape keeps no buffers and draws its fills straight from the
 * arrays.
 */
#include "render/gpu/tessellation/TriangulationShape.h"

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUVertexData.h"
#include "render/gpu/tessellation/TriangulationGeometry.h"
#include "render/gpu/tessellation/TriangulationScale9.h"
#include "render/gpu/tessellation/TriangulationSweep.h"
#include "render/software/DrawTransform.h"

#include <algorithm>
#include <cmath>

namespace Triangulation {

namespace {

// Levels of halving a curve may go through, the first split in edge() included. Each half then
// gives at most 127 points, so an edge with its two ends gives at most 256.
constexpr int32_t kCurveDepth = 7;

struct FlatPoint {
    float x;
    float y;
};

// The direction from p to q turned by a quarter and not normalised: (0, 0) to (3, 4) gives (-4,
// 3). Coincident points give a zero vector.
FlatPoint perpendicular(FlatPoint p, FlatPoint q)
{
    return {p.y - q.y, q.x - p.x};
}

// Collects one edge's flattened points (and, for a stroke, the tangent
// perpendicular at each).
struct EdgeFlattener {
    std::vector<float>& points;
    std::vector<float>* offsets;
    float tolerance;

    // Points and offsets grow together, so an index finds a point and its offset direction alike.
    // offsets is null for a shape without strokes.
    void emit(FlatPoint p, FlatPoint normal)
    {
        points.push_back(p.x);
        points.push_back(p.y);
        if (offsets) {
            offsets->push_back(normal.x);
            offsets->push_back(normal.y);
        }
    }

    // Squared distance between the curve's middle, (p0 + 2c + p1) / 4, and the middle of its
    // chord; the tolerance is squared too, so no root is needed. For (0, 0), (10, 20), (20, 0) the
    // middles are (10, 10) and (10, 0), which gives 100.
    static float deviation(FlatPoint p0, FlatPoint c, FlatPoint p1)
    {
        const float dx = (p0.x + 2 * c.x + p1.x) * 0.25f - (p0.x + p1.x) * 0.5f;
        const float dy = (p0.y + 2 * c.y + p1.y) * 0.25f - (p0.y + p1.y) * 0.5f;
        return dx * dx + dy * dy;
    }

    // One half of a curve: its midpoint alone when flat enough or out of
    // depth, else its halves around it. The depth is at most 7, so the
    // recursion is bounded whatever the input.
    void piece(FlatPoint p0, FlatPoint c, FlatPoint p1, int32_t depth)
    {
        const FlatPoint m01 {(p0.x + c.x) * 0.5f, (p0.y + c.y) * 0.5f};
        const FlatPoint m12 {(c.x + p1.x) * 0.5f, (c.y + p1.y) * 0.5f};
        const FlatPoint mid {(m01.x + m12.x) * 0.5f, (m01.y + m12.y) * 0.5f};
        if (depth < 1 || deviation(p0, c, p1) <= tolerance) {
            // The line from m01 to m12 is the curve's tangent at mid, so the offset direction
            // comes from these two and not from the ends.
            emit(mid, perpendicular(m01, m12));
            return;
        }
        // Left half, middle, right half: the points have to come out in order along the curve to
        // form a polyline.
        piece(p0, m01, mid, depth - 1);
        emit(mid, perpendicular(m01, m12));
        piece(mid, m12, p1, depth - 1);
    }

    void edge(const Edge& e)
    {
        const FlatPoint p0 {static_cast<float>(e.x0), static_cast<float>(e.y0)};
        const FlatPoint p1 {static_cast<float>(e.x1), static_cast<float>(e.y1)};
        if (e.straight()) {
            const FlatPoint n = perpendicular(p0, p1);
            emit(p0, n);
            emit(p1, n);
            return;
        }
        const FlatPoint c {static_cast<float>(e.cx), static_cast<float>(e.cy)};
        if (deviation(p0, c, p1) <= tolerance) {
            // At its ends a curve runs along the lines to the control point, so the two offset
            // directions can differ even when no point is added between them.
            emit(p0, perpendicular(p0, c));
            emit(p1, perpendicular(c, p1));
            return;
        }
        const FlatPoint m01 {(p0.x + c.x) * 0.5f, (p0.y + c.y) * 0.5f};
        const FlatPoint m12 {(c.x + p1.x) * 0.5f, (c.y + p1.y) * 0.5f};
        const FlatPoint mid {(m01.x + m12.x) * 0.5f, (m01.y + m12.y) * 0.5f};
        emit(p0, perpendicular(p0, c));
        piece(p0, m01, mid, kCurveDepth - 1);
        piece(mid, m12, p1, kCurveDepth - 1);
        emit(p1, perpendicular(c, p1));
    }
};

// The upper and lower corner of a trapezoid side at x. A side that is
// upside down (sideInverted) would fold the chain's triangles over one
// another across the whole chain: the edges cross between it and inside,
// a unit further in (at x + 1 for a left side, x - 1 for a right one), so
// both corners go to that crossing, taken on the chords of the two edges
// over the unit (the side's middle when they are upside down there too).
void pushCorners(std::vector<float>& points, int32_t x, int32_t inside, const Edge& upper, const Edge& lower)
{
    double cornerX = x;
    double upperY = edgeYAtFloat(upper, x);
    double lowerY = edgeYAtFloat(lower, x);
    if (upperY < lowerY) {
        const double innerUpper = edgeYAtFloat(upper, inside);
        const double innerLower = edgeYAtFloat(lower, inside);
        const double gap = innerUpper - innerLower;
        // The divisor is positive here, since upperY - lowerY is below 0, and t falls between 0
        // and 1. With x = 10, inside = 11, heights 4 and 6 at x and 9 and 7 inside, the gap is 2,
        // t = 2 / (2 + 2) = 0.5, and both corners land on (10.5, 6.5).
        if (gap > 0) {
            // Where the gap, positive inside and negative at x, closes.
            const double t = gap / (gap - (upperY - lowerY));
            cornerX = inside + t * (x - inside);
            upperY = lowerY = ((innerUpper + t * (upperY - innerUpper)) + (innerLower + t * (lowerY - innerLower))) * 0.5;
        } else {
            upperY = lowerY = (upperY + lowerY) * 0.5;
        }
    }
    // Two points are added in every case, upper before lower, so a chain side takes exactly two
    // indexes even when its corners coincide.
    points.push_back(static_cast<float>(cornerX));
    points.push_back(static_cast<float>(upperY));
    points.push_back(static_cast<float>(cornerX));
    points.push_back(static_cast<float>(lowerY));
}

// The bounds of the points a fill context's triangles use, floor of the
// minimum to ceiling of the maximum (empty without triangles).
SRECT triangleBounds(const FillContext& context, const std::vector<float>& points)
{
    SRECT bounds;
    rectSetEmpty(&bounds);
    if (context.triangles.empty())
        return bounds;
    // Goes through the triangle indexes and not the whole array, which also holds the points of
    // other contexts and of the edges.
    float minX = points[2 * size_t {context.triangles[0]}], maxX = minX;
    float minY = points[2 * size_t {context.triangles[0]} + 1], maxY = minY;
    for (const uint16_t i : context.triangles) {
        minX = std::min(minX, points[2 * size_t {i}]);
        maxX = std::max(maxX, points[2 * size_t {i}]);
        minY = std::min(minY, points[2 * size_t {i} + 1]);
        maxY = std::max(maxY, points[2 * size_t {i} + 1]);
    }
    // Rounding outwards keeps every vertex inside: -0.5 to 10.2 becomes -1 to 11. The conversion
    // saturates because a float can lie outside the int32 range.
    bounds.xmin = saturatingTruncateToInt32(std::floor(minX));
    bounds.xmax = saturatingTruncateToInt32(std::ceil(maxX));
    bounds.ymin = saturatingTruncateToInt32(std::floor(minY));
    bounds.ymax = saturatingTruncateToInt32(std::ceil(maxY));
    return bounds;
}

// An exact test, so a tiny but non-zero scale still counts as invertible. Zero means the matrix
// flattens the plane to a line or a point.
bool matrixInvertible(double a, double b, double c, double d)
{
    return a * d - b * c != 0;
}

}  // namespace

TriangulationShape::~TriangulationShape()
{
    // The shape owns the styles in its tables. A style that has to outlive it must be replaced by
    // null there first.
    for (GPUFillStyle* style : fillStyles)
        delete style;
    for (GPUStrokeStyle* style : lineStyles)
        delete style;
    releaseBuffers();
    for (auto& context : fillContexts)
        delete static_cast<IGPUVertexData*>(context->indexBuffer);
}

void TriangulationShape::releaseBuffers()
{
    // The pointers are cleared because this can run again, from makeTransient() and then from the
    // destructor, and because a null pointer tells drawWithFill() to create a buffer.
    delete vertexBuffer;
    vertexBuffer = nullptr;
    delete offsetBuffer;
    offsetBuffer = nullptr;
}

bool TriangulationShape::setFillStyle(int32_t index, GPUFillStyle* style)
{
    // Tables fill from 0 upwards without gaps: with two styles, index 2 appends and 3 is refused.
    // A refused style is not stored, so the destructor will not delete it.
    if (index < 0 || index > fillStyleCount())
        return false;
    if (index == fillStyleCount())
        pushGrown(fillStyles, style);
    else
        fillStyles[static_cast<size_t>(index)] = style;
    return true;
}

bool TriangulationShape::setLineStyle(int32_t index, GPUStrokeStyle* style)
{
    if (index < 0 || index > lineStyleCount())
        return false;
    if (index == lineStyleCount())
        pushGrown(lineStyles, style);
    else
        lineStyles[static_cast<size_t>(index)] = style;
    return true;
}

void TriangulationShape::makeTransient()
{
    // The flag keeps drawWithFill() from making new buffers. Points and triangles stay, as later
    // draws read them directly.
    transient = 1;
    releaseBuffers();
    for (auto& context : fillContexts) {
        delete static_cast<IGPUVertexData*>(context->indexBuffer);
        context->indexBuffer = nullptr;
    }
}

FillContext* TriangulationShape::fillContextFor(int32_t styleIndex, bool evenOdd)
{
    for (auto& context : fillContexts)
        if (context->styleIndex == styleIndex)
            return context.get();
    auto context = std::make_unique<FillContext>();
    context->styleIndex = styleIndex;
    context->owner = this;
    context->evenOdd = evenOdd ? 1 : 0;
    // Contexts are held by unique_ptr, so pointers handed out earlier stay valid when this table
    // grows.
    growFor(fillContexts, fillContexts.size() + 1);
    fillContexts.push_back(std::move(context));
    return fillContexts.back().get();
}

StrokeContext* TriangulationShape::strokeContextFor(int32_t styleIndex)
{
    // The style index is also the position in the table, so it must not be negative. Style 3 on an
    // empty table makes four slots and leaves 0 to 2 null, which is why loops over the strokes
    // test each slot.
    const size_t at = static_cast<size_t>(styleIndex);
    if (at >= strokeContexts.size()) {
        growFor(strokeContexts, at + 1);
        strokeContexts.resize(at + 1);
    }
    if (!strokeContexts[at]) {
        strokeContexts[at] = std::make_unique<StrokeContext>();
        strokeContexts[at]->styleIndex = styleIndex;
        strokeContexts[at]->owner = this;
    }
    return strokeContexts[at].get();
}

bool TriangulationShape::hasStrokes() const
{
    for (const auto& stroke : strokeContexts)
        if (stroke)
            return true;
    return false;
}

int64_t TriangulationShape::byteSize() const
{
    // Counts capacities, not sizes, as the reserved memory is what the shape holds. Styles and GPU
    // buffers are not included.
    int64_t bytes = static_cast<int64_t>(sizeof(Edge) * edges.capacity() + 2 * sizeof(float) * points.capacity() / 2 +
                                         2 * sizeof(float) * offsets.capacity() / 2 +
                                         sizeof(void*) * fillContexts.capacity() + sizeof(TriangulationShape));
    for (const auto& context : fillContexts)
        bytes += static_cast<int64_t>(sizeof(FillContext) + sizeof(uint16_t) * context->edgeIndexes.capacity() +
                                      sizeof(uint16_t) * context->triangles.capacity() +
                                      sizeof(Trapezoid) * context->trapezoids.capacity());
    bytes += static_cast<int64_t>(sizeof(void*) * strokeContexts.capacity());
    for (const auto& stroke : strokeContexts)
        if (stroke)
            bytes += static_cast<int64_t>(sizeof(StrokeContext) + sizeof(uint16_t) * stroke->edgeIndexes.capacity() +
                                          sizeof(uint16_t) * stroke->triangles.capacity());
    return bytes;
}

bool TriangulationShape::rebuildGeometry(int32_t tolerance)
{
    points.clear();
    offsets.clear();
    const bool strokes = hasStrokes();
    // Corner points of every trapezoid chain.
    for (auto& context : fillContexts) {
        for (Trapezoid& t : context->trapezoids) {
            t.firstPoint = -1;
            const Edge& upper = edges[static_cast<size_t>(t.upperEdge)];
            const Edge& lower = edges[static_cast<size_t>(t.lowerEdge)];
            // Only the outer ends of a chain get corners; a trapezoid with neighbours on both
            // sides keeps -1. One with none gets four points, the left pair at firstPoint and the
            // right pair at firstPoint + 2.
            if (t.leftNeighbour == -1) {
                t.firstPoint = static_cast<int32_t>(points.size() / 2);
                pushCorners(points, t.leftX, t.leftX + 1, upper, lower);
            }
            if (t.rightNeighbour == -1) {
                if (t.firstPoint == -1)
                    t.firstPoint = static_cast<int32_t>(points.size() / 2);
                pushCorners(points, t.rightX, t.rightX - 1, upper, lower);
            }
        }
        // The number of corners does not depend on the tolerance, so when the corners alone exceed
        // the limit no coarser attempt can succeed.
        if (points.size() / 2 > static_cast<size_t>(kMaxPoints))
            return false;
    }
    // Corners belong to fills and must not be displaced; their zero entries keep offsets parallel
    // to points.
    if (strokes)
        offsets.assign(points.size(), 0.0f);
    // Every edge's polyline; a stroked one twice, the second time with its
    // offset directions negated.
    for (Edge& e : edges) {
        const size_t first = points.size() / 2;
        // Room for 512 points of two floats: the 256 an edge can give, twice over for a stroked
        // one.
        growFor(points, points.size() + 2 * 512);
        if (strokes)
            growFor(offsets, offsets.size() + 2 * 512);
        EdgeFlattener flattener {points, strokes ? &offsets : nullptr, static_cast<float>(tolerance)};
        flattener.edge(e);
        const size_t n = points.size() / 2 - first;
        if (strokes && (e.flags & Edge::kStroked)) {
            // The copy follows directly after the original. A straight stroked edge starting at
            // point 10 has its ends at 10 and 11 and their counterparts for the other side of the
            // stroke at 12 and 13.
            for (size_t i = 0; i < n; ++i) {
                points.push_back(points[2 * (first + i)]);
                points.push_back(points[2 * (first + i) + 1]);
                offsets.push_back(-offsets[2 * (first + i)]);
                offsets.push_back(-offsets[2 * (first + i) + 1]);
            }
        } else if (strokes) {
            // The flattener wrote tangent perpendiculars for this edge too; without a stroke they
            // are reset to zero.
            std::fill(offsets.begin() + static_cast<std::ptrdiff_t>(2 * first), offsets.end(), 0.0f);
        }
        if (points.size() / 2 > static_cast<size_t>(kMaxPoints))
            return false;
        // pointCount covers one copy only, so the negated copy of a stroked edge begins at
        // firstPoint + pointCount.
        e.firstPoint = static_cast<int32_t>(first);
        e.pointCount = static_cast<uint16_t>(n);
    }
    return true;
}

bool TriangulationShape::flattensAlikeAtEveryTolerance() const
{
    // Straight edges flatten to their two ends whatever the tolerance, and
    // chain corners lie on the edges themselves; only stroke caps and
    // joins are rounded by the tolerance.
    return !hasStrokes() && std::all_of(edges.begin(), edges.end(), [](const Edge& e) { return e.straight(); });
}

int32_t TriangulationShape::toleranceFor(const MATRIX& matrix) const
{
    const double a = matrixGetA(&matrix);
    const double b = matrixGetB(&matrix);
    const double c = matrixGetC(&matrix);
    const double d = matrixGetD(&matrix);
    // A matrix with a NaN or infinite coefficient draws at the coarsest
    // tolerance (nothing meaningful can be drawn finer).
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d))
        return std::max(kCoarsestResolution, minimumResolution);
    // The smaller axis decides. With a = d = 0.5 and b = c = 0 this is 4 / 0.25 = 16; at scale 4
    // it is 0.25, which truncates to 0 and is raised to the minimum. A collapsed axis divides by
    // zero, and the infinite result ends at the coarsest value.
    const double t = 4.0 / std::min(a * a + b * b, c * c + d * d);
    const int32_t v = t <= kCoarsestResolution ? saturatingTruncateToInt32(t) : kCoarsestResolution;
    return std::max(v, minimumResolution);
}

int32_t TriangulationShape::drawWithFill(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                                         const Scale9Record* scale9, GPUFillStyle* overrideFill)
{
    // 0 reports that the shape could not be drawn; a shape with nothing to draw returns 1 below.
    if (!renderInterface || !transform || minimumResolution <= 0)
        return 0;
    if (edges.empty() || (fillContexts.empty() && !hasStrokes()))
        return 1;
    int64_t v = toleranceFor(transform->matrix);
    bool rebuilt = false;
    // Geometry is kept within a factor of four either way, so that small scale changes do not
    // flatten again. Built at 16, it serves tolerances from 4 to 64; 3 or 65 leaves that range.
    if (builtResolution != -1 && (v > 4 * int64_t {builtResolution} || v < (builtResolution >> 2)) &&
        flattensAlikeAtEveryTolerance()) {
        // The geometry a rebuild would make is the one already built: kept,
        // with its buffers, for a shape drawn at scales far apart.
        builtResolution = static_cast<int32_t>(v);
    } else if (builtResolution == -1 || v > 4 * int64_t {builtResolution} || v < (builtResolution >> 2)) {
        while (!rebuildGeometry(static_cast<int32_t>(v))) {
            // Too many points: coarsen, and never go finer again.
            v *= 2;
            // Giving up drops the partial points and marks the geometry as not built, so the next
            // draw flattens again, then starting from the coarsest tolerance.
            if (v >= kCoarsestResolution) {
                minimumResolution = kCoarsestResolution;
                builtResolution = -1;
                points.clear();
                offsets.clear();
                return 0;
            }
            minimumResolution = static_cast<int32_t>(v);
        }
        builtResolution = static_cast<int32_t>(v);
        rebuilt = true;
    }
    // The render interface reads the grid in its own form.
    GPUScale9Record gridUniforms;
    const GPUScale9Record* grid = nullptr;
    if (scale9) {
        gridUniforms = gpuScale9RecordOf(*scale9);
        grid = &gridUniforms;
    }
    const int32_t pointCount = static_cast<int32_t>(points.size() / 2);
    // A buffer is filled when it is first created and again after each flattening; otherwise its
    // contents still match the arrays.
    if (!transient && (rebuilt || !vertexBuffer)) {
        if (!vertexBuffer)
            vertexBuffer = renderInterface->createVertexData();
        if (vertexBuffer)
            vertexBuffer->setVertices(2, pointCount, points.data());
        if (hasStrokes()) {
            if (!offsetBuffer)
                offsetBuffer = renderInterface->createVertexData();
            if (offsetBuffer)
                offsetBuffer->setVertices(2, pointCount, offsets.data());
        }
    }
    for (auto& context : fillContexts) {
        // An override fill paints every context, whatever its own style index.
        GPUFillStyle* fill = overrideFill;
        if (!fill && context->styleIndex >= 0 && context->styleIndex < fillStyleCount())
            fill = fillStyles[static_cast<size_t>(context->styleIndex)];
        if (!fill)
            continue;
        bool trianglesNew = false;
        // Triangles index into the point array, so a new flattening calls for new ones. The empty
        // list covers the first draw.
        if (rebuilt || context->triangles.empty()) {
            buildFillTriangles(context.get());
            trianglesNew = true;
        }
        if (context->triangles.empty())
            continue;
        auto* indexBuffer = static_cast<IGPUVertexData*>(context->indexBuffer);
        if (!transient && (trianglesNew || !indexBuffer)) {
            if (!indexBuffer)
                context->indexBuffer = indexBuffer = renderInterface->createVertexData();
            if (indexBuffer)
                indexBuffer->setIndices(static_cast<int32_t>(context->triangles.size()), context->triangles.data());
        }
        // mapping is passed on only when mapped is true; without a grid the bounds are not even
        // computed.
        MATRIX mapping;
        const bool mapped = scale9 && scale9FillMapping(*scale9, transform->matrix, triangleBounds(*context, points),
                                                        &mapping);
        if (!renderInterface->prepareFill(transform, grid, fill, false, 0, 0, 0, mapped ? &mapping : nullptr, false))
            continue;
        // Drawing from the arrays also serves when the render interface returned no buffer.
        if (transient || !indexBuffer || !vertexBuffer)
            renderInterface->drawIndexedTriangles(points.data(), nullptr, context->triangles.data(),
                                                  static_cast<int32_t>(context->triangles.size()));
        else
            renderInterface->drawVertexBuffers(vertexBuffer, nullptr, indexBuffer);
    }
    const MATRIX& m = transform->matrix;
    // Strokes are left out with an override fill, while a mask is drawn, and under a matrix that
    // cannot be inverted.
    if (!overrideFill && !renderInterface->isDrawingMask() && hasStrokes() &&
        matrixInvertible(matrixGetA(&m), matrixGetB(&m), matrixGetC(&m), matrixGetD(&m)))
        drawStrokes(renderInterface, transform, scale9, grid, rebuilt);
    return 1;
}

}  // namespace Triangulation
