// ApplicationDomain, compiled side: the constructor runs Object's and then
// makes the new domain natively (the class initialiser is generated).
#include "library/api/events/EventPattern.h"

#include "api/system/ApplicationDomainObject.h"

namespace tolvane::aot::api {

Atom ApplicationDomain::iinit(::tolvane::ApplicationDomainObject* self,
                              ::tolvane::ApplicationDomainObject* parentDomain, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(parentDomain);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
