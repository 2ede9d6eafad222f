// Node transforms, bounds and the transform pass on the display test player.
#include "DisplayTest.h"

#include "player/display/list/SubDisp.h"
#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/FixedTrig.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/DrawTransform.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/SpecialDoubles.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <limits>

namespace {

using special_doubles::kInf;
using special_doubles::kNaN;

// The translation stays an integer in the float form as well; just a to d are floats. A point maps
// as x' = a x + c y + tx and y' = b x + d y + ty, so (0, 1, -1, 0, 100, 0) is a quarter turn that
// sends (x, y) to (100 - y, x).
MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty) {
    MATRIX m{};
    m.form = kMatrixFormFloat;
    m._fp = MatrixFloatCoefficients{a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    return m;
}

// The helpers build a tree without a movie file: each makes a character in the parent's movie and
// places it at a depth, with an id derived from that depth. Tests then change nodes directly, mark
// them with setDirty and run updateTransforms from the list's root node. Expected values are
// worked out apart from the node, by hand or in drawnArea and expectRebuilt.
class GeometryTest : public DisplayTest {
protected:
    // A shape of the given bounds (edges inset by inset on every side).
    SObject* shape(SObject* parent, const SRECT& bounds, int32_t depth, int32_t inset = 0) {
        SCharacter* c = character(parent, SCharacter::kShape, static_cast<uint16_t>(depth + 100));
        c->m_bounds = bounds;
        // SRECT lists both x limits before both y limits. An inset of 10 on {0, 200, 0, 100} gives
        // {10, 190, 10, 90}, so a test can tell the edge bounds from the full ones; the default of
        // 0 makes the two equal.
        c->m_edgeBounds = SRECT{bounds.xmin + inset, bounds.xmax - inset, bounds.ymin + inset, bounds.ymax - inset};
        return place(parent, c, depth);
    }
    SObject* sprite(SObject* parent, int32_t depth) {
        return place(parent, character(parent, SCharacter::kSprite, static_cast<uint16_t>(depth + 200)), depth);
    }
    // Expected a..d of the rebuilt matrix for scales and rotation, in the
    // node's form.
    // Device bounds of a stroke-free shape above SWF 8: the right and bottom
    // edges grow by half a pixel of the render state.
    static SRECT drawnArea(const SObject* n, SRECT r) {
        // The half pixel is rounded up: a pixel scale of 4 gives (4 + 1) / 2 = 2, and a scale of 1
        // still gives 1. The left and top edges stay where they are.
        const int32_t grow = (n->pixelScale() + 1) / 2;
        r.xmax += grow;
        r.ymax += grow;
        return r;
    }
    // Repeats the rebuild in 16.16 integers so that results can be compared exactly, without a
    // tolerance. A scale of 250 percent becomes 2.5 x 65536 = 163840 before it is multiplied by
    // the sine or cosine. Oversized and infinite inputs saturate in the first three conversions,
    // so the products start from values that fit.
    static void expectRebuilt(const SObject* n, double xs, double ys, double rot, const char* what) {
        const int32_t sx = saturatingTruncateToInt32(xs / 100 * 65536);
        const int32_t sy = saturatingTruncateToInt32(ys / 100 * 65536);
        const int32_t r = saturatingTruncateToInt32(rot * 65536);
        const int32_t a = fixedMul(sx, fixedCosDeg(r, 16, 16));
        const int32_t b = fixedMul(sx, fixedSinDeg(r, 16, 16));
        // The negation goes through unsigned because the product can be the smallest int32, whose
        // signed negation would overflow.
        const int32_t c = static_cast<int32_t>(0u - static_cast<uint32_t>(fixedMul(sy, fixedSinDeg(r, 16, 16))));
        const int32_t d = fixedMul(sy, fixedCosDeg(r, 16, 16));
        if (matrixIsFloat(&n->matrix)) {
            // Even a float matrix is expected to hold the fixed-point product scaled down, not a
            // sine or cosine computed in floating point. Exact comparison works only because both
            // sides take that route.
            EXPECT_EQ(n->matrix._fp.a, a * (1.0f / 65536)) << what;
            EXPECT_EQ(n->matrix._fp.b, b * (1.0f / 65536)) << what;
            EXPECT_EQ(n->matrix._fp.c, c * (1.0f / 65536)) << what;
            EXPECT_EQ(n->matrix._fp.d, d * (1.0f / 65536)) << what;
        } else {
            EXPECT_EQ(n->matrix._fixed.a, a) << what;
            EXPECT_EQ(n->matrix._fixed.b, b) << what;
            EXPECT_EQ(n->matrix._fixed.c, c) << what;
            EXPECT_EQ(n->matrix._fixed.d, d) << what;
        }
    }
};

TEST_F(GeometryTest, SetMatrixKeepsTheCachedScalesAndRotation) {
    SObject* v9 = parentIn(9);
    SObject* n = shape(v9, SRECT{0, 100, 0, 100}, 1);
    n->setMatrix(floatMatrix(2.5f, 0, 0, 1, 0, 0));
    EXPECT_EQ(n->xScalePercent, 250);
    EXPECT_EQ(n->yScalePercent, 100);
    EXPECT_EQ(n->rotationDegrees, 0);

    // Here the y scale takes its sign from d: -2 gives -200 percent, while the rotation would stay
    // 0.
    n->setMatrix(floatMatrix(1, 0, 0, -2, 0, 0));
    EXPECT_EQ(n->yScalePercent, -200) << "only d set: its own product";
    n->setMatrix(floatMatrix(0.5f, 0, 0, -2, 0, 0));
    EXPECT_LT(n->yScalePercent, 0) << "a mirrored matrix has a negative y scale";
    EXPECT_DOUBLE_EQ(n->xScalePercent, 50);

    // SWF 8: the matrix is taken, the cache is not touched.
    SObject* v8 = parentIn(8);
    SObject* old = shape(v8, SRECT{0, 100, 0, 100}, 1);
    // These three values cannot come out of the matrix set below, which would give 250, 100 and 0,
    // so a write to any of them would show.
    old->xScalePercent = 17;
    old->yScalePercent = 19;
    old->rotationDegrees = 23;
    old->setMatrix(floatMatrix(2.5f, 0, 0, 1, 5, 6));
    EXPECT_EQ(old->xScalePercent, 17);
    EXPECT_EQ(old->yScalePercent, 19);
    EXPECT_EQ(old->rotationDegrees, 23);
    EXPECT_EQ(old->matrix.tx, 5);
}

TEST_F(GeometryTest, CharacterBoundsFollowTheVersion) {
    const SRECT strokes{0, 200, 0, 100};
    const SRECT edges{10, 190, 10, 90};
    // Both nodes have the same bounds and the same inset; only the movie version differs, so a
    // difference in the results comes from the version.
    SObject* s7 = shape(parentIn(7), strokes, 1, 10);
    SObject* s9 = shape(parentIn(9), strokes, 1, 10);
    SRECT out;
    // With false the call asks for the edge bounds, with true for the full bounds including
    // strokes.
    s7->calcCharacterBounds(false, &out);
    EXPECT_EQ(out, strokes) << "SWF 7 has no edge bounds";
    s9->calcCharacterBounds(false, &out);
    EXPECT_EQ(out, edges);
    s9->calcCharacterBounds(true, &out);
    EXPECT_EQ(out, strokes);
    // The rectangle still holds the stroke bounds from the call before, so an empty result proves
    // that the call wrote it.
    s9->calcGlobalBounds(&out, false);
    EXPECT_TRUE(rectIsEmpty(&out)) << "a plain shape has no focus bounds";
}

TEST_F(GeometryTest, BoundsInLocalParentAndRootSpace) {
    SObject* top = parentIn(9);
    // A sprite scaled by 2 at (1000, 500) holding a shape turned a quarter
    // at (100, 0): the shape's (x, y) maps to (100 - y, x) in the sprite,
    // and to (1000 + 2(100 - y), 500 + 2x) in root space.
    SObject* s = sprite(top, 1);
    s->setMatrix(floatMatrix(2, 0, 0, 2, 1000, 500));
    SObject* leaf = shape(s, SRECT{0, 40, 0, 20}, 1);
    leaf->setMatrix(floatMatrix(0, 1, -1, 0, 100, 0));

    SRECT out;
    // With x in 0..40 and y in 0..20, 100 - y runs from 80 to 100 and the new y runs from 0 to 40.
    leaf->getBounds(&out, false, false);
    EXPECT_EQ(out, (SRECT{80, 100, 0, 40})) << "parent space";
    // The sprite's own matrix is applied to the union of its children: 1000 + 2 x 80 = 1160, 1000
    // + 2 x 100 = 1200, and 500 + 2 x 40 = 580. Its parent adds nothing, so the root-space results
    // below are the same.
    s->getBounds(&out, false, false);
    EXPECT_EQ(out, (SRECT{1160, 1200, 500, 580})) << "the sprite's bounds in its parent";
    leaf->getBounds(&out, true, false);
    EXPECT_EQ(out, (SRECT{1160, 1200, 500, 580})) << "root space";
    s->calcGlobalBounds(&out, false);
    EXPECT_EQ(out, (SRECT{1160, 1200, 500, 580}));
}

TEST_F(GeometryTest, InvalidationMarksAncestorsOnce) {
    SObject* top = parentIn(9);
    SObject* a = sprite(top, 1);
    SObject* b = sprite(a, 1);
    SObject* leaf = shape(b, SRECT{0, 10, 0, 10}, 1);
    // The marks are cleared all the way up first; a bit left over from building the tree would
    // stop the walk early or make the checks pass by themselves.
    for (SObject* n = leaf; n; n = n->parent)
        n->flags &= ~(SObject::ChildChanged | SObject::Changed);
    leaf->setDirty(SObject::Changed);
    for (SObject* n = leaf->parent; n; n = n->parent)
        EXPECT_TRUE(n->flags & SObject::ChildChanged);
    EXPECT_FALSE(leaf->flags & SObject::ChildChanged);

    // An ancestor chain cleared above b stays clear: b already has the bit.
    a->flags &= ~SObject::ChildChanged;
    // The early stop relies on an invariant: when a node carries ChildChanged, its ancestors carry
    // it too. Code that clears the bit on an ancestor must therefore also deal with the marked
    // nodes below it, or later changes there no longer reach the root.
    leaf->setDirty(SObject::Changed);
    EXPECT_FALSE(a->flags & SObject::ChildChanged) << "the walk stops at a node already marked";
}

TEST_F(GeometryTest, ScaleRotationAndSizeSaturate) {
    struct Case {
        int index;
        double value;
    };
    const Case cases[] = {
        {SObject::kPropertyXScale, 1e12},  {SObject::kPropertyXScale, kInf},     {SObject::kPropertyXScale, -kInf},
        {SObject::kPropertyXScale, kNaN},  {SObject::kPropertyYScale, 1e12},     {SObject::kPropertyYScale, -kInf},
        {SObject::kPropertyYScale, kNaN},  {SObject::kPropertyRotation, 1e12},   {SObject::kPropertyRotation, kInf},
        {SObject::kPropertyRotation, -kInf}, {SObject::kPropertyRotation, kNaN}, {SObject::kPropertyWidth, 1e12},
        {SObject::kPropertyWidth, kInf},   {SObject::kPropertyWidth, -kInf},     {SObject::kPropertyWidth, kNaN},
        {SObject::kPropertyHeight, 1e12},  {SObject::kPropertyHeight, kInf},     {SObject::kPropertyHeight, kNaN},
    };
    SObject* top = parentIn(9);
    int depth = 1;
    for (const Case& c : cases) {
        // Each case gets a node of its own, so a saturated scale or a stored NaN does not carry
        // over into the next case.
        SObject* n = shape(top, SRECT{0, 200, 0, 100}, depth++);
        n->xScalePercent = 100;
        n->yScalePercent = 100;
        n->setScaleRotationOrSize(c.index, c.value);
        const std::string what = "property " + std::to_string(c.index) + " = " + std::to_string(c.value);
        double xs = 100, ys = 100, rot = 0;
        switch (c.index) {
        case SObject::kPropertyXScale: xs = c.value; break;
        case SObject::kPropertyYScale: ys = c.value; break;
        case SObject::kPropertyRotation: rot = c.value; break;
        // The percentage itself is not clamped: a width of 1e12 pixels stores 1e13 percent, and
        // only the conversion to 16.16 saturates.
        case SObject::kPropertyWidth: xs = c.value / 10.0 * 100; break;   // 200 twips = 10 pixels
        case SObject::kPropertyHeight: ys = c.value / 5.0 * 100; break;   // 100 twips = 5 pixels
        }
        // The cached rotation and the matrix part ways here: the cache keeps the NaN, while the
        // matrix is built as if the angle were 0.
        if (c.index == SObject::kPropertyRotation && std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(n->rotationDegrees)) << "NaN stays stored";
        }
        // For a height case xs is still 100, so this also checks that setting the height leaves
        // the x scale alone. The y scale is checked through the matrix.
        if (c.index == SObject::kPropertyWidth || c.index == SObject::kPropertyHeight) {
            // NaN compares unequal to itself, so it needs a branch of its own.
            if (std::isnan(xs))
                EXPECT_TRUE(std::isnan(n->xScalePercent)) << what;
            else
                EXPECT_EQ(n->xScalePercent, xs) << what;
        }
        expectRebuilt(n, xs, ys, rot, what.c_str());
    }
}

