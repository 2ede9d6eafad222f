// Cached subtrees drawn by the real software renderer look as they do
// uncached: a cached sprite under a vector mask, a cached mask over a
// cached maskee, blend modes inside a cached subtree and on the cached
// node itself, a child growing past the image, an opaque background and a
// scroll rectangle under rotation. Each scene is drawn uncached, then
// cached (twice, the second frame reusing the image), and the screens are
// compared.
#include "tests/api/display/ScriptDrawingFixture.h"

#include "render/software/BitmapCache.h"
#include "render/software/RasterPlayerServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace cached_subtree_test {

using script_drawing::kBackground;
using script_drawing::kShapeClassId;
using script_drawing::kStageSide;

class CachedSubtree : public script_drawing::ScriptDrawingFixture {
protected:
    SpriteObject* sprite() { return construct<SpriteObject>(DisplayObject::kSpriteClassId); }
    ShapeObject* shape() { return construct<ShapeObject>(kShapeClassId); }
    // Sprite with a red 30 x 20 rectangle at (4, 6) and a half-transparent
    // blue child over part of it (inside it, when the child blends: a blend
    // mode inside a cached subtree blends with the subtree's pixels only).
    SpriteObject* scene(ShapeObject** childOut = nullptr, bool childInside = false)
    {
        SpriteObject* object = sprite();
        fillRect(object, 0xCC3300, 1, 4, 6, 30, 20);
        ShapeObject* child = shape();
        if (childInside)
            fillRect(child, 0x2080FF, 0.6, 10, 9, 16, 12);
        else
            fillRect(child, 0x2080FF, 0.6, 18, 12, 20, 24);
        runOk([&] { object->addChild(child); });
        if (childOut)
            *childOut = child;
        return object;
    }
};

struct Scene {
    const char* name;
    // Builds the scene under the holder; answers the node to cache and,
    // when set, the change made between two frames.
    std::function<DisplayObject*(ContainerObject* holder, std::function<void()>* change)> build;
    int tolerance;
};

