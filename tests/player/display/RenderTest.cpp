// The render traversal, clip layers and script masks, and the render driver
// with its dirty region, on the memory display context: the pixels a screen
// update paints, what it leaves alone, and the rectangles it presents.
#include "tests/player/display/RenderTest.h"

#include "player/display/geometry/HitGeometry.h"
#include "player/swf/TagCodes.h"
#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RasterPaint.h"
#include "render/software/SpanCompositing.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <set>
#include <utility>

namespace {

// The blend mode given to the nested sprites, and the value expected back in the first entry of
// the blend stack.
constexpr uint8_t kMultiply = 3;

// The pixels a list of rectangles covers.
std::set<std::pair<int32_t, int32_t>> pixelsOf(const std::vector<SRECT>& rects)
{
    // The set holds a pixel once however many rectangles cover it, so comparing its size with the
    // sum of the single rectangles' sizes reveals an overlap.
    std::set<std::pair<int32_t, int32_t>> out;
    for (const SRECT& r : rects) {
        if (rectIsEmpty(&r))
            continue;
        for (int32_t y = r.ymin; y < r.ymax; ++y)
            for (int32_t x = r.xmin; x < r.xmax; ++x)
                out.insert({x, y});
    }
    return out;
}

// Whether pixel (x, y) lies in r (right and bottom sides excluded).
bool inside(const SRECT& r, int32_t x, int32_t y)
{
    return x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax;
}

std::vector<SRECT> recordedRects(const SubDisp& s)
{
    // Only the first dirtyCount entries are valid. The result is a copy, so finishing the list in
    // place later does not change it.
    return std::vector<SRECT>(s.dirtyRects, s.dirtyRects + s.dirtyCount);
}

// A canvas that forwards to another and counts the rectangles filled into
// it: the direct surface of DirectDisplayContext.
class CountingSurface final : public Canvas {
public:
    explicit CountingSurface(Canvas* inner) : m_inner(inner) {}
    uint8_t* pixels() override { return m_inner->pixels(); }
    int32_t rowBytes() const override { return m_inner->rowBytes(); }
    int32_t width() const override { return m_inner->width(); }
    int32_t height() const override { return m_inner->height(); }
    int32_t pixelFormat() const override { return m_inner->pixelFormat(); }
    bool lock(const SRECT* area) override { return m_inner->lock(area); }
    void unlock(bool discard) override { m_inner->unlock(discard); }
    void clearRect(const SRECT* rect, uint32_t value) override
    {
        // The fill is recorded and then still carried out, so a test can check both the number of
        // fills and the resulting pixels. The rectangle is copied, so it must not be null.
        fills.push_back(*rect);
        m_inner->clearRect(rect, value);
    }
    std::vector<SRECT> fills;

private:
    // Borrowed: the wrapped canvas has to outlive this object, which does not delete it.
    Canvas* m_inner;
};

// The direct surface wraps the context's own render target, so direct fills and rasterised pixels
// end up in the same canvas. The base class is constructed before the member, which is why
// renderTarget() can be called in the initialiser list.
class DirectDisplayContext final : public MemoryDisplayContext {
public:
    DirectDisplayContext(DisplayContextView* view, int32_t w, int32_t h)
        : MemoryDisplayContext(view, w, h), surface(renderTarget())
    {
    }
    Canvas* directSurface() override { return &surface; }
    CountingSurface surface;
};

// A context that refuses the next frame start.
class RefusingDisplayContext final : public MemoryDisplayContext {
public:
    using MemoryDisplayContext::MemoryDisplayContext;
    // The exchange returns the old value and clears the flag in one step: the first call answers
    // false, and later calls answer true until refuseNext is set again.
    bool beginFrame(int32_t) override { return !std::exchange(refuseNext, false); }
    bool refuseNext = true;
};

}  // namespace

// ---- The dirty region

