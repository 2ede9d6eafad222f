// The perspective viewport a 3D-transformed display object is projected
// through, as the rasteriser reads it. The cached-surface layer owns the
// record's life and computes its values (the projection matrix, focal
// length and centres, from the field of view and the stage); the rasteriser
// projects points through it and keeps the z range it has seen.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/Matrix3DData.h"
#include "player/foundation/geometry/SRECT.h"

struct Surface3D;

class Viewport3D {
public:
    virtual ~Viewport3D() = default;

    // The device bounds of rect (twips) through the record's matrix and the
    // viewport (none: empty); with setUp the record also gets the
    // perspective mapping and keeps the clipped points. False when out is
    // the empty rectangle. (ProjectedBounds.cpp)
    static bool projectRectBounds(Surface3D* record, Viewport3D* viewport, const SRECT* rect, SRECT* out, bool setUp);

    // count points of four floats (x, y, z, w) in place: (x, y, z, 1) times
    // the projection; x and y are divided by the resulting w when it is not
    // 0, z and w keep the transformed values.
    void projectPoints(Vector4Data* points, int32_t count) const;

    // The default projection (Viewport3DUpdate.cpp): a field of view of 55
    // degrees over a 500 x 500 pixel area at 4 render units a pixel, centred,
    // with both matrices built; computed is cleared at the end so that the
    // next update rebuilds them.
    void setDefault();
    // The field of view in degrees, the unit size k and the centre of the
    // stage rectangle (twips), then the matrices for that stage.
    void init(double fieldOfViewDegrees, const MATRIX& stageMatrix, int32_t scale, const SRECT& stageRect);
    // Rebuilds both matrices for a stage of the size (twips), unit size k and
    // stage matrix: the perspective of the field of view over the half sizes,
    // then the mapping to render units with the scaled centre. Nothing while
    // computed is set.
    void update(int32_t stageWidthTwips, int32_t stageHeightTwips, int32_t scale, const MATRIX& stageMatrix);

    // Projection space to render units (row vectors: the translation is in
    // m[12..14]).
    Matrix3DData projectionToStage{};
    // Render units per pixel.
    float scale = 4.0f;
    // The projection centre in render units.
    float scaledCenterX = 0.0f;
    float scaledCenterY = 0.0f;
    // In render units; the near plane lies at focalLength / 20.
    float focalLength = 0.0f;
    // The horizontal and vertical focal values of the device mapping, and
    // the projection centre as the device mapping sees it (render units):
    // the stage matrix's scale and offset taken in (the projection works in
    // the movie's units; its polygon goes through the stage matrix).
    float focalX = 0.0f;
    float focalY = 0.0f;
    float mappedCenterX = 0.0f;
    float mappedCenterY = 0.0f;
    // The anti-aliasing factor of the context the projection draws into.
    float antialias = 1.0f;
    // The nearest and farthest z projected so far.
    float nearestZ = 0.0f;
    float farthestZ = 0.0f;

    // ---- What the projection is computed from
    // In radians.
    double fieldOfView = 0.0;
    // Stage width and height (twips) x scale / 40: half the projection area
    // in render units.
    int32_t halfWidth = 0;
    int32_t halfHeight = 0;
    // The projection centre in pixels of the owning node.
    float centerX = 0.0f;
    float centerY = 0.0f;
    // The perspective alone, then the half-size scale.
    Matrix3DData perspective{};
    // Both matrices hold for the current values.
    bool computed = false;
};
