// The per-frame update of flat cached surfaces on real nodes: the bounds
// pass, what a change of the cached node costs (nothing, a strip, the whole
// image), canvases kept or made again, sizes the player refuses, scrolled
// pixels, and walks over trees as deep as content makes them.
#include "tests/player/display/SurfaceNodeTest.h"

#include "player/display/list/SubDisp.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/software/DrawTransform.h"
#include "render/surfaces/filters/FilterChain.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <functional>
#include <string>
#include <vector>

namespace {

bool sameRect(const SRECT& a, const SRECT& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

using surface_node_test::BoxNode;

class SurfacePrepareTest : public surface_node_test::SurfaceNodeTest {
protected:
    // A sprite node of the movie drawing box, appended under parent with
    // the parent's render record.
    BoxNode* box(SObject* parent, const SRECT& area)
    {
        auto* n = new (gc) BoxNode();
        n->box = area;
        matrixSetIdentity(&n->matrix, nullptr);
        n->character = sprite ? sprite : (sprite = newCharacter(movie, SCharacter::kSprite, 7));
        n->parent = parent;
        parent->addChild(n);
        n->setRenderRecord(parent->renderRecord ? parent->renderRecord : parent->getOrCreateSurface());
        keep(n);
        return n;
    }
    // A cached node (its surface asking for flags) at (x, y) under the top.
    BoxNode* cached(const SRECT& area, uint32_t flags, int32_t x = 1000, int32_t y = 500)
    {
        BoxNode* n = box(top, area);
        n->matrix.tx = x;
        n->matrix.ty = y;
        coreplayer::Surface* surface = player->newSurface(n);
        n->setCachedRenderSettings(surface);
        surface->release();
        surface->requested.flags = flags;
        return n;
    }
    static coreplayer::Surface* surfaceOf(SObject* n) { return n->ext().cachedSurface; }

    // One frame's update of n: the bounds pass, then the surface pass; the
    // target's dirty list starts empty, the canvases are made as the render
    // would make them, and what the update answered is returned.
    bool frame(SObject* n, const ColorTransform& cx = coreplayer::Surface::kNoColorChange)
    {
        target->dirtyCount = 0;
        rectSetEmpty(&target->dirtyUnion);
        coreplayer::Surface::computeBounds(n, top->matrix);
        DrawTransform t{};
        matrixConcat(&n->matrix, &top->matrix, &t.matrix);
        t.colorTransform = cx;
        coreplayer::Surface* s = surfaceOf(n);
        const bool redraw = s->prepare(n, &t, true);
        if (s->cacheActive) {
            EXPECT_TRUE(s->ensureBitmaps(target, SCharacter::kSprite, false, true, s->hasFilters(), 0, 0));
        }
        n->flags &= ~(SObject::Changed | SObject::ChildChanged);
        return redraw;
    }
    // The render took the dirty list.
    static void drawn(coreplayer::Surface* s)
    {
        s->flushScroll();
        s->dirtyCount = 0;
        rectSetEmpty(&s->dirtyUnion);
    }

    SCharacter* sprite = nullptr;
};

// The second frame after a change of the cached node: whether the content
// is drawn again, and what of the image the dirty list holds.
TEST_F(SurfacePrepareTest, AChangeOfTheCachedNodeCostsOnlyWhatItNeeds)
{
    constexpr uint32_t kCache = coreplayer::Surface::kCacheAsBitmap;
    const ColorTransform half{1, 128, 0, 256, 0, 256, 0, 256, 0};
    const ColorTransform redHalf{1, 256, 0, 128, 0, 256, 0, 256, 0};
    struct Row {
        const char* name;
        std::function<void(BoxNode*)> change;
        ColorTransform cx;
        bool redrawn;
        bool wholeImageDirty;
        bool targetTold;
    };
    const Row rows[] = {
        {"nothing", [](BoxNode*) {}, coreplayer::Surface::kNoColorChange, false, false, false},
        {"moved 3 px", [](BoxNode* n) { n->matrix.tx += 3; }, coreplayer::Surface::kNoColorChange, false, false,
         true},
        {"scaled", [](BoxNode* n) { matrixSetScaleFloat(2.0f, 2.0f, &n->matrix); },
         coreplayer::Surface::kNoColorChange, true, true, true},
        {"alpha only", [](BoxNode*) {}, half, false, false, true},
        {"a red multiplier", [](BoxNode*) {}, redHalf, true, true, true},
        {"an opaque background asked for",
         [](BoxNode* n) { n->ext().cachedSurface->requested.flags |= coreplayer::Surface::kOpaqueBackground; },
         coreplayer::Surface::kNoColorChange, true, true, true},
        {"redraw forced", [](BoxNode* n) { n->ext().cachedSurface->state |= coreplayer::Surface::kForceRedraw; },
         coreplayer::Surface::kNoColorChange, true, true, true},
        // Opaque from the first frame: its canvas is made in the format
        // the update chooses (32 bits without alpha), so it is kept.
        {"opaque throughout, nothing", [](BoxNode*) {}, coreplayer::Surface::kNoColorChange, false, false, false},
        {"opaque throughout, moved 3 px", [](BoxNode* n) { n->matrix.tx += 3; }, coreplayer::Surface::kNoColorChange,
         false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool opaque = std::string(row.name).rfind("opaque throughout", 0) == 0;
        BoxNode* n = cached(SRECT{0, 200, 0, 100}, opaque ? kCache | coreplayer::Surface::kOpaqueBackground : kCache);
        coreplayer::Surface* s = surfaceOf(n);
        EXPECT_TRUE(frame(n)) << "the first frame draws everything";
        if (opaque) {
            ASSERT_NE(s->bitmap, nullptr);
            EXPECT_EQ(s->bitmap->pixelFormat(), s->chooseFormat(target, false));
        }
        EXPECT_EQ(s->cacheActive, 1);
        EXPECT_EQ(s->bitmapWidth, 200);
        EXPECT_EQ(s->bitmapHeight, 100);
        ASSERT_NE(s->bitmap, nullptr);
        EXPECT_EQ(s->dirtyCount, 1);
        EXPECT_TRUE(sameRect(s->dirtyUnion, s->fullRect));
        drawn(s);
        Canvas* canvas = s->bitmap;
        const SRECT before = s->drawRect;

        row.change(n);
        EXPECT_EQ(frame(n, row.cx), row.redrawn);
        EXPECT_EQ(s->dirtyCount > 0, row.wholeImageDirty);
        if (row.wholeImageDirty) {
            EXPECT_TRUE(sameRect(s->dirtyUnion, s->fullRect));
        }
        EXPECT_EQ(target->dirtyCount > 0, row.targetTold);
        if (!row.redrawn) {
            EXPECT_EQ(s->bitmap, canvas) << "the kept image is reused";
        }
        if (row.cx.rMul == 256 && row.cx.aMul != 256) {
            EXPECT_EQ(s->drawTransform.aMul, 128) << "applied when the image is composited";
            EXPECT_EQ(s->contentTransform.flags, 0);
        }
        if (std::string(row.name).find("moved 3 px") != std::string::npos) {
            EXPECT_EQ(s->drawRect.xmin, before.xmin + 3);
            EXPECT_EQ(s->drawRect.xmax, before.xmax + 3);
        }
    }
}

// 100 x 100 pixels, then the content shrinks: 90 x 90 keeps the canvas,
// 80 x 80 makes a smaller one.
TEST_F(SurfacePrepareTest, AShrinkingImageKeepsItsCanvasWhileThreeQuartersAreUsed)
{
    BoxNode* n = cached(SRECT{0, 100, 0, 100}, coreplayer::Surface::kCacheAsBitmap);
    coreplayer::Surface* s = surfaceOf(n);
    frame(n);
    drawn(s);
    Canvas* first = s->bitmap;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 100);
    // Content changes mark the node.
    n->box = SRECT{0, 90, 0, 90};
    n->flags |= SObject::ChildChanged;
    EXPECT_TRUE(frame(n)) << "a new size draws the image again";
    EXPECT_EQ(s->bitmap, first) << "8,100 x 4 >= 30,000: kept";
    EXPECT_EQ(s->bitmapWidth, 90);
    drawn(s);
    n->box = SRECT{0, 80, 0, 80};
    n->flags |= SObject::ChildChanged;
    frame(n);
    // (The new canvas may take the old one's address.)
    ASSERT_NE(s->bitmap, nullptr);
    EXPECT_EQ(s->bitmap->width(), 80) << "made again, the high-water marks started over";
}

// An image the size rule refuses is drawn directly; with filters the player
// is warned once for the surface, however many frames follow.
TEST_F(SurfacePrepareTest, ARefusedSizeIsDrawnDirectlyAndWarnedOnce)
{
    player->raster().maxBitmapSide = 8191;
    // A 3D node's image is projected through the top's projection (one
    // unit a pixel over a 10,000-pixel stage: at z = 0 its projected size is
    // its own).
    MATRIX unit;
    matrixSetIdentity(&unit, nullptr);
    top->setViewport3D(SObject::buildViewport3D(55.0, unit, 1, SRECT{0, 200000, 0, 200000}));
    struct Row {
        const char* name;
        SRECT box;
        bool blurred;
        bool threeD;
        int32_t x;
        size_t warnings;
    };
    const Row rows[] = {
        {"9000 px with a blur", {0, 9000, 0, 50}, true, false, 0, 1},
        {"9000 px without filters", {0, 9000, 0, 50}, false, false, 0, 0},
        {"left of the view", {0, 100, 0, 50}, true, false, -5000, 0},
        {"9000 px in 3D without filters", {0, 9000, 0, 50}, false, true, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        player->calls.clear();
        BoxNode* n = cached(row.box, coreplayer::Surface::kCacheAsBitmap, row.x, 0);
        coreplayer::Surface* s = surfaceOf(n);
        if (row.blurred) {
            SurfaceFilterList blur;
            blur.append(new BlurFilter());
            s->setFilters(&blur);
        }
        if (row.threeD) {
            ASSERT_NE(coreplayer::Surface::enable3D(n), nullptr);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(frame(n)) << "drawn directly, every frame";
            EXPECT_EQ(s->cacheActive, 0);
            EXPECT_EQ(s->bitmap, nullptr);
        }
        const std::string code = row.threeD ? "warning 98 " : "warning 99 ";
        EXPECT_EQ(player->callsStartingWith("warning 9").size(), row.warnings);
        if (row.warnings) {
            EXPECT_EQ(player->callsStartingWith(code)[0],
                      code + std::to_string(s->filteredWidth) + " " + std::to_string(s->filteredHeight));
        }
        if (row.threeD) {
            coreplayer::Surface::disable3D(n);
            continue;
        }
        // Back to a size it takes: cached again, and warned again only
        // after another refusal.
        n->box = SRECT{0, 100, 0, 50};
        n->matrix.tx = 0;
        n->flags |= SObject::ChildChanged;
        EXPECT_TRUE(frame(n));
        EXPECT_EQ(s->cacheActive, 1);
        EXPECT_EQ(s->state & coreplayer::Surface::kSizeWarned, 0u);
    }
}

// A scroll rectangle of 200 x 100 units scrolled 10 units (pixels at one
// unit a pixel): the kept pixels move, and only the strip they uncover is
// dirty.
TEST_F(SurfacePrepareTest, AScrollMarksOnlyTheUncoveredStrip)
{
    constexpr uint32_t kFlags = coreplayer::Surface::kCacheAsBitmap | coreplayer::Surface::kScrollRect;
    struct Row {
        const char* name;
        int32_t dx, dy;
        SRECT strip;
        SPOINT pending;
    };
    const Row rows[] = {
        {"10 right", 10, 0, {190, 200, 0, 100}, {-10, 0}},
        {"10 left", -10, 0, {0, 10, 0, 100}, {10, 0}},
        {"10 down", 0, 10, {0, 200, 90, 100}, {0, -10}},
        {"10 up", 0, -10, {0, 200, 0, 10}, {0, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BoxNode* n = cached(SRECT{0, 400, 0, 300}, kFlags);
        BoxNode* inner = box(n, SRECT{0, 50, 0, 50});
        inner->setRenderRecord(surfaceOf(n));
        inner->deviceBounds = SRECT{20, 70, 20, 70};
        coreplayer::Surface* s = surfaceOf(n);
        s->requested.scrollX = 50;
        s->requested.scrollY = 50;
        s->requested.scrollWidth = 200;
        s->requested.scrollHeight = 100;
        frame(n);
        ASSERT_NE(s->bitmap, nullptr);
        EXPECT_EQ(s->bitmapWidth, 200) << "the image is the scroll rectangle";
        EXPECT_EQ(s->bitmapHeight, 100);
        drawn(s);
        // A pixel to follow.
        auto* image = static_cast<SurfaceImageCanvas*>(s->bitmap);
        reinterpret_cast<uint32_t*>(image->pixels())[50 * image->width() + 100] = 0xFF123456u;

        s->requested.scrollX += row.dx;
        s->requested.scrollY += row.dy;
        EXPECT_FALSE(frame(n)) << "a scroll redraws no more than the strip";
        EXPECT_EQ(s->scrollPending.x, row.pending.x);
        EXPECT_EQ(s->scrollPending.y, row.pending.y);
        ASSERT_EQ(s->dirtyCount, 1);
        EXPECT_TRUE(sameRect(s->dirtyRects[0], row.strip))
            << s->dirtyRects[0].xmin << ".." << s->dirtyRects[0].xmax << " x " << s->dirtyRects[0].ymin << ".."
            << s->dirtyRects[0].ymax;
        EXPECT_EQ(s->invalidatedPixels - 200 * 100, 10 * (row.dx ? 100 : 200)) << "the whole first, then a strip";
        EXPECT_EQ(inner->deviceBounds.xmin, 20 + row.pending.x) << "the children's geometry moved with the pixels";
        EXPECT_EQ(inner->deviceBounds.ymin, 20 + row.pending.y);
        drawn(s);
        EXPECT_EQ(s->scrollPending.x, 0);
        EXPECT_EQ(reinterpret_cast<uint32_t*>(image->pixels())[(50 + row.pending.y) * image->width() + 100 +
                                                               row.pending.x],
                  0xFF123456u)
            << "the pixel moved with the scroll";
    }
}

// Scrolling a block of a pixel canvas: every pixel that stays inside moves by
// the distance, in both directions of both axes.
TEST_F(SurfacePrepareTest, CanvasScrollMovesTheBlock)
{
    const int32_t w = 7;
    const int32_t h = 5;
    const SPOINT moves[] = {{2, 0}, {-3, 0}, {0, 1}, {0, -2}, {1, -1}, {-2, 3}, {0, 0}, {7, 0}};
    for (const SPOINT& move : moves) {
        SCOPED_TRACE(testing::Message() << move.x << ", " << move.y);
        std::vector<uint32_t> start(static_cast<size_t>(w) * h);
        for (int32_t i = 0; i < w * h; ++i)
            start[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i);
        SurfaceImageCanvas canvas(start, w, h);
        EXPECT_TRUE(canvas.scroll(move.x, move.y, h, w));
        const auto* out = reinterpret_cast<const uint32_t*>(canvas.pixels());
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = x - move.x;
                const int32_t sy = y - move.y;
                if (sx < 0 || sx >= w || sy < 0 || sy >= h)
                    continue;
                EXPECT_EQ(out[y * w + x], start[static_cast<size_t>(sy * w + sx)]) << x << ", " << y;
            }
        }
    }
}

// A blur grows the image by the same pixels at every unit size: the update
// grows the bounds in drawing units (the filter's margin times k) and the
// render grows the image in pixels; both give the filtered size and place.
TEST_F(SurfacePrepareTest, FiltersGrowTheImageByTheSamePixelsAtEveryUnitSize)
{
    for (const int32_t k : {1, 2, 4}) {
        SCOPED_TRACE(k);
        list->mainSurface->oversampling = k;
        target->oversampling = k;
        // The stage shown at its own size: k units a pixel.
        matrixSetScaleFloat(static_cast<float>(k) / 20.0f, static_cast<float>(k) / 20.0f, &list->stageMatrix);
        BoxNode* n = cached(SRECT{0, 40 * k, 0, 30 * k}, coreplayer::Surface::kCacheAsBitmap, 100 * k, 50 * k);
        coreplayer::Surface* s = surfaceOf(n);
        SurfaceFilterList blur;
        blur.append(new BlurFilter());
        s->setFilters(&blur);
        frame(n);
        ASSERT_EQ(s->unitSize, k);
        ASSERT_EQ(s->bitmapWidth, 40);
        ASSERT_EQ(s->bitmapHeight, 30);
        const SRECT grown = filteredBoundsOf(*s->filters, SRECT{0, 40, 0, 30}, FilterScale{});
        ASSERT_LT(grown.xmin, 0) << "the blur reaches past the image";
        EXPECT_EQ(s->filteredWidth, grown.xmax - grown.xmin);
        EXPECT_EQ(s->filteredHeight, grown.ymax - grown.ymin);
        EXPECT_EQ(s->filteredOrigin.x - s->origin.x, grown.xmin * k);
        EXPECT_EQ(s->filteredOrigin.y - s->origin.y, grown.ymin * k);
        EXPECT_EQ(s->drawRect.xmax - s->drawRect.xmin, (grown.xmax - grown.xmin) * k);
    }
    list->mainSurface->oversampling = 1;
    target->oversampling = 1;
}

// The image holds exactly the pixels its content touches where the node
// is: its place within a pixel (the translation past whole pixels) decides
// them. Bounds widened to whole pixels relative to the node's translation
// (box 0..20 at 1001 with two units a pixel: 10 pixels from 1000) miss the
// column the content reaches at its place (1001..1021: 11 pixels), and hold
// one more than it touches elsewhere; the content's placement out of the
// update puts it inside the image, touching its first and last pixels.
TEST_F(SurfacePrepareTest, TheImageHoldsExactlyThePixelsTheContentTouchesAtItsPlace)
{
    struct Row {
        int32_t k;
        SRECT box;
        int32_t x, y;
    };
    const Row rows[] = {
        {1, {0, 20, 0, 10}, 1000, 500},   {1, {3, 17, 5, 9}, 1001, 499},    {2, {0, 20, 0, 10}, 1001, 501},
        {2, {1, 21, 1, 11}, 1001, 501},   {2, {-3, 15, -1, 6}, 1000, 499},  {4, {0, 20, 0, 10}, 1003, 502},
        {4, {1, 19, 2, 11}, 1001, 1003},  {4, {-5, 14, -7, 9}, 1002, 998},  {4, {0, 1, 0, 1}, 1003, 1003},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "k " << row.k << " at " << row.x << ", " << row.y << " box "
                                        << row.box.xmin << ".." << row.box.xmax);
        const int32_t k = row.k;
        list->mainSurface->oversampling = k;
        target->oversampling = k;
        BoxNode* n = cached(row.box, coreplayer::Surface::kCacheAsBitmap, row.x, row.y);
        coreplayer::Surface* s = surfaceOf(n);
        coreplayer::Surface::computeBounds(n, top->matrix);
        DrawTransform t{};
        matrixConcat(&n->matrix, &top->matrix, &t.matrix);
        const SRECT atPlace{row.box.xmin + t.matrix.tx, row.box.xmax + t.matrix.tx, row.box.ymin + t.matrix.ty,
                            row.box.ymax + t.matrix.ty};
        const auto down = [k](int32_t v) { return (v >= 0 ? v / k : -((-v + k - 1) / k)) * k; };
        const auto up = [&down, k](int32_t v) { return down(v + k - 1); };
        s->prepare(n, &t, true);
        EXPECT_EQ(s->bitmapRect.xmin, down(atPlace.xmin));
        EXPECT_EQ(s->bitmapRect.xmax, up(atPlace.xmax));
        EXPECT_EQ(s->bitmapRect.ymin, down(atPlace.ymin));
        EXPECT_EQ(s->bitmapRect.ymax, up(atPlace.ymax));
        EXPECT_EQ(s->bitmapWidth * k, s->bitmapRect.xmax - s->bitmapRect.xmin);
        EXPECT_EQ(s->bitmapHeight * k, s->bitmapRect.ymax - s->bitmapRect.ymin);
        EXPECT_EQ(s->fullRect.xmax, s->filteredWidth * k);
        // Where the content is drawn in the image.
        SRECT inImage;
        matrixTransformRect(&t.matrix, &row.box, &inImage);
        EXPECT_GE(inImage.xmin, 0);
        EXPECT_LT(inImage.xmin, k) << "the first column is touched";
        EXPECT_LE(inImage.xmax, s->bitmapWidth * k);
        EXPECT_GT(inImage.xmax, (s->bitmapWidth - 1) * k) << "the last column is touched";
        EXPECT_GE(inImage.ymin, 0);
        EXPECT_LT(inImage.ymin, k);
        EXPECT_LE(inImage.ymax, s->bitmapHeight * k);
        EXPECT_GT(inImage.ymax, (s->bitmapHeight - 1) * k);
    }
    list->mainSurface->oversampling = 1;
    target->oversampling = 1;
}

// A pending scroll moves the pixels of any canvas the display's view gave
// the surface: rows top-down or bottom-up, with padding after each row.
TEST_F(SurfacePrepareTest, APendingScrollMovesTheViewsCanvasToo)
{
    struct Row {
        const char* name;
        bool bottomUp;
        int32_t padding;
        SPOINT pending;
    };
    const Row rows[] = {
        {"top-down", false, 0, {3, 2}},
        {"bottom-up", true, 0, {3, 2}},
        {"padded rows, up and left", false, 12, {-2, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BoxNode* n = cached(SRECT{0, 20, 0, 10}, coreplayer::Surface::kCacheAsBitmap);
        coreplayer::Surface* s = surfaceOf(n);
        raster_test::MemoryCanvas::Options options;
        options.bottomUp = row.bottomUp;
        options.rowPadding = row.padding;
        auto* canvas = new raster_test::MemoryCanvas(20, 10, 8, options);
        canvas->setPixel32(8, 5, 0xFF123456u);
        delete s->bitmap;
        s->bitmap = canvas;
        s->bitmapWidth = 20;
        s->bitmapHeight = 10;
        s->scrollPending = row.pending;
        s->flushScroll();
        EXPECT_EQ(s->scrollPending.x, 0);
        EXPECT_EQ(canvas->pixel32(8 + row.pending.x, 5 + row.pending.y), 0xFF123456u) << "the pixel moved";
    }
}

// A cached root over a chain of 100,000 nodes: the bounds pass and the
// scroll's walk keep their own stacks and finish in time.
TEST_F(SurfacePrepareTest, DeepTreesAreWalkedWithoutRecursion)
{
    BoxNode* n = cached(SRECT{0, 100, 0, 100}, coreplayer::Surface::kCacheAsBitmap, 0, 0);
    SObject* tip = n;
    for (int i = 0; i < 100000; ++i) {
        BoxNode* next = box(tip, SRECT{0, 10, 0, 10});
        next->matrix.tx = 1;
        next->setRenderRecord(surfaceOf(n));
        next->deviceBounds = SRECT{0, 10, 0, 10};
        tip = next;
    }
    const double start = testsupport::threadCpuSeconds();
    const SRECT bounds = coreplayer::Surface::computeBounds(n, top->matrix);
    coreplayer::Surface::offsetSubtree(n, surfaceOf(n), 3, 0);
    const double took = testsupport::threadCpuSeconds() - start;
    // Each level moves one unit right: the last box ends at 100,000 + 10.
    EXPECT_EQ(surfaceOf(n)->contentBounds.xmax, 100010);
    EXPECT_EQ(bounds.xmax, 100010);
    EXPECT_EQ(tip->deviceBounds.xmin, 3);
    EXPECT_LT(took, 5.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
