// Removal and script insertion on the real display list: removal by depth
// with and without an owner timeline, the classic unload path to the
// complement depth, ActionScript 3 nodes kept for their display objects,
// script removal with its re-entry error and events, moves to a child index
// (within a parent without events or counter changes), depth swaps, the
// rebinding of moved subtrees, the list's reset, and removal from an event
// listener; deep trees without recursion.
#include "tests/player/display/DisplayTest.h"

#include "player/display/list/ChildArray.h"
#include "player/display/list/SubDisp.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/core/Exception.h"

namespace {

using DisplayEvent = DisplayPlayerServices::DisplayEvent;

class RemovalTest : public DisplayTest {
protected:
    // A node with a display object that stays alive (kept by the test).
    FakeDisplayObject* giveObject(SObject* node, const std::string& name) {
        FakeDisplayObject* object = player->newDisplayObject();
        keep(object);
        node->setScriptObject(object->opaque());
        object->node = node;
        player->name(node, name);
        player->name(object->opaque(), name + " object");
        return object;
    }
};

TEST_F(RemovalTest, RemoveObjectByDepthAndByOwner) {
    struct Case {
        const char* name;
        int32_t depth;
        bool byOwner;
        std::vector<int32_t> left;
        bool removed;
    };
    const Case cases[] = {
        {"a free depth", 4, false, {1, 2, 3}, false},
        {"by depth", 2, false, {1, 3}, true},
        {"by owner: the owner's first child sits at 1, not 2", 2, true, {1, 2, 3}, false},
        {"by owner at its first child's depth", 1, true, {2, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SObject* parent = parentIn(8);
        SCharacter* shape = character(parent, SCharacter::kShape);
        for (int32_t depth : {1, 2, 3})
            place(parent, shape, depth);
        ScriptThread* owner = c.byOwner ? parent->thread.value() : nullptr;
        SObject* result = DisplayList::removeObject(player.get(), parent, c.depth, owner);
        EXPECT_EQ(result != nullptr, c.removed);
        EXPECT_EQ(depths(parent), c.left);
        EXPECT_TRUE(parent->flags & SObject::ChildArrayStale);
    }
}

TEST_F(RemovalTest, AClassicClipWithUnloadWorkStaysAtTheComplementDepth) {
    SObject* parent = parentIn(8);
    SCharacter* sprite = character(parent, SCharacter::kSprite, 2);
    SCharacter* shape = character(parent, SCharacter::kShape, 3);
    place(parent, shape, 1);
    SObject* clip = place(parent, sprite, 5);
    ASSERT_NE(clip, nullptr);
    ScriptThread* timeline = clip->thread;
    ASSERT_EQ(timeline->rootNode(), clip);
    ASSERT_NE(timeline->m_scriptObject.value(), nullptr);
    // The clip's DoAction waits in the frame list.
    static const uint8_t kBlock[] = {0x42, 0};
    player->queueDoAction(kBlock, 0, timeline, 2);
    ASSERT_EQ(player->actionList(DisplayPlayer::kFrameActionList)->count(), 1u);

    // Its unload handler reports pending work.
    player->classicEventResult = 1;
    EXPECT_EQ(DisplayList::removeObject(player.get(), parent, 5, nullptr), nullptr) << "the clip stays";
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{-6, 1}));
    EXPECT_EQ(parent->firstChild.value(), clip);
    EXPECT_EQ(clip->parent.value(), parent);
    EXPECT_TRUE(timeline->m_flags & ScriptThread::kFlagUnloaded);
    EXPECT_EQ(player->m_unloadsPending, 1);
    EXPECT_FALSE(clip->flags & SObject::InTransition) << "the removal mark is cleared";
    ActionListEntry* entry = player->actionList(DisplayPlayer::kFrameActionList)->head;
    EXPECT_EQ(entry->target.value(), nullptr) << "its frame actions are purged";
    EXPECT_EQ(entry->actions, nullptr);
    EXPECT_EQ(player->callsStartingWith("classic event 4").size(), 1u);

    // A second removal does nothing: nothing is at 5 now, and the clip at -6
    // is already unloading.
    EXPECT_EQ(DisplayList::removeObject(player.get(), parent, 5, nullptr), nullptr);
    EXPECT_EQ(DisplayList::removeObject(player.get(), parent, -6, nullptr), nullptr);
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{-6, 1}));
    EXPECT_EQ(player->callsStartingWith("classic event 4").size(), 1u) << "no second unload event";

    // Without pending work a clip goes at once, with its subtree.
    player->classicEventResult = 0;
    SObject* other = place(parent, sprite, 7);
    place(other, shape, 1);
    EXPECT_NE(DisplayList::removeObject(player.get(), parent, 7, nullptr), nullptr);
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{-6, 1}));
}

