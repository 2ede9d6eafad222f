// Recording stand-ins for the GPU renderer's drawing side: a render
// interface that records textured polygons and text batches, a glyph image
// cache with a fixed number of regions, a shape builder that records its
// steps and makes recording shapes, and the display list's lock. Texture
// operations do nothing here; the bitmap tests' fake overrides them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/DisplayListLock.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/interface/GlyphImageCache.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/software/DrawTransform.h"

namespace raster_test {

// A texture that only has a name.
class NamedTexture final : public IGPUTextureInterface {
public:
    explicit NamedTexture(std::string name) : name(std::move(name)) {}
    bool bindTexture(IGPURenderInterface*, int32_t, int32_t) override { return true; }
    void unbindTexture(IGPURenderInterface*, int32_t) override {}
    void discardTexture(IGPURenderInterface*, bool) override {}
    int32_t width() const override { return 0; }
    int32_t height() const override { return 0; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }

    std::string name;
};

// Regions of one row in a texture; allocation fails once capacity regions
// are held. makeRoom empties the cache unless refused.
class RecordingGlyphCache final : public GlyphImageCache {
public:
    explicit RecordingGlyphCache(int32_t capacity) : capacity(capacity) {}

    GlyphCell* findGlyph(const RGlyphImage* image) override;
    GlyphCell* allocateSlot(int32_t width, int32_t height) override;
    void storeGlyph(GlyphCell* cell, RGlyphImage* image) override;
    void cellPosition(const GlyphCell* cell, int32_t* u, int32_t* v) override
    {
        *u = m_x.at(cell);
        *v = 0;
    }
    void cellSize(const GlyphCell* cell, int32_t* width, int32_t* height) override
    {
        *width = cell->width;
        *height = cell->height;
    }
    bool makeRoom(int32_t width, int32_t height) override;
    IGPUTextureInterface* currentTexture() override { return &atlas; }

