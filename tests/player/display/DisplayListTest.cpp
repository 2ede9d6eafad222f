// The display list object and its surfaces: the dirty region of a surface
// (recording, the merge step, bounds), the list's life (root, further lists
// with their own movie, destruction), the growable node array, the classic
// seam's display lines, stage resizes, embedded text entries, and the
// construction marks restored when a constructor unwinds.
#include "tests/player/display/DisplayTest.h"

#include "player/display/list/PointerArray.h"
#include "player/display/list/SubDisp.h"
#include "vm/core/Exception.h"

namespace {

// Drives surfaces, node arrays and display lists step by step and reads their fields after each
// step. The surface and capacity tests need no fixture, as they use surfaces without a target,
// plain arrays or a static rule. The others run on the collector, player and main list that
// DisplayTest sets up, and mostly place nodes through DisplayList::placeObject under a movie's
// root node. The last test swaps in a player of its own, after which the fixture's list and
// helpers can no longer be used.
class DisplayListTest : public DisplayTest {};

// The cost of a merge is the area of the union less the two areas it replaces. A negative cost
// merges at once, while a positive one is paid only when a fourth rectangle arrives, since three
// are kept.
TEST(SubDispTest, DirtyRectanglesMergeByLeastWaste) {
    coreplayer::Surface surface(nullptr, nullptr);
    surface.trackingEnabled = 1;
    EXPECT_EQ(surface.bounds, (SRECT{0, 2000, 0, 2000})) << "no target: 2000 x 2000 pixels";

    // Outside the bounds: nothing.
    surface.addDirtyRect(SRECT{3000, 3100, 0, 10}, false);
    EXPECT_EQ(surface.dirtyCount, 0);
    // Clipped to the bounds.
    surface.addDirtyRect(SRECT{-50, 10, 1990, 2100}, false);
    ASSERT_EQ(surface.dirtyCount, 1);
    EXPECT_EQ(surface.dirtyRects[0], (SRECT{0, 10, 1990, 2000}));
    EXPECT_EQ(surface.dirtyAreas[0], 100);

    // One rectangle inside another merges at once (negative cost).
    surface.addDirtyRect(SRECT{2, 8, 1992, 1998}, false);
    // The union stays at 100 against 100 + 36 apart, a cost of -36, so the outer rectangle simply
    // absorbs the inner one.
    EXPECT_EQ(surface.dirtyCount, 1);

    // Four disjoint rectangles leave three: the cheapest pair is merged.
    coreplayer::Surface four(nullptr, nullptr);
    four.trackingEnabled = 1;
    four.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    four.addDirtyRect(SRECT{500, 510, 500, 510}, false);
    four.addDirtyRect(SRECT{12, 22, 0, 10}, false);
    // The neighbours' union is 22 x 10 = 220 against 200 apart, a cost of 20, so they stay
    // separate while there is room.
    EXPECT_EQ(four.dirtyCount, 3) << "no merge saves area yet";
    // Now one pair has to go. The neighbours waste 20, while joining 12..22 with 1000..1010 would
    // waste 9980 - 200 = 9780. The union takes the lower slot and the later rectangles keep their
    // order.
    four.addDirtyRect(SRECT{1000, 1010, 0, 10}, false);
    ASSERT_EQ(four.dirtyCount, 3);
    EXPECT_EQ(four.dirtyRects[0], (SRECT{0, 22, 0, 10})) << "the neighbours wasting least";
    EXPECT_EQ(four.dirtyRects[1], (SRECT{500, 510, 500, 510}));
    EXPECT_EQ(four.dirtyRects[2], (SRECT{1000, 1010, 0, 10}));
    EXPECT_EQ(four.dirtyUnion, (SRECT{0, 1010, 0, 510}));

    // Growing adds two device pixels per side in render units.
    coreplayer::Surface grown(nullptr, nullptr);
    grown.oversampling = 2;
    // The bounds were worked out at construction, so they are taken again after the oversampling
    // changes and before a rectangle is clipped to them.
    grown.recomputeBounds();
    grown.trackingEnabled = 1;
    // Two device pixels at an oversampling of 2 are 4 render units, so 100..200 becomes 96..204 on
    // both axes.
    grown.addDirtyRect(SRECT{100, 200, 100, 200}, true);
    EXPECT_EQ(grown.dirtyRects[0], (SRECT{96, 204, 96, 204}));

    // Without tracking, or with a fixed scale, nothing is recorded.
    coreplayer::Surface idle(nullptr, nullptr);
    idle.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    // The first call ran with tracking off; the next runs with tracking on but a fixed scale. One
    // count at the end covers both, as either recording would leave it above zero.
    idle.trackingEnabled = 1;
    idle.fixedScale = 1;
    idle.addDirtyRect(SRECT{0, 10, 0, 10}, false);
    EXPECT_EQ(idle.dirtyCount, 0);
}

TEST(SubDispTest, TheMergeStepOnItsOwn) {
    SRECT rects[4] = {{0, 10, 0, 10}, {5, 15, 0, 10}, {100, 110, 0, 10}};
    // The caller supplies the areas in step with the rectangles, and the merge step updates both
    // arrays and the count together.
    int32_t areas[4] = {100, 100, 100};
    int32_t count = 3;
    EXPECT_TRUE(SubDisp::mergeStep(rects, areas, &count, false)) << "overlapping: the union is smaller";
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rects[0], (SRECT{0, 15, 0, 10}));
    EXPECT_EQ(areas[0], 150);
    // What remains is 0..15 and 100..110: a union of 1100 against 150 + 100, a cost of 850, so
    // nothing merges unless forced.
    EXPECT_FALSE(SubDisp::mergeStep(rects, areas, &count, false));
    EXPECT_TRUE(SubDisp::mergeStep(rects, areas, &count, true)) << "forced, every pair qualifies";
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(SubDisp::mergeStep(rects, areas, &count, true)) << "one rectangle: nothing";
}

