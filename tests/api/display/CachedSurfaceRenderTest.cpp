// Bitmap caching and filters set by script, drawn by the real software
// renderer: a cached subtree looks as it does uncached, its image is reused
// while the node only moves and drawn again when something under it
// changes, filters run over the image (a hard drop shadow lands where its
// offset puts it, a blur softens the edges and leaves the middle), and an
// image beyond the surface size limit is drawn without its surface.
#include "api/filters/FilterObjects.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/surfaces/SurfaceBitmapCacheItem.h"
#include "render/software/BitmapCache.h"
#include "render/surfaces/filters/FilterChain.h"
#include "tests/api/display/ScriptDrawingFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace cached_surface_render_test {

using script_drawing::kBackground;
using script_drawing::kOpaque;
using script_drawing::kShapeClassId;
using script_drawing::kStageSide;

struct Channels {
    int a, r, g, b;
};

Channels channelsOf(uint32_t argb)
{
    return {static_cast<int>(argb >> 24), static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
}

bool within(uint32_t x, uint32_t y, int tolerance)
{
    const Channels a = channelsOf(x);
    const Channels b = channelsOf(y);
    return std::abs(a.a - b.a) <= tolerance && std::abs(a.r - b.r) <= tolerance &&
           std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A pixel expected on the screen.
struct Probe {
    int32_t x, y;
    uint32_t colour;
    const char* what;
};

class CachedSurfaceRender : public script_drawing::ScriptDrawingFixture {
protected:
    SpriteObject* sprite() { return construct<SpriteObject>(DisplayObject::kSpriteClassId); }
    void setCached(DisplayObject* object, bool cached)
    {
        runOk([&] { object->set_cacheAsBitmap(cached); });
    }
    coreplayer::Surface* surfaceOf(DisplayObject* object) { return object->node()->ext().cachedSurface; }
    // Caches object (under a small blur when blurred) and draws the whole
    // screen: its surface, with an image.
    coreplayer::Surface* cacheAndDraw(DisplayObject* object, bool blurred)
    {
        setCached(object, true);
        if (blurred)
            setFilters(object, {filter(kBlurFilterClassId, {{"blurX", 2}, {"blurY", 2}})});
        redrawAll();
        coreplayer::Surface* surface = surfaceOf(object);
        EXPECT_NE(surface, nullptr);
        EXPECT_NE(surface ? surface->bitmap : nullptr, nullptr);
        return surface && surface->bitmap ? surface : nullptr;
    }
    uint32_t drawCount(DisplayObject* object)
    {
        coreplayer::Surface* s = surfaceOf(object);
        return s ? s->drawCount : 0;
    }
    // One filter of a class with its properties written by name.
    struct FilterRow {
        const char* name;
        int32_t classId;
        std::vector<std::pair<const char*, double>> writes;
    };
    // The filters a moving child is run through in part: each reaches
    // differently to the sides.
    static std::vector<FilterRow> reachingFilterRows()
    {
        return {
            {"a blur", kBlurFilterClassId, {{"blurX", 6}, {"blurY", 4}}},
            {"a glow", kGlowFilterClassId, {{"blurX", 5}, {"blurY", 5}, {"color", 0x00FFFF}, {"strength", 2}}},
            {"a drop shadow to one side",
             kDropShadowFilterClassId, {{"distance", 5}, {"angle", 30}, {"blurX", 3}, {"blurY", 3}}},
        };
    }
    // On holder, a sprite whose rectangle (8, 8, w, h) holds an 8-pixel
    // half-transparent child at (childX, childY), under the row's filter,
    // drawn whole once.
    struct FilteredSprite {
        SpriteObject* object;
        ShapeObject* child;
    };
    FilteredSprite filteredSpriteWithChild(ContainerObject* holder, const FilterRow& row, double w, double h,
                                           double childX, double childY)
    {
        SpriteObject* object = sprite();
        fillRect(object, 0xCC3300, 1, 8, 8, w, h);
        ShapeObject* child = construct<ShapeObject>(kShapeClassId);
        fillRect(child, 0x2040FF, 0.7, 0, 0, 8, 8);
        runOk([&] {
            child->set_x(childX);
            child->set_y(childY);
            object->addChild(child);
            holder->addChild(object);
        });
        setFilters(object, {filter(row.classId, row.writes)});
        redrawAll();
        return {object, child};
    }
};

TEST_F(CachedSurfaceRender, CachedPixelsEqualTheUncachedDrawing)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    struct Row {
        const char* name;
        double x, y, rotation, scale;
        bool halfTransparentChild;
    };
    const Row rows[] = {
        {"at whole pixels", 0, 0, 0, 1, false},
        {"at a fraction of a pixel", 3.35, 2.6, 0, 1, false},
        {"rotated and scaled", 6.5, 1.25, 30, 1.3, false},
        {"with a half-transparent child", 1.5, 4.75, 0, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* object = sprite();
        fillRect(object, 0xCC3300, 1, 5.5, 7.25, 30, 17);
        if (row.halfTransparentChild) {
            ShapeObject* child = construct<ShapeObject>(kShapeClassId);
            fillRect(child, 0x00FF80, 0.5, 20, 12, 25, 30);
            runOk([&] { object->addChild(child); });
        }
        runOk([&] {
            object->set_x(12);
            object->set_y(row.y);
            object->set_rotation(row.rotation);
            object->set_scaleX(row.scale);
            object->set_scaleY(row.scale);
            holder->addChild(object);
        });
        redrawAll();
        const std::vector<uint32_t> uncached = screen();
        setCached(object, true);
        redrawAll();
        EXPECT_EQ(drawCount(object), 1u) << "drawn through its surface";
        const std::vector<uint32_t> cached = screen();
        int differing = 0;
        int coloured = 0;
        for (size_t i = 0; i < cached.size(); ++i) {
            differing += within(cached[i], uncached[i], 1) ? 0 : 1;
            coloured += uncached[i] != kBackground ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(coloured, 400) << "the scene shows";
        runOk([&] { holder->removeChild(object); });
    }
}

// The image is cut to exactly the pixels the rasteriser touches for its
// content, at one, two and four units a pixel: a rectangle's drawn pixels
// fill the image's rectangle from edge to edge. The rasteriser places each
// node by its matrix composed with its parent's, rounded to whole units at
// each step; an image measured by mapping the exact bounds through the
// parent's matrix found edges that land on half units a row above and a
// column to the right of where they are drawn (at one unit a pixel: a whole
// pixel), and lost that row and column without a margin.
TEST_F(CachedSurfaceRender, TheImageHoldsExactlyThePixelsItsContentTouches)
{
    struct Row {
        const char* name;
        int32_t unit;
        double x, y, left, top, width, height, scale;
        // A child rectangle at (childX, childY) of 4 x 3 pixels, when set.
        bool child;
        double childX, childY;
    };
    const Row rows[] = {
        {"whole pixels", 1, 12, 3, 5, 7, 30, 17, 1, false, 0, 0},
        {"whole pixels through half-pixel offsets", 1, 11.5, 2.5, 0.5, 0.5, 9, 4, 1, false, 0, 0},
        {"one pixel", 1, 20, 20, 0, 0, 1, 1, 1, false, 0, 0},
        {"half pixels, a child at half pixels", 1, 10.5, 10.5, 0.5, 1.5, 9, 4, 1, true, 2.5, 6.5},
        {"quarter pixels at one unit", 1, 8.25, 9.75, 0.75, 0.25, 9, 4, 1, false, 0, 0},
        {"scaled at one unit", 1, 9.5, 4.5, 0.5, 0.5, 9, 4, 1.3, true, 1.5, 3.5},
        {"half pixels at two units", 2, 11.5, 2.5, 0.5, 0.5, 9, 4, 1, false, 0, 0},
        {"quarter pixels at two units", 2, 8.25, 9.75, 0.75, 0.25, 9, 4, 1, true, 0.25, 4.75},
        {"scaled at two units", 2, 9.45, 4.55, 0.05, 0.95, 9, 4, 0.7, true, 2.35, 3.65},
        {"half pixels at four units", 4, 11.5, 2.5, 0.5, 0.5, 9, 4, 1, false, 0, 0},
        {"eighths at four units", 4, 8.125, 9.875, 0.375, 0.625, 9, 4, 1, true, 1.125, 4.875},
        {"scaled at four units", 4, 9.45, 4.55, 0.05, 0.95, 9, 4, 1.3, true, 2.35, 3.65},
    };
    int32_t unit = 0;
    ContainerObject* holder = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.unit != unit) {
            unit = row.unit;
            if (holder)
                restartDrawing(kStageSide, MemoryDisplayContext::kFormat, unit);
            else
                startDrawing(kStageSide, MemoryDisplayContext::kFormat, unit);
            holder = holderOnStage();
        }
        SpriteObject* object = sprite();
        fillRect(object, 0xCC3300, 1, row.left, row.top, row.width, row.height);
        if (row.child) {
            ShapeObject* child = construct<ShapeObject>(kShapeClassId);
            fillRect(child, 0x00FF80, 1, 0, 0, 4, 3);
            runOk([&] {
                child->set_x(row.childX);
                child->set_y(row.childY);
                object->addChild(child);
            });
        }
        runOk([&] {
            object->set_x(row.x);
            object->set_y(row.y);
            object->set_scaleX(row.scale);
            object->set_scaleY(row.scale);
            holder->addChild(object);
        });
        redrawAll();
        const std::vector<uint32_t> uncached = screen();
        int32_t x0 = kStageSide, x1 = -1, y0 = kStageSide, y1 = -1;
        for (int32_t y = 0; y < kStageSide; ++y) {
            for (int32_t x = 0; x < kStageSide; ++x) {
                if (uncached[static_cast<size_t>(y * kStageSide + x)] == kBackground)
                    continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        ASSERT_GE(x1, x0) << "the scene shows";
        coreplayer::Surface* s = cacheAndDraw(object, false);
        ASSERT_NE(s, nullptr);
        const SPOINT at = s->originPixels();
        EXPECT_EQ(at.x, x0);
        EXPECT_EQ(at.y, y0);
        EXPECT_EQ(at.x + s->bitmapWidth, x1 + 1);
        EXPECT_EQ(at.y + s->bitmapHeight, y1 + 1);
        EXPECT_EQ(pixelsDiffering(screen(), uncached, 0), 0);
        runOk([&] { holder->removeChild(object); });
    }
}

// An image drawn whole again at a smaller size keeps its canvas while the
// image fills three quarters of it (the image is the canvas's top-left
// part, composited at its own size), and gets a new one below that; the
// screen is the uncached drawing's throughout.
TEST_F(CachedSurfaceRender, AShrinkingImageKeepsItsCanvasWhileItFillsThreeQuarters)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    ShapeObject* child = construct<ShapeObject>(kShapeClassId);
    fillRect(child, 0x3366CC, 1, 0, 0, 40, 40);
    fillRect(object, 0xCC3300, 0.5, 2, 2, 10, 10);
    runOk([&] {
        object->addChild(child);
        object->set_x(4);
        object->set_y(6);
        holder->addChild(object);
    });
    coreplayer::Surface* s = cacheAndDraw(object, false);
    ASSERT_NE(s, nullptr);
    Canvas* first = s->bitmap;
    int32_t firstWidth = first->width();
    EXPECT_EQ(firstWidth, s->bitmapWidth);
    struct Row {
        const char* name;
        double scale;
        bool kept;
    };
    const Row rows[] = {
        {"to 90 %", 0.9, true},
        {"to half", 0.5, false},
        {"to 45 %", 0.45, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t draws = drawCount(object);
        const int32_t made = displayContext()->canvasesMade;
        runOk([&] {
            child->set_scaleX(row.scale);
            child->set_scaleY(row.scale);
        });
        redrawAll();
        EXPECT_EQ(drawCount(object), draws + 1) << "drawn again";
        const std::vector<uint32_t> cached = screen();
        ASSERT_NE(s->bitmap, nullptr);
        EXPECT_EQ(displayContext()->canvasesMade, made + (row.kept ? 0 : 1));
        if (row.kept) {
            EXPECT_EQ(s->bitmap, first);
            EXPECT_EQ(s->bitmap->width(), firstWidth) << "the canvas keeps its size";
            EXPECT_LE(s->bitmapWidth, firstWidth);
        } else {
            EXPECT_LT(s->bitmap->width(), firstWidth) << "a smaller canvas";
            EXPECT_EQ(s->bitmap->width(), s->bitmapWidth);
        }
        setCached(object, false);
        redrawAll();
        EXPECT_EQ(screen(), cached) << "as drawn uncached";
        setCached(object, true);
        redrawAll();
        s = surfaceOf(object);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->bitmap, nullptr);
        first = s->bitmap;
        firstWidth = first->width();
    }
    runOk([&] { holder->removeChild(object); });
}

// A blurred image drawn whole again at the same size keeps both canvases
// the filters fill the kept filtered canvas
// again, and the screen does not change.
TEST_F(CachedSurfaceRender, AFilteredImageDrawnWholeAgainKeepsBothCanvases)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    fillRect(object, 0x22AA44, 1, 3, 3, 20, 12);
    runOk([&] {
        object->set_x(10);
        object->set_y(8);
        holder->addChild(object);
    });
    coreplayer::Surface* s = cacheAndDraw(object, true);
    ASSERT_NE(s, nullptr);
    Canvas* image = s->bitmap;
    Canvas* filtered = s->filteredBitmap;
    ASSERT_NE(filtered, nullptr);
    const int32_t made = displayContext()->canvasesMade;
    EXPECT_EQ(made, 2) << "both canvases made through the view";
    const std::vector<uint32_t> before = screen();
    const uint32_t passes = s->fullFilterPasses;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const uint32_t draws = drawCount(object);
        s->needsUpdate = 1;
        redrawAll();
        EXPECT_EQ(drawCount(object), draws + 1) << "drawn whole again";
        EXPECT_EQ(s->bitmap, image);
        EXPECT_EQ(s->filteredBitmap, filtered);
        EXPECT_EQ(displayContext()->canvasesMade, made) << "no canvas made again";
        EXPECT_EQ(s->fullFilterPasses, passes + 1 + static_cast<uint32_t>(frame));
        EXPECT_EQ(screen(), before);
    }
    runOk([&] { holder->removeChild(object); });
}

