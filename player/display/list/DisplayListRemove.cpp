// Removal and script insertion: nodes taken out of a display list by depth
// (RemoveObject), detached with the classic unload protocol, removed and
// inserted by the ActionScript 3 container natives, swapped by depth, and
// rebound to their surface and list after a move; the list's reset.
//
// Events dispatched here may run script that changes the tree. Every walk
// reads its links again after an event, and the re-entry guards (the
// node flags 0x40 and 0x10000000) are restored by scoped objects.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/actions/ActionList.h"
#include "player/display/list/ChildArray.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/RColor.h"

#include <vector>

namespace {

using DisplayEvent = DisplayPlayerServices::DisplayEvent;

// The classic unload clip event.
constexpr uint32_t kClipEventUnload = 0x4;
// The error of a removal that is already running.
constexpr int32_t kErrorRemovalRunning = 2094;
// From this version a removed display object loses its parent at once.
constexpr int kFirstVersionOrphaning = 10;
// API classes the insertion and rebinding look for.
constexpr int kClassTakesParentTimeline = 410;
constexpr int kClassContentHolder = 432;

bool isRemovableSpriteKind(int32_t kind) {
    return kind == SCharacter::kSprite || kind == SCharacter::kLoadedMovie;
}

// The node's own timeline (the one it is the root node of), or null.
ScriptThread* ownTimeline(const SObject* node) {
    ScriptThread* timeline = node->thread;
    return timeline && timeline->rootNode() == node ? timeline : nullptr;
}

// Sets a node flag for a scope and clears it on every path out.
class NodeFlagScope {
public:
    NodeFlagScope(SObject* node, uint32_t flag) : m_node(node), m_flag(flag) { node->flags |= flag; }
    ~NodeFlagScope() {
        if (m_node)
            m_node->flags &= ~m_flag;
    }
    // The node is gone: nothing to clear.
    void release() { m_node = nullptr; }
    NodeFlagScope(const NodeFlagScope&) = delete;
    NodeFlagScope& operator=(const NodeFlagScope&) = delete;

private:
    SObject* m_node;
    uint32_t m_flag;
};

// Links node into parent's chain before the first child whose depth is not
// below node's.
void insertByDepth(SObject* parent, SObject* node) {
    WriteBarrier<SObject*>* link = &parent->firstChild;
    while (link->value() && link->value()->depth < node->depth)
        link = &link->value()->nextSibling;
    node->nextSibling = link->value();
    *link = node;
    node->parent = parent;
    parent->flags |= SObject::ChildArrayStale;
    parent->noteChildLinked(node);
}

// The link that names node in its parent's chain (null when absent).
WriteBarrier<SObject*>* linkTo(SObject* parent, SObject* node) {
    for (WriteBarrier<SObject*>* link = &parent->firstChild; link->value(); link = &link->value()->nextSibling) {
        if (link->value() == node)
            return link;
    }
    return nullptr;
}

// Whether any node of the subtree keeps its display object or is pinned.
bool subtreeHasLiveScriptObject(SObject* node) {
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        if (n->getScriptObject() || (n->flags & SObject::Pinned))
            return true;
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
    return false;
}

void adjustCounts(DisplayPlayer* player, DisplayList* list, SObject* node, int sign) {
    if (!list)
        return;
    int32_t onStage = 0;
    int32_t input = 0;
    player->displayServices()->subtreeListenerCounts(node, &onStage, &input);
    list->onStageCount += sign * onStage;
    list->inputListenerCount += sign * input;
}

void dispatchRemovalEvents(DisplayPlayerServices* ds, SObject* node) {
    if (!node->getScriptObject())
        return;
    const bool onStage = DisplayList::isOnStage(node);
    ds->dispatchDisplayEvent(node, DisplayEvent::Removed);
    if (onStage)
        ds->dispatchDisplayEvent(node, DisplayEvent::RemovedFromStage);
}

// The tracking records stop naming the node (the hit cache with them).
void forgetRemovedNode(DisplayList* list, SObject* node) {
    list->forgetTrackedNode(node);
    if (list->hitCache.lastResult == node)
        list->invalidateHitCache();
}

// What detachChild does first: the classic unload protocol. True when the node
// stays in the tree.
bool unloadStays(DisplayPlayer* player, WriteBarrier<SObject*>* link, SObject* node) {
    if (!isRemovableSpriteKind(node->kind) || player->m_suppressUnload)
        return false;
    ScriptThread* timeline = node->thread;
    if (!timeline)
        return false;
    if (timeline->m_flags & ScriptThread::kFlagUnloaded)
        return true;
    if (node->flags & SObject::ScriptVersion3)
        return false;
    const bool childrenPending = node->unloadChildren();
    const bool ownPending = timeline->dispatchClipEvent(kClipEventUnload, 0, false, false, nullptr) != 0;
    timeline->m_flags |= ScriptThread::kFlagUnloaded;
    const bool pending = childrenPending || ownPending;
    for (int which : {DisplayPlayer::kFrameActionList, DisplayPlayer::kDeferredActionList}) {
        if (ActionList* list = player->actionList(which))
            list->clearEntriesForTarget(timeline, pending);
    }
    if (!pending)
        return false;
    // The clip stays alive at the complement of its depth while its unload
    // work runs.
    SObject* parent = node->parent;
    *link = node->nextSibling.value();
    node->nextSibling = nullptr;
    node->depth = ~node->depth;
    if (parent) {
        parent->noteChildUnlinked(node);
        insertByDepth(parent, node);
    }
    player->m_unloadsPending = 1;
    return true;
}

}  // namespace

