// The compiled side of drag and drop: there is no native drag here, so
// NativeDragManager answers with fixed values and never starts a drag, and
// NativeDragOptions is plain data with its printed form.
#include "library/api/events/EventPattern.h"

#include "vm/values/errors/ErrorClass.h"

#include <string>

namespace tolvane::aot::api {

namespace {

constexpr int32_t kClassCannotBeInstantiated = 2012;

const char* flag(ScriptObject* self, uint32_t slot)
{
    return self->getSlotAtom(slot - 1) == kTrueAtom ? "true" : "false";
}

}  // namespace

Atom NativeDragManager::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    ErrorClass::throwError(env->toplevel()->argumentErrorClass(), kClassCannotBeInstantiated,
                           nameOf(env, "NativeDragManager"));
}

String* NativeDragManager::get_dropAction(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nameOf(env, "none");
}

void NativeDragManager::set_dropAction(ClassClosure* self, String*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void NativeDragManager::acceptDragDrop(ClassClosure* self, ::tolvane::InteractiveObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool NativeDragManager::get_isDragging(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

::tolvane::InteractiveObject* NativeDragManager::get_dragInitiator(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void NativeDragManager::doDrag(ClassClosure* self, ::tolvane::InteractiveObject*, ::tolvane::ClipboardObject*,
                               ::tolvane::BitmapDataObject*, ::tolvane::PointObject*, ScriptObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool NativeDragManager::get_isSupported(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

Atom NativeDragOptions::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    for (const uint32_t slot : {slot::allowCopy, slot::allowMove, slot::allowLink})
        self->storeSlotFromAtom(slot - 1, kTrueAtom);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

String* NativeDragOptions::toString(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const std::string text = std::string("[NativeDragOptions allowCopy=") + flag(self, slot::allowCopy) +
                             ",allowMove=" + flag(self, slot::allowMove) + ",allowLink=" +
                             flag(self, slot::allowLink) + "]";
    return coreOf(env)->newStringFromUtf8CString(text.c_str());
}

}  // namespace tolvane::aot::api