// A view whose canvases the image cannot be drawn into in place (rows
// bottom-up) still has the node cached: the image goes into pixels of the
// surface's own, and looks as drawn uncached.
TEST_F(CachedSurfaceRender, AViewsBottomUpCanvasesLeaveTheImageInPixelsOfItsOwn)
{
    startDrawing();
    displayContext()->canvasOptions.bottomUp = true;
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    fillRect(object, 0x8844CC, 1, 2, 3, 25, 14);
    runOk([&] {
        object->set_x(9);
        object->set_y(7);
        holder->addChild(object);
    });
    redrawAll();
    const std::vector<uint32_t> uncached = screen();
    coreplayer::Surface* s = cacheAndDraw(object, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(drawCount(object), 1u) << "drawn through its image";
    EXPECT_FALSE(s->bitmap->isBottomUp());
    EXPECT_EQ(screen(), uncached);
    // Its filtered image likewise.
    setFilters(object, {filter(kBlurFilterClassId, {{"blurX", 2}, {"blurY", 2}})});
    redrawAll();
    s = surfaceOf(object);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->filteredBitmap, nullptr);
    EXPECT_FALSE(s->filteredBitmap->isBottomUp());
    EXPECT_GT(s->fullFilterPasses, 0u);
    EXPECT_NE(screen(), uncached) << "blurred";
    runOk([&] { holder->removeChild(object); });
}

