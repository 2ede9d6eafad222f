// DisplayPlayer: the state the display list keeps on its player. It derives
// from the SWF layer's player base (ClassicPlayer -> SwfPlayer ->
// DisplayPlayer); the core player derives from it and from
// DisplayPlayerServices, which this base hands out through
// displayServices().
//
// It holds the player's main display list, its instance counter, the nodes it
// remembers (four hidden pointers and seven weak references that a
// destroyed node clears), the drag node, the surfaces-in-use, constructing
// and render-depth counters, and answers the classic seam's display lines
// from real nodes.
#pragma once

#include "player/display/actions/ScriptThreadList.h"
#include "player/swf/SwfPlayer.h"
#include "vm/gc/GCHiddenPointer.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <memory>

class ActionContext;
class ActionList;
class DisplayList;
class NodeArray;
class DisplayPlayerServices;
class SObject;

class DisplayPlayer : public SwfPlayer {
public:
    static constexpr int kHiddenNodes = 4;
    static constexpr int kWeakNodes = 7;
    static constexpr int kActionLists = 4;
    // The player's action lists, in the order they are cleared.
    enum ActionListIndex {
        kInitActionList = 0,      // DoInitAction blocks
        kClipInitialiseList = 1,  // clip initialisation and Initialize events
        kFrameActionList = 2,     // DoAction, button actions, other events
        kDeferredActionList = 3,  // moved in front of the frame actions later
    };

    // Both services objects are usually the derived player itself; they are
    // only stored here. The main display list is made on gc.
    DisplayPlayer(Krgc::GC* gc, SwfPlayerServices* services, DisplayPlayerServices* displayServices);
    ~DisplayPlayer() override;

    DisplayPlayerServices* displayServices() const { return m_displayServices; }
    // The display player that owns a collected object (null when none).
    static DisplayPlayer* ofHeapObject(const void* object);
    // The classic player as a display player (null when it is not one): a
    // flag test, not a cast across the player's deep inheritance chain.
    static DisplayPlayer* of(ClassicPlayer* player)
    {
        return player && player->isDisplayPlayer() ? static_cast<DisplayPlayer*>(player) : nullptr;
    }

    DisplayList* mainDisplayList() const;

    // ---- Names
    // "instance" followed by the incremented counter, interned; the node
    // takes it with GeneratedName.
    void assignInstanceName(SObject* node);
    int32_t instanceCounter() const { return m_instanceCounter; }

    // ---- Remembered nodes
    SObject* hiddenNode(int i) const { return m_hiddenNodes[i].value(); }
    void setHiddenNode(int i, SObject* node) { m_hiddenNodes[i] = node; }
    uintptr_t hiddenNodeBits(int i) const { return m_hiddenNodes[i].bits(); }
    // The button under the pointer while tracking runs its transitions
    // (hidden: it does not keep the node; a destroyed node clears it).
    SObject* buttonUnderPointer() const { return m_buttonUnderPointer.value(); }
    void setButtonUnderPointer(SObject* node) { m_buttonUnderPointer = node; }
    // The weak references (null: none).
    SObject* weakNode(int i) const;
    void setWeakNode(int i, SObject* node);
    // A node is being destroyed: every remembered reference to it is cleared.
    void forgetNode(SObject* node);

    // ---- The classic seam's display lines
    int timelineCharacterType(ScriptThread* timeline) override;
    int timelineDepth(ScriptThread* timeline) override;
    SObject* timelineNode(ScriptThread* timeline) override;
    SObject* nodeParent(SObject* node) override;
    SObject* nodeFirstChild(SObject* node) override;
    SObject* nodeNextSibling(SObject* node) override;
    int nodeCharacterType(SObject* node) override;
    ScriptAtom nodeName(SObject* node) override;
    bool nodeIsLockedRoot(SObject* node) override;
    ScriptThread* nodeTimeline(SObject* node) override;
    // The current action context decides the running version (0: its
    // version is not set).
    bool hasRunningActionContext() const override { return m_rooted.actionContext != nullptr; }
    int runningActionContextVersion() const override;
    // A timeline that dies leaves every action context.
    void clearTimelineFromActionContexts(ScriptThread* timeline) override;
    // This player keeps no classic scope chains on its contexts.
    ScopeChain* runningActionContextScopeChain() override { return nullptr; }
    // A timeline's construct work queued on the frame-action list.
    void queueTimelineAction(ScriptThread* timeline, int32_t priority) override;

