// Projected bounds and the perspective mapping of 3D-transformed objects.
//
// An object with a 3D transform is rendered flat into a surface and drawn
// as a perspective-mapped bitmap: its rectangle goes through the object's
// 4 x 4 matrix, is clipped at the viewport's near plane, projected, clipped
// to the coordinate limits and bounded (Viewport3D::projectRectBounds, Viewport3D.h, which
// can also set up the mapping from device pixels back to the surface's
// texels). unprojectStagePoint maps a stage point back onto the plane of a
// 3D-transformed object.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/Matrix3DData.h"
#include "player/foundation/geometry/SRECT.h"

class SObject;
class Viewport3D;
struct Surface3D;

// Device coordinates are clipped to these before bounds are taken.
struct ProjectionLimits {
    float xmin;
    float xmax;
    float ymin;
    float ymax;
};
constexpr ProjectionLimits kProjectionLimits{-16382.0f, 16382.0f, -16382.0f, 16382.0f};

// Outcode bits of projectPolygonBounds.
constexpr uint32_t kOutsideLeft = 1u << 0;
constexpr uint32_t kOutsideRight = 1u << 1;
constexpr uint32_t kOutsideTop = 1u << 2;
constexpr uint32_t kOutsideBottom = 1u << 3;

// What the rasteriser asks of the display list about a display node: the
// perspective projection that applies to it and its 3D matrix into that
// projection's space. The display list implements it.
class RasterNodeQueries {
public:
    virtual Viewport3D* findProjectionNode(SObject* node) = 0;
    virtual bool getMatrix3D(SObject* node, Matrix3DData* out, const float* point, Viewport3D* viewport) = 0;

protected:
    ~RasterNodeQueries() = default;
};

// Updates the viewport's z range, bounds the points (aligned outward to the
// anti-aliasing factor) into out and answers which limits they pass.
uint32_t projectPolygonBounds(Surface3D* record, const Vector4Data* points, int32_t count, SRECT* out,
                              Viewport3D* viewport, const ProjectionLimits& limits);

// The part of a closed polygon whose coordinate on axis (0..2) is at least
// (Below) or at most (Above) the limit; answers the output count.
int32_t clipPolygonBelow(Surface3D* record, float limit, int32_t axis, const Vector4Data* points, int32_t count,
                         Vector4Data* out);
int32_t clipPolygonAbove(Surface3D* record, float limit, int32_t axis, const Vector4Data* points, int32_t count,
                         Vector4Data* out);

void projectedPointsOffset(Surface3D* record, float dx, float dy);

// The mapping from device pixels to texels of a surface of width x height
// texels whose corner is origin and whose edges are uEdge and vEdge
// (projection space), for rays (q0 (x + q1), q2 (y + q3), scale).
void perspectiveMappingSetUp(Surface3D* record, const float origin[3], const float uEdge[3], const float vEdge[3],
                             float scale, int32_t width, int32_t height, const float projection[4]);

// The point of the node's plane under a stage point, in the node's own
// pixels (x, y, z) and the w the inverse matrix gives. False, with out
// unchanged, when the node's matrix cannot be inverted.
bool unprojectStagePoint(RasterNodeQueries* queries, SObject* node, double stageX, double stageY, Vector4Data* out);