    int32_t capacity;
    bool refuseRoom = false;
    int32_t makeRoomCalls = 0;
    int32_t uploads = 0;
    NamedTexture atlas{"glyph atlas"};

private:
    std::vector<std::unique_ptr<GlyphCell>> m_regions;
    std::map<const RGlyphImage*, GlyphCell*> m_byImage;
    std::map<const GlyphCell*, int32_t> m_x;
    int32_t m_nextX = 0;
};

class RecordingLock final : public DisplayListLock {
public:
    void enter() override { ++enters; }
    void leave() override { ++leaves; }
    void unwind() override { ++unwinds; }
    int32_t enters = 0;
    int32_t leaves = 0;
    int32_t unwinds = 0;
};

class RecordingShape final : public IGPUShape {
public:
    ~RecordingShape() override
    {
        for (GPUFillStyle* style : fills)
            delete style;
        for (GPUStrokeStyle* style : lines)
            delete style;
    }
    // Records the transform, whether a scale-9 record came and the colour
    // of fill 1 (0 when none or not solid).
    int32_t draw(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                 const Scale9Record* scale9) override
    {
        return record(renderInterface, transform, scale9, fills.size() > 1 ? fills[1] : nullptr);
    }
    // The same with the override fill's colour.
    int32_t drawWithFill(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                         const Scale9Record* scale9, GPUFillStyle* fill) override
    {
        return record(renderInterface, transform, scale9, fill);
    }
    int32_t fillStyleCount() const override { return static_cast<int32_t>(fills.size()); }
    int32_t lineStyleCount() const override { return static_cast<int32_t>(lines.size()); }
    // Styles are owned; an index up to the count is taken (the count
    // appends, index 0 first becomes an empty entry).
    bool setFillStyle(int32_t index, GPUFillStyle* style) override { return store(fills, index, style); }
    bool setLineStyle(int32_t index, GPUStrokeStyle* style) override { return store(lines, index, style); }
    int64_t byteSize() const override { return bytes; }
    // What byteSize answers; tests of byte-bounded caches set it.
    int64_t bytes = 0;
    struct Draw {
        MATRIX matrix;
        ColorTransform colorTransform;
        bool scale9;
        uint32_t colour;
    };
    std::vector<Draw> draws;
    std::vector<GPUFillStyle*> fills;
    std::vector<GPUStrokeStyle*> lines;

private:
    int32_t record(IGPURenderInterface*, const DrawTransform* transform, const Scale9Record* scale9,
                   GPUFillStyle* fill)
    {
        const auto* solid = fill && fill->type == GPUFillStyle::kSolid ? static_cast<GPUSolidFillStyle*>(fill) : nullptr;
        draws.push_back({transform->matrix, transform->colorTransform, scale9 != nullptr, solid ? solid->color() : 0});
        return 1;
    }
    template <typename T>
    static bool store(std::vector<T*>& table, int32_t index, T* style)
    {
        if (table.empty() && index == 1)
            table.push_back(nullptr);
        if (index < 0 || static_cast<size_t>(index) > table.size())
            return false;
        if (static_cast<size_t>(index) == table.size())
            table.push_back(style);
        else
            table[static_cast<size_t>(index)] = style;
        return true;
    }
};

// A shape list that records each draw as one line in its log: "draw list
// <n> <transform>", through its one shape; the list then marks itself
// recently used.
class RecordingShapeList final : public GPUShapeList {
public:
    RecordingShapeList(int32_t number, std::vector<std::string>* log);
    int32_t number;
};

// The same for morph lists: "draw morph list <n> <transform> ratio <r>".
class RecordingMorphShapeList final : public GPUMorphShapeList {
public:
    RecordingMorphShapeList(int32_t number, std::vector<std::string>* log);
    int32_t number;
};

// A transform as text: "m a b c d tx ty cx aMul aAdd".
std::string describeTransform(const DrawTransform& transform);

class RecordingShapeBuilder final : public IGPUShapeBuilder {
public:
    void begin(int32_t fills, int32_t lines) override
    {
        steps.push_back("begin " + std::to_string(fills) + " " + std::to_string(lines));
    }
    void moveTo(int32_t x, int32_t y) override { steps.push_back("move " + point(x, y)); }
    void lineTo(int32_t x, int32_t y) override { steps.push_back("line " + point(x, y)); }
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override
    {
        steps.push_back("curve " + point(cx, cy) + " " + point(x, y));
    }
    void setFillStyle0(int32_t style, int32_t flag) override
    {
        steps.push_back("fill0 " + std::to_string(style) + " " + std::to_string(flag));
    }
    void setFillStyle1(int32_t style, int32_t flag) override
    {
        steps.push_back("fill1 " + std::to_string(style) + " " + std::to_string(flag));
    }
    void setLineStyle(int32_t style) override { steps.push_back("linestyle " + std::to_string(style)); }
    void setMergeFills(bool on) override { steps.push_back(std::string("merge ") + (on ? "1" : "0")); }
    void setMergedFillRule(bool override, int32_t evenOdd) override
    {
        steps.push_back(std::string("merged rule ") + (override ? "1 " : "0 ") + std::to_string(evenOdd));
    }
    void setTransient(bool on) override { steps.push_back(std::string("transient ") + (on ? "1" : "0")); }
    // A new shape (the caller owns it), or none when failing.
    IGPUShape* finish() override;
    // Records "raw <vertex count> <index count> stride <uvt values per
    // vertex, 0 without> cull <culling>" with the vertex coordinates and
    // indices, resets the data and makes a shape (none when failing).
    IGPUShape* buildRawTriangles(TriangleListData& data) override;
    // Records "build list <n> <variant> <large>" (or "build list failed")
    // and makes a recording list numbered from listsBuilt, or none when
    // failing.
    GPUShapeList* buildShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates) override;

