/*
 * Carries out display-list and action-queue requests by forwarding them to the static DisplayList
 * operations, the node's own fields or the action lists of the player that displayPlayer()
 * returns. Views are turned into their DisplayList on entry, and most lookups answer null or 0 for
 * a null node or view. Action entries name a timeline as their target, so the rebuild and hold
 * calls work by finding, retargeting or moving entries for one timeline. Those calls come in
 * pairs: actionEntryAt supplies the entry for handActionEntry, and holdTimelineActions fills the
 * block that restoreTimelineActions empties.
 */
#include "player/display/DisplayListServices.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/actions/ActionContext.h"
#include "player/display/actions/ActionList.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/ClipNodeState.h"
#include "player/swf/ScriptThread.h"

namespace {

// Tested as a bit of the surface mode, not compared as a value: a mode of 0x3 counts as cached as
// bitmap, 0x1 does not.
constexpr uint32_t kModeCacheAsBitmap = 0x2;

// The timeline a node is the root node of (null for none).
ScriptThread* ownTimelineOf(SObject* node) {
    ScriptThread* timeline = node->thread;
    // A set thread is not enough: the timeline must also name this node as its root, otherwise the
    // node would pass for the owner of a timeline rooted elsewhere.
    return timeline && timeline->rootNode() == node ? timeline : nullptr;
}

}  // namespace

SObject* DisplayListServices::placeObject(SObject* parent, const PlaceInfo& info) {
    return DisplayList::placeObject(displayPlayer(), parent, info);
}

SObject* DisplayListServices::moveObject(SObject* parent, const PlaceInfo& info) {
    return DisplayList::modifyObject(displayPlayer(), parent, info);
}

// Only adds bits: flags already set stay set, so this call cannot clear one. The node must not be
// null.
void DisplayListServices::setNodeFlags(SObject* node, uint32_t flags) {
    node->flags |= flags;
}

void DisplayListServices::setNodeThread(SObject* node, ScriptThread* timeline) {
    node->setThread(timeline);
}

SObject* DisplayListServices::viewRootNode(coreplayer::View* view) {
    return view ? DisplayList::fromView(view)->getRootNode() : nullptr;
}

SObject* DisplayListServices::nodeFirstChild(SObject* node) {
    return node ? node->firstChild.value() : nullptr;
}

SObject* DisplayListServices::nodeNextSibling(SObject* node) {
    return node ? node->nextSibling.value() : nullptr;
}

ScriptThread* DisplayListServices::nodeTimeline(SObject* node) {
    return node ? node->thread.value() : nullptr;
}

SCharacter* DisplayListServices::nodeCharacter(SObject* node) {
    return node ? node->character : nullptr;
}

int32_t DisplayListServices::nodeDepth(SObject* node) {
    return node ? node->depth : 0;
}

// Goes through the parent's timeline, not the node's own, so a node that has a timeline still
// answers with the movie around it. A node without a parent, or whose parent has no timeline,
// gives null.
ScriptPlayer* DisplayListServices::movieHoldingNode(SObject* node) {
    SObject* parent = node ? node->parent.value() : nullptr;
    ScriptThread* timeline = parent ? parent->thread.value() : nullptr;
    return timeline ? static_cast<ScriptPlayer*>(timeline->m_movie) : nullptr;
}

void DisplayListServices::setNodeTabIndex(SObject* node, int32_t index) {
    node->setTabIndex(index);
}

void DisplayListServices::setBackgroundColor(coreplayer::View* view, const SRGB& color, int priority) {
    if (view)
        DisplayList::fromView(view)->setBackgroundColor(color.all, priority);
}

tolvane::ScriptObject* DisplayListServices::getScriptObject(SObject* node) {
    return node ? node->getScriptObject() : nullptr;
}

