// The compiled members of ResourceRecord, the base of the DNS record classes:
// a plain value with a name (empty at first) and a time to live (0), read and
// written without a check.
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom ResourceRecord::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_name, nameOf(env, "")->toAtom());
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_PROPERTY(ResourceRecord, ::tolvane::ScriptObject, ::tolvane::String*, name, _name)
ZINTH_EVENT_SLOT_PROPERTY(ResourceRecord, ::tolvane::ScriptObject, int32_t, ttl, _ttl)

}  // namespace tolvane::aot::api
