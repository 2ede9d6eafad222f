// The native side of the script NetStreamPlayOptions: a bridge object
// without a core object of its own whose declared variables (the stream
// names, the start, length and offset, the transition) live in its native
// slots, and which converts with one table of converted objects. And the
// conversion that hands such an options object (or any object) to the
// stream core as a classic object. Included by the API block's ids header.
#pragma once

#include "api/net/AvmBridgeObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class NetStreamPlayOptionsObject final : public AvmBridgeObject {
public:
    NetStreamPlayOptionsObject(VTable* vtable, ScriptObject* delegate);

    // The compiled class's variables, embedded as the last member.
    aot::api::NetStreamPlayOptionsObjectSlots slots;
};

class NetStreamPlayOptionsClass final : public ClassClosure {
public:
    explicit NetStreamPlayOptionsClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

// The value as a classic object for the stream core: null and undefined
// give the classic null, other values that are no object undefined; an
// object becomes a new classic object carrying its public declared
// variables (its class's and its bases') and then its dynamic properties,
// converted through one table, so that shared and cyclic references
// survive.
::ScriptAtom playOptionsToScriptAtom(Toplevel* toplevel, Atom options);

}  // namespace tolvane
