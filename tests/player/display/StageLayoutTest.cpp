// The stage matrix a view's layout gives a display list: scale modes,
// alignment, the empty view, oversampling and the full-screen letterbox.
#include "tests/player/display/RenderTest.h"

namespace {

// Movie bounds are in twips, 20 to a pixel, ordered xmin, xmax, ymin, ymax. The views below are in
// pixels, so a scale is pixels per twip: 1100 / 11000 = 0.1 is twice the natural size, 1 / 20 =
// 0.05.
constexpr SRECT kMovie{0, 11000, 0, 8000};  // 550 x 400 pixels

struct LayoutCase {
    const char* what;
    SRECT view;
    // Base-2 logarithm of the oversampling factor: 2 means 4 samples per pixel along each axis.
    int32_t shift;
    // The low two bits pick the scale mode, 0 to 3 in the order showAll, noBorder, exactFit,
    // noScale; the higher bits pick edges to align to, and with none set the picture is centred.
    uint32_t flags;
    float a;
    float d;
    // Translation in oversampled pixels. Centring in a view 900 high at scale 0.1 leaves 900 - 800
    // = 100 rows, hence ty = 50.
    int32_t tx;
    int32_t ty;
};

}  // namespace

class StageLayoutTest : public RenderTest {};

TEST_F(StageLayoutTest, ScaleModesAndAlignmentGiveTheStageMatrix)
{
    player->rootVersion = 8;
    const LayoutCase cases[] = {
        {"showAll at twice the size, centred", {0, 1100, 0, 800}, 0, 0, 0.1f, 0.1f, 0, 0},
        {"showAll within a pixel of the aspect scales each axis", {0, 1100, 0, 801}, 0, 0, 0.1f, 801.0f / 8000, 0, 0},
        {"showAll letterboxes a taller view", {0, 1100, 0, 900}, 0, 0, 0.1f, 0.1f, 0, 50},
        // 4000 x 0.1125f is 449.99998, truncated to 449.
        {"noBorder takes the larger scale", {0, 1100, 0, 900}, 0, 1, 0.1125f, 0.1125f, -68, 1},
        {"exactFit scales each axis", {0, 1100, 0, 900}, 0, 2, 0.1f, 0.1125f, 0, 1},
        {"noScale keeps the content scale", {0, 1100, 0, 900}, 0, 3, 0.05f, 0.05f, 275, 250},
        {"left and top alignment", {0, 1100, 0, 900}, 0, 0x10 | 0x40, 0.1f, 0.1f, 0, 0},
        {"right and bottom alignment", {0, 1100, 0, 900}, 0, 0x20 | 0x80, 0.1f, 0.1f, 0, 100},
        {"an empty view takes the movie's pixels", {kRectEmptyCoordinate, 0, 0, 0}, 0, 0, 0.05f, 0.05f, 0, 0},
        {"oversampling 4 keeps the translation on whole pixels", {0, 1101, 0, 800}, 2, 0, 0.4f, 0.4f, 0, 0},
        {"origin mode anchors the view's corner", {10, 1110, 20, 820}, 0, 0x100, 0.1f, 0.1f, -10, -20},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->setStageLayout(kMovie, c.view, c.shift, c.flags);
        const MATRIX& m = list->stageMatrix;
        // The form tells which set of scale fields is meaningful, so a wrong form ends the test
        // before _fp is read.
        ASSERT_EQ(m.form, kMatrixFormFloat);
        EXPECT_FLOAT_EQ(m._fp.a, c.a);
        EXPECT_FLOAT_EQ(m._fp.d, c.d);
        EXPECT_EQ(m._fp.b, 0.0f);
        EXPECT_EQ(m._fp.c, 0.0f);
        EXPECT_EQ(m.tx, c.tx);
        EXPECT_EQ(m.ty, c.ty);
        EXPECT_EQ(list->oversampling(), 1 << c.shift);
        // Matters for the row with shift 2: 1101 x 4 = 4404 samples less a picture of 4400 would
        // centre at 2, which is not a whole pixel of 4 samples, so tx becomes 0.
        EXPECT_EQ(m.tx % (1 << c.shift), 0);
    }
}

TEST_F(StageLayoutTest, OlderContentGetsRoundedFixedScales)
{
    // Version 7 yields the fixed-point form where version 8 yields floats. The rounded product
    // also moves exactFit: 4000 x 7373 / 65536 rounds to 450, so ty is 0 here and 1 in the float
    // case.
    player->rootVersion = 7;
    struct Case {
        SRECT view;
        uint32_t flags;
        int32_t a;
        int32_t d;
        int32_t tx;
        int32_t ty;
    };
    // round(1100 x 65536 / 11000) = 6554; round(900 x 65536 / 8000) = 7373.
    const Case cases[] = {
        {{0, 1100, 0, 800}, 0, 6554, 6554, 0, 0},
        {{0, 1100, 0, 900}, 2, 6554, 7373, 0, 0},
        // Centred: 450 - round(4000 x 6554 / 65536) = 450 - 400.
        {{0, 1100, 0, 900}, 0, 6554, 6554, 0, 50},
    };
    for (const Case& c : cases) {
        list->setStageLayout(kMovie, c.view, 0, c.flags);
        const MATRIX& m = list->stageMatrix;
        ASSERT_EQ(m.form, kMatrixFormFixed);
        EXPECT_EQ(m._fixed.a, c.a);
        EXPECT_EQ(m._fixed.d, c.d);
        EXPECT_EQ(m.tx, c.tx);
        EXPECT_EQ(m.ty, c.ty);
    }
}

