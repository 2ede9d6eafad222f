// 100 sprites of 256 x 256 pixels (checkerboards), each turned about Y and
// pushed into depth, on a 960 x 640 memory canvas: the whole frame drawn
// with every sprite's kept flat image projected by the software rasteriser,
// against pixman's projective transform (a 3 x 3 pixman_transform, bilinear,
// OVER) of the same images onto the same quadrilaterals in the same run.
#include <benchmark/benchmark.h>

#include "bench/surfaces/SpriteScene.h"
#include "tests/player/display/ProjectiveMaps.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/Surface3D.h"

#ifdef ZINTH_BENCH_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds a scene of 100 tilted checkerboard sprites and times whole frames of it, then times
// pixman placing the same pictures on the same spots. The scene draws one frame while it is
// constructed, so the flat images and projected corners exist before a benchmark reads them. The
// first benchmark compares the surfaces' counters before and after its loop to prove that images
// were projected and not redrawn. The second uses the scene only as a source of pixels and
// corners, from which it derives one transform per image.
constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 640;
constexpr int kSprites = 100;
constexpr int kCells = 8;
constexpr int kCellSide = 32;

// A test fixture used without a test runner: the constructor and destructor call SetUp and
// TearDown themselves, and the empty TestBody only makes the class concrete.
class ProjectedScene final : public RenderTest {
public:
    ProjectedScene()
    {
        SetUp();
        attach(kWidth, kHeight, 1);
        SObject* top = parentIn(10);
        // The stage is measured in twentieths of a pixel, so 960 x 640 becomes 19200 x 12800; the
        // translations below use the same factor of 20.
        movies.back()->m_frameRect = SRECT{0, kWidth * 20, 0, kHeight * 20};
        for (int i = 0; i < kSprites; ++i) {
            SObject* board = sprite(top, i + 1);
            int depth = 0;
            // The depth runs on through both loops, giving the 64 cells depths 1 to 64. Adding i
            // to the parity swaps the pattern between neighbouring sprites. The shift binds before
            // the OR, so sprite 1 gets 0x9E3779B1 >> 8 with full alpha, 0xFF9E3779.
            for (int y = 0; y < kCells; ++y)
                for (int x = 0; x < kCells; ++x)
                    rectangle(board, ++depth, x * kCellSide, y * kCellSide, kCellSide, kCellSide,
                              (x + y + i) % 2 ? 0xFFFFFFFFu : 0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8);
            Surface3D* s3 = coreplayer::Surface::enable3D(board);
            // Angles run from 20 to 69 degrees: sprite 8 gets 20 + 56 % 50 = 26.
            const double a = (20.0 + (i * 7) % 50) * 3.14159265358979323846 / 180.0;
            Matrix3DData& m = s3->transform3D;
            // The diagonal goes first because the turn about Y then overwrites two of its entries;
            // the rest keep their 1.
            matrix3DSetDiagonal(&m, 1.0f);
            m.m[0] = static_cast<float>(std::cos(a));
            m.m[2] = static_cast<float>(-std::sin(a));
            m.m[8] = static_cast<float>(std::sin(a));
            m.m[10] = static_cast<float>(std::cos(a));
            // Ten sprites to a row, with depth cycling through seven steps. Sprite 23 lands at x
            // 230, y 40 and depth 220 pixels, stored as 4600, 800 and 4400.
            m.m[12] = static_cast<float>(((i % 10) * 90 - 40) * 20);
            m.m[13] = static_cast<float>(((i / 10) * 60 - 80) * 20);
            m.m[14] = static_cast<float>((100 + (i % 7) * 60) * 20);
            boards.push_back(board);
        }
        frame();
    }
    ~ProjectedScene() override { TearDown(); }
    void TestBody() override {}

    void frame()
    {
        // Nothing in the scene moves between frames, so the whole stage is marked as changed to
        // make updateScreen draw it again.
        list->invalidateAll();
        list->updateScreen();
    }
    coreplayer::Surface* surfaceOf(int i) { return boards[i]->ext().cachedSurface; }
    uint32_t projectedDraws()
    {
        uint32_t n = 0;
        for (int i = 0; i < kSprites; ++i)
            n += surfaceOf(i)->projectedDraws;
        return n;
    }
    uint32_t imageDraws()
    {
        uint32_t n = 0;
        for (int i = 0; i < kSprites; ++i)
            n += surfaceOf(i)->drawCount;
        return n;
    }

    std::vector<SObject*> boards;
};

void BM_Projected3D(benchmark::State& state)
{
    ProjectedScene scene;
    // Both counts are read after the constructor's first frame, so the work of that frame stays
    // out of the differences.
    const uint32_t drawn = scene.projectedDraws();
    const uint32_t images = scene.imageDraws();
    for (auto _ : state)
        scene.frame();
    const uint32_t quads = scene.projectedDraws() - drawn;
    // One projection per sprite and frame is expected: 50 iterations must add exactly 5000.
    if (quads != static_cast<uint32_t>(kSprites) * state.iterations())
        state.SkipWithError("not every sprite was projected each frame");
    if (scene.imageDraws() != images)
        state.SkipWithError("a flat image was drawn again");
    state.SetLabel("100 projected 256 x 256 images, whole 960 x 640 frame");
}
BENCHMARK(BM_Projected3D)->Unit(benchmark::kMicrosecond);

#ifdef ZINTH_BENCH_HAVE_PIXMAN
using projective::M3;
using projective::inverse;

