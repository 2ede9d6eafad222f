// Triangle lists drawn as given: vertex records with their texture
// coordinates, 16-bit indices cut at the first bad one, expansion past the
// 16-bit range, the bitmap fill, and the key-frame test of video codecs.
#include "render/gpu/shapes/RawTrianglesShape.h"

#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/tessellation/TriangulationShapeBuilder.h"
#include "tests/support/raster/RecordingGpu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace raw_triangles_test {

// Records the fill each draw prepares and the triangles it issues.
class UvtRecorder final : public raster_test::RecordingRenderInterface {
public:
    // Keeps the fill's address, not a copy, so an entry may be followed only while its shape is
    // alive. The return value is chosen by the test to play a fill that can or cannot be prepared.
    bool prepareFill(const DrawTransform*, const void*, GPUFillStyle* fill, bool stroke, float, int32_t, int32_t,
                     const void*, bool) override
    {
        prepared.push_back(fill);
        EXPECT_FALSE(stroke);
        return prepareResult;
    }
    bool drawUVTTriangles(const float* vertices, int32_t count, const uint16_t* indices, int32_t indexCount,
                          int32_t culling) override
    {
        // Each vertex is five floats (x, y, u, v, t), hence 5 * count. The arrays are copied, so a
        // recorded draw can be examined after the shape is gone.
        drawn.push_back({std::vector<float>(vertices, vertices + 5 * count),
                         indices ? std::vector<uint16_t>(indices, indices + indexCount) : std::vector<uint16_t>{},
                         indices != nullptr, culling});
        return true;
    }
    struct Draw {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        // Tells a draw without an index array from one whose array is empty, since both leave the
        // indices vector empty.
        bool indexed;
        int32_t culling;
    };
    bool prepareResult = true;
    std::vector<GPUFillStyle*> prepared;
    std::vector<Draw> drawn;
};

struct Mesh {
    std::vector<float> xy;
    std::vector<float> uvt;
    std::vector<int32_t> indices;
};

// Puts vertex i at (i, -i), so the x of a vertex record gives the index it came from. Floats hold
// whole numbers of this size exactly, so tests may compare with equality.
Mesh gridMesh(int32_t vertexCount)
{
    Mesh m;
    for (int32_t i = 0; i < vertexCount; ++i) {
        m.xy.push_back(static_cast<float>(i));
        m.xy.push_back(static_cast<float>(-i));
    }
    return m;
}

class RawTrianglesShapeTest : public ::testing::Test {
protected:
    // Fills a TriangleListData from the mesh and hands it to create(). A stride of 0 means no
    // texture coordinates, 2 means u and v, 3 means u, v and t. The result is null when the shape
    // is refused. The record only borrows the mesh's arrays, so clearing it frees nothing here.
    std::unique_ptr<RawTrianglesShape> make(const Mesh& mesh, int uvtStride = 0, int32_t culling = 0)
    {
        TriangleListData data;
        data.vertices = mesh.xy.data();
        data.vertexCount = static_cast<int32_t>(mesh.xy.size() / 2);
        if (uvtStride) {
            data.uvtData = mesh.uvt.data();
            data.uvtHasT = uvtStride == 3 ? 1 : 0;
        }
        // An empty list leaves the index members at their defaults, which is how a mesh without
        // indices is expressed.
        if (!mesh.indices.empty()) {
            data.indices = mesh.indices.data();
            data.indexCount = static_cast<int32_t>(mesh.indices.size());
        }
        data.culling = culling;
        data.bitmapFill = &content;
        std::unique_ptr<RawTrianglesShape> shape(RawTrianglesShape::create(data));
        // The data record is reset whatever came of it.
        EXPECT_EQ(data.vertices, nullptr);
        EXPECT_EQ(data.vertexCount, 0);
        EXPECT_EQ(data.bitmapFill, nullptr);
        EXPECT_EQ(data.indices, nullptr);
        return shape;
    }

    // The fill passed to create(); the shape keeps a different object, so the tests can reuse this
    // one for many shapes.
    GPUBitmapFillStyle content;
    UvtRecorder gpu;
    DrawTransform transform{};
};

