// One quadratic Bezier segment of a shape, in integer units (twips).
//
// B(t) = anchor1 (1-t)^2 + 2 control t (1-t) + anchor2 t^2. A straight edge
// uses the same record with isLine set; lines built here put the control
// point at the anchors' midpoint ((a + b) >> 1 per axis).
#pragma once

#include <cstdint>

#include "player/foundation/geometry/FloatPoint.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"

struct QuadCurve {
    SPOINT anchor1;
    SPOINT control;
    SPOINT anchor2;
    uint8_t isLine;
};

// Deepest level at which quadCurveCrossings still splits (callers start at 0).
constexpr int16_t kQuadCurveMaxSplitDepth = 11;
// quadCurveIsCurved: deviations of more than this many units count as curved.
constexpr int32_t kQuadCurveCurvedThreshold = 6;

void quadCurveInit(QuadCurve* curve, const SPOINT* p1, const SPOINT* control, const SPOINT* p2);
void quadCurveInitFromFloat(QuadCurve* curve, const FloatPoint* p1, const FloatPoint* control, const FloatPoint* p2);
void quadCurveInitLine(QuadCurve* curve, const SPOINT* p1, const SPOINT* p2);
void quadCurveInitLineFromFloat(QuadCurve* curve, const FloatPoint* p1, const FloatPoint* p2);
void quadCurveSetLine(const SPOINT* p1, const SPOINT* p2, QuadCurve* out);

// The box of the anchors, grown to the control point for a curve.
void quadCurveGetBounds(SRECT* out, const QuadCurve* curve);
// The exact box of the curve.
void quadCurveTightBounds(SRECT* out, const QuadCurve* curve);

// Splits at t = 0.5; first may be the curve itself.
void quadCurveSplit(const QuadCurve* curve, QuadCurve* first, QuadCurve* second);
// Splits at t (16.16).
void quadCurveSplitAt(const QuadCurve* curve, int32_t t, QuadCurve* first, QuadCurve* second);

void quadCurveReverse(const QuadCurve* curve, QuadCurve* out);
void quadCurveReverseInPlace(QuadCurve* curve);

// How far the control point strays from the chord's midpoint (0 for a line).
int32_t quadCurveFlatness(const QuadCurve* curve);
bool quadCurveIsCurved(const QuadCurve* curve);

// Crossings of the horizontal ray from p toward +x with the curve; a ray
// through a shared vertex counts once (lower end in, upper end out).
int16_t quadCurveCrossings(const QuadCurve* curve, const SPOINT* p, int16_t depth);

// A curve from p to q shaped like the given curve.
void quadCurveRefit(QuadCurve* out, const QuadCurve* curve, const SPOINT* p, const SPOINT* q);
