// Classic bitmaps and drawing as a SWF 8 movie's script meets them (no
// classic interpreter runs: the test makes the calls its byte code would,
// through "ASnative" and "ASconstructor"), drawn by the player's own
// rasteriser: a 200 x 200 BitmapData is filled, noised and thresholded and
// painted into clip "e" as a bitmap fill; a displacement map filter made from
// a second, perlin-noised bitmap is put on "e"; a gradient-filled rounded
// rectangle is drawn into clip "f". The frame is compared with the frame of
// the same scene made with the bitmap operations, the drawing recorder and
// the filter record directly.
#include "api/classic/ClassicFilterNatives.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "render/software/BitmapUserLink.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/api/classic/ClassicBitmapMovie.h"
#include "tests/support/coreplayer/MovieCanvas.h"

namespace classic_bitmaps_real_use_test {

constexpr int32_t kDrawing = 901;
constexpr int32_t kDisplacement = 1111;
constexpr int32_t kStageWidth = 400;
constexpr int32_t kStageHeight = 300;
constexpr int32_t kSide = 200;

// The rounded rectangle's pen path in pixels: corners of radius 10 on a
// 120 x 80 box.
struct PenStep {
    int kind;  // 3 move, 4 line, 5 curve
    double v[4];
};
constexpr PenStep kRounded[] = {
    {3, {10, 0}},  {4, {110, 0}},       {5, {120, 0, 120, 10}}, {4, {120, 70}},     {5, {120, 80, 110, 80}},
    {4, {10, 80}}, {5, {0, 80, 0, 70}}, {4, {0, 10}},           {5, {0, 0, 10, 0}},
};

class ClassicBitmapsRealUseTest : public ClassicBitmapMovieTest {
protected:
    void SetUp() override
    {
        ClassicBitmapMovieTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(canvas.attach(player.get(), globals, kStageWidth, kStageHeight));
        redraw();
    }
    void TearDown() override
    {
        canvas.detach();
        ClassicBitmapMovieTest::TearDown();
    }
    void redraw()
    {
        canvas.list->invalidateAll();
        canvas.list->updateScreen();
    }
    std::vector<uint32_t> frame()
    {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < kStageHeight; ++y)
            for (int32_t x = 0; x < kStageWidth; ++x)
                out.push_back(canvas.canvas()->pixel32(x, y) & 0xFFFFFF);
        return out;
    }
    uint32_t pixel(int32_t x, int32_t y) { return canvas.canvas()->pixel32(x, y) & 0xFFFFFF; }
    ScriptObject* clipObject(const char* name) { return player->ensureTimelineScriptObject(clip(name)); }
    ScriptAtom drawOn(const char* name, int32_t index, std::vector<ScriptAtom> args)
    {
        return native(kDrawing, index, clipObject(name), std::move(args));
    }
    ScriptAtom numbers(std::initializer_list<double> values)
    {
        ScriptObject* a = arrayOf({});
        for (double v : values)
            a->appendElement(num(v), 0);
        return obj(a);
    }
    void showFilter(SObject* on, const SurfaceFilter& record)
    {
        SurfaceFilterList list;
        list.append(record.clone());
        on->setFiltersProperty(true, &list);
    }

    coreplayer_test::MovieCanvas canvas;
};

