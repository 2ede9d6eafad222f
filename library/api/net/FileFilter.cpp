// The compiled side of FileFilter: the constructor stores its three texts
// through the (overridable) setters, as script assignments would.
#include "library/api/events/EventPattern.h"

#include "api/net/FileFilterObject.h"

namespace tolvane::aot::api {

Atom FileFilter::iinit(::tolvane::FileFilterObject* self, ::tolvane::String* description,
                       ::tolvane::String* extension, ::tolvane::String* macType, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    const auto stringAtom = [](::tolvane::String* s) { return s ? s->toAtom() : kNullObjectAtom; };
    setProperty(env, self->toAtom(), nameOf(env, "description"), stringAtom(description));
    setProperty(env, self->toAtom(), nameOf(env, "extension"), stringAtom(extension));
    setProperty(env, self->toAtom(), nameOf(env, "macType"), stringAtom(macType));
    return kUndefinedAtom;
}

Atom FileFilter::cinit(::tolvane::FileFilterClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
