/*
 * Collects path commands into a shape as edges and files each edge's index with the fills and the
 * stroke in force at that moment. Calls run begin, then styles and path commands, then finish,
 * which hands the shape over; path and style calls outside that span do nothing. One segment is
 * held back, since its cap flags and the join at its end depend on what follows. lineTo and
 * curveTo file the held segment before taking the next, while a move, a style change or finish
 * flushes it through closeSubpath. From there fileSegment orders, splits and stores the pieces.
 */
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"

#include "render/gpu/tessellation/TriangulationShape.h"
#include "render/gpu/tessellation/TriangulationSweep.h"
#include "render/gpu/shapes/GPUShapeConverter.h"
#include "render/gpu/shapes/RawTrianglesShape.h"

namespace Triangulation {

namespace {

// Floor of a 128-bit value shifted right (arithmetic shift floors).
int64_t shiftFloor(__int128 value, int bits)
{
    return static_cast<int64_t>(value >> bits);
}

// Whether a curve's control point makes it a straight line: the control
// point is the integer chord midpoint, lies exactly on the chord between
// the ends, or equals an end. Products are 128-bit: coordinate differences
// reach 2^32.
bool controlIsFlat(const Edge& e)
{
    // The division truncates, so the midpoint can miss the chord: ends (0,0) and (5,2) give (2,1),
    // whose cross product is 5*1 - 2*2 = 1. The exact test below would refuse such a control
    // point.
    const int64_t midX = (int64_t {e.x0} + e.x1) / 2;
    const int64_t midY = (int64_t {e.y0} + e.y1) / 2;
    if (e.cx == midX && e.cy == midY)
        return true;
    if ((e.cx == e.x0 && e.cy == e.y0) || (e.cx == e.x1 && e.cy == e.y1))
        return true;
    const __int128 cross = static_cast<__int128>(int64_t {e.x1} - e.x0) * (int64_t {e.cy} - e.y0) -
                           static_cast<__int128>(int64_t {e.y1} - e.y0) * (int64_t {e.cx} - e.x0);
    if (cross != 0)
        return false;
    // Lying on the chord's line is not enough. With ends (0,0) and (10,0) and control (20,0) the
    // curve runs past x = 10 and turns back, so it has to stay a curve and be split.
    return e.cx >= std::min(e.x0, e.x1) && e.cx <= std::max(e.x0, e.x1) && e.cy >= std::min(e.y0, e.y1) &&
           e.cy <= std::max(e.y0, e.y1);
}

// Orders the ends by x, then by y, so later tests may rely on x0 <= x1; y1 can still be less than
// y0. The control point stays, since a quadratic curve read backwards has the same one. The flags
// are toggled, not set: a half of a reversed curve that is swapped again returns to the path's own
// direction.
void normalise(Edge& e)
{
    if (e.x1 < e.x0 || (e.x1 == e.x0 && e.y1 < e.y0)) {
        std::swap(e.x0, e.x1);
        std::swap(e.y0, e.y1);
        e.flags ^= Edge::kReversed | Edge::kNegative;
    }
}

// Clears the flag as well as setting it, so an edge that was mended into a line must not be tested
// again; the fresh marks in fileSegment see to that.
void markFlatness(Edge& e)
{
    if (controlIsFlat(e))
        e.flags |= Edge::kStraight;
    else
        e.flags &= static_cast<uint16_t>(~Edge::kStraight);
}

// De Casteljau at t (16 fraction bits) on one coordinate: the first
// half's control, the split point and the second half's control. 64-bit
// (and 128-bit for the split point) intermediates keep it exact over the
// whole 32-bit range and equal to the 32-bit form where that one is exact.
struct SplitCoordinate {
    int32_t firstControl;
    int32_t point;
    int32_t secondControl;
};

SplitCoordinate splitCoordinate(int32_t p0, int32_t c, int32_t p1, int64_t t)
{
    // q0 and q1 carry 16 fraction bits, s carries 32. The product (q1 - q0) * t can come near
    // 2^64, which is why it is taken in 128 bits.
    const int64_t q0 = (int64_t {p0} << 16) + (int64_t {c} - p0) * t;
    const int64_t q1 = (int64_t {c} << 16) + (int64_t {p1} - c) * t;
    const __int128 s = (static_cast<__int128>(q0) << 16) + static_cast<__int128>(q1 - q0) * t;
    return {static_cast<int32_t>(q0 >> 16), static_cast<int32_t>(shiftFloor(s, 32)),
            static_cast<int32_t>(q1 >> 16)};
}

// Splits a curve at its extremum along x (alongX) or y. On success the two
// halves are returned; on failure the edge itself is mended (its control
// coordinate moved to an end) and false is returned.
bool splitAtExtremum(Edge& e, bool alongX, Edge* first, Edge* second)
{
    const int32_t p0 = alongX ? e.x0 : e.y0;
    const int32_t c = alongX ? e.cx : e.cy;
    const int32_t p1 = alongX ? e.x1 : e.y1;
    // The curve turns where t = (c - p0) / (2c - p0 - p1), kept here with 16 fraction bits. For 0,
    // 10, 0 that is 10 * 65536 / 20 = 32768, halfway, and the split point is 5.
    const int64_t d = 2 * int64_t {c} - p1 - p0;
    int64_t t = 0;
    if (d != 0)
        t = ((int64_t {c} - p0) * 65536) / d;
    // The division truncates, so a control point barely past the start can give t = 0: with c - p0
    // = 1 and c - p1 = 70000, 65536 / 70001 is 0. Such a curve is mended below instead of split.
    if (d != 0 && t > 0 && t < 65536) {
        const SplitCoordinate sx = splitCoordinate(e.x0, e.cx, e.x1, t);
        const SplitCoordinate sy = splitCoordinate(e.y0, e.cy, e.y1, t);
        *first = e;
        *second = e;
        first->x1 = sx.point;
        first->y1 = sy.point;
        first->cx = sx.firstControl;
        first->cy = sy.firstControl;
        second->x0 = sx.point;
        second->y0 = sy.point;
        second->cx = sx.secondControl;
        second->cy = sy.secondControl;
        // At the extremum the tangent has no component along this axis, so both inner controls
        // must equal the split point there. Rounding does not ensure it: for 0, 30, 15, t is
        // 43690, the point is 19 and the second control 20, which would leave that half turning
        // back once more.
        if (alongX) {
            first->cx = second->cx = sx.point;
        } else {
            first->cy = second->cy = sy.point;
        }
        // A half whose control point coincides with its end at the split
        // point is a line.
        if (first->cx == sx.point && first->cy == sy.point)
            first->flags |= Edge::kStraight;
        if (second->cx == sx.point && second->cy == sy.point)
            second->flags |= Edge::kStraight;
        // Caps stay where the path starts and ends.
        if (e.flags & Edge::kReversed) {
            // On a reversed edge the path starts at x1, so the start cap belongs to the second
            // half and the end cap to the first.
            first->flags &= static_cast<uint16_t>(~Edge::kStartCap);
            second->flags &= static_cast<uint16_t>(~Edge::kEndCap);
        } else {
            first->flags &= static_cast<uint16_t>(~Edge::kEndCap);
            second->flags &= static_cast<uint16_t>(~Edge::kStartCap);
        }
        markFlatness(*first);
        markFlatness(*second);
        return true;
    }
    // With its control coordinate on an end, the edge passes the range test of this axis when
    // fileSegment looks at it again, so the loop ends.
    if (alongX) {
        e.flags |= Edge::kStraight;
        e.cx = (d == 0 || t == 0) ? e.x0 : e.x1;
    } else {
        e.cy = (d == 0 || t == 0) ? e.y0 : e.y1;
    }
    return false;
}

}  // namespace

TriangulationShapeBuilder::~TriangulationShapeBuilder()
{
    delete m_shape;
}

// Deletes a shape left unfinished and resets the path state. The merge and transient settings
// carry over from earlier calls; the transient one is read only here, so it has to be set before
// begin.
void TriangulationShapeBuilder::begin(int32_t fillStyleCount, int32_t lineStyleCount)
{
    m_fillIndex[0] = m_fillIndex[1] = 0;
    m_lineIndex = 0;
    m_fill[0] = m_fill[1] = nullptr;
    m_stroke = nullptr;
    m_currentX = m_currentY = 0;
    m_subpathX = m_subpathY = 0;
    m_noPending = 1;
    m_pendingFlags = Edge::kStartCap;
    delete m_shape;
    m_shape = new TriangulationShape;
    if (fillStyleCount > 0) {
        // Style 0 means no style, so the tables need one entry more than the count for the highest
        // index to fit.
        m_shape->fillStyles.assign(static_cast<size_t>(fillStyleCount) + 1, nullptr);
        m_shape->fillContexts.reserve(static_cast<size_t>(fillStyleCount) + 1);
    }
    if (lineStyleCount > 0) {
        m_shape->lineStyles.assign(static_cast<size_t>(lineStyleCount) + 1, nullptr);
        m_shape->strokeContexts.resize(static_cast<size_t>(lineStyleCount) + 1);
    }
    if (m_transient)
        m_shape->makeTransient();
}

// Ownership of the shape passes to the caller. m_shape is cleared so that neither the destructor
// nor the next begin deletes it, and a second finish returns null.
IGPUShape* TriangulationShapeBuilder::finish()
{
    if (!m_shape)
        return nullptr;
    // Has to come before the sweep, or the segment still held would be missing from its fills.
    closeSubpath();
    for (auto& context : m_shape->fillContexts)
        sweepFillContext(context.get(), &m_sweepWorkspace);
    m_shape->builtResolution = -1;
    TriangulationShape* shape = m_shape;
    m_shape = nullptr;
    m_fill[0] = m_fill[1] = nullptr;
    m_stroke = nullptr;
    m_noPending = 1;
    return shape;
}

void TriangulationShapeBuilder::setFillStyle0(int32_t index, int32_t evenOdd)
{
    setFillSide(0, index, evenOdd);
}

void TriangulationShapeBuilder::setFillStyle1(int32_t index, int32_t evenOdd)
{
    setFillSide(1, index, evenOdd);
}

void TriangulationShapeBuilder::setFillSide(int32_t side, int32_t index, int32_t evenOdd)
{
    if (!m_shape)
        return;
    // With merging on, every nonzero style becomes style 1. An edge between two fills then has the
    // same fill on both sides, and fileMonotone leaves it out of the sweep.
    if (index != 0 && m_mergeFills) {
        index = 1;
        if (m_mergedRuleOverride)
            evenOdd = m_mergedRule;
    }
    // fileMonotone reads the styles at the moment of filing, so the held segment must go out
    // before they change. The subpath then restarts at the current point, against which
    // closeSubpath tests for closure.
    closeSubpath();
    m_subpathX = m_currentX;
    m_subpathY = m_currentY;
    m_fillIndex[side] = index;
    if (index == 0) {
        m_fill[side] = nullptr;
        return;
    }
    if (m_fill[side] && m_fill[side]->styleIndex == index)
        return;
    m_fill[side] = m_shape->fillContextFor(index, evenOdd != 0);
}

void TriangulationShapeBuilder::setLineStyle(int32_t index)
{
    // While fills are merged a nonzero line style is ignored; 0 still ends the current stroke.
    if (!m_shape || (index != 0 && m_mergeFills))
        return;
    closeSubpath();
    m_subpathX = m_currentX;
    m_subpathY = m_currentY;
    m_lineIndex = index;
    m_stroke = index == 0 ? nullptr : m_shape->strokeContextFor(index);
}

void TriangulationShapeBuilder::moveTo(int32_t x, int32_t y)
{
    if (!m_shape)
        return;
    closeSubpath();
    m_pendingFlags = Edge::kStartCap;
    m_currentX = m_subpathX = x;
    m_currentY = m_subpathY = y;
    m_noPending = 1;
}

// After moveTo(0,0) and lineTo(10,0) with a stroke set, lineTo(10,10) files the first line with
// its start cap, records the join (0,0), (10,0), (10,10) and holds the second line with no cap
// flags. A zero-length line is ignored, as it has no direction to join to.
void TriangulationShapeBuilder::lineTo(int32_t x, int32_t y)
{
    if (!m_shape || (x == m_currentX && y == m_currentY))
        return;
    if (!m_noPending) {
        emitPending();
        m_pendingFlags = 0;
    }
    if (m_noPending) {
        // Kept until the subpath ends: if it closes, this is the outgoing point of the join at its
        // start.
        m_firstLeaveX = x;
        m_firstLeaveY = y;
    } else if (m_stroke) {
        appendJoin(m_approachX, m_approachY, m_currentX, m_currentY, x, y);
    }
    m_noPending = 0;
    m_pendingIsLine = 1;
    // The approach point is where the path comes from as it reaches the current point: the start
    // of a line, the control point of a curve.
    m_approachX = m_currentX;
    m_approachY = m_currentY;
    m_currentX = x;
    m_currentY = y;
}

void TriangulationShapeBuilder::curveTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY)
{
    if (!m_shape)
        return;
    // Joins take their directions from the control point, and one that sits on an end gives none
    // there. As a line the segment is aimed at its far end instead.
    if ((controlX == m_currentX && controlY == m_currentY) || (controlX == anchorX && controlY == anchorY)) {
        lineTo(anchorX, anchorY);
        return;
    }
    if (!m_noPending) {
        emitPending();
        m_pendingFlags = 0;
    }
    if (m_noPending) {
        m_firstLeaveX = controlX;
        m_firstLeaveY = controlY;
    } else if (m_stroke) {
        appendJoin(m_approachX, m_approachY, m_currentX, m_currentY, controlX, controlY);
    }
    m_noPending = 0;
    m_pendingIsLine = 0;
    m_curveStartX = m_currentX;
    m_curveStartY = m_currentY;
    m_approachX = controlX;
    m_approachY = controlY;
    m_currentX = anchorX;
    m_currentY = anchorY;
}