bool DisplayList::isOnStage(const SObject* node) {
    const SObject* top = node;
    while (top->parent.value())
        top = top->parent;
    DisplayList* list = top->getSurfaceDisplayList();
    return list && list->rootNode.value() == top;
}

void DisplayList::invalidateSubtreeArea(SObject* node) {
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        n->invalidateDrawnArea();
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}

SObject* DisplayList::removeObject(DisplayPlayer* player, SObject* parent, int32_t depth, ScriptThread* timeline) {
    if (!parent)
        return nullptr;
    // The link to the node at the depth (or the one the timeline drives); a
    // node already in a transition is left alone.
    WriteBarrier<SObject*>* link = &parent->firstChild;
    if (timeline) {
        while (link->value() && link->value()->thread.value() != timeline)
            link = &link->value()->nextSibling;
    } else {
        while (link->value() && link->value()->depth < depth)
            link = &link->value()->nextSibling;
    }
    SObject* node = link->value();
    if (!node || node->depth != depth || (node->flags & SObject::InTransition))
        return nullptr;
    // The node is marked in transition while it is detached.
    NodeFlagScope removing(node, SObject::InTransition);
    tolvane::ScriptObject* object = (node->flags & SObject::ScriptVersion3) ? node->getScriptObject() : nullptr;
    if (detachChild(player, link, node->getSurfaceDisplayList())) {
        removing.release();
        return node;
    }
    // The node stays: the timeline lets its script object go.
    if (object)
        player->displayServices()->dropTimelineReference(object);
    return nullptr;
}

bool DisplayList::detachChild(DisplayPlayer* player, WriteBarrier<SObject*>* link, DisplayList* list) {
    SObject* node = link->value();
    if (!node)
        return false;
    DisplayPlayerServices* ds = player->displayServices();
    // A classic clip whose unload work is pending stays in the tree.
    if (unloadStays(player, link, node))
        return false;
    // The area it was drawn in is redrawn, and the list forgets it.
    if ((node->flags & SObject::Drawn) && node->renderRecord) {
        node->renderRecord->addDirtyRect(node->deviceBounds, true);
        // A node drawn through its cached surface showed its whole image.
        const coreplayer::Surface* surface = node->ext().cachedSurface;
        if (surface && !rectIsEmpty(&surface->drawRect))
            node->renderRecord->addDirtyRect(surface->drawRect, true);
        node->renderRecord->changed = 1;
    }
    node->invalidateAncestors();
    if (list) {
        list->setNeedsRedraw();
        forgetRemovedNode(list, node);
    }
    // Unlinked from its parent.
    SObject* parent = node->parent;
    *link = node->nextSibling.value();
    if (parent) {
        parent->noteChildUnlinked(node);
        if (parent->ext().editText.value())
            ds->clearEmbeddedEntries(node);
        parent->flags |= SObject::ChildArrayStale;
    }
    // A classic node goes at once with its subtree.
    if (!(node->flags & SObject::ScriptVersion3)) {
        node->destroyChildren();
        delete node;
        return true;
    }
    // An ActionScript 3 node hears of its removal and is orphaned; it is
    // freed only when no script object in its subtree still holds it and no
    // frame broadcast is pending.
    invalidateSubtreeArea(node);
    if (tolvane::ScriptObject* object = node->getScriptObject()) {
        dispatchRemovalEvents(ds, node);
        if (node->getVersion() >= kFirstVersionOrphaning) {
            ds->dropTimelineReference(object);
            node->parent = nullptr;
        }
    }
    node->nextSibling = nullptr;
    node->flags |= SObject::Orphaned;
    const bool merging = list && list->merging;
    if (subtreeHasLiveScriptObject(node) || !(ds->frameBroadcastsEmpty() || merging))
        return false;
    ds->removeFromFrameBroadcasts(node);
    node->destroyChildren();
    delete node;
    return true;
}