TEST_F(GeometryTest, SizeOfAnEmptyOrZeroWidthShape) {
    SObject* top = parentIn(9);
    SObject* n = shape(top, SRECT{0, 200, 0, 100}, 1);
    n->xScalePercent = n->yScalePercent = 100;
    n->setScaleRotationOrSize(SObject::kPropertyWidth, 0);
    EXPECT_EQ(n->xScalePercent, 0);
    EXPECT_EQ(n->yScalePercent, 100);

    SObject* line = shape(top, SRECT{50, 50, 0, 100}, 2);
    line->xScalePercent = line->yScalePercent = 100;
    // Dividing 30 pixels by a width of zero would give infinity, which would saturate into a huge
    // matrix; the setter stores 0 percent instead.
    line->setScaleRotationOrSize(SObject::kPropertyWidth, 30);
    EXPECT_EQ(line->xScalePercent, 0) << "no width to scale: 0, not infinity";

    SObject* turned = shape(top, SRECT{0, 200, 0, 100}, 3);
    turned->xScalePercent = turned->yScalePercent = 100;
    turned->setScaleRotationOrSize(SObject::kPropertyRotation, kNaN);
    expectRebuilt(turned, 100, 100, 0, "NaN rotation builds as 0");
}

TEST_F(GeometryTest, PixelBoundsAndConcatenatedTransforms) {
    SObject* top = parentIn(9);
    SObject* s = sprite(top, 1);
    // The width of 21 twips is one pixel and a twentieth, which must round out to 2 pixels; the
    // height of 40 is exactly 2.
    shape(s, SRECT{0, 21, 0, 40}, 1);
    SRECT px;
    s->getPixelBounds(&px);
    EXPECT_EQ(px.xmax - px.xmin, 2) << "21 twips at 20 twips per pixel";
    EXPECT_EQ(px.ymax - px.ymin, 2);

    // A node under no root: no concatenated transform.
    SObject* loose = new (gc) SObject();
    keep(loose);
    DrawTransform t{};
    EXPECT_FALSE(loose->getConcatenatedParentTransform(&t));
    MATRIX m;
    EXPECT_FALSE(loose->getConcatenatedMatrix(&m, false));

    // Colour transforms combine down the chain.
    ColorTransform half{kColorTransformHasMultipliers | kColorTransformHasAddends, 128, 10, 256, 0, 256, 0, 256, 0};
    s->setColorTransform(half);
    SObject* leaf = s->firstChild;
    leaf->setColorTransform(half);
    ColorTransform out;
    leaf->getConcatenatedColorTransform(&out);
    // Multipliers combine as 128 x 128 >> 8 = 64. The child's addend goes through the parent's
    // multiplier before the parent's own is added: (10 x 128 >> 8) + 10 = 15.
    EXPECT_EQ(out.aMul, 64);
    EXPECT_EQ(out.aAdd, 10 + (10 * 128 >> 8));
}