TEST_F(RenderTest, DirtyRectanglesMergeByLeastWasteAndReCutOverlaps)
{
    attach(400, 400);
    SubDisp& s = *list->mainSurface;
    struct Case {
        const char* what;
        std::vector<SRECT> added;
        std::vector<SRECT> recorded;  // after the additions
        std::vector<SRECT> finished;  // after finishing (empty: as recorded)
    };
    // Rectangles are written xmin, xmax, ymin, ymax. In the first case joining {0, 10, 0, 10} and
    // {12, 22, 0, 10} gives 220 pixels for 200 covered, a waste of 20, far less than a union with
    // either distant rectangle. In the last case the union would be 100 by 200, or 20000 pixels,
    // for 5600 covered, so the pair stays apart.
    const std::vector<Case> cases = {
        {"four disjoint leave three: the closest pair merges",
         {{0, 10, 0, 10}, {12, 22, 0, 10}, {200, 210, 200, 210}, {300, 310, 0, 10}},
         {{0, 22, 0, 10}, {200, 210, 200, 210}, {300, 310, 0, 10}},
         {}},
        {"one inside another merges at once",
         {{0, 100, 0, 100}, {10, 20, 10, 20}},
         {{0, 100, 0, 100}},
         {}},
        {"outside the surface is not recorded", {{500, 600, 0, 10}, {-50, -10, 0, 10}}, {}, {}},
        {"an overlapping pair whose union wastes area stays two",
         {{0, 100, 0, 20}, {80, 100, 0, 200}},
         {{0, 100, 0, 20}, {80, 100, 0, 200}},
         {{0, 100, 0, 20}, {80, 100, 20, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count and the union are reset together so that a case starts from an empty region.
        // Entries left behind the count are ignored.
        s.dirtyCount = 0;
        rectSetEmpty(&s.dirtyUnion);
        for (const SRECT& r : c.added)
            s.addDirtyRect(r, false);
        EXPECT_EQ(recordedRects(s), c.recorded);
        const auto before = pixelsOf(recordedRects(s));
        // Finishing rewrites the rectangles, their areas and the count in place, so the covered
        // pixels had to be taken before it.
        DisplayList::finishRectList(s.dirtyRects, s.dirtyAreas, &s.dirtyCount);
        const std::vector<SRECT> finished = recordedRects(s);
        EXPECT_EQ(finished, c.finished.empty() ? c.recorded : c.finished);
        // Finished rectangles cover the same pixels, none of them twice.
        EXPECT_EQ(pixelsOf(finished), before);
        // The sum equals the set's size only if no pixel is covered twice. In the last case the
        // unfinished pair sums to 2000 + 4000 = 6000 for 5600 distinct pixels; cutting the second
        // to start at y 20 leaves 2000 + 3600 = 5600.
        size_t total = 0;
        for (const SRECT& r : finished)
            total += pixelsOf({r}).size();
        EXPECT_EQ(total, before.size());
    }
}

TEST_F(RenderTest, OverlappingPairsAreReCutByTheCheaperJoin)
{
    // Rectangles of one row band: re-cut pieces are disjoint and cover the
    // pair, whichever strip the band joins.
    const std::vector<std::pair<SRECT, SRECT>> pairs = {
        {{0, 50, 0, 50}, {40, 200, 40, 60}},    // wide band, short bottom
        {{0, 10, 0, 100}, {5, 200, 90, 200}},   // tall top, deep bottom
        {{40, 60, 0, 200}, {0, 100, 90, 110}},  // a cross
        {{0, 30, 10, 20}, {20, 50, 10, 20}},    // side by side in one band
    };
    for (const auto& [a, b] : pairs) {
        // The arrays have two spare slots because re-cutting may add pieces: a cross, for one,
        // cannot be split into fewer than three disjoint rectangles.
        SRECT rects[4] = {a, b};
        int32_t areas[4] = {SubDisp::area(a), SubDisp::area(b)};
        int32_t count = 2;
        const auto before = pixelsOf({a, b});
        DisplayList::finishRectList(rects, areas, &count);
        std::vector<SRECT> after(rects, rects + count);
        const auto covered = pixelsOf(after);
        // The check runs one way only. A cheaper join may cover extra pixels, but a pixel of the
        // original pair that went missing would never be redrawn.
        for (const auto& p : before)
            EXPECT_TRUE(covered.count(p)) << p.first << "," << p.second;
        if (count == 2) {
            EXPECT_EQ(pixelsOf({after[0]}).size() + pixelsOf({after[1]}).size(), covered.size()) << "pieces overlap";
        }
    }
}

TEST_F(RenderTest, OversampledRectanglesArePresentedInDevicePixels)
{
    // With a scale of 2 the surface measures 200 by 200 for 100 by 100 device pixels. Dirty
    // rectangles are recorded in surface pixels and presented in device pixels.
    attach(100, 100, 2);
    SubDisp& s = *list->mainSurface;
    EXPECT_EQ(s.bounds, (SRECT{0, 200, 0, 200}));
    s.dirtyCount = 0;
    s.addDirtyRect(SRECT{10, 50, 10, 50}, false);
    SRECT out[DisplayList::kMaxPresentRects];
    // Even edges divide exactly: 10 to 50 on the surface becomes 5 to 25 on the device.
    ASSERT_EQ(list->collectPresentRects(out, DisplayList::kMaxPresentRects), 1);
    EXPECT_EQ(out[0], (SRECT{5, 25, 5, 25}));
    list->clearPresentRects();

    // A rectangle off the half-pixel grid keeps its partly covered pixels.
    s.dirtyCount = 0;
    // Odd edges fall in the middle of a device pixel: 11 / 2 = 5.5 is rounded down to 5 and 51 / 2
    // = 25.5 up to 26, so the presented area never shrinks.
    s.addDirtyRect(SRECT{11, 51, 11, 51}, false);
    ASSERT_EQ(list->collectPresentRects(out, DisplayList::kMaxPresentRects), 1);
    EXPECT_EQ(out[0], (SRECT{5, 26, 5, 26}));
}

TEST_F(RenderTest, ARefusedFrameDrawsNothingAndRedrawsEverythingNextTime)
{
    // The list of contexts owns the refusing context, and the display list is handed only the raw
    // pointer.
    contexts.push_back(std::make_unique<RefusingDisplayContext>(&view, 16, 16));
    list->stageMatrix = stageScale();
    list->setDisplayContext(contexts.back().get());
    SObject* parent = parentIn(8);
    rectangle(parent, 1, 0, 0, 16, 16, kRed);
    target()->fill(kSentinel);
    // The pending region is cut down to a 2 by 2 corner, so the full bounds found after the
    // refusal can only come from the refusal itself.
    list->mainSurface->dirtyCount = 0;
    list->addDirtyRect(SRECT{0, 2, 0, 2});

    list->updateScreen();
    EXPECT_EQ(target()->pixel32(0, 0), kSentinel) << "nothing is drawn";
    ASSERT_EQ(list->mainSurface->dirtyCount, 1);
    EXPECT_EQ(list->mainSurface->dirtyRects[0], list->mainSurface->bounds);

    // The context accepts this frame, because the first call cleared its refusal flag.
    list->updateScreen();
    EXPECT_EQ(list->mainSurface->dirtyCount, 0);
    std::string allRed;
    for (int i = 0; i < 16; ++i)
        allRed += std::string(16, '#') + "\n";
    // All 256 pixels are red although only the corner was marked dirty, so the refused frame did
    // widen the region to the whole surface.
    EXPECT_EQ(legendPicture(target(), {{kRed, '#'}}), allRed);
}

// ---- Only what changed is painted

class UpdateTest : public RenderTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(UpdateTest, AMovedShapeRepaintsOnlyItsOldAndNewArea)
{
    // The test runs once for each worker count, which is set before the first update draws
    // anything.
    player->raster().processors = GetParam();
    attach(200, 200);
    SObject* parent = parentIn(8);
    std::vector<SObject*> shapes;
    // The shapes form five columns 40 pixels apart and four rows 48 apart, each 30 by 30, so none
    // overlap. Red is i * 12, at most 228, and blue is 255 minus that, so each shape has its own
    // colour and no channel spills into the next.
    for (int i = 0; i < 20; ++i) {
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 12) << 16 | static_cast<uint32_t>(255 - i * 12);
        shapes.push_back(rectangle(parent, i + 1, (i % 5) * 40 + 3, (i / 5) * 48 + 5, 30, 30, colour));
    }
    list->updateScreen();
    const std::vector<uint8_t> first = target()->rgba8();

    SObject* moved = shapes[7];
    // Copied by value, because the shape's own deviceBounds are overwritten once the move has been
    // applied.
    const SRECT oldBounds = moved->deviceBounds;
    const SRECT oldArea = SRECT{(7 % 5) * 40 + 3, (7 % 5) * 40 + 33, 48 + 5, 48 + 35};
    moveBy(moved, 10, 0);
    // The sentinel replaces the finished picture, so a pixel that still holds it afterwards was
    // not touched by the partial update.
    target()->fill(kSentinel);
    list->updateScreen();
    const std::vector<uint8_t> partial = target()->rgba8();
    // The union of the old and new bounds, two pixels wider on every side.
    SRECT expected;
    // By now the update has refreshed deviceBounds, so this joins the saved old bounds with the
    // new ones.
    rectUnion(&oldBounds, &moved->deviceBounds, &expected);
    rectInflate(2, &expected);
    // Shape 7 sits in column 2, row 1, at x 83 to 113 and y 53 to 83. Deriving that from the
    // layout keeps the test from relying on deviceBounds alone.
    EXPECT_TRUE(rectContainsRect(&expected, &oldArea));
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            if (!inside(expected, x, y)) {
                ASSERT_EQ(target()->pixel32(x, y), kSentinel) << x << "," << y << " was repainted";
            }
        }
    }
    // Without this check an update that painted nothing at all would pass the loop above.
    EXPECT_NE(target()->pixel32(oldArea.xmin + 2, oldArea.ymin + 2), kSentinel);

    // A full redraw is the reference. Inside the expected area the partial update must match it;
    // outside, the partial frame holds the sentinel, so the very first frame is compared instead.
    list->invalidateAll();
    list->updateScreen();
    const std::vector<uint8_t> full = target()->rgba8();
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            // Four bytes per pixel and 200 pixels per row: pixel (3, 1) starts at byte (200 + 3) *
            // 4 = 812.
            const size_t at = (static_cast<size_t>(y) * 200 + x) * 4;
            if (inside(expected, x, y)) {
                ASSERT_TRUE(std::equal(partial.begin() + at, partial.begin() + at + 4, full.begin() + at))
                    << x << "," << y << " differs from a full redraw";
            } else {
                ASSERT_TRUE(std::equal(first.begin() + at, first.begin() + at + 4, full.begin() + at))
                    << x << "," << y << " changed outside the moved shape";
            }
        }
    }
    dumpOnFailure(target(), "moved-shape");
}