TEST_F(RemovalTest, AnActionScript3NodeStaysForItsDisplayObject) {
    SObject* parent = parentIn(10, true);
    SCharacter* shape = character(parent, SCharacter::kShape);
    SObject* kept = place(parent, shape, 1);
    SObject* plain = place(parent, shape, 2);
    giveObject(kept, "kept");
    player->name(plain, "plain");

    // A node with a live display object leaves the tree but lives on.
    EXPECT_EQ(DisplayList::removeObject(player.get(), parent, 1, nullptr), nullptr);
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{2}));
    EXPECT_EQ(kept->parent.value(), nullptr) << "version 10 orphans it";
    EXPECT_TRUE(kept->flags & SObject::Orphaned);
    EXPECT_EQ(player->callsStartingWith("event ").size(), 2u);
    EXPECT_EQ(player->callsStartingWith("event removed kept").size(), 1u);
    EXPECT_EQ(player->callsStartingWith("event removedFromStage kept").size(), 1u);
    // Dropped once by the removal, and again by removeObject for a node that
    // stayed.
    EXPECT_EQ(player->callsStartingWith("drop reference kept object").size(), 2u);

    // One without goes, unless the frame broadcasts still hold nodes.
    player->broadcastsEmpty = false;
    SObject* third = place(parent, shape, 3);
    EXPECT_EQ(DisplayList::removeObject(player.get(), parent, 3, nullptr), nullptr);
    EXPECT_TRUE(third->flags & SObject::Orphaned);
    player->broadcastsEmpty = true;
    EXPECT_NE(DisplayList::removeObject(player.get(), parent, 2, nullptr), nullptr);
    EXPECT_EQ(player->callsStartingWith("unbroadcast plain").size(), 1u);
    EXPECT_EQ(parent->firstChild.value(), nullptr);
}

TEST_F(RemovalTest, ScriptRemovalAndItsReentryError) {
    SObject* parent = parentIn(10, true);
    SCharacter* shape = character(parent, SCharacter::kShape);
    SObject* a = place(parent, shape, 1);
    SObject* b = place(parent, shape, 2);
    FakeDisplayObject* objectB = giveObject(b, "b");
    objectB->onStage = 2;
    objectB->inputListeners = 1;
    list->onStageCount = 5;
    list->inputListenerCount = 3;
    list->focusNode = b;
    player->pointerOver = b;

    // A listener of "removed" removing the node again raises 2094 and
    // changes nothing; the running mark is cleared on the way out.
    int errors = 0;
    player->onDisplayEvent = [&](SObject* node, DisplayEvent event) {
        if (event != DisplayEvent::Removed)
            return;
        try {
            DisplayList::removeChild(player.get(), node, true);
        } catch (const tolvane::ScriptErrorUnwind&) {
            ++errors;
        }
    };
    DisplayList::removeChild(player.get(), b, true);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(player->callsStartingWith("error 2094").size(), 1u);
    EXPECT_FALSE(b->flags & SObject::RemovalRunning);
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{1}));
    EXPECT_EQ(b->parent.value(), nullptr);
    EXPECT_EQ(b->depth, DisplayList::ScriptDepth);
    EXPECT_TRUE(b->flags & SObject::TimelineDetached);
    EXPECT_TRUE(b->flags & SObject::Orphaned);
    EXPECT_EQ(b->renderRecord, nullptr);
    EXPECT_EQ(list->focusNode.value(), nullptr);
    EXPECT_EQ(list->onStageCount, 3);
    EXPECT_EQ(list->inputListenerCount, 2);
    EXPECT_EQ(player->callsStartingWith("save roll chain").size(), 1u);
    // Nothing for a node without parent.
    DisplayList::removeChild(player.get(), b, true);
    EXPECT_EQ(player->callsStartingWith("event removed b").size(), 1u);
    EXPECT_EQ(a->parent.value(), parent);
}

