// The GPU renderer's tessellating shape builder and what it makes: a path
// of moves, lines and quadratic curves becomes a shape of triangles, drawn
// with a fill style.
#pragma once

#include "render/gpu/interface/GPUFillStyles.h"

#include <cstdint>

class GPUShapeList;
class IGPURenderInterface;
class ShapeParser;
struct DrawTransform;

class RawTrianglesShape {
public:
    virtual ~RawTrianglesShape() = default;
    // flags: 0 for every caller.
    virtual void draw(IGPURenderInterface* renderInterface, const DrawTransform* transform, int32_t flags,
                      GPUSolidFillStyle* style) = 0;
    // The bytes the shape holds, counted against the GPU cache's limit.
    virtual int64_t byteSize() const = 0;
};

// What a shape of raw triangles is made from: vertex pairs (twips), indices
// (none: consecutive vertices), uvt values with their stride (0: none), the
// culling value and the fill style.
struct RawTrianglesData {
    const float* vertices = nullptr;
    int32_t vertexCount = 0;
    const int32_t* indices = nullptr;
    int32_t indexCount = 0;
    const float* uvt = nullptr;
    int32_t uvtStride = 0;
    int32_t culling = 0;
    GPUBitmapFillStyle* fillStyle = nullptr;
};

class IGPUShapeBuilder {
public:
    virtual ~IGPUShapeBuilder() = default;

    // The two set-up steps of a new shape (text passes 1 and none to both).
    virtual void beginShape(int32_t mode, const void* options) = 0;
    virtual void beginFill(int32_t mode, const void* options) = 0;
    virtual void moveTo(int32_t x, int32_t y) = 0;
    virtual void lineTo(int32_t x, int32_t y) = 0;
    virtual void curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y) = 0;
    // Selects the shape's fill style 0 (index 0: none) with the winding
    // flag, and the line style (index 0: none), by their indices in the
    // caller's style arrays.
    virtual void setFillStyle0(int32_t style, int32_t flag) = 0;
    virtual void setLineStyle(int32_t style) = 0;
    // The shape made, or none; owned by the caller.
    virtual RawTrianglesShape* finish() = 0;
    // A shape of the triangles as given (no tessellation), or none when it
    // cannot be made; owned by the caller.
    virtual RawTrianglesShape* buildRawTriangles(const RawTrianglesData& data) = 0;
    // The shape list of a shape (or, for the morph builder, of a morph
    // shape) read through the parser, or none when it cannot be built; owned
    // by the caller. variantFlag: DefineShape4 (DefineMorphShape2);
    // largeCoordinates: the edges reach past +-32767 twips.
    virtual GPUShapeList* buildShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates) = 0;
};
