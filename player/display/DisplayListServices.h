// DisplayListServices: the display-list and action-list groups of the SWF
// layer's services, answered by the real display list and the action lists
// of a DisplayPlayer. The core player derives from it in place of
// SwfPlayerServices; the other groups stay pure here. Nodes are SObject,
// views are DisplayList (DisplayList::fromView), a timeline's held block of
// lists is an ActionListBlock (ActionListBlock::fromOpaque).
#pragma once

#include "player/swf/SwfPlayerServices.h"

class DisplayPlayer;

class DisplayListServices : public SwfPlayerServices {
public:
    // The player whose display lists answer (the derived player itself).
    virtual DisplayPlayer* displayPlayer() = 0;

    SObject* placeObject(SObject* parent, const PlaceInfo& info) override;
    // DisplayList::modifyObject.
    SObject* moveObject(SObject* parent, const PlaceInfo& info) override;
    void setNodeFlags(SObject* node, uint32_t flags) override;
    void setNodeThread(SObject* node, ScriptThread* timeline) override;
    SObject* viewRootNode(coreplayer::View* view) override;
    SObject* nodeFirstChild(SObject* node) override;
    SObject* nodeNextSibling(SObject* node) override;
    ScriptThread* nodeTimeline(SObject* node) override;
    SCharacter* nodeCharacter(SObject* node) override;
    int32_t nodeDepth(SObject* node) override;
    ScriptPlayer* movieHoldingNode(SObject* node) override;
    void setNodeTabIndex(SObject* node, int32_t index) override;
    void setBackgroundColor(coreplayer::View* view, const SRGB& color, int priority) override;
    tolvane::ScriptObject* getScriptObject(SObject* node) override;
    // The node's matrix, colour transform, clip depth, blend mode, display
    // bits, 3D state and 9-slice grid.
    void readClipNode(SObject* node, ClipNodeState* out) override;

    // ---- Removal and rebuild
    SObject* removeObject(SObject* parent, int32_t depth) override;
    void removeFromDisplayList(coreplayer::View* view, int32_t depth) override;
    SObject* removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) override;
    // The rebuild of the timeline's root node on the view's list.
    void beginRebuild(coreplayer::View* view, SObject* rootNode) override;
    void endRebuild(coreplayer::View* view, SObject* rootNode) override;
    // The frame-action entry of the own timeline of the child at depth, and
    // handing it to the own timeline of the node that replaces the child.
    void* actionEntryAt(SObject* parent, int32_t depth) override;
    void handActionEntry(void* entry, SObject* node) override;

    // ---- Action lists
    // init: the clip-initialise list (clip initialisation, Initialize
    // events); else the frame-action list.
    ActionList* playerActionList(bool init) override;
    void queueClipAction(ActionList* list, ScriptThread* target, int32_t handlerIndex, int32_t length) override;
    void queueDoAction(const uint8_t* bytes, int32_t offset, ScriptThread* target, int32_t length) override;
    void queueInitAction(const uint8_t* actions, int32_t offset, ScriptThread* target, ScriptPlayer* owner,
                         int32_t length) override;
    ActionList* newActionList() override;
    void deleteActionList(ActionList* list) override;
    // The list goes to a new action context, which owns it; the context is
    // pushed, the player's queued actions run (doActions with 1), and the
    // context is popped with its list.
    void runActionListNow(ActionList* list) override;
    ActionList* createActionLists() override;
    void destroyActionLists(ActionList* lists) override;
    void removeQueuedActions(ScriptThread* timeline) override;
    void purgeActionsFor(ScriptThread* timeline) override;
    // Moves the timeline's entries of the player's four lists to the held
    // block's four lists, in order, and back.
    void holdTimelineActions(ScriptThread* timeline, ActionList* held) override;
    void restoreTimelineActions(ScriptThread* timeline, ActionList* held) override;
};