TEST_F(ClassicBitmapsRealUseTest, AScriptPaintsABitmapDisplacesItAndDrawsAGradientBesideIt)
{
    const std::vector<uint32_t> empty = frame();

    // ---- Through the natives, as the movie's script makes the calls.
    ScriptObject* picture = bitmap(kSide, kSide, false, 0xFF336699u);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(number(method(picture, 19, {i(42), i(0), i(255), i(7), ScriptAtom::boolean(false)})), 0);
    EXPECT_EQ(number(method(picture, 3, {rect(50, 50, 100, 100), num(static_cast<double>(0xFFCC8844u))})), 0);
    const double changed = number(
        method(picture, 7,
               {obj(picture), rect(0, 0, kSide, kSide), point(0, 0), str("<"), num(static_cast<double>(0xFF808080u)),
                num(static_cast<double>(0xFF00FF00u)), num(static_cast<double>(0xFFFF0000u))}));
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, kSide * kSide);
    drawOn("e", 11, {obj(picture)});
    drawOn("e", 3, {i(0), i(0)});
    drawOn("e", 4, {i(kSide), i(0)});
    drawOn("e", 4, {i(kSide), i(kSide)});
    drawOn("e", 4, {i(0), i(kSide)});
    drawOn("e", 4, {i(0), i(0)});
    drawOn("e", 7, {});
    ScriptObject* map = bitmap(kSide, kSide, false, 0xFF808080u);
    EXPECT_EQ(number(method(map, 14,
                            {i(30), i(30), i(2), i(7), ScriptAtom::boolean(false), ScriptAtom::boolean(true), i(3),
                             ScriptAtom::boolean(false)})),
              0);
    const ScriptAtom filter =
        construct(asConstructor(kDisplacement, 0), {obj(map), point(0, 0), i(1), i(2), i(10), i(10), str("clamp")});
    ASSERT_TRUE(filter.isObject());
    showFilter(node("e"), *classicfilters::filterRecordOf(filter.objectValue()));
    ScriptObject* box = newObject();
    set(box, "matrixType", str("box"));
    set(box, "x", i(0));
    set(box, "y", i(0));
    set(box, "w", i(120));
    set(box, "h", i(80));
    set(box, "r", i(0));
    drawOn("f", 2, {str("linear"), numbers({0xFF0000, 0x0000FF}), numbers({100, 100}), numbers({0, 255}), obj(box)});
    for (const PenStep& s : kRounded) {
        if (s.kind == 5)
            drawOn("f", 5, {num(s.v[0]), num(s.v[1]), num(s.v[2]), num(s.v[3])});
        else
            drawOn("f", s.kind, {num(s.v[0]), num(s.v[1])});
    }
    drawOn("f", 7, {});
    redraw();
    const std::vector<uint32_t> scripted = frame();
    EXPECT_NE(scripted, empty);
    // The gradient runs from red at the left of "f" to blue at its right.
    const uint32_t left = pixel(245, 220), right = pixel(355, 220);
    EXPECT_GT((left >> 16) & 0xFF, left & 0xFF);
    EXPECT_GT(right & 0xFF, (right >> 16) & 0xFF);
    // ---- The same scene from the operations directly.
    node("e")->setFiltersProperty(false, nullptr);
    drawOn("e", 8, {});
    drawOn("f", 8, {});
    auto* image = new SBitmapCore(player.get(), kSide, kSide, false, 0xFF336699u, true);
    const SRECT whole {0, kSide, 0, kSide};
    image->noise(whole, 42, 0, 255, 7, false);
    const SRECT centre {50, 150, 50, 150};
    image->bits->clearRect(&centre, 0xFFCC8844u);
    image->threshold(image->bits, whole, {0, 0}, 0xFF808080u, 0xFF00FF00u, 0xFFFF0000u, 0, false);
    SObject* e = node("e");
    ShapeDrawer* d = e->ext().shapeDrawer;
    ASSERT_NE(d, nullptr);
    MATRIX pixelToTwips;
    matrixSetIdentity(&pixelToTwips, static_cast<ClassicPlayer*>(player.get()));
    matrixSet(&pixelToTwips, 20, 0, 0, 20, 0, 0);
    d->beginBitmapFill(new BitmapUserLink(image, e, nullptr, true), pixelToTwips, false, false, false);
    image->releaseUser();
    d->moveTo(0, 0);
    d->lineTo(kSide * 20, 0);
    d->lineTo(kSide * 20, kSide * 20);
    d->lineTo(0, kSide * 20);
    d->lineTo(0, 0);
    d->endFill();
    redraw();
    // Without the filter the frame differs: the filter moved pixels.
    EXPECT_NE(frame(), scripted);
    auto* mapImage = new SBitmapCore(player.get(), kSide, kSide, false, 0xFF808080u, true);
    const double offsets[3] = {};
    ASSERT_TRUE(mapImage->perlinNoise(whole, 30, 30, 2, 7, false, true, 3, false, offsets, offsets));
    DisplacementMapFilter displacement;
    displacement.setMap(mapImage);
    mapImage->releaseUser();
    displacement.componentX = 1;
    displacement.componentY = 2;
    displacement.scaleX = 10;
    displacement.scaleY = 10;
    displacement.mode = DisplacementMapFilter::kClamp;
    showFilter(e, displacement);
    ShapeDrawer* g = node("f")->ext().shapeDrawer;
    ASSERT_NE(g, nullptr);
    MATRIX scale, rotation, gradientBox;
    matrixSetScaleFloat(static_cast<float>(120 * 20 / 32768.0), static_cast<float>(80 * 20 / 32768.0), &scale);
    matrixSetRotationFloat(0, &rotation);
    matrixConcat(&rotation, &scale, &gradientBox);
    gradientBox.tx = 60 * 20;
    gradientBox.ty = 40 * 20;
    const uint32_t colours[] = {0xFF0000, 0x0000FF};
    float alphas[] = {100, 100};
    const int32_t ratios[] = {0, 255};
    g->beginGradientFill(1, 2, colours, alphas, ratios, gradientBox, false, 0, false);
    for (const PenStep& s : kRounded) {
        const auto t = [&s](int k) { return static_cast<int32_t>(s.v[k] * 20); };
        if (s.kind == 3)
            g->moveTo(t(0), t(1));
        else if (s.kind == 4)
            g->lineTo(t(0), t(1));
        else
            g->curveTo(t(0), t(1), t(2), t(3));
    }
    g->endFill();
    redraw();
    EXPECT_EQ(frame(), scripted);
}

