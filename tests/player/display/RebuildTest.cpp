// The rebuild of a container around a backward seek, driven directly: the
// old children parked, a replay placed into the empty container, and the
// merge's keep-or-replace table (same node, absorbed or refused transforms,
// replaced shapes and ratios, another sprite character, removal below 16384,
// survival from 16384 and at script depth), the initialisation of new nodes
// skipped by the script-depth step, nested rebuilds and a listener unwinding
// out of the merge.
#include "tests/player/display/DisplayTest.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"

#include "vm/core/Exception.h"

namespace {

// The tests share the player and list that DisplayTest supplies. They follow one pattern: place
// the old children, open a rebuild, place the replayed children into the emptied container, close
// the rebuild, then compare the surviving chain with the old pointers or with the mark.
class RebuildTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // Tests start from root version 8; the unwinding test raises it to 10 itself.
        player->rootVersion = 8;
    }
    // The old placement and the replay both go through this helper, so they differ only in the
    // arguments given. Matrix and ratio are flagged even at their default of 0, which makes an
    // unmoved placement state its transform explicitly instead of omitting it.
    SObject* placeAt(SObject* parent, SCharacter* c, int32_t depth, int32_t tx = 0, uint16_t ratio = 0) {
        PlaceInfo info = placing(c, depth);
        info.flags |= PlaceInfo::kHasMatrix | PlaceInfo::kHasRatio;
        info.matrix.tx = tx;
        info.ratio = ratio;
        return DisplayList::placeObject(player.get(), parent, info);
    }
    // The clip-initialise entries that name the node's timeline.
    size_t initialisations(SObject* node) {
        // Entries are matched by timeline pointer, so this is meant for sprites: a node with a
        // null thread would match every entry whose target is null.
        size_t n = 0;
        ActionList* initialise = player->actionList(DisplayPlayer::kClipInitialiseList);
        for (ActionListEntry* e = initialise->head; e; e = e->next)
            n += e->target.value() == node->thread.value() ? 1 : 0;
        return n;
    }
    // Survivors are recognised by a tab index only the old nodes carry.
    static constexpr int32_t kOldMark = 77;
};

