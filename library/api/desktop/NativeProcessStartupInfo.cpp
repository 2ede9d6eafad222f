// The compiled members of NativeProcessStartupInfo: three private fields
// behind their accessors. The executable must be a file a task handler
// serves (3214) and the working directory an existing folder (3215); null
// clears either, and the arguments are kept as given.
#include "library/api/events/EventPattern.h"

#include "api/desktop/NativeProcessObject.h"
#include "api/filesystem/FileObject.h"

namespace tolvane::aot::api {

Atom NativeProcessStartupInfo::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

ZINTH_EVENT_SLOT_GETTER(NativeProcessStartupInfo, ScriptObject, ::tolvane::FileObject*, executable, _executable)
ZINTH_EVENT_SLOT_GETTER(NativeProcessStartupInfo, ScriptObject, ::tolvane::FileObject*, workingDirectory,
                        _workingDirectory)
ZINTH_EVENT_SLOT_PROPERTY(NativeProcessStartupInfo, ScriptObject, ScriptObject*, arguments, _args)

void NativeProcessStartupInfo::set_executable(ScriptObject* self, ::tolvane::FileObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (value) {
        auto* processClass = static_cast<::tolvane::NativeProcessClass*>(
            PlayerToplevel::of(env->toplevel())->resolveClassById(NativeProcess::kClassIndex));
        if (!processClass->isValidExecutable(value))
            ::tolvane::throwNativeProcessError(env->toplevel(), ::tolvane::NativeProcessObject::kInvalidExecutableError);
    }
    storeSlot(self, slot::_executable, slotAtomOf(env, value));
}

void NativeProcessStartupInfo::set_workingDirectory(ScriptObject* self, ::tolvane::FileObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (value && (!value->_exists() || !value->_isDirectory()))
        ::tolvane::throwNativeProcessError(env->toplevel(), ::tolvane::NativeProcessObject::kInvalidDirectoryError);
    storeSlot(self, slot::_workingDirectory, slotAtomOf(env, value));
}

Atom NativeProcessStartupInfo::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