TEST_F(CachedSurfaceRender, AMovedImageIsReusedAndAChangeUnderItRedrawsIt)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    ShapeObject* child = construct<ShapeObject>(kShapeClassId);
    fillRect(child, 0xFF0000, 1, 0, 0, 10, 10);
    runOk([&] {
        object->addChild(child);
        holder->addChild(object);
    });
    setCached(object, true);
    redrawAll();
    ASSERT_EQ(drawCount(object), 1u);
    EXPECT_EQ(pixel(5, 5), kOpaque | 0xFF0000u);

    struct Step {
        const char* name;
        std::function<void()> change;
        uint32_t drawsAfter;
        int32_t probeX, probeY;
        uint32_t colour;
    };
    const Step steps[] = {
        {"moved right by 7 pixels", [&] { object->set_x(7); }, 1, 13, 5, 0xFF0000},
        {"moved down by a fraction", [&] { object->set_y(20.4); }, 1, 13, 25, 0xFF0000},
        {"the child redrawn in blue",
         [&] {
             graphicsOf(child)->clear();
             fillRect(child, 0x0000FF, 1, 0, 0, 10, 10);
         },
         2, 13, 25, 0x0000FF},
        {"the child moved", [&] { child->set_x(20); }, 3, 33, 25, 0x0000FF},
        {"scaled", [&] { object->set_scaleX(2); }, 4, 2 * 20 + 7 + 15, 25, 0x0000FF},
        {"moved again", [&] { object->set_x(0); }, 4, 2 * 20 + 15, 25, 0x0000FF},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        runOk(step.change);
        drawScreen();
        EXPECT_EQ(drawCount(object), step.drawsAfter);
        EXPECT_EQ(pixel(step.probeX, step.probeY), kOpaque | step.colour);
    }
    // The first place is empty again.
    EXPECT_EQ(pixel(5, 5), kBackground);
    // Caching off: drawn the ordinary way, the pixels let go.
    setCached(object, false);
    drawScreen();
    EXPECT_TRUE(surfaceOf(object)->shownImage() == nullptr);
    EXPECT_EQ(pixel(2 * 20 + 15, 25), kOpaque | 0x0000FFu);
}

// The bitmap cache may take a surface's canvases; the surface draws them
// again on its next frame, and the frame is the same.
TEST_F(CachedSurfaceRender, APurgedSurfaceIsRedrawnOnItsNextFrame)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* cached = sprite();
    fillRect(cached, 0x00FF00, 1, 4, 4, 12, 12);
    SpriteObject* blurred = sprite();
    fillRect(blurred, 0xFF0000, 1, 30, 30, 16, 16);
    runOk([&] {
        holder->addChild(cached);
        holder->addChild(blurred);
    });
    setCached(cached, true);
    setFilters(blurred, {filter(kBlurFilterClassId, {{"blurX", 4}, {"blurY", 4}})});
    redrawAll();
    const std::vector<uint32_t> first = screen();
    BitmapCache* cache = player->bitmapCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->totalCount[SurfaceBitmapCacheItem::kBitmapKind], 2u) << "both unfiltered canvases counted";
    EXPECT_EQ(cache->totalCount[SurfaceBitmapCacheItem::kFilteredKind], 1u) << "the filtered one";

    cache->purgeBytes(UINT64_MAX);
    for (DisplayObject* object : {static_cast<DisplayObject*>(cached), static_cast<DisplayObject*>(blurred)}) {
        EXPECT_EQ(surfaceOf(object)->shownImage(), nullptr);
        EXPECT_EQ(surfaceOf(object)->purged, 1);
    }
    EXPECT_EQ(cache->totalCount[SurfaceBitmapCacheItem::kBitmapKind], 0u);
    EXPECT_EQ(cache->totalCount[SurfaceBitmapCacheItem::kFilteredKind], 0u);
    const uint32_t drawsBefore = drawCount(cached) + drawCount(blurred);
    redrawAll();
    EXPECT_EQ(drawCount(cached) + drawCount(blurred), drawsBefore + 2) << "each drawn again";
    EXPECT_EQ(screen(), first);
    EXPECT_EQ(surfaceOf(cached)->purged, 0) << "a full redraw clears the mark";
    EXPECT_EQ(cache->totalCount[SurfaceBitmapCacheItem::kBitmapKind], 2u);
}

// Twenty cached sprites on a 640-pixel stage, their images about 1.2 MB in
// all, drawn first to last, then each used once more, last to first (a
// change of its alpha composites its kept image again, nothing is redrawn):
// a bitmap cache held to 1 MB purges the least recently used first, exactly
// the last sprites (the first used again longest ago), and the frame after
// draws only those again, pixel for pixel as before.
TEST_F(CachedSurfaceRender, ACacheHeldToOneMegabytePurgesTheLeastRecentlyUsedImagesFirst)
{
    constexpr int32_t kSide = 640;
    constexpr int32_t kCell = 128;
    constexpr int32_t kFill = 120;
    constexpr int kSprites = 20;
    constexpr uint64_t kLimit = 1u << 20;
    startDrawing(kSide);
    ContainerObject* holder = holderOnStage();
    std::vector<SpriteObject*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        SpriteObject* object = sprite();
        const int32_t x = (i % (kSide / kCell)) * kCell + 4;
        const int32_t y = (i / (kSide / kCell)) * kCell + 4;
        fillRect(object, 0x102030u + static_cast<uint32_t>(i) * 0x0B0907u, 1, x, y, kFill, kFill);
        runOk([&] { holder->addChild(object); });
        setCached(object, true);
        sprites.push_back(object);
    }
    redrawAll();
    BitmapCache* cache = player->bitmapCache();
    ASSERT_NE(cache, nullptr);
    // Sprite i is used last in frame kSprites - 1 - i.
    for (int i = kSprites - 1; i >= 0; --i) {
        const uint32_t draws = drawCount(sprites[i]);
        runOk([&] { sprites[i]->set_alpha(i % 2 ? 0.98 : 0.97); });
        drawScreen();
        ASSERT_EQ(drawCount(sprites[i]), draws) << "composited, not drawn again";
    }
    const uint64_t total = cache->totalSize[SurfaceBitmapCacheItem::kBitmapKind];
    ASSERT_GT(total, kLimit) << "the images exceed the limit";
    const std::vector<uint32_t> before = screen(kSide);
    std::vector<uint32_t> draws;
    for (SpriteObject* object : sprites)
        draws.push_back(drawCount(object));

    cache->purgeBytes(cache->totalSize[0] - kLimit);
    EXPECT_LE(cache->totalSize[0], kLimit);
    int purged = 0;
    while (purged < kSprites && surfaceOf(sprites[kSprites - 1 - purged])->purged)
        ++purged;
    EXPECT_GE(purged, 1);
    EXPECT_LT(purged, kSprites / 2);
    const int firstPurged = kSprites - purged;
    for (int i = 0; i < kSprites; ++i) {
        SCOPED_TRACE("sprite " + std::to_string(i));
        EXPECT_EQ(surfaceOf(sprites[i])->purged != 0, i >= firstPurged) << "the oldest ones alone";
        EXPECT_EQ(surfaceOf(sprites[i])->bitmap == nullptr, i >= firstPurged);
    }
    redrawAll();
    for (int i = 0; i < kSprites; ++i) {
        SCOPED_TRACE("sprite " + std::to_string(i));
        EXPECT_EQ(drawCount(sprites[i]) - draws[i], i >= firstPurged ? 1u : 0u) << "a purged image is drawn again";
        EXPECT_EQ(surfaceOf(sprites[i])->purged, 0);
    }
    EXPECT_EQ(screen(kSide), before);
}

