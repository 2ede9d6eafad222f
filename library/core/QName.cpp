// The compiled methods of QName: the class initialiser, its prototype's
// toString, the AS3 toString and valueOf, and the constructor (the class's
// native construction reads the arguments).
#include "library/core/BlockNames.h"
#include "library/core/CoreBodies.h"

#include "vm/xml/QNameObject.h"

namespace tolvane::aot::builtin {

namespace {

Traits* qnameToStringCell;

// value[name] and value.name(args...) late-bound with public names.
Atom readPublic(MethodEnv* env, Atom value, const char* name)
{
    return getProperty(env, value, nameOf(env, name));
}

template <class... Args>
Atom callPublic(MethodEnv* env, Atom value, const char* name, Args... args)
{
    const Multiname method(coreOf(env)->publicNamespaceForCurrentApi(), nameOf(env, name));
    return callProperty(env, &method, value, args...);
}

}  // namespace

Atom QName::cinit(QNameClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // Matches the two arguments that the constructor iinit takes.
    self->storeSlotFromAtom(0, integerToAtom(2));  // length
    const Atom scopes[] = {self->toAtom()};
    FunctionObject* toString = newClosure(env, &qnameToStringCell, scopes, 1, prototypeMethod::toString);
    writePrototypeProperty(env, self->get_prototype(), "toString", toString->toAtom());
    const Atom prototype = self->get_prototype();
    // Runs after toString has been written, since it hides the names present at the time of the
    // call. The first argument is Object's class object, not QName's: _dontEnumPrototype works
    // through it and raises an error when it is null.
    Object::_dontEnumPrototype(objectClassOf(env), isUndefinedAtom(prototype) ? kNullObjectAtom : prototype,
                               directCallEnv(Object::staticMethod::_dontEnumPrototype));
    return kUndefinedAtom;
}

Atom QName::iinit(QNameObject* self, Atom, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

QNameObject* QName::valueOf(QNameObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The QName object itself, not its text.
    return self;
}

// "*::name" for any namespace, the local name alone for the empty URI, else
// "uri::name", the URI without a final API version mark (U+E000 to U+F8FF).
// The URI's length, charCodeAt and substr are reached late-bound, as script
// reaches them.
::tolvane::String* QName::toString(QNameObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    const Atom localName = self->get_localName()->toAtom();
    const Atom uri = self->get_uri();
    if (core->strictEquals(uri, core->kEmptyString->toAtom()) == kTrueAtom)
        return stringOf(env, localName);
    // This test has to stand before the late-bound reads of length and charCodeAt below, which
    // would raise an error on a null URI.
    if (core->strictEquals(uri, kNullObjectAtom) == kTrueAtom)
        return stringOf(env, core->add(nameOf(env, "*::")->toAtom(), localName));
    // n - 1 is the index of the last character: a URI of length 5 reads index 4. The empty URI has
    // already returned above.
    const double n = numberOf(env, readPublic(env, self->get_uri(), "length"));
    const int32_t code = intOf(env, callPublic(env, self->get_uri(), "charCodeAt", n - 1));
    ::tolvane::String* text = nameArgument(env, self->get_uri());
    // The upper bound is exclusive: 0xF8FF is cut off, 0xF900 stays part of the URI.
    if (code >= 0xE000 && code < 0xF900) {
        // Cuts exactly one character: for "a" followed by a mark the length is 2, shortened is 1
        // and substr(0, 1) gives "a".
        const double shortened = numberOf(env, readPublic(env, self->get_uri(), "length")) - 1;
        text = nameArgument(env, callPublic(env, self->get_uri(), "substr", 0.0, shortened));
    }
    // A URI made of the mark alone is empty after the cut (length 1, shortened 0), so it prints
    // like the empty URI, without a leading "::".
    if (text && text->isEmpty())
        return stringOf(env, localName);
    const Atom prefixed = core->add(text ? text->toAtom() : kNullObjectAtom, nameOf(env, "::")->toAtom());
    return stringOf(env, core->add(prefixed, localName));
}

::tolvane::String* QName::prototype::toString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    ClassClosure* cls = builtinClassOf(env, kClassIndex);
    if (!cls)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    // Comes before the type test, so QName.prototype gets its answer whether or not it is itself
    // of type QName.
    if (core->strictEquals(self, cls->get_prototype()) == kTrueAtom)
        return core->kEmptyString;
    // A builtin's number is one above its index in builtinTraits.
    auto* type = static_cast<Traits*>(core->builtinTraits[kBuiltinQName - 1]);
    // An absent type entry counts as no match, and isType is then not called.
    if (!type || !isType(env, type, self)) {
        // Error.throwError(TypeError, 1004, "QName.prototype.toString").
        const Atom args[] = {nameOf(env, "QName.prototype.toString")->toAtom()};
        callThrowError(env, builtinClassOf(env, Error::kClassIndex)->toAtom(),
                       builtinClassOf(env, TypeError::kClassIndex)->toAtom(), 1004, args, 1);
    }
    QNameObject* qname = coerceToBuiltin<QNameObject>(env, kBuiltinQName, self);
    // A direct call: unlike the functions of Object.prototype that go through callAs3Method, it
    // does not look for an override in a subclass.
    return QName::toString(qname, directCallEnv(QName::method::toString));
}

}  // namespace tolvane::aot::builtin