// One worker and four workers must both keep to the same area and give the same pixels as a full
// redraw.
INSTANTIATE_TEST_SUITE_P(Workers, UpdateTest, ::testing::Values(1, 4));

// The view's update asks for the dirty rectangles before it draws: a shape
// moved since the last update must already be in them (the transform pass
// runs first), or the update presents nothing and the move never shows.
TEST_F(RenderTest, TheDirtyRectangleQueryHoldsAShapeMovedSinceTheLastUpdate)
{
    attach(200, 200);
    SObject* parent = parentIn(8);
    SObject* moved = rectangle(parent, 1, 20, 20, 30, 30, kRed);
    // This update uses up the region left by building the scene, so the next query has to come
    // back empty.
    list->updateScreen();
    std::vector<SRECT> none;
    EXPECT_EQ(list->collectDirtyDeviceRects(none), 0) << "nothing changed since the update";

    const SRECT oldBounds = moved->deviceBounds;
    moveBy(moved, 60, 40);
    std::vector<SRECT> rects;
    ASSERT_GT(list->collectDirtyDeviceRects(rects), 0);
    const std::set<std::pair<int32_t, int32_t>> covered = pixelsOf(rects);
    // The new deviceBounds are read before any further screen update, so it is the query that must
    // have brought them up to date.
    for (const SRECT& area : {oldBounds, moved->deviceBounds}) {
        // An empty area would skip the loops below, and the test would pass without comparing a
        // single pixel.
        ASSERT_FALSE(rectIsEmpty(&area));
        for (int32_t y = area.ymin; y < area.ymax; ++y)
            for (int32_t x = area.xmin; x < area.xmax; ++x)
                ASSERT_TRUE(covered.count({x, y})) << x << "," << y << " is not in the dirty rectangles";
    }

    // Drawing the region shows the move.
    target()->fill(kSentinel);
    // The query only reports the region and must not use it up: this update still has to find it
    // and paint the move.
    list->updateScreen();
    EXPECT_EQ(target()->pixel32(moved->deviceBounds.xmin + 2, moved->deviceBounds.ymin + 2), kRed);
    EXPECT_NE(target()->pixel32(oldBounds.xmin + 2, oldBounds.ymin + 2), kRed);
}