// BitmapData.draw of a clip (given as a handle, then as a target path): the
// clip's subtree as the stage draws it, at
// the bitmap's origin (its own placement left out), inside the clip
// rectangle when one is given; the stage is unchanged by the draw.
TEST_F(ClassicBitmapsRealUseTest, DrawingAClipIntoABitmapGivesTheStagesPixelsWithoutItsPlacement)
{
    const std::vector<uint32_t> before = frame();
    constexpr int32_t kWidth = 60, kHeight = 40;
    constexpr uint32_t kBlue = 0x0000FFu;
    const auto expectDrawn = [&](ScriptObject* drawn, int32_t dx, int32_t dy, int32_t clipWidth, int32_t clipHeight) {
        const std::vector<uint32_t> got = pixels(drawn);
        ASSERT_EQ(got.size(), static_cast<size_t>(kWidth * kHeight));
        int32_t red = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // The square of "a" is 40 x 30 at (100, 50) on the stage.
                const int32_t sx = x - dx, sy = y - dy;
                const bool inside = sx >= 0 && sy >= 0 && sx < 40 && sy < 30 && x < clipWidth && y < clipHeight;
                const uint32_t expected = inside ? pixel(100 + sx, 50 + sy) : kBlue;
                EXPECT_EQ(got[x + y * kWidth] & 0xFFFFFF, expected) << x << "," << y;
                red += inside ? 1 : 0;
            }
        }
        EXPECT_GT(red, 0);
    };
    ScriptObject* whole = bitmap(kWidth, kHeight, false, 0xFF0000FFu);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(number(method(whole, 8, {handle("a")})), 0);
    expectDrawn(whole, 0, 0, kWidth, kHeight);
    // Moved by (5, 3) and clipped to 20 x 10: nothing outside the clip
    // changes (a colour transform and blend mode that are none leave the
    // identity and normal).
    ScriptObject* moved = newObject();
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, double>> {
             {"a", 1}, {"b", 0}, {"c", 0}, {"d", 1}, {"tx", 5}, {"ty", 3}})
        set(moved, name, num(value));
    ScriptObject* clipped = bitmap(kWidth, kHeight, false, 0xFF0000FFu);
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(number(method(clipped, 8,
                            {str("a"), obj(moved), ScriptAtom::undefined(), ScriptAtom::undefined(),
                             rect(0, 0, 20, 10)})),
              0);
    expectDrawn(clipped, 5, 3, 20, 10);
    // The stage frame is the same after the draws.
    redraw();
    EXPECT_EQ(frame(), before);
}

}  // namespace classic_bitmaps_real_use_test
