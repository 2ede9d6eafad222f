// GpuShapeReplay: the drawing recorder's path and triangles records turned
// into GPU shape-builder calls (the GPU twin of the software path and
// triangle walks), and into shapes of raw triangles.
#pragma once

#include "player/display/shapes/ShapeDrawerLayout.h"
#include "player/foundation/geometry/SPOINT.h"

#include <cstddef>
#include <cstdint>

class GPUBitmapFillStyle;
class IGPUShapeBuilder;
class IGPUShape;

namespace drawing {

class DrawingPathStore;
struct GpuReplayState;

// The per-triangle bitmap styles of one conversion, owned: capacity 128 on
// the first append, then doubled below 16 entries, else grown by half.
class GpuStyleList {
public:
    static constexpr size_t kFirstCapacity = 128;
    static constexpr size_t kMaxEntries = 0x3FFFFFFF;

    GpuStyleList() = default;
    ~GpuStyleList();
    GpuStyleList(const GpuStyleList&) = delete;
    GpuStyleList& operator=(const GpuStyleList&) = delete;

    void append(GPUBitmapFillStyle* style);
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    GPUBitmapFillStyle* at(size_t i) const { return m_styles[i]; }
    // Hands every style over (the caller deletes them) and empties the list.
    void takeAll(GPUBitmapFillStyle*** styles, size_t* count);

private:
    GPUBitmapFillStyle** m_styles = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class GpuShapeReplay {
public:
    // Ends the builder's shape: an open fill is closed back to its
    // sub-path's start, the finished shape (when there is one) goes to the
    // state's list with the styles of both arrays, and the arrays start
    // again empty.
    static void flushShape(GpuReplayState* state);
    // A path record into the builder: fillStyle 0 draws no fill (the caller
    // has selected a given one), lineStyle 0 no line. current is the point
    // the path starts from and, on return, the point it ended at.
    static void convertPath(const DrawingPathStore& store, IGPUShapeBuilder* builder, const Word* record,
                            int32_t fillStyle, int32_t fillFlag, int32_t lineStyle, SPOINT* current);
    // A triangles record as closed triangle paths; textured ones (with a
    // bitmap style to copy and uvt values for every vertex) each get a
    // style of their own in styles, selected by its 1-based index.
    static void convertTrianglesAsPaths(const DrawingPathStore& store, IGPUShapeBuilder* builder, const Word* record,
                                        bool textured, const GPUBitmapFillStyle* bitmapStyle, GpuStyleList* styles,
                                        int32_t fillFlag);
    // A triangles record as one shape of raw triangles (none when the
    // builder cannot make it).
    static IGPUShape* rawTriangles(const DrawingPathStore& store, IGPUShapeBuilder* builder,
                                           const Word* record, GPUBitmapFillStyle* fillStyle);
    // A copy of style mapping the triangle's corners (x, y pairs) to their
    // (u, v, t) values.
    static GPUBitmapFillStyle* perTriangleBitmapStyle(const GPUBitmapFillStyle& style, const float corners[6],
                                                      const float uvt[9]);
};

}  // namespace drawing