// ---- The traversal and its masks

TEST_F(RenderTest, AClipLayerMasksTheSiblingsUpToItsClipDepth)
{
    attach(8, 8);
    SObject* parent = parentIn(8);
    SObject* clip = rectangle(parent, 2, 0, 0, 4, 8, kGreen);
    // The clip at depth 2 with clip depth 5 masks depths 3, 4 and 5, the last one included. Those
    // rows stop at x 4, while the shape at depth 6 keeps its full width of 8.
    clip->setClipDepth(5);
    rectangle(parent, 3, 0, 0, 8, 2, kRed);
    rectangle(parent, 4, 0, 2, 8, 2, kBlue);
    rectangle(parent, 5, 0, 4, 8, 2, kRed);
    rectangle(parent, 6, 0, 6, 8, 2, kBlue);
    list->updateScreen();
    EXPECT_EQ(legendPicture(target(), {{kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}, {kWhite, '.'}}),
              "rrrr....\n"
              "rrrr....\n"
              "bbbb....\n"
              "bbbb....\n"
              "rrrr....\n"
              "rrrr....\n"
              "bbbbbbbb\n"
              "bbbbbbbb\n");
    // The clip counts as drawn even though its own green never reaches the picture.
    EXPECT_TRUE(clip->flags & SObject::Drawn);
}

