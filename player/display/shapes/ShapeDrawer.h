// ShapeDrawer: the drawing-API recorder of a node. Every drawing call of the
// node's script becomes a compact command record in one growable buffer
// (layout in ShapeDrawerLayout.h); nothing is rasterised at record time. The
// recorder keeps the pen, the line style in force, and two running bounds:
// the geometry alone (edge bounds) and the geometry grown by the strokes
// (stroke bounds). The software replay, the GPU conversion and the node's
// bounds read the stream; only addCommand writes it.
//
// The node owns the recorder through its extension record and destroys it
// through the virtual destructor when it is replaced or the node goes.
#pragma once

#include "player/display/shapes/ShapeDrawerLayout.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstddef>
#include <cstdint>

class BitmapUserLink;
class GPUShapeList;
class IGPUShapeBuilder;
class RColor;
struct DrawTransform;
class SObject;

namespace drawing {
class DrawingPathStore;
struct GpuReplayState;

// The shader a shader fill record holds: counted, and the maker of the
// interpreters the software replay creates for it on first drawing.
class DrawingShader {
public:
    virtual void addReference() = 0;
    // Drops one reference; the shader destroys itself at zero.
    virtual void dropReference() = 0;
    virtual void destroyInterpreters(void* interpreters) = 0;

protected:
    ~DrawingShader() = default;
};
}  // namespace drawing

class ShapeDrawer {
public:
    // Situations that keep a GPU shape list of their own.
    static constexpr int kGpuListNormal = 0;
    static constexpr int kGpuListMask = 1;

    // Bound to owner (none: a recorder that invalidates nobody).
    explicit ShapeDrawer(SObject* owner);
    virtual ~ShapeDrawer();
    ShapeDrawer(const ShapeDrawer&) = delete;
    ShapeDrawer& operator=(const ShapeDrawer&) = delete;

    static uint8_t commandWords(uint8_t type);

    // The single writer of the stream. Arguments by type:
    //  0 solid fill: no-colour flag, alpha x 255, colour
    //  1 gradient fill: no-fill flag, line flag, kind, MATRIX* (owned),
    //    GradientDefinition* (owned), options
    //  2 move: x, y, implicit flag
    //  3 line: x, y, pen flag
    //  4 curve: control x, control y, anchor x, anchor y
    //  5 line style: no-line flag, miter limit, stroke flags, width (twips),
    //    alpha x 255, colour
    //  6 end fill, 11 marker: none
    //  7 bitmap fill: line flag, clamp, smooth, MATRIX* (owned),
    //    BitmapUserLink* (owned)
    //  8 shader fill: line flag, MATRIX* (owned), DrawingShader* (one
    //    reference taken over), interpreters (owned)
    //  9 path: first and end command, first and end coordinate, winding,
    //    continuation flag
    // 10 triangles: first and end vertex coordinate, first and end index,
    //    first and end uvt value, culling
    void addCommand(uint8_t type, uintptr_t a1 = 0, uintptr_t a2 = 0, uintptr_t a3 = 0, uintptr_t a4 = 0,
                    uintptr_t a5 = 0, uintptr_t a6 = 0, uintptr_t a7 = 0);

