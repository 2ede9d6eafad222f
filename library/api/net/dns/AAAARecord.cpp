// The compiled members of AAAARecord: a DNS record of one IPv6 address, a plain
// value content may fill (the address starts empty).
#include "library/api/net/dns/RecordConstructor.h"

namespace tolvane::aot::api {

Atom AAAARecord::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runRecordConstructor(self, env, {slot::_address});
}

ZINTH_EVENT_SLOT_PROPERTY(AAAARecord, ::tolvane::ScriptObject, ::tolvane::String*, address, _address)

}  // namespace tolvane::aot::api