void DisplayList::removeChild(DisplayPlayer* player, SObject* node, bool dispatchEvents) {
    // A node without a parent has nothing to leave.
    if (!node || !node->parent.value())
        return;
    DisplayPlayerServices* ds = player->displayServices();
    // A removal already running for the node raises an error; the scope clears
    // the running flag on every way out.
    if (node->flags & SObject::RemovalRunning)
        ds->throwScriptError(kErrorRemovalRunning);
    NodeFlagScope running(node, SObject::RemovalRunning);
    // The removal events, when asked for.
    if (dispatchEvents)
        dispatchRemovalEvents(ds, node);
    // The pointer's roll-over chain is saved when the node under the pointer
    // is in the subtree.
    if (SObject* over = ds->overNode(); over && over->isDescendantOf(node))
        ds->saveRollChain();
    // Listeners may have moved the node: its parent is read again.
    SObject* parent = node->parent;
    WriteBarrier<SObject*>* link = parent ? linkTo(parent, node) : nullptr;
    if (!link)
        return;
    DisplayList* former = node->getSurfaceDisplayList();
    node->setDirty(SObject::Changed);
    node->flags |= SObject::TimelineDetached;
    node->depth = ScriptDepth;
    *link = node->nextSibling.value();
    parent->flags |= SObject::ChildArrayStale;
    parent->noteChildUnlinked(node);
    invalidateSubtreeArea(node);
    node->parent = nullptr;
    node->flags |= SObject::Orphaned;
    node->nextSibling = nullptr;
    node->setRenderRecord(nullptr);
    rebindSubtree(player, node);
    // Focus, button tracking and the hit cache of the former list forget the
    // subtree, and its counts drop.
    if (former) {
        if (SObject* focus = former->focusNode.value(); focus && focus->isDescendantOf(node)) {
            rectSetEmpty(&former->focusRect);
            former->focusNode = nullptr;
        }
        for (ButtonTrack& track : former->buttonTrack) {
            SObject* tracked = track.trackedNode();
            if (tracked && tracked->isDescendantOf(node))
                track.clear();
        }
        if (former->hitCache.lastResult && former->hitCache.lastResult->isDescendantOf(node))
            former->invalidateHitCache();
        adjustCounts(player, former, node, -1);
    }
}