// A join is six integers: the point before the corner, the corner and the point after it. The
// stroke code reads the list in steps of six.
void TriangulationShapeBuilder::appendJoin(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    std::vector<int32_t>& joins = m_stroke->joins;
    if (joins.capacity() == 0)
        joins.reserve(72);
    growFor(joins, joins.size() + 6);
    joins.insert(joins.end(), {x0, y0, x1, y1, x2, y2});
}

void TriangulationShapeBuilder::closeSubpath()
{
    if (m_noPending)
        return;
    if (m_stroke) {
        if (m_currentX != m_subpathX || m_currentY != m_subpathY) {
            m_pendingFlags |= Edge::kEndCap;
        } else {
            // A closed subpath has a join where it starts, not caps. For the corners (0,0),
            // (10,0), (10,10) and back, the closing join is (10,10), (0,0), (10,0).
            m_pendingFlags = 0;
            // When the subpath's first segment is already filed, searching from the newest edge
            // meets its start cap before those of earlier subpaths.
            for (size_t i = m_stroke->edgeIndexes.size(); i-- > 0;) {
                Edge& edge = m_shape->edges[m_stroke->edgeIndexes[i]];
                if (edge.flags & Edge::kStartCap) {
                    edge.flags &= static_cast<uint16_t>(~Edge::kStartCap);
                    break;
                }
            }
            appendJoin(m_approachX, m_approachY, m_currentX, m_currentY, m_firstLeaveX, m_firstLeaveY);
        }
    }
    emitPending();
    m_pendingFlags = Edge::kStartCap;
    m_noPending = 1;
}