TEST_F(RawTrianglesShapeTest, IndicesStopAtTheFirstBadOne)
{
    struct Case {
        const char* name;
        int32_t vertices;
        std::vector<int32_t> indices;
        int32_t indexCount;
        int32_t vertexRecords;
        bool hasIndexArray;
        size_t draws;
    };
    // In the first row index 7 is outside 5 vertices, so the two good indices before it are
    // dropped too and one whole triangle of 3 remains. In the sixth row 69999, 5, 0, 1 are good
    // and 70000 is not, so 4 are cut to 3. Meshes of 70,000 vertices lose the index array: with
    // indices the vertices are expanded to one record for each index kept, without them all 70,000
    // stay.
    const Case cases[] = {
        {"(0,1,2,2,1,7) with 5 vertices", 5, {0, 1, 2, 2, 1, 7}, 3, 5, true, 1},
        {"first index -1", 5, {-1, 1, 2}, 0, 5, true, 0},
        {"an unfinished triangle", 4, {0, 1, 2, 3, 2}, 3, 4, true, 1},
        {"no indices", 3, {}, 0, 3, false, 1},
        {"70,000 vertices with 30 indices", 70000, {}, 0, 30, false, 1},
        {"70,000 vertices, a bad index after 4", 70000, {69999, 5, 0, 1, 70000, 2}, 0, 3, false, 1},
        {"70,000 vertices without indices", 70000, {}, 0, 70000, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = gridMesh(c.vertices);
        mesh.indices = c.indices;
        // Fills in the 30 indices the table leaves out: 69999, 68999 and so on down to 40999, all
        // inside the mesh and mostly beyond what 16 bits can hold.
        if (std::string(c.name) == "70,000 vertices with 30 indices")
            for (int32_t k = 0; k < 30; ++k)
                mesh.indices.push_back(69999 - k * 1000);
        gpu.drawn.clear();
        auto shape = make(mesh, 0, -1);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->indexCount, c.indexCount);
        EXPECT_EQ(shape->vertexCount, c.vertexRecords);
        EXPECT_EQ(shape->indices != nullptr, c.hasIndexArray);
        shape->draw(&gpu, &transform, nullptr);
        ASSERT_EQ(gpu.drawn.size(), c.draws);
        // With no draw recorded there is no first element to look at; this is the row whose first
        // index is -1, which keeps an index array but has nothing to draw.
        if (c.draws == 0)
            continue;
        EXPECT_EQ(gpu.drawn[0].culling, -1);
        EXPECT_EQ(gpu.drawn[0].indexed, c.hasIndexArray);
        // Applies only where there are too many vertices for 16-bit indices and there were indices
        // to expand.
        if (c.vertices >= RawTrianglesShape::kIndexedVertexLimit && !mesh.indices.empty()) {
            // Expanded: vertex record k is the vertex of index k.
            for (int32_t k = 0; k < c.vertexRecords; ++k)
                EXPECT_EQ(shape->vertices[5 * k], static_cast<float>(mesh.indices[static_cast<size_t>(k)])) << k;
        }
    }
}

TEST_F(RawTrianglesShapeTest, TextureCoordinatesAndTheFill)
{
    // The test itself only compares this pointer, to see that the shape's fill carries the same
    // texture; the address need not belong to a real texture.
    IGPUTextureInterface* texture = reinterpret_cast<IGPUTextureInterface*>(&content);
    content.bitmap = texture;
    content.repeat = 1;
    content.smooth = 1;
    content.translucent = 1;
    content.setMatrix(2, 0, 0, 3, 40, 50);
    Mesh mesh = gridMesh(3);
    // Nine floats serve both strides. Vertex 1 starts at element 2 with stride 2 (0.5, 0.3) and at
    // element 3 with stride 3 (0.3, 0.4, 0.25). Without a t in the data, t is 1.
    mesh.uvt = {0.1f, 0.2f, 0.5f, 0.3f, 0.4f, 0.25f, 0.5f, 0.6f, 2.0f};
    struct Case {
        int stride;
        float u1, v1, t1;
        uint8_t vertexUV;
    };
    const Case cases[] = {{0, 0, 0, 1.0f, 0}, {2, 0.5f, 0.3f, 1.0f, 1}, {3, 0.3f, 0.4f, 0.25f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stride);
        gpu.prepared.clear();
        gpu.drawn.clear();
        auto shape = make(mesh, c.stride);
        ASSERT_NE(shape, nullptr);
        // Record 1 starts at float 5; its u, v and t follow x and y at offsets 2, 3 and 4.
        EXPECT_EQ(shape->vertices[5 + 2], c.u1);
        EXPECT_EQ(shape->vertices[5 + 3], c.v1);
        EXPECT_EQ(shape->vertices[5 + 4], c.t1);
        const GPUBitmapFillStyle* fill = shape->fill;
        ASSERT_NE(fill, nullptr);
        // The shape must work on its own fill, because it sets vertexUV and may replace the
        // matrix, which would otherwise alter the caller's style.
        EXPECT_NE(fill, &content);
        EXPECT_EQ(fill->bitmap, texture);
        EXPECT_EQ(fill->repeat, 1);
        EXPECT_EQ(fill->smooth, 1);
        EXPECT_EQ(fill->translucent, 1);
        EXPECT_EQ(fill->vertexUV, c.vertexUV);
        EXPECT_EQ(fill->textureMatrixCached, 0);
        // Coordinates given per vertex are already texture coordinates, so the elements checked
        // are those of an identity 4x4 matrix. Without them the caller's matrix is kept, with 3
        // and 40 from setMatrix above.
        if (c.vertexUV) {
            EXPECT_EQ(fill->matrix4x4, 1);
            EXPECT_EQ(fill->matrix3d[0], 1.0f);
            EXPECT_EQ(fill->matrix3d[3], 0.0f);
            EXPECT_EQ(fill->matrix3d[15], 1.0f);
        } else {
            EXPECT_EQ(fill->matrix4x4, 0);
            EXPECT_EQ(fill->matrix[3], 3.0f);
            EXPECT_EQ(fill->matrix[4], 40.0f);
        }
        EXPECT_EQ(shape->fillStyleCount(), 1);
        EXPECT_EQ(shape->lineStyleCount(), 0);
        EXPECT_FALSE(shape->isEmpty());
        EXPECT_EQ(shape->draw(&gpu, &transform, nullptr), 1);
        ASSERT_EQ(gpu.prepared.size(), 1u);
        EXPECT_EQ(gpu.prepared[0], fill);
        ASSERT_EQ(gpu.drawn.size(), 1u);
        // Three vertices of five floats.
        EXPECT_EQ(gpu.drawn[0].vertices.size(), 15u);
        EXPECT_EQ(gpu.drawn[0].indexed, false);
    }
    // A fill that cannot be prepared draws nothing.
    gpu.prepareResult = false;
    gpu.drawn.clear();
    // The recorder refuses the fill, so draw() must return 0 and stop before issuing triangles.
    EXPECT_EQ(make(mesh)->draw(&gpu, &transform, nullptr), 0);
    EXPECT_TRUE(gpu.drawn.empty());
}

