/*
 * Keeps the display state of one player: its main display list, four action lists, a stack of
 * action contexts and the references to nodes it remembers. Collected objects sit in one rooted
 * block, m_rooted, which the constructor fills and the destructor empties before the root goes.
 * Timeline work is queued on the frame-action list, and contexts are pushed and popped around
 * runs. When a node or timeline dies, forgetNode and purgeActionsFor take it out of this state.
 * The small node and timeline queries accept null and answer a neutral value.
 */
#include "player/display/DisplayPlayer.h"

#include "player/display/actions/ActionContext.h"
#include "player/display/actions/ActionList.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayerServices.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GCWeakRef.h"

#include <string>
#include <vector>

DisplayPlayer::DisplayPlayer(Krgc::GC* gc, SwfPlayerServices* services, DisplayPlayerServices* displayServices)
    : SwfPlayer(gc, services), m_displayServices(displayServices) {
    markDisplayPlayer();
    // The root comes before the allocations below, so each new object is reachable from m_rooted
    // once stored, and a collection started by a later allocation does not lose it.
    m_root = std::make_unique<Krgc::GCRoot>(gc, &m_rooted, sizeof m_rooted);
    m_rooted.mainDisplayList = new (gc) DisplayList(gc);
    m_rooted.mainDisplayList->attachPlayer(this);
    for (ActionList*& list : m_rooted.actionLists)
        list = new (gc) ActionList();
}

DisplayPlayer::~DisplayPlayer() {
    // Set before the lists go: deleteActionLists pops contexts, and popActionContext skips its
    // reap while this is set.
    m_playerDestruction = 1;
    deleteActionLists();
    m_newTimelines.clear();
    // The list goes with its player; the nodes the collector finalises later
    // find neither.
    if (DisplayList* list = m_rooted.mainDisplayList) {
        // Both links between player and list are cut before the delete, so nothing run by the
        // list's destructor can reach the player through them.
        m_rooted.mainDisplayList = nullptr;
        list->player = nullptr;
        delete list;
    }
    for (void*& weak : m_rooted.weakNodes)
        weak = nullptr;
    m_root.reset();
}

DisplayPlayer* DisplayPlayer::ofHeapObject(const void* object) {
    return of(ClassicPlayer::ofHeapObject(object));
}

DisplayList* DisplayPlayer::mainDisplayList() const {
    return m_rooted.mainDisplayList;
}

void DisplayPlayer::assignInstanceName(SObject* node) {
    // Incremented before use, so the first generated name is "instance1".
    ++m_instanceCounter;
    const std::string text = "instance" + std::to_string(m_instanceCounter);
    const ScriptAtom name = internName(text.c_str());
    writeBarrierScriptAtom(gc(), node, &node->name, name);
    node->flags |= SObject::GeneratedName;
}

SObject* DisplayPlayer::weakNode(int i) const {
    auto* ref = static_cast<Krgc::GCWeakRef*>(m_rooted.weakNodes[i]);
    return ref ? static_cast<SObject*>(ref->get()) : nullptr;
}

void DisplayPlayer::setWeakNode(int i, SObject* node) {
    m_rooted.weakNodes[i] = node ? gc()->weakRefFor(node) : nullptr;
}

void DisplayPlayer::forgetNode(SObject* node) {
    // The stored word is decoded before it is compared: a hidden pointer
    // holds the node plus the bias, never the node itself.
    if (m_buttonUnderPointer.value() == node)
        m_buttonUnderPointer = nullptr;
    for (GCHiddenPointer<SObject*>& hidden : m_hiddenNodes) {
        if (hidden.value() == node)
            hidden = nullptr;
    }
    for (void*& weak : m_rooted.weakNodes) {
        auto* ref = static_cast<Krgc::GCWeakRef*>(weak);
        if (ref && ref->peek() == node)
            weak = nullptr;
    }
}

int DisplayPlayer::timelineCharacterType(ScriptThread* timeline) {
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    return node ? node->kind : -1;
}

// A timeline without a root node answers its own layer; 0 for a null timeline can't be told from a
// real depth of 0.
int DisplayPlayer::timelineDepth(ScriptThread* timeline) {
    if (!timeline)
        return 0;
    SObject* node = timeline->rootNode();
    return node ? node->depth : timeline->m_layer;
}

SObject* DisplayPlayer::timelineNode(ScriptThread* timeline) {
    return timeline ? timeline->rootNode() : nullptr;
}

SObject* DisplayPlayer::nodeParent(SObject* node) {
    return node ? node->parent.value() : nullptr;
}

SObject* DisplayPlayer::nodeFirstChild(SObject* node) {
    return node ? node->firstChild.value() : nullptr;
}

SObject* DisplayPlayer::nodeNextSibling(SObject* node) {
    return node ? node->nextSibling.value() : nullptr;
}

