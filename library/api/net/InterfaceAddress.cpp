// The compiled members of InterfaceAddress: a plain record content may make
// and fill itself. The constructor gives the slots their start values (empty
// texts, prefix length -1, "IPv4"); every accessor reads or stores its slot
// without a check, so any IP version text is kept as given.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom InterfaceAddress::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Atom empty = nameOf(env, "")->toAtom();
    storeSlot(self, slot::_address, empty);
    storeSlot(self, slot::_broadcast, empty);
    storeSlot(self, slot::_prefixLength, atomOf(env, int32_t{-1}));
    storeSlot(self, slot::_ipVersion, nameOf(env, "IPv4")->toAtom());
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_PROPERTY(InterfaceAddress, ::tolvane::ScriptObject, ::tolvane::String*, address, _address)
ZINTH_EVENT_SLOT_PROPERTY(InterfaceAddress, ::tolvane::ScriptObject, ::tolvane::String*, broadcast, _broadcast)
ZINTH_EVENT_SLOT_PROPERTY(InterfaceAddress, ::tolvane::ScriptObject, int32_t, prefixLength, _prefixLength)
ZINTH_EVENT_SLOT_PROPERTY(InterfaceAddress, ::tolvane::ScriptObject, ::tolvane::String*, ipVersion, _ipVersion)

}  // namespace tolvane::aot::api
