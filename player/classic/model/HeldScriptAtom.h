// HeldScriptAtom: a counted classic value held outside the collected heap,
// with a root over its own word, so that a collection started while it is
// held keeps what it holds (a value read from a message and kept until the
// message is applied, a value a native keeps across script it calls).
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "vm/gc/GCRoot.h"

class HeldScriptAtom final : public RCScriptAtom {
public:
    explicit HeldScriptAtom(Krgc::GC* gc) : m_root(gc, static_cast<RCScriptAtom*>(this), sizeof(RCScriptAtom)) {}
    HeldScriptAtom& operator=(ScriptAtom value)
    {
        RCScriptAtom::operator=(value);
        return *this;
    }

private:
    Krgc::GCRoot m_root;
};