void DisplayList::moveChildToIndex(DisplayPlayer* player, SObject* node, SObject* parent, int32_t index,
                                   bool dispatchEvents) {
    // Nothing to move without both.
    if (!node || !parent)
        return;
    DisplayPlayerServices* ds = player->displayServices();
    SObject* oldParent = node->parent;
    if (oldParent == parent)
        dispatchEvents = false;
    DisplayList* oldList = node->getSurfaceDisplayList();
    DisplayList* newList = parent->getSurfaceDisplayList();
    const bool listChanged = !oldParent || oldList != newList;
    // Out of the old parent first, with the removal events when the parent
    // changes.
    if (oldParent) {
        if (!linkTo(oldParent, node))
            return;
        if (dispatchEvents) {
            dispatchRemovalEvents(ds, node);
            // A listener may have moved the node.
            oldParent = node->parent;
        }
        WriteBarrier<SObject*>* link = oldParent ? linkTo(oldParent, node) : nullptr;
        if (oldParent && !link)
            return;
        if (link) {
            *link = node->nextSibling.value();
            oldParent->flags |= SObject::ChildArrayStale;
            oldParent->noteChildUnlinked(node);
            if (listChanged)
                adjustCounts(player, oldList, node, -1);
        }
    }
    // The insertion point: through the child array when it is current.
    WriteBarrier<SObject*>* at = &parent->firstChild;
    ChildArray* array = parent->childArray.value();
    if (array && !(parent->flags & SObject::ChildArrayStale) && index > 0 &&
        static_cast<uint32_t>(index) <= array->count) {
        at = &array->at(static_cast<uint32_t>(index - 1))->nextSibling;
    } else {
        for (int32_t i = 0; i < index && at->value(); ++i)
            at = &at->value()->nextSibling;
    }
    // Linked in at the script depth.
    node->nextSibling = at->value();
    *at = node;
    node->parent = parent;
    parent->noteChildLinked(node);
    node->flags &= ~SObject::Orphaned;
    node->depth = ScriptDepth;
    rebindSubtree(player, node);
    // A new list counts the subtree and hears of it.
    if (listChanged) {
        adjustCounts(player, newList, node, +1);
        if (newList)
            ds->subtreeEnteredDisplayList(node);
    }
    node->setDirty(SObject::Changed);
    node->flags |= SObject::TimelineDetached | SObject::MovedByScript;
    // Moved among 3D nodes: the 2D nodes between them take 3D.
    if (DisplayList* list = node->getSurfaceDisplayList(); list && list->has3DContent)
        coreplayer::Surface::refresh3DSurfaces(node, SObject::findNearest3DAncestor(node));
    // A child appended at the end extends a current array; anything else
    // makes it stale.
    if (!node->nextSibling.value() && array && !(parent->flags & SObject::ChildArrayStale)) {
        array->append(node);
        parent->childCount = static_cast<int32_t>(array->count);
    } else {
        parent->flags |= SObject::ChildArrayStale;
    }
    // The ancestors are redrawn.
    parent->invalidateAncestors();
    parent->flags |= SObject::ChildChanged;
    // A script object takes the parent's timeline when its class asks for it,
    // and hears it was added (and added to the stage).
    tolvane::ScriptObject* object = node->getScriptObject();
    if (!object)
        return;
    if (ds->isInstanceOfApiClass(object, kClassTakesParentTimeline))
        node->setThread(parent->thread);
    if (dispatchEvents) {
        ds->dispatchDisplayEvent(node, DisplayEvent::Added);
        if (isOnStage(node))
            ds->dispatchDisplayEvent(node, DisplayEvent::AddedToStage);
    }
}

void DisplayList::swapDepths(SObject* parentA, int32_t depthA, SObject* parentB, int32_t depthB) {
    if (!parentA || !parentB || depthA == depthB)
        return;
    // The node at depth A, and the one at depth B if any.
    WriteBarrier<SObject*>* linkA = &parentA->firstChild;
    while (linkA->value() && linkA->value()->depth != depthA)
        linkA = &linkA->value()->nextSibling;
    SObject* a = linkA->value();
    if (!a)
        return;
    WriteBarrier<SObject*>* linkB = &parentB->firstChild;
    while (linkB->value() && linkB->value()->depth < depthB)
        linkB = &linkB->value()->nextSibling;
    SObject* b = linkB->value() && linkB->value()->depth == depthB ? linkB->value() : nullptr;
    const auto moved = [](SObject* node, int32_t depth) {
        node->setDirty(SObject::Changed);
        node->flags |= SObject::TimelineDetached | SObject::MovedByScript;
        node->depth = depth;
        if (ScriptThread* timeline = ownTimeline(node))
            timeline->m_layer = depth;
    };
    if (b) {
        // Each takes the other's place.
        moved(a, depthB);
        moved(b, depthA);
        if (a->nextSibling.value() == b) {
            *linkA = b;
            a->nextSibling = b->nextSibling.value();
            b->nextSibling = a;
        } else if (b->nextSibling.value() == a) {
            *linkB = a;
            b->nextSibling = a->nextSibling.value();
            a->nextSibling = b;
        } else {
            SObject* afterA = a->nextSibling;
            SObject* afterB = b->nextSibling;
            *linkA = b;
            *linkB = a;
            a->nextSibling = afterB;
            b->nextSibling = afterA;
        }
        a->parent = parentB;
        b->parent = parentA;
    } else {
        // The node moves to the free depth.
        moved(a, depthB);
        *linkA = a->nextSibling.value();
        a->nextSibling = nullptr;
        insertByDepth(parentB, a);
    }
    // The chains changed in more ways than one.
    parentA->flags |= SObject::ChildArrayStale;
    parentB->flags |= SObject::ChildArrayStale;
    parentA->forgetLastChild();
    parentB->forgetLastChild();
}