TEST_F(CachedSubtree, EachSceneCachedLooksAsItDoesUncached)
{
    startDrawing();
    const Scene scenes[] = {
        {"a cached sprite under a vector mask, its child moved",
         [&](ContainerObject* holder, std::function<void()>* change) {
             ShapeObject* child = nullptr;
             SpriteObject* object = scene(&child);
             *change = [this, child] { runOk([&] { child->set_x(-3); }); };
             ShapeObject* mask = shape();
             runOk([&] {
                 mask->get_graphics()->beginFill(0, 1);
                 mask->get_graphics()->drawRoundRect(8, 6, 24, 24, 24, 24);
                 mask->get_graphics()->endFill();
                 holder->addChild(object);
                 holder->addChild(mask);
                 object->set_mask(mask);
                 object->set_x(3);
             });
             return object;
         },
         1},
        {"a cached mask over a cached maskee",
         [&](ContainerObject* holder, std::function<void()>*) {
             SpriteObject* object = scene();
             SpriteObject* mask = sprite();
             fillRect(mask, 0, 1, 10, 8, 14, 30);
             runOk([&] {
                 holder->addChild(object);
                 holder->addChild(mask);
                 mask->set_cacheAsBitmap(true);
                 object->set_mask(mask);
             });
             return object;
         },
         1},
        {"a multiplying child inside",
         [&](ContainerObject* holder, std::function<void()>*) {
             ShapeObject* child = nullptr;
             SpriteObject* object = scene(&child, true);
             runOk([&] {
                 child->set_blendMode(core->internConstantCString("multiply"));
                 holder->addChild(object);
             });
             return object;
         },
         1},
        {"a screening child inside",
         [&](ContainerObject* holder, std::function<void()>*) {
             ShapeObject* child = nullptr;
             SpriteObject* object = scene(&child, true);
             runOk([&] {
                 child->set_blendMode(core->internConstantCString("screen"));
                 holder->addChild(object);
             });
             return object;
         },
         1},
        {"the cached node itself multiplying",
         [&](ContainerObject* holder, std::function<void()>*) {
             SpriteObject* under = sprite();
             fillRect(under, 0x40FF40, 1, 0, 0, 50, 50);
             SpriteObject* object = scene();
             runOk([&] {
                 holder->addChild(under);
                 holder->addChild(object);
                 object->set_blendMode(core->internConstantCString("multiply"));
             });
             return object;
         },
         1},
        {"a child growing past the image",
         [&](ContainerObject* holder, std::function<void()>* change) {
             ShapeObject* child = nullptr;
             SpriteObject* object = scene(&child);
             runOk([&] { holder->addChild(object); });
             *change = [this, child] { fillRect(child, 0x00C000, 1, 30, 30, 25, 20); };
             return object;
         },
         1},
        {"an opaque background under rotation",
         [&](ContainerObject* holder, std::function<void()>*) {
             SpriteObject* object = scene();
             runOk([&] {
                 object->set_opaqueBackground(core->intToAtom(0x304050));
                 object->set_rotation(25);
                 object->set_x(16);
                 holder->addChild(object);
             });
             return object;
         },
         1},
        {"a scroll rectangle under rotation, scrolled",
         [&](ContainerObject* holder, std::function<void()>* change) {
             SpriteObject* object = scene();
             *change = [this, object] {
                 runOk([&] { object->set_scrollRect(static_cast<RectangleObject*>(
                                 keep(toplevel->newRectangle(9, 7, 24, 20)))); });
             };
             runOk([&] {
                 auto* r = static_cast<RectangleObject*>(keep(toplevel->newRectangle(6, 4, 24, 20)));
                 object->set_scrollRect(r);
                 object->set_rotation(20);
                 object->set_x(20);
                 holder->addChild(object);
             });
             return object;
         },
         1},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        // Uncached: the scene, then its change, drawn.
        ContainerObject* holder = holderOnStage();
        std::function<void()> change;
        s.build(holder, &change);
        redrawAll();
        if (change) {
            change();
            drawScreen();
        }
        const std::vector<uint32_t> uncached = screen();
        int coloured = 0;
        for (uint32_t p : uncached)
            coloured += p != kBackground ? 1 : 0;
        EXPECT_GT(coloured, 200) << "the scene shows";
        runOk([&] {
            while (holder->get_numChildren() > 0)
                holder->removeChildAt(0);
        });
        // Cached: the same scene made again and drawn through its image,
        // then changed; the next frame reuses what it can.
        change = nullptr;
        DisplayObject* node = s.build(holder, &change);
        runOk([&] { node->set_cacheAsBitmap(true); });
        redrawAll();
        const coreplayer::Surface* surface = node->node()->ext().cachedSurface;
        ASSERT_NE(surface, nullptr);
        EXPECT_GE(surface->drawCount, 1u) << "drawn through its image";
        if (change) {
            change();
            drawScreen();
        }
        EXPECT_EQ(pixelsDiffering(screen(), uncached, s.tolerance), 0);
        drawScreen();
        EXPECT_EQ(pixelsDiffering(screen(), uncached, s.tolerance), 0) << "the next frame";
        runOk([&] {
            while (holder->get_numChildren() > 0)
                holder->removeChildAt(0);
        });
    }
}

// A scroll rectangle alone makes no image: the subtree is drawn directly,
// clipped to the rectangle.
TEST_F(CachedSubtree, AScrollRectangleAloneDrawsDirectlyWithoutACanvas)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    fillRect(object, 0xCC3300, 1, 0, 0, 50, 50);
    runOk([&] {
        object->set_scrollRect(static_cast<RectangleObject*>(keep(toplevel->newRectangle(5, 5, 20, 10))));
        object->set_x(8);
        object->set_y(8);
        holder->addChild(object);
    });
    redrawAll();
    const coreplayer::Surface* surface = object->node()->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->bitmap, nullptr);
    EXPECT_EQ(surface->drawCount, 0u);
    for (int32_t y = 0; y < kStageSide; ++y) {
        for (int32_t x = 0; x < kStageSide; ++x) {
            const bool inside = x >= 8 && x < 28 && y >= 8 && y < 18;
            ASSERT_EQ(pixel(x, y), inside ? 0xFFCC3300u : kBackground) << x << ", " << y;
        }
    }
}

