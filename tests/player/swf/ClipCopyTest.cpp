// Clips copied and emptied by script: a duplicate at a new depth carries the
// clip's placement and, while the clip's script object lives, what script
// drew and set on it (blend and cached rendering from version 9 on); a
// loaded movie's copy gets a record of its own; an emptied clip keeps its
// placement and has no frames; removal honours the owner-only rule.
#include "player/swf/ClipNodeState.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/player/swf/SwfTest.h"

#include <memory>

namespace {

// The tests build a source clip under one parent timeline, run ScriptThread::duplicateClip or
// ScriptThread::unloadClip on it, and then read back what the fake player's display list holds.
// SetUp makes the movie, the parent with its root node and a shared sprite record; clipAt hangs a
// clip with a full placement below that root. Results are found by depth through childAt or by
// FakeNode::of on the returned object, and the request that produced them is the last entry of
// player->placements. SetUp has to run first, because clipAt shares the movie's data and records
// the parent as the placer.
class ClipCopyTest : public SwfTest {
protected:
    void SetUp() override {
        SwfTest::SetUp();
        m = movie("movie");
        m->m_movie = m;
        m->m_version = 8;
        m->adoptMovieData(newData(64), 64);
        parent = timeline<BehaviorListScriptThread>("parent", m);
        parent->shareData(*m, 0, 64);
        // The offset differs from the 10 that clipAt gives its clips, so a record's m_streamOffset
        // tells which timeline it was taken from: 10 for a loaded movie's copy, 40 for an emptied
        // clip.
        parent->m_baseOffset = 40;
        parentRoot = player->newNode();
        parent->setRootNode(parentRoot->opaque());
        sprite = std::make_unique<SCharacter>(m, 7, SCharacter::kSprite, 39);
        // The two rectangles differ in every field, so a mix-up of bounds and edge bounds would
        // show when the emptied clip's record is compared.
        sprite->m_bounds = SRECT{-20, 200, -40, 400};
        sprite->m_edgeBounds = SRECT{-10, 190, -30, 390};
        // A frame count other than 0 gives meaning to the later check that an emptied clip has
        // none.
        sprite->u.sprite.frameCount = 12;
    }

    // A clip timeline shown by a node of the parent at depth, placed by the
    // parent, with a transform, a colour, a name and clip actions.
    BehaviorListScriptThread* clipAt(int32_t depth, SCharacter* character) {
        auto* clip = timeline<BehaviorListScriptThread>("clip", m);
        clip->shareData(*m, 10, 64);
        clip->m_baseOffset = 10;
        FakeNode* node = player->newNode(parentRoot, character);
        node->depth = depth;
        // The owner-only rule compares this field with the clip being removed, not with the parent
        // passed to unloadClip; the removal test overwrites it for one clip.
        node->placedBy = parent;
        node->matrix._fixed.a = 0x20000;
        node->matrix.tx = 300;
        node->matrix.ty = -60;
        // This flag decides whether cxform counts. When a test clears it, the copy gets the
        // identity although aMul is still 128 on the node.
        node->clip.hasColorTransform = true;
        node->cxform.aMul = 128;
        node->clipDepth = 9;
        clip->setRootNode(node->opaque());
        // The behaviour words are plain integers, so the pointer goes in as uintptr_t. It points
        // at a fixture member and thus stays valid for the whole test; the three words come back
        // as the placement's clipActions, length and position.
        clip->m_behaviors[BehaviorListScriptThread::kBehaviorDataWord] = reinterpret_cast<uintptr_t>(&clipActions);
        clip->m_behaviors[BehaviorListScriptThread::kBehaviorLengthWord] = 1;
        clip->m_behaviors[BehaviorListScriptThread::kBehaviorOffsetWord] = 77;
        return clip;
    }
    FakeNode* childAt(int32_t depth) { return TestSwfPlayer::childAt(parentRoot, depth); }

