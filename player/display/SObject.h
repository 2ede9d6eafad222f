// SObject: a node of the display list. This cut holds the tree links, the
// character the node shows with its type, and the timeline that the node
// shows (for a sprite or movie).
#pragma once

#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

class ScriptThread;
struct SCharacter;

class SObject : public Krgc::GCFinalizedObject {
public:
    SObject() = default;

    // Appends child as the last child of this node.
    void addChild(SObject* child);
    // True when this node or any node below it shows character.
    bool showsCharacter(const SCharacter* character) const;

    SObject* m_parent = nullptr;
    SObject* m_firstChild = nullptr;
    SObject* m_nextSibling = nullptr;
    SCharacter* m_character = nullptr;
    int32_t m_characterType = 0;
    ScriptThread* m_thread = nullptr;
};
