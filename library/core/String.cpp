// The compiled methods of String: its class initialiser, the public
// fromCharCode, its constructor, its AS3 methods and the functions of
// String.prototype. The work is native: these bodies convert the receiver
// and the arguments, clamp positions and forward.
#include "library/core/CoreBodies.h"

#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringClass.h"

#include <type_traits>

namespace tolvane::aot::builtin {

namespace {

// The native form of an Array result in this block (a plain object pointer
// while Array's class object is not bound).
using ArrayResult = std::invoke_result_t<decltype(&String::match), ::tolvane::String*, Atom, MethodEnv*>;

// The closures String's class initialiser makes, one cell each.
Traits* fromCharCodeCell;
Traits* prototypeCells[17];

StringClass* stringClassOf(MethodEnv* env)
{
    return static_cast<StringClass*>(builtinClassOf(env, String::kClassIndex));
}

// The receiver of a prototype function as a String: "null", "undefined",
// numbers in decimal, objects through their own conversion.
::tolvane::String* receiverText(MethodEnv* env, Atom self)
{
    return stringOf(env, self);
}

// A String argument that arrived as null reads "null".
::tolvane::String* argumentText(MethodEnv* env, ::tolvane::String* value)
{
    return value ? value : stringOf(env, kNullObjectAtom);
}

// s + String(arg) for each argument in order.
::tolvane::String* concatenate(MethodEnv* env, ::tolvane::String* s, const Atom* args, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        s = ::tolvane::String::concat(s, stringOf(env, args[i]));
    return s;
}

// split's limit: undefined and null mean none (4294967295); anything else is
// ToInt32'd and passed on as its bits, so -1 is 4294967295 too.
uint32_t splitLimit(MethodEnv* env, Atom limit)
{
    if (atomIsNull(limit) || isUndefinedAtom(limit))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(intOf(env, limit));
}

// Error.throwError(TypeError, 1004, method): the prototype function was
// called on a value that is no String.
[[noreturn]] void throwIncompatibleReceiver(MethodEnv* env, const char* method)
{
    Toplevel* toplevel = env->toplevel();
    // Finding the classes runs their script first, which makes the
    // environment of throwError.
    auto* error = static_cast<ErrorClass*>(toplevel->errorClass());
    ClassClosure* typeError = toplevel->typeErrorClass();
    const Atom rest[] = {nameOf(env, method)->toAtom()};
    Error::throwError(error, typeError, 1004, rest, 1, nullptr, directCallEnv(Error::staticMethod::throwError));
    // throwError never returns.
    throwNullReceiverError(toplevel);
}

// The shared body of the prototype functions toString and valueOf: "" for
// String.prototype, the receiver when it is a String, else TypeError 1004.
::tolvane::String* receiverItself(MethodEnv* env, Atom self, const char* method)
{
    ClassClosure* cls = stringClassOf(env);
    if (!cls)
        throwNullReceiverError(env->toplevel());
    if (coreOf(env)->strictEquals(self, cls->get_prototype()) == kTrueAtom)
        return coreOf(env)->kEmptyString;
    if (!isStringAtom(self) || atomIsNull(self))
        throwIncompatibleReceiver(env, method);
    return stringOf(env, self);  // the String itself
}

void checkStringReceiver(MethodEnv* env, const ::tolvane::String* self)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
}

}  // namespace

// ---- The class

// The class object is the toplevel's String class, through which string
// values find their prototype and their methods.
void String::classHook(StringClass* self)
{
    self->toplevel()->stringClass = self;
}

Atom String::cinit(StringClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->storeSlotFromAtom(0, integerToAtom(1));  // length
    const Atom scopes[] = {self->toAtom()};

    // The public fromCharCode is an ordinary (enumerable) property of the
    // class object; the AS3 static of that name stays as it is.
    FunctionObject* fromCharCode = newClosure(env, &fromCharCodeCell, scopes, 1, nestedMethod::fromCharCode);
    setProperty(env, self->toAtom(), nameOf(env, "fromCharCode"), fromCharCode->toAtom());

    struct PrototypeFunction {
        uint32_t method;
        const char* names[2];  // the second, when present, shares the closure
    };
    // In this order; a shared closure is written under its locale name first.
    static constexpr PrototypeFunction functions[] = {
        {prototypeMethod::indexOf, {"indexOf"}},
        {prototypeMethod::lastIndexOf, {"lastIndexOf"}},
        {prototypeMethod::charAt, {"charAt"}},
        {prototypeMethod::charCodeAt, {"charCodeAt"}},
        {prototypeMethod::concat, {"concat"}},
        {prototypeMethod::localeCompare, {"localeCompare"}},
        {prototypeMethod::match, {"match"}},
        {prototypeMethod::replace, {"replace"}},
        {prototypeMethod::search, {"search"}},
        {prototypeMethod::slice, {"slice"}},
        {prototypeMethod::split, {"split"}},
        {prototypeMethod::substring, {"substring"}},
        {prototypeMethod::substr, {"substr"}},
        {prototypeMethod::toLocaleLowerCase, {"toLocaleLowerCase", "toLowerCase"}},
        {prototypeMethod::toLocaleUpperCase, {"toLocaleUpperCase", "toUpperCase"}},
        {prototypeMethod::toString, {"toString"}},
        {prototypeMethod::valueOf, {"valueOf"}},
    };
    static_assert(std::size(functions) == std::size(prototypeCells));
    for (size_t i = 0; i < std::size(functions); ++i) {
        const PrototypeFunction& f = functions[i];
        FunctionObject* closure = newClosure(env, &prototypeCells[i], scopes, 1, f.method);
        for (const char* name : f.names) {
            if (name)
                writePrototypeProperty(env, self->get_prototype(), name, closure->toAtom());
        }
    }
    const Atom prototype = self->get_prototype();
    Object::_dontEnumPrototype(objectClassOf(env), isUndefinedAtom(prototype) ? kNullObjectAtom : prototype,
                               directCallEnv(Object::staticMethod::_dontEnumPrototype));
    return kUndefinedAtom;
}

