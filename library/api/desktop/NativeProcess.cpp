// The compiled members of NativeProcess and its two pipe classes: the
// process's start checks it is not running (3213), that a task handler
// serves the startup info's executable (3214) and that a working directory,
// when one is given, is an existing folder (3215), then hands the
// executable's native path, the arguments and the folder's native path to
// the native start. The startup info's fields are read from its slots.
#include "library/api/events/EventPattern.h"

#include "api/desktop/NativeProcessObject.h"
#include "api/filesystem/FileObject.h"

namespace tolvane::aot::api {

namespace {

::tolvane::FileObject* fileSlot(ScriptObject* info, uint32_t slot)
{
    const Atom value = slotValue(info, slot);
    if (atomIsNull(value) || isUndefinedAtom(value))
        return nullptr;
    return dynamic_cast<::tolvane::FileObject*>(atomToObject(value));
}

}  // namespace

Atom NativeProcess::iinit(::tolvane::NativeProcessObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

void NativeProcess::start(::tolvane::NativeProcessObject* self, ScriptObject* info, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (self->get_running())
        ::tolvane::throwNativeProcessError(env->toplevel(), ::tolvane::NativeProcessObject::kAlreadyRunningError);
    if (!info)
        env->toplevel()->throwTypeErrorWithName(2007, "info");
    ::tolvane::FileObject* executable = fileSlot(info, NativeProcessStartupInfo::slot::_executable);
    auto* processClass = static_cast<::tolvane::NativeProcessClass*>(
        PlayerToplevel::of(env->toplevel())->resolveClassById(NativeProcess::kClassIndex));
    if (!executable || !processClass->isValidExecutable(executable))
        ::tolvane::throwNativeProcessError(env->toplevel(), ::tolvane::NativeProcessObject::kInvalidExecutableError);
    ::tolvane::FileObject* directory = fileSlot(info, NativeProcessStartupInfo::slot::_workingDirectory);
    if (directory && (!directory->_exists() || !directory->_isDirectory()))
        ::tolvane::throwNativeProcessError(env->toplevel(), ::tolvane::NativeProcessObject::kInvalidDirectoryError);
    const Atom arguments = slotValue(info, NativeProcessStartupInfo::slot::_args);
    AvmCore* core = coreOf(env);
    String* executablePath = core->newStringFromUtf8CString(executable->nativePath().c_str());
    String* directoryPath = directory ? core->newStringFromUtf8CString(directory->nativePath().c_str()) : nullptr;
    self->internalStart(executablePath,
                        atomIsNull(arguments) || isUndefinedAtom(arguments) ? nullptr : atomToObject(arguments),
                        directoryPath);
}

Atom NativeProcess::cinit(::tolvane::NativeProcessClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

bool NativeProcess::get_isSupported(::tolvane::NativeProcessClass*, MethodEnv*)
{
    return true;
}

Atom InboundPipe::iinit(::tolvane::InboundPipeObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom InboundPipe::cinit(::tolvane::InboundPipeClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom OutboundPipe::iinit(::tolvane::OutboundPipeObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

Atom OutboundPipe::cinit(::tolvane::OutboundPipeClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
