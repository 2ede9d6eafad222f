// The compiled methods of NativeDragEvent: MouseEvent's constructor with the
// position and related object, buttonDown from the type, the three public
// variables and the four modifiers through their setters; clone (which
// recomputes buttonDown from the type) and toString.
#include "library/api/events/EventPattern.h"
#include "library/api/events/MouseEventClass.h"

#include "api/display/InteractiveObject.h"

#include <iterator>

namespace tolvane::aot::api {

namespace {

// The modifiers the constructor sets by name, in this order.
constexpr const char* kDragModifierNames[] = {"controlKey", "altKey", "shiftKey", "commandKey"};

// Whether type equals (==) the class constant of the name.
bool typeIsDragConstant(MethodEnv* env, ::tolvane::String* type, const char* constantName)
{
    // The constant is read from the class object at run time rather than spelled out here. If the
    // class cannot be obtained, the comparison is made with undefined, which no actual string
    // equals, so the answer for such a type is false.
    ClassClosure* cls = PlayerToplevel::of(env->toplevel())->getApiClass(kNativeDragEventClassId);
    const Atom constant = cls ? propertyOf(env, cls, constantName) : kUndefinedAtom;
    return coreOf(env)->looseEquals(referenceAtom(type), constant) == kTrueAtom;
}

}  // namespace

// Runs in two stages: MouseEvent's constructor first sets the basics, position and related object
// with neutral values for the rest, then the drag-specific values are laid over them. The base
// call has to come first, because it writes false to buttonDown and the modifiers and would wipe
// out anything set earlier.
Atom NativeDragEvent::iinit(::tolvane::MouseEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                            double localX, double localY, ::tolvane::InteractiveObject* relatedObject,
                            ::tolvane::ClipboardObject* clipboard, ::tolvane::ScriptObject* allowedActions,
                            ::tolvane::String* dropAction, bool controlKey, bool altKey, bool shiftKey,
                            bool commandKey, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    MouseEvent::iinit(self, type, bubbles, cancelable, localX, localY, relatedObject, false, false, false, false, 0,
                      false, false, 0, apiDirectEnv(MouseEvent::kIinit));
    // A drop or a completed drag means the button has been let go. For a type equal to
    // NATIVE_DRAG_DROP, released is true and buttonDown becomes false; for a type matching neither
    // constant it becomes true.
    const bool released = typeIsDragConstant(env, type, "NATIVE_DRAG_DROP") ||
                          typeIsDragConstant(env, type, "NATIVE_DRAG_COMPLETE");
    initProperty(env, self, "buttonDown", atomOf(env, !released));
    // The cast reinterprets the pointer without adjusting it, so it relies on the ScriptObject
    // part lying at the very start of a clipboard object.
    storeSlot(self, slot::clipboard, referenceAtom(reinterpret_cast<ScriptObject*>(clipboard)));
    storeSlot(self, slot::allowedActions, referenceAtom(allowedActions));
    storeSlot(self, slot::dropAction, referenceAtom(dropAction));
    // Must stay in the order of kDragModifierNames, since flag and name are matched by index.
    // ctrlKey is not among the names and keeps the false given by the base call.
    const bool flags[] = {controlKey, altKey, shiftKey, commandKey};
    for (size_t i = 0; i < std::size(flags); ++i)
        initProperty(env, self, kDragModifierNames[i], atomOf(env, flags[i]));
    return kUndefinedAtom;
}

::tolvane::EventObject* NativeDragEvent::clone(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // No buttonDown is passed, so a value set by hand after construction is not carried over to
    // the copy.
    return constructEventOfClass(
        env, kNativeDragEventClassId, readEventBasics(env, self),
        {propertyOf(env, self, "localX"), propertyOf(env, self, "localY"), propertyOf(env, self, "relatedObject"),
         slotValue(self, slot::clipboard), slotValue(self, slot::allowedActions), slotValue(self, slot::dropAction),
         propertyOf(env, self, "controlKey"), propertyOf(env, self, "altKey"), propertyOf(env, self, "shiftKey"),
         propertyOf(env, self, "commandKey")});
}

::tolvane::String* NativeDragEvent::toString(::tolvane::MouseEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "NativeDragEvent",
                                 {"type", "bubbles", "cancelable", "localX", "localY", "stageX", "stageY",
                                  "relatedObject", "clipboard", "allowedActions", "dropAction", "controlKey",
                                  "altKey", "shiftKey", "commandKey"});
}

}  // namespace tolvane::aot::api