// A node whose image would exceed the size limit is drawn directly; its
// opaque background is still drawn under it, over the subtree's bounds, and
// the subtree over the background (before: the background was lost).
TEST_F(CachedSubtree, ANodeTooLargeForAnImageKeepsItsOpaqueBackground)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    fillRect(object, 0xCC3300, 1, 4, 6, 10, 10);
    // A far pixel makes the subtree wider than any image may be.
    fillRect(object, 0x00C000, 1, 8400, 30, 1, 1);
    runOk([&] {
        object->set_opaqueBackground(core->intToAtom(0x304050));
        object->set_x(2);
        holder->addChild(object);
    });
    redrawAll();
    const coreplayer::Surface* surface = object->node()->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->bitmap, nullptr) << "no image";
    EXPECT_EQ(surface->drawCount, 0u);
    for (int32_t y = 0; y < kStageSide; ++y) {
        for (int32_t x = 0; x < kStageSide; ++x) {
            const bool shape = x >= 6 && x < 16 && y >= 6 && y < 16;
            const bool bounds = x >= 6 && y >= 6 && y < 31;
            const uint32_t expected = shape ? 0xFFCC3300u : bounds ? 0xFF304050u : kBackground;
            ASSERT_EQ(pixel(x, y), expected) << x << ", " << y;
        }
    }
}

// An image shown again counts as use of every image inside it: a cached
// child shown only through its cached parent is not the first purged.
TEST_F(CachedSubtree, ShowingAnImageTouchesTheImagesInsideIt)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* outer = sprite();
    fillRect(outer, 0xCC3300, 1, 2, 2, 20, 20);
    SpriteObject* inner = sprite();
    fillRect(inner, 0x2080FF, 1, 6, 6, 8, 8);
    SpriteObject* other = sprite();
    fillRect(other, 0x40FF40, 1, 30, 30, 20, 20);
    runOk([&] {
        outer->addChild(inner);
        holder->addChild(outer);
        holder->addChild(other);
        for (SpriteObject* s : {outer, inner, other})
            s->set_cacheAsBitmap(true);
    });
    redrawAll();
    const coreplayer::Surface* outerSurface = outer->node()->ext().cachedSurface;
    const coreplayer::Surface* innerSurface = inner->node()->ext().cachedSurface;
    ASSERT_NE(outerSurface, nullptr);
    ASSERT_NE(innerSurface, nullptr);
    ASSERT_NE(outerSurface->bitmap, nullptr);
    ASSERT_NE(innerSurface->bitmap, nullptr);
    // The next frame shows the kept images: the outer one, then the other.
    drawScreen();
    BitmapCache* cache = list->rasterPlayer()->bitmapCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_GT(cache->purgeBytes(1), 0u);
    EXPECT_EQ(outerSurface->bitmap, nullptr) << "the outer image is the least recently used";
    EXPECT_NE(innerSurface->bitmap, nullptr) << "the image inside it was used with it";
}

