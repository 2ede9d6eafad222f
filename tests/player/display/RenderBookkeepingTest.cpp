// The render driver's bookkeeping around the drawing: display objects drawn
// through a cached-surface matrix, swapping the render state, the busy
// actions manager, cached surfaces prepared before a screen update, and the
// present list clipped to the view's visible part.
#include "tests/player/display/RenderTest.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"

#include <algorithm>

namespace render_bookkeeping_test {

constexpr int kSpriteClassIndex = 431;

}  // namespace render_bookkeeping_test

// The tests drive the list and then read the player's call log, the marks and the list's counters.
// The log is shared by the helpers, so a check sees what has happened since the log was last
// cleared.
class RenderBookkeepingTest : public RenderTest {
protected:
    // A sprite with a display object and a cached-surface matrix record.
    FakeDisplayObject* cachedMatrixSprite(SObject* parent, int32_t depth, const std::string& name)
    {
        SObject* node = sprite(parent, depth);
        FakeDisplayObject* object = player->newDisplayObject(render_bookkeeping_test::kSpriteClassIndex);
        keep(object);
        // The link runs both ways: the node holds the object's opaque pointer, and object->node
        // leads back. markOf and the tests reach the node through the second link.
        node->setScriptObject(object->opaque());
        object->node = node;
        node->setTabIndex(1);  // a private extension record
        // ext() gives a const record, hence the cast. The write relies on the tab index call
        // above, which gives this node a record of its own to hold the matrix.
        const_cast<SObjectExtension&>(node->ext()).cachedSurfaceMatrix = new CachedSurfaceMatrix{};
        player->name(object, name);
        return object;
    }
    // The node must still have its matrix record; the pointer is followed without a check.
    static uint8_t markOf(FakeDisplayObject* object) { return object->node->ext().cachedSurfaceMatrix->flag; }
    // Reading empties the whole log, not just the redraw lines, so a second call right after the
    // first returns nothing. Checks on other calls must come before it.
    std::vector<std::string> redraws()
    {
        std::vector<std::string> out = player->callsStartingWith("redraw matrix bitmap ");
        player->calls.clear();
        return out;
    }
    void redrawSomething()
    {
        // SRECT takes xmin, xmax, ymin, ymax, so this is the 4 by 4 corner at the origin. It gives
        // the update something to draw without marking the objects themselves.
        list->addDirtyRect(SRECT{0, 4, 0, 4});
        list->updateScreen();
    }
};

TEST_F(RenderBookkeepingTest, CachedMatrixObjectsWaitThenStayDrawnUntilTheDeviceScaleChanges)
{
    attach(16, 16);
    SObject* parent = parentIn(10, true);
    FakeDisplayObject* a = cachedMatrixSprite(parent, 1, "a");
    FakeDisplayObject* b = cachedMatrixSprite(parent, 2, "b");
    list->addWeakNode(a->opaque());
    list->addWeakNode(b->opaque());
    EXPECT_EQ(markOf(a), CachedSurfaceMatrix::kPending);
    EXPECT_EQ(list->pendingMatrixCaches.count(), 2u);
    // Drops what setup and registration logged, so the first redraws() reports the coming frame
    // alone.
    player->calls.clear();

    // Drawing makes their bitmaps, in order, and they join the drawn ones.
    redrawSomething();
    EXPECT_EQ(redraws(), (std::vector<std::string>{"redraw matrix bitmap a", "redraw matrix bitmap b"}));
    EXPECT_EQ(list->pendingMatrixCaches.count(), 0u);
    EXPECT_EQ(list->drawnMatrixCaches.count(), 2u);
    EXPECT_EQ(markOf(b), CachedSurfaceMatrix::kDrawn);

    // At the same device scale nothing is made again.
    redrawSomething();
    EXPECT_TRUE(redraws().empty());

    // A new device scale makes every drawn bitmap again.
    MATRIX zoomed = stageScale();
    zoomed._fp.a *= 2;
    zoomed._fp.d *= 2;
    // The matrix is written straight to the field with no call to announce it, so the update
    // itself has to notice that a and d have doubled.
    list->stageMatrix = zoomed;
    redrawSomething();
    EXPECT_EQ(redraws(), (std::vector<std::string>{"redraw matrix bitmap a", "redraw matrix bitmap b"}));

    // A dead reference leaves the drawn array; the live ones keep their
    // order.
    list->drawnMatrixCaches.push(gc, nullptr);
    // The null stands for a reference whose object is gone: three entries go into this frame and
    // two come out. The count is asserted first because at(1) needs a second entry.
    redrawSomething();
    ASSERT_EQ(list->drawnMatrixCaches.count(), 2u);
    EXPECT_EQ(list->drawnMatrixCaches.at(0), a->opaque());
    EXPECT_EQ(list->drawnMatrixCaches.at(1), b->opaque());

    // Removal takes the object from the array its mark names.
    list->removeWeakNode(a->opaque());
    EXPECT_EQ(list->drawnMatrixCaches.count(), 1u);
    EXPECT_EQ(markOf(a), CachedSurfaceMatrix::kUnregistered);
    // Registering again starts over: a goes back to the pending array although its bitmap was
    // drawn before. The next removal therefore takes it from pending (1 to 0) and leaves the drawn
    // count at 1.
    list->addWeakNode(a->opaque());
    EXPECT_EQ(list->pendingMatrixCaches.count(), 1u);
    list->removeWeakNode(a->opaque());
    EXPECT_EQ(list->pendingMatrixCaches.count(), 0u);
    EXPECT_EQ(list->drawnMatrixCaches.count(), 1u) << "b stays drawn";
    player->calls.clear();
    redrawSomething();
    EXPECT_TRUE(redraws().empty()) << "a removed is not redrawn";
}