TEST(NodeArrayTest, GrowthFollowsThePlayersRule) {
    const uint64_t expected[] = {128, 192, 288, 432};
    uint64_t capacity = 0;
    for (const uint64_t next : expected) {
        // Each result is fed back in: an empty array starts at 128, then half is added each time,
        // as in 128 + 64 = 192.
        capacity = PointerArray::nextCapacity(capacity);
        EXPECT_EQ(capacity, next);
    }
    EXPECT_EQ(PointerArray::nextCapacity(4), 8u) << "below 16 the capacity doubles";
    EXPECT_EQ(PointerArray::nextCapacity(15), 30u);
    EXPECT_EQ(PointerArray::nextCapacity(16), 24u);
}

TEST_F(DisplayListTest, ArraysGrowAndCloseRanks) {
    // The list's own stack: the list holds its storage for the collector.
    NodeArray& array = list->rebuildStack;
    array.release();
    SObject* nodes[300];
    for (SObject*& n : nodes) {
        n = new (gc) SObject();
        // Hanging each node under the root keeps it reachable while later allocations may start a
        // collection.
        list->getRootNode()->addChild(n);
    }
    for (uint32_t i = 0; i < 300; ++i)
        array.push(gc, nodes[i]);
    EXPECT_EQ(array.count(), 300u);
    // The 289th push finds 288 slots full and grows the storage to 432.
    EXPECT_EQ(array.capacity(), 432u) << "128, then 192, 288, 432";
    // The entries survive a collection through the array alone.
    list->getRootNode()->firstChild = nullptr;
    // The nodes were chained as siblings, so clearing the root's first child cut them all off, and
    // the pointers in the local array do not count for this collection.
    collectIgnoringStack();
    array.removeAt(gc, 1);
    EXPECT_EQ(array.count(), 299u);
    EXPECT_EQ(array.at(0), nodes[0]);
    EXPECT_EQ(array.at(1), nodes[2]) << "later entries move down";
    EXPECT_EQ(array.top(), nodes[299]);
    EXPECT_EQ(array.pop(), nodes[299]);
    array.release();
    EXPECT_EQ(array.count(), 0u);
}

