// The compiled members of NetworkInfo. The device's interfaces are not
// reported to content here: the class says so, has no shared instance, finds
// no interfaces and cannot be constructed (its dispatcher part is set up
// first, then the constructor refuses).
#include "library/api/net/FixedAnswers.h"

#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

namespace {
constexpr int32_t kNetworkInfoNotInstantiable = 2012;
}

Atom NetworkInfo::iinit(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    ErrorClass::throwError(env->toplevel()->argumentErrorClass(), kNetworkInfoNotInstantiable, nameOf(env, "NetworkInfo"));
}

bool NetworkInfo::get_isSupported(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

::tolvane::EventDispatcherObject* NetworkInfo::get_networkInfo(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed<::tolvane::ClassClosure, ::tolvane::EventDispatcherObject*>(self, env, nullptr);
}

::tolvane::ScriptObject* NetworkInfo::findInterfaces(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed<::tolvane::EventDispatcherObject, ::tolvane::ScriptObject*>(self, env, nullptr);
}

}  // namespace tolvane::aot::api