TEST_F(RemovalTest, AListenerRemovingASiblingLeavesAConsistentChain) {
    SObject* parent = parentIn(10, true);
    SCharacter* shape = character(parent, SCharacter::kShape);
    SObject* nodes[4];
    for (int i = 0; i < 4; ++i) {
        nodes[i] = place(parent, shape, i + 1);
        giveObject(nodes[i], "n" + std::to_string(i + 1));
    }
    // Removing n2 by depth: its "removed" listener removes n3 by script and
    // n1 by depth.
    player->onDisplayEvent = [&](SObject* node, DisplayEvent event) {
        if (node != nodes[1] || event != DisplayEvent::Removed)
            return;
        DisplayList::removeChild(player.get(), nodes[2], true);
        DisplayList::removeObject(player.get(), parent, 1, nullptr);
    };
    EXPECT_EQ(DisplayList::removeObject(player.get(), parent, 2, nullptr), nullptr) << "n2 lives for its object";
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{4}));
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(nodes[i]->parent.value(), nullptr);
        EXPECT_EQ(nodes[i]->nextSibling.value(), nullptr);
    }
    EXPECT_EQ(nodes[3]->nextSibling.value(), nullptr);
    parent->getChildArray();
    EXPECT_EQ(parent->childCount, 1);
}

TEST_F(RemovalTest, MovesToAChildIndex) {
    SObject* parent = parentIn(10, true);
    SObject* other = parentIn(10, true);
    SCharacter* shape = character(parent, SCharacter::kShape);
    SObject* a = place(parent, shape, 1);
    SObject* b = place(parent, shape, 2);
    SObject* c = place(parent, shape, 3);
    FakeDisplayObject* objectC = giveObject(c, "c");
    objectC->onStage = 1;
    list->onStageCount = 7;

    // Within its own parent: no events, even when asked; no count change.
    DisplayList::moveChildToIndex(player.get(), c, parent, 0, true);
    EXPECT_EQ(parent->firstChild.value(), c);
    EXPECT_EQ(c->nextSibling.value(), a);
    EXPECT_EQ(a->nextSibling.value(), b);
    EXPECT_EQ(player->callsStartingWith("event ").size(), 0u);
    EXPECT_EQ(list->onStageCount, 7);
    EXPECT_EQ(c->depth, DisplayList::ScriptDepth);
    EXPECT_TRUE(c->flags & SObject::TimelineDetached);
    EXPECT_TRUE(c->flags & SObject::MovedByScript);
    EXPECT_TRUE(parent->flags & SObject::ChildChanged);

    // Through a valid index array: after the entry at index - 1; appended
    // last, the array grows in place.
    parent->getChildArray();
    ASSERT_EQ(parent->childCount, 3);
    DisplayList::moveChildToIndex(player.get(), c, other, 0, false);
    EXPECT_EQ(list->onStageCount, 7) << "the same display list";
    SObject* d = place(other, shape, 9);
    other->getChildArray();
    DisplayList::moveChildToIndex(player.get(), a, other, 2, true);
    EXPECT_EQ(other->firstChild.value(), c);
    EXPECT_EQ(c->nextSibling.value(), d);
    EXPECT_EQ(d->nextSibling.value(), a);
    EXPECT_FALSE(other->flags & SObject::ChildArrayStale) << "appended last: the array stays valid";
    EXPECT_EQ(other->childCount, 3);
    EXPECT_EQ(other->childArray->at(2), a);
    // An index past the end appends; a node from no parent adds its counts.
    SObject* loose = place(parent, shape, 5);
    DisplayList::removeChild(player.get(), loose, false);
    FakeDisplayObject* looseObject = giveObject(loose, "loose");
    looseObject->onStage = 4;
    DisplayList::moveChildToIndex(player.get(), loose, other, 99, true);
    EXPECT_EQ(depths(other).size(), 4u);
    EXPECT_EQ(list->onStageCount, 11);
    EXPECT_EQ(player->callsStartingWith("event added loose").size(), 1u);
    EXPECT_EQ(player->callsStartingWith("event addedToStage loose").size(), 1u);
    EXPECT_EQ(loose->renderRecord, other->renderRecord) << "rebound to the new parent's surface";
    EXPECT_FALSE(loose->flags & SObject::Orphaned);
}