// Overwrites the whole of out, so nothing from an earlier read survives. Both pointers must be
// valid, since neither is checked.
void DisplayListServices::readClipNode(SObject* node, ClipNodeState* out) {
    *out = ClipNodeState{};
    const SObjectExtension& e = node->ext();
    out->matrix = node->matrix;
    out->hasColorTransform = e.colorTransform.flags != 0;
    out->colorTransform = e.colorTransform;
    out->clipDepth = e.clipDepth;
    out->blendValue = e.blendMode;
    out->timelineDetached = (node->flags & SObject::TimelineDetached) != 0;
    out->isolatedRoot = (node->flags & SObject::IsolatedRoot) != 0;
    out->placedByScript = (node->flags & SObject::PlacedByScript) != 0;
    out->nameIsFunction = node->name.atom().kind() == ScriptAtom::kName;
    out->grid = e.scale9Grid;
    DisplayPlayerServices* ds = displayPlayer()->displayServices();
    out->plainTransform = !ds->hasTransform3D(node);
    // Without a cached surface there is no mode to ask for, and cacheAsBitmap keeps the value
    // ClipNodeState starts with.
    if (e.cachedSurface)
        out->cacheAsBitmap = (ds->surfaceMode(e.cachedSurface) & kModeCacheAsBitmap) != 0;
}

// ---- Removal and rebuild

SObject* DisplayListServices::removeObject(SObject* parent, int32_t depth) {
    return DisplayList::removeObject(displayPlayer(), parent, depth, nullptr);
}

void DisplayListServices::removeFromDisplayList(coreplayer::View* view, int32_t depth) {
    if (view)
        DisplayList::removeObject(displayPlayer(), DisplayList::fromView(view)->getRootNode(), depth, nullptr);
}

// Differs from removeObject only in passing the owner on, where that one passes null.
SObject* DisplayListServices::removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) {
    return DisplayList::removeObject(displayPlayer(), parent, depth, owner);
}

void DisplayListServices::beginRebuild(coreplayer::View* view, SObject* rootNode) {
    if (view && rootNode)
        DisplayList::fromView(view)->beginRebuild(rootNode);
}

void DisplayListServices::endRebuild(coreplayer::View* view, SObject*) {
    if (view)
        DisplayList::fromView(view)->endRebuild();
}

// Finds the first frame action queued for the clip at this depth. With children at depths 1, 3 and
// 7, asking for 3 stops at the second child, while asking for 5 runs off the end and gives null.
// The result is the live list entry behind an untyped pointer, not a copy, so it is usable only as
// long as that entry exists.
void* DisplayListServices::actionEntryAt(SObject* parent, int32_t depth) {
    SObject* child = parent ? parent->firstChild.value() : nullptr;
    while (child && child->depth != depth)
        child = child->nextSibling;
    ScriptThread* timeline = child ? ownTimelineOf(child) : nullptr;
    if (!timeline)
        return nullptr;
    ActionList* list = displayPlayer()->actionList(DisplayPlayer::kFrameActionList);
    for (ActionListEntry* entry = list ? list->head.value() : nullptr; entry; entry = entry->next.value()) {
        if (entry->target.value() == timeline)
            return entry;
    }
    return nullptr;
}

// Retargets the entry where it stands, so its place in the queue is kept. When the node is not the
// root of a timeline, the target becomes null rather than keeping the old timeline.
void DisplayListServices::handActionEntry(void* entry, SObject* node) {
    if (entry && node)
        static_cast<ActionListEntry*>(entry)->target = ownTimelineOf(node);
}

// ---- Action lists

ActionList* DisplayListServices::playerActionList(bool init) {
    // The init choice here is the clip-initialise list, which is not the list queueInitAction
    // fills.
    return displayPlayer()->actionList(init ? DisplayPlayer::kClipInitialiseList : DisplayPlayer::kFrameActionList);
}

// Queues a handler by index: there are no bytes and the offset is 0. The handler index takes the
// argument position where queueDoAction and queueInitAction pass kActionBlock to mark a block of
// bytes.
void DisplayListServices::queueClipAction(ActionList* list, ScriptThread* target, int32_t handlerIndex,
                                          int32_t length) {
    if (list)
        list->queueAction(displayPlayer(), nullptr, 0, target, handlerIndex, nullptr, nullptr, length);
}