TEST_F(RenderTest, NestedClipLayersClipByBoth)
{
    attach(8, 4);
    SObject* parent = parentIn(8);
    // Both clips reach to depth 10. One spans x 0 to 6 and the other 2 to 8, so the red shape at
    // depth 4 shows only where they meet, from 2 to 6.
    rectangle(parent, 2, 0, 0, 6, 4, kGreen)->setClipDepth(10);
    rectangle(parent, 3, 2, 0, 6, 4, kGreen)->setClipDepth(10);
    rectangle(parent, 4, 0, 0, 8, 4, kRed);
    // After the masked range the walk goes on unmasked.
    rectangle(parent, 11, 7, 3, 1, 1, kBlue);
    list->updateScreen();
    EXPECT_EQ(legendPicture(target(), {{kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}, {kWhite, '.'}}),
              "..rrrr..\n"
              "..rrrr..\n"
              "..rrrr..\n"
              "..rrrr.b\n");
}

TEST_F(RenderTest, AClipLayerOutsideTheRedrawnAreaHidesItsWholeRange)
{
    attach(16, 4);
    SObject* parent = parentIn(8);
    rectangle(parent, 1, 12, 0, 4, 4, kGreen)->setClipDepth(3);
    rectangle(parent, 2, 0, 0, 16, 4, kRed);
    rectangle(parent, 3, 0, 0, 16, 4, kBlue);
    list->updateScreen();
    // Only the left part is redrawn: the mask lies outside it.
    target()->fill(kSentinel);
    // The region is replaced by the 4 by 4 square on the left, while the clip covers only x 12 to
    // 16, so mask and redrawn area do not meet.
    list->mainSurface->dirtyCount = 0;
    list->mainSurface->addDirtyRect(SRECT{0, 4, 0, 4}, false);
    list->updateScreen();
    // The redrawn square shows the background, not red or blue: a clip with no pixels in the area
    // hides its range instead of being ignored. The rest keeps the sentinel.
    EXPECT_EQ(legendPicture(target(), {{kRed, 'r'}, {kBlue, 'b'}, {kWhite, '.'}, {kSentinel, 's'}}),
              "....ssssssssssss\n"
              "....ssssssssssss\n"
              "....ssssssssssss\n"
              "....ssssssssssss\n");
}

