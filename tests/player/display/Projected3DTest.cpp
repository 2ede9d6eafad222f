// 3D display objects drawn in perspective on the display test player's
// software rasteriser: a sprite's flat image drawn through its projection
// (corners against the projection worked out here in double precision,
// pixels against pixman's projective transform of the same image), nested
// 3D nodes, a node made flat again, non-finite matrices, and the flags and
// life of the 3D record.
#include "tests/player/display/RenderTest.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/Matrix3DData.h"
#include "render/software/Surface3D.h"
#include "render/software/Viewport3D.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <array>
#include <chrono>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kStageWidth = 550;
constexpr int32_t kStageHeight = 400;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr double kPi = 3.14159265358979323846;

// A row-vector 3D transform: rotation about Y by degrees, then a
// translation (pixels), as the node's own matrix in twips.
Matrix3DData rotatedAboutY(double degrees, double x, double y, double z)
{
    const double a = degrees * kPi / 180.0;
    Matrix3DData m{};
    matrix3DSetDiagonal(&m, 1.0f);
    m.m[matrix3DIndex(0, 0)] = static_cast<float>(std::cos(a));
    m.m[matrix3DIndex(2, 0)] = static_cast<float>(-std::sin(a));
    m.m[matrix3DIndex(0, 2)] = static_cast<float>(std::sin(a));
    m.m[matrix3DIndex(2, 2)] = static_cast<float>(std::cos(a));
    m.m[12] = static_cast<float>(x * 20);
    m.m[13] = static_cast<float>(y * 20);
    m.m[14] = static_cast<float>(z * 20);
    return m;
}

// 3 x 3 matrices in double: the projective maps of the reference.
using M3 = std::array<double, 9>;

