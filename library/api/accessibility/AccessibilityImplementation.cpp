// The compiled methods of AccessibilityImplementation: without an
// accessibility service every query answers an empty value, and the role and
// state queries raise their errors, so a subclass that does not override them
// fails when they are asked.
#include "library/api/events/EventPattern.h"
#include "library/core/BlockNames.h"

#include "vm/objects/ClassClosure.h"

namespace tolvane::aot::api {

namespace {

// Provides the default answers that a subclass of the accessibility class inherits. The methods
// check their receiver and then give a constant, reading neither their other arguments nor the
// instance's slots, so the answers do not depend on earlier calls. Role and state have no default:
// both go through this helper, which throws a plain Error by id and does not return. The
// constructor is the one member that writes to the instance.
[[noreturn]] void raisePlainError(MethodEnv* env, uint32_t id)
{
    // The Error class is passed twice, followed by the id and an empty argument list, so the
    // message gets no inserted text.
    const Atom error = env->toplevel()->errorClass()->toAtom();
    ::tolvane::aot::builtin::callThrowError(env, error, error, id, nullptr, 0);
}

}  // namespace

Atom AccessibilityImplementation::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // Both slots get a definite value here, so a later read finds false and 0 and not whatever the
    // slot held before.
    storeSlot(self, slot::stub, kFalseAtom);
    storeSlot(self, slot::errno_, atomOf(env, int32_t{0}));
    return kUndefinedAtom;
}

uint32_t AccessibilityImplementation::get_accRole(::tolvane::ScriptObject* self, uint32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // No return follows, because raisePlainError is marked [[noreturn]]; a subclass must override
    // this getter to give a role.
    raisePlainError(env, 2143);
}

::tolvane::String* AccessibilityImplementation::get_accName(::tolvane::ScriptObject* self, uint32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::String* AccessibilityImplementation::get_accValue(::tolvane::ScriptObject* self, uint32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

uint32_t AccessibilityImplementation::get_accState(::tolvane::ScriptObject* self, uint32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // As with the role, control ends here; only the error id differs.
    raisePlainError(env, 2144);
}

::tolvane::String* AccessibilityImplementation::get_accDefaultAction(::tolvane::ScriptObject* self, uint32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

// A null receiver still raises an error, although there is no action to perform.
void AccessibilityImplementation::accDoDefaultAction(::tolvane::ScriptObject* self, uint32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// The rectangle is not looked at, so a null one also gets false.
bool AccessibilityImplementation::isLabeledBy(::tolvane::ScriptObject* self, ::tolvane::RectangleObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

::tolvane::ArrayObject* AccessibilityImplementation::getChildIDArray(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

Atom AccessibilityImplementation::accLocation(::tolvane::ScriptObject* self, uint32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The declared result is an Atom, so null has to be the null object atom; the methods with
    // pointer results return nullptr.
    return kNullObjectAtom;
}

::tolvane::ArrayObject* AccessibilityImplementation::get_accSelection(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

uint32_t AccessibilityImplementation::get_accFocus(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The result is an unsigned number and cannot be null, so 0 is the empty answer.
    return 0;
}

// Accepts any selection request and changes nothing once the receiver check has passed.
void AccessibilityImplementation::accSelect(::tolvane::ScriptObject* self, uint32_t, uint32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

}  // namespace tolvane::aot::api