TEST_F(RemovalTest, SwapDepths) {
    SObject* parent = parentIn(8);
    SObject* other = parentIn(8);
    SCharacter* sprite = character(parent, SCharacter::kSprite, 2);
    SObject* a = place(parent, sprite, 1);
    SObject* b = place(parent, sprite, 2);
    SObject* c = place(parent, sprite, 3);
    // Adjacent, both occupied.
    DisplayList::swapDepths(parent, 1, parent, 2);
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(parent->firstChild.value(), b);
    EXPECT_EQ(b->nextSibling.value(), a);
    EXPECT_EQ(a->thread->m_layer, 2) << "the timeline records its depth";
    EXPECT_TRUE(a->flags & SObject::MovedByScript);
    EXPECT_TRUE(b->flags & SObject::TimelineDetached);
    // Apart.
    DisplayList::swapDepths(parent, 3, parent, 1);
    EXPECT_EQ(parent->firstChild.value(), c);
    EXPECT_EQ(a->nextSibling.value(), b);
    // To a free depth in another parent.
    DisplayList::swapDepths(parent, 2, other, 7);
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(depths(other), (std::vector<int32_t>{7}));
    EXPECT_EQ(a->parent.value(), other);
    // Equal depths or a free source: nothing.
    DisplayList::swapDepths(parent, 1, parent, 1);
    DisplayList::swapDepths(parent, 50, parent, 1);
    EXPECT_EQ(depths(parent), (std::vector<int32_t>{1, 3}));
}

TEST_F(RemovalTest, ResetAndRebinding) {
    SObject* parent = parentIn(8);
    SCharacter* sprite = character(parent, SCharacter::kSprite, 2);
    SObject* clip = place(parent, sprite, 1);
    list->focusNode = clip;
    list->rememberedNode = clip;
    list->beginRebuild(parent);
    list->reset();
    EXPECT_EQ(player->callsStartingWith("focus null").size(), 1u);
    EXPECT_EQ(list->focusNode.value(), nullptr);
    EXPECT_EQ(list->rememberedNode, nullptr);
    EXPECT_TRUE(list->rebuildIdle());
    EXPECT_EQ(clip->thread->m_view, list->asView()) << "the root subtree is bound to the list";

    // A subtree moved out of every list loses its surface and view.
    SObject* detached = place(parent, sprite, 2);
    DisplayList::removeChild(player.get(), detached, false);
    EXPECT_EQ(detached->renderRecord, nullptr);
    EXPECT_EQ(detached->thread->m_view, nullptr);
}

