#include "render/gpu/tessellation/TriangulationSweep.h"

#include "render/gpu/tessellation/TriangulationShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Triangulation {

namespace {

// Bisection steps before a curve evaluation settles for its last chord;
// 64 halvings reach below one unit over the whole 32-bit range.
constexpr int32_t kBisectionLimit = 64;

int32_t clampToInt32(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool fitsIn31Bits(int64_t v)
{
    return v > -(int64_t {1} << 31) && v < (int64_t {1} << 31);
}

int64_t curvatureOf(const Edge& edge)
{
    return edge.straight() ? 0 : int64_t {edge.y0} + edge.y1 - 2 * int64_t {edge.cy};
}

// The order of two sweep records at one point: whether a comes after b.
// withX compares the sweep positions first (events); the active list is
// ordered without them.
struct OrderKey {
    double x;
    int32_t y;
    int32_t kind;
    int64_t dx;
    int64_t dy;
    int64_t curvature;
};

bool comesAfter(const OrderKey& a, const OrderKey& b, bool withX)
{
    if (withX && a.x != b.x)
        return a.x > b.x;
    if (a.y != b.y)
        return a.y > b.y;
    if (a.kind != b.kind)
        return a.kind > b.kind;
    int64_t adx = a.dx, ady = a.dy, bdx = b.dx, bdy = b.dy;
    if (adx < 0) {
        adx = -adx;
        ady = -ady;
    }
    if (bdx < 0) {
        bdx = -bdx;
        bdy = -bdy;
    }
    if (adx == 0 && ady == 0)
        ady = 1;
    if (bdx == 0 && bdy == 0)
        bdy = 1;
    // Directions within 31 bits (every edge of a shape within ±2^30 units)
    // multiply exactly in 64 bits; wider ones in 128.
    const bool narrow = fitsIn31Bits(adx) && fitsIn31Bits(ady) && fitsIn31Bits(bdx) && fitsIn31Bits(bdy);
    const __int128 p = narrow ? adx * bdy : static_cast<__int128>(adx) * bdy;
    const __int128 q = narrow ? bdx * ady : static_cast<__int128>(bdx) * ady;
    if (p != q)
        return q > p;
    if (p == 0 && ady != bdy)
        return ady > bdy;
    return a.curvature > b.curvature;
}

__int128 cross(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    return static_cast<__int128>(ax) * by - static_cast<__int128>(ay) * bx;
}

// Whether segment a0-a1 crosses segment b0-b1 (a side value of 0 counts as
// positive); f is where along a.
bool segmentsCross(const int64_t a[4], const int64_t b[4], double* f)
{
    const __int128 sb0 = cross(a[2] - a[0], a[3] - a[1], b[0] - a[0], b[1] - a[1]);
    const __int128 sb1 = cross(a[2] - a[0], a[3] - a[1], b[2] - a[0], b[3] - a[1]);
    if ((sb0 >= 0) == (sb1 >= 0))
        return false;
    const __int128 sa0 = cross(b[2] - b[0], b[3] - b[1], a[0] - b[0], a[1] - b[1]);
    const __int128 sa1 = cross(b[2] - b[0], b[3] - b[1], a[2] - b[0], a[3] - b[1]);
    if ((sa0 >= 0) == (sa1 >= 0))
        return false;
    const double d0 = static_cast<double>(sa0);
    const double d1 = static_cast<double>(sa1);
    *f = d0 / (d0 - d1);
    return true;
}

struct CurvePoint {
    double x;
    double y;
};

CurvePoint curveAt(const Edge& e, double t)
{
    const double u = 1.0 - t;
    return {u * u * e.x0 + 2 * u * t * e.cx + t * t * e.x1, u * u * e.y0 + 2 * u * t * e.cy + t * t * e.y1};
}

void storePoint(CurvePoint p, double* x, double* y)
{
    *x = p.x;
    *y = p.y;
}

// Whether the segments a0-a1 and b0-b1 cross (a side value of 0 counts as
// positive); f is where along a.
bool pointsCross(CurvePoint a0, CurvePoint a1, CurvePoint b0, CurvePoint b1, double* f)
{
    const auto side = [](CurvePoint p, CurvePoint q, CurvePoint r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const double sb0 = side(a0, a1, b0), sb1 = side(a0, a1, b1);
    if ((sb0 >= 0) == (sb1 >= 0))
        return false;
    const double sa0 = side(b0, b1, a0), sa1 = side(b0, b1, a1);
    if ((sa0 >= 0) == (sa1 >= 0))
        return false;
    *f = sa0 / (sa0 - sa1);
    return true;
}

// Two curves cross where pieces of them do. The larger of two pieces whose
// control boxes meet is halved, until both are so flat that their chords
// stand for them; where those chords cross, the crossing is settled on
// the curves themselves by Newton's method. Eight chords of each whole
// curve would not do: a chord strays from a long, strongly bent curve by
// several units, and a curve leaving its vertical tangent can cross
// another on the near side of that other's chord, so that neither chord
// crosses. The pairs looked at are limited, so that curves running along
// one another cannot take long.
constexpr int32_t kPiecePairLimit = 16384;
constexpr int32_t kPieceDepthLimit = 64;

struct CurvePiece {
    CurvePoint p0, c, p1;
    double t0, t1;

    double minX() const { return std::min({p0.x, c.x, p1.x}); }
    double maxX() const { return std::max({p0.x, c.x, p1.x}); }
    double minY() const { return std::min({p0.y, c.y, p1.y}); }
    double maxY() const { return std::max({p0.y, c.y, p1.y}); }
    double size() const { return std::max(maxX() - minX(), maxY() - minY()); }
    // How far the chord may lie from the piece.
    double sag() const
    {
        return std::max(std::abs(p0.x - 2 * c.x + p1.x), std::abs(p0.y - 2 * c.y + p1.y)) * 0.25;
    }

    void halves(CurvePiece* left, CurvePiece* right) const
    {
        const CurvePoint a {(p0.x + c.x) * 0.5, (p0.y + c.y) * 0.5};
        const CurvePoint b {(c.x + p1.x) * 0.5, (c.y + p1.y) * 0.5};
        const CurvePoint m {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
        const double tm = (t0 + t1) * 0.5;
        *left = {p0, a, m, t0, tm};
        *right = {m, b, p1, tm, t1};
    }
};

CurvePiece wholeCurve(const Edge& e)
{
    return {{double(e.x0), double(e.y0)}, {double(e.cx), double(e.cy)}, {double(e.x1), double(e.y1)}, 0, 1};
}

CurvePoint curveTangent(const Edge& e, double t)
{
    const double u = 1.0 - t;
    return {2 * (u * (double(e.cx) - e.x0) + t * (double(e.x1) - e.cx)),
            2 * (u * (double(e.cy) - e.y0) + t * (double(e.y1) - e.cy))};
}

struct CurveCrossings {
    const Edge& first;
    const Edge& second;
    // The sag below which a piece counts as its chord.
    double flat = 0;
    int32_t pairs = 0;
    int32_t count = 0;
    // Where along the first curve, and how long the piece was there.
    double at[4] = {};
    double span[4] = {};

    // The crossing near t on the first curve and s on the second: Newton's
    // method on first(t) = second(s), kept when it settles within the two
    // pieces (else the chords' estimate stands).
    double settle(double t, double s, const CurvePiece& a, const CurvePiece& b) const
    {
        double nt = t, ns = s;
        for (int32_t step = 0; step < 8; ++step) {
            const CurvePoint p = curveAt(first, nt), q = curveAt(second, ns);
            const CurvePoint dp = curveTangent(first, nt), dq = curveTangent(second, ns);
            const double fx = p.x - q.x, fy = p.y - q.y;
            const double det = dq.x * dp.y - dp.x * dq.y;
            if (det == 0 || !std::isfinite(det))
                return t;
            nt -= (dq.x * fy - dq.y * fx) / det;
            ns -= (dp.x * fy - dp.y * fx) / det;
        }
        const double slack = 0.5;
        const bool inside = nt >= a.t0 - slack * (a.t1 - a.t0) && nt <= a.t1 + slack * (a.t1 - a.t0) &&
                            ns >= b.t0 - slack * (b.t1 - b.t0) && ns <= b.t1 + slack * (b.t1 - b.t0);
        return inside && std::isfinite(nt) ? std::clamp(nt, 0.0, 1.0) : t;
    }

    void find(const CurvePiece& a, const CurvePiece& b, int32_t depth)
    {
        if (count >= 4 || ++pairs > kPiecePairLimit)
            return;
        if (a.maxX() < b.minX() || b.maxX() < a.minX() || a.maxY() < b.minY() || b.maxY() < a.minY())
            return;
        const bool splitA = a.sag() > flat, splitB = b.sag() > flat;
        if ((!splitA && !splitB) || depth >= kPieceDepthLimit) {
            double f = 0, g = 0;
            if (!pointsCross(a.p0, a.p1, b.p0, b.p1, &f) || !pointsCross(b.p0, b.p1, a.p0, a.p1, &g))
                return;
            const double t = settle(a.t0 + std::clamp(f, 0.0, 1.0) * (a.t1 - a.t0),
                                    b.t0 + std::clamp(g, 0.0, 1.0) * (b.t1 - b.t0), a, b);
            // A crossing on the border of two pieces shows in both.
            for (int32_t k = 0; k < count; ++k)
                if (std::abs(at[k] - t) <= std::max(span[k], a.t1 - a.t0))
                    return;
            at[count] = t;
            span[count] = a.t1 - a.t0;
            ++count;
            return;
        }
        CurvePiece left, right;
        if (splitA && (!splitB || a.size() >= b.size())) {
            a.halves(&left, &right);
            find(left, b, depth + 1);
            find(right, b, depth + 1);
        } else {
            b.halves(&left, &right);
            find(a, left, depth + 1);
            find(a, right, depth + 1);
        }
    }
};

int32_t straightStraight(const Edge& a, const Edge& b, double points[8])
{
    if ((a.x0 == b.x0 && a.y0 == b.y0) || (a.x1 == b.x1 && a.y1 == b.y1))
        return 0;
    const int64_t sa[4] = {a.x0, a.y0, a.x1, a.y1};
    const int64_t sb[4] = {b.x0, b.y0, b.x1, b.y1};
    double f = 0;
    if (!segmentsCross(sa, sb, &f))
        return 0;
    points[0] = a.x0 + f * (double(a.x1) - a.x0);
    points[1] = a.y0 + f * (double(a.y1) - a.y0);
    return 1;
}

// A line and a curve cross where the side of the curve point to the line,
// a quadratic in the curve parameter, changes sign; it is solved exactly
// rather than on chords, which miss a crossing in the stretch before a
// shared end (the end lies on the line, so both ends of the last chord
// seem to lie on one side) and place shallow ones units away.
int32_t straightCurve(const Edge& line, const Edge& curve, int64_t windowLo, int64_t windowHi, double points[8])
{
    const double dx = double(line.x1) - line.x0, dy = double(line.y1) - line.y0;
    const auto side = [&](double x, double y) { return dx * (y - line.y0) - dy * (x - line.x0); };
    const double c0 = side(curve.x0, curve.y0);
    const double b = 2 * (dx * (double(curve.cy) - curve.y0) - dy * (double(curve.cx) - curve.x0));
    const double a = dx * (double(curve.y0) - 2.0 * curve.cy + curve.y1) - dy * (double(curve.x0) - 2.0 * curve.cx + curve.x1);
    double roots[2];
    int32_t rootCount = 0;
    if (a == 0) {
        if (b != 0)
            roots[rootCount++] = -c0 / b;
    } else {
        const double discriminant = b * b - 4 * a * c0;
        if (discriminant > 0) {
            const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
            roots[rootCount++] = q / a;
            if (q != 0)
                roots[rootCount++] = c0 / q;
            if (rootCount == 2 && roots[1] < roots[0])
                std::swap(roots[0], roots[1]);
        }
    }
    const double lengthSquared = dx * dx + dy * dy;
    int32_t count = 0;
    for (int32_t r = 0; r < rootCount; ++r) {
        // Touching at an end is no crossing.
        const double t = roots[r];
        if (!(t > 1e-9 && t < 1 - 1e-9))
            continue;
        const CurvePoint p = curveAt(curve, t);
        if (p.x < double(windowLo) || p.x > double(windowHi) || lengthSquared == 0)
            continue;
        const double along = ((p.x - line.x0) * dx + (p.y - line.y0) * dy) / lengthSquared;
        if (along <= 0 || along >= 1)
            continue;
        storePoint(p, &points[2 * count], &points[2 * count + 1]);
        ++count;
    }
    return count;
}

int32_t curveCurve(const Edge& first, const Edge& second, double points[8])
{
    if (first.x0 == second.x0 && first.y0 == second.y0 && first.cx == second.cx && first.cy == second.cy &&
        first.x1 == second.x1 && first.y1 == second.y1)
        return 0;
    const CurvePiece a = wholeCurve(first), b = wholeCurve(second);
    CurveCrossings crossings {first, second};
    // Chords within a thousandth of a unit of their pieces (and within
    // what double precision holds far out).
    crossings.flat = 0x1p-10 + std::max(a.size(), b.size()) * 0x1p-44;
    crossings.find(a, b, 0);
    std::sort(crossings.at, crossings.at + crossings.count);
    int32_t count = 0;
    for (int32_t k = 0; k < crossings.count; ++k) {
        const CurvePoint p = curveAt(first, crossings.at[k]);
        // Touching at a shared end is no crossing.
        const auto atEnd = [&](double x, double y) {
            return std::abs(p.x - x) <= 4 * crossings.flat && std::abs(p.y - y) <= 4 * crossings.flat;
        };
        const bool sharedStart = first.x0 == second.x0 && first.y0 == second.y0;
        const bool sharedEnd = first.x1 == second.x1 && first.y1 == second.y1;
        if ((sharedStart && atEnd(first.x0, first.y0)) || (sharedEnd && atEnd(first.x1, first.y1)))
            continue;
        storePoint(p, &points[2 * count], &points[2 * count + 1]);
        ++count;
    }
    return count;
}

struct Sweep {
    FillContext* context;
    const std::vector<Edge>& edges;
    SweepWorkspace& work;
    // The start and end events, sorted once: the next one is at cursor.
    // Crossings, found as the sweep goes, wait in a heap of their own.
    std::vector<SweepEvent>& events;
    std::vector<SweepEvent>& queue;
    std::vector<ActiveEdge>& active;
    std::vector<Trapezoid>& trapezoids;
    size_t cursor = 0;
    double currentX = 0;
    // The x of the event processed last.
    double lastEventX = 0;
    size_t previousStart = 0;
    size_t previousEnd = 0;

    Sweep(FillContext* c, SweepWorkspace& w)
        : context(c), edges(c->owner->edges), work(w), events(w.events), queue(w.crossings), active(w.active),
          trapezoids(w.trapezoids)
    {
        events.clear();
        queue.clear();
        active.clear();
        trapezoids.clear();
    }

    static OrderKey keyOf(const SweepEvent& e) { return {e.x, e.y, e.kind, e.dx, e.dy, e.curvature}; }
    static OrderKey keyOf(const ActiveEdge& r)
    {
        return {0, r.yCurrent, r.event.kind, r.dx, r.dy, r.event.curvature};
    }
    static bool comesAfterEvent(const SweepEvent& a, const SweepEvent& b)
    {
        return comesAfter(keyOf(a), keyOf(b), true);
    }

    void push(const SweepEvent& e)
    {
        pushGrown(queue, e);
        std::push_heap(queue.begin(), queue.end(), comesAfterEvent);
    }
    // Whether the next event is the first crossing (else the next start or
    // end); at equal keys the start or end goes first.
    bool crossingIsNext() const
    {
        return !queue.empty() && (cursor >= events.size() || comesAfterEvent(events[cursor], queue.front()));
    }
    // The earliest waiting event, or none.
    const SweepEvent* peek() const
    {
        if (crossingIsNext())
            return &queue.front();
        return cursor < events.size() ? &events[cursor] : nullptr;
    }
    SweepEvent pop()
    {
        if (!crossingIsNext())
            return events[cursor++];
        std::pop_heap(queue.begin(), queue.end(), comesAfterEvent);
        SweepEvent e = queue.back();
        queue.pop_back();
        return e;
    }
    bool empty() const { return cursor >= events.size() && queue.empty(); }

    void pushEdgeEvents(int32_t index)
    {
        const Edge& e = edges[static_cast<size_t>(index)];
        SweepEvent start;
        start.x = e.x0;
        start.y = e.y0;
        start.kind = SweepEvent::kStart;
        start.edge = index;
        start.curvature = curvatureOf(e);
        SweepEvent end;
        end.x = e.x1;
        end.y = e.y1;
        end.kind = SweepEvent::kEnd;
        end.edge = index;
        end.curvature = start.curvature;
        if (e.straight()) {
            start.dx = int64_t {e.x1} - e.x0;
            start.dy = int64_t {e.y1} - e.y0;
            end.dx = -start.dx;
            end.dy = -start.dy;
        } else {
            // A curve starts along its tangent. The way to its point at
            // t = 1/16 cut to whole units is a poor stand-in: that point is
            // some thirty units out, so the cut turns the direction by a
            // few degrees, and a curve starting beside a line at a slightly
            // shallower slope would be sorted to the line's far side and
            // kept there (they never cross).
            start.dx = int64_t {e.cx} - e.x0;
            start.dy = int64_t {e.cy} - e.y0;
            if (start.dx == 0 && start.dy == 0) {
                start.dx = int64_t {e.x1} - e.x0;
                start.dy = int64_t {e.y1} - e.y0;
            }
            end.dx = int64_t {e.x1} - e.cx;
            end.dy = int64_t {e.y1} - e.cy;
        }
        events.push_back(start);
        events.push_back(end);
    }

    // The crossings of two edges (by index), from the cache or found and
    // put there.
    const IntersectionEntry& pairPoints(int32_t l, int32_t u)
    {
        const uint32_t a = static_cast<uint32_t>(l) + 1;
        const uint32_t b = static_cast<uint32_t>(u) + 1;
        IntersectionEntry& slot = context->cache[intersectionSlot(a, b)];
        if (!((slot.first == a && slot.second == b) || (slot.first == b && slot.second == a))) {
            slot.first = a;
            slot.second = b;
            slot.count = intersectEdges(edges[static_cast<size_t>(l)], a, edges[static_cast<size_t>(u)], b,
                                        slot.points);
        }
        return slot;
    }

    // Queues the next crossing right of the sweep line of the records at
    // two positions (lower, upper), when both exist.
    void checkPair(size_t lower, size_t upper)
    {
        if (lower >= active.size() || upper >= active.size() || lower == upper)
            return;
        const int32_t l = active[lower].event.edge;
        const int32_t u = active[upper].event.edge;
        const IntersectionEntry& slot = pairPoints(l, u);
        for (int32_t i = 0; i < slot.count; ++i) {
            const double px = slot.points[2 * i];
            if (!std::isfinite(px) || !(px > currentX))
                continue;
            SweepEvent crossing;
            crossing.x = px;
            crossing.y = clampToInt32(slot.points[2 * i + 1]);
            crossing.dx = 0;
            crossing.dy = -1;
            crossing.kind = SweepEvent::kCrossing;
            crossing.edge = l;
            crossing.secondEdge = u;
            crossing.curvature = curvatureOf(edges[static_cast<size_t>(l)]);
            push(crossing);
            return;
        }
    }

    void checkAround(size_t position)
    {
        if (position > 0)
            checkPair(position - 1, position);
        checkPair(position, position + 1);
    }

    size_t find(int32_t edge) const
    {
        for (size_t i = 0; i < active.size(); ++i)
            if (active[i].event.edge == edge)
                return i;
        return active.size();
    }

    void closeSlab(double leftX, double rightX)
    {
        const int64_t q = static_cast<int64_t>(leftX);
        const int64_t p = static_cast<int64_t>(rightX);
        // The middle of the slab as the events place it, not its integer
        // part: a slab from a crossing at x + 0.2 to the next event at
        // x + 1 has its integer middle at x, before the crossing, where the
        // two edges still lie the old way round; sorting by that would
        // undo the crossing, whose event has passed, and leave the two
        // edges (and every crossing they have with their true neighbours)
        // wrong until some later slab.
        const double middle = (rightX + leftX) * 0.5;
        for (ActiveEdge& r : active) {
            const Edge& e = edges[static_cast<size_t>(r.event.edge)];
            r.yLeft = r.yCurrent;
            const EdgeSample s = edgeSampleAt(e, p);
            r.yCurrent = s.y;
            r.dx = s.dx;
            r.dy = s.dy;
        }
        resortAt(middle);
        emitTrapezoids(static_cast<int32_t>(q), static_cast<int32_t>(p));
        // The slab's trapezoids follow the order at its middle, but the
        // list goes on in the order past the last event: a crossing inside
        // the slab after its middle (at x + 0.7 in a slab from x + 0.1 to
        // x + 1) has been undone by the sort above, and the two edges would
        // go on the wrong way round, each kept from its true neighbours.
        if (lastEventX > middle)
            resortAt((lastEventX + rightX) * 0.5);
    }

    // Re-sorts the active list by the edges' y at x with adjacent
    // exchanges; every exchange makes new neighbours, whose next crossings
    // are queued.
    void resortAt(double x)
    {
        for (ActiveEdge& r : active)
            r.yMiddle = edgeYAtFloat(edges[static_cast<size_t>(r.event.edge)], x);
        size_t i = 1;
        while (i < active.size()) {
            if (active[i].yMiddle < active[i - 1].yMiddle) {
                std::swap(active[i], active[i - 1]);
                if (i >= 2)
                    checkPair(i - 2, i - 1);
                checkPair(i, i + 1);
                if (i >= 2)
                    --i;
                else
                    ++i;
            } else {
                ++i;
            }
        }
    }

    void addTrapezoid(int32_t q, int32_t p, const ActiveEdge& lower, const ActiveEdge& upper)
    {
        Trapezoid t;
        t.leftX = t.leftX2 = q;
        t.rightX = t.rightX2 = p;
        t.lowerLeftY = lower.yLeft;
        t.lowerRightY = lower.yCurrent;
        t.upperRightY = upper.yCurrent;
        t.upperLeftY = upper.yLeft;
        t.lowerEdge = lower.event.edge;
        t.upperEdge = upper.event.edge;
        trapezoids.push_back(t);
    }

    bool continues(int32_t previous, int32_t next) const
    {
        if (previous == next)
            return true;
        const Edge& a = edges[static_cast<size_t>(previous)];
        const Edge& b = edges[static_cast<size_t>(next)];
        return a.x1 == b.x0 && a.y1 == b.y0;
    }

    void emitTrapezoids(int32_t q, int32_t p)
    {
        std::vector<Trapezoid>& traps = trapezoids;
        const size_t first = traps.size();
        if (active.size() >= 2) {
            if (context->evenOdd) {
                for (size_t i = 0; i + 1 < active.size(); i += 2)
                    addTrapezoid(q, p, active[i], active[i + 1]);
            } else {
                int64_t winding = 0;
                size_t open = 0;
                for (size_t i = 0; i < active.size(); ++i) {
                    const int64_t before = winding;
                    const Edge& e = edges[static_cast<size_t>(active[i].event.edge)];
                    winding += (e.flags & Edge::kNegative) ? -1 : 1;
                    if (before == 0 && winding != 0)
                        open = i;
                    else if (before != 0 && winding == 0)
                        addTrapezoid(q, p, active[open], active[i]);
                }
            }
        }
        for (size_t k = first; k < traps.size(); ++k) {
            Trapezoid& t = traps[k];
            if (t.lowerLeftY == t.upperLeftY)
                continue;
            for (size_t j = previousStart; j < previousEnd; ++j) {
                Trapezoid& left = traps[j];
                if (left.rightNeighbour != -1 || left.lowerRightY != t.lowerLeftY ||
                    left.upperRightY != t.upperLeftY || !continues(left.upperEdge, t.upperEdge) ||
                    !continues(left.lowerEdge, t.lowerEdge))
                    continue;
                left.rightNeighbour = static_cast<int32_t>(k);
                t.leftNeighbour = static_cast<int32_t>(j);
                break;
            }
        }
        previousStart = first;
        previousEnd = traps.size();
    }

    void insert(const SweepEvent& e)
    {
        ActiveEdge record;
        record.yLeft = record.yCurrent = record.yMiddle = e.y;
        record.dx = e.dx;
        record.dy = e.dy;
        record.event = e;
        const OrderKey key = keyOf(record);
        size_t lo = 0;
        size_t hi = active.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (comesAfter(key, keyOf(active[mid]), false))
                lo = mid + 1;
            else
                hi = mid;
        }
        active.insert(active.begin() + static_cast<std::ptrdiff_t>(lo), record);
        checkAround(lo);
    }

    void remove(const SweepEvent& e)
    {
        const size_t at = find(e.edge);
        if (at == active.size())
            return;
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(at));
        if (at > 0)
            checkPair(at - 1, at);
    }

    // Where the two edges of a crossing lie the way round they go on: half
    // way to the next event, or to their own next crossing when that comes
    // first (a unit on when neither does).
    double beyond(const SweepEvent& e)
    {
        double until = e.x + 1;
        if (const SweepEvent* next = peek(); next && next->x > e.x)
            until = std::min(until, next->x);
        const IntersectionEntry& slot = pairPoints(e.edge, e.secondEdge);
        for (int32_t k = 0; k < slot.count; ++k) {
            if (slot.points[2 * k] > e.x) {
                until = std::min(until, slot.points[2 * k]);
                break;
            }
        }
        return (e.x + until) * 0.5;
    }

    void cross(const SweepEvent& e)
    {
        size_t i = find(e.edge);
        size_t j = find(e.secondEdge);
        if (i == active.size() || j == active.size())
            return;
        if (i + 1 == j || j + 1 == i) {
            // Neighbours take the order they have past the crossing. The
            // event names the lower edge as it was when the crossing was
            // found, and a slab's re-sort may have put the two the other
            // way round since (when that order was wrong): exchanging
            // them by the name would then leave them wrong, and the
            // crossings each has with its true neighbours unfound.
            const size_t lower = std::min(i, j);
            const double x = beyond(e);
            if (edgeYAtFloat(edges[static_cast<size_t>(active[lower].event.edge)], x) >
                edgeYAtFloat(edges[static_cast<size_t>(active[lower + 1].event.edge)], x))
                std::swap(active[lower], active[lower + 1]);
        }
        // Edges that are no neighbours now were found crossing in an order
        // a re-sort has mended since; exchanging them over the edges
        // between would break the order of those.
        const size_t lo = std::min(i, j);
        const size_t hi = std::max(i, j);
        const size_t positions[2] = {lo, hi};
        for (size_t position : positions) {
            if (position > 0 && !(position - 1 == lo && position == hi))
                checkPair(position - 1, position);
            if (!(position == lo && position + 1 == hi))
                checkPair(position, position + 1);
        }
        checkPair(lo, hi);
    }

    void run()
    {
        const size_t edgeCount = context->edgeIndexes.size();
        events.reserve(2 * edgeCount);
        if (active.capacity() < 256)
            active.reserve(256);
        for (uint16_t index : context->edgeIndexes)
            pushEdgeEvents(index);
        if (events.empty())
            return;
        std::sort(events.begin(), events.end(),
                  [](const SweepEvent& a, const SweepEvent& b) { return comesAfterEvent(b, a); });
        double slabLeft = events.front().x;
        lastEventX = slabLeft;
        while (!empty()) {
            const SweepEvent e = pop();
            if (e.kind == SweepEvent::kCrossing) {
                while (const SweepEvent* next = peek()) {
                    const bool samePair = (next->edge == e.edge && next->secondEdge == e.secondEdge) ||
                                          (next->edge == e.secondEdge && next->secondEdge == e.edge);
                    if (next->kind != SweepEvent::kCrossing || !samePair || next->x != e.x || next->y != e.y ||
                        next->dx != e.dx || next->dy != e.dy)
                        break;
                    pop();
                }
            }
            currentX = e.x;
            if (static_cast<int64_t>(e.x) != static_cast<int64_t>(slabLeft)) {
                closeSlab(slabLeft, e.x);
                slabLeft = e.x;
            }
            switch (e.kind) {
            case SweepEvent::kStart:
                insert(e);
                break;
            case SweepEvent::kEnd:
                remove(e);
                break;
            default:
                cross(e);
                break;
            }
            lastEventX = e.x;
        }
    }
};

}  // namespace

int32_t edgeYAt(const Edge& edge, int64_t x)
{
    return edgeSampleAt(edge, x).y;
}

EdgeSample edgeSampleAt(const Edge& e, int64_t x)
{
    EdgeSample s;
    if (x <= e.x0 || x >= e.x1) {
        const bool atStart = x <= e.x0;
        s.y = atStart ? e.y0 : e.y1;
        if (e.straight()) {
            s.dx = int64_t {e.x1} - e.x0;
            s.dy = int64_t {e.y1} - e.y0;
        } else if (atStart) {
            s.dx = int64_t {e.cx} - e.x0;
            s.dy = int64_t {e.cy} - e.y0;
        } else {
            s.dx = int64_t {e.x1} - e.cx;
            s.dy = int64_t {e.y1} - e.cy;
        }
        return s;
    }
    if (e.straight()) {
        s.dx = int64_t {e.x1} - e.x0;
        s.dy = int64_t {e.y1} - e.y0;
        const int64_t run = x - e.x0;
        // Within 31 bits the product is exact in 64 bits (the 128-bit
        // division is the slow part of the sweep).
        s.y = fitsIn31Bits(s.dy) && fitsIn31Bits(run)
                  ? static_cast<int32_t>(e.y0 + s.dy * run / s.dx)
                  : static_cast<int32_t>(e.y0 + static_cast<__int128>(s.dy) * run / s.dx);
        return s;
    }
    // A curve is bisected in fixed point, and only the y found is cut to
    // a whole unit: halves truncated to whole units at every step stray
    // by their truncations added up, three units and more along a long
    // curve, so that an edge starting a unit beside the curve would be
    // sorted to its far side there and their crossings never looked for.
    // Coordinates within 32 bits keep their sums of four within 63 bits
    // at 24 fraction bits.
    constexpr int32_t kFraction = 24;
    constexpr int64_t kOne = int64_t {1} << kFraction;
    const int64_t target = x * kOne;
    int64_t x0 = e.x0 * kOne, y0 = e.y0 * kOne, cx = e.cx * kOne, cy = e.cy * kOne;
    int64_t x1 = e.x1 * kOne, y1 = e.y1 * kOne;
    // Halve until the piece holding x spans at most a unit and its chord
    // lies within a 64th of a unit of it (a quarter of the second
    // difference on either axis).
    const auto bent = [&] {
        const int64_t ddx = x0 - 2 * cx + x1, ddy = y0 - 2 * cy + y1;
        return std::max(ddx < 0 ? -ddx : ddx, ddy < 0 ? -ddy : ddy) > kOne / 16;
    };
    for (int32_t step = 0; step < kBisectionLimit && (x1 - x0 > kOne || bent()); ++step) {
        const int64_t mx = (x0 + 2 * cx + x1) >> 2;
        const int64_t my = (y0 + 2 * cy + y1) >> 2;
        if (target < mx) {
            cx = (cx + x0) >> 1;
            cy = (cy + y0) >> 1;
            x1 = mx;
            y1 = my;
        } else {
            cx = (cx + x1) >> 1;
            cy = (cy + y1) >> 1;
            x0 = mx;
            y0 = my;
        }
    }
    // The direction is the piece's chord, in 256ths of a unit unless it
    // is shorter than that.
    s.dx = (x1 - x0) >> (kFraction - 8);
    s.dy = (y1 - y0) >> (kFraction - 8);
    if (s.dx == 0 && s.dy == 0) {
        s.dx = x1 - x0;
        s.dy = y1 - y0;
    }
    int64_t y = y0;
    if (x1 > x0 && target > x0)
        y = target >= x1 ? y1 : y0 + static_cast<int64_t>(static_cast<__int128>(y1 - y0) * (target - x0) / (x1 - x0));
    s.y = static_cast<int32_t>(y / kOne);
    return s;
}

double edgeYAtFloat(const Edge& e, double x)
{
    if (x <= e.x0)
        return e.y0;
    if (x >= e.x1)
        return e.y1;
    double x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1;
    if (!e.straight()) {
        double cx = e.cx, cy = e.cy;
        for (int32_t step = 0; step < kBisectionLimit; ++step) {
            const double mx = (x0 + 2 * cx + x1) * 0.25;
            const double my = (y0 + 2 * cy + y1) * 0.25;
            if (mx == x)
                return my;
            if (x < mx) {
                cx = (cx + x0) * 0.5;
                cy = (cy + y0) * 0.5;
                x1 = mx;
                y1 = my;
            } else {
                cx = (cx + x1) * 0.5;
                cy = (cy + y1) * 0.5;
                x0 = mx;
                y0 = my;
            }
            if (x1 - x0 < 1e-3)
                break;
        }
    }
    if (x1 <= x0)
        return y0;
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

int32_t intersectionSlot(uint32_t a, uint32_t b)
{
    int32_t h = static_cast<int32_t>(((a >> 2) + (b >> 2)) * 9u);
    h ^= h >> 11;
    return h & 15;
}

int32_t intersectEdges(const Edge& first, uint32_t a, const Edge& second, uint32_t b, double points[8])
{
    const int32_t firstLow = std::min(first.y0, first.y1);
    const int32_t firstHigh = std::max(first.y0, first.y1);
    const int32_t secondLow = std::min(second.y0, second.y1);
    const int32_t secondHigh = std::max(second.y0, second.y1);
    if (firstHigh < secondLow || secondHigh < firstLow)
        return 0;
    const int64_t windowLo = std::max(first.x0, second.x0);
    const int64_t windowHi = std::min(first.x1, second.x1);
    if (windowLo > windowHi)
        return 0;
    if (first.straight() && second.straight())
        return straightStraight(first, second, points);
    if (first.straight())
        return straightCurve(first, second, windowLo, windowHi, points);
    if (second.straight())
        return straightCurve(second, first, windowLo, windowHi, points);
    return a < b ? curveCurve(first, second, points) : curveCurve(second, first, points);
}

int32_t sweepFillContext(FillContext* context, SweepWorkspace* workspace)
{
    if (!context || !context->owner)
        return 1;
    SweepWorkspace own;
    SweepWorkspace& work = workspace ? *workspace : own;
    {
        Sweep sweep(context, work);
        sweep.run();
    }
    // The result at its exact size: one allocation for the shape to keep.
    context->trapezoids.assign(work.trapezoids.begin(), work.trapezoids.end());
    std::vector<uint16_t>().swap(context->edgeIndexes);
    return 1;
}

}  // namespace Triangulation
