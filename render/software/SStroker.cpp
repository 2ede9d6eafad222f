/*
 * Turns a stroked path into outlines made of fill edges, running one side of each segment forward
 * and the other backward so that the winding agrees. A stroke is beginStroke, then addCurve for
 * its segments in path order, then endStroke, which adds the caps or the closing join. addCurve
 * gives narrow strokes sides shifted by whole units and wider ones sides offset along normals.
 * Both routes leave the latest end points in m_points, from which the next segment or endStroke
 * carries on. Edges go out through FillEdgeBuilder::addCurve; on the GPU path the curves pass
 * there unchanged.
 */
#include "render/software/SStroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/FixedTrig.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"

namespace {

// Angles are 16.16 fixed-point degrees: a full turn is 360 * 65536 = 23592960, well inside an
// int32_t.
constexpr int32_t kDegree = 0x10000;
constexpr int32_t kFullTurn = 360 * kDegree;
constexpr int32_t kHalfTurn = 180 * kDegree;
// Round joins and caps use one curve per 45 degrees (at least one).
constexpr int32_t kArcCurveSweep = 45 * kDegree;
// Added to a sweep before dividing by 45 degrees, so that the curve count rounds up at whole
// degrees: 90 gives 134 / 45 = 2, 91 gives 135 / 45 = 3.
constexpr int32_t kArcCurveSlack = 44 * kDegree;
// Arc ends closer than this are joined by a straight edge.
constexpr int32_t kArcMinimumDistance = 4;
// A thin curve bulging at least this far is split when its legs turn.
constexpr int32_t kThinCurveFlatness = 3;
// The tangent pieces of a miter: the last sixteenth of the incoming curve,
// the first sixteenth of the outgoing one (16.16 parameters).
constexpr int32_t kMiterIncomingT = 0xF000;
constexpr int32_t kMiterOutgoingT = 0x1000;

SPOINT add(const SPOINT& p, const SPOINT& v) {
    return {p.x + v.x, p.y + v.y};
}

SPOINT subtract(const SPOINT& p, const SPOINT& v) {
    return {p.x - v.x, p.y - v.y};
}

// The shift rounds down, for negative sums too: -3 and 0 give -2.
SPOINT midpoint(const SPOINT& a, const SPOINT& b) {
    return {(a.x + b.x) >> 1, (a.y + b.y) >> 1};
}

// Zero counts as positive, so strokeThinLine still gets a non-zero offset for a curve that ends
// where it began.
int32_t signOf(int32_t v) {
    return v < 0 ? -1 : 1;
}

bool between(int32_t v, int32_t a, int32_t b) {
    return v >= std::min(a, b) && v <= std::max(a, b);
}

// A tie counts as x dominant, so a leg at exactly 45 degrees does not differ from a horizontal one
// in strokeThinCurve.
bool isXDominant(const SPOINT& v) {
    return std::abs(v.x) >= std::abs(v.y);
}

QuadCurve lineCurve(const SPOINT& from, const SPOINT& to) {
    QuadCurve line;
    quadCurveInitLine(&line, &from, &to);
    return line;
}

// A curve with its three points moved by (dx, dy).
QuadCurve offsetCurve(const QuadCurve& c, int32_t dx, int32_t dy) {
    QuadCurve out = c;
    for (SPOINT* p : {&out.anchor1, &out.control, &out.anchor2}) {
        p->x += dx;
        p->y += dy;
    }
    return out;
}

int32_t roundFloat(float v) {
    return saturatingRoundToInt32(v);
}

}  // namespace

// m_width stays 0 until beginStroke sets it, so no curve may be added before that call. Without a
// raster the smallest width is one unit.
SStroker::SStroker(RasterPlayerServices* owner, const FillEdgeTarget* state, REdge** list, uint16_t lineFlags,
                   uint16_t miterLimit)
    : m_flags(lineFlags), m_miterLimit(miterLimit)
{
    init(owner, state, list);
    m_minimumWidth = state && state->raster ? state->raster->antialias : 1;
    mode = kStrokerBuilderMode;
}

// Hinted strokes are thin only when a pixel is one edge unit. With larger units they need
// snapCurve, which addCurve applies on the thick route only, so even a hinted width of 2 is then
// stroked as thick.
bool SStroker::isThin() const
{
    return !m_thick && (!hinted() || m_minimumWidth == 1);
}