TEST_F(GeometryTest, CopyingADrawTransformKeepsAtMost24Layers) {
    DrawTransform source{};
    // The count is larger than the arrays, so a copy that trusted it would run past their ends.
    source.blendStack.count = 30;
    for (int i = 0; i < kBlendStackDepth; ++i) {
        source.blendStack.modes[i] = static_cast<uint8_t>(i + 1);
        source.blendStack.layers[i] = static_cast<uint16_t>(100 + i);
        // Only even slots get a record, so the copy has to handle null entries between filled
        // ones.
        if (i % 2 == 0) {
            auto* e = static_cast<RBlendStackEntry*>(Krgc::systemAlloc(sizeof(RBlendStackEntry), Krgc::kSystemAllocZero));
            e->transform = ColorTransform{1, static_cast<int16_t>(i), 0, 256, 0, 256, 0, 256, 0};
            source.blendStack.entries[i] = e;
        }
    }
    DrawTransform target{};
    target.copyFrom(source);
    EXPECT_EQ(target.blendStack.count, kBlendStackDepth);
    for (int i = 0; i < kBlendStackDepth; ++i) {
        EXPECT_EQ(target.blendStack.modes[i], i + 1);
        EXPECT_EQ(target.blendStack.layers[i], 100 + i);
        if (i % 2 == 0) {
            ASSERT_NE(target.blendStack.entries[i], nullptr);
            // Each side frees its own records, so a shared pointer would be freed twice.
            EXPECT_NE(target.blendStack.entries[i], source.blendStack.entries[i]) << "a record of its own";
            EXPECT_EQ(target.blendStack.entries[i]->transform.aMul, i);
        } else {
            EXPECT_EQ(target.blendStack.entries[i], nullptr);
        }
    }
    // Copying a shorter stack frees the records past it.
    DrawTransform shorter{};
    target.copyFrom(shorter);
    EXPECT_EQ(target.blendStack.count, 0);
    for (int i = 0; i < kBlendStackDepth; ++i) {
        EXPECT_EQ(target.blendStack.entries[i], nullptr);
        if (source.blendStack.entries[i])
            Krgc::systemFree(source.blendStack.entries[i]);
    }
}

