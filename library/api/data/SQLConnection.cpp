// The compiled constructor of SQLConnection: the dispatcher's constructor with
// no target. The connection's other compiled members (argument and state
// checks, transaction and savepoint texts) are not built yet and raise.
#include "library/api/events/EventPattern.h"

#include "storage/sql/SQLConnectionObject.h"

namespace tolvane::aot::api {

Atom SQLConnection::iinit(::tolvane::SQLConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