// Clears m_started and m_lastPoint, by which addCurve and endStroke tell an empty stroke from one
// with segments; skipping it would join the new stroke to the previous one. Only color0 is set, so
// the paint belongs to one side of the edges.
void SStroker::beginStroke(int32_t strokeWidth, RColor* colour)
{
    m_started = 0;
    color0 = colour;
    color1 = nullptr;
    // Flags of zero mean round joins, round caps, no hinting and closing allowed. The base builder
    // is handed nothing but the width, so a stroke with other flags is outlined here.
    m_gpuPath = m_flags == 0 && renderState && renderState->gpuDrawing && colour && colour->kind == kColorSolid;
    int32_t w = std::max(strokeWidth, m_minimumWidth);
    if (m_gpuPath) {
        lineWidth = w;
        return;
    }
    // Widths 1 to 3 are the ones strokeThinLine has offsets for.
    m_thick = w > 3 ? 1 : 0;
    m_lastPoint = {kNoPoint, kNoPoint};
    // The unit is a power of two here, so masking with its negative rounds down to whole pixels:
    // 11 with a unit of 4 becomes 8. The minimum applied above keeps at least one pixel.
    if (hinted() && (m_minimumWidth == 4 || m_minimumWidth == 2))
        w &= -m_minimumWidth;
    m_width = w;
}

// An odd number of pixels is centred on a pixel centre, an even number on a pixel corner, so both
// sides fall on pixel boundaries. With a unit of 4, v = 9 goes to 10 for width 4 and to 8 for
// width 8; with a unit of 2, v = 8 goes to 9 for width 2 and stays 8 for width 4.
int32_t SStroker::snapHinted(int32_t v) const
{
    const bool centre = ((m_width / m_minimumWidth) & 1) != 0;
    if (m_minimumWidth == 4)
        return centre ? (v & ~3) + 2 : (v + 2) & ~3;
    if (m_minimumWidth == 2)
        return centre ? v | 1 : (v + 1) & ~1;
    return v;
}

void SStroker::snapCurve(QuadCurve* c) const
{
    SPOINT* points[3] = {&c->anchor1, &c->control, &c->anchor2};
    // Hinting moves each point by itself on both axes, so an end shared by two segments lands on
    // the same spot in both and they still count as continuous.
    if (hinted()) {
        for (SPOINT* p : points) {
            p->x = snapHinted(p->x);
            p->y = snapHinted(p->y);
        }
        return;
    }
    // Unhinted straight lines one to three pixels wide: long vertical and
    // horizontal ones go to pixel centres (odd widths) or corners (two
    // pixels), so that they stay sharp.
    const int32_t unit = m_minimumWidth;
    if (m_width % unit != 0 || m_width / unit < 1 || m_width / unit > 3)
        return;
    const int32_t threshold = 3 * unit;
    // Only the coordinate across the line moves, so its length is kept. Lines no longer than three
    // pixels stay where they are.
    if (c->anchor1.x == c->anchor2.x && std::abs(c->anchor2.y - c->anchor1.y) > threshold) {
        for (SPOINT* p : points)
            p->x = snapHinted(p->x);
    } else if (c->anchor1.y == c->anchor2.y && std::abs(c->anchor2.x - c->anchor1.x) > threshold) {
        for (SPOINT* p : points)
            p->y = snapHinted(p->y);
    }
}

// Takes segments in path order, since each is joined to the end of the one before. m_lastPoint
// matters only while nothing has been stroked: once m_started is set, endStroke no longer reads
// it.
void SStroker::addCurve(const QuadCurve* curve)
{
    if (m_gpuPath) {
        FillEdgeBuilder::addCurve(curve);
        return;
    }
    if (curve->anchor1 == curve->control && curve->control == curve->anchor2) {
        // A point emits nothing; as a stroke's only element it is where
        // endStroke draws a dot.
        if (m_lastPoint.x == kNoPoint && m_lastPoint.y == kNoPoint)
            m_lastPoint = curve->anchor2;
        return;
    }
    if (isThin()) {
        if (curve->isLine)
            strokeThinLine(*curve);
        else
            strokeThinCurve(*curve);
    } else {
        // Snapping works on a copy because the caller's curve is const. Unhinted curves skip it,
        // as only straight lines are sharpened.
        QuadCurve copy = *curve;
        if ((m_minimumWidth == 4 || m_minimumWidth == 2) && (copy.isLine || hinted()))
            snapCurve(&copy);
        strokeThickSegment(copy, 0);
    }
    m_lastPoint = curve->anchor2;
}

