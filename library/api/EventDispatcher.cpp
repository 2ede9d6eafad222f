// The compiled methods of EventDispatcher: the constructor, toString,
// dispatchEvent (which dispatches a clone of an event already dispatched),
// the class initialiser and trimHeaderValue.
#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"

namespace tolvane::aot::api {

namespace {

// Backs the event dispatcher class: construction, its text form, dispatch, and a helper that trims
// header values. Each entry point opens a CompiledFrame and rejects null input before using it,
// then leaves the real dispatching to the native object's dispatchEventFunction. Two steps go
// through a lookup by name instead of a direct native call: toString fetches its function from
// Object's prototype, and dispatchEvent calls clone on the event. Both names are built here in the
// public namespace of the current API.
Multiname publicName(MethodEnv* env, const char* name)
{
    return Multiname(coreOf(env)->publicNamespaceForCurrentApi(), nameOf(env, name));
}

}  // namespace

Atom EventDispatcher::iinit(::tolvane::EventDispatcherObject* self, ::tolvane::ScriptObject* target, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    // The target goes to the native part only after Object's constructor has run on the same
    // receiver.
    self->ctor(target);
    return kUndefinedAtom;
}

::tolvane::String* EventDispatcher::toString(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // Object.prototype.toString with this dispatcher as receiver.
    ScriptObject* prototype = env->toplevel()->objectClass->prototypePtr();
    const Multiname name = publicName(env, "toString");
    // The function is looked up at call time, so one that content has put on Object's prototype is
    // the one that runs.
    const Atom function = aotGetPropertyOfAtom(env->toplevel(), &name, prototype ? prototype->toAtom() : kNullObjectAtom);
    const Atom text = callValue(env, function, self->toAtom());
    // A null or undefined result becomes a null String here; stringOf would otherwise be asked to
    // convert it.
    if (atomIsNull(text) || isUndefinedAtom(text))
        return nullptr;
    return stringOf(env, text);
}

bool EventDispatcher::dispatchEvent(::tolvane::EventDispatcherObject* self, ::tolvane::EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self || !event)
        throwNullReceiverError(env->toplevel());
    // A target that converts to true marks an event that has been through a dispatch.
    const Atom target = getProperty(env, event->toAtom(), nameOf(env, "target"));
    if (booleanOf(env, target)) {
        // Already dispatched: a copy of it goes instead (each class's own
        // clone).
        const Multiname clone = publicName(env, "clone");
        const Atom copy = callProperty(env, &clone, event->toAtom());
        // A clone that answers null, a primitive or an object that is not an event leaves this
        // null, and null is then what dispatchEventFunction receives.
        auto* cloned = isObjectAtom(copy) && !atomIsNull(copy)
                           ? dynamic_cast<::tolvane::EventObject*>(static_cast<ScriptObject*>(atomPointer(copy)))
                           : nullptr;
        return self->dispatchEventFunction(cloned);
    }
    return self->dispatchEventFunction(event);
}

// The class has no static state to set up, so only the receiver check remains.
Atom EventDispatcher::cinit(::tolvane::EventDispatcherClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

::tolvane::String* EventDispatcher::trimHeaderValue(::tolvane::EventDispatcherClass*, ::tolvane::String* value,
                                                    MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!value)
        throwNullReceiverError(env->toplevel());
    // The kept text is the half-open range from start to end. For a tab, a space, "a b" and one
    // space (length 6), start stops at 2 and end at 5, which gives "a b".
    int32_t start = 0;
    int32_t end = value->length();
    auto blank = [&](int32_t at) {
        const uint16_t unit = value->charCodeAt(at);
        // Only space and tab count as blank; line breaks stay in the value.
        return unit == ' ' || unit == '\t';
    };
    while (start < end && blank(start))
        ++start;
    // A value of blanks alone has start equal to end by now, so this loop does not run and the
    // result is the empty string.
    while (end > start && blank(end - 1))
        --end;
    return value->substringByIndex(start, end);
}

}  // namespace tolvane::aot::api
