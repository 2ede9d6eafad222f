// The GPU renderer's tessellating shape builder and what it makes: a path
// of moves, lines and quadratic curves becomes a shape of triangles, drawn
// with a fill style.
#pragma once

#include <cstdint>

class GPUShapeList;
class GPUSolidFillStyle;
class IGPURenderInterface;
class ShapeParser;
struct DrawTransform;

class RawTrianglesShape {
public:
    virtual ~RawTrianglesShape() = default;
    // flags: 0 for every caller.
    virtual void draw(IGPURenderInterface* renderInterface, const DrawTransform* transform, int32_t flags,
                      GPUSolidFillStyle* style) = 0;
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
    // The shape made, or none; owned by the caller.
    virtual RawTrianglesShape* finish() = 0;
    // The shape list of a shape (or, for the morph builder, of a morph
    // shape) read through the parser, or none when it cannot be built; owned
    // by the caller. variantFlag: DefineShape4 (DefineMorphShape2);
    // largeCoordinates: the edges reach past +-32767 twips.
    virtual GPUShapeList* buildShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates) = 0;
};

// A solid fill for GPU shapes: one 32-bit ARGB colour, opaque black at
// first.
class GPUSolidFillStyle {
public:
    GPUSolidFillStyle() = default;
    virtual ~GPUSolidFillStyle() = default;

    void setColor(uint32_t argb) { m_color = argb; }
    uint32_t color() const { return m_color; }

private:
    uint32_t m_color = 0xFF000000u;
};