TEST_F(RawTrianglesShapeTest, SizesAndRefusals)
{
    Mesh mesh = gridMesh(3);
    mesh.indices = {0, 1, 2};
    auto shape = make(mesh);
    // Three vertices of five 4-byte floats are 60 bytes, and three 16-bit indices add 6.
    EXPECT_EQ(shape->byteSize(), 66);
    // The shape ignores other fills and override draws.
    auto* other = new GPUSolidFillStyle;
    EXPECT_FALSE(shape->setFillStyle(1, other));
    // The shape refused the style, so ownership stayed with the test.
    delete other;
    EXPECT_EQ(shape->drawWithFill(&gpu, &transform, nullptr, nullptr), 0);
    // No vertices, no vertex array or no bitmap fill: no shape.
    EXPECT_EQ(make(Mesh{}), nullptr);
    // Built by hand because make() always supplies a bitmap fill. A refused record is reset like
    // an accepted one.
    TriangleListData noFill;
    noFill.vertices = mesh.xy.data();
    noFill.vertexCount = 3;
    EXPECT_EQ(RawTrianglesShape::create(noFill), nullptr);
    EXPECT_EQ(noFill.vertexCount, 0);
    // Through the renderer's shape builder.
    Triangulation::TriangulationShapeBuilder builder;
    TriangleListData data;
    data.vertices = mesh.xy.data();
    data.vertexCount = 3;
    data.bitmapFill = &content;
    std::unique_ptr<IGPUShape> built(builder.buildRawTriangles(data));
    ASSERT_NE(built, nullptr);
    // The same three vertices without indices: 60 bytes.
    EXPECT_EQ(built->byteSize(), 60);
    EXPECT_EQ(data.vertices, nullptr);
}

TEST(VideoKeyFrameTest, KeyFramesByCodec)
{
    struct Case {
        const char* name;
        int32_t codec;
        std::vector<uint8_t> bytes;
        bool key;
    };
    // The H.263 rows come in pairs that differ in one byte. With c 0 the fifth byte decides: 0x1F
    // is a key frame, 0x20 is not. With c 1 the deciding 0x1F is the seventh byte, so five bytes
    // are too few. With the other c the second byte decides, 0 against 1. Data too short to tell
    // is not a key frame, while a codec that is neither of the two always counts as one.
    const Case cases[] = {
        {"VP6 bit 7 clear", kVideoCodecVP6, {0x00}, true},
        {"VP6 bit 7 set", kVideoCodecVP6, {0x80}, false},
        {"VP6 empty", kVideoCodecVP6, {}, false},
        {"H.263 too short", kVideoCodecSorenson, {0, 0, 0, 0}, false},
        {"H.263 c 0 key", kVideoCodecSorenson, {0, 0, 0, 0x00, 0x1F}, true},
        {"H.263 c 0 inter", kVideoCodecSorenson, {0, 0, 0, 0x00, 0x20}, false},
        {"H.263 c 1 key", kVideoCodecSorenson, {0, 9, 9, 0x20, 9, 0, 0x1F}, true},
        {"H.263 c 1 cut short", kVideoCodecSorenson, {0, 0, 0, 0x20, 0}, false},
        {"H.263 other c", kVideoCodecSorenson, {0, 0, 0x10, 0x40, 9}, true},
        {"H.263 other c inter", kVideoCodecSorenson, {0, 1, 0x10, 0x40, 9}, false},
        {"another codec", 7, {0xFF}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty row data() may be null, so the length of 0 has to be enough to answer.
        EXPECT_EQ(isVideoKeyFrame(c.codec, c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.key);
    }
}

}  // namespace raw_triangles_test
