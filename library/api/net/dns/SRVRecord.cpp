// The compiled members of SRVRecord: a DNS service record, a plain value
// content may fill (the target starts empty, the numbers 0; the int fields
// take any int, a port of 70000 included).
#include "library/api/net/dns/RecordConstructor.h"

namespace tolvane::aot::api {

Atom SRVRecord::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runRecordConstructor(self, env, {slot::_target});
}

ZINTH_EVENT_SLOT_PROPERTY(SRVRecord, ::tolvane::ScriptObject, int32_t, priority, _priority)
ZINTH_EVENT_SLOT_PROPERTY(SRVRecord, ::tolvane::ScriptObject, int32_t, weight, _weight)
ZINTH_EVENT_SLOT_PROPERTY(SRVRecord, ::tolvane::ScriptObject, int32_t, port, _port)
ZINTH_EVENT_SLOT_PROPERTY(SRVRecord, ::tolvane::ScriptObject, ::tolvane::String*, target, _target)

}  // namespace tolvane::aot::api
