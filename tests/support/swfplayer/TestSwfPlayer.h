// A player for the SWF layer's tests: the SwfPlayer state base and its
// services in one object, with the answers shared with the display layer's
// test player (SwfTestAnswers) and a model display list of its own.
//
// The display list is a tree of FakeNode records (plain memory, kept by the
// player) handed out as opaque SObject pointers, and views are FakeView
// records naming their root node.
//
// Delete the player before its collector.
#pragma once

#include "tests/support/swfplayer/SwfTestAnswers.h"

struct FakeNode {
    SObject* opaque() { return reinterpret_cast<SObject*>(this); }
    static FakeNode* of(SObject* node) { return reinterpret_cast<FakeNode*>(node); }

    FakeNode* firstChild = nullptr;
    FakeNode* nextSibling = nullptr;
    SCharacter* character = nullptr;
    ScriptThread* timeline = nullptr;
    ScriptPlayer* holder = nullptr;
    // The model display list's entry: what the last placement or move gave.
    int32_t depth = 0;
    MATRIX matrix{};
    ColorTransform cxform{};
    ScriptAtom name;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    ScriptThread* placedBy = nullptr;
    uint8_t blendMode = 0;
    int32_t tabIndex = -1;
    // The node's display object (null until constructed) and the node flag
    // the script core's construction list marks.
    tolvane::ScriptObject* scriptObject = nullptr;
    uint32_t nodeFlags = 0;
    // The play state given to its video object (0: never given).
    int videoState = 0;
    // What script can change on a clip's node (a duplicate or an empty clip
    // keeps it): a drawing and cached-rendering settings named by numbers
    // (0: none), the filter count (-1: no list), and the rest as the display
    // list reports it (its matrix, colour and clip depth are the fields
    // above).
    int drawing = 0;
    int cachedSettings = 0;
    int filters = -1;
    ClipNodeState clip;
    // The action-list entry of the node (null for none).
    void* actionEntry = nullptr;
};

struct FakeView {
    coreplayer::View* opaque() { return reinterpret_cast<coreplayer::View*>(this); }
    static FakeView* of(coreplayer::View* view) { return reinterpret_cast<FakeView*>(view); }

    FakeNode* root = nullptr;
    // The background colour and the priority it was taken with.
    SRGB background{0};
    int backgroundPriority = 0;
    FakeNode* focus = nullptr;
};

class TestSwfPlayer : public SwfTestAnswers<SwfPlayer, SwfPlayerServices> {

public:
    explicit TestSwfPlayer(Krgc::GC* gc);
    ~TestSwfPlayer() override;

    coreplayer::View* mainView() override { return mainViewValue ? mainViewValue->opaque() : nullptr; }
    // A node kept by the player (appended as the last child of parent).
    FakeNode* newNode(FakeNode* parent = nullptr, SCharacter* character = nullptr);
    FakeView* newView();
    std::vector<FakeNode*> awaitingConstruction;
    std::vector<FakeNode*> pendingFrameScripts;
    // Every record handed to placeObject and moveObject, in order.
    std::vector<PlaceInfo> placements;
    SObject* nodeFirstChild(SObject* node) override;
    SObject* nodeNextSibling(SObject* node) override;
    ScriptThread* nodeTimeline(SObject* node) override { return FakeNode::of(node)->timeline; }
    ScriptPlayer* movieHoldingNode(SObject* node) override { return FakeNode::of(node)->holder; }
    SCharacter* nodeCharacter(SObject* node) override { return FakeNode::of(node)->character; }
    SObject* viewRootNode(coreplayer::View* view) override;
    void removeFromDisplayList(coreplayer::View* view, int32_t depth) override;
    // The model display list: placing at a free depth inserts a child in
    // depth order (an occupied depth places nothing); a move changes the
    // fields the record gives (a character replaces); a removal unlinks.
    SObject* placeObject(SObject* parent, const PlaceInfo& info) override;
    SObject* moveObject(SObject* parent, const PlaceInfo& info) override;
    SObject* removeObject(SObject* parent, int32_t depth) override;
    void readClipNode(SObject* node, ClipNodeState* out) override;
    void copyNodeDrawing(SObject* from, SObject* to) override { FakeNode::of(to)->drawing = FakeNode::of(from)->drawing; }
    void setNodeScalingGrid(SObject* node, const SRECT& grid) override { FakeNode::of(node)->clip.grid = grid; }
    void setNodeBlendMode(SObject* node, uint16_t blend) override { FakeNode::of(node)->clip.blendValue = blend; }
    void copyNodeCachedSettings(SObject* from, SObject* to) override;
    SurfaceFilterList* copyNodeFilters(SObject* node) override;
    void* actionEntryAt(SObject* parent, int32_t depth) override;
    void handActionEntry(void* entry, SObject* node) override;
    SObject* removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) override;
    tolvane::ScriptObject* getScriptObject(SObject* node) override { return FakeNode::of(node)->scriptObject; }
    void addNodeAwaitingConstruction(SObject* node) override;
    void addPendingFrameScript(SObject* node) override;
    void setNodeFlags(SObject* node, uint32_t flags) override { FakeNode::of(node)->nodeFlags |= flags; }
    void setNodeThread(SObject* node, ScriptThread* timeline) override { FakeNode::of(node)->timeline = timeline; }
    // The rebuild sets the root node's children aside; placing at a depth
    // where a set-aside child shows the same character takes that node
    // back; the end drops the rest.
    void beginRebuild(coreplayer::View* view, SObject* rootNode) override;
    void endRebuild(coreplayer::View* view, SObject* rootNode) override;
    SObject* viewFocusNode(coreplayer::View* view) override
    {
        FakeNode* focus = FakeView::of(view)->focus;
        return focus ? focus->opaque() : nullptr;
    }
    void setVideoPlayState(SObject* node, int state) override { FakeNode::of(node)->videoState = state; }
    int32_t nodeDepth(SObject* node) override { return FakeNode::of(node)->depth; }
    void setNodeTabIndex(SObject* node, int32_t index) override { FakeNode::of(node)->tabIndex = index; }
    // The view takes a colour offered above its priority (-1 forces and
    // keeps the priority; the same colour only raises it).
    void setBackgroundColor(coreplayer::View* view, const SRGB& color, int priority) override;
    // The child at a depth, and the children in order.
    static FakeNode* childAt(FakeNode* parent, int32_t depth);
    static std::vector<FakeNode*> children(FakeNode* parent);
    int timelineCharacterType(ScriptThread*) override { return 6; }
    int timelineDepth(ScriptThread* timeline) override;
    SObject* timelineNode(ScriptThread* timeline) override;
    SObject* nodeParent(SObject*) override { return nullptr; }
    int nodeCharacterType(SObject*) override { return 6; }
    ScriptAtom nodeName(SObject*) override { return ScriptAtom::undefined(); }
    bool nodeIsLockedRoot(SObject*) override { return false; }
    FakeView* mainViewValue = nullptr;
private:
    std::deque<FakeNode> m_nodes;
    // Records owned by the nodes that show them (freed with the player or
    // when their node is removed), and the user links made.
    std::vector<SCharacter*> m_ownedRecords;
    // The children set aside by a rebuild, by parent.
    std::map<FakeNode*, std::vector<FakeNode*>> m_setAside;
    std::deque<FakeView> m_views;
};