TEST_F(RenderTest, AScriptMaskMasksByItsFillsAndIsNotDrawnItself)
{
    attach(10, 4);
    SObject* parent = parentIn(8);
    SObject* masked = rectangle(parent, 1, 0, 0, 10, 4, kRed);
    // The outline is two pixels wide: it would reach one pixel further out.
    SObject* mask = rectangle(parent, 2, 3, 0, 4, 4, kGreen, std::pair{2, kBlue});
    // The link is set on both nodes, and the IsMask flag tells which of the two is the mask. The
    // mask lies at the higher depth, so it has to take effect on a shape that comes before it in
    // depth order.
    masked->setMaskPartner(mask);
    mask->setMaskPartner(masked);
    mask->flags |= SObject::IsMask;
    list->updateScreen();
    // The fill spans x 3 to 7, so four columns show. Had the outline counted as part of the mask,
    // columns 2 and 7 would be red too.
    EXPECT_EQ(legendPicture(target(), {{kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}, {kWhite, '.'}}),
              "...rrrr...\n"
              "...rrrr...\n"
              "...rrrr...\n"
              "...rrrr...\n");
    EXPECT_TRUE(mask->flags & SObject::Drawn);
}

TEST_F(RenderTest, AnInvisibleByAlphaNodeIsSkippedButItsChildrenAreVisited)
{
    attach(8, 8);
    SObject* parent = parentIn(8);
    ColorTransform clear = kIdentityColorTransform;
    // The flag marks the multipliers as present, and the zero alpha multiplier then makes the node
    // fully transparent.
    clear.flags = kColorTransformHasMultipliers;
    clear.aMul = 0;
    SObject* hiddenShape = rectangle(parent, 1, 0, 0, 8, 8, kRed);
    hiddenShape->setColorTransform(clear);
    SObject* container = sprite(parent, 2);
    container->setColorTransform(clear);
    SObject* child = rectangle(container, 1, 0, 0, 4, 4, kBlue);
    list->updateScreen();
    EXPECT_EQ(hiddenShape->edgeCache, nullptr) << "an alpha-0 shape builds nothing";
    EXPECT_TRUE(child->flags & SObject::Drawn) << "the children of an alpha-0 node still render";
    // Drawn does not mean visible here: the child was visited, but it inherits the container's
    // zero alpha and leaves the background white.
    EXPECT_EQ(target()->pixel32(1, 1), kWhite);
}

TEST_F(RenderTest, BlendLevelsStopGrowingAtTheStackDepth)
{
    attach(4, 4);
    for (int nesting : {1, 22, 23, 24, 30}) {
        SCOPED_TRACE(nesting);
        SObject* parent = parentIn(8);
        SObject* node = parent;
        // Each sprite becomes the parent of the next, so the leaf sits below all the blend levels
        // at once.
        for (int i = 0; i < nesting; ++i) {
            node = sprite(node, 1);
            node->setBlendMode(kMultiply);
        }
        SObject* leaf = rectangle(node, 1, 0, 0, 4, 4, kRed);
        list->invalidateAll();
        list->updateScreen();
        ASSERT_NE(leaf->colorSourceCache, nullptr);
        const RBlendStack* stack = leaf->colorSourceCache->blendStack;
        ASSERT_NE(stack, nullptr);
        // The stack holds one entry more than there are nested sprites until kBlendStackDepth caps
        // it. Nesting beyond the cap must still paint the leaf.
        EXPECT_EQ(stack->count, std::min(nesting + 1, kBlendStackDepth));
        EXPECT_EQ(stack->modes[0], kMultiply);
        // Red multiplied into white stays red.
        EXPECT_EQ(target()->pixel32(1, 1), kRed);
        // Removing the subtree frees its depth, so the next nesting starts from an empty stage
        // instead of drawing over this one.
        DisplayList::removeObject(player.get(), list->getRootNode(), parent->depth, nullptr);
    }
}