// The qualified call is essential: a plain addCurve would pick this class's own method and stroke
// the edge again.
void SStroker::emitCurve(const QuadCurve& curve)
{
    FillEdgeBuilder::addCurve(&curve);
}

void SStroker::emitReversed(const QuadCurve& curve)
{
    QuadCurve reversed;
    quadCurveReverse(&curve, &reversed);
    FillEdgeBuilder::addCurve(&reversed);
}

void SStroker::strokeEdgeLine(const SPOINT& from, const SPOINT& to)
{
    const QuadCurve line = lineCurve(from, to);
    FillEdgeBuilder::addCurve(&line);
}

// The left side runs from end to start and the right from start to end. The connecting edges keep
// that direction: new left start back to the old left end, old right end on to the new right
// start. The first segment has nothing to connect to, so its start points are kept for endStroke.
void SStroker::strokeThinSides(const QuadCurve& left, const QuadCurve& right, const QuadCurve& centre)
{
    emitReversed(left);
    emitCurve(right);
    if (m_started) {
        strokeEdgeLine(left.anchor1, m_points[kEndLeft]);
        strokeEdgeLine(m_points[kEndRight], right.anchor1);
    } else {
        m_points[kStartLeft] = left.anchor1;
        m_points[kStartCentre] = centre.anchor1;
        m_points[kStartRight] = right.anchor1;
        m_started = 1;
    }
    // Updated last, because the connecting edges above need the ends of the previous segment.
    m_points[kEndLeft] = left.anchor2;
    m_points[kEndCentre] = centre.anchor2;
    m_points[kEndRight] = right.anchor2;
}

// The sides of a thin stroke are the path itself moved by whole edge units:
// across y for mostly horizontal chords, across x otherwise.
void SStroker::strokeThinLine(const QuadCurve& line)
{
    const SPOINT& p0 = line.anchor1;
    const SPOINT& p2 = line.anchor2;
    const bool horizontal = std::abs(p0.x - p2.x) >= std::abs(p2.y - p0.y);
    // The sign makes left and right swap with the direction of travel. Going towards +x, s is -1,
    // so with width 2 the left side lies at y - 1 and the right at y + 1.
    const int32_t s = horizontal ? signOf(p0.x - p2.x) : signOf(p2.y - p0.y);
    int32_t leftOffset = 0;
    int32_t rightOffset = 0;
    // The two offsets lie exactly m_width apart; width 3 cannot be centred on whole units, so the
    // right side takes the extra one.
    switch (m_width) {
    case 2:
        leftOffset = s;
        rightOffset = -s;
        break;
    case 3:
        leftOffset = s;
        rightOffset = -2 * s;
        break;
    default: {
        // At width 1 one side stays on the path and the other moves by +1, chosen so that both
        // directions cover the same units: a horizontal line at y = 5 fills 5 to 6 whether drawn
        // left to right or right to left.
        const bool rightMoves = horizontal ? p0.x < p2.x : p2.y < p0.y;
        (rightMoves ? rightOffset : leftOffset) = 1;
        break;
    }
    }
    const QuadCurve left =
        horizontal ? offsetCurve(line, 0, leftOffset) : offsetCurve(line, leftOffset, 0);
    const QuadCurve right =
        horizontal ? offsetCurve(line, 0, rightOffset) : offsetCurve(line, rightOffset, 0);
    strokeThinSides(left, right, line);
}