// Has to run before the current point moves on, since that point is the end of the held segment.
void TriangulationShapeBuilder::emitPending()
{
    Edge edge;
    edge.x1 = m_currentX;
    edge.y1 = m_currentY;
    if (m_pendingIsLine) {
        edge.x0 = edge.cx = m_approachX;
        edge.y0 = edge.cy = m_approachY;
        edge.flags = m_pendingFlags | Edge::kStraight;
    } else {
        edge.x0 = m_curveStartX;
        edge.y0 = m_curveStartY;
        edge.cx = m_approachX;
        edge.cy = m_approachY;
        edge.flags = m_pendingFlags;
    }
    fileSegment(edge);
}

void TriangulationShapeBuilder::fileSegment(Edge edge)
{
    if (!m_shape)
        return;
    // Pieces waiting to be filed, the next on top. A segment splits at most
    // twice (x then y), so the stack stays tiny; each piece is normalised,
    // tested for flatness and split until it is monotone in x and y.
    Edge pending[8];
    int32_t count = 0;
    pending[count++] = edge;
    bool fresh[8] = {true};
    while (count > 0) {
        --count;
        Edge e = pending[count];
        const bool first = fresh[count];
        normalise(e);
        // Only the incoming segment is tested here. Halves were tested in splitAtExtremum, and a
        // second test could clear the straight flag of a mended edge.
        if (first && !e.straight())
            markFlatness(e);
        if (!e.straight()) {
            const bool outsideX = e.cx < e.x0 || e.cx > e.x1;
            // normalise orders the ends by x alone when they differ there, so the y range needs
            // its minimum and maximum.
            const bool outsideY = e.cy < std::min(e.y0, e.y1) || e.cy > std::max(e.y0, e.y1);
            if ((outsideX || outsideY) && count + 2 <= 8) {
                Edge a;
                Edge b;
                if (splitAtExtremum(e, outsideX, &a, &b)) {
                    // File in path order: the top of the stack goes first.
                    const bool reversed = (e.flags & Edge::kReversed) != 0;
                    pending[count] = reversed ? a : b;
                    fresh[count++] = false;
                    pending[count] = reversed ? b : a;
                    fresh[count++] = false;
                } else {
                    pending[count] = e;
                    fresh[count++] = false;
                }
                continue;
            }
        }
        fileMonotone(e);
    }
}

