// What the compiled text-engine bodies share: the refusal of a direct
// instance of an abstract base class, and construction of an API class by
// id from plain values.
#pragma once

#include "library/api/events/EventPattern.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"

namespace tolvane::aot::api {

// ArgumentError 2012 naming the class when self is an instance of the class
// of the id itself (not of a subclass).
inline void refuseBaseInstance(MethodEnv* env, ScriptObject* self, int32_t classId, const char* className)
{
    constexpr int32_t kCannotInstantiate = 2012;
    PlayerToplevel* toplevel = PlayerToplevel::of(env->toplevel());
    ClassClosure* base = toplevel->resolveClassById(classId);
    if (base && self->traits() == base->vtable->traits->itraits())
        toplevel->throwArgumentErrorArgs1(kCannotInstantiate, coreOf(env)->newStringFromUtf8CString(className));
}

template <class Native>
Native* constructById(MethodEnv* env, int32_t classId, const char* signature, ...)
{
    PlayerToplevel* toplevel = PlayerToplevel::of(env->toplevel());
    va_list args;
    va_start(args, signature);
    ScriptObject* made = toplevel->constructWithSignatureV(toplevel->resolveClassById(classId), signature, args);
    va_end(args);
    return static_cast<Native*>(made);
}

}  // namespace tolvane::aot::api
