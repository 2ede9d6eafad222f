// The compiled side of Proxy: the constructor runs Object's, and each of the
// nine interceptors' default bodies raises IllegalOperationError with its own
// id, so that an instance whose class does not override one says which.
#include "library/api/events/EventPattern.h"

#include "api/utils/ProxyObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

namespace {

// The ids of the default bodies, in the order of the interceptor table.
enum ProxyDefaultError : int32_t {
    kGetPropertyNotImplemented = 2088,
    kSetPropertyNotImplemented = 2089,
    kCallPropertyNotImplemented = 2090,
    kHasPropertyNotImplemented = 2091,
    kDeletePropertyNotImplemented = 2092,
    kGetDescendantsNotImplemented = 2093,
    kNextNameIndexNotImplemented = 2105,
    kNextNameNotImplemented = 2106,
    kNextValueNotImplemented = 2107,
};

[[noreturn]] void refuse(ScriptObject* self, int32_t id, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ErrorClass::throwError(top->resolveClassById(static_cast<int32_t>(IllegalOperationError::kClassIndex)), id);
}

}  // namespace

Atom Proxy::iinit(::tolvane::ProxyObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

Atom Proxy::getProperty(::tolvane::ProxyObject* self, Atom, MethodEnv* env)
{
    refuse(self, kGetPropertyNotImplemented, env);
}

void Proxy::setProperty(::tolvane::ProxyObject* self, Atom, Atom, MethodEnv* env)
{
    refuse(self, kSetPropertyNotImplemented, env);
}

Atom Proxy::callProperty(::tolvane::ProxyObject* self, Atom, const Atom*, uint32_t, ArrayObject*, MethodEnv* env)
{
    refuse(self, kCallPropertyNotImplemented, env);
}

bool Proxy::hasProperty(::tolvane::ProxyObject* self, Atom, MethodEnv* env)
{
    refuse(self, kHasPropertyNotImplemented, env);
}

bool Proxy::deleteProperty(::tolvane::ProxyObject* self, Atom, MethodEnv* env)
{
    refuse(self, kDeletePropertyNotImplemented, env);
}

Atom Proxy::getDescendants(::tolvane::ProxyObject* self, Atom, MethodEnv* env)
{
    refuse(self, kGetDescendantsNotImplemented, env);
}

int32_t Proxy::nextNameIndex(::tolvane::ProxyObject* self, int32_t, MethodEnv* env)
{
    refuse(self, kNextNameIndexNotImplemented, env);
}

String* Proxy::nextName(::tolvane::ProxyObject* self, int32_t, MethodEnv* env)
{
    refuse(self, kNextNameNotImplemented, env);
}

Atom Proxy::nextValue(::tolvane::ProxyObject* self, int32_t, MethodEnv* env)
{
    refuse(self, kNextValueNotImplemented, env);
}

}  // namespace tolvane::aot::api