TEST_F(RebuildTest, KeepOrReplaceAtEachDepth) {
    // The first group of fields describes the old node and its replay, the last two the expected
    // outcome. A row with replayed false ignores otherCharacter, replayTx and replayRatio.
    struct Case {
        const char* name;
        uint32_t type;
        int32_t depth;
        bool replayed;
        bool otherCharacter;
        int32_t replayTx;
        uint16_t replayRatio;
        bool detached;
        bool survives;
        // Expected x translation of whichever node ends up in the container. The detached row
        // replays 50 but expects 0, because the survivor refuses the replayed matrix; the row that
        // leaves nothing behind never reads it.
        int32_t tx;
    };
    // The moved sprite and the moved shape both replay 50 and both end at 50. Only the mark tells
    // them apart: the sprite is the old node with a new matrix, the shape is a new node.
    const Case cases[] = {
        {"the same placement keeps its node", SCharacter::kSprite, 3, true, false, 0, 0, false, true, 0},
        {"a moved sprite absorbs the move", SCharacter::kSprite, 3, true, false, 50, 0, false, true, 50},
        {"a script-detached sprite keeps its own transform", SCharacter::kSprite, 3, true, false, 50, 0, true, true, 0},
        {"a moved shape is replaced", SCharacter::kShape, 3, true, false, 50, 0, false, false, 50},
        {"another ratio is replaced", SCharacter::kSprite, 3, true, false, 0, 4, false, false, 0},
        {"another sprite with the same ratio is the old clip", SCharacter::kSprite, 3, true, true, 0, 0, false, true, 0},
        {"a timeline depth not placed again is removed", SCharacter::kSprite, 5, false, false, 0, 0, false, false, 0},
        {"a dynamic depth survives", SCharacter::kSprite, DisplayList::DynamicDepthBase, false, false, 0, 0, false,
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parent for each row keeps children of earlier rows out of the chain. The
        // initialise list belongs to the player and is shared by the rows, so below it is measured
        // as a difference.
        SObject* parent = parentIn(8);
        SCharacter* first = character(parent, c.type, 2);
        SCharacter* second = character(parent, c.type, 3);
        SObject* old = placeAt(parent, first, c.depth);
        ASSERT_NE(old, nullptr);
        // Set on the old node alone and before the rebuild, so a replayed node that takes its
        // place does not carry it.
        old->setTabIndex(kOldMark);
        if (c.detached)
            old->flags |= SObject::TimelineDetached;
        // Taken after the old node is placed, so an entry queued by that placement is not charged
        // to the rebuild.
        const size_t queued = player->actionList(DisplayPlayer::kClipInitialiseList)->count();

        list->beginRebuild(parent);
        EXPECT_EQ(parent->firstChild.value(), nullptr) << "the old children are parked";
        EXPECT_FALSE(list->rebuildIdle());
        SObject* fresh = nullptr;
        if (c.replayed)
            fresh = placeAt(parent, c.otherCharacter ? second : first, c.depth, c.replayTx, c.replayRatio);
        if (fresh) {
            EXPECT_FALSE(fresh->flags & SObject::PlacementInitialised) << "initialised by the merge, not before";
        }
        list->endRebuild();
        EXPECT_TRUE(list->rebuildIdle());
        EXPECT_FALSE(list->merging);

        SObject* result = parent->firstChild;
        // Only the row at depth 5 stops here. The dynamic depth is not replayed either, but its
        // old node must still be found by the checks below.
        if (!c.replayed && !c.survives) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        // Old and replayed node must never both remain: each row ends with a single child.
        EXPECT_EQ(result->nextSibling.value(), nullptr);
        EXPECT_EQ(result->depth, c.depth);
        // Compares two booleans, so it fails both when a survivor lost its mark and when a
        // replacement carries it.
        EXPECT_EQ(result->ext().tabIndex == kOldMark, c.survives);
        EXPECT_EQ(result->matrix.tx, c.tx);
        // A survivor keeps its first character even when the replay placed the second one, as in
        // the row with another sprite and the same ratio.
        EXPECT_EQ(result->character, c.survives ? first : (c.otherCharacter ? second : first));
        EXPECT_EQ(result->parent.value(), parent);
        const size_t added = player->actionList(DisplayPlayer::kClipInitialiseList)->count() - queued;
        // Of the rows that reach this point, only the one with ratio 4 expects an added entry; the
        // replaced shape is new too but is no sprite.
        const bool newSprite = !c.survives && c.type == SCharacter::kSprite;
        EXPECT_EQ(added, newSprite ? 1u : 0u) << "only a new sprite is initialised";
    }
}

TEST_F(RebuildTest, ANewSpritePassedByTheScriptDepthStepIsInitialisedOnce) {
    SObject* parent = parentIn(8);
    SCharacter* sprite = character(parent, SCharacter::kSprite, 2);
    SObject* first = placeAt(parent, sprite, 1);
    placeAt(parent, sprite, 2);
    SObject* scripted = placeAt(parent, sprite, 9);
    // Script moves the last clip behind the second: [1, 2, script].
    DisplayList::moveChildToIndex(player.get(), scripted, parent, 2, false);
    ASSERT_EQ(depths(parent), (std::vector<int32_t>{1, 2, DisplayList::ScriptDepth}));
    ASSERT_EQ(initialisations(first), 1u);
    ASSERT_EQ(initialisations(scripted), 1u);

    // The replay places 1 again and a new sprite at 3; 2 is gone.
    list->beginRebuild(parent);
    placeAt(parent, sprite, 1);
    // Depth 3 matches no old child. The merge has to drop the old 2 and link this node between the
    // surviving 1 and the script clip, initialising it on the way.
    SObject* fresh = placeAt(parent, sprite, 3);
    list->endRebuild();

    EXPECT_EQ(depths(parent), (std::vector<int32_t>{1, 3, DisplayList::ScriptDepth}));
    EXPECT_EQ(parent->firstChild.value(), first) << "the first clip survives";
    EXPECT_EQ(first->nextSibling.value(), fresh);
    EXPECT_EQ(fresh->nextSibling.value(), scripted) << "the script clip survives behind";
    EXPECT_TRUE(fresh->flags & SObject::PlacementInitialised);
    EXPECT_EQ(initialisations(fresh), 1u) << "the new sprite is initialised once";
    EXPECT_EQ(initialisations(first), 1u) << "survivors are not initialised again";
    EXPECT_EQ(initialisations(scripted), 1u);
}

TEST_F(RebuildTest, AnUnloadingClipSurvivesTheMergeAtItsNegativeDepth) {
    SObject* parent = parentIn(8);
    SCharacter* sprite = character(parent, SCharacter::kSprite, 2);
    SObject* clip = placeAt(parent, sprite, 5);
    list->beginRebuild(parent);
    // The replay does not place it; its unload handler has work to do.
    player->classicEventResult = 1;
    list->endRebuild();
    // The clip leaves depth 5 for -6, which is -1 - 5, and stays linked to its parent.
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{-6}));
    EXPECT_EQ(parent->firstChild.value(), clip);
    EXPECT_EQ(clip->parent.value(), parent);

    // A clip whose timeline already unloads cannot be removed: the merge
    // keeps it instead of looping.
    SObject* other = placeAt(parent, sprite, 7);
    // With the flag already set the clip keeps depth 7 and is not moved to a negative depth. The
    // first clip goes through this second merge as well and stays at -6.
    other->thread->m_flags |= ScriptThread::kFlagUnloaded;
    list->beginRebuild(parent);
    list->endRebuild();
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{-6, 7}));
}

