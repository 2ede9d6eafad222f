// The compiled methods of the automation classes: the action records are
// plain value classes over their slots; the generator hands a single action
// on as a one-element list to its native, which drops it on this platform.
#include "library/api/automation/AutomationClasses.h"
#include "library/api/events/EventPattern.h"

#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayObject.h"

#include <array>

namespace tolvane::aot::api {

namespace {

// AutomationAction's constructor, then its type setter with the given type:
// the first steps of each subclass's constructor.
void runActionConstructor(ScriptObject* self, String* type)
{
    // The base constructor has to come first: it sets the type to the empty string, which would
    // wipe out a type stored earlier.
    AutomationAction::iinit(self, apiDirectEnv(AutomationAction::kIinit));
    // Both calls name AutomationAction's own method and pass that method's environment, so a type
    // setter overridden in a subclass is not run during construction.
    AutomationAction::set_type(self, type, apiDirectEnv(AutomationAction::method::set_type));
}

}  // namespace

// ---- AutomationAction

Atom AutomationAction::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The type starts empty, before Object's constructor (which does nothing).
    storeSlot(self, slot::_type, nameOf(env, "")->toAtom());
    // The type slot holds an empty string at this point, so get_type on a bare AutomationAction
    // gives "" and not null.
    return kUndefinedAtom;
}

::tolvane::String* AutomationAction::get_type(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_type);
}

void AutomationAction::set_type(::tolvane::ScriptObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The value may be null: referenceAtom turns a null pointer into an atom as well, and get_type
    // reads the slot back as a String.
    storeSlot(self, slot::_type, referenceAtom(value));
}

// ---- MouseAutomationAction

Atom MouseAutomationAction::iinit(::tolvane::ScriptObject* self, ::tolvane::String* type, double stageX, double stageY,
                                  int32_t delta, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The inherited part is complete before the slots of this class are filled. The receiver is
    // checked a second time inside the base methods, which open frames of their own.
    runActionConstructor(self, type);
    // The coordinates are kept as Number atoms exactly as given; no range is checked and nothing
    // is rounded.
    storeSlot(self, slot::_stageX, atomOf(env, stageX));
    storeSlot(self, slot::_stageY, atomOf(env, stageY));
    // The delta is signed, so it is stored from an int32_t and read back through intSlot; negative
    // values survive.
    storeSlot(self, slot::_delta, atomOf(env, delta));
    return kUndefinedAtom;
}

double MouseAutomationAction::get_stageX(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::_stageX);
}

void MouseAutomationAction::set_stageX(::tolvane::ScriptObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Setters write the same slot as the constructor, so a getter gives the latest value whichever
    // of them stored it.
    storeSlot(self, slot::_stageX, atomOf(env, value));
}

double MouseAutomationAction::get_stageY(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return numberSlot(env, self, slot::_stageY);
}

void MouseAutomationAction::set_stageY(::tolvane::ScriptObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_stageY, atomOf(env, value));
}

int32_t MouseAutomationAction::get_delta(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::_delta);
}

void MouseAutomationAction::set_delta(::tolvane::ScriptObject* self, int32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_delta, atomOf(env, value));
}

// ---- KeyboardAutomationAction

Atom KeyboardAutomationAction::iinit(::tolvane::ScriptObject* self, ::tolvane::String* type, uint32_t keyCode,
                                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runActionConstructor(self, type);
    // atomOfUint keeps the code unsigned. A code of 3000000000 is above the int32_t maximum of
    // 2147483647 and would turn negative if it were stored as a signed integer.
    storeSlot(self, slot::_keyCode, atomOfUint(env, keyCode));
    return kUndefinedAtom;
}

uint32_t KeyboardAutomationAction::get_keyCode(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Read as a double and then narrowed, because a double holds every uint32_t exactly. The
    // stored 3000000000 comes back unchanged, which a signed 32-bit read could not do.
    return static_cast<uint32_t>(numberSlot(env, self, slot::_keyCode));
}

void KeyboardAutomationAction::set_keyCode(::tolvane::ScriptObject* self, uint32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Must use the same unsigned conversion as the constructor, since the getter relies on the
    // slot holding a value in uint32_t range.
    storeSlot(self, slot::_keyCode, atomOfUint(env, value));
}

// ---- ActionGenerator

void ActionGenerator::generateAction(::tolvane::ActionGeneratorObject* self, ::tolvane::ScriptObject* action,
                                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Array(action): a one-element list holding the action (null included).
    ClassClosure* arrayClass = env->toplevel()->arrayClass;
    // Element 0 is the receiver of the call and element 1 the single argument. The count given to
    // call leaves out the receiver, so it is 1 although the array has two entries.
    std::array<Atom, 2> argv{arrayClass->toAtom(), referenceAtom(action)};
    const Atom list = arrayClass->call(1, argv.data());
    // The native takes an array pointer, so the atom is unwrapped here; an answer that is null or
    // no object is passed as nullptr.
    self->generateActions(isNonNullObject(list) ? static_cast<ArrayObject*>(atomToObject(list)) : nullptr);
}

}  // namespace tolvane::aot::api
