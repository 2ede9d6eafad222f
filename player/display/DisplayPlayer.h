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

#include "player/swf/SwfPlayer.h"
#include "vm/gc/GCHiddenPointer.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <memory>

class ActionList;
class DisplayList;
class DisplayPlayerServices;
class SObject;

class DisplayPlayer : public SwfPlayer {
public:
    static constexpr int kHiddenNodes = 4;
    static constexpr int kWeakNodes = 7;
    static constexpr int kActionLists = 4;

    // Both services objects are usually the derived player itself; they are
    // only stored here. The main display list is made on gc.
    DisplayPlayer(Krgc::GC* gc, SwfPlayerServices* services, DisplayPlayerServices* displayServices);
    ~DisplayPlayer() override;

    DisplayPlayerServices* displayServices() const { return m_displayServices; }
    // The display player that owns a collected object (null when none).
    static DisplayPlayer* ofHeapObject(const void* object);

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

    // ---- Fields these layers own on the core player
    ActionList* m_actionLists[kActionLists] = {};
    // The classic action contexts (innermost first) and their depth.
    void* m_actionContext = nullptr;
    int32_t m_actionContextDepth = 0;
    SObject* m_dragNode = nullptr;
    uint8_t m_dragFlag = 0;
    uint8_t m_surfacesInUse = 0;
    uint8_t m_constructing = 0;
    int32_t m_renderDepth = 0;
    // The player's two teardown states: nodes destroyed under them skip the
    // work that would reach into a player being taken apart.
    uint8_t m_outOfMemoryDestruction = 0;
    uint8_t m_playerDestruction = 0;

private:
    DisplayPlayerServices* m_displayServices;
    int32_t m_instanceCounter = 0;
    GCHiddenPointer<SObject*> m_hiddenNodes[kHiddenNodes];
    // Collector objects the player holds: the main display list and the
    // weak references, under one root.
    struct Rooted {
        DisplayList* mainDisplayList = nullptr;
        void* weakNodes[kWeakNodes] = {};
    } m_rooted;
    std::unique_ptr<Krgc::GCRoot> m_root;
};