    ScriptPlayer* m = nullptr;
    BehaviorListScriptThread* parent = nullptr;
    FakeNode* parentRoot = nullptr;
    // Nodes hold only the raw pointer, and several clips of one test share this record, so it has
    // to outlive them.
    std::unique_ptr<SCharacter> sprite;
    uint8_t clipActions = 0xAA;
};

TEST_F(ClipCopyTest, DuplicateReplacesTheClipAtItsDepthAndCarriesThePlacement) {
    BehaviorListScriptThread* clip = clipAt(5, sprite.get());
    SCharacter other(m, 8, SCharacter::kShape, 2);
    FakeNode* occupant = player->newNode(parentRoot, &other);
    occupant->depth = 20;
    const ScriptAtom name = ScriptAtom::integer(42);

    SObject* copy = ScriptThread::duplicateClip(parent, clip, name, 20, 8);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(childAt(20), FakeNode::of(copy)) << "the clip at that depth was replaced";
    // One logged removal shows that the occupant was taken off the list before the copy went in,
    // not changed in place.
    EXPECT_EQ(player->callsStartingWith("remove 20").size(), 1u);
    const FakeNode* n = FakeNode::of(copy);
    EXPECT_EQ(n->character, sprite.get());
    EXPECT_EQ(n->matrix._fixed.a, 0x20000);
    EXPECT_EQ(n->matrix.tx, 300);
    EXPECT_EQ(n->cxform.aMul, 128);
    EXPECT_EQ(n->clipDepth, 9);
    EXPECT_EQ(n->name.word(), name.word());
    EXPECT_TRUE(n->clip.placedByScript);
    const PlaceInfo& info = player->placements.back();
    // Masking leaves just the two flags of interest, so the check fails if the movie-root flag is
    // set but ignores whatever else the placement carries.
    EXPECT_EQ(info.flags & (PlaceInfo::kMovieRootCopy | PlaceInfo::kPlacedByScript), PlaceInfo::kPlacedByScript)
        << "a sprite is no movie-root copy";
    EXPECT_EQ(info.version, 8);
    EXPECT_EQ(info.clipActions, &clipActions);
    EXPECT_EQ(info.clipActionsLength, 1);
    EXPECT_EQ(info.clipActionsPosition, 77);
    EXPECT_EQ(childAt(5)->character, sprite.get()) << "the source stays";

    // Without a colour, the identity; a special name is no name.
    FakeNode::of(clip->rootNode())->clip.hasColorTransform = false;
    // Depth 0 stands for no clip depth, so the next copy must leave kHasClipDepth off instead of
    // passing a zero on.
    FakeNode::of(clip->rootNode())->clipDepth = 0;
    SObject* plain = ScriptThread::duplicateClip(parent, clip, ScriptAtom::undefined(), 30, 8);
    ASSERT_NE(plain, nullptr);
    const PlaceInfo& second = player->placements.back();
    EXPECT_EQ(second.colorTransform.aMul, kColorTransformUnitMultiplier) << "the identity transform";
    EXPECT_FALSE(second.flags & PlaceInfo::kHasName);
    EXPECT_FALSE(second.flags & PlaceInfo::kHasClipDepth);
}

TEST_F(ClipCopyTest, WhatScriptChangedIsCopiedByVersion) {
    struct Case {
        int32_t version;
        bool objectLives;
        bool drawing, blend, cached;
    };
    const Case cases[] = {
        {8, true, true, false, false},
        {9, true, true, true, true},
        {10, true, true, true, true},
        // The source's script object is gone: the placement alone.
        {9, false, false, false, false},
    };
    // Sources take depths 101, 102 and so on, with each copy 1000 higher (101 gives 1101), so no
    // copy lands on a clip from another case.
    int32_t depth = 100;
    for (const Case& c : cases) {
        BehaviorListScriptThread* clip = clipAt(++depth, sprite.get());
        if (c.objectLives) {
            // Only a clip with a live script object passes on what script changed. The last case
            // skips this call and gets the bare placement even at version 9.
            ASSERT_NE(player->ensureTimelineScriptObject(clip), nullptr);
        }
        FakeNode* source = FakeNode::of(clip->rootNode());
        // Each value differs from its unset state (0 for drawing, blend and cached settings,
        // kNoGrid for the grid, -1 for filters), so a field that was not copied can be told from
        // one that was.
        source->drawing = 3;
        source->clip.grid = SRECT{10, 90, 20, 80};
        source->clip.blendValue = 0x0205;
        source->cachedSettings = 4;
        source->filters = 2;
        SObject* copy = ScriptThread::duplicateClip(parent, clip, ScriptAtom::undefined(), depth + 1000, c.version);
        ASSERT_NE(copy, nullptr);
        const FakeNode* n = FakeNode::of(copy);
        SCOPED_TRACE(c.version);
        EXPECT_EQ(n->drawing, c.drawing ? 3 : 0);
        EXPECT_EQ(n->clip.grid.xmin, c.drawing ? 10 : ClipNodeState::kNoGrid);
        EXPECT_EQ(n->clip.blendValue, c.blend ? 0x0205 : 0);
        EXPECT_EQ(n->cachedSettings, c.cached ? 4 : 0);
        EXPECT_EQ(n->filters, c.cached ? 2 : -1);
        EXPECT_EQ(n->matrix.tx, 300) << "the placement in every case";
    }
    // A grid that is not set is not copied.
    BehaviorListScriptThread* clip = clipAt(++depth, sprite.get());
    // With a live object and version 9 everything else would be copied, so the missing grid alone
    // explains the result.
    ASSERT_NE(player->ensureTimelineScriptObject(clip), nullptr);
    FakeNode* gridless = FakeNode::of(ScriptThread::duplicateClip(parent, clip, ScriptAtom::undefined(), 5000, 9));
    EXPECT_EQ(gridless->clip.grid.xmin, ClipNodeState::kNoGrid);
}

TEST_F(ClipCopyTest, LoadedMovieCopyHasItsOwnRecord) {
    // The record a loaded movie's clip shows, owned by its node.
    auto kept = std::make_unique<SCharacter>(m, SCharacter::kIdMovieInClip, SCharacter::kLoadedMovie, 0);
    SCharacter* loaded = kept.get();
    loaded->m_flags = SCharacter::kFlagOwnedByNode;
    loaded->m_bounds = SRECT{0, 50, 0, 60};
    // The record starts 3 bytes into the movie's data while its clip's timeline starts at 10, so
    // the checks can tell whether the copy follows the record or the timeline.
    loaded->m_data = m->m_script->data + 3;
    loaded->m_streamOffset = 3;
    BehaviorListScriptThread* clip = clipAt(4, loaded);
    SObject* copy = ScriptThread::duplicateClip(parent, clip, ScriptAtom::undefined(), 6, 8);
    ASSERT_NE(copy, nullptr);
    SCharacter* own = FakeNode::of(copy)->character;
    ASSERT_NE(own, loaded);
    EXPECT_EQ(own->m_type, SCharacter::kLoadedMovie);
    // The id is not carried over: the source has kIdMovieInClip and the copy 0, while type, flags
    // and bounds are kept.
    EXPECT_EQ(own->m_id, 0);
    EXPECT_EQ(own->m_player, nullptr);
    EXPECT_EQ(own->m_flags, SCharacter::kFlagOwnedByNode) << "as copied";
    EXPECT_EQ(own->m_data, clip->m_script->data) << "the source timeline's data from its start";
    EXPECT_EQ(own->m_streamOffset, 10) << "the source timeline's base offset";
    EXPECT_EQ(own->m_bounds.ymax, 60);
    // The flags are taken by value, so they do not depend on the placements list afterwards.
    const uint32_t placed = player->placements.back().flags;
    EXPECT_EQ(placed & (PlaceInfo::kMovieRootCopy | PlaceInfo::kPlacedByScript),
              PlaceInfo::kMovieRootCopy | PlaceInfo::kPlacedByScript)
        << "a private movie-root copy placed by script";

    // Freeing the copy (its node goes) leaves the source's record whole.
    ASSERT_NE(player->removeObject(parentRoot->opaque(), 6), nullptr);
    // The copy's record went with its node, so own must not be read from here on; only the source
    // is looked at.
    EXPECT_EQ(childAt(4)->character, loaded);
    EXPECT_EQ(loaded->m_id, SCharacter::kIdMovieInClip);
    EXPECT_EQ(loaded->m_data, m->m_script->data + 3);
    // The copy was handed to the display list, which frees it with its node.
}

TEST_F(ClipCopyTest, EmptiedClipKeepsItsPlacementAndHasNoFrames) {
    struct Case {
        int version;
        bool plainTransform;
        bool filtersCarried;
    };
    // Filters and bitmap caching survive only when both conditions hold, version 9 and a plain
    // transform. The first case fails on the version, the third on the transform.
    const Case cases[] = {{8, true, false}, {9, true, true}, {9, false, false}};
    int32_t depth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Emptying takes no version argument, unlike duplicateClip, so the case's version is set
        // on the movie.
        m->m_version = c.version;
        BehaviorListScriptThread* clip = clipAt(++depth, sprite.get());
        FakeNode* node = FakeNode::of(clip->rootNode());
        node->clip.timelineDetached = true;
        node->clip.isolatedRoot = true;
        node->clip.blendValue = 0x0104;
        node->clip.placedByScript = true;
        node->filters = 2;
        node->clip.cacheAsBitmap = true;
        node->clip.plainTransform = c.plainTransform;
        // Only the address matters: it identifies the entry that must turn up on the new node.
        int entry = 0;
        node->actionEntry = &entry;
        const int filtersBefore = player->liveFilterLists;

        // The third argument asks for an empty clip to be left in place, the fourth switches on
        // the owner-only rule; the removal test passes them the other way round.
        ScriptThread::unloadClip(parent, clip, true, false);
        FakeNode* empty = childAt(depth);
        ASSERT_NE(empty, nullptr);
        // The old node is really replaced, so everything checked below was carried over and did
        // not simply stay.
        ASSERT_NE(empty, node);
        const SCharacter* record = empty->character;
        EXPECT_EQ(record->m_type, SCharacter::kSprite);
        EXPECT_EQ(record->m_id, SCharacter::kIdMovieInClip);
        EXPECT_EQ(record->m_tagCode, 0);
        EXPECT_EQ(record->m_flags, SCharacter::kFlagOwnedByNode);
        EXPECT_EQ(record->u.sprite.frameCount, 0) << "an emptied clip has no frames";
        EXPECT_EQ(record->u.sprite.tagLength, 0);
        EXPECT_EQ(record->m_data, parent->m_script->data);
        // The empty clip borrows the parent's data and base offset, as it has no tags of its own.
        EXPECT_EQ(record->m_streamOffset, 40);
        EXPECT_EQ(record->m_bounds.xmax, 200);
        EXPECT_EQ(record->m_edgeBounds.ymax, 390);
        EXPECT_EQ(empty->matrix._fixed.a, 0x20000) << "scale kept";
        EXPECT_EQ(empty->matrix.tx, 300) << "position kept";
        EXPECT_EQ(empty->cxform.aMul, 128) << "colour kept";
        EXPECT_TRUE(empty->clip.timelineDetached);
        EXPECT_TRUE(empty->clip.isolatedRoot);
        EXPECT_EQ(empty->clip.blendValue, 0x0104);
        EXPECT_TRUE(empty->clip.placedByScript);
        EXPECT_EQ(empty->actionEntry, &entry) << "the action-list entry moves to the new node";
        EXPECT_EQ(empty->filters, c.filtersCarried ? 2 : -1);
        EXPECT_EQ(empty->clip.cacheAsBitmap, c.filtersCarried);
        EXPECT_EQ(player->liveFilterLists, filtersBefore) << "the temporary filter copy is freed";
    }
}

TEST_F(ClipCopyTest, RemovalHonoursTheOwner) {
    BehaviorListScriptThread* own = clipAt(1, sprite.get());
    BehaviorListScriptThread* other = clipAt(2, sprite.get());
    // The node at depth 1 was placed by the clip itself; depth 2 by the parent.
    FakeNode::of(own->rootNode())->placedBy = own;
    // The node at depth 2 has the parent as its placer. Passing that same parent here does not
    // count as ownership, so the clip stays.
    ScriptThread::unloadClip(parent, other, false, true);
    EXPECT_NE(childAt(2), nullptr) << "not placed by the clip: kept";
    // The same call removes this clip, because its node names the clip itself as placer.
    ScriptThread::unloadClip(parent, own, false, true);
    EXPECT_EQ(childAt(1), nullptr);
    ScriptThread::unloadClip(parent, other, false, false);
    EXPECT_EQ(childAt(2), nullptr) << "without the owner rule";
}

}  // namespace
