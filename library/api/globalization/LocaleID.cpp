// LocaleID, compiled side: the constructor runs Object's and then the native
// ctor with the name unchanged.
#include "library/api/events/EventPattern.h"

#include "api/globalization/GlobalizationClasses.h"

namespace tolvane::aot::api {

Atom LocaleID::iinit(::tolvane::LocaleIDObject* self, ::tolvane::String* name, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(name);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
