// The surface of a 3D-transformed display object as the rasteriser sees it:
// the object's content is rendered flat into the canvases of a surface
// object, and the surface is then drawn as a perspective-mapped bitmap
// (rasterDrawProjectedBitmap). The cached-surface layer implements the
// surface object and keeps the record's matrix up to date.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/Matrix3DData.h"
#include "render/software/PerspectiveMapping.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"

class Canvas;
class IGPURenderInterface;
class IGPUTextureInterface;
class SBitmapCore;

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

    // The canvas the projected bitmap shows: the 3D one when there is one.
    Canvas* shownCanvas();

    // Set while the software drawing holds the canvas's lock.
    uint8_t locked2D = 0;
    uint8_t locked3D = 0;
    // The bitmap over the shown canvas, made on first use; owned.
    SBitmapCore* bitmap = nullptr;
};

struct Surface3D {
    // The object's 4 x 4 matrix (to projection space).
    Matrix3DData matrix{};
    // The projected polygon.
    Vector4Data points[kSurface3DMaxPoints] = {};
    uint8_t pointCount = 0;
    Surface3DObject* owner = nullptr;
    PerspectiveMapping mapping{};
    // The colour (kind 6) and edges of the software drawing.
    RColor colour{nullptr, true};
    REdge edges[kSurface3DMaxPoints] = {};
};
