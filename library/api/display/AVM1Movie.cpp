// The compiled members of AVM1Movie: the constructor (a callback table, the
// display-object constructor, the bound callback entry handed to the native
// side), call and addCallback, which need interoperation (2014 without it),
// and _callAS3, the entry the other side calls a registered callback through.
#include "library/api/events/EventPattern.h"

#include "api/display/AVM1MovieObject.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

namespace {

constexpr int32_t kAvm1IllegalOperationClassId = 0;
constexpr int32_t kFeatureNotAvailable = 2014;
constexpr int32_t kCallbackNotRegistered = 2133;
constexpr uint32_t kAmf0Encoding = 0;

// IllegalOperationError 2014 unless the other side can be reached.
void requireInterop(::tolvane::AVM1MovieObject* self, MethodEnv* env)
{
    if (self->get__interopAvailable())
        return;
    ErrorClass::throwError(PlayerToplevel::of(env->toplevel())->resolveClassById(kAvm1IllegalOperationClassId),
                           kFeatureNotAvailable);
}

}  // namespace

Atom AVM1Movie::iinit(::tolvane::AVM1MovieObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The callback table, set before the base constructor runs.
    ClassClosure* objectClass = env->toplevel()->objectClass;
    Atom argv[] = {objectClass->toAtom()};
    storeSlot(self, slot::callbackTable, objectClass->construct(0, argv));
    // Then the display object itself.
    DisplayObject::iinit(self, apiDirectEnv(DisplayObject::kIinit));
    // The bound _callAS3 through which the classic side calls in.
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    MethodEnv* entry = env->abcEnv()->getMethod(method::_callAS3);
    if (closures && entry)
        self->_setCallAS3(closures->createBound(entry, self->toAtom()));
    return kUndefinedAtom;
}

Atom AVM1Movie::call(::tolvane::AVM1MovieObject* self, ::tolvane::String* functionName, const Atom* restAtoms,
                     uint32_t restCount, ::tolvane::ArrayObject* restArray, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)restAtoms;
    (void)restCount;
    // Calls need the classic side's interop; without it the call is refused.
    requireInterop(self, env);
    // The arguments travel as AMF0 in a byte array.
    PlayerToplevel* toplevel = PlayerToplevel::of(env->toplevel());
    auto* bytes = static_cast<ByteArrayObject*>(toplevel->constructWithSignature(toplevel->byteArrayClass(), ""));
    bytes->set_objectEncoding(kAmf0Encoding);
    bytes->writeObject(restArray ? restArray->toAtom() : kNullObjectAtom);
    // The classic side runs the function and writes its result in place.
    self->_callAS2(functionName, bytes);
    // An empty array means no result: null.
    if (bytes->get_length() == 0)
        return kNullObjectAtom;
    return bytes->readObject();
}

void AVM1Movie::addCallback(::tolvane::AVM1MovieObject* self, ::tolvane::String* functionName,
                            ::tolvane::FunctionObject* closure, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    requireInterop(self, env);
    setProperty(env, slotValue(self, slot::callbackTable), functionName ? functionName : nameOf(env, "null"),
                closure ? closure->toAtom() : kNullObjectAtom);
}

void AVM1Movie::_callAS3(::tolvane::AVM1MovieObject* self, ::tolvane::String* functionName,
                         ::tolvane::ByteArrayObject* data, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Toplevel* toplevel = env->toplevel();
    String* name = functionName ? functionName : nameOf(env, "null");
    // The callback registered under the name, as a function.
    const Atom entry =
        toplevel->coerce(getProperty(env, slotValue(self, slot::callbackTable), name), toplevel->functionClass->ivtable()->traits);
    // None registered raises an error; a null array, the null-receiver error.
    if (entry == kNullObjectAtom || entry == kUndefinedAtom)
        ErrorClass::throwError(toplevel->errorClass(), kCallbackNotRegistered, name);
    if (!data)
        throwNullReceiverError(toplevel);
    // The arguments read back as an array, and the function applied to them.
    const Atom arguments = toplevel->coerce(data->readObject(), toplevel->arrayClass->ivtable()->traits);
    const Atom result = static_cast<FunctionObject*>(atomToObject(entry))->apply(kNullObjectAtom, arguments);
    // The array carries the result back in place of the arguments.
    data->set_position(0);
    data->set_length(0);
    data->writeObject(result);
}

Atom AVM1Movie::cinit(::tolvane::AVM1MovieClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
