// ButtonTrack: what a display list remembers about the button one pointer is
// engaged with. Each list keeps two (the primary pointer's, then the
// secondary's). The node is held weakly and the parent hidden, so tracking
// never keeps a node alive; a collected node reads as none.
#pragma once

#include "vm/gc/GCHiddenPointer.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class SObject;
struct SCharacter;

struct ButtonTrack {
    // Button states (also the visual state in a button node's flags).
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kIdle = 1;
    static constexpr int32_t kOverUp = 2;
    static constexpr int32_t kOverDown = 3;
    static constexpr int32_t kOutDown = 4;

    WriteBarrier<Krgc::GCWeakRef*> node;
    int32_t state = kIdle;
    GCHiddenPointer<SObject*> parent;
    SCharacter* character = nullptr;
    uint16_t depth = 0;
    uint16_t ratio = 0;

    // The tracked node, or null when none is tracked or it was collected.
    SObject* trackedNode() const { return node.value() ? static_cast<SObject*>(node.value()->get()) : nullptr; }
    // Whether the weak reference names node (without touching marking).
    bool names(const SObject* n) const { return n && node.value() && node.value()->peek() == n; }
    // Everything but the state cleared.
    void clear() {
        node = nullptr;
        parent = nullptr;
        character = nullptr;
        depth = 0;
        ratio = 0;
    }
};

// The transitions between button states, by the bit of the SWF button
// condition word that names them.
enum ButtonTransition : int32_t {
    kIdleToOverUp = 0,
    kOverUpToIdle = 1,
    kOverUpToOverDown = 2,
    kOverDownToOverUp = 3,
    kOverDownToOutDown = 4,
    kOutDownToOverDown = 5,
    kOutDownToIdle = 6,
    kIdleToOverDown = 7,
    kOverDownToIdle = 8,
};