TEST_F(GeometryTest, TransformPassVisitsOnlyTheChangedBranch) {
    SObject* top = parentIn(9);
    SObject* left = sprite(top, 1);
    SObject* right = sprite(top, 2);
    SObject* l1 = shape(left, SRECT{0, 100, 0, 100}, 1);
    SObject* r1 = shape(right, SRECT{0, 100, 0, 100}, 1);
    DrawTransform root{};
    matrixSetIdentity(&root.matrix, player.get());
    root.colorTransform = kIdentityColorTransform;
    // The first pass computes bounds for the whole tree and clears the marks, so that the second
    // pass has only l1's change to follow.
    list->getRootNode()->updateTransforms(root, 0);
    EXPECT_EQ(l1->deviceBounds, drawnArea(l1, SRECT{0, 100, 0, 100}));

    // Only l1 changes: r1's bounds are left as a marker shows.
    const SRECT marker{1, 2, 3, 4};
    r1->deviceBounds = marker;
    l1->setMatrix(floatMatrix(1, 0, 0, 1, 300, 0));
    l1->setDirty(SObject::Changed);
    EXPECT_TRUE(left->flags & SObject::ChildChanged);
    list->getRootNode()->updateTransforms(root, 0);
    EXPECT_EQ(r1->deviceBounds, marker) << "the unchanged branch is not visited";
    EXPECT_EQ(l1->deviceBounds, drawnArea(l1, SRECT{300, 400, 0, 100}));
    // The pass consumes the marks it acts on; if they stayed set, later changes would find the
    // path already marked and later passes would visit this branch for nothing.
    EXPECT_FALSE(l1->flags & (SObject::Changed | SObject::TextChangePending));
    EXPECT_FALSE(left->flags & SObject::ChildChanged);
}