TEST_F(RebuildTest, NestedRebuildsKeepTheirOwnParkedChains) {
    SObject* outer = parentIn(8);
    SObject* inner = parentIn(8);
    SCharacter* shape = character(outer, SCharacter::kShape, 2);
    SObject* a = placeAt(outer, shape, 1);
    SObject* b = placeAt(inner, shape, 1);
    list->beginRebuild(outer);
    // endRebuild takes no container, so the order decides: the rebuild opened last is closed
    // first, here inner before outer.
    list->beginRebuild(inner);
    placeAt(inner, shape, 1);
    list->endRebuild();
    EXPECT_EQ(inner->firstChild.value(), b);
    EXPECT_FALSE(list->rebuildIdle()) << "the outer rebuild is still open";
    placeAt(outer, shape, 1);
    list->endRebuild();
    EXPECT_EQ(outer->firstChild.value(), a);
    EXPECT_TRUE(list->rebuildIdle());
    list->endRebuild();  // nothing open: nothing happens
    EXPECT_EQ(outer->firstChild.value(), a);
}

TEST_F(RebuildTest, AnUnwindingListenerLeavesTheContainerWhole) {
    SObject* parent = parentIn(10, true);
    player->rootVersion = 10;
    SCharacter* shape = character(parent, SCharacter::kShape, 2);
    SObject* gone = placeAt(parent, shape, 1);
    SObject* later = placeAt(parent, shape, 4);
    FakeDisplayObject* object = player->newDisplayObject();
    keep(object);
    gone->setScriptObject(object->opaque());
    // Throws on the first event it receives, which comes from inside the merge while the old chain
    // [1, 4] is only partly handled. Depth 1 is already unlinked, 4 has not been reached, and the
    // replay holds [2], so the container must end as [2, 4].
    player->onDisplayEvent = [](SObject*, DisplayPlayerServices::DisplayEvent) {
        throw tolvane::ScriptErrorUnwind{};
    };
    list->beginRebuild(parent);
    SObject* fresh = placeAt(parent, shape, 2);
    EXPECT_THROW(list->endRebuild(), tolvane::ScriptErrorUnwind);
    // Cleared before the remaining checks so that no later event can throw outside the
    // EXPECT_THROW.
    player->onDisplayEvent = nullptr;
    // The rebuild counts as closed although endRebuild left by exception; otherwise the next
    // rebuild would start as a nested one.
    EXPECT_TRUE(list->rebuildIdle());
    EXPECT_FALSE(list->merging);
    EXPECT_EQ(parent->firstChild.value(), fresh);
    EXPECT_EQ(fresh->nextSibling.value(), later) << "the old nodes not merged are kept behind";
    EXPECT_EQ(later->parent.value(), parent);
    EXPECT_EQ(gone->parent.value(), nullptr) << "unlinked before its event, it keeps no parking node";
    EXPECT_TRUE(gone->flags & SObject::Orphaned);
}