    void moveTo(int32_t x, int32_t y, bool implicit = false);
    void lineTo(int32_t x, int32_t y, bool pen = true);
    void curveTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY);
    void endFill();
    // alpha in percent; noColour: the caller's colour was 0xFFFFFFFF.
    void beginFill(uint32_t colour, float alpha, bool noColour);
    // width in pixels, alpha in percent, miter limit 8.8.
    void lineStyle(int32_t width, uint32_t colour, float alpha, bool noLine, uint16_t strokeFlags,
                   int32_t miterLimit);
    // kind: 1 linear, 0 radial. alphas (percent) are clamped to 0..100 in
    // place. Records nothing for more than 16 stops or a ratio above 255.
    void beginGradientFill(int32_t kind, int32_t count, const uint32_t* colours, float* alphas, const int32_t* ratios,
                           const MATRIX& box, bool noFill, uint32_t options, bool lineFlag);
    // Takes ownership of link.
    void beginBitmapFill(BitmapUserLink* link, const MATRIX& matrix, bool clamp, bool smooth, bool lineFlag);
    // Coordinates in pixels, kept x 20 as twips. Nothing without a command
    // or with fewer than two coordinates.
    void drawPath(const int32_t* commands, size_t commandCount, const double* coordinates, size_t coordinateCount,
                  int32_t winding);
    // Vertices in pixels (x, y pairs, kept x 20); indices and uvt values
    // may be absent.
    void drawTriangles(const double* vertices, size_t vertexCount, const int32_t* indices, size_t indexCount,
                       const double* uvt, size_t uvtCount, int32_t culling);
    void clear(bool invalidate);
    // A new recorder for target with the same drawing (own copies of the
    // owned data); the target is invalidated.
    ShapeDrawer* copyTo(SObject* target) const;
    // Lets the cached GPU shape lists go.
    void releaseRecorderGPUShapes();

    // ---- Software replay
    // Replays the stream into the node's edge and colour lists under the
    // transform: edgesOnly makes colours without preparing them, fillsOnly
    // leaves the strokes out, boundsOnly collects the bounds of the edges on
    // their colours instead of making edges. A projection is not drawn here:
    // projected is accepted only as null.
    void render(const DrawTransform& transform, bool edgesOnly, bool fillsOnly, const void* projected,
                bool boundsOnly);
    // The bounds of the drawing under matrix with every stroke as drawn
    // (miter joints included).
    void computeExactBounds(const MATRIX& matrix, SRECT* out);
    // When the exact bounds are stale: recomputes them and makes a
    // non-empty result the stroke bounds.
    void updateExactBounds();
    // The device width of a line style of width (twips) under m.
    static int32_t strokeWidthForScaleMode(int32_t width, uint16_t strokeFlags, const MATRIX& m, int32_t pixelScale);

    // ---- Colour sources of the software replay
    // The inverse mapping of a gradient colour drawn under d (and x, the
    // fit to a projection, when given), in the fixed form.
    static void setUpGradientColour(RColor* colour, SObject* node, const MATRIX& d, const MATRIX* x);
    // The inverse mapping of a bitmap colour; without x the answer of the
    // direct pixel mapping (false: below SWF 8, the inverse untouched).
    static bool setUpBitmapColour(RColor* colour, SObject* node, const MATRIX& d, const MATRIX* x);
    // Fits the gradient and bitmap colours above stop on the node's colour
    // list to their projected bounds and prepares every one for painting.
    static void refitProjectedColours(SObject* node, RColor* stop, const MATRIX& d);

    // ---- The stream
    int32_t commandCount() const { return m_count; }
    // The first record (none when the stream is empty); step with
    // drawing::nextRecord.
    const drawing::Word* firstCommand() const { return m_count ? m_buffer : nullptr; }
    size_t bufferWords() const { return m_capacity; }
    // Words from the buffer's start to the end of the last record.
    size_t usedWords() const;
    const drawing::DrawingPathStore* pathStore() const { return m_pathStore; }

    // ---- State
    SObject* owner() const { return m_owner; }
    const SRECT& strokeBounds() const { return m_strokeBounds; }
    const SRECT& edgeBounds() const { return m_edgeBounds; }
    int32_t penX() const { return m_penX; }
    int32_t penY() const { return m_penY; }
    int32_t lineWidth() const { return m_lineWidth; }
    int32_t miterLimit() const { return m_miterLimit; }
    int32_t largestMiterLimit() const { return m_largestMiterLimit; }
    bool exactBoundsStale() const { return m_exactBoundsStale != 0; }
    bool hasUnscaledStroke() const { return m_hasUnscaledStroke != 0; }
    bool hasScaledStroke() const { return m_hasScaledStroke != 0; }
    void setInvalidateOnChange(bool on) { m_invalidateOnChange = on ? 1 : 0; }

    // ---- GPU shape lists (one per situation), owned
    GPUShapeList* gpuShapeList(int situation) const { return static_cast<GPUShapeList*>(m_gpuShapes[situation]); }
    // Stores a list made for the situation and marks that lists were made.
    void setGpuShapeList(int situation, GPUShapeList* list);
    bool hasGpuShapes() const { return m_gpuShapesMade != 0; }
    // Where the situation's list is kept (a cached list clears it when the
    // cache lets the list go).
    void** gpuShapeSlot(int situation) { return &m_gpuShapes[situation]; }
    // Replays the stream into the builder: the shapes it finished, with
    // their styles (possibly none); owned by the caller.
    GPUShapeList* buildGpuShapeList(IGPUShapeBuilder* builder) const;
    // Steps of that replay: the fill and line style in force made again
    // as new styles of the builder's shape; and the end of a path run, which
    // flushes the shape, begins another and re-applies the styles.
    static void reapplyGpuStyles(drawing::GpuReplayState* state);
    static void leaveGpuPathMode(drawing::GpuReplayState* state);
    // Frees a buffer that holds no command.
    void releaseEmptyBuffer();

private:
    void invalidateOwner();
    // Makes room for a record of words; returns where it goes.
    drawing::Word* placeRecord(size_t words);
    void addLineBounds(int32_t x, int32_t y, const int32_t* control, int version);
    drawing::DrawingPathStore* ensurePathStore();
    // Releases what the record owns.
    static void releaseRecordData(const drawing::Word* record);

    uint8_t m_gpuShapesMade = 0;
    // GPUShapeList pointers, kept untyped as the cache's owner slots are.
    void* m_gpuShapes[2] = {nullptr, nullptr};
    drawing::DrawingPathStore* m_pathStore = nullptr;
    drawing::Word* m_buffer = nullptr;
    // Offset of the last record in words; none while the stream is empty.
    size_t m_last = 0;
    size_t m_capacity = 0;
    int32_t m_count = 0;
    SRECT m_strokeBounds;
    SRECT m_edgeBounds;
    SObject* m_owner = nullptr;
    int32_t m_penX = 0;
    int32_t m_penY = 0;
    int32_t m_lineWidth = 0;
    int32_t m_miterLimit = 0;
    int32_t m_largestMiterLimit = 0;
    uint8_t m_invalidateOnChange = 1;
    uint8_t m_exactBoundsStale = 0;
    uint8_t m_hasUnscaledStroke = 0;
    uint8_t m_hasScaledStroke = 0;
};