TEST_F(GeometryTest, MovingADrawnNodeDirtiesOldAndNewBounds) {
    SObject* top = parentIn(9);
    SObject* n = shape(top, SRECT{0, 100, 0, 100}, 1);
    n->setMatrix(floatMatrix(1, 0, 0, 1, 200, 200));
    coreplayer::Surface* surface = list->mainSurface;
    surface->trackingEnabled = 1;
    DrawTransform root{};
    matrixSetIdentity(&root.matrix, player.get());
    root.colorTransform = kIdentityColorTransform;
    list->getRootNode()->updateTransforms(root, 0);
    n->flags |= SObject::Drawn;  // as drawing marks it
    // The first pass may have recorded areas of its own, so both the count and the union are reset
    // to leave just what the move adds.
    surface->dirtyCount = 0;
    rectSetEmpty(&surface->dirtyUnion);

    n->setMatrix(floatMatrix(1, 0, 0, 1, 1000, 1000));
    n->setDirty(SObject::Changed);
    list->getRootNode()->updateTransforms(root, 0);
    ASSERT_EQ(surface->dirtyCount, 2);
    SRECT oldArea = drawnArea(n, SRECT{200, 300, 200, 300});
    SRECT newArea = drawnArea(n, SRECT{1000, 1100, 1000, 1100});
    // A margin of 2 x oversampling goes on all four sides, after the half pixel that drawnArea
    // adds at the right and bottom.
    rectInflate(2 * surface->oversampling, &oldArea);
    rectInflate(2 * surface->oversampling, &newArea);
    // The order is part of the check: the area the node leaves comes first, then the one it moves
    // to.
    EXPECT_EQ(surface->dirtyRects[0], oldArea);
    EXPECT_EQ(surface->dirtyRects[1], newArea);
}