TEST_F(RemovalTest, DeepSubtreesAreRemovedAndReboundWithoutRecursion) {
    SObject* parent = parentIn(10, true);
    SCharacter* shape = character(parent, SCharacter::kShape);
    constexpr int kDepth = 200000;
    const double start = testsupport::threadCpuSeconds();
    for (int pass = 0; pass < 2; ++pass) {
        SObject* top = place(parent, shape, 1);
        SObject* at = top;
        for (int i = 0; i < kDepth; ++i) {
            auto* child = new (gc) SObject();
            child->kind = SCharacter::kShape;
            at->addChild(child);
            at = child;
        }
        if (pass == 0) {
            // Script removal rebinds the whole chain, then a move back.
            DisplayList::removeChild(player.get(), top, false);
            EXPECT_EQ(at->renderRecord, nullptr);
            DisplayList::moveChildToIndex(player.get(), top, parent, 0, false);
            EXPECT_EQ(at->renderRecord, parent->renderRecord);
        }
        EXPECT_NE(DisplayList::removeObject(player.get(), parent, top->depth, nullptr), nullptr);
    }
    EXPECT_EQ(parent->firstChild.value(), nullptr);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(RemovalTest, ForwardersReachThePlayersListenerLists) {
    SObject* parent = parentIn(10, true);
    SObject* node = place(parent, character(parent, SCharacter::kShape), 1);
    FakeDisplayObject* object = giveObject(node, "node");
    DisplayList::addWeakListener(list, &list->enterFrameListeners, object->opaque());
    DisplayList::addWeakListener(list, &list->exitFrameListeners, object->opaque());
    // Arrays live on the collector, as the player's do.
    struct Arrays : Krgc::GCObject {
        PointerArray snapshot;
        NodeArray broadcast;
    };
    auto* arrays = new (gc) Arrays();
    keep(arrays);
    list->snapshotListeners(&list->enterFrameListeners, &arrays->snapshot);
    EXPECT_EQ(arrays->snapshot.count(), 1u);
    arrays->snapshot.release();
    list->removeWeakListener(&list->enterFrameListeners, object->opaque());
    EXPECT_EQ(list->enterFrameListeners.count(), 0u);
    list->purgeFrameListeners(parent->thread->m_movie);
    EXPECT_EQ(list->exitFrameListeners.count(), 0u);
    EXPECT_EQ(player->callsStartingWith("remove listeners").size(), 3u) << "enter, constructed, exit";

    // The broadcast arrays lose the subtree.
    NodeArray& broadcast = arrays->broadcast;
    SObject* child = place(node, character(parent, SCharacter::kShape, 2), 1);
    for (SObject* n : {node, child, parent, node})
        broadcast.push(gc, n);
    player->removeSubtreeFromBroadcastList(&broadcast, node);
    ASSERT_EQ(broadcast.count(), 1u);
    EXPECT_EQ(broadcast.at(0), parent);
    broadcast.release();

    // The tree refresh drops every node's render data.
    const int32_t edgesBefore = player->raster().liveEdges();
    node->edgeCache = player->raster().allocateEdge();
    node->edgeCache->next = nullptr;
    list->refreshTree();
    EXPECT_EQ(node->edgeCache, nullptr);
    EXPECT_EQ(player->raster().liveEdges(), edgesBefore);
}

}  // namespace

namespace {

TEST_F(RemovalTest, TheSwfLayersRemovalServicesUseTheRealList) {
    SwfPlayerServices* svc = player.get();
    SObject* parent = parentIn(8);
    SCharacter* sprite = character(parent, SCharacter::kSprite, 2);
    SObject* clip = place(parent, sprite, 4);
    ScriptThread* clipTimeline = clip->thread;
    // The clip's queued block is found by depth and handed to the node that
    // replaces it.
    static const uint8_t kBlock[] = {0x31, 0};
    svc->queueDoAction(kBlock, 0, clipTimeline, 2);
    void* entry = svc->actionEntryAt(parent, 4);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(svc->actionEntryAt(parent, 9), nullptr);
    EXPECT_EQ(svc->removeObjectPlacedBy(parent, 4, parent->thread), nullptr) << "not the clip's own timeline";
    EXPECT_NE(svc->removeObjectPlacedBy(parent, 4, clipTimeline), nullptr);
    EXPECT_EQ(static_cast<ActionListEntry*>(entry)->target.value(), nullptr) << "purged with its timeline";
    SObject* replacement = place(parent, sprite, 4);
    svc->handActionEntry(entry, replacement);
    EXPECT_EQ(static_cast<ActionListEntry*>(entry)->target.value(), replacement->thread.value());

    // A movie's root node leaves the view by its layer.
    const int32_t layer = parent->depth;
    svc->removeFromDisplayList(list->asView(), layer);
    for (SObject* n = list->getRootNode()->firstChild; n; n = n->nextSibling)
        EXPECT_NE(n->depth, layer);
    EXPECT_EQ(svc->removeObject(list->getRootNode(), layer), nullptr) << "a second removal finds nothing";
}

}  // namespace