TEST_F(CachedSurfaceRender, ScriptFiltersAreDrawnOverTheImage)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    const Channels background = channelsOf(kBackground);

    // A hard blue shadow 6 pixels to the right of a red square (10..30).
    SpriteObject* shadowed = sprite();
    fillRect(shadowed, 0xFF0000, 1, 10, 10, 20, 20);
    runOk([&] { holder->addChild(shadowed); });
    setFilters(shadowed, {filter(kDropShadowFilterClassId,
                                 {{"distance", 6}, {"angle", 0}, {"blurX", 0}, {"blurY", 0}, {"color", 0x0000FF}})});
    drawScreen();
    EXPECT_EQ(drawCount(shadowed), 1u);
    const Probe shadowProbes[] = {
        {20, 20, kOpaque | 0xFF0000u, "the square over its shadow"},
        {29, 10, kOpaque | 0xFF0000u, "the square's corner"},
        {30, 10, kOpaque | 0x0000FFu, "the shadow's first column"},
        {35, 29, kOpaque | 0x0000FFu, "the shadow's last column and row"},
        {36, 20, kBackground, "beyond the shadow"},
        {33, 30, kBackground, "below the shadow"},
        {12, 8, kBackground, "above the square"},
    };
    for (const Probe& p : shadowProbes)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.what;
    runOk([&] { holder->removeChild(shadowed); });
    drawScreen();

    // A blur of 8 over a green square (20..44): the middle keeps its colour,
    // both sides of each edge mix with the background, far pixels keep it.
    SpriteObject* blurred = sprite();
    fillRect(blurred, 0x00FF00, 1, 20, 20, 24, 24);
    runOk([&] { holder->addChild(blurred); });
    setFilters(blurred, {filter(kBlurFilterClassId, {{"blurX", 8}, {"blurY", 8}})});
    drawScreen();
    EXPECT_EQ(pixel(32, 32), kOpaque | 0x00FF00u) << "the middle";
    for (int32_t x : {19, 20, 43, 44}) {
        const Channels c = channelsOf(pixel(x, 32));
        EXPECT_GT(c.g, background.g) << "column " << x;
        EXPECT_LT(c.g, 255) << "column " << x;
    }
    EXPECT_GT(channelsOf(pixel(20, 32)).g, channelsOf(pixel(19, 32)).g) << "inside the edge is nearer green";
    EXPECT_EQ(pixel(54, 32), kBackground);
    EXPECT_EQ(pixel(32, 10), kBackground);

    // No filters: the square's edge is hard again.
    setFilters(blurred, {});
    drawScreen();
    EXPECT_EQ(pixel(19, 32), kBackground);
    EXPECT_EQ(pixel(20, 32), kOpaque | 0x00FF00u);
    EXPECT_FALSE(blurred->get_cacheAsBitmap());
}

TEST_F(CachedSurfaceRender, TheOpaqueBackgroundFillsTheBoundsUnderTheContent)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    // Two red squares with a gap between them: the bounds run 10..30.
    fillRect(object, 0xFF0000, 1, 10, 10, 5, 20);
    fillRect(object, 0xFF0000, 1, 25, 10, 5, 20);
    runOk([&] {
        holder->addChild(object);
        object->set_opaqueBackground(core->intToAtom(0x336699));
    });
    redrawAll();
    const Probe probes[] = {
        {12, 15, kOpaque | 0xFF0000u, "a square over the colour"},
        {20, 15, kOpaque | 0x336699u, "the gap"},
        {10, 29, kOpaque | 0xFF0000u, "the bounds' corner"},
        {9, 15, kBackground, "left of the bounds"},
        {30, 15, kBackground, "right of the bounds"},
        {20, 30, kBackground, "below the bounds"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.what;
    runOk([&] { object->set_opaqueBackground(kNullObjectAtom); });
    drawScreen();
    EXPECT_EQ(pixel(20, 15), kBackground) << "no colour: the gap shows through";
}

TEST_F(CachedSurfaceRender, ImagesBeyondTheSizeLimitAreDrawnWithoutTheirSurface)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    struct Row {
        const char* name;
        double width, height;
        bool cached;
    };
    const Row rows[] = {
        {"2800 x 2800: within the content's limit", 2800, 2800, true},
        {"4000 x 4000: beyond the content's side limit", 4000, 4000, false},
        {"9000 wide: a side beyond it", 9000, 30, false},
        {"4200 x 4200: an area beyond it", 4200, 4200, false},
    };
    const Channels background = channelsOf(kBackground);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* object = sprite();
        // The sprite reaches from (10, 10) far beyond the stage.
        fillRect(object, 0x00FF00, 1, 10, 10, row.width, row.height);
        runOk([&] { holder->addChild(object); });
        setFilters(object, {filter(kBlurFilterClassId, {{"blurX", 4}, {"blurY", 4}})});
        const auto start = std::chrono::steady_clock::now();
        redrawAll();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60) * testsupport::kSanitizerSlowdown);
        coreplayer::Surface* surface = surfaceOf(object);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->shownImage() != nullptr, row.cached);
        // No canvas beyond the limit is made (the sizes stay for the next
        // update to compare).
        for (const Canvas* image : std::initializer_list<const Canvas*>{surface->bitmap, surface->filteredBitmap}) {
            if (image) {
                EXPECT_LE(int64_t{image->width()} * image->height(), coreplayer::Surface::kMaxPixels);
            }
        }
        EXPECT_EQ(surface->bitmap != nullptr, row.cached);
        EXPECT_EQ(pixel(30, 30), kOpaque | 0x00FF00u) << "the inside is drawn";
        const Channels edge = channelsOf(pixel(9, 30));
        if (row.cached)
            EXPECT_GT(edge.g, background.g) << "the blur reaches past the edge";
        else
            EXPECT_EQ(pixel(9, 30), kBackground) << "drawn plainly, unfiltered";
        runOk([&] { holder->removeChild(object); });
    }
}

TEST_F(CachedSurfaceRender, AChildGrowingPastTheImageMarksTheFilterAreaBeyondIt)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    // A hard blue shadow 10 pixels to the right of a red child 10 pixels
    // wide at (10, 10).
    SpriteObject* shadowed = sprite();
    ShapeObject* child = construct<ShapeObject>(kShapeClassId);
    fillRect(child, 0xFF0000, 1, 10, 10, 10, 10);
    runOk([&] {
        shadowed->addChild(child);
        holder->addChild(shadowed);
    });
    setFilters(shadowed, {filter(kDropShadowFilterClassId,
                                 {{"distance", 10}, {"angle", 0}, {"blurX", 0}, {"blurY", 0}, {"color", 0x0000FF}})});
    redrawAll();
    ASSERT_EQ(pixel(25, 15), kOpaque | 0x0000FFu);
    ASSERT_EQ(pixel(35, 15), kBackground);
    // The child grows to 25 pixels: its shadow now reaches x = 45, beyond
    // both the old image and the child's own new area. Only what the change
    // marked is painted.
    runOk([&] {
        graphicsOf(child)->clear();
        fillRect(child, 0xFF0000, 1, 10, 10, 25, 10);
    });
    drawScreen();
    const Probe probes[] = {
        {34, 15, kOpaque | 0xFF0000u, "the grown child"},
        {35, 15, kOpaque | 0x0000FFu, "the shadow past the child"},
        {44, 19, kOpaque | 0x0000FFu, "the shadow's last column"},
        {45, 15, kBackground, "beyond the shadow"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.what;
}

TEST_F(CachedSurfaceRender, AScriptMaskInsideTheImageIsPlacedInTheImage)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    // A cached sprite at (20, 20) whose red child (20 by 20) is masked by a
    // sibling covering its left half.
    SpriteObject* cached = sprite();
    ShapeObject* content = construct<ShapeObject>(kShapeClassId);
    ShapeObject* mask = construct<ShapeObject>(kShapeClassId);
    fillRect(content, 0xFF0000, 1, 0, 0, 20, 20);
    fillRect(mask, 0x000000, 1, 0, 0, 10, 20);
    runOk([&] {
        cached->addChild(content);
        cached->addChild(mask);
        content->set_mask(mask);
        cached->set_x(20);
        cached->set_y(20);
        holder->addChild(cached);
    });
    const Probe probes[] = {
        {20, 20, kOpaque | 0xFF0000u, "the masked child's first pixel"},
        {29, 39, kOpaque | 0xFF0000u, "the mask's last column"},
        {30, 25, kBackground, "past the mask"},
        {15, 25, kBackground, "left of the sprite"},
    };
    for (bool cachedImage : {false, true}) {
        SCOPED_TRACE(cachedImage ? "cached" : "drawn plainly");
        setCached(cached, cachedImage);
        redrawAll();
        for (const Probe& p : probes)
            EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.what;
    }
    EXPECT_EQ(drawCount(cached), 1u) << "drawn through its surface";
}