int DisplayPlayer::nodeCharacterType(SObject* node) {
    return node ? node->kind : -1;
}

ScriptAtom DisplayPlayer::nodeName(SObject* node) {
    return node ? node->name.atom() : ScriptAtom::undefined();
}

bool DisplayPlayer::nodeIsLockedRoot(SObject* node) {
    return node && (node->flags & SObject::IsolatedRoot);
}

ScriptThread* DisplayPlayer::nodeTimeline(SObject* node) {
    return node ? node->thread.value() : nullptr;
}

void DisplayPlayer::clearTimelineFromActionContexts(ScriptThread* timeline) {
    // The whole chain is walked, because an outer run that resumes later may still name the
    // timeline as its target or hold entries for it in its owned list.
    for (ActionContext* context = m_rooted.actionContext; context; context = context->previous) {
        if (context->target.value() == timeline) {
            context->target = nullptr;
            context->targetValid = 0;
        }
        if (context->secondTarget.value() == timeline)
            context->secondTarget = nullptr;
        if (ActionList* owned = context->ownedList.value())
            owned->clearEntriesForTarget(timeline, false);
    }
}

void DisplayPlayer::queueTimelineAction(ScriptThread* timeline, int32_t priority) {
    // A shut-down player has no lists left to queue on.
    if (!m_rooted.actionLists[kFrameActionList])
        return;
    m_rooted.actionLists[kFrameActionList]->queueAction(this, nullptr, 0, timeline, ActionListEntry::kActionBlock,
                                                        nullptr, nullptr, priority);
}

// With no context the answer is also 0, so hasRunningActionContext is needed to tell the two cases
// apart.
int DisplayPlayer::runningActionContextVersion() const {
    return m_rooted.actionContext ? m_rooted.actionContext->version : 0;
}

// The context's previous link is not set here: it must already name the context that was current,
// because popActionContext restores from it. The player takes over the context and deletes it at
// the pop.
void DisplayPlayer::pushActionContext(ActionContext* context) {
    m_rooted.actionContext = context;
    ++m_actionContextDepth;
}

void DisplayPlayer::popActionContext() {
    ActionContext* context = m_rooted.actionContext;
    if (!context)
        return;
    // Unlinked before the delete, so the context being destroyed is no longer current. With two
    // contexts pushed, the first pop leaves the outer one current and does not reap; the second
    // can.
    m_rooted.actionContext = context->previous;
    --m_actionContextDepth;
    delete context;
    // Objects that script released during the outermost run go now. When
    // the run was made from running ActionScript 3 code (a native that
    // reads the classic globals), that code's frames hold counted objects
    // only on the stack: the reap then keeps what the stack refers to.
    if (!m_rooted.actionContext && !m_debuggerHoldsScript && !m_playerDestruction) {
        SwfPlayerServices* served = services();
        tolvane::AvmCore* core = served ? served->scriptCore() : nullptr;
        gc()->reapZCT(core && core->methodFrames);
    }
}

void DisplayPlayer::purgeActionsFor(ScriptThread* timeline) {
    static constexpr int kPurgeOrder[] = {kFrameActionList, kDeferredActionList, kInitActionList,
                                          kClipInitialiseList};
    for (int which : kPurgeOrder) {
        if (ActionList* list = m_rooted.actionLists[which])
            list->clearEntriesForTarget(timeline, false);
    }
    clearTimelineFromActionContexts(timeline);
    m_newTimelines.remove(timeline);
    m_soundStreamTimelines.remove(timeline);
}

void DisplayPlayer::deleteActionLists() {
    // Contexts go first, while the player's lists still exist. Each slot below is likewise nulled
    // before its list is deleted, so queueTimelineAction and purgeActionsFor find null rather than
    // a dying list.
    while (m_rooted.actionContext)
        popActionContext();
    for (ActionList*& list : m_rooted.actionLists) {
        ActionList* gone = list;
        list = nullptr;
        if (gone && ScriptThread::isUsableFromDestructor(gone))
            delete gone;
    }
}

void DisplayPlayer::clearActionLists() {
    for (ActionList* list : m_rooted.actionLists) {
        if (list)
            list->clear();
    }
}

// The node must not be null. The array is scanned once for each node of the subtree.
void DisplayPlayer::removeSubtreeFromBroadcastList(NodeArray* list, SObject* node) {
    // An explicit stack: subtrees may be very deep.
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        // Counting down keeps the unvisited indexes valid after a removal: in A, B, B, removing B
        // at 2 and then at 1 leaves A at 0. An empty array ends the loop at once, before the
        // unsigned index is used.
        for (uint32_t i = list->count(); i-- > 0;) {
            if (list->at(i) == n)
                list->removeAt(gc(), i);
        }
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}
