// The compiled side of Updater: self-update is not supported here, so the
// class says so and update refuses whatever it is given.
#include "library/api/events/EventPattern.h"

#include "api/filesystem/FileObject.h"

namespace tolvane::aot::api {

Atom Updater::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom Updater::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

bool Updater::get_isSupported(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void Updater::update(::tolvane::ScriptObject* self, ::tolvane::FileObject*, ::tolvane::String*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A new IllegalOperationError with the message and the id 0, thrown as
    // script's throw would.
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ClassClosure* errors = top->resolveClassById(static_cast<int32_t>(IllegalOperationError::kClassIndex));
    const Atom error = construct(env, errors->toAtom(),
                                 coreOf(env)->newStringFromUtf8CString("This method is not supported in this profile."),
                                 0);
    coreOf(env)->throwAtom(error);
}

}  // namespace tolvane::aot::api