// A piece is shifted along a single axis, which would pinch the stroke where the curve runs along
// that axis. Curves that turn from mostly horizontal to mostly vertical, or that double back, are
// therefore halved first, in path order, until the depth limit; what remains is shifted as a
// curve, not flattened.
void SStroker::strokeThinCurve(const QuadCurve& curve)
{
    const SPOINT legIn = subtract(curve.control, curve.anchor1);
    const SPOINT legOut = subtract(curve.anchor2, curve.control);
    const bool legsTurn = isXDominant(legIn) != isXDominant(legOut);
    const bool monotonic = between(curve.control.x, curve.anchor1.x, curve.anchor2.x) &&
                           between(curve.control.y, curve.anchor1.y, curve.anchor2.y);
    if (((quadCurveFlatness(&curve) >= kThinCurveFlatness && legsTurn) || !monotonic) && depth < kEdgeSplitDepthLimit) {
        QuadCurve first;
        QuadCurve second;
        quadCurveSplit(&curve, &first, &second);
        ++depth;
        strokeThinCurve(first);
        strokeThinCurve(second);
        --depth;
        return;
    }
    strokeThinLine(curve);
}

// Halves a curve until it is flat enough or kStrokeSplitDepth is reached, at most 2^5 = 32 pieces.
// Each piece then passes through the join code below like a segment of its own, so the halves must
// be stroked in path order.
void SStroker::strokeThickSegment(const QuadCurve& curve, int32_t splitDepth)
{
    if (!curve.isLine && quadCurveIsCurved(&curve) && splitDepth < kStrokeSplitDepth) {
        QuadCurve first;
        QuadCurve second;
        quadCurveSplit(&curve, &first, &second);
        strokeThickSegment(first, splitDepth + 1);
        strokeThickSegment(second, splitDepth + 1);
        return;
    }
    const SPOINT& p0 = curve.anchor1;
    const SPOINT& c = curve.control;
    const SPOINT& p2 = curve.anchor2;
    // The direction turned by a quarter: from (0, 0) to (10, 0) it is (0, -10). With width 8 it is
    // cut to (0, -4), which puts the left side at y = -4 and the right at y = 4.
    const SPOINT chordNormal{p2.y - p0.y, p0.x - p2.x};
    // A control point lying on an anchor leaves a leg of zero length with no direction, so the
    // chord's normal stands in for it.
    SPOINT normalA = c == p0 ? chordNormal : SPOINT{c.y - p0.y, p0.x - c.x};
    SPOINT normalB = curve.isLine ? normalA : (c == p2 ? chordNormal : SPOINT{p2.y - c.y, c.x - p2.x});
    const int32_t half = m_width / 2;
    vectorSetLength(&normalA, half);
    vectorSetLength(&normalB, half);
    const SPOINT leftStart = add(p0, normalA);
    const SPOINT leftEnd = add(p2, normalB);
    const SPOINT rightStart = subtract(p0, normalA);
    const SPOINT rightEnd = subtract(p2, normalB);

    QuadCurve left;
    QuadCurve right;
    if (curve.isLine) {
        left = lineCurve(leftStart, leftEnd);
        right = lineCurve(rightStart, rightEnd);
    } else {
        quadCurveRefit(&left, &curve, &leftStart, &leftEnd);
        quadCurveRefit(&right, &curve, &rightStart, &rightEnd);
    }
    // Same direction rule as in strokeThinSides: left backward, right forward.
    emitReversed(left);
    emitCurve(right);
    const bool miter = join() == kJoinMiter;
    if (miter) {
        m_curves[kCurrentLeft] = left;
        m_curves[kCurrentRight] = right;
    }

    if (m_started) {
        const SPOINT previousEnd = m_points[kEndCentre];
        // Neighbours can come apart when snapCurve moves one line and not the next, such as a
        // vertical line followed by a slanted one. The gap is then bridged through strokeRoundArc
        // whatever the join style.
        const bool continues = p0 == previousEnd;
        if (continues && join() == kJoinBevel) {
            strokeEdgeLine(leftStart, m_points[kEndLeft]);
            strokeEdgeLine(m_points[kEndRight], rightStart);
        } else if (continues && miter) {
            // Both sides are joined without asking which is the outer one; strokeMiterJoin and
            // strokeRoundArc detect the inner side and draw a straight edge there.
            strokeMiterJoin(m_curves[kPreviousLeft], m_curves[kCurrentLeft], previousEnd, true);
            strokeMiterJoin(m_curves[kPreviousRight], m_curves[kCurrentRight], previousEnd, false);
        } else if (!continues || join() == kJoinRound) {
            strokeRoundArc(leftStart, m_points[kEndLeft], previousEnd);
            strokeRoundArc(m_points[kEndRight], rightStart, previousEnd);
        }
    } else {
        m_points[kStartLeft] = leftStart;
        m_points[kStartCentre] = p0;
        m_points[kStartRight] = rightStart;
        m_started = 1;
        // The first pair is kept so that endStroke can join the last segment to it when the path
        // closes.
        if (miter) {
            m_curves[kFirstLeft] = left;
            m_curves[kFirstRight] = right;
        }
    }
    if (miter) {
        m_curves[kPreviousLeft] = m_curves[kCurrentLeft];
        m_curves[kPreviousRight] = m_curves[kCurrentRight];
    }
    m_points[kEndLeft] = leftEnd;
    m_points[kEndCentre] = p2;
    m_points[kEndRight] = rightEnd;
}

