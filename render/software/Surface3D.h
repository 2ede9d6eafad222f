// The surface of a 3D-transformed display object: the object's content is
// rendered flat into the canvases of a surface object, and the surface is
// then drawn as a perspective-mapped bitmap (rasterDrawProjectedBitmap).
// The record keeps the node's own 3D matrix with its rotation and scale
// components (the display API keeps them in step), the node-to-projection
// matrix the bounds pass accumulates, the colour and work arrays of the
// projected drawing, and the rectangles of bounds and hit tests. The
// cached-surface layer implements the surface object and owns the record.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/Matrix3DData.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/software/PerspectiveMapping.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"

class Canvas;
class IGPURenderInterface;
class IGPUTextureInterface;
class SBitmapCore;
class Viewport3D;

// The projected polygon holds at most this many points.
constexpr int32_t kSurface3DMaxPoints = 255;

class Surface3DObject {
public:
    virtual ~Surface3DObject();

    // The GPU render interface of the surface's display list; none when it
    // draws in software.
    virtual IGPURenderInterface* renderInterface() = 0;
    // The canvas the content was rendered into, and the optional 3D canvas
    // (none without one).
    virtual Canvas* canvas2D() = 0;
    virtual Canvas* canvas3D() = 0;
    // The textures of the canvases for the GPU path.
    virtual IGPUTextureInterface* texture2D(IGPURenderInterface* renderInterface) = 0;
    virtual IGPUTextureInterface* texture3D() = 0;
    // The owner's bounds for its filters brought up to date, and rect grown
    // by them at the scale (Surface3D::updateBounds); a surface without
    // filters leaves rect as it is.
    virtual bool updateFilterBounds(float scale, SRECT* rect, void* context);

    // The canvas the projected bitmap shows: the 3D one when there is one.
    Canvas* shownCanvas();

    // Set while the software drawing holds the canvas's lock.
    uint8_t locked2D = 0;
    uint8_t locked3D = 0;
    // The bitmap over the shown canvas, made on first use; owned.
    SBitmapCore* bitmap = nullptr;
};

class Surface3D {
public:
    explicit Surface3D(Surface3DObject* owner = nullptr);
    virtual ~Surface3D();
    Surface3D(const Surface3D&) = delete;
    Surface3D& operator=(const Surface3D&) = delete;

    // The owner's bounds for its filters, and rect grown by them at scale
    // (rounded to a whole number); true.
    virtual bool updateBounds(float scale, SRECT* rect, void* context);

    // 0: the subtree is projected; 1: it is drawn as one flat image.
    int32_t projectionMode = 0;
    // The node's own 3D matrix (twips, translation included).
    Matrix3DData transform3D{};
    // The node-to-projection matrix as last accumulated: node twips to the
    // projection space of viewport.
    Matrix3DData worldTransform3D{};
    // The components of transform3D (degrees, factors) while
    // componentsValid is set.
    double rotationX = 0.0;
    double rotationY = 0.0;
    double rotationZ = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double scaleZ = 1.0;
    uint8_t componentsValid = 1;
    // The colour (kind 6) that draws the cached image as a projected
    // quadrilateral in software.
    RColor quadColor{nullptr, false};
    // The projected polygon (the projection's work arrays), its mapping
    // back to texels and the edges of the software drawing.
    Vector4Data points[kSurface3DMaxPoints] = {};
    uint8_t pointCount = 0;
    PerspectiveMapping mapping{};
    REdge edges[kSurface3DMaxPoints] = {};
    // The projection the bounds pass recorded for the node (not owned).
    Viewport3D* viewport = nullptr;
    Surface3DObject* owner = nullptr;
    // The projected image's device bounds (render units; empty for none).
    SRECT projectedBounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // When not empty, hit points outside it miss.
    SRECT hitRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
};