    bool failing = false;
    int32_t listsBuilt = 0;
    // The byte size each list reports to the GPU cache.
    int64_t listBytes = 1024;
    // Where list building and list draws are recorded (steps by default).
    std::vector<std::string>* log = &steps;
    int32_t finished = 0;
    std::vector<std::string> steps;

private:
    static std::string point(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
};

// A morph shape builder that records its steps like the shape builder and
// makes recording morph lists.
class RecordingMorphShapeBuilder final : public IGPUMorphShapeBuilder {
public:
    void begin(int32_t fills, int32_t lines) override
    {
        steps.push_back("begin " + std::to_string(fills) + " " + std::to_string(lines));
    }
    IGPUMorphShape* finish() override;
    void setFillStyle0(int32_t index) override { steps.push_back("fill0 " + std::to_string(index)); }
    void setFillStyle1(int32_t index) override { steps.push_back("fill1 " + std::to_string(index)); }
    void setLineStyle(int32_t index) override { steps.push_back("linestyle " + std::to_string(index)); }
    void moveTo(const SPOINT& s, const SPOINT& e) override { steps.push_back("move " + pair(s, e)); }
    void lineTo(const SPOINT& s, const SPOINT& e) override { steps.push_back("line " + pair(s, e)); }
    void curveTo(const GPUMorphCurve& s, const GPUMorphCurve& e) override
    {
        steps.push_back("curve " + pair({s.controlX, s.controlY}, {e.controlX, e.controlY}) + " " +
                        pair({s.anchorX, s.anchorY}, {e.anchorX, e.anchorY}));
    }
    // Records "build list <n> <variant> <large>" (or "build list failed")
    // and makes a recording morph list, or none when failing.
    GPUMorphShapeList* buildMorphShapeList(ShapeParser* parser, bool variantFlag, bool largeCoordinates) override;

    bool failing = false;
    int32_t listsBuilt = 0;
    int64_t listBytes = 1024;
    std::vector<std::string>* log = &steps;
    std::vector<std::string> steps;

private:
    static std::string pair(const SPOINT& s, const SPOINT& e)
    {
        return std::to_string(s.x) + "," + std::to_string(s.y) + ">" + std::to_string(e.x) + "," +
               std::to_string(e.y);
    }
};

class RecordingRenderInterface : public IGPURenderInterface {
public:
    // Both builders record into calls.
    RecordingRenderInterface()
    {
        builder.log = &calls;
        morphBuilder.log = &calls;
    }
    IGPUTextureRepInterface* createTextureRep(IGPUTextureInterface*) override { return nullptr; }
    void registerResource(IGPUTextureInterface*) override {}
    void unregisterResource(IGPUTextureInterface*) override {}
    uint32_t formatSwapsRedBlue(int32_t) override { return 0; }
    RasterPlayerServices* corePlayer() override { return player; }

    int32_t drawTexturedPolygon(IGPUTextureInterface* texture, const DrawTransform* transform, int32_t count,
                                const float* vertices, const float matrix[9]) override;
    GlyphImageCache* glyphCache(const RDensityInfo*) override { return glyphImages; }
    int32_t currentAntialiasFactor() override { return antialias; }
    DisplayListLock* currentDisplayListLock() override { return &lock; }
    void setTextBatchState(const MATRIX* matrix, IGPUTextureInterface* texture) override
    {
        batchMatrix = *matrix;
        batchTexture = texture;
    }
    void drawTextBatch(const float* positions, const float* textureCoordinates, const uint32_t* colours,
                       int32_t vertexCount, const uint16_t* indices, int32_t indexCount) override;
    IGPUShapeBuilder* shapeBuilder() override { return &builder; }
    IGPUMorphShapeBuilder* morphShapeBuilder() override { return &morphBuilder; }
    bool isDrawingMask() override { return recordingMask; }
    GPUCache* gpuCache() override { return &cache; }
    void prepareShapeRelease() override { calls.push_back("prepare shape release"); }

    struct Polygon {
        IGPUTextureInterface* texture;
        DrawTransform transform;
        std::vector<float> vertices;
        float matrix[9];
    };
    struct Batch {
        MATRIX matrix;
        IGPUTextureInterface* texture;
        std::vector<float> positions;
        std::vector<float> textureCoordinates;
        std::vector<uint32_t> colours;
        int32_t vertexCount;
        std::vector<uint16_t> indices;
    };

    RasterPlayerServices* player = nullptr;
    int32_t polygonResult = 1;
    std::vector<Polygon> polygons;
    GlyphImageCache* glyphImages = nullptr;
    int32_t antialias = 2;
    RecordingLock lock;
    RecordingShapeBuilder builder;
    RecordingMorphShapeBuilder morphBuilder;
    bool recordingMask = false;
    GPUCache cache;
    // Shape-list builds and draws, one line each.
    std::vector<std::string> calls;
    MATRIX batchMatrix{};
    IGPUTextureInterface* batchTexture = nullptr;
    std::vector<Batch> batches;
};

}  // namespace raster_test