// A cached mask over a cached node masks by the alpha of its image: where
// the mask is opaque the node shows as unmasked, where the mask is 40%
// opaque the node shows at about 40% over the background, elsewhere
// nothing; moving the mask moves what shows. (A mask drawn as a clip
// would show the node whole under both parts.)
TEST_F(CachedSubtree, ACachedMaskOverACachedNodeMasksByItsAlpha)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* plain = scene();
    runOk([&] {
        holder->addChild(plain);
        plain->set_cacheAsBitmap(true);
    });
    redrawAll();
    const std::vector<uint32_t> unmasked = screen();
    runOk([&] { holder->removeChild(plain); });

    SpriteObject* object = scene();
    SpriteObject* mask = sprite();
    fillRect(mask, 0, 1, 10, 8, 8, 30);
    fillRect(mask, 0, 0.4, 18, 8, 8, 30);
    runOk([&] {
        holder->addChild(object);
        holder->addChild(mask);
        mask->set_cacheAsBitmap(true);
        object->set_cacheAsBitmap(true);
        object->set_mask(mask);
    });
    const auto channel = [](uint32_t p, int shift) { return static_cast<int32_t>((p >> shift) & 0xFF); };
    const auto check = [&](int32_t maskX) {
        for (int32_t y = 0; y < kStageSide; ++y) {
            for (int32_t x = 0; x < kStageSide; ++x) {
                const uint32_t u = unmasked[static_cast<size_t>(y) * kStageSide + x];
                const bool rows = y >= 8 && y < 38;
                const bool full = rows && x >= maskX + 10 && x < maskX + 18;
                const bool part = rows && x >= maskX + 18 && x < maskX + 26;
                const uint32_t p = pixel(x, y);
                if (full) {
                    ASSERT_EQ(p, u) << x << ", " << y;
                } else if (part && u != kBackground) {
                    // The channel the node changes most shows about 40% of
                    // its change.
                    int best = 0;
                    for (int shift : {0, 8, 16})
                        if (std::abs(channel(u, shift) - channel(kBackground, shift)) >
                            std::abs(channel(u, best) - channel(kBackground, best)))
                            best = shift;
                    const double share = double(channel(p, best) - channel(kBackground, best)) /
                                         (channel(u, best) - channel(kBackground, best));
                    ASSERT_NEAR(share, 0.4, 0.06) << x << ", " << y;
                } else {
                    ASSERT_EQ(p, kBackground) << x << ", " << y;
                }
            }
        }
    };
    redrawAll();
    check(0);
    drawScreen();
    check(0);
    runOk([&] { mask->set_x(5); });
    drawScreen();
    check(5);
    // The mask's drawing grows: its image is drawn again, and the node
    // shows under the new part.
    const size_t at = static_cast<size_t>(20) * kStageSide + 35;
    ASSERT_NE(unmasked[at], kBackground);
    EXPECT_EQ(pixel(35, 20), kBackground);
    fillRect(mask, 0, 1, 28, 8, 6, 30);
    drawScreen();
    EXPECT_EQ(pixel(35, 20), unmasked[at]);
    EXPECT_EQ(pixel(12, 20), kBackground) << "the rest as it was";
}

