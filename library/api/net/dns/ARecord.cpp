// The compiled members of ARecord: a DNS record of one IPv4 address, a plain
// value content may fill (the address starts empty).
#include "library/api/net/dns/RecordConstructor.h"

namespace tolvane::aot::api {

Atom ARecord::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runRecordConstructor(self, env, {slot::_address});
}

ZINTH_EVENT_SLOT_PROPERTY(ARecord, ::tolvane::ScriptObject, ::tolvane::String*, address, _address)

}  // namespace tolvane::aot::api