// The projective map of the unit square onto a quadrilateral (p0 at (0, 0),
// p1 at (1, 0), p2 at (1, 1), p3 at (0, 1)).
M3 squareToQuad(const std::array<std::array<double, 2>, 4>& p)
{
    // The sums sx and sy are zero for a parallelogram, which makes g and h zero and the map
    // affine. For corners (0, 0), (4, 0), (3, 2), (1, 2), sx is -2 and det is -4, giving g = 0 and
    // h = 1; (1, 1) then maps to (6 / 2, 4 / 2) = (3, 2).
    const double sx = p[0][0] - p[1][0] + p[2][0] - p[3][0];
    const double sy = p[0][1] - p[1][1] + p[2][1] - p[3][1];
    const double dx1 = p[1][0] - p[2][0], dx2 = p[3][0] - p[2][0];
    const double dy1 = p[1][1] - p[2][1], dy2 = p[3][1] - p[2][1];
    // Zero when p1, p2 and p3 lie on one line, so the corners must span a real area.
    const double det = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / det;
    const double h = (dx1 * sy - sx * dy1) / det;
    return {p[1][0] - p[0][0] + g * p[1][0], p[3][0] - p[0][0] + h * p[3][0], p[0][0],
            p[1][1] - p[0][1] + g * p[1][1], p[3][1] - p[0][1] + h * p[3][1], p[0][1], g, h, 1};
}

// The same images onto the same quadrilaterals (the projected corners the
// scene's records hold), each frame cleared first.
void BM_PixmanProjective(benchmark::State& state)
{
    ProjectedScene scene;
    struct Image {
        std::vector<uint32_t> pixels;
        pixman_image_t* image = nullptr;
        // The quadrilateral's bounds on the frame: only they are composited.
        SRECT area{};
    };
    // Sized once and never grown: pixman keeps using each pixel vector's memory, so those vectors
    // must stay put until their images are released.
    std::vector<Image> images(kSprites);
    for (int i = 0; i < kSprites; ++i) {
        coreplayer::Surface* s = scene.surfaceOf(i);
        Canvas* shown = s->shownImage();
        const int32_t w = s->shownWidth();
        const int32_t h = s->shownHeight();
        images[i].pixels.resize(static_cast<size_t>(w) * h);
        // Copied row by row because the canvas's row stride may differ from the packed w * 4 bytes
        // given to pixman.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&images[i].pixels[static_cast<size_t>(y) * w],
                        shown->pixels() + static_cast<intptr_t>(y) * shown->rowBytes(), static_cast<size_t>(w) * 4);
        images[i].image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, images[i].pixels.data(), w * 4);
        // The record's corners: bottom-left, bottom-right, top-right,
        // top-left (pixels at one unit a pixel).
        const Surface3D* s3 = s->surface3D;
        // Clipping a sprite that lies wholly off the frame leaves an empty or inverted rectangle,
        // which the draw loop tests for.
        images[i].area = SRECT{std::max(s3->projectedBounds.xmin, 0), std::min(s3->projectedBounds.xmax, kWidth),
                               std::max(s3->projectedBounds.ymin, 0), std::min(s3->projectedBounds.ymax, kHeight)};
        // The record's order is reversed so that p0 is the top-left corner and p2 the
        // bottom-right, matching the unit square with y pointing down.
        const std::array<std::array<double, 2>, 4> quad{{{s3->points[3].x, s3->points[3].y},
                                                         {s3->points[2].x, s3->points[2].y},
                                                         {s3->points[1].x, s3->points[1].y},
                                                         {s3->points[0].x, s3->points[0].y}}};
        M3 toStage = squareToQuad(quad);
        // Image pixels to the unit square first.
        for (int r = 0; r < 3; ++r) {
            // Dividing the first two columns scales the input: in an image 256 wide, x = 128
            // enters the map as 0.5.
            toStage[r * 3 + 0] /= w;
            toStage[r * 3 + 1] /= h;
        }
        // Pixman looks up a source position for each destination pixel, so it needs the map from
        // stage to image.
        const M3 back = inverse(toStage);
        double largest = 0;
        for (const double v : back)
            largest = std::max(largest, std::fabs(v));
        pixman_transform t;
        // A common factor does not change a projective map. Scaling the largest entry to 16000
        // stays within 16.16 fixed point and keeps digits in the small perspective terms: beside a
        // largest entry of 256, 0.0001 becomes 409 fixed-point steps instead of 6.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                t.matrix[r][c] = pixman_double_to_fixed(back[r * 3 + c] * 16000.0 / largest);
        pixman_image_set_transform(images[i].image, &t);
        pixman_image_set_filter(images[i].image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4);
    for (auto _ : state) {
        // This stride counts 32-bit words, while the one given to pixman_image_create_bits counts
        // bytes.
        pixman_fill(frame.data(), kWidth, 32, 0, 0, kWidth, kHeight, 0xFFFFFFFFu);
        for (Image& image : images) {
            const SRECT& a = image.area;
            // The source origin equals the destination origin because the transform expects stage
            // coordinates. Pixels of the rectangle outside the quadrilateral sample transparent
            // and leave the frame as it was.
            if (a.xmax > a.xmin && a.ymax > a.ymin)
                pixman_image_composite32(PIXMAN_OP_OVER, image.image, nullptr, dst, a.xmin, a.ymin, 0, 0, a.xmin,
                                         a.ymin, a.xmax - a.xmin, a.ymax - a.ymin);
        }
        benchmark::DoNotOptimize(frame.data());
    }
    pixman_image_unref(dst);
    for (Image& image : images)
        pixman_image_unref(image.image);
    state.SetLabel("the same 100 images, projective bilinear OVER");
}
BENCHMARK(BM_PixmanProjective)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