TEST_F(RenderTest, AlignedSolidRectanglesFillTheDirectSurfaceAndOthersAreRasterised)
{
    struct Case {
        const char* what;
        int32_t offsetTwips;
        size_t fills;
    };
    // A pixel is 20 twips, so an offset of 10 is half a device pixel. At 4x that is still two
    // whole samples, which shows that alignment is judged on the device grid and not on the
    // oversampled one.
    const Case cases[] = {{"on whole pixels", 0, 1}, {"half a pixel off at 4x", 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* context = new DirectDisplayContext(&view, 8, 8);
        // The list takes ownership, and the raw pointer stays usable for reading the recorded
        // fills.
        contexts.emplace_back(context);
        state.pixelScale = 4;
        list->stageMatrix = stageScale();
        list->setDisplayContext(context);
        SObject* parent = parentIn(8);
        SObject* node = rectangle(parent, 1, 2, 2, 4, 4, kRed);
        MATRIX m = node->matrix;
        m.tx += c.offsetTwips;
        node->setMatrix(m);
        list->updateScreen();
        // The single fill belongs to the shape alone: a background cleared through the same
        // surface would be counted as well.
        EXPECT_EQ(context->surface.fills.size(), c.fills);
        // Pixel (3, 3) lies wholly inside the shape with or without the offset, so both paths must
        // give pure red there, and (0, 0) lies outside in both.
        EXPECT_EQ(target()->pixel32(3, 3), kRed);
        EXPECT_EQ(target()->pixel32(0, 0), kWhite);
        DisplayList::removeObject(player.get(), list->getRootNode(), parent->depth, nullptr);
        // The context is detached before the next round attaches its own.
        list->setDisplayContext(nullptr);
    }
}

TEST_F(RenderTest, DeepTreesRenderEveryLevelInBoundedTimeAndStackDepth)
{
    attach(4, 4);
    SObject* parent = parentIn(8);
    SObject* node = parent;
    // With 20000 nested sprites, a traversal that used a call frame per level could exhaust the
    // stack, and one that walked the ancestors again for each node would take quadratic time.
    for (int i = 0; i < 20000; ++i)
        node = sprite(node, 1);
    SObject* leaf = rectangle(node, 1, 0, 0, 4, 4, kRed);
    // Processor time of this thread is measured rather than elapsed time, so a busy machine does
    // not fail the test, and the limit is stretched for sanitizer builds.
    const double start = testsupport::threadCpuSeconds();
    list->updateScreen();
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
    // Every level is drawn, the deepest too; the pointer finds what is shown.
    EXPECT_EQ(target()->pixel32(1, 1), kRed);
    // Hit testing has to cope with the same depth and return the leaf itself, not one of the
    // sprites around it.
    EXPECT_EQ(list->hitTest(SPOINT{1, 1}, 0), leaf);
}

TEST_F(RenderTest, TheOutputDoesNotDependOnTheNumberOfWorkers)
{
    // A scene of blend layers, a clip layer and a translucent overlap,
    // painted in bands on every worker count.
    const bool savedSplit = gRasterSplitAnyPaint;
    gRasterSplitAnyPaint = true;
    attach(96, 64, 2);
    SObject* parent = parentIn(10);
    SObject* group = sprite(parent, 1);
    group->setBlendMode(kMultiply);
    // The modulo on y makes the rectangles overlap in changing ways while all stay inside the
    // stage. The colours are greys in steps of 0x15 per channel, at most 0xE7, so no channel
    // carries into the next.
    for (int i = 0; i < 12; ++i)
        rectangle(group, i + 1, (i * 7) % 80, (i * 11) % 50, 15, 13, 0xFF000000u | static_cast<uint32_t>(i * 0x151515));
    // This clip masks only depth 3. The rectangle at depth 4 is drawn unclipped, so two
    // translucent colours blend where they overlap.
    rectangle(parent, 2, 10, 10, 60, 40, 0xFF00FF00)->setClipDepth(3);
    rectangle(parent, 3, 0, 0, 96, 64, 0x80FF0000);
    rectangle(parent, 4, 40, 20, 30, 30, 0xC00000FF);
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t processors : {1, 4}) {
        // The pool is destroyed before the count changes, so the frame is not painted by workers
        // left from the previous round.
        globals->destroyWorkerPool();
        player->raster().processors = processors;
        list->invalidateAll();
        list->updateScreen();
        frames.push_back(target()->rgba8());
    }
    gRasterSplitAnyPaint = savedSplit;
    EXPECT_EQ(frames[0], frames[1]);
    // Two blank frames would be equal too. This pixel lies inside the clip and under both
    // translucent rectangles, so it must have been painted.
    EXPECT_NE(target()->pixel32(50, 30), kWhite);
}