TEST_F(DisplayListTest, ANewListAndItsRoot) {
    SObject* root = list->getRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, SCharacter::kTimelineRoot);
    EXPECT_EQ(root->character, list->rootCharacter);
    EXPECT_EQ(list->rootCharacter->m_id, SCharacter::kIdWindowRoot);
    EXPECT_EQ(root->flags, SObject::Visible);
    EXPECT_EQ(root->renderRecord, list->mainSurface);
    EXPECT_EQ(root->getSurfaceDisplayList(), list);
    EXPECT_EQ(root->xScalePercent, 100.0);
    EXPECT_TRUE(matrixIsIdentity(&list->stageMatrix));
    EXPECT_EQ(list->backgroundColor, 0xFFFFFFFFu);
    EXPECT_EQ(list->rebuildStack.capacity(), 128u);
    for (PointerArray* weak : list->weakArrays())
        EXPECT_EQ(weak->capacity(), 128u) << "the weak arrays are made with room for 128";
    EXPECT_EQ(list->displayContext, nullptr);
    EXPECT_TRUE(list->rebuildIdle());
    EXPECT_EQ(list->getRenderInterface(), nullptr) << "software mode without a display context";
    EXPECT_EQ(corePlayerOfGCObject(root), player.get());
    EXPECT_EQ(corePlayerRenderInterfaceOf(root), nullptr);
    EXPECT_EQ(list->player, player.get());

    // A further list gets an empty movie of its own bound to it.
    auto* window = new (gc) DisplayList(gc);
    // Rooted before attachPlayer makes the movie, since an allocation may collect.
    keep(window);
    window->attachPlayer(player.get());
    ScriptPlayer* own = window->rootMovie;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_view, window->asView());
    EXPECT_NE(own->m_scriptObject.value(), nullptr) << "made with its script object";
    // Destroying the list lets its movie forget it.
    delete window;
    // The movie outlives its list here, so a view left in place would point at freed memory.
    EXPECT_EQ(own->m_view, nullptr);
}

TEST_F(DisplayListTest, TheClassicSeamReadsRealNodes) {
    ScriptPlayer* movie = newMovie(8);
    SObject* parent = movieRoot(movie);
    PlaceInfo info = placing(newCharacter(movie, SCharacter::kSprite), 4);
    // This mark is what nodeIsLockedRoot reports below: true for the clip, false for the parent
    // placed without it.
    info.isolatedRoot = 1;
    SObject* clip = DisplayList::placeObject(player.get(), parent, info);
    ASSERT_NE(clip, nullptr);
    ClassicPlayer* seam = player.get();
    ScriptThread* timeline = clip->thread;
    EXPECT_EQ(seam->timelineNode(timeline), clip);
    EXPECT_EQ(seam->timelineDepth(timeline), 4);
    EXPECT_EQ(seam->timelineCharacterType(timeline), SCharacter::kSprite);
    EXPECT_EQ(seam->nodeParent(clip), parent);
    EXPECT_EQ(seam->nodeFirstChild(parent), clip);
    EXPECT_EQ(seam->nodeNextSibling(clip), nullptr);
    EXPECT_EQ(seam->nodeCharacterType(parent), SCharacter::kTimelineRoot);
    // The placement record carried an empty name, so the player generated the first instance name.
    EXPECT_EQ(player->text(seam->nodeName(clip)), "instance1");
    EXPECT_TRUE(seam->nodeIsLockedRoot(clip));
    EXPECT_FALSE(seam->nodeIsLockedRoot(parent));
    EXPECT_EQ(seam->nodeTimeline(parent), movie);
}

