// The compiled members of MXRecord: a DNS mail-exchange record, a plain value
// content may fill (the exchange starts empty, the preference 0).
#include "library/api/net/dns/RecordConstructor.h"

namespace tolvane::aot::api {

Atom MXRecord::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runRecordConstructor(self, env, {slot::_exchange});
}

ZINTH_EVENT_SLOT_PROPERTY(MXRecord, ::tolvane::ScriptObject, ::tolvane::String*, exchange, _exchange)
ZINTH_EVENT_SLOT_PROPERTY(MXRecord, ::tolvane::ScriptObject, int32_t, preference, _preference)

}  // namespace tolvane::aot::api