// A change under a cached image draws only the image's dirty part again:
// the pixels of the kept image outside it stay as they were (a marker
// written into the whole image before the change survives there), the
// redrawn part lies around the changed child's old and new places, and the
// frame equals the one a whole redraw gives.
TEST_F(CachedSurfaceRender, AChangeUnderTheImageRedrawsOnlyItsDirtyPart)
{
    constexpr uint32_t kMarker = 0x80402010u;  // premultiplied, drawn by nothing here
    struct Row {
        const char* name;
        bool opaque;
        bool blurred;
        // The change to the small child (at 10, 10, 6 x 6) and where it is
        // afterwards.
        std::function<void(ShapeObject*)> change;
        double newX, newY;
    };
    const Row rows[] = {
        {"moved 3 pixels right", false, false, [](ShapeObject* c) { c->set_x(13); }, 13, 10},
        {"moved 3 pixels down on an opaque background", true, false, [](ShapeObject* c) { c->set_y(13); }, 10, 13},
        {"redrawn in another colour", false, false,
         [this](ShapeObject* c) {
             graphicsOf(c)->clear();
             fillRect(c, 0x00FFFF, 1, 0, 0, 6, 6);
         },
         10, 10},
        {"moved under a blur", false, true, [](ShapeObject* c) { c->set_x(13); }, 13, 10},
        {"made half transparent", true, false, [](ShapeObject* c) { c->set_alpha(0.5); }, 10, 10},
    };
    startDrawing();
    ContainerObject* holder = holderOnStage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* object = sprite();
        // A large backdrop, a small child that changes and one that stays.
        fillRect(object, 0x2040C0, 0.75, 2, 2, 50, 50);
        ShapeObject* small = construct<ShapeObject>(kShapeClassId);
        fillRect(small, 0xFF0000, 1, 0, 0, 6, 6);
        ShapeObject* still = construct<ShapeObject>(kShapeClassId);
        fillRect(still, 0x00FF00, 1, 0, 0, 8, 8);
        runOk([&] {
            small->set_x(10);
            small->set_y(10);
            still->set_x(36);
            still->set_y(36);
            object->addChild(small);
            object->addChild(still);
            holder->addChild(object);
            if (row.opaque)
                object->set_opaqueBackground(core->intToAtom(0x336699));
        });
        coreplayer::Surface* surface = cacheAndDraw(object, row.blurred);
        ASSERT_NE(surface, nullptr);
        const uint32_t partialBefore = surface->partialDrawCount;
        const uint32_t drawsBefore = surface->drawCount;
        const SPOINT origin = surface->originPixels();

        // The marker over the whole kept image, then the change.
        Canvas* kept = surface->bitmap;
        for (int32_t y = 0; y < kept->height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(kept->pixels() + static_cast<intptr_t>(y) * kept->rowBytes());
            std::fill(line, line + kept->width(), kMarker);
        }
        runOk([&] { row.change(small); });
        drawScreen();
        EXPECT_EQ(surface->drawCount, drawsBefore + 1);
        ASSERT_EQ(surface->partialDrawCount, partialBefore + 1) << "drawn again in part";
        ASSERT_NE(surface->bitmap, nullptr);
        EXPECT_EQ(surface->originPixels().x, origin.x);
        EXPECT_EQ(surface->originPixels().y, origin.y);

        // The redrawn pixels: inside the child's old and new places, two
        // pixels of margin and one for the edges beyond; all of those are
        // redrawn.
        const SRECT inner{static_cast<int32_t>(std::min(10.0, row.newX)),
                          static_cast<int32_t>(std::max(10.0, row.newX)) + 6,
                          static_cast<int32_t>(std::min(10.0, row.newY)),
                          static_cast<int32_t>(std::max(10.0, row.newY)) + 6};
        SRECT reach = inner;
        rectInflate(3, &reach);
        Canvas* image = surface->bitmap;
        int64_t redrawn = 0;
        int64_t redrawnOutside = 0;
        int64_t markedInside = 0;
        for (int32_t y = 0; y < image->height(); ++y) {
            const auto* line =
                reinterpret_cast<const uint32_t*>(image->pixels() + static_cast<intptr_t>(y) * image->rowBytes());
            for (int32_t x = 0; x < image->width(); ++x) {
                const int32_t sx = x + origin.x;
                const int32_t sy = y + origin.y;
                const bool inReach = sx >= reach.xmin && sx < reach.xmax && sy >= reach.ymin && sy < reach.ymax;
                const bool inInner = sx >= inner.xmin && sx < inner.xmax && sy >= inner.ymin && sy < inner.ymax;
                if (line[x] != kMarker) {
                    ++redrawn;
                    redrawnOutside += inReach ? 0 : 1;
                } else if (inInner) {
                    ++markedInside;
                }
            }
        }
        EXPECT_GT(redrawn, 0);
        EXPECT_EQ(redrawnOutside, 0) << "pixels redrawn away from the change";
        EXPECT_EQ(markedInside, 0) << "the child's places are all redrawn";
        EXPECT_LT(redrawn * 4, int64_t{image->width()} * image->height()) << "a small part of the image";

        // The same frame drawn whole, with a fresh kept image: equal where
        // the marker is not (the marker shows where the image was kept).
        for (int32_t y = 0; y < image->height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(image->pixels() + static_cast<intptr_t>(y) * image->rowBytes());
            for (int32_t x = 0; x < image->width(); ++x) {
                if (line[x] == kMarker)
                    line[x] = 0;
            }
        }
        surface->needsUpdate = 1;
        redrawAll();
        const std::vector<uint32_t> whole = screen();
        // Drawn in part from the fresh image: the same change once more
        // (back and forth) gives the same frame as a whole redraw.
        runOk([&] { small->set_x(small->get_x() + 1); });
        drawScreen();
        runOk([&] { small->set_x(small->get_x() - 1); });
        drawScreen();
        EXPECT_EQ(surface->partialDrawCount, partialBefore + 3);
        EXPECT_EQ(screen(), whole);
        runOk([&] { holder->removeChild(object); });
        drawScreen();
    }
}

// What a change of the cached node itself costs: a move or a new alpha
// keeps the image's pixels (the alpha is applied when it is composited), a
// new scale draws the image whole again.
TEST_F(CachedSurfaceRender, ChangesOfTheNodeItselfKeepOrRedrawTheWholeImage)
{
    struct Row {
        const char* name;
        std::function<void(SpriteObject*)> change;
        bool redrawn;
    };
    const Row rows[] = {
        {"moved 3 pixels", [](SpriteObject* o) { o->set_x(o->get_x() + 3); }, false},
        {"half transparent", [](SpriteObject* o) { o->set_alpha(0.5); }, false},
        {"scaled", [](SpriteObject* o) { o->set_scaleX(1.5); }, true},
    };
    startDrawing();
    ContainerObject* holder = holderOnStage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* object = sprite();
        fillRect(object, 0xCC3300, 1, 4, 4, 20, 12);
        ShapeObject* child = construct<ShapeObject>(kShapeClassId);
        fillRect(child, 0x00FF80, 1, 0, 0, 6, 6);
        // Beside the fill: a group's alpha and each shape's agree.
        runOk([&] {
            child->set_x(30);
            child->set_y(8);
            object->addChild(child);
            holder->addChild(object);
        });
        setCached(object, true);
        redrawAll();
        coreplayer::Surface* surface = surfaceOf(object);
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(surface->bitmap, nullptr);
        const Canvas* before = surface->bitmap;
        const uint32_t draws = surface->drawCount;
        const uint32_t partial = surface->partialDrawCount;
        runOk([&] { row.change(object); });
        drawScreen();
        EXPECT_EQ(surface->drawCount, draws + (row.redrawn ? 1u : 0u));
        EXPECT_EQ(surface->partialDrawCount, partial) << "never drawn in part";
        if (!row.redrawn) {
            EXPECT_EQ(surface->bitmap, before) << "the kept canvas";
        }
        // The frame is the one the node gives uncached.
        const std::vector<uint32_t> cached = screen();
        setCached(object, false);
        redrawAll();
        EXPECT_EQ(screen(), cached);
        runOk([&] { holder->removeChild(object); });
        drawScreen();
    }
}