// Draws from p to q by decreasing angle around the centre, so the order of p and q selects the
// side. For a join, one side gets the turning angle and the other 360 degrees minus it.
void SStroker::strokeRoundArc(const SPOINT& p, const SPOINT& q, const SPOINT& centre)
{
    if (pointApproxDistance(&p, &q) <= kArcMinimumDistance) {
        strokeEdgeLine(p, q);
        return;
    }
    int64_t angleP = pointAngle(&p, &centre);
    const int64_t angleQ = pointAngle(&q, &centre);
    while (angleP < angleQ)
        angleP += kFullTurn;
    const int64_t sweep = angleP - angleQ;
    // More than half a turn means the inner side of a join, where an arc would go the long way
    // round.
    if (sweep < kDegree || sweep > kHalfTurn) {
        strokeEdgeLine(p, q);
        return;
    }
    const int32_t count = std::max<int32_t>(1, static_cast<int32_t>((sweep + kArcCurveSlack) / kArcCurveSweep));
    // The step is negative. The division may drop a remainder, which the last curve absorbs by
    // ending exactly at q.
    const int32_t step = static_cast<int32_t>(-sweep / count);
    const int32_t radius = m_width / 2;
    // Control points lie where the tangents at a piece's ends meet, outside the circle at radius /
    // cos(half step). For a step of 45 degrees and radius 100 that is 100 / 0.924, about 108.
    const int32_t controlRadius = fixedDiv(radius, fixedCosDeg(step / 2, 16, 16));
    SPOINT anchor = p;
    SPOINT previousControl{};
    for (int32_t i = 0; i < count; ++i) {
        SPOINT control;
        pointFromPolar(&control, controlRadius, static_cast<int32_t>(angleP + step / 2 + int64_t {i} * step), &centre);
        if (i > 0) {
            // Neighbouring control points are equally far from the centre, so their midpoint is
            // the point where both curves touch the circle, and the join between them is smooth.
            const SPOINT next = midpoint(previousControl, control);
            QuadCurve piece;
            quadCurveInit(&piece, &anchor, &previousControl, &next);
            emitCurve(piece);
            anchor = next;
        }
        previousControl = control;
    }
    QuadCurve last;
    quadCurveInit(&last, &anchor, &previousControl, &q);
    emitCurve(last);
}

// Turning half the p to q vector by a quarter gives the outward extension of half a width. For p =
// (10, 4) and q = (10, -4) the corners are (14, 4) and (14, -4); swapping p and q would put the
// cap on the other side.
void SStroker::strokeSquareCap(const SPOINT& p, const SPOINT& q)
{
    const SPOINT half{(q.x - p.x) / 2, (q.y - p.y) / 2};
    const SPOINT a{p.x - half.y, p.y + half.x};
    const SPOINT b{q.x - half.y, q.y + half.x};
    strokeEdgeLine(p, a);
    strokeEdgeLine(a, b);
    strokeEdgeLine(b, q);
}