TEST_F(RenderTest, ClipsOfRectangularScriptMasksAreRectangular)
{
    attach(16, 16);
    SObject* parent = parentIn(10);
    SObject* masked = rectangle(parent, 1, 0, 0, 16, 16, kRed);
    SObject* boxMask = rectangle(parent, 2, 2, 2, 8, 8, kGreen);
    // A triangle: a slanted side is not a rectangle's.
    swftest::ShapeStyles styles;
    styles.fills.push_back(swftest::FillStyle::solid(rgba(kGreen)));
    swftest::ShapeRecordWriter wr(3);
    wr.styles(styles);
    swftest::StyleChange start;
    // The edges that follow are relative steps in twips: right 200, then back left and down 200,
    // then up 200, which closes a right triangle with sides of 10 pixels.
    start.moveTo = std::pair{0, 0};
    start.fill0 = 1;
    wr.styleChange(start);
    wr.straightEdge(200, 0);
    wr.straightEdge(-200, 200);
    wr.straightEdge(0, -200);
    wr.end();
    SCharacter* triangle = characterOver(parent->thread.value()->m_movie, SCharacter::kShape, swftag::kDefineShape3,
                                         wr.bytes());
    // The bounds are set by hand to the box around the triangle. That box is a rectangle, so a
    // test of the bounds alone would wrongly accept the triangle.
    triangle->m_bounds = triangle->m_edgeBounds = SRECT{0, 200, 0, 200};
    SObject* triangleMask = place(parent, triangle, 3);

    struct Case {
        const char* what;
        SObject* mask;
        bool rectangular;
    };
    const Case cases[] = {{"a rectangle", boxMask, true}, {"a triangle", triangleMask, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both masks are unlinked first, so the partner and flag from the previous case do not
        // carry over into this one.
        for (SObject* m : {boxMask, triangleMask}) {
            m->flags &= ~SObject::IsMask;
            m->setMaskPartner(nullptr);
        }
        masked->setMaskPartner(c.mask);
        c.mask->setMaskPartner(masked);
        c.mask->flags |= SObject::IsMask;
        list->invalidateAll();
        list->updateScreen();
        // The clip is read from the mask's cache after the update, since drawing the masked shape
        // is what builds it.
        const RColor* clip = c.mask->colorSourceCache;
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(isRectangularClip(masked, clip), c.rectangular);
    }
    // A null clip and the end marker of a clip chain both count as rectangular, as neither cuts
    // anything away.
    EXPECT_TRUE(isRectangularClip(masked, nullptr)) << "no clip";
    EXPECT_TRUE(isRectangularClip(masked, clipChainEnd()));
}