void TriangulationShapeBuilder::fileMonotone(const Edge& source)
{
    if (source.x0 == source.x1 && source.y0 == source.y1)
        return;
    Edge edge = source;
    // Point indexes and edge indexes are 16-bit; a shape keeps at most
    // 65535 edges, later ones are dropped.
    if (m_shape->edges.size() >= 0xFFFF)
        return;
    // The index is taken before the edge is stored, so the push at the end must follow in this
    // same call for the lists to point at it.
    const uint16_t index = static_cast<uint16_t>(m_shape->edges.size());
    // An edge with the same fill on both sides bounds nothing and is not swept, though it can
    // still be stroked.
    if (m_fill[0] != m_fill[1]) {
        if (m_fill[0])
            pushGrown(m_fill[0]->edgeIndexes, index);
        if (m_fill[1])
            pushGrown(m_fill[1]->edgeIndexes, index);
    }
    if (m_stroke) {
        edge.flags |= Edge::kStroked;
        pushGrown(m_stroke->edgeIndexes, index);
    }
    pushGrown(m_shape->edges, edge);
}

IGPUShape* TriangulationShapeBuilder::buildRawTriangles(TriangleListData& data)
{
    return RawTrianglesShape::create(data);
}

GPUShapeList* TriangulationShapeBuilder::buildShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates)
{
    return GPUShapeConverter::buildShapeList(this, parser, variantFlag, largeCoordinates ? 1 : 0);
}

IGPUShape* TriangulationShapeBuilder::buildGlyphShape(ShapeParser* parser, bool largeCoordinates)
{
    return GPUShapeConverter::buildGlyphShape(this, parser, largeCoordinates ? 1 : 0);
}

}  // namespace Triangulation