// The outer corner where two offset curves meet: their end tangents are
// extended to their intersection (single precision), which is cut back when
// the miter would be longer than the limit allows.
void SStroker::strokeMiterJoin(const QuadCurve& incoming, const QuadCurve& outgoing, const SPOINT& centre,
                               bool leftSide)
{
    QuadCurve first;
    QuadCurve second;
    SPOINT a0 = incoming.anchor1;
    SPOINT a1 = incoming.anchor2;
    // For a curve, the chord of the sixteenth next to the corner serves as the tangent; a line is
    // its own.
    if (!incoming.isLine) {
        quadCurveSplitAt(&incoming, kMiterIncomingT, &first, &second);
        a0 = second.anchor1;
        a1 = second.anchor2;
    }
    SPOINT b0 = outgoing.anchor1;
    SPOINT b1 = outgoing.anchor2;
    if (!outgoing.isLine) {
        quadCurveSplitAt(&outgoing, kMiterOutgoingT, &first, &second);
        b0 = first.anchor1;
        b1 = first.anchor2;
    }
    // The corner's points in the order the edges run: the right side goes
    // from the incoming curve to the outgoing one, the left side back.
    SPOINT corner[4];
    // Four entries are enough for the longest case: both curve ends and the two points of a cut
    // miter.
    int32_t count = 0;
    const auto emitCorner = [&]() {
        if (leftSide)
            std::reverse(corner, corner + count);
        for (int32_t i = 0; i + 1 < count; ++i)
            strokeEdgeLine(corner[i], corner[i + 1]);
    };
    corner[count++] = a1;

    const float dAx = static_cast<float>(a1.x - a0.x);
    const float dAy = static_cast<float>(a1.y - a0.y);
    const float dBx = static_cast<float>(b1.x - b0.x);
    const float dBy = static_cast<float>(b1.y - b0.y);
    const float denominator = dAx * dBy - dAy * dBx;
    const float ex = static_cast<float>(b0.x - a0.x);
    const float ey = static_cast<float>(b0.y - a0.y);
    const float alongA = denominator != 0.0f ? (ex * dBy - ey * dBx) / denominator : 0.0f;
    const float alongB = denominator != 0.0f ? (ex * dAy - ey * dAx) / denominator : 0.0f;
    // The tangents must meet beyond the end of the incoming piece and before the start of the
    // outgoing one. Parallel tangents and the inner side of the turn fail this and get a straight
    // edge. For (0, -4) to (10, -4) followed by (14, 0) to (14, 10), alongA is 1.4 and alongB is
    // -0.4, so the miter point is (14, -4).
    if (!(denominator != 0.0f && alongA > 1.0f && alongB < 0.0f)) {
        corner[count++] = b0;
        emitCorner();
        return;
    }
    const SPOINT miterPoint{a0.x + roundFloat(dAx * alongA), a0.y + roundFloat(dAy * alongA)};
    const float mx = static_cast<float>(miterPoint.x - centre.x);
    const float my = static_cast<float>(miterPoint.y - centre.y);
    // Twice the distance from centre to tip, compared with the limit times the full width; the
    // division by 256 removes the 8.8 scale. With centre (10, 0) the example gives 11.3, which
    // passes a limit of 3.0 at width 8 (24) but not one of 1.0 (8).
    const float miterLength = 2.0f * std::sqrt(mx * mx + my * my);
    const float limit = static_cast<float>(m_miterLimit) * static_cast<float>(m_width) / 256.0f;
    if (miterLength <= limit) {
        corner[count++] = miterPoint;
        corner[count++] = b0;
        emitCorner();
        return;
    }
    // The cut line is perpendicular to the miter's axis, at the fraction
    // 1 - limit / length of the way from the miter point to the centre.
    const float k = 1.0f - limit / miterLength;
    const float cutX = static_cast<float>(miterPoint.x) - k * mx;
    const float cutY = static_cast<float>(miterPoint.y) - k * my;
    const float projectionA = dAx * mx + dAy * my;
    const float projectionB = dBx * mx + dBy * my;
    // A tangent at right angles to the axis runs parallel to the cut line and never meets it, so
    // there is nothing to divide by.
    if (projectionA == 0.0f || projectionB == 0.0f) {
        corner[count++] = b0;
        emitCorner();
        return;
    }
    // Positions along each tangent where it crosses the cut line. In the example with limit 1.0
    // they are about 1.17 and -0.17, giving the corners (12, -4) and (14, -2).
    const float sA = ((cutX - static_cast<float>(a0.x)) * mx + (cutY - static_cast<float>(a0.y)) * my) / projectionA;
    const float sB = ((cutX - static_cast<float>(b0.x)) * mx + (cutY - static_cast<float>(b0.y)) * my) / projectionB;
    corner[count++] = SPOINT{a0.x + roundFloat(dAx * sA), a0.y + roundFloat(dAy * sA)};
    corner[count++] = SPOINT{b0.x + roundFloat(dBx * sB), b0.y + roundFloat(dBy * sB)};
    corner[count++] = b0;
    emitCorner();
}