TEST_F(DisplayListTest, StageResizesAndEmbeddedTextEntries) {
    // With tracking off the resize would record no dirty rectangle and the count below would stay
    // 0.
    list->mainSurface->trackingEnabled = 1;
    ScriptPlayer* movie = newMovie(10, true);
    SObject* parent = movieRoot(movie);
    FakeDisplayObject* laidOut = player->newDisplayObject();
    laidOut->wantsLayout = true;
    player->name(laidOut, "laid out");
    parent->setScriptObject(laidOut->opaque());
    list->stageResized();
    EXPECT_EQ(list->mainSurface->dirtyCount, 1);
    EXPECT_TRUE(list->getRootNode()->flags & SObject::Changed);
    EXPECT_EQ(player->callsStartingWith("layout laid out").size(), 1u);

    SObject* text = DisplayList::placeObject(player.get(), parent, placing(newCharacter(movie, SCharacter::kEditText), 1));
    ASSERT_NE(text, nullptr);
    auto* embedded = new (gc) SObject();
    text->addChild(embedded);
    // Set by hand because addChild was called directly, without a placement record to give the
    // depth.
    embedded->depth = 5;
    // Only the address matters: the lookup must hand back this very pointer.
    int entry = 0;
    player->embeddedEntries[embedded] = &entry;
    EXPECT_EQ(DisplayList::findTextEntryAtDepth(player.get(), text, 5), &entry);
    EXPECT_EQ(DisplayList::findTextEntryAtDepth(player.get(), text, 4), nullptr);
    embedded->flags |= SObject::RemovalRunning;
    EXPECT_EQ(DisplayList::findTextEntryAtDepth(player.get(), text, 5), nullptr) << "not one being removed";
}

// The constructor runs twice: first inside placeObject, when the test does not yet have the node,
// then through initPlacedNode, when the marks can be observed.
TEST_F(DisplayListTest, ConstructionMarksAreRestoredWhenAConstructorUnwinds) {
    struct ThrowingPlayer : TestDisplayPlayer {
        using TestDisplayPlayer::TestDisplayPlayer;
        void runClassicConstructor(ScriptThread*) override {
            // Recorded before the throw. In the first run node is still null, so the test
            // short-circuits and seen stays false.
            seen = node && (node->flags & SObject::InTransition) && (node->parent->flags & SObject::InTransition) &&
                   m_constructing;
            throw tolvane::ScriptErrorUnwind{};
        }
        SObject* node = nullptr;
        bool seen = false;
    };
    // A player of its own on the same collector replaces the fixture's.
    player.reset();
    // The fixture's player is gone, and helpers such as newMovie and placing go through it, so the
    // movie, characters and records are made by hand from here on.
    auto throwing = std::make_unique<ThrowingPlayer>(gc);
    DisplayPlayer* p = throwing.get();
    auto* movie = new (gc) ScriptPlayer(p);
    keep(movie);
    ScriptThread::attachToPlayer(movie, p);
    movie->m_version = 6;
    auto* field = new SCharacter(movie, 1, SCharacter::kEditText, 0);
    // Listed so that the fixture's TearDown frees it, as for characters made by newCharacter.
    characters.push_back(field);
    auto* rootCharacter = new SCharacter(movie, 2, SCharacter::kTimelineRoot, 0);
    characters.push_back(rootCharacter);
    PlaceInfo rootInfo(p, ScriptAtom());
    rootInfo.character = rootCharacter;
    rootInfo.depth = 1;
    SObject* parent = DisplayList::placeObject(p, p->mainDisplayList()->getRootNode(), rootInfo);
    ASSERT_NE(parent, nullptr);
    parent->setThread(movie);
    // The constructor runs while the node is placed: catch what it throws.
    PlaceInfo info(p, ScriptAtom());
    info.character = field;
    info.depth = 1;
    EXPECT_THROW(DisplayList::placeObject(p, parent, info), tolvane::ScriptErrorUnwind);
    // The throw does not undo the placement: the node is already linked under its parent.
    SObject* placed = parent->firstChild;
    ASSERT_NE(placed, nullptr);
    throwing->node = placed;
    // Clearing this flag lets initPlacedNode run the constructor again on the same node.
    placed->flags &= ~SObject::PlacementInitialised;
    EXPECT_THROW(DisplayList::initPlacedNode(p, placed), tolvane::ScriptErrorUnwind);
    EXPECT_TRUE(throwing->seen) << "marked while the constructor ran";
    EXPECT_FALSE(placed->flags & SObject::InTransition);
    EXPECT_FALSE(parent->flags & SObject::InTransition);
    // The count must return to zero even though the constructor never returned normally.
    EXPECT_EQ(p->m_constructing, 0);
    throwing.reset();
}

}  // namespace
