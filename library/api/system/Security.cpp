// The compiled side of Security and SecurityDomain: constructors that only
// run Object's (Security's class object refuses new first; SecurityDomain's
// native object guards its own construction) and the sandbox bridge's proxy
// functions.
#include "library/api/events/EventPattern.h"
#include "library/api/system/SecurityClasses.h"

namespace tolvane::aot::api {

Atom Security::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

::tolvane::FunctionObject* Security::createSandboxBridgeProxyFunction(::tolvane::SecurityClass* self,
                                                                      ::tolvane::FunctionObject* closure,
                                                                      Atom receiver, Atom inputSide,
                                                                      Atom outputSide, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A null function is accepted here and refused when the proxy is called.
    return BridgeProxyFunction::make(self, closure ? closure->toAtom() : kNullObjectAtom, receiver, inputSide,
                                     outputSide);
}

Atom SecurityDomain::iinit(::tolvane::SecurityDomainObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

}  // namespace tolvane::aot::api
