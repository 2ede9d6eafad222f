// The compiled constructor of SQLStatement: the dispatcher's constructor with
// no target. The statement's other compiled members (its text, parameters
// object and state checks around the natives) are not built yet and raise.
#include "library/api/events/EventPattern.h"

#include "storage/sql/SQLStatementObject.h"

namespace tolvane::aot::api {

Atom SQLStatement::cinit(::tolvane::SQLStatementClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom SQLStatement::iinit(::tolvane::SQLStatementObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