// What a change under a cached image touches, counted by the surface: a
// child moved within the image is drawn again into the kept canvas with
// only the nodes near its old and new places, and the target composites
// only that part; a child moved past the image's edge draws and shows the
// image whole; under a blur the part is drawn again but the filtered image
// is shown whole (the blur spreads the change). The frame is the one the
// subtree gives uncached (or, with the blur, drawn whole).
TEST_F(CachedSurfaceRender, AChangeUnderTheImageTouchesOnlyItsPartOfImageAndTarget)
{
    constexpr int kSide = 6;
    constexpr int kGrid = 4;
    constexpr int kPitch = 14;
    constexpr int kMoved = 5;  // at (18, 18)
    constexpr int kReach = 3;  // redrawn pixels lie this close to the child
    struct Row {
        const char* name;
        double newX, newY;
        bool blurred;
        bool partial;
    };
    const Row rows[] = {
        {"moved 3 pixels inside the image", 21, 18, false, true},
        {"moved past the image's edge", 57, 18, false, false},
        {"moved 3 pixels under a blur", 21, 18, true, true},
    };
    startDrawing();
    ContainerObject* holder = holderOnStage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* object = sprite();
        std::vector<ShapeObject*> children;
        std::vector<SRECT> places;
        for (int i = 0; i < kGrid * kGrid; ++i) {
            ShapeObject* child = construct<ShapeObject>(kShapeClassId);
            fillRect(child, 0xFF0000u + static_cast<uint32_t>(i) * 0x0F10, 1, 0, 0, kSide, kSide);
            const int32_t x = 4 + kPitch * (i % kGrid);
            const int32_t y = 4 + kPitch * (i / kGrid);
            runOk([&] {
                child->set_x(x);
                child->set_y(y);
                object->addChild(child);
            });
            children.push_back(child);
            places.push_back(SRECT{x, x + kSide, y, y + kSide});
        }
        runOk([&] { holder->addChild(object); });
        coreplayer::Surface* surface = cacheAndDraw(object, row.blurred);
        ASSERT_NE(surface, nullptr);
        const Canvas* kept = surface->bitmap;
        const int64_t imageArea = int64_t{kept->width()} * kept->height();
        const uint32_t partialBefore = surface->partialDrawCount;
        const uint32_t drawsBefore = surface->drawCount;
        const int64_t redrawnBefore = surface->redrawnPixels;
        const int64_t nodesBefore = surface->nodesDrawn;
        const int64_t compositedBefore = surface->compositedPixels;

        runOk([&] {
            children[kMoved]->set_x(row.newX);
            children[kMoved]->set_y(row.newY);
        });
        drawScreen();
        EXPECT_EQ(surface->drawCount, drawsBefore + 1);
        const int64_t redrawn = surface->redrawnPixels - redrawnBefore;
        const int64_t nodes = surface->nodesDrawn - nodesBefore;
        const int64_t composited = surface->compositedPixels - compositedBefore;
        // The child's old and new places and the reach around them on the
        // stage (the holder and the sprite sit at the origin).
        const SRECT& old = places[kMoved];
        const int32_t nx = static_cast<int32_t>(row.newX);
        const int32_t ny = static_cast<int32_t>(row.newY);
        SRECT reach{std::min(old.xmin, nx), std::max(old.xmax, nx + kSide), std::min(old.ymin, ny),
                    std::max(old.ymax, ny + kSide)};
        rectInflate(kReach, &reach);
        const int64_t reachArea = int64_t{reach.xmax - reach.xmin} * (reach.ymax - reach.ymin);
        if (row.partial) {
            EXPECT_EQ(surface->partialDrawCount, partialBefore + 1) << "drawn again in part";
            EXPECT_EQ(surface->bitmap, kept) << "into the kept canvas";
            EXPECT_GT(redrawn, 0);
            EXPECT_LE(redrawn, reachArea) << "image pixels drawn again";
            // The nodes whose places (with a pixel for their edges) meet
            // the reach: the moved child alone here.
            int64_t near = 0;
            for (int i = 0; i < kGrid * kGrid; ++i) {
                SRECT place = i == kMoved ? SRECT{nx, nx + kSide, ny, ny + kSide} : places[static_cast<size_t>(i)];
                rectInflate(1, &place);
                near += rectOverlaps(&place, &reach) ? 1 : 0;
            }
            EXPECT_EQ(nodes, near) << "nodes drawn again";
        } else {
            EXPECT_EQ(surface->partialDrawCount, partialBefore) << "drawn whole";
            EXPECT_EQ(nodes, kGrid * kGrid) << "every node drawn";
        }
        if (row.partial && !row.blurred) {
            EXPECT_GT(composited, 0);
            EXPECT_LE(composited, reachArea) << "target pixels composited";
        } else {
            const Canvas* shown = surface->shownImage();
            ASSERT_NE(shown, nullptr);
            EXPECT_GE(composited, int64_t{shown->width()} * shown->height()) << "shown whole";
        }
        if (row.partial) {
            EXPECT_LT(redrawn * 4, imageArea) << "a small part of the image";
        }

        // The frame as the subtree gives it without the kept image.
        const std::vector<uint32_t> frame = screen();
        if (row.blurred)
            surface->needsUpdate = 1;
        else
            setCached(object, false);
        redrawAll();
        EXPECT_EQ(screen(), frame);
        runOk([&] { holder->removeChild(object); });
        drawScreen();
    }
}

// A scroll rectangle of 40 x 30 pixels over a cached sprite of coloured
// squares (and one under a blur), scrolled 10 pixels a frame, right and
// then down: the kept image's pixels move with the content, only the strip
// they uncover is drawn again, and every frame equals the frame drawn
// without the kept image (the uncached subtree; under a blur, the image
// drawn whole).
TEST_F(CachedSurfaceRender, AScrolledImageRedrawsOnlyTheStripItUncovers)
{
    constexpr int32_t kWidth = 40;
    constexpr int32_t kHeight = 30;
    constexpr int32_t kStep = 10;
    struct Row {
        const char* name;
        bool blurred;
    };
    const Row rows[] = {{"cached", false}, {"under a blur", true}};
    startDrawing();
    ContainerObject* holder = holderOnStage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* object = sprite();
        for (int i = 0; i < 16; ++i) {
            ShapeObject* child = construct<ShapeObject>(kShapeClassId);
            fillRect(child, 0x2040F0u + static_cast<uint32_t>(i) * 0x0A0800u, 1, 0, 0, 7, 7);
            runOk([&] {
                child->set_x(2 + 9 * (i % 8));
                child->set_y(3 + 14 * (i / 8));
                object->addChild(child);
            });
        }
        runOk([&] {
            object->set_x(12);
            object->set_y(14);
            object->set_scrollRect(rectangle(0, 0, kWidth, kHeight));
            holder->addChild(object);
        });
        coreplayer::Surface* surface = cacheAndDraw(object, row.blurred);
        ASSERT_NE(surface, nullptr);
        const Canvas* kept = surface->bitmap;
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->width(), kWidth) << "the image is the rectangle";
        EXPECT_EQ(kept->height(), kHeight);
        const SPOINT moves[] = {{kStep, 0}, {kStep, 0}, {kStep, 0}, {0, kStep}, {-kStep, 0}, {0, -kStep}};
        SPOINT at{0, 0};
        for (const SPOINT& move : moves) {
            at.x += move.x;
            at.y += move.y;
            SCOPED_TRACE(testing::Message() << "scrolled to " << at.x << ", " << at.y);
            const uint32_t partial = surface->partialDrawCount;
            const int64_t redrawn = surface->redrawnPixels;
            const int64_t invalidated = surface->invalidatedPixels;
            runOk([&] { object->set_scrollRect(rectangle(at.x, at.y, kWidth, kHeight)); });
            drawScreen();
            EXPECT_EQ(surface->invalidatedPixels - invalidated, kStep * (move.x ? kHeight : kWidth))
                << "the surface pass marked the uncovered strip";
            ASSERT_EQ(surface->partialDrawCount, partial + 1) << "drawn again in part";
            EXPECT_EQ(surface->bitmap, kept) << "into the kept canvas";
            EXPECT_EQ(surface->redrawnPixels - redrawn, kStep * (move.x ? kHeight : kWidth))
                << "the uncovered strip alone";
            const std::vector<uint32_t> frame = screen();
            surface->needsUpdate = 1;
            redrawAll();
            ASSERT_EQ(screen(), frame) << "as the image drawn whole";
            // The next scroll starts from the image drawn whole.
            kept = surface->bitmap;
        }
        if (!row.blurred) {
            const std::vector<uint32_t> frame = screen();
            setCached(object, false);
            redrawAll();
            EXPECT_EQ(screen(), frame) << "as the uncached subtree";
        }
        runOk([&] { holder->removeChild(object); });
        drawScreen();
    }
}