void DisplayListServices::queueDoAction(const uint8_t* bytes, int32_t offset, ScriptThread* target, int32_t length) {
    if (ActionList* list = displayPlayer()->actionList(DisplayPlayer::kFrameActionList))
        list->queueAction(displayPlayer(), bytes, offset, target, ActionListEntry::kActionBlock, nullptr, nullptr, length);
}

void DisplayListServices::queueInitAction(const uint8_t* actions, int32_t offset, ScriptThread* target,
                                          ScriptPlayer*, int32_t length) {
    if (ActionList* list = displayPlayer()->actionList(DisplayPlayer::kInitActionList))
        list->queueAction(displayPlayer(), actions, offset, target, ActionListEntry::kActionBlock, nullptr, nullptr,
                          length);
}

ActionList* DisplayListServices::newActionList() {
    return new (displayPlayer()->gc()) ActionList();
}

void DisplayListServices::deleteActionList(ActionList* list) {
    delete list;
}

// Takes over the list: it is released with the context, so the caller must not pass it to
// deleteActionList afterwards.
void DisplayListServices::runActionListNow(ActionList* list) {
    DisplayPlayer* player = displayPlayer();
    auto* context = new (player->gc()) ActionContext(player);
    // The context must own the list before it is pushed, because doActions below is given no list
    // of its own.
    context->ownedList = list;
    player->pushActionContext(context);
    // The context goes (with its list) on every path out.
    struct Pop {
        DisplayPlayer* player;
        // Destructors are noexcept by default, so without noexcept(false) an exception leaving
        // popActionContext would end the process instead of reaching the caller.
        ~Pop() noexcept(false) { player->popActionContext(); }
    } pop{player};
    player->doActions(1);
}

// The result is a whole ActionListBlock disguised as an ActionList pointer. It must go back
// through destroyActionLists, since deleteActionList would delete it as the wrong type.
ActionList* DisplayListServices::createActionLists() {
    Krgc::GC* gc = displayPlayer()->gc();
    return (new (gc) ActionListBlock(gc))->asOpaque();
}

void DisplayListServices::destroyActionLists(ActionList* lists) {
    delete ActionListBlock::fromOpaque(lists);
}

// Touches the frame action list alone; entries for the timeline in the player's other lists stay
// queued.
void DisplayListServices::removeQueuedActions(ScriptThread* timeline) {
    if (ActionList* list = displayPlayer()->actionList(DisplayPlayer::kFrameActionList))
        list->clearEntriesForTarget(timeline, false);
}

void DisplayListServices::purgeActionsFor(ScriptThread* timeline) {
    displayPlayer()->purgeActionsFor(timeline);
}

// Moves the timeline's entries out of each player list into the block's list of the same index, so
// an entry from list 0 waits in block list 0 and can return to the list it came from. held must
// come from createActionLists. A list the player does not have is skipped.
void DisplayListServices::holdTimelineActions(ScriptThread* timeline, ActionList* held) {
    ActionListBlock* block = ActionListBlock::fromOpaque(held);
    for (int i = 0; i < ActionListBlock::kLists; ++i) {
        if (ActionList* list = displayPlayer()->actionList(i))
            list->moveEntriesForTarget(timeline, block->list(i), false);
    }
}

// The reverse move, index by index. The block itself is not freed here and still needs
// destroyActionLists.
void DisplayListServices::restoreTimelineActions(ScriptThread* timeline, ActionList* held) {
    ActionListBlock* block = ActionListBlock::fromOpaque(held);
    for (int i = 0; i < ActionListBlock::kLists; ++i) {
        if (ActionList* list = displayPlayer()->actionList(i))
            block->list(i)->moveEntriesForTarget(timeline, list, false);
    }
}
