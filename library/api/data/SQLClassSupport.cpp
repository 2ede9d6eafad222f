// The errors, the sandbox check, the responder reader and the line-end
// rewrite of the compiled SQL classes.
#include "library/api/data/SQLClassSupport.h"

#include "api.ids.h"
#include "api/net/ResponderObject.h"
#include "library/api/system/SecurityClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "storage/sql/SQLConnectionObject.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

#include <vector>

namespace tolvane::sql_classes {

namespace {

// Holds the helpers shared by the compiled SQL classes: raising errors by id, checking the
// sandbox, reaching a Responder's callbacks, and small conversions of texts and arrays. The
// throwing helpers do not return, so callers can use them as guards without an else branch. The
// one lasting state is the reader installed on SQLConnectionObject, which serves all connections.
constexpr int32_t kApplicationSandboxOnly = 3205;

String* argumentText(MethodEnv* env, const char* argument)
{
    // No argument gives a null String, not an empty one.
    return argument ? coreOf(env)->newStringFromUtf8CString(argument) : nullptr;
}

ScriptObject* readResponder(ScriptObject* responder, bool status)
{
    // A null object and one that is not a Responder both fail the cast and give null.
    auto* callbacks = dynamic_cast<ResponderObject*>(responder);
    if (!callbacks)
        return nullptr;
    return status ? static_cast<ScriptObject*>(callbacks->status()) : static_cast<ScriptObject*>(callbacks->result());
}

}  // namespace

void throwIllegalOperation(MethodEnv* env, int32_t id, const char* argument)
{
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ErrorClass::throwError(top->resolveClassById(int32_t(aot::api::IllegalOperationError::kClassIndex)), id,
                           argumentText(env, argument));
}

void throwArgumentError(MethodEnv* env, int32_t id, const char* argument)
{
    ErrorClass::throwError(env->toplevel()->argumentErrorClass(), id, argumentText(env, argument));
}

void requireApplicationSandbox(MethodEnv* env)
{
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    auto* security = static_cast<SecurityClass*>(top->resolveClassById(int32_t(aot::api::Security::kClassIndex)));
    String* sandbox = security ? security->get_sandboxType() : nullptr;
    // A null sandbox type, also the result when the Security class cannot be resolved, compares as
    // unequal and therefore raises the error.
    if (!textEquals(sandbox, "application"))
        ErrorClass::throwError(env->toplevel()->securityErrorClass(), kApplicationSandboxOnly);
}

void installResponderReader()
{
    if (!SQLConnectionObject::responderFunctionReader())
        SQLConnectionObject::setResponderFunctionReader(readResponder);
}

String* carriageReturnsAsLineFeeds(MethodEnv* env, String* text)
{
    const int32_t length = text->length();
    int32_t at = text->indexOfCharCode('\r', 0, length);
    // Without a carriage return nothing is copied. Otherwise this index is where replacing starts.
    if (at < 0)
        return text;
    std::vector<uint16_t> units(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        units[size_t(i)] = text->charCodeAt(i);
    // Units are replaced one for one, so the length stays the same and a CR LF pair becomes two
    // line feeds: "a", CR, LF, "b" turns into "a", LF, LF, "b".
    for (; at < length; ++at) {
        if (units[size_t(at)] == '\r')
            units[size_t(at)] = '\n';
    }
    return coreOf(env)->newStringFromUtf16(units.data(), length);
}

Atom arrayOrEmpty(MethodEnv* env, ArrayObject* array)
{
    if (array)
        return array->toAtom();
    auto* arrays = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value());
    return arrays->newArray(0)->toAtom();
}

bool textEquals(const String* value, const char* text)
{
    // The null test comes first, so a null value equals no text, not even an empty one.
    return value && value->equalsLatin1(text);
}

}  // namespace tolvane::sql_classes