// A kept node takes the replayed node's surface settings: the mode word and
// each of the five words after it (scroll rectangle, opaque colour) count
// as a difference on their own.
TEST_F(RebuildTest, TheKeptNodeTakesTheModeWordAndTheFiveWordsAfterIt) {
    struct Settings {
        uint32_t mode;
        int32_t x, y, w, h;
        uint32_t opaque;
    };
    const Settings before{coreplayer::Surface::kScrollRect, 20, 40, 200, 100, 0xFF112233u};
    struct Case {
        const char* name;
        Settings replayed;
        bool changed;
    };
    // Each row after the first changes exactly one value against before, so a field left out of
    // the comparison fails under its own name. The scroll top goes from 40 to 0, which shows that
    // zero is taken over like any other value.
    const Case cases[] = {
        {"the same settings", before, false},
        {"the mode word", {before.mode | coreplayer::Surface::kCacheAsBitmap, 20, 40, 200, 100, 0xFF112233u}, true},
        {"the scroll left", {before.mode, 60, 40, 200, 100, 0xFF112233u}, true},
        {"the scroll top", {before.mode, 20, 0, 200, 100, 0xFF112233u}, true},
        {"the scroll width", {before.mode, 20, 40, 220, 100, 0xFF112233u}, true},
        {"the scroll height", {before.mode, 20, 40, 200, 80, 0xFF112233u}, true},
        {"the opaque colour", {before.mode, 20, 40, 200, 100, 0xFF445566u}, true},
    };
    // Writes the requested settings directly, except the colour, which goes through its setter and
    // is read back below with opaqueColor.
    const auto write = [](coreplayer::Surface* s, const Settings& v) {
        s->requested.flags = v.mode;
        s->requested.scrollX = v.x;
        s->requested.scrollY = v.y;
        s->requested.scrollWidth = v.w;
        s->requested.scrollHeight = v.h;
        s->requested.setBackgroundColor(v.opaque);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SObject* parent = parentIn(8);
        SCharacter* sprite = character(parent, SCharacter::kSprite, 2);
        SObject* old = placeAt(parent, sprite, 3);
        ASSERT_NE(old, nullptr);
        old->setTabIndex(kOldMark);
        coreplayer::Surface* kept = old->ensureCachedSurface();
        ASSERT_NE(kept, nullptr);
        write(kept, before);
        // Both marks are cleared once the old settings are written, so whatever is set at the end
        // comes from the rebuild.
        kept->needsUpdate = 0;
        old->flags &= ~SObject::Changed;

        list->beginRebuild(parent);
        SObject* fresh = placeAt(parent, sprite, 3);
        ASSERT_NE(fresh, nullptr);
        coreplayer::Surface* replayed = fresh->ensureCachedSurface();
        ASSERT_NE(replayed, nullptr);
        write(replayed, c.replayed);
        list->endRebuild();

        SObject* result = parent->firstChild;
        ASSERT_EQ(result, old) << "the old node is kept";
        // The old node also keeps its own surface object: the replayed values are copied into it,
        // and the replayed surface is not swapped in.
        ASSERT_EQ(result->ext().cachedSurface, kept);
        EXPECT_EQ(kept->requested.flags, c.replayed.mode);
        EXPECT_EQ(kept->requested.scrollX, c.replayed.x);
        EXPECT_EQ(kept->requested.scrollY, c.replayed.y);
        EXPECT_EQ(kept->requested.scrollWidth, c.replayed.w);
        EXPECT_EQ(kept->requested.scrollHeight, c.replayed.h);
        EXPECT_EQ(kept->opaqueColor(), c.replayed.opaque);
        // The row with the same settings matters as much as the others: an identical replay must
        // leave both marks clear.
        EXPECT_EQ(kept->needsUpdate != 0, c.changed) << "the surface is marked for update";
        EXPECT_EQ((result->flags & SObject::Changed) != 0, c.changed) << "the node is marked changed";
    }
}

}  // namespace
