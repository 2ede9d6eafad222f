// LoaderContext, compiled side: the constructor stores its three arguments,
// starts the later fields at null and "onDemand", and allows code import
// everywhere but in the application sandbox; allowLoadBytesCodeExecution is
// a second name of allowCodeImport.
#include "library/api/events/EventPattern.h"

#include "api/display/RunningContext.h"
#include "api/system/ApplicationDomainObject.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"

namespace tolvane::aot::api {

Atom LoaderContext::iinit(::tolvane::ScriptObject* self, bool checkPolicyFile,
                          ::tolvane::ApplicationDomainObject* applicationDomain,
                          ::tolvane::SecurityDomainObject* securityDomain, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    storeSlot(self, slot::checkPolicyFile, atomOf(env, checkPolicyFile));
    storeSlot(self, slot::applicationDomain, referenceAtom(applicationDomain));
    storeSlot(self, slot::securityDomain, referenceAtom(securityDomain));
    storeSlot(self, slot::requestedContentParent, kNullObjectAtom);
    storeSlot(self, slot::parameters, kNullObjectAtom);
    storeSlot(self, slot::imageDecodingPolicy, coreOf(env)->internConstantCString("onDemand")->toAtom());
    // The sandbox type script would read as Security.sandboxType: the one of
    // the code that constructs the context.
    ::SecurityContext* running = ::tolvane::runningSecurityContext(coreOf(env));
    const bool application = running && running->sandboxType() == kSandboxApplication;
    storeSlot(self, slot::allowCodeImport, atomOf(env, !application));
    return kUndefinedAtom;
}

bool LoaderContext::get_allowLoadBytesCodeExecution(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return booleanSlot(env, self, slot::allowCodeImport);
}

void LoaderContext::set_allowLoadBytesCodeExecution(::tolvane::ScriptObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::allowCodeImport, atomOf(env, value));
}

}  // namespace tolvane::aot::api
