// The compiled members of PTRRecord: a DNS pointer record, a plain value
// content may fill (the domain name it points to starts empty).
#include "library/api/net/dns/RecordConstructor.h"

namespace tolvane::aot::api {

Atom PTRRecord::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runRecordConstructor(self, env, {slot::_ptrdName});
}

ZINTH_EVENT_SLOT_PROPERTY(PTRRecord, ::tolvane::ScriptObject, ::tolvane::String*, ptrdName, _ptrdName)

}  // namespace tolvane::aot::api