// At 2 and 4 render units a pixel a cached sprite still looks as its
// uncached twin beside it, frame after frame: drawn whole, moved by whole
// pixels (its image reused as it is), a child moved (drawn again in part).
TEST_F(CachedSubtree, AtSeveralUnitsAPixelTheImageIsPlacedAndRedrawnAsTheUncachedScene)
{
    constexpr int32_t kTwinShift = 64;  // pixels
    struct Step {
        const char* what;
        // Applied to the sprite and its child, x given for the cached one.
        std::function<void(SpriteObject*, ShapeObject*, double shift)> change;
        enum { Whole, Part, Reused } drawn;
    };
    const Step steps[] = {
        {"drawn first", [](SpriteObject*, ShapeObject*, double) {}, Step::Whole},
        {"moved by whole pixels", [](SpriteObject* o, ShapeObject*, double d) { o->set_x(7 + d); }, Step::Reused},
        // Inside the sprite's bounds as they were.
        {"its child moved", [](SpriteObject*, ShapeObject* c, double) { c->set_x(-3); }, Step::Part},
        {"moved back", [](SpriteObject* o, ShapeObject*, double d) { o->set_x(2 + d); }, Step::Reused},
    };
    for (const int32_t unit : {2, 4}) {
        SCOPED_TRACE(testing::Message() << unit << " units a pixel");
        restartDrawing(2 * kTwinShift, MemoryDisplayContext::kFormat, unit);
        ContainerObject* holder = holderOnStage();
        ShapeObject* child = nullptr;
        ShapeObject* twinChild = nullptr;
        SpriteObject* object = scene(&child, true);
        SpriteObject* twin = scene(&twinChild, true);
        runOk([&] {
            object->set_x(2);
            twin->set_x(2 + kTwinShift);
            holder->addChild(object);
            holder->addChild(twin);
            object->set_cacheAsBitmap(true);
        });
        redrawAll();
        const coreplayer::Surface* surface = object->node()->ext().cachedSurface;
        ASSERT_NE(surface, nullptr);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            runOk([&] {
                s.change(object, child, 0);
                s.change(twin, twinChild, kTwinShift);
            });
            const uint32_t draws = surface->drawCount;
            const uint32_t partial = surface->partialDrawCount;
            if (s.drawn == Step::Whole)
                redrawAll();
            else
                drawScreen();
            // (The first image was drawn by the frame before.)
            EXPECT_EQ(surface->drawCount - draws, s.drawn == Step::Part ? 1u : 0u);
            EXPECT_EQ(surface->partialDrawCount - partial, s.drawn == Step::Part ? 1u : 0u);
            const std::vector<uint32_t> shown = screen(2 * kTwinShift);
            int differing = 0;
            int coloured = 0;
            for (int32_t y = 0; y < kTwinShift; ++y) {
                for (int32_t x = 0; x < kTwinShift; ++x) {
                    const uint32_t cached = shown[static_cast<size_t>(y) * 2 * kTwinShift + x];
                    const uint32_t uncached = shown[static_cast<size_t>(y) * 2 * kTwinShift + x + kTwinShift];
                    differing += channelsWithin(cached, uncached, 1) ? 0 : 1;
                    coloured += uncached != script_drawing::kBackground ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(coloured, 200) << "the scene shows";
        }
        runOk([&] {
            holder->removeChild(object);
            holder->removeChild(twin);
        });
    }
}

// Under a script mask that is one solid rectangle on whole pixels, with no
// clip above it, the cached image is copied within the rectangle instead of
// being painted through the mask's clip; any other mask (off whole pixels at
// 2 units a pixel, turned, rounded) paints through the clip. At one unit a
// pixel every edge lies on whole pixels. Frame after frame, the child moved
// in between, the screen is the uncached one's, pixel for pixel.
TEST_F(CachedSubtree, UnderARectangleMaskOnWholePixelsTheImageIsCopiedWithinIt)
{
    struct Row {
        const char* name;
        int32_t unit;
        double x, y, rotation;
        bool rounded;
        bool copied;
    };
    const Row rows[] = {
        {"whole pixels, one unit a pixel", 1, 8, 6, 0, false, true},
        {"half a pixel, one unit a pixel", 1, 8.5, 6.5, 0, false, true},
        {"whole pixels, two units a pixel", 2, 8, 6, 0, false, true},
        {"half a pixel, two units a pixel", 2, 8.5, 6, 0, false, false},
        {"a turned rectangle", 1, 8, 6, 30, false, false},
        {"a rounded rectangle", 1, 8, 6, 0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restartDrawing(kStageSide, MemoryDisplayContext::kFormat, row.unit);
        ContainerObject* holder = holderOnStage();
        ShapeObject* child = nullptr;
        SpriteObject* object = scene(&child, true);
        ShapeObject* mask = shape();
        runOk([&] {
            mask->get_graphics()->beginFill(0, 1);
            if (row.rounded)
                mask->get_graphics()->drawRoundRect(row.x, row.y, 22, 16, 8, 8);
            else
                mask->get_graphics()->drawRect(row.x, row.y, 22, 16);
            mask->get_graphics()->endFill();
            mask->set_rotation(row.rotation);
            holder->addChild(object);
            holder->addChild(mask);
            object->set_mask(mask);
            object->set_x(3);
        });
        // The uncached frames: as placed, and with the child moved.
        redrawAll();
        const std::vector<uint32_t> first = screen();
        runOk([&] { child->set_x(-3); });
        drawScreen();
        const std::vector<uint32_t> moved = screen();
        ASSERT_NE(pixelsDiffering(first, moved, 0), 0) << "the move shows";
        runOk([&] {
            child->set_x(0);
            object->set_cacheAsBitmap(true);
        });
        redrawAll();
        const coreplayer::Surface* surface = object->node()->ext().cachedSurface;
        ASSERT_NE(surface, nullptr);
        const uint32_t copies = surface->rectangleMaskCopies;
        const uint32_t partial = surface->partialDrawCount;
        EXPECT_EQ(pixelsDiffering(screen(), first, 0), 0) << "drawn whole";
        runOk([&] { child->set_x(-3); });
        drawScreen();
        EXPECT_EQ(surface->partialDrawCount, partial + 1) << "drawn again in part";
        EXPECT_EQ(pixelsDiffering(screen(), moved, 0), 0) << "the child moved";
        EXPECT_EQ(surface->rectangleMaskCopies - copies, row.copied ? 1u : 0u) << "the part shown again";
        redrawAll();
        EXPECT_EQ(pixelsDiffering(screen(), moved, 0), 0) << "the kept image shown whole";
        EXPECT_EQ(surface->rectangleMaskCopies - copies, row.copied ? 2u : 0u);
    }
}

}  // namespace cached_subtree_test
}  // namespace tolvane
