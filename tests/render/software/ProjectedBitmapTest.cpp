// Projected bitmaps: the projective fetch (point, smoothed, clamped and
// wrapping forms), the span operations of kind 6, and the drawing of a
// projected surface in software and on the GPU.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/BitmapFill.h"
#include "render/software/DrawTransform.h"
#include "render/software/PixelReaders.h"
#include "render/software/ProjectedBitmap.h"
#include "render/software/ProjectedBounds.h"
#include "render/software/RasterPaint.h"
#include "render/software/SBitmapCore.h"
#include "render/software/Surface3D.h"
#include "render/software/TargetFormats.h"
#include "render/software/Viewport3D.h"
#include "tests/support/raster/RasterTest.h"
#include "tests/support/raster/RecordingGpu.h"

namespace raster_test {
namespace {

// Red carries the column, green the row.
uint32_t columnAndRow(int32_t x, int32_t y)
{
    return 0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8;
}

std::vector<uint32_t> pixelsOf(int32_t width, int32_t height)
{
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            words.push_back(columnAndRow(x, y));
    }
    return words;
}

// A state whose u / w and v / w are the given 16.16 values everywhere.
ProjectiveFetchState constantState(float u, float v, uint32_t rangeU, uint32_t rangeV)
{
    return ProjectiveFetchState{u, v, 1.0f, 0.0f, 0.0f, 0.0f, rangeU, rangeV, {0, 0}};
}

TEST(ProjectiveFetch, PointSamplesRoundToTheNearestTexel)
{
    const std::vector<uint32_t> words = pixelsOf(4, 4);
    const auto* pixels = reinterpret_cast<const uint8_t*>(words.data());
    RPixel out;
    // (U + 0x7FFF) >> 16: 1.49 texels and 1.5 read texel 1, 1.51 texel 2.
    ProjectiveFetchState state = constantState(1.49f * 65536, 0.0f, 3 * 65536 - 1, 3 * 65536 - 1);
    projectiveFetch32(&state, pixels, 16, 4, 4, 1, &out, false, false);
    EXPECT_EQ(out.r, 1);
    state = constantState(1.5f * 65536, 0.0f, 3 * 65536 - 1, 3 * 65536 - 1);
    projectiveFetch32(&state, pixels, 16, 4, 4, 1, &out, false, false);
    EXPECT_EQ(out.r, 1);
    state = constantState(1.51f * 65536, 2.6f * 65536, 3 * 65536 - 1, 3 * 65536 - 1);
    projectiveFetch32(&state, pixels, 16, 4, 4, 1, &out, false, false);
    EXPECT_EQ(out.r, 2);
    EXPECT_EQ(out.g, 3);
    // Clamped: beyond the texture the last texel, before it the first.
    state = constantState(-5.0f * 65536, 9.0f * 65536, 3 * 65536 - 1, 3 * 65536 - 1);
    projectiveFetch32(&state, pixels, 16, 4, 4, 1, &out, false, false);
    EXPECT_EQ(out.r, 0);
    EXPECT_EQ(out.g, 3);
    // The state steps by its steps.
    state = ProjectiveFetchState{0.0f, 0.0f, 1.0f, 65536.0f, 0.0f, 0.0f, 3 * 65536 - 1, 0, {0, 0}};
    RPixel row[4];
    projectiveFetch32(&state, pixels, 16, 4, 4, 4, row, false, false);
    EXPECT_EQ(row[3].r, 3);
}

TEST(ProjectiveFetch, SmoothingAtTheLimitReadsTheLastColumnAndNothingPast)
{
    // 640 texels wide: the u limit 639 x 65536 - 1 rounds to column 639
    // whole (to the nearest 1/256 texel), so column 640 is never read.
    std::vector<uint32_t> words(640);
    for (int32_t x = 0; x < 640; ++x)
        words[x] = 0xFF000000u | static_cast<uint32_t>(x & 0xFF);
    const auto* pixels = reinterpret_cast<const uint8_t*>(words.data());
    RPixel out;
    ProjectiveFetchState state = constantState(1.0e9f, 0.0f, 639u * 65536 - 1, 0);
    projectiveFetch32(&state, pixels, 640 * 4, 640, 1, 1, &out, true, false);
    EXPECT_EQ(out.b, 639u & 0xFF);
    EXPECT_EQ(out.a, 255);
    // Positions (16.16) and what they read: a hair short of a texel is that
    // texel; half-way between takes both; short of 1/512 rounds down.
    const struct {
        float u;
        uint32_t blue;
    } rows[] = {
        {100.0f * 65536 - 1, 100},
        {100.0f * 65536 + 0x7F, 100},
        {100.0f * 65536 + 0x80, (256 * ((256 - 1) * 100 + 1 * 101)) >> 16},
        {100.5f * 65536, (256 * ((256 - 128) * 100 + 128 * 101)) >> 16},
        {101.0f * 65536 - 0x81, (256 * ((256 - 255) * 100 + 255 * 101)) >> 16},
    };
    for (const auto& row : rows) {
        state = constantState(row.u, 0.0f, 639u * 65536 - 1, 0);
        projectiveFetch32(&state, pixels, 640 * 4, 640, 1, 1, &out, true, false);
        EXPECT_EQ(out.b, row.blue) << row.u;
    }
}

TEST(ProjectiveFetch, SixteenBitTexelsIgnoreSmoothing)
{
    const uint16_t texels[2] = {0x7C00, 0x001F};
    RPixel out;
    ProjectiveFetchState state = constantState(0.6f * 65536, 0.0f, 65535, 0);
    projectiveFetch16(&state, reinterpret_cast<const uint8_t*>(texels), 4, 2, 1, 1, &out, true, false);
    EXPECT_EQ(out, (RPixel{255, 0, 0, 255}));
}

class SoftwareSurface final : public Surface3DObject {
public:
    SoftwareSurface(int32_t width, int32_t height, int32_t format) : canvas(width, height, format) {}
    IGPURenderInterface* renderInterface() override { return gpu; }
    Canvas* canvas2D() override { return &canvas; }
    Canvas* canvas3D() override { return with3D ? &canvas3 : nullptr; }
    IGPUTextureInterface* texture2D(IGPURenderInterface*) override { return &texture2; }
    IGPUTextureInterface* texture3D() override { return &texture3; }

