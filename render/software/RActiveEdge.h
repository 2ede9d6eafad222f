// An edge while the scan conversion crosses it, kept in the context's active
// list in ascending x. rasterSetupActiveEdge fills it from an REdge.
#pragma once

#include <cstdint>

class RColor;

// How an active edge moves from row to row.
enum RActiveEdgeKind : uint8_t {
    kActiveEdgeVertical = 0,     // a line whose x never changes
    kActiveEdgeSloped = 1,       // a line stepped by its 16.16 slope
    kActiveEdgeCurveNearest = 2, // a curve stepped to its nearest step (anti-aliased)
    kActiveEdgeCurveExact = 3,   // a curve interpolated to the exact row (factor 1)
};

struct RActiveEdge {
    RActiveEdge* next;
    RActiveEdge* prev;
    int16_t x;        // rounded x in edge units
    int16_t lastRow;  // the second anchor's y: active on the rows above it
    int32_t xStep;    // 16.16 slope of a line; first x difference (8.24) of a curve
    int32_t yStep;    // curves: first y difference (8.24)
    int32_t xStep2;   // curves: second x difference (8.24)
    int32_t yStep2;   // curves: second y difference (8.24)
    int32_t x16;      // x in 16.16
    int32_t y16;      // curves: y in 16.16
    int32_t steps;    // curves: steps left
    RColor* color0;   // the per-thread clones of the edge's colours
    RColor* color1;
    int8_t direction;
    uint8_t edgeClass;  // rasterClassifyEdge
    uint8_t fillRule;
    uint8_t kind;       // RActiveEdgeKind
};
