// The perspective viewport a 3D-transformed display object is projected
// through, as the rasteriser reads it. The cached-surface layer owns the
// record's life and computes its values (the projection matrix, focal
// length and centres, from the field of view and the stage); the rasteriser
// projects points through it and keeps the z range it has seen.
#pragma once

#include <cstdint>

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
    // The horizontal and vertical focal values of the device mapping.
    float focalX = 0.0f;
    float focalY = 0.0f;
    // The anti-aliasing factor of the context the projection draws into.
    float antialias = 1.0f;
    // The nearest and farthest z projected so far.
    float nearestZ = 0.0f;
    float farthestZ = 0.0f;
};
