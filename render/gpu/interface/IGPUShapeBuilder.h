// The GPU renderer's tessellating shape builder and what it makes: a path
// of moves, lines and quadratic curves becomes a shape of triangles, drawn
// with a fill style.
#pragma once

#include "player/foundation/geometry/SPOINT.h"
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

// A triangle list drawn as given (no tessellation) with one bitmap fill:
// vertex pairs in shape units, optional texture coordinates (u, v, or
// u, v, t per vertex), optional indices (three per triangle), the culling
// mode and the content's bitmap fill (not owned). Building a shape from it
// resets every field.
struct TriangleListData {
    const float* vertices = nullptr;
    int32_t vertexCount = 0;
    const float* uvtData = nullptr;
    // 1: three floats (u, v, t) per vertex; 0: two (u, v).
    uint8_t uvtHasT = 0;
    const int32_t* indices = nullptr;
    int32_t indexCount = 0;
    int32_t culling = 0;
    GPUBitmapFillStyle* bitmapFill = nullptr;
};

// A morph shape: the command list of both ends, drawn at a ratio between
// them (0 start, 1 end). Morph shapes held by a morph shape list are
// chained through nextShape.
class IGPUMorphShape {
public:
    virtual ~IGPUMorphShape() = default;
    // Draws at the ratio; 1 when drawn, 0 when no shape could be built.
    virtual int32_t draw(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                         const Scale9Record* scale9, float ratio) = 0;
    // Entries of the fill and line style tables (entry 0 holds no style).
    virtual int32_t fillStyleCount() const = 0;
    virtual int32_t lineStyleCount() const = 0;
    // Stores a morph style object (owned by the shape) at an index below
    // the count; false (the style not taken) for any other index.
    virtual bool setFillStyle(int32_t index, GPUFillStyle* style) = 0;
    virtual bool setLineStyle(int32_t index, GPUStrokeStyle* style) = 0;
    virtual int64_t byteSize() const = 0;

    IGPUMorphShape* nextShape = nullptr;
};

// A quadratic curve of one end of a morph: control point and anchor.
struct GPUMorphCurve {
    int32_t controlX = 0;
    int32_t controlY = 0;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
};

class GPUMorphShapeList;

// Records the paths of both ends of a morph shape at once.
class IGPUMorphShapeBuilder {
public:
    virtual ~IGPUMorphShapeBuilder() = default;
    // Starts a morph shape with fillStyleCount + 1 and lineStyleCount + 1
    // table entries (a count of 0 leaves the table empty).
    virtual void begin(int32_t fillStyleCount, int32_t lineStyleCount) = 0;
    // The morph shape made, or none; owned by the caller.
    virtual IGPUMorphShape* finish() = 0;
    virtual void setFillStyle0(int32_t index) = 0;
    virtual void setFillStyle1(int32_t index) = 0;
    virtual void setLineStyle(int32_t index) = 0;
    virtual void moveTo(const SPOINT& start, const SPOINT& end) = 0;
    virtual void lineTo(const SPOINT& start, const SPOINT& end) = 0;
    virtual void curveTo(const GPUMorphCurve& start, const GPUMorphCurve& end) = 0;
    // Rendering hints; no effect.
    virtual void setOption(int32_t /*option*/, int32_t /*value*/) {}
    // The morph shape list of the morph character read through the parser
    // (positioned at the end-edges offset), or none; owned by the caller.
    // variantFlag: DefineMorphShape2; largeCoordinates as for shapes.
    virtual GPUMorphShapeList* buildMorphShapeList(ShapeParser* parser, bool variantFlag,
                                                   bool largeCoordinates) = 0;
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
    // cannot be made; owned by the caller. The data is reset.
    virtual IGPUShape* buildRawTriangles(TriangleListData& data) = 0;
    // The shape list of a shape (or, for the morph builder, of a morph
    // shape) read through the parser, or none when it cannot be built; owned
    // by the caller. variantFlag: DefineShape4 (DefineMorphShape2);
    // largeCoordinates: the edges reach past +-32767 twips.
    virtual GPUShapeList* buildShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates) = 0;
    // The shape of the glyph records at the parser's position (non-zero
    // winding, one fill given later by its user), or none; owned by the
    // caller.
    virtual IGPUShape* buildGlyphShape(ShapeParser* /*parser*/, bool /*largeCoordinates*/) { return nullptr; }
};
