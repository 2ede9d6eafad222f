// The compiled methods of Namespace: its constructor, its AS3 methods and
// the functions of Namespace.prototype (the class initialiser is generated).
#include "library/core/CoreBodies.h"

namespace tolvane::aot::builtin {

namespace {

// The prototype functions valueOf and toString: "" for the prototype
// itself, else the uri of this as a Namespace (TypeError 1034 for other
// types, 1009 for null and undefined).
::tolvane::String* prototypeUri(Atom self, uint32_t emptyString, MethodEnv* env)
{
    ClassClosure* cls = env->toplevel()->namespaceClass;
    if (!cls)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    if (core->strictEquals(self, cls->get_prototype()) == kTrueAtom)
        return lazyString(env, &kAbcInfo, emptyString);
    auto* ns = static_cast<::tolvane::Namespace*>(aotCoerceToCachedType2(env, self));
    if (!ns)
        throwNullReceiverError(env->toplevel());
    return ns->get_uri();
}

}  // namespace

Atom Namespace::iinit(::tolvane::Namespace* self, Atom, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

::tolvane::String* Namespace::valueOf(::tolvane::Namespace* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self->get_uri();
}

::tolvane::String* Namespace::toString(::tolvane::Namespace* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self->get_uri();
}

::tolvane::String* Namespace::prototype::valueOf(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return prototypeUri(self, lazy::prototype_valueOf_0, env);
}

::tolvane::String* Namespace::prototype::toString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return prototypeUri(self, lazy::prototype_toString_0, env);
}

}  // namespace tolvane::aot::builtin
