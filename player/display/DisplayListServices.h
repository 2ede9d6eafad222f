// DisplayListServices: the display-list group of the SWF layer's services,
// answered by the real display list of a DisplayPlayer. The core player
// derives from it in place of SwfPlayerServices; the other groups stay pure
// here. Nodes are SObject, views are DisplayList (DisplayList::fromView).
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
};
