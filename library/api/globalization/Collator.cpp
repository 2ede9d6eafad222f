// Collator, compiled side: the constructor runs Object's and then the native
// ctor with its arguments unchanged (the mode defaults to "sorting").
#include "library/api/events/EventPattern.h"

#include "api/globalization/GlobalizationClasses.h"

namespace tolvane::aot::api {

Atom Collator::iinit(::tolvane::CollatorObject* self, ::tolvane::String* requestedLocaleIDName,
                     ::tolvane::String* initialMode, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(requestedLocaleIDName, initialMode);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
