// The compiled methods of HTMLUncaughtScriptExceptionEvent: a script of
// embedded HTML content threw a value nothing caught. The value's stack trace
// is kept as the array to copy and copied on the first read, so later changes
// to the source are not seen; a trace set through the setter is kept as given.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <array>

namespace tolvane::aot::api {

namespace {

// The value as an Array: null and undefined give null, an Array itself, any
// other value raises TypeError 1034.
ArrayObject* uncaughtTraceAsArray(MethodEnv* env, Atom value)
{
    Toplevel* toplevel = env->toplevel();
    Traits* arrayTraits = toplevel->arrayClass->ivtable()->traits;
    const Atom coerced = toplevel->coerce(value, arrayTraits);
    return isNonNullObject(coerced) ? static_cast<ArrayObject*>(atomToObject(coerced)) : nullptr;
}

}  // namespace

Atom HTMLUncaughtScriptExceptionEvent::iinit(::tolvane::EventObject* self, Atom exceptionValue, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, nameOf(env, "uncaughtScriptException"), false, true);
    storeSlot(self, slot::exceptionValue, exceptionValue);
    // The in test raises 1009 or 1010 for a null or undefined value.
    String* traceName = nameOf(env, "stackTrace");
    if (booleanOf(env, env->toplevel()->inOperator(traceName->toAtom(), exceptionValue))) {
        ArrayObject* source = uncaughtTraceAsArray(env, getProperty(env, exceptionValue, traceName));
        storeSlot(self, slot::m_stackTraceToCopy, referenceAtom(source));
        storeSlot(self, slot::m_stackTrace, kNullObjectAtom);
    } else {
        setProperty(env, self->toAtom(), traceName, kNullObjectAtom);
    }
    return kUndefinedAtom;
}

::tolvane::EventObject* HTMLUncaughtScriptExceptionEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A new event from the thrown value alone: its trace is taken from the
    // value again.
    ClassClosure* cls = PlayerToplevel::of(env->toplevel())->getApiClass(kHTMLUncaughtScriptExceptionEventClassId);
    if (!cls)
        throwNullReceiverError(env->toplevel());
    std::array<Atom, 2> argv{cls->toAtom(), slotValue(self, slot::exceptionValue)};
    const Atom made = cls->construct(1, argv.data());
    return isNonNullObject(made) ? dynamic_cast<EventObject*>(atomToObject(made)) : nullptr;
}

::tolvane::ArrayObject* HTMLUncaughtScriptExceptionEvent::get_stackTrace(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (ArrayObject* source = objectSlot<ArrayObject>(self, slot::m_stackTraceToCopy)) {
        ArrayObject* copy = static_cast<ArrayClass*>(static_cast<ClassClosure*>(env->toplevel()->arrayClass))->newArray();
        storeSlot(self, slot::m_stackTrace, copy->toAtom());
        // A for-each enumeration of the source, each value pushed in turn.
        for (int32_t index = source->nextNameIndex(0); index != 0; index = source->nextNameIndex(index)) {
            const Atom value = source->nextValue(index);
            copy->push(&value, 1);
        }
        // The source stays in its slot (and so reachable) until the copy is
        // made; from now on the copy is the trace.
        storeSlot(self, slot::m_stackTraceToCopy, kNullObjectAtom);
    }
    return objectSlot<ArrayObject>(self, slot::m_stackTrace);
}

void HTMLUncaughtScriptExceptionEvent::set_stackTrace(::tolvane::EventObject* self, ::tolvane::ArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::m_stackTrace, referenceAtom(value));
    storeSlot(self, slot::m_stackTraceToCopy, kNullObjectAtom);
}

}  // namespace tolvane::aot::api