    // ---- Action lists and contexts
    ActionList* actionList(int which) const { return m_rooted.actionLists[which]; }
    ActionContext* currentActionContext() const { return m_rooted.actionContext; }
    int32_t actionContextDepth() const { return m_actionContextDepth; }
    // The context becomes current.
    void pushActionContext(ActionContext* context);
    // The current context is destroyed and its previous one is current; the
    // outermost pop reaps the collector's zero-count table.
    void popActionContext();
    // Neutralises the timeline's entries in the four lists and every
    // context's, clears it from the contexts and takes it off the new-timeline
    // and sound-stream lists.
    void purgeActionsFor(ScriptThread* timeline);
    // Empties the four lists (init, clip-initialise, frame, deferred).
    void clearActionLists();
    // Pops every action context and deletes the four lists; the slots stay
    // null (nothing is queued on a player without lists).
    void deleteActionLists();

    // ---- Timeline lists
    NewScriptThreadList m_newTimelines;
    ScriptThreadList m_soundStreamTimelines;
    // Takes every occurrence of the node and of each node below it out of a
    // broadcast array of nodes.
    void removeSubtreeFromBroadcastList(NodeArray* list, SObject* node);

    // ---- Fields these layers own on the core player
    // Whether a debugger holds script (no reap at the outermost pop then).
    uint8_t m_debuggerHoldsScript = 0;
    // Removal leaves classic unload work aside while set; set when a
    // removed clip stays for its unload work.
    uint8_t m_suppressUnload = 0;
    uint8_t m_unloadsPending = 0;
    // The current security context's substitution byte.
    uint8_t m_contextSubstitution = 0;
    SObject* m_dragNode = nullptr;
    uint8_t m_dragFlag = 0;
    uint8_t m_surfacesInUse = 0;
    uint8_t m_constructing = 0;
    int32_t m_renderDepth = 0;
    // While above 0 the display lists answer no render interface, so that
    // every draw builds software edges (hit tests raise it around a walk).
    int32_t m_renderSuspendCount = 0;
    // Raises the count, or lowers it unless it is 0.
    void changeRenderSuspendCount(bool lower)
    {
        if (!lower)
            ++m_renderSuspendCount;
        else if (m_renderSuspendCount > 0)
            --m_renderSuspendCount;
    }
    // Outlines of the redrawn rectangles are painted while set; the draw
    // marker (a red square in the corner) while the other is set.
    uint8_t m_showRedrawRegions = 0;
    uint8_t m_drawMarker = 0;
    // The player's two teardown states: nodes destroyed under them skip the
    // work that would reach into a player being taken apart.
    uint8_t m_outOfMemoryDestruction = 0;
    uint8_t m_playerDestruction = 0;

private:
    DisplayPlayerServices* m_displayServices;
    int32_t m_instanceCounter = 0;
    GCHiddenPointer<SObject*> m_hiddenNodes[kHiddenNodes];
    GCHiddenPointer<SObject*> m_buttonUnderPointer;
    // Collector objects the player holds: the main display list and the
    // weak references, under one root.
    // The action lists and the current action context.
    struct Rooted {
        DisplayList* mainDisplayList = nullptr;
        void* weakNodes[kWeakNodes] = {};
        ActionList* actionLists[kActionLists] = {};
        ActionContext* actionContext = nullptr;
    } m_rooted;
    int32_t m_actionContextDepth = 0;
    std::unique_ptr<Krgc::GCRoot> m_root;
};