// The pre-render list: a registered node under a cached matrix whose image
// is out of date has it drawn before the tree is (the frame redraws an
// unrelated corner); the frame's traversal then finds it drawn and does not
// draw it again. Other nodes are left to the traversal.
TEST_F(RenderBookkeepingTest, ThePreRenderDrawsAListedNodesImageUnderItsCachedMatrix)
{
    struct Row {
        const char* name;
        bool cachedMatrix;
        bool cached;
        bool foreignMask;
        bool preRendered;
    };
    // The first row meets all the conditions for a pre-render, and each later row breaks exactly
    // one of them. The last column is the expected result.
    const Row rows[] = {
        {"cached under its cached matrix", true, true, false, true},
        {"no cached matrix", false, true, false, false},
        {"not cached", true, false, false, false},
        {"masked by another node", true, true, true, false},
    };
    attach(64, 64);
    SObject* parent = parentIn(10, true);
    int32_t depth = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDisplayObject* object = cachedMatrixSprite(parent, ++depth, row.name);
        SObject* node = object->node;
        rectangle(node, 1, 20, 20, 12, 10, 0xFF2060C0u);
        // The helper made a matrix for every row, so this row frees it and clears the pointer,
        // which would otherwise dangle when the list looks at the node.
        if (!row.cachedMatrix) {
            delete node->ext().cachedSurfaceMatrix;
            const_cast<SObjectExtension&>(node->ext()).cachedSurfaceMatrix = nullptr;
        }
        coreplayer::Surface* surface = node->ensureCachedSurface();
        ASSERT_NE(surface, nullptr);
        // The uncached row still has a surface, with mode 0, so its counters can be read like the
        // others'.
        player->setSurfaceMode(surface, row.cached ? coreplayer::Surface::kCacheAsBitmap : 0u);
        SObject* mask = nullptr;
        if (row.foreignMask) {
            // Nodes take depths 1 to 4, so adding 100 keeps the mask clear of them: the fourth
            // row's mask sits at 104.
            mask = sprite(parent, 100 + depth);
            rectangle(mask, 1, 20, 20, 6, 6, 0xFF000000u);
            ASSERT_TRUE(node->setMask(mask));
        }
        // A full frame first brings the new node up to date. The counters are read after it, so
        // the differences below cover only the frame under test.
        list->invalidateAll();
        list->updateScreen();
        // The image goes out of date while nothing on the stage changes.
        surface->needsUpdate = 1;
        const uint32_t draws = surface->drawCount;
        const uint32_t pre = surface->preRenders;
        list->addWeakNode(object->opaque());
        redrawSomething();
        EXPECT_EQ(surface->preRenders - pre, row.preRendered ? 1u : 0u);
        // Drawn once: by the pre-render, or else by the traversal.
        EXPECT_EQ(surface->drawCount - draws, row.cached ? 1u : 0u) << "drawn once";
        if (row.preRendered) {
            EXPECT_EQ(surface->needsUpdate, 0);
            EXPECT_NE(surface->bitmap, nullptr);
            EXPECT_EQ(surface->imageOnly, 0);
        }
        list->removeWeakNode(object->opaque());
        if (mask)
            node->setMask(nullptr);
        // The node stays in the parent, so it is hidden along with its mask to keep it out of the
        // later rows' frames.
        node->flags &= ~SObject::Visible;
        if (mask)
            mask->flags &= ~SObject::Visible;
    }
}

TEST_F(RenderBookkeepingTest, SwappingTheRenderStateBindsItToThePlayer)
{
    DisplayRenderState other;
    RRaster otherRaster{};
    other.raster = &otherRaster;
    DisplayRenderState* previous = list->swapRenderState(&other);
    EXPECT_EQ(previous, &state);
    EXPECT_EQ(list->renderState, &other);
    EXPECT_EQ(otherRaster.player, player->rasterServices());
    // Swapping back checks the returned state and is also needed for cleanup: other and
    // otherRaster are locals, and the list must not point to them after the test.
    EXPECT_EQ(list->swapRenderState(previous), &other);
    EXPECT_EQ(list->renderState, &state);
}