TEST_F(GeometryTest, ChangedBitmapPixelsDirtyTheirArea) {
    SObject* top = parentIn(9);
    SObject* bitmap = place(top, character(top, SCharacter::kBitmapObject, 400), 1);
    bitmap->setMatrix(floatMatrix(2, 0, 0, 2, 100, 100));
    coreplayer::Surface* surface = list->mainSurface;
    surface->trackingEnabled = 1;
    DrawTransform root{};
    matrixSetIdentity(&root.matrix, player.get());
    root.colorTransform = kIdentityColorTransform;
    list->getRootNode()->updateTransforms(root, 0);
    surface->dirtyCount = 0;
    rectSetEmpty(&surface->dirtyUnion);

    // The rectangle is in bitmap pixels, x from 1 to 3 and y from 2 to 5. That is 20..60 by
    // 40..100 in twips, and 140..220 by 180..300 after the node's matrix. No half pixel is added
    // before the margin.
    player->bitmapChanges[bitmap] = {SRECT{1, 3, 2, 5}, true};
    bitmap->setDirty(SObject::BitmapChanged);
    list->getRootNode()->updateTransforms(root, 0);
    ASSERT_EQ(surface->dirtyCount, 1);
    // Pixels are 20 twips, then the node's scale of 2 and its offset.
    SRECT expected{100 + 2 * 20, 100 + 2 * 60, 100 + 2 * 40, 100 + 2 * 100};
    rectInflate(2 * surface->oversampling, &expected);
    EXPECT_EQ(surface->dirtyRects[0], expected);
    EXPECT_FALSE(bitmap->flags & SObject::BitmapChanged);
    EXPECT_TRUE(rectIsEmpty(&player->bitmapChanges[bitmap].pixels)) << "the bitmap forgets what was taken";

    // Without a pixel store the flag stays for the next pass.
    player->bitmapChanges[bitmap] = {SRECT{0, 1, 0, 1}, false};
    bitmap->setDirty(SObject::BitmapChanged);
    list->getRootNode()->updateTransforms(root, 0);
    EXPECT_FALSE(bitmap->flags & SObject::BitmapChanged) << "the full recompute clears it";
}