void DisplayList::rebindSubtree(DisplayPlayer* player, SObject* node) {
    DisplayPlayerServices* ds = player ? player->displayServices() : nullptr;
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        if (SObject* parent = n->parent)
            n->setRenderRecord(parent->renderRecord);
        DisplayList* list = n->getSurfaceDisplayList();
        if (coreplayer::Surface* surface = n->ext().cachedSurface)
            surface->displayList = list;
        if (ScriptThread* timeline = ownTimeline(n))
            ScriptThread::setDisplayList(timeline, list ? list->asView() : nullptr, false);
        if (list && (n->kind == SCharacter::kEditText || n->kind == SCharacter::kTextLine))
            list->hasTextNodes = 1;
        if (RichEdit* engine = n->ext().editText.value(); engine && ds)
            ds->updateStageMatrix(engine);
        if (tolvane::ScriptObject* object = n->getScriptObject();
            object && ds && ds->isInstanceOfApiClass(object, kClassContentHolder))
            ds->rebindContent(object, list);
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}

void DisplayList::reset(bool notifyFocus) {
    if (player && notifyFocus)
        player->displayServices()->setFocus(nullptr);
    focusNode = nullptr;
    rectSetEmpty(&focusRect);
    rememberedNode = nullptr;
    secondRememberedNode = nullptr;
    for (ButtonTrack& track : buttonTrack) {
        track.clear();
        track.state = ButtonTrack::kIdle;
    }
    invalidateHitCache();
    while (rebuildStack.count())
        rebuildStack.pop();
    while (parkedChains.count())
        parkedChains.pop();
    pendingChildren = nullptr;
    SObject* root = rootNode;
    root->freeRenderData();
    rebindSubtree(player, root);
}

void DisplayList::snapshotListeners(PointerArray* weakList, PointerArray* out) {
    if (player)
        player->displayServices()->snapshotWeakList(weakList, out);
}

void DisplayList::removeWeakListener(PointerArray* weakList, tolvane::ScriptObject* object) {
    if (player)
        player->displayServices()->removeWeakRef(weakList, object);
}

void DisplayList::addWeakListener(DisplayList* owner, PointerArray* weakList, tolvane::ScriptObject* object) {
    if (owner && owner->player)
        owner->player->displayServices()->appendWeakRef(weakList, object);
}

void DisplayList::purgeFrameListeners(ScriptPlayer* movie) {
    if (!player)
        return;
    DisplayPlayerServices* ds = player->displayServices();
    ds->removeMovieListeners(&enterFrameListeners, movie);
    ds->removeMovieListeners(&frameConstructedListeners, movie);
    ds->removeMovieListeners(&exitFrameListeners, movie);
}

void DisplayList::setWindowObject(uintptr_t object) {
    Krgc::GC::writeBarrierCounted(&windowObject, object);
}

void DisplayList::refreshTree() {
    std::vector<SObject*> pending{rootNode.value()};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        n->propagateInvalidation();
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
    // The render state's colour data are the software renderer's; a list
    // without one has none to reset.
}

void DisplayList::recycleRenderObjects(RColor** colours) {
    RColor* colour = *colours;
    *colours = nullptr;
    while (colour) {
        RColor* next = colour->next;
        delete colour;
        colour = next;
    }
}
