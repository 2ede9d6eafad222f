// Real use: shapes made by the renderer's own shape builder and drawn on the
// headless context into a 960 x 640 offscreen canvas at 20 units per
// pixel. Every pixel farther than 1.5 pixels from an outline shows the fill
// exactly when the fill rule puts the pixel centre inside the path.
#include "tests/render/gpu/RendererFixture.h"

#include "render/gpu/interface/GPUFillStyles.h"
#include "render/software/DrawTransform.h"
#include "tests/support/gpu/TessellationScenes.h"

#include <cmath>
#include <memory>

namespace gpu_test {
namespace {

// Draws each path in a table through the shape builder and renderer, reads the canvas back and
// compares its pixels with a reference computed on the CPU from the same path. One display
// context, bound once, serves all cases, while the renderer, shape and canvas are made anew for
// each. The reference flattens the path into rings and takes winding numbers from them, so it does
// not depend on the triangles the renderer draws.
class TessellatedScene : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 960;
    static constexpr int32_t kHeight = 640;
};

TEST_F(TessellatedScene, FilledPathsCoverWhatTheirRuleSays)
{
    TestGpuDisplayContext display(kWidth, kHeight);
    // Without a usable display the test is skipped instead of failed, before anything binds the
    // context.
    if (!display.ready())
        GTEST_SKIP() << display.skipReason();
    display.bind();
    const Path star = starPath(4000, 4000, 3500);
    const Path bowTie {moveStep(9000, 1000), lineStep(15000, 7000), lineStep(15000, 1000), lineStep(9000, 7000),
                       lineStep(9000, 1000)};
    Path squares {moveStep(1000, 8000), lineStep(6000, 8000), lineStep(6000, 12000), lineStep(1000, 12000),
                  lineStep(1000, 8000), moveStep(3000, 9000), lineStep(8000, 9000), lineStep(8000, 12500),
                  lineStep(3000, 12500), lineStep(3000, 9000)};
    const struct {
        const char* name;
        Path path;
        bool evenOdd;
    } cases[] = {
        {"star even-odd", star, true},
        {"star non-zero", star, false},
        {"bow-tie", bowTie, true},
        {"overlapping squares even-odd", squares, true},
        {"overlapping squares non-zero", squares, false},
        {"circle", circlePath(12000, 10000, 2500), true},
        {"small circle", circlePath(17000, 3000, 300), true},
        {"large circle", circlePath(9600, 6400, 6000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opengles2RenderInterface renderer(&display);
        ASSERT_TRUE(renderer.initialize());
        renderer.setUnitsPerPixel(20);
        IGPUShapeBuilder* builder = renderer.shapeBuilder();
        ASSERT_NE(builder, nullptr);
        builder->begin(1, 0);
        builder->setFillStyle0(1, c.evenOdd ? 1 : 0);
        feedPath(builder, c.path);
        // Declared after the renderer, so the shape is destroyed before it when the case ends.
        std::unique_ptr<IGPUShape> shape(builder->finish());
        ASSERT_NE(shape, nullptr);
        auto* fill = new GPUSolidFillStyle;
        fill->setColor(0xFF2040C0u);
        ASSERT_TRUE(shape->setFillStyle(1, fill));
        TestTextureCanvas canvas(display.functions(), kWidth, kHeight);
        ASSERT_TRUE(renderer.beginRender(&canvas, 0, 0, kWidth, kHeight));
        renderer.clear(0xFFFFFFFFu, true, false, false);
        DrawTransform transform;
        // An identity matrix in 16.16 fixed point, where 65536 is 1.0, keeps path units equal to
        // the units sampled below.
        transform.matrix._fixed = {65536, 0, 0, 65536};
        transform.matrix.form = kMatrixFormFixed;
        transform.matrix.tx = 0;
        transform.matrix.ty = 0;
        transform.colorTransform = kIdentityColorTransform;
        EXPECT_EQ(shape->draw(&renderer, &transform, nullptr), 1);
        renderer.endRender();
        const std::vector<uint8_t> texels = canvas.readTexels();
        const auto rings = flattenFinely(c.path);
        size_t wrong = 0;
        size_t inside = 0;
        // Every other pixel both ways keeps the reference test quick.
        for (int32_t y = 0; y < kHeight; y += 2) {
            for (int32_t x = 0; x < kWidth; x += 2) {
                // Pixel centres in path units: pixel 0 samples at 10 and pixel 959 at 19190.
                const double sx = (x + 0.5) * 20, sy = (y + 0.5) * 20;
                const int32_t w = windingAt(rings, sx, sy);
                // In the overlap of the two squares the winding is 2 or -2, so even-odd leaves it
                // empty and non-zero fills it.
                const bool in = c.evenOdd ? (w & 1) != 0 : w != 0;
                inside += in ? 1 : 0;
                const uint8_t* t = texels.data() + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
                const bool painted = t[0] == 0x20 && t[1] == 0x40 && t[2] == 0xC0;
                const bool white = t[0] == 0xFF && t[1] == 0xFF && t[2] == 0xFF;
                // The colour test comes first, so the distance to the outline is computed only for
                // pixels that disagree; those within 30 units are forgiven, since edge pixels may
                // be blended.
                if ((in ? painted : white) || outlineDistance(rings, sx, sy) < 1.5 * 20)
                    continue;
                // Every mismatch is counted, but only the first three are printed.
                if (wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << (in ? " inside" : " outside") << " shows "
                                  << int(t[0]) << "," << int(t[1]) << "," << int(t[2]);
            }
        }
        // Keeps a case from passing when the reference finds almost nothing inside; the small
        // circle, 15 pixels in radius, still gives about 177 samples.
        EXPECT_GT(inside, 25u);
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
}  // namespace gpu_test