TEST_F(RenderBookkeepingTest, NothingIsPreparedWhileTheActionsManagerIsBusy)
{
    attach(16, 16);
    SObject* parent = parentIn(10, true);
    SObject* shape = rectangle(parent, 1, 2, 2, 4, 4, kBlue);
    // This frame settles the changes made by placing the shape, so the Changed flag asserted below
    // comes from the move.
    list->updateScreen();
    moveBy(shape, 3, 0);
    ASSERT_TRUE(shape->flags & SObject::Changed);

    player->actionsBusy = 1;
    list->prepareRender();
    EXPECT_TRUE(shape->flags & SObject::Changed) << "the transform pass waits";
    EXPECT_EQ(list->hitCache.changed, 1);

    // Nothing is moved again before the second call, so it can only clear the two marks if the
    // busy call left the work in place.
    player->actionsBusy = 0;
    list->prepareRender();
    EXPECT_FALSE(shape->flags & SObject::Changed);
    EXPECT_EQ(list->hitCache.changed, 0);
}

TEST_F(RenderBookkeepingTest, CachedSurfacesArePreparedBeforeTheScreenUpdate)
{
    struct Row {
        bool gpu;
        bool surfacesInUse;
        bool wholeTargetLockedFirst;
    };
    const Row rows[] = {
            {false, false, false},
            {false, true, false},
            {true, false, false},
            {true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.gpu ? "gpu" : "software") + (row.surfacesInUse ? ", surfaces" : ""));
        if (row.gpu)
            contexts.push_back(std::make_unique<GpuMemoryDisplayContext>(&view, 16, 16));
        else
            contexts.push_back(std::make_unique<MemoryDisplayContext>(&view, 16, 16));
        list->stageMatrix = stageScale();
        list->setDisplayContext(contexts.back().get());
        player->m_surfacesInUse = row.surfacesInUse ? 1 : 0;
        list->surfacesPrepared = 0;
        player->calls.clear();
        target()->lockedAreas.clear();
        list->setNeedsRedraw();
        // The order matters: the count is zeroed after the redraw request and before the rectangle
        // is added, leaving 2 to 6 on both axes as the only dirty area. A lock of the whole target
        // then cannot come from the dirty list.
        list->mainSurface->dirtyCount = 0;
        list->addDirtyRect(SRECT{2, 6, 2, 6});
        list->updateScreen();
        EXPECT_EQ(player->callsStartingWith("refresh surfaces").size(), row.surfacesInUse ? 1u : 0u);
        // Must stop the test on failure, since front() on an empty vector is undefined.
        ASSERT_FALSE(target()->lockedAreas.empty());
        const SRECT whole{0, 16, 0, 16};
        EXPECT_EQ(target()->lockedAreas.front() == whole, row.wholeTargetLockedFirst);
        if (row.gpu) {
            EXPECT_EQ(list->surfacesPrepared, 0) << "the GPU pass used them";
        }
        list->setDisplayContext(nullptr);
    }
    // The last row leaves this at 1.
    player->m_surfacesInUse = 0;
}

TEST_F(RenderBookkeepingTest, PresentRectanglesAreClippedToTheVisiblePartOfTheView)
{
    attach(16, 16);
    struct Row {
        bool viewReports;
        SRECT visible;
        SRECT added;
        bool kept;
        SRECT presented;
    };
    // In the first row 5 to 20 meets 0 to 10 on both axes and gives 5 to 10. In the second, xmin
    // 12 lies beyond the visible 10, so nothing is left and no entry is stored. In the last the
    // view reports no visible part, so the rectangle passes unchanged, even past the 16 pixel
    // target.
    const Row rows[] = {
            {true, {0, 10, 0, 10}, {5, 20, 5, 20}, true, {5, 10, 5, 10}},
            {true, {0, 10, 0, 10}, {12, 20, 0, 4}, false, {}},
            {true, {4, 8, 4, 8}, {0, 16, 0, 16}, true, {4, 8, 4, 8}},
            {false, {}, {5, 40, 5, 40}, true, {5, 40, 5, 40}},
    };
    for (const Row& row : rows) {
        player->hasVisibleRect = row.viewReports;
        player->visibleRect = row.visible;
        // Empties the list so that the count is this row's alone, 0 or 1.
        list->clearPresentRects();
        list->addPresentRect(row.added);
        ASSERT_EQ(list->presentCount, row.kept ? 1 : 0) << row.added.xmin;
        if (row.kept) {
            EXPECT_EQ(list->presentRects[0], row.presented);
        }
    }
    player->hasVisibleRect = false;
}