    MemoryCanvas canvas;
    MemoryCanvas canvas3{4, 4, 7};
    bool with3D = false;
    IGPURenderInterface* gpu = nullptr;
    NamedTexture texture2{"2D"};
    NamedTexture texture3{"3D"};
};

class ProjectedBitmapTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        matrix3DSetDiagonal(&viewport.projectionToStage, 1.0f);
        viewport.focalLength = viewport.focalX = viewport.focalY = 100.0f;
        viewport.antialias = 1.0f;
        // Twips to pixels, on the plane z = 100 (where a ray (x, y, 1)
        // scaled by the focal length lands on pixel (x, y)).
        matrix3DSetDiagonal(&record.worldTransform3D, 0.05f);
        record.worldTransform3D.m[15] = 1.0f;
        record.worldTransform3D.m[matrix3DIndex(2, 3)] = 100.0f;
    }
    void TearDown() override
    {
        record.quadColor.freeCache();
        record.quadColor.freeKindData();
        surface.reset();
        RasterTest::TearDown();
    }

    // The surface's canvas filled with the column-and-row pattern, and the
    // record set up for an 8 x 8 pixel rectangle.
    void prepare(int32_t format)
    {
        surface = std::make_unique<SoftwareSurface>(8, 8, format);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x)
                surface->canvas.setPixel32(x, y, columnAndRow(x, y));
        }
        record.owner = surface.get();
        const SRECT rect{0, 160, 0, 160};
        SRECT out{};
        ASSERT_TRUE(Viewport3D::projectRectBounds(&record, &viewport, &rect, &out, true));
        EXPECT_EQ(out, (SRECT{0, 8, 0, 8}));
    }

    Viewport3D viewport;
    Surface3D record;
    std::unique_ptr<SoftwareSurface> surface;
};

TEST_F(ProjectedBitmapTest, ASurfaceIsDrawnOverItsProjectedPolygon)
{
    prepare(kPixelFormatArgb32);
    MemoryCanvas* target = attachCanvas(16, 12, kPixelFormatArgb32, 1);
    DrawTransform state;
    rasterFillBackground(&r, SRGB{0xFF000080});
    EXPECT_EQ(rasterDrawProjectedBitmap(&record, &r, &state, nullptr), 1);
    EXPECT_EQ(record.quadColor.kind, kColorProjectedBitmap);
    EXPECT_EQ(record.quadColor.blendMode, kColorOpaque);
    EXPECT_EQ(record.quadColor.paintSpan, &projectedBitmapPaintSpan);
    EXPECT_TRUE(surface->locked2D);
    rasterFinishPass(&r);
    // The polygon covers pixels 0..7 of rows 0..7; the first and last
    // columns and rows show the texture's first and (nearly) last texels.
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t p = target->pixel32(x, y);
            if (x >= 8 || y >= 8) {
                EXPECT_EQ(p, 0xFF000080u) << x << "," << y;
                continue;
            }
            const int32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF;
            EXPECT_LE(std::abs(red - (7 * x + 4) / 8), 1) << x << "," << y;
            EXPECT_LE(std::abs(green - (7 * y + 4) / 8), 1) << x << "," << y;
        }
    }
    EXPECT_EQ(target->pixel32(0, 0), 0xFF000000u);
    // A 32-bit canvas that keeps alpha composites.
    prepare(kPixelFormatArgb32KeepAlpha);
    rasterDrawProjectedBitmap(&record, &r, &state, nullptr);
    EXPECT_EQ(record.quadColor.blendMode, kColorNormalAlpha);
    EXPECT_EQ(record.quadColor.compositeSpan, &projectedBitmapCompositeSpan);
    rasterFinishPass(&r);
}

