// The compiled members of NetworkInterface: a plain record content may make
// and fill itself. The constructor gives the slots their start values (no
// name, mtu -1, no addresses, no parent, inactive); every accessor reads or
// stores its slot without a check.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom NetworkInterface::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Atom empty = nameOf(env, "")->toAtom();
    storeSlot(self, slot::_name, empty);
    storeSlot(self, slot::_displayName, empty);
    storeSlot(self, slot::_addresses, kNullObjectAtom);
    storeSlot(self, slot::_mtu, atomOf(env, int32_t{-1}));
    storeSlot(self, slot::_hardwareAddress, empty);
    storeSlot(self, slot::_parent, kNullObjectAtom);
    storeSlot(self, slot::_subInterfaces, kNullObjectAtom);
    storeSlot(self, slot::_active, kFalseAtom);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_PROPERTY(NetworkInterface, ::tolvane::ScriptObject, ::tolvane::String*, name, _name)
ZINTH_EVENT_SLOT_PROPERTY(NetworkInterface, ::tolvane::ScriptObject, ::tolvane::String*, displayName, _displayName)
ZINTH_EVENT_SLOT_PROPERTY(NetworkInterface, ::tolvane::ScriptObject, ::tolvane::ScriptObject*, addresses, _addresses)
ZINTH_EVENT_SLOT_PROPERTY(NetworkInterface, ::tolvane::ScriptObject, int32_t, mtu, _mtu)
ZINTH_EVENT_SLOT_PROPERTY(NetworkInterface, ::tolvane::ScriptObject, ::tolvane::String*, hardwareAddress, _hardwareAddress)
ZINTH_EVENT_SLOT_PROPERTY(NetworkInterface, ::tolvane::ScriptObject, ::tolvane::ScriptObject*, parent, _parent)
ZINTH_EVENT_SLOT_PROPERTY(NetworkInterface, ::tolvane::ScriptObject, ::tolvane::ScriptObject*, subInterfaces, _subInterfaces)
ZINTH_EVENT_SLOT_PROPERTY(NetworkInterface, ::tolvane::ScriptObject, bool, active, _active)

}  // namespace tolvane::aot::api
