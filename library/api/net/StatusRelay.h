// What the stream and group front ends share: the status relay of their
// "createStream" responder and of the group layer (a NetStatusEvent of type
// "status", not "netStatus", dispatched through the object's own
// dispatchEvent), and the conversions of a bridge command's result to the
// member's declared type.
#pragma once

#include "library/api/events/EventPattern.h"

#include "api/net/AvmBridgeObject.h"

#include <initializer_list>

namespace tolvane::aot::api {

// undefined becomes null; the event neither bubbles nor can be cancelled.
void dispatchStatusRelay(MethodEnv* env, ::tolvane::EventDispatcherObject* self, Atom info);

// The command with the arguments, as the bridge's invoke runs it.
inline Atom runCommand(::tolvane::AvmBridgeObject* self, uint32_t command, std::initializer_list<Atom> args = {})
{
    return self->invoke(command, args.begin(), static_cast<uint32_t>(args.size()));
}
// String: null for null or undefined, else the value's text.
inline String* resultAsText(MethodEnv* env, Atom result)
{
    return result == kUndefinedAtom || atomIsNull(result) ? nullptr : stringOf(env, result);
}
// Number: undefined gives NaN.
inline double resultAsNumber(MethodEnv* env, Atom result)
{
    return numberOf(env, result);
}
// uint through the int conversion: undefined gives 0.
inline uint32_t resultAsUint(MethodEnv* env, Atom result)
{
    return static_cast<uint32_t>(intOf(env, result));
}
// Boolean: the truth value, undefined gives false.
inline bool resultAsBoolean(MethodEnv* env, Atom result)
{
    return booleanOf(env, result);
}

}  // namespace tolvane::aot::api