// After an image is drawn its children keep the drawings built for it (in
// the image's space): a hit test on a child answers from the child's place
// on the stage and leaves that drawing as it is, and the next draw in part
// draws the kept drawing again instead of building it anew.
TEST_F(CachedSurfaceRender, AChildsHitTestAndItsKeptDrawingBothSurvive)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    // Shape hit tests need the stage.
    runOk([&] { keep(core->createStageObject(toplevel, runningContext, list)); });
    ShapeObject* first = construct<ShapeObject>(kShapeClassId);
    ShapeObject* second = construct<ShapeObject>(kShapeClassId);
    ShapeObject* anchor = construct<ShapeObject>(kShapeClassId);
    fillRect(first, 0xC02010, 1, 0, 0, 10, 10);
    fillRect(second, 0x1060E0, 1, 0, 0, 10, 10);
    // Keeps the image's size while the second child moves.
    fillRect(anchor, 0x30A040, 1, 0, 0, 10, 10);
    runOk([&] {
        anchor->set_x(44);
        anchor->set_y(6);
        object->addChild(anchor);
        first->set_x(6);
        first->set_y(6);
        second->set_x(30);
        second->set_y(6);
        object->addChild(first);
        object->addChild(second);
        // The image's space is not the stage's.
        object->set_x(5);
        object->set_y(3);
        holder->addChild(object);
    });
    coreplayer::Surface* surface = cacheAndDraw(object, false);
    ASSERT_NE(surface, nullptr);
    SObject* node = first->node();
    const REdge* kept = node->edgeCache;
    ASSERT_NE(kept, nullptr) << "the drawing built for the image stays";
    EXPECT_TRUE(node->flags & SObject::ImageSpaceCache);

    // Stage pixels: the first child covers 11..21 x 9..19.
    struct Probe {
        double x, y;
        bool hit;
    };
    const Probe probes[] = {{16, 14, true}, {11.5, 9.5, true}, {9, 14, false}, {16, 21, false}, {38, 14, false}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "at " << p.x << ", " << p.y);
        bool hit = !p.hit;
        runOk([&] { hit = first->_hitTest(true, p.x, p.y, true, nullptr); });
        EXPECT_EQ(hit, p.hit);
        EXPECT_EQ(node->edgeCache, kept) << "the kept drawing survives the test";
        EXPECT_TRUE(node->flags & SObject::ImageSpaceCache);
    }

    // The second child moves next to the first: the part drawn again meets
    // the first, which is drawn from its kept drawing.
    const uint32_t partial = surface->partialDrawCount;
    const int64_t nodes = surface->nodesDrawn;
    runOk([&] { second->set_x(14); });
    drawScreen();
    ASSERT_EQ(surface->partialDrawCount, partial + 1);
    EXPECT_EQ(surface->nodesDrawn - nodes, 1) << "only the moved child's drawing is built";
    EXPECT_EQ(node->edgeCache, kept);
    const std::vector<uint32_t> frame = screen();
    setCached(object, false);
    redrawAll();
    EXPECT_EQ(screen(), frame) << "as the uncached subtree";
    bool hit = false;
    runOk([&] { hit = first->_hitTest(true, 16, 14, true, nullptr); });
    EXPECT_TRUE(hit) << "drawn on the stage again";
    EXPECT_FALSE(node->flags & SObject::ImageSpaceCache);
    runOk([&] { holder->removeChild(object); });
}

// Changes under a cached image other than moves, each drawn in part or
// whole as the image needs: the frame is the one the subtree gives
// uncached, wherever on the stage the change lands (over other children,
// at the image's edge).
TEST_F(CachedSurfaceRender, OtherChangesUnderTheImageShowAsTheUncachedSubtree)
{
    struct Row {
        const char* name;
        std::function<void(SpriteObject*, const std::vector<ShapeObject*>&)> change;
    };
    const Row rows[] = {
        {"a middle child removed", [](SpriteObject* o, const std::vector<ShapeObject*>& c) { o->removeChild(c[4]); }},
        {"an edge child removed", [](SpriteObject* o, const std::vector<ShapeObject*>& c) { o->removeChild(c[0]); }},
        {"a child added over two others",
         [this](SpriteObject* o, const std::vector<ShapeObject*>&) {
             ShapeObject* added = construct<ShapeObject>(kShapeClassId);
             fillRect(added, 0x8000FF, 0.5, 0, 0, 12, 12);
             added->set_x(16);
             added->set_y(16);
             o->addChild(added);
         }},
        {"a child redrawn larger",
         [this](SpriteObject*, const std::vector<ShapeObject*>& c) {
             graphicsOf(c[3])->clear();
             fillRect(c[3], 0x00FFFF, 1, -2, -2, 10, 10);
         }},
        {"a child hidden", [](SpriteObject*, const std::vector<ShapeObject*>& c) { c[5]->set_visible(false); }},
        {"two children swapped",
         [](SpriteObject* o, const std::vector<ShapeObject*>& c) { o->swapChildren(c[1], c[2]); }},
        // The image is measured once every changed node has its new bounds:
        // the first child's change alone would keep the image's size.
        {"the first child moved inside, the last past the image",
         [](SpriteObject*, const std::vector<ShapeObject*>& c) {
             c[0]->set_x(c[0]->get_x() + 1);
             c[8]->set_x(40);
             c[8]->set_y(37);
         }},
        {"the first child moved inside, the last moved in from the edge",
         [](SpriteObject*, const std::vector<ShapeObject*>& c) {
             c[0]->set_y(c[0]->get_y() + 1);
             c[8]->set_x(10);
             c[8]->set_y(9);
         }},
    };
    startDrawing();
    ContainerObject* holder = holderOnStage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpriteObject* object = sprite();
        std::vector<ShapeObject*> children;
        for (int i = 0; i < 9; ++i) {
            ShapeObject* child = construct<ShapeObject>(kShapeClassId);
            fillRect(child, 0xFF4000u + static_cast<uint32_t>(i) * 0x1830, 1, 0, 0, 8, 8);
            runOk([&] {
                child->set_x(4 + 6 * (i % 3) + (i / 3));
                child->set_y(4 + 6 * (i / 3));
                object->addChild(child);
            });
            children.push_back(child);
        }
        runOk([&] { holder->addChild(object); });
        ASSERT_NE(cacheAndDraw(object, false), nullptr);
        runOk([&] { row.change(object, children); });
        drawScreen();
        const std::vector<uint32_t> cached = screen();
        setCached(object, false);
        redrawAll();
        EXPECT_EQ(screen(), cached);
        runOk([&] { holder->removeChild(object); });
        drawScreen();
    }
}

// One local filter over a sprite whose child moves: each frame draws the
// image again in part and runs the filter again over that part alone; what
// the screen shows equals the image drawn and filtered whole.
TEST_F(CachedSurfaceRender, OneFilterOverAMovingChildRunsOverThePartAloneAndEqualsTheWholePass)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    for (const FilterRow& row : reachingFilterRows()) {
        SCOPED_TRACE(row.name);
        const FilteredSprite made = filteredSpriteWithChild(holder, row, 40, 30, 12, 12);
        SpriteObject* object = made.object;
        ShapeObject* child = made.child;
        coreplayer::Surface* surface = surfaceOf(object);
        ASSERT_NE(surface, nullptr);
        const uint32_t incrementalBefore = surface->incrementalFilterPasses;
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(step);
            runOk([&] { child->set_x(child->get_x() + 5); });
            drawScreen();
            const std::vector<uint32_t> incremental = screen();
            // The same state drawn and filtered whole.
            surface->needsUpdate = 1;
            const uint32_t fullBefore = surface->fullFilterPasses;
            redrawAll();
            EXPECT_EQ(surface->fullFilterPasses, fullBefore + 1);
            EXPECT_EQ(screen(), incremental);
        }
        EXPECT_EQ(surface->incrementalFilterPasses, incrementalBefore + 4);
        runOk([&] { holder->removeChild(object); });
        drawScreen();
    }
}

