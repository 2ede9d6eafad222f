// The GPU renderer's tessellating shape builder and what it makes: a path
// of moves, lines and quadratic curves becomes a shape of triangles, drawn
// with a fill style.
#pragma once

#include "render/gpu/interface/GPUFillStyles.h"

#include <cstdint>

class GPUShapeList;
class GPUFillStyle;
class GPUStrokeStyle;
class IGPURenderInterface;
class Scale9Record;
class ShapeParser;
struct DrawTransform;

// A vector shape made for the GPU: drawn many times at changing transforms,
// with the fill and stroke style objects stored per style index. Shapes
// held by a shape list are chained through nextShape.
class IGPUShape {
public:
    virtual ~IGPUShape() = default;
    // Draws with the stored styles; 1 when drawn, 0 when nothing could be.
    virtual int32_t draw(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                         const Scale9Record* scale9) {
        return drawWithFill(renderInterface, transform, scale9, nullptr);
    }
    // Draws every fill with overrideFill instead of the stored fill styles
    // when it is given (and then no strokes).
    virtual int32_t drawWithFill(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                                 const Scale9Record* scale9, GPUFillStyle* overrideFill) = 0;
    virtual int32_t fillStyleCount() const { return 0; }
    virtual int32_t lineStyleCount() const { return 0; }
    // Stores a style object (owned by the shape) at an index up to the
    // current count (the count appends); false for any other index.
    virtual bool setFillStyle(int32_t /*index*/, GPUFillStyle* /*style*/) { return false; }
    virtual bool setLineStyle(int32_t /*index*/, GPUStrokeStyle* /*style*/) { return false; }
    virtual bool isEmpty() const { return false; }
    // The bytes the shape holds, counted against the GPU cache's limit.
    virtual int64_t byteSize() const = 0;
    // Keeps no GPU buffers from now on (draws from client memory).
    virtual void makeTransient() {}

    IGPUShape* nextShape = nullptr;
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

    // Starts a shape with room for the given numbers of fill and line
    // styles (1-based; index 0 is no style).
    virtual void begin(int32_t fillStyleCount, int32_t lineStyleCount) = 0;
    // The shape made, or none; owned by the caller. The builder forgets it.
    virtual IGPUShape* finish() = 0;
    // The fill on one side and on the other side of the following edges
    // (index 0: none) with its rule (evenOdd 1: even-odd, 0: non-zero), and
    // their line style (index 0: none).
    virtual void setFillStyle0(int32_t index, int32_t evenOdd) = 0;
    virtual void setFillStyle1(int32_t index, int32_t evenOdd) = 0;
    virtual void setLineStyle(int32_t index) = 0;
    virtual void moveTo(int32_t x, int32_t y) = 0;
    virtual void lineTo(int32_t x, int32_t y) = 0;
    virtual void curveTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY) = 0;
    // Kept for callers that pass rendering hints; has no effect.
    virtual void setOption(int32_t /*option*/, int32_t /*value*/) {}
    // Mask geometry: every fill becomes fill 1 and lines are ignored; the
    // merged fill's rule may be forced.
    virtual void setMergeFills(bool on) = 0;
    virtual void setMergedFillRule(bool override, int32_t evenOdd) = 0;
    // Shapes made from now on keep no GPU buffers.
    virtual void setTransient(bool on) = 0;
    // A shape of the triangles as given (no tessellation), or none when it
    // cannot be made; owned by the caller.
    virtual IGPUShape* buildRawTriangles(const RawTrianglesData& data) = 0;
    // The shape list of a shape (or, for the morph builder, of a morph
    // shape) read through the parser, or none when it cannot be built; owned
    // by the caller. variantFlag: DefineShape4 (DefineMorphShape2);
    // largeCoordinates: the edges reach past +-32767 twips.
    virtual GPUShapeList* buildShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates) = 0;
};
