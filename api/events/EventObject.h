// The native record of every event: its interned type, the target and the
// current target the dispatch writes, the phase, and the flags the
// listeners set. EventClass (EventClass.h) makes these records for Event and
// for every compiled event class below it.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class EventObject : public ScriptObject {
public:
    // Event phases.
    static constexpr uint32_t kCapturingPhase = 1;
    static constexpr uint32_t kAtTarget = 2;
    static constexpr uint32_t kBubblingPhase = 3;

    EventObject(VTable* vtable, ScriptObject* delegate);
    ~EventObject() override;

    // ---- Natives
    // TypeError 2007 "type" for a null type; the type is interned.
    void ctor(String* type, bool bubbles, bool cancelable);
    String* get_type() const;
    bool get_bubbles() const { return bubbles; }
    bool get_cancelable() const { return cancelable; }
    Atom get_target() const { return target ? target->toAtom() : kNullObjectAtom; }
    Atom get_currentTarget() const { return currentTarget ? currentTarget->toAtom() : kNullObjectAtom; }
    uint32_t get_eventPhase() const { return eventPhase; }
    void stopPropagation() { propagationStopped = true; }
    void stopImmediatePropagation() { immediatePropagationStopped = true; }
    // Only a cancelable event records it.
    void preventDefault()
    {
        if (cancelable)
            defaultPrevented = true;
    }
    bool isDefaultPrevented() const { return defaultPrevented; }

    // Either stop flag.
    bool stopped() const { return propagationStopped || immediatePropagationStopped; }

    // The interned type as a string atom, the null atom before the
    // constructor ran.
    Atom typeAtom() const { return type ? type->toAtom() : kNullObjectAtom; }

    // The interned type, null before the constructor ran.
    Krgc::WriteBarrierRC<String*> type;
    Krgc::WriteBarrierRC<ScriptObject*> target;
    Krgc::WriteBarrierRC<ScriptObject*> currentTarget;
    uint32_t eventPhase = kAtTarget;
    bool bubbles = false;
    bool cancelable = false;
    bool propagationStopped = false;
    bool immediatePropagationStopped = false;
    bool defaultPrevented = false;
};

}  // namespace tolvane
