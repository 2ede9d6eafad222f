// The stroke builder: turns the lines of a shape into fill edges.
//
// For each segment of a stroke it emits the outline of the stroked area
// through the fill-edge builder it derives from, so that strokes are filled
// like any other area (with a winding rule: the outline of every segment
// runs the same way round). It follows the SWF line styles: width, caps
// (round, none, square), joins (round, bevel, miter with a limit), pixel
// hinting and the no-close flag. Coordinates are edge units of the target's
// context; widths of one to three units use two shifted copies of the path
// instead of offset curves.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/geometry/SPOINT.h"
#include "render/software/FillEdgeBuilder.h"

// Line style flags (as in the SWF line style).
constexpr uint16_t kStrokePixelHinting = 1u << 0;
constexpr int kStrokeJoinShift = 4;
constexpr int kStrokeStartCapShift = 6;
constexpr int kStrokeEndCapShift = 8;
constexpr uint16_t kStrokeNoClose = 1u << 10;

enum StrokeJoin : uint8_t { kJoinRound = 0, kJoinBevel = 1, kJoinMiter = 2, kJoinNone = 3 };
enum StrokeCap : uint8_t { kCapRound = 0, kCapNone = 1, kCapSquare = 2, kCapOmitted = 3 };

// The builder mode while stroking.
constexpr int32_t kStrokerBuilderMode = 2;
// Curves whose offsets would be poor are halved at most this many times.
constexpr int32_t kStrokeSplitDepth = 5;

class SStroker : public FillEdgeBuilder {
public:
    // miterLimit: 8.8 fixed point.
    SStroker(RasterPlayerServices* owner, const FillEdgeTarget* state, REdge** list, uint16_t lineFlags,
             uint16_t miterLimit);

    // width in edge units.
    void beginStroke(int32_t width, RColor* colour);
    void addCurve(const QuadCurve* curve);
    void endStroke();

    // The emitting steps (edges through the builder).
    void strokeThinLine(const QuadCurve& line);
    void strokeThinCurve(const QuadCurve& curve);
    void strokeThickSegment(const QuadCurve& curve, int32_t splitDepth);
    void strokeRoundArc(const SPOINT& p, const SPOINT& q, const SPOINT& centre);
    void strokeSquareCap(const SPOINT& p, const SPOINT& q);
    // leftSide: the join of the left offsets, whose edges run backwards
    // (from the outgoing curve to the incoming one).
    void strokeMiterJoin(const QuadCurve& incoming, const QuadCurve& outgoing, const SPOINT& centre, bool leftSide);
    void strokeEdgeLine(const SPOINT& from, const SPOINT& to);

    int32_t width() const { return m_width; }
    int32_t minimumWidth() const { return m_minimumWidth; }
    bool usesGpuPath() const { return m_gpuPath; }

private:
    enum PointIndex { kStartLeft, kStartCentre, kStartRight, kEndLeft, kEndCentre, kEndRight, kPointCount };
    enum CurveIndex { kCurrentLeft, kCurrentRight, kPreviousLeft, kPreviousRight, kFirstLeft, kFirstRight, kCurveCount };

    bool isThin() const;
    bool hinted() const { return (m_flags & kStrokePixelHinting) != 0; }
    uint8_t join() const { return static_cast<uint8_t>((m_flags >> kStrokeJoinShift) & 3); }
    uint8_t startCap() const { return static_cast<uint8_t>((m_flags >> kStrokeStartCapShift) & 3); }
    uint8_t endCap() const { return static_cast<uint8_t>((m_flags >> kStrokeEndCapShift) & 3); }
    // Moves a coordinate to a pixel centre or corner as the width asks.
    int32_t snapHinted(int32_t v) const;
    void snapCurve(QuadCurve* curve) const;
    void emitCurve(const QuadCurve& curve);
    void emitReversed(const QuadCurve& curve);
    // The two sides of a thin segment, then its joins and bookkeeping.
    void strokeThinSides(const QuadCurve& left, const QuadCurve& right, const QuadCurve& centre);
    void drawDot();

    uint8_t m_thick = 0;
    int32_t m_width = 0;
    uint8_t m_started = 0;
    SPOINT m_points[kPointCount] = {};
    SPOINT m_lastPoint = {kNoPoint, kNoPoint};
    uint16_t m_flags;
    uint16_t m_miterLimit;
    QuadCurve m_curves[kCurveCount] = {};
    int32_t m_minimumWidth = 1;
    bool m_gpuPath = false;

    static constexpr int32_t kNoPoint = INT32_MIN;
};
