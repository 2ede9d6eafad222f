// The compiled methods of SQLError, the error a database operation raises or
// reports: Error's constructor with the message and id, then the operation,
// the textual detail (never null), the numeric detail and its arguments
// (never null); read-only accessors and the printed form.
#include "api.ids.h"
#include "library/api/events/EventPattern.h"
#include "library/core/CoreBodies.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorObject.h"

namespace tolvane::aot::api {

namespace {

// A string for concatenation: null prints as "null", as everywhere in the
// language.
::tolvane::String* printable(MethodEnv* env, ::tolvane::String* text)
{
    // Keeps a null operand out of the concatenation, so a missing operation prints as 'null'
    // between its quotes.
    return text ? text : coreOf(env)->newStringFromUtf8CString("null");
}

::tolvane::String* joined(MethodEnv* env, ::tolvane::String* left, ::tolvane::String* right)
{
    return coreOf(env)->concatStringsOrNull(left, right);
}

::tolvane::String* literal(MethodEnv* env, const char* text)
{
    return coreOf(env)->newStringFromUtf8CString(text);
}

}  // namespace

// Class initialization sets no static state; only the receiver is checked.
Atom SQLError::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// Runs the base constructor first, then fills the four slots that the getters and toString read.
// Null details and null detailArgs are replaced here, while operation is stored without a
// substitute.
Atom SQLError::iinit(ErrorObject* self, ::tolvane::String* operation, ::tolvane::String* details,
                     ::tolvane::String* message, int32_t id, int32_t detailID, ArrayObject* detailArgs,
                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    namespace builtin = ::tolvane::aot::builtin;
    // Error's constructor is called directly, so it is given the environment of its own method and
    // not the one passed to this constructor.
    builtin::Error::iinit(self, atomOf(env, message), atomOf(env, id), builtin::directCallEnv(builtin::Error::kIinit));
    AvmCore* core = coreOf(env);
    // Null and zero-length details end up as the same core empty string, so the getter and
    // toString need no separate case for them.
    storeSlot(self, slot::_details, atomOf(env, details && details->length() > 0 ? details : core->kEmptyString));
    storeSlot(self, slot::_detailID, atomOf(env, detailID));
    if (!detailArgs) {
        // The array comes from the toplevel of this method's environment. A new one is made for
        // each error, so a script that changes one error's arguments does not affect another's.
        auto* arrays = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value());
        detailArgs = arrays->newArray(0);
    }
    storeSlot(self, slot::_detailArgs, detailArgs->toAtom());
    storeSlot(self, slot::_operation, atomOf(env, operation));
    return kUndefinedAtom;
}

::tolvane::String* SQLError::get_details(ErrorObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_details);
}

int32_t SQLError::get_detailID(ErrorObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return intSlot(env, self, slot::_detailID);
}

ArrayObject* SQLError::get_detailArguments(ErrorObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The slot holds an untyped atom, so it is tested before the cast; a value that is not an
    // object comes back as a null pointer.
    const Atom value = slotValue(self, slot::_detailArgs);
    return isNonNullObject(value) ? static_cast<ArrayObject*>(atomToObject(value)) : nullptr;
}

::tolvane::String* SQLError::get_operation(ErrorObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_operation);
}

::tolvane::String* SQLError::toString(ErrorObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The message belongs to the base class and is looked up by name at the time of the call,
    // unlike the other parts, which come from this class's slots. Null and undefined both become a
    // null pointer, which printable turns into the word null.
    const Atom messageValue = getProperty(env, self->toAtom(), nameOf(env, "message"));
    ::tolvane::String* message =
        atomIsNull(messageValue) || isUndefinedAtom(messageValue) ? nullptr : stringOf(env, messageValue);
    ::tolvane::String* text = literal(env, "SQLError: '");
    text = joined(env, text, printable(env, message));
    text = joined(env, text, literal(env, "', details:'"));
    text = joined(env, text, printable(env, stringSlot(self, slot::_details)));
    text = joined(env, text, literal(env, "', operation:'"));
    text = joined(env, text, printable(env, stringSlot(self, slot::_operation)));
    text = joined(env, text, literal(env, "'"));
    const int32_t detailID = intSlot(env, self, slot::_detailID);
    // A detail ID of -1 means there is none, and the last part is left out; 0 is still printed.
    // With message m, details d, operation open and ID 7 the result is SQLError: 'm', details:'d',
    // operation:'open', detailID:'7'. With -1 it ends after 'open'.
    if (detailID != -1) {
        text = joined(env, text, literal(env, ", detailID:'"));
        text = joined(env, text, coreOf(env)->internIntString(detailID));
        text = joined(env, text, literal(env, "'"));
    }
    return text;
}

}  // namespace tolvane::aot::api