TEST_F(StageLayoutTest, OnlyAChangedLayoutRedrawsEverything)
{
    player->rootVersion = 8;
    attach(100, 100);
    SubDisp& s = *list->mainSurface;
    list->setStageLayout(kMovie, SRECT{0, 100, 0, 100}, 0, 0);
    // Drops whatever attaching and the first layout queued, so the count reflects the repeated
    // call alone.
    s.dirtyCount = 0;
    list->setStageLayout(kMovie, SRECT{0, 100, 0, 100}, 0, 0);
    EXPECT_EQ(s.dirtyCount, 0) << "identical inputs change nothing";

    // Only the shift differs, yet the surface grows from 100 to 200 samples a side and its whole
    // area becomes one dirty rectangle.
    list->setStageLayout(kMovie, SRECT{0, 100, 0, 100}, 1, 0);
    EXPECT_EQ(list->oversampling(), 2);
    EXPECT_EQ(s.bounds, (SRECT{0, 200, 0, 200}));
    ASSERT_EQ(s.dirtyCount, 1);
    EXPECT_EQ(s.dirtyRects[0], s.bounds);
    EXPECT_EQ(state.antialiasBits, 1);
    EXPECT_EQ(state.antialiasMode, 2);

    // A locked layout ignores changes at the same oversampling.
    list->layoutLocked = 1;
    // A copy, since a reference would follow the matrix and compare it with itself. Unlocked, the
    // narrower view would halve the scale from 200 / 11000 to 100 / 11000.
    const MATRIX before = list->stageMatrix;
    list->setStageLayout(kMovie, SRECT{0, 50, 0, 50}, 1, 0);
    EXPECT_EQ(list->stageMatrix.tx, before.tx);
    EXPECT_EQ(list->stageMatrix._fp.a, before._fp.a);
}

TEST_F(StageLayoutTest, FullScreenOnTheGpuLetterboxesTheScaledStage)
{
    player->rootVersion = 8;
    auto* gpuContext = new GpuMemoryDisplayContext(&view, 100, 100);
    contexts.emplace_back(gpuContext);
    list->setDisplayContext(gpuContext);
    view.fullScreen = true;
    view.screenWidth = 1100;
    view.screenHeight = 1000;
    // The factors are 1100 / 550 and 1000 / 400; the smaller, 2, makes the picture 800 high,
    // leaving (1000 - 800) / 2 = 100 above it. Both the scale and this offset also enter the stage
    // matrix: 0.05 x 2 = 0.1.
    list->setStageLayout(kMovie, SRECT{0, 550, 0, 400}, 0, 0);
    // fx = 2 < fy = 2.5: the picture is centred vertically.
    EXPECT_FLOAT_EQ(list->fullScreenScale, 2.0f);
    EXPECT_EQ(list->letterboxX, 0);
    EXPECT_EQ(list->letterboxY, 100);
    EXPECT_FLOAT_EQ(list->stageMatrix._fp.a, 0.1f);
    EXPECT_EQ(list->stageMatrix.ty, 100);

    view.fullScreen = false;
    // The arguments equal those of the previous call, so leaving full screen must itself count as
    // a change for the matrix to return to 0.05.
    list->setStageLayout(kMovie, SRECT{0, 550, 0, 400}, 0, 0);
    EXPECT_FLOAT_EQ(list->fullScreenScale, 1.0f);
    EXPECT_EQ(list->letterboxY, 0);
    EXPECT_FLOAT_EQ(list->stageMatrix._fp.a, 0.05f);
}

TEST_F(StageLayoutTest, TheDeviceMatrixAndScaleUndoTheOversampling)
{
    player->rootVersion = 8;
    list->setStageLayout(kMovie, SRECT{0, 1100, 0, 800}, 2, 0);
    const MATRIX device = list->getDeviceMatrix();
    // The stage matrix holds 0.4 at 4 samples per pixel; dividing by 4 gives 0.1.
    EXPECT_FLOAT_EQ(device._fp.a, 0.1f);
    double sx = 0;
    double sy = 0;
    list->getDeviceScale(&sx, &sy);
    // Device scale is relative to natural size: 0.1 x 20 = 2. The tolerance absorbs float rounding
    // of 0.1.
    EXPECT_NEAR(sx, 2.0, 1e-6);
    EXPECT_NEAR(sy, 2.0, 1e-6);
    // A surface of fixed scale reports unit scale unless it is one already.
    list->mainSurface->fixedScale = 1;
    // Both variables still hold about 2 from the call above, so reading 1 shows that they were
    // written again.
    list->getDeviceScale(&sx, &sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
}