TEST_F(ProjectedBitmapTest, ABitmapOneTexelWideTakesTheWrappingForm)
{
    prepare(kPixelFormatArgb32);
    attachCanvas(16, 12, kPixelFormatArgb32, 1);
    DrawTransform state;
    rasterDrawProjectedBitmap(&record, &r, &state, nullptr);
    auto* projected = static_cast<ProjectedBitmapRecord*>(record.quadColor.record);
    // u / w = 0, v / w = 2 texels everywhere.
    PerspectiveMapping& m = projected->mapping;
    m = PerspectiveMapping{{0, 0, 0, 0}, {0, 0, 2.0f * 65536, 0}, {0, 0, 1, 0}, 0, 7u * 65536 - 1, 0, 0};
    r.pixelRow = 0;
    RPixel out;
    // The clamped form (u range beyond 0x7FFE) reads row 2.
    m.uLimit = 7u * 65536 - 1;
    projectedBitmapFetchSpan(&record.quadColor, 3, 4, &out);
    EXPECT_EQ(out.g, 2);
    // With a u range of 0 (a bitmap one texel wide) only the fraction of
    // v counts: row 0.
    m.uLimit = 0;
    projectedBitmapFetchSpan(&record.quadColor, 3, 4, &out);
    EXPECT_EQ(out.g, 0);
    EXPECT_EQ(out.r, 0);
    // Smoothing there reads the edge texel where it reaches past the
    // texture, never beyond it.
    projected->sampling |= kSamplingSmooth;
    m.v[2] = 0.999f * 65536;
    projectedBitmapFetchSpan(&record.quadColor, 0, 1, &out);
    EXPECT_EQ(out.a, 255);
}

TEST_F(ProjectedBitmapTest, TheGpuDrawsATexturedPolygon)
{
    prepare(kPixelFormatArgb32);
    RecordingRenderInterface gpu;
    surface->gpu = &gpu;
    record.mapping.offsetX = 0.5f;
    record.mapping.offsetY = 0.25f;
    attachCanvas(16, 12, kPixelFormatArgb32, 2);
    DrawTransform state;
    state.colorTransform = ColorTransform{kColorTransformHasMultipliers, 128, 0, 256, 0, 256, 0, 256, 0};
    gpu.polygonResult = 7;
    EXPECT_EQ(rasterDrawProjectedBitmap(&record, &r, &state, nullptr), 7);
    ASSERT_EQ(gpu.polygons.size(), 1u);
    const auto& polygon = gpu.polygons[0];
    EXPECT_EQ(polygon.texture, &surface->texture2);
    EXPECT_EQ(polygon.transform.colorTransform, state.colorTransform);
    EXPECT_EQ(polygon.vertices.size(), 4u * record.pointCount);
    const PerspectiveMapping& m = record.mapping;
    EXPECT_FLOAT_EQ(polygon.matrix[0], m.u[0]);
    EXPECT_FLOAT_EQ(polygon.matrix[2], m.u[2] + (m.u[0] * 1.0f + m.u[1] * 0.5f));
    EXPECT_FLOAT_EQ(polygon.matrix[8], m.w[2] + (m.w[0] * 1.0f + m.w[1] * 0.5f));
    EXPECT_EQ(r.edgesAdded, 0);
    // With a 3D canvas its texture is drawn without the colour transform.
    surface->with3D = true;
    rasterDrawProjectedBitmap(&record, &r, &state, nullptr);
    EXPECT_EQ(gpu.polygons[1].texture, &surface->texture3);
    EXPECT_EQ(gpu.polygons[1].transform.colorTransform, kIdentityColorTransform);
}

TEST_F(ProjectedBitmapTest, EvaluatingAPixelMatchesTheSpan)
{
    prepare(kPixelFormatArgb32);
    attachCanvas(16, 12, kPixelFormatArgb32, 1);
    DrawTransform state;
    rasterDrawProjectedBitmap(&record, &r, &state, nullptr);
    r.pixelRow = 5;
    RPixel span[8];
    projectedBitmapFetchSpan(&record.quadColor, 0, 8, span);
    for (int32_t x = 0; x < 8; ++x) {
        projectedBitmapEvaluatePixel(&record.quadColor, x);
        EXPECT_EQ(record.quadColor.rgba, span[x]) << x;
    }
}

}  // namespace
}  // namespace raster_test