// Completes the outline, so it must follow the last addCurve of each stroke; until then the ends
// of the path are open.
void SStroker::endStroke()
{
    if (m_gpuPath)
        return;
    if (!m_started) {
        if (m_lastPoint.x != kNoPoint || m_lastPoint.y != kNoPoint)
            drawDot();
        return;
    }
    const SPOINT& start = m_points[kStartCentre];
    const SPOINT& end = m_points[kEndCentre];
    const SPOINT& leftStart = m_points[kStartLeft];
    const SPOINT& rightStart = m_points[kStartRight];
    const SPOINT& leftEnd = m_points[kEndLeft];
    const SPOINT& rightEnd = m_points[kEndRight];
    // The path counts as closed only when its ends match exactly and the no-close flag is clear.
    // The end cap runs right to left and the start cap left to right, continuing the direction of
    // the sides.
    if ((m_flags & kStrokeNoClose) || !(start == end)) {
        if (isThin()) {
            strokeEdgeLine(leftStart, rightStart);
            strokeEdgeLine(rightEnd, leftEnd);
            return;
        }
        switch (endCap()) {
        case kCapRound: strokeRoundArc(rightEnd, leftEnd, end); break;
        case kCapNone: strokeEdgeLine(rightEnd, leftEnd); break;
        case kCapSquare: strokeSquareCap(rightEnd, leftEnd); break;
        default: break;
        }
        switch (startCap()) {
        case kCapRound: strokeRoundArc(leftStart, rightStart, start); break;
        case kCapNone: strokeEdgeLine(leftStart, rightStart); break;
        case kCapSquare: strokeSquareCap(leftStart, rightStart); break;
        default: break;
        }
        return;
    }
    // Closing is one more join, with the first segment in the role of the outgoing one.
    if (isThin() || join() == kJoinBevel) {
        strokeEdgeLine(leftStart, leftEnd);
        strokeEdgeLine(rightEnd, rightStart);
        return;
    }
    switch (join()) {
    case kJoinMiter:
        strokeMiterJoin(m_curves[kPreviousLeft], m_curves[kFirstLeft], end, true);
        strokeMiterJoin(m_curves[kPreviousRight], m_curves[kFirstRight], end, false);
        break;
    case kJoinRound:
        strokeRoundArc(leftStart, leftEnd, end);
        strokeRoundArc(rightEnd, rightStart, end);
        break;
    default:
        break;
    }
}

// A zero-length stroke: a square (thin strokes) or two cap halves around
// the point.
void SStroker::drawDot()
{
    int32_t x = m_lastPoint.x;
    int32_t y = m_lastPoint.y;
    const int32_t w = m_width;
    const int32_t h = w / 2;
    if (isThin()) {
        if (endCap() == kCapNone)
            return;
        // Only the two vertical sides are emitted, left one down and right one up. Using w - h for
        // the far side keeps odd widths whole: w = 3 at x = 10 spans 9 to 12.
        strokeEdgeLine({x - h, y - h}, {x - h, y + w - h});
        strokeEdgeLine({x + w - h, y + w - h}, {x + w - h, y - h});
        return;
    }
    if (hinted()) {
        x = snapHinted(x);
        y = snapHinted(y);
    }
    const SPOINT centre{x, y};
    const SPOINT top{x, y - h};
    const SPOINT bottom{x, y + w - h};
    // The start cap draws the left half and the end cap the right half, in the same directions as
    // on a stroke running towards +x.
    switch (startCap()) {
    case kCapRound: strokeRoundArc(top, bottom, centre); break;
    case kCapSquare: strokeEdgeLine({x - h, y - h}, {x - h, y + w - h}); break;
    default: break;
    }
    switch (endCap()) {
    case kCapRound: strokeRoundArc(bottom, top, centre); break;
    case kCapSquare: strokeEdgeLine({x + w - h, y + w - h}, {x + w - h, y - h}); break;
    default: break;
    }
}