TEST_F(GeometryTest, ASpriteTurningOverEightFrames) {
    SObject* top = parentIn(9);
    SObject* s = sprite(top, 1);
    SObject* art = shape(s, SRECT{0, 200, 0, 100}, 1);
    s->setMatrix(floatMatrix(1, 0, 0, 1, 1000, 1000));
    s->xScalePercent = s->yScalePercent = 100;
    coreplayer::Surface* surface = list->mainSurface;
    surface->trackingEnabled = 1;
    DrawTransform root{};
    matrixSetIdentity(&root.matrix, player.get());
    root.colorTransform = kIdentityColorTransform;
    list->getRootNode()->updateTransforms(root, 0);
    art->flags |= SObject::Drawn;

    // Rotation, x scale, and the sprite's bounds in root space worked out
    // by hand from (x, y) -> (sx x cos - y sin + 1000, sx x sin + y cos + 1000).
    struct Frame {
        double rotation;
        double xScale;
        SRECT bounds;
    };
    // Frame two, for example: at 90 degrees and 200 percent, x' = 1000 - y gives 900..1000 and y'
    // = 1000 + 2x gives 1000..1400. The four poses run twice, so the second round starts from a
    // turned and scaled node and would show rounding errors that build up.
    const Frame frames[] = {
        {0, 100, SRECT{1000, 1200, 1000, 1100}}, {90, 200, SRECT{900, 1000, 1000, 1400}},
        {180, 50, SRECT{900, 1000, 900, 1000}},  {270, 150, SRECT{1000, 1100, 700, 1000}},
        {0, 100, SRECT{1000, 1200, 1000, 1100}}, {90, 200, SRECT{900, 1000, 1000, 1400}},
        {180, 50, SRECT{900, 1000, 900, 1000}},  {270, 150, SRECT{1000, 1100, 700, 1000}},
    };
    // The first frame leaves the sprite where it is, so old and new areas coincide there.
    SRECT before = SRECT{1000, 1200, 1000, 1100};
    for (const Frame& f : frames) {
        surface->dirtyCount = 0;
        rectSetEmpty(&surface->dirtyUnion);
        s->setScaleRotationOrSize(SObject::kPropertyRotation, f.rotation);
        // Both properties are set before the single pass, so the pose between them must not leave
        // a dirty area. In frame three, 180 degrees with the old 200 percent would reach x = 600,
        // outside the expected union that starts at about 900.
        s->setScaleRotationOrSize(SObject::kPropertyXScale, f.xScale);
        s->setDirty(SObject::Changed);
        list->getRootNode()->updateTransforms(root, 0);
        art->flags |= SObject::Drawn;  // as drawing marks it

        SRECT bounds;
        s->getBounds(&bounds, true, false);
        EXPECT_EQ(bounds, f.bounds) << "rotation " << f.rotation;
        SRECT inRoot;
        // The shape has no offset or scale of its own, so its root bounds equal the sprite's.
        art->getBounds(&inRoot, true, false);
        EXPECT_EQ(inRoot, f.bounds);
        EXPECT_EQ(art->deviceBounds, drawnArea(art, f.bounds));

        SRECT oldArea = drawnArea(art, before);
        SRECT newArea = drawnArea(art, f.bounds);
        rectInflate(2 * surface->oversampling, &oldArea);
        rectInflate(2 * surface->oversampling, &newArea);
        SRECT both;
        rectUnion(&oldArea, &newArea, &both);
        EXPECT_EQ(surface->dirtyUnion, both) << "old and new areas, nothing else";
        before = f.bounds;
    }
}

TEST_F(GeometryTest, DeepTreesStayOffTheMachineStack) {
    SObject* top = parentIn(9);
    SObject* n = top;
    // One stack frame per level would need about 10 MB at just 100 bytes a frame, so each walk
    // below has to loop or keep its own stack on the heap.
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i) {
        auto* child = new (gc) SObject();
        child->kind = SCharacter::kSprite;
        matrixSetIdentity(&child->matrix, player.get());
        // The nodes are made without the place helper, so kind, matrix and flags are set by hand;
        // Changed gives the transform pass work at each level.
        child->flags = SObject::Visible | SObject::Changed;
        n->addChild(child);
        n = child;
    }
    // CPU time of this thread is measured, so other load on the machine does not count. The limit
    // also catches quadratic walks: climbing to the root from each node would take about 5 billion
    // steps.
    const double start = testsupport::threadCpuSeconds();
    SRECT out;
    top->getBounds(&out, true, false);
    DrawTransform root{};
    matrixSetIdentity(&root.matrix, player.get());
    root.colorTransform = kIdentityColorTransform;
    list->getRootNode()->updateTransforms(root, 0);
    top->refreshSubtree(false);
    top->setDisplayListRecursive(list);
    DrawTransform t{};
    // Called on the deepest node, this climbs through all 100000 levels.
    EXPECT_TRUE(n->getConcatenatedParentTransform(&t));
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
    // The cleared mark shows that the pass really got to the bottom of the chain.
    EXPECT_FALSE(n->flags & SObject::Changed);
}

}  // namespace