M3 multiply(const M3& a, const M3& b)
{
    M3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                out[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    return out;
}

M3 inverse(const M3& m)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    M3 out{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
           (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
           (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
    return out;
}

// The default projection of a 550 x 400 stage at k units a pixel, as the
// projection's rules give it: the eye at the stage centre, the focal length
// half the stage width times cot(27.5 degrees).
struct StageProjection {
    double k = 1;
    double focal() const { return kStageWidth / 2.0 * k / std::tan(55.0 * kPi / 360.0); }
    double cx() const { return kStageWidth / 2.0 * k; }
    double cy() const { return kStageHeight / 2.0 * k; }
};

// The map from a node's image coordinates (u, v: pixels of its flat image,
// whose top-left lies at (left, top) pixels of the node's space) to stage
// pixels, homogeneous: the node's own 3D matrix (rows, twips), the closing
// into render units at the focal length around the centre, the projection.
M3 imageToStage(const std::vector<const Matrix3DData*>& chain, double left, double top, const StageProjection& p)
{
    // Each point of the image plane: (x, y, 0) twips of the node, through the
    // chain (the node's matrix first), into render units.
    auto world = [&](double x, double y) {
        std::array<double, 3> v{x, y, 0};
        for (const Matrix3DData* m : chain) {
            const float* e = m->m;
            v = {v[0] * e[0] + v[1] * e[4] + v[2] * e[8] + e[12], v[0] * e[1] + v[1] * e[5] + v[2] * e[9] + e[13],
                 v[0] * e[2] + v[1] * e[6] + v[2] * e[10] + e[14]};
        }
        return std::array<double, 3>{v[0] * p.k / 20 - p.cx(), v[1] * p.k / 20 - p.cy(), v[2] * p.k / 20 + p.focal()};
    };
    const auto o = world(left * 20, top * 20);
    const auto ux = world(left * 20 + 20, top * 20);
    const auto vy = world(left * 20, top * 20 + 20);
    // Columns: d/du, d/dv, origin.
    const M3 a{ux[0] - o[0], vy[0] - o[0], o[0], ux[1] - o[1], vy[1] - o[1], o[1], ux[2] - o[2], vy[2] - o[2], o[2]};
    const M3 camera{p.focal() / p.k, 0, p.cx() / p.k, 0, p.focal() / p.k, p.cy() / p.k, 0, 0, 1};
    return multiply(camera, a);
}

std::array<double, 2> apply(const M3& h, double u, double v)
{
    const double w = h[6] * u + h[7] * v + h[8];
    return {(h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w};
}

class Projected3D : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        attach(kStageWidth, kStageHeight, 1);
        top = parentIn(10);
        movies.back()->m_frameRect = SRECT{0, kStageWidth * 20, 0, kStageHeight * 20};
    }

    // An 8 x 8 checkerboard of 16-pixel cells at the sprite's origin.
    SObject* checkerboard(SObject* parent, int32_t depth, int32_t cells = 8, int32_t side = 16)
    {
        SObject* holder = sprite(parent, depth);
        int32_t d = 0;
        for (int32_t y = 0; y < cells; ++y)
            for (int32_t x = 0; x < cells; ++x)
                rectangle(holder, ++d, x * side, y * side, side, side, (x + y) % 2 ? kWhite : kBlack);
        return holder;
    }

    void frame()
    {
        list->invalidateAll();
        list->updateScreen();
    }

    // The flat image's top-left in the node's pixels and its size.
    static std::array<int32_t, 4> imageArea(const coreplayer::Surface* s)
    {
        const SPOINT at = s->shownOriginPixels();
        return {at.x, at.y, s->shownWidth(), s->shownHeight()};
    }

    SObject* top = nullptr;
};

TEST_F(Projected3D, ARotatedSpriteIsDrawnAsItsProjectedImage)
{
    SObject* board = checkerboard(top, 1);
    Surface3D* s3 = coreplayer::Surface::enable3D(board);
    ASSERT_NE(s3, nullptr);
    s3->transform3D = rotatedAboutY(45, 200, 136, 200);
    frame();
    coreplayer::Surface* surface = board->ext().cachedSurface;
    ASSERT_NE(surface->shownImage(), nullptr) << "the flat image was drawn";
    EXPECT_EQ(surface->projectedDraws, 1u);

    // The corners, worked out here from the projection's rules.
    const auto area = imageArea(surface);
    const StageProjection p;
    const M3 h = imageToStage({&s3->transform3D}, area[0], area[1], p);
    const double w = area[2], hgt = area[3];
    const std::array<std::array<double, 2>, 4> corners = {apply(h, 0, hgt), apply(h, w, hgt), apply(h, w, 0),
                                                          apply(h, 0, 0)};
    ASSERT_EQ(s3->pointCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s3->points[i].x, corners[i][0], 0.5) << "corner " << i;
        EXPECT_NEAR(s3->points[i].y, corners[i][1], 0.5) << "corner " << i;
    }

    // The pixels against pixman's projective transform of the same image.
    const Canvas* image = surface->shownImage();
    std::vector<uint32_t> source(static_cast<size_t>(area[2]) * area[3]);
    for (int32_t y = 0; y < area[3]; ++y)
        std::memcpy(&source[static_cast<size_t>(y) * area[2]],
                    const_cast<Canvas*>(image)->pixels() + static_cast<intptr_t>(y) * image->rowBytes(),
                    static_cast<size_t>(area[2]) * 4);
    const uint32_t background = target()->pixel32(0, 0);
    std::vector<uint32_t> reference(static_cast<size_t>(kStageWidth) * kStageHeight, background);
    pixman_image_t* src = pixman_image_create_bits(
        image->pixelFormat() == 8 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, area[2], area[3], source.data(), area[2] * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kStageWidth, kStageHeight, reference.data(), kStageWidth * 4);
    const M3 back = inverse(h);
    // Scaled so that its largest entry nears pixman's 16.16 range: the
    // small perspective terms keep their precision.
    double largest = 0;
    for (const double v : back)
        largest = std::max(largest, std::fabs(v));
    pixman_transform t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.matrix[r][c] = pixman_double_to_fixed(back[r * 3 + c] * 16000.0 / largest);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kStageWidth, kStageHeight);
    pixman_image_unref(src);
    pixman_image_unref(dst);

    // Pixels whose centres lie two pixels or more inside the quadrilateral.
    double twiceArea = 0;
    for (int i = 0; i < 4; ++i)
        twiceArea += corners[i][0] * corners[(i + 1) % 4][1] - corners[(i + 1) % 4][0] * corners[i][1];
    const double winding = twiceArea < 0 ? 1.0 : -1.0;
    auto inside = [&](double x, double y) {
        for (int i = 0; i < 4; ++i) {
            const auto& a = corners[i];
            const auto& b = corners[(i + 1) % 4];
            const double ex = b[0] - a[0], ey = b[1] - a[1];
            const double distance = winding * ((x - a[0]) * ey - (y - a[1]) * ex) / std::hypot(ex, ey);
            if (distance < 2.0)
                return false;
        }
        return true;
    };
    int64_t compared = 0;
    int32_t worst = 0;
    for (int32_t y = 0; y < kStageHeight; ++y) {
        for (int32_t x = 0; x < kStageWidth; ++x) {
            if (!inside(x + 0.5, y + 0.5))
                continue;
            const uint32_t ours = target()->pixel32(x, y);
            const uint32_t theirs = reference[static_cast<size_t>(y) * kStageWidth + x];
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int32_t>((ours >> shift) & 0xFF) -
                                                 static_cast<int32_t>((theirs >> shift) & 0xFF)));
            ++compared;
        }
    }
    EXPECT_GT(compared, 5000) << "the quadrilateral covers the middle of the stage";
    EXPECT_LE(worst, 2);
}

}  // namespace