// fromCharCode(...codes): one code is the AS3 static's answer as it is;
// otherwise the answers for each code, concatenated in order.
::tolvane::String* String::nested::fromCharCode(Atom, const Atom* restAtoms, uint32_t restCount,
                                                        ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    StringClass* cls = stringClassOf(env);
    if (!cls)
        throwNullReceiverError(env->toplevel());
    if (restCount == 1)
        return cls->fromCharCode(restAtoms, 1);
    AvmCore* core = coreOf(env);
    Atom result = core->kEmptyString->toAtom();
    for (uint32_t i = 0; i < restCount; ++i)
        result = core->add(result, cls->fromCharCode(restAtoms + i, 1)->toAtom());
    return stringOf(env, result);
}

Atom String::iinit(::tolvane::String* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    // A new String is made by the class's construction, which converts the
    // argument; only Object's constructor runs here.
    runObjectConstructor(atomOf(env, self));
    return kUndefinedAtom;
}

// ---- AS3 methods

::tolvane::String* String::concat(::tolvane::String* self, const Atom* restAtoms, uint32_t restCount, ArrayObject*,
                                  MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return concatenate(env, self, restAtoms, restCount);
}

ArrayResult String::match(::tolvane::String* self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return stringClassOf(env)->_match(self, p);
}

::tolvane::String* String::replace(::tolvane::String* self, Atom p, Atom repl, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return stringClassOf(env)->_replace(self, p, repl);
}

int32_t String::search(::tolvane::String* self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return stringClassOf(env)->_search(self, p);
}

ArrayResult String::split(::tolvane::String* self, Atom delim, Atom limit, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return stringClassOf(env)->_split(self, delim, splitLimit(env, limit));
}

::tolvane::String* String::toLocaleLowerCase(::tolvane::String* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return self->toLowerCase();
}

::tolvane::String* String::toLocaleUpperCase(::tolvane::String* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return self->toUpperCase();
}

::tolvane::String* String::toString(::tolvane::String* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return self;
}

::tolvane::String* String::valueOf(::tolvane::String* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkStringReceiver(env, self);
    return self;
}

// ---- String.prototype

int32_t String::prototype::indexOf(Atom self, ::tolvane::String* s, double i, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The Number start is clamped by the native as the table of the AS3
    // method says (NaN from 0).
    return receiverText(env, self)->indexOf(argumentText(env, s), i);
}

int32_t String::prototype::lastIndexOf(Atom self, ::tolvane::String* s, double i, MethodEnv* env)
{
    CompiledFrame frame(env);
    // NaN searches from the end, -1 and below find nothing.
    return receiverText(env, self)->lastIndexOf(argumentText(env, s), i);
}

::tolvane::String* String::prototype::charAt(Atom self, double i, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverText(env, self)->charAt(i);
}

double String::prototype::charCodeAt(Atom self, double i, MethodEnv* env)
{
    CompiledFrame frame(env);
    // NaN reads index 0; -1 and below, and the length and above, are NaN.
    return receiverText(env, self)->charCodeAt(i);
}

::tolvane::String* String::prototype::concat(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject*,
                                             MethodEnv* env)
{
    CompiledFrame frame(env);
    return concatenate(env, receiverText(env, self), restAtoms, restCount);
}

int32_t String::prototype::localeCompare(Atom self, Atom other, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverText(env, self)->localeCompare(other);
}

ArrayResult String::prototype::match(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    ::tolvane::String* s = receiverText(env, self);
    return stringClassOf(env)->_match(s, p);
}

::tolvane::String* String::prototype::replace(Atom self, Atom p, Atom repl, MethodEnv* env)
{
    CompiledFrame frame(env);
    ::tolvane::String* s = receiverText(env, self);
    return stringClassOf(env)->_replace(s, p, repl);
}

int32_t String::prototype::search(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    ::tolvane::String* s = receiverText(env, self);
    return stringClassOf(env)->_search(s, p);
}

::tolvane::String* String::prototype::slice(Atom self, double start, double end, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverText(env, self)->slice(start, end);
}

ArrayResult String::prototype::split(Atom self, Atom delim, Atom limit, MethodEnv* env)
{
    CompiledFrame frame(env);
    ::tolvane::String* s = receiverText(env, self);
    return stringClassOf(env)->_split(s, delim, splitLimit(env, limit));
}

::tolvane::String* String::prototype::substring(Atom self, double start, double end, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverText(env, self)->substring(start, end);
}

::tolvane::String* String::prototype::substr(Atom self, double start, double len, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverText(env, self)->substr(start, len);
}

::tolvane::String* String::prototype::toLocaleLowerCase(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverText(env, self)->toLowerCase();
}

::tolvane::String* String::prototype::toLocaleUpperCase(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverText(env, self)->toUpperCase();
}

::tolvane::String* String::prototype::toString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverItself(env, self, "String.prototype.toString");
}

Atom String::prototype::valueOf(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return receiverItself(env, self, "String.prototype.valueOf")->toAtom();
}

}  // namespace tolvane::aot::builtin