// Three filters make two intermediate canvases a pass and let both go. When
// the second cannot be had the pass stops with nothing filtered shown (the
// unfiltered subtree, as drawn directly) and nothing leaked, and the next
// frame, with nothing else changed, shows the filtered image.
TEST_F(CachedSurfaceRender, ARefusedIntermediateCanvasShowsTheSubtreeUnfilteredAndTheNextFrameFiltersIt)
{
    startDrawing();
    ContainerObject* holder = holderOnStage();
    SpriteObject* object = sprite();
    fillRect(object, 0x00C040, 1, 14, 14, 30, 24);
    runOk([&] { holder->addChild(object); });
    redrawAll();
    const std::vector<uint32_t> unfiltered = screen();
    const std::vector<Atom> three{filter(kBlurFilterClassId, {{"blurX", 4}, {"blurY", 4}}),
                                  filter(kGlowFilterClassId, {{"blurX", 3}, {"blurY", 3}, {"color", 0xFF00FF}}),
                                  filter(kDropShadowFilterClassId, {{"distance", 4}, {"blurX", 2}, {"blurY", 2}})};

    // The reference: the three filters drawn with every canvas given.
    FilterIntermediateCounts before = filterIntermediateCounts();
    setFilters(object, three);
    redrawAll();
    const std::vector<uint32_t> filtered = screen();
    FilterIntermediateCounts after = filterIntermediateCounts();
    EXPECT_EQ(after.made - before.made, 2);
    EXPECT_EQ(after.released - before.released, 2);
    EXPECT_NE(filtered, unfiltered);

    // Again with the second intermediate refused.
    struct Gate {
        int32_t asked = 0;
        bool refuseSecond = true;
    } gate;
    setFilterIntermediateGate(
        [](int32_t index, void* data) {
            auto* g = static_cast<Gate*>(data);
            ++g->asked;
            return !(g->refuseSecond && index == 1);
        },
        &gate);
    setFilters(object, {});
    redrawAll();
    before = filterIntermediateCounts();
    setFilters(object, three);
    redrawAll();
    after = filterIntermediateCounts();
    EXPECT_EQ(gate.asked, 2);
    EXPECT_EQ(after.made - before.made, 1);
    EXPECT_EQ(after.released - before.released, 1) << "the one made goes with the failed pass";
    EXPECT_EQ(screen(), unfiltered);
    coreplayer::Surface* surface = surfaceOf(object);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->state & coreplayer::Surface::kRefilter);

    // The next frame, nothing else changed.
    gate.refuseSecond = false;
    drawScreen();
    setFilterIntermediateGate(nullptr, nullptr);
    EXPECT_EQ(screen(), filtered);
    EXPECT_FALSE(surface->state & coreplayer::Surface::kRefilter);
}


// The stage shown at `scale` times its size on the list's canvas: one
// movie pixel covers scale x scale screen pixels (everything placed again).
void showStageAt(DisplayList* list, float scale)
{
    matrixSetScaleFloat(scale / 20.0f, scale / 20.0f, &list->stageMatrix);
    list->stageResized();
}

// The first and one past the last column (or row) of a screen line whose
// pixels differ from the background; {0, 0} when none does.
std::pair<int32_t, int32_t> colouredSpan(const std::vector<uint32_t>& screen, int32_t side, int32_t line,
                                         bool column)
{
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < side; ++i) {
        const uint32_t p = column ? screen[static_cast<size_t>(i) * side + line]
                                  : screen[static_cast<size_t>(line) * side + i];
        if (p == kBackground)
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

// A cached sprite's filters reach as far on the screen as the stage is
// scaled: on a stage shown at twice its size a hard drop shadow lands twice
// as far from its square, and a blur softens twice as many pixels on every
// side of its square, none of them cut off where an image sized for the
// unscaled reach would end.
TEST_F(CachedSurfaceRender, FiltersReachAsFarOnTheScreenAsTheStageIsScaled)
{
    constexpr int32_t kSide = 160;
    startDrawing(kSide);
    ContainerObject* holder = holderOnStage();
    SpriteObject* shadowed = sprite();
    fillRect(shadowed, 0xFF0000, 1, 4, 4, 20, 20);
    SpriteObject* blurred = sprite();
    fillRect(blurred, 0x00FF00, 1, 44, 30, 16, 16);
    runOk([&] {
        holder->addChild(shadowed);
        holder->addChild(blurred);
    });
    setFilters(shadowed, {filter(kDropShadowFilterClassId,
                                 {{"distance", 6}, {"angle", 0}, {"blurX", 0}, {"blurY", 0}, {"color", 0x0000FF}})});
    setFilters(blurred, {filter(kBlurFilterClassId, {{"blurX", 8}, {"blurY", 8}, {"quality", 1}})});

    // The blur's reach past each side of its square (left, right, top,
    // bottom), in screen pixels, at each scale.
    std::vector<std::array<int32_t, 4>> reaches;
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE("stage shown at " + std::to_string(scale) + "x");
        showStageAt(list, static_cast<float>(scale));
        redrawAll();
        const std::vector<uint32_t> shown = screen(kSide);
        EXPECT_EQ(drawCount(shadowed), static_cast<uint32_t>(scale)) << "drawn through its surface";
        // The square covers 4..24 movie pixels, its shadow 10..30 in x.
        const int32_t row = 14 * scale;
        const Probe probes[] = {
            {23 * scale, row, kOpaque | 0xFF0000u, "the square's last column"},
            {24 * scale, row, kOpaque | 0x0000FFu, "the shadow's first column past the square"},
            {30 * scale - 1, row, kOpaque | 0x0000FFu, "the shadow's last column"},
            {30 * scale, row, kBackground, "beyond the shadow"},
            {12 * scale, 24 * scale, kBackground, "below the shadow"},
        };
        for (const Probe& p : probes)
            EXPECT_EQ(shown[static_cast<size_t>(p.y) * kSide + p.x], p.colour) << p.what;

        // The blurred square covers 44..60 x 30..46 movie pixels; the row
        // and column through its middle meet nothing else.
        const auto across = colouredSpan(shown, kSide, 38 * scale, false);
        const auto down = colouredSpan(shown, kSide, 52 * scale, true);
        reaches.push_back({44 * scale - across.first, across.second - 60 * scale, 30 * scale - down.first,
                           down.second - 46 * scale});
        for (int32_t reach : reaches.back())
            EXPECT_GT(reach, 0) << "the blur softens past the square";
    }
    ASSERT_EQ(reaches.size(), 2u);
    const char* sides[] = {"left", "right", "top", "bottom"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(reaches[1][i], 2 * reaches[0][i] - 1) << sides[i];
        EXPECT_LE(reaches[1][i], 2 * reaches[0][i] + 1) << sides[i];
    }
}

// On a stage shown at twice its size a filtered image drawn again in part,
// and one moved, leave the screen as the same state drawn and filtered
// whole: the filtered part redrawn and the screen areas marked reach as far
// as the scaled filters do.
TEST_F(CachedSurfaceRender, OnAScaledStageAFilteredImageChangedInPartEqualsItDrawnWhole)
{
    constexpr int32_t kSide = 2 * kStageSide;
    startDrawing(kSide);
    showStageAt(list, 2);
    ContainerObject* holder = holderOnStage();
    for (const FilterRow& row : reachingFilterRows()) {
        SCOPED_TRACE(row.name);
        const FilteredSprite made = filteredSpriteWithChild(holder, row, 30, 24, 10, 30);
        SpriteObject* object = made.object;
        ShapeObject* child = made.child;
        coreplayer::Surface* surface = surfaceOf(object);
        ASSERT_NE(surface, nullptr);
        const uint32_t incrementalBefore = surface->incrementalFilterPasses;
        for (int step = 0; step < 6; ++step) {
            // The child moves across the square's lower edge (half inside
            // the image, half growing it), then the sprite itself moves.
            const bool moveSprite = step >= 3;
            SCOPED_TRACE(moveSprite ? "the sprite moved" : "the child moved");
            runOk([&] {
                if (moveSprite)
                    object->set_x(object->get_x() + 3);
                else
                    child->set_x(child->get_x() + 5);
            });
            drawScreen();
            const std::vector<uint32_t> changed = screen(kSide);
            surface->needsUpdate = 1;
            redrawAll();
            const std::vector<uint32_t> whole = screen(kSide);
            EXPECT_EQ(pixelsDiffering(changed, whole, 0), 0);
        }
        EXPECT_GE(surface->incrementalFilterPasses, incrementalBefore + 1) << "the part alone was filtered";
        runOk([&] { holder->removeChild(object); });
        drawScreen();
    }
}

}  // namespace cached_surface_render_test
}  // namespace tolvane
