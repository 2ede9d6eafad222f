// What the compiled XML and XMLList classes share: the receiver checks of
// their prototype functions, the installation of their prototypes, and the
// rows that only forward to the AS3 method of the coerced receiver.
#pragma once

#include "library/core/CoreBodies.h"

#include "vm/values/arrays/ArrayObject.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

namespace tolvane::aot::builtin {

// this coerced to the class's instance type: TypeError 1034 for a value of
// another type, the null-receiver error (1009) for null and for undefined.
template <class Native>
Native* e4xReceiver(MethodEnv* env, BuiltinType type, Atom self)
{
    // Two kinds of bad receiver part ways here: a value of another type does not get past the
    // coercion, while null and undefined come out of it as a null pointer for the check below.
    Native* receiver = coerceToBuiltin<Native>(env, type, self);
    // The prototype rows further down dereference the result at once, as in receiverOfXML(env,
    // self)->copy(), so this function must not return null.
    if (!receiver)
        throwNullReceiverError(env->toplevel());
    return receiver;
}

// Whether this is the prototype of the builtin class classIndex.
inline bool isPrototypeOfClass(MethodEnv* env, uint32_t classIndex, Atom self)
{
    // Looked up through env on each call, not kept in a static, so the comparison is made with the
    // class that belongs to the running method's environment.
    ClassClosure* cls = builtinClassOf(env, classIndex);
    // Has to come before get_prototype(), which is called on the class pointer.
    if (!cls)
        throwNullReceiverError(env->toplevel());
    // strictEquals answers with an atom, not a bool, hence the comparison with kTrueAtom. A null
    // or undefined self is not equal to a prototype object, so the callers go on to the receiver
    // check and its error.
    return coreOf(env)->strictEquals(self, cls->get_prototype()) == kTrueAtom;
}

// this.AS3::name(value), late-bound: on a prototype object this reaches
// Object's AS3 method.
inline bool callAs3Predicate(MethodEnv* env, Atom self, const char* name, Atom value)
{
    // The AS3 namespace matters: the prototype holds a function of the same plain name, such as
    // hasOwnProperty, and that function is the one calling here. A lookup by the public name would
    // find it again and recurse without end.
    const Multiname method(as3Namespace(env), nameOf(env, name));
    // The late-bound call gives an atom; booleanOf turns it into the bool that the two predicate
    // rows return.
    return booleanOf(env, callProperty(env, &method, self, value));
}

// A prototype function to install: the cell of its closure's definition, its
// method and its property name.
struct PrototypeFunction {
    // The address of the cell and not its content. newClosure takes the address too, so a row can
    // be built while the cell is still empty.
    Traits** cell;
    // Must denote the same function as cell and name. Nothing checks this at run time;
    // TOLVANE_E4X_ROW keeps the three together by making them all from one identifier.
    uint32_t method;
    // The name scripts use, which can differ from the C++ identifier: namespace_ is installed as
    // "namespace", since the bare word is a C++ keyword.
    const char* name;
};

// Object.prototype.valueOf itself under valueOf, then a closure over the
// class object of each function in order, then every name of the prototype
// hidden from for-in (valueOf included).
template <size_t N>
void installE4XPrototype(MethodEnv* env, ClassClosure* cls, const PrototypeFunction (&functions)[N])
{
    // Needed only as the source of valueOf; the closures below are scoped to cls instead.
    ClassClosure* objectClass = objectClassOf(env);
    // prototypePtr() is called on this pointer next, so a missing Object class ends in a script
    // error and not in a null dereference.
    if (!objectClass)
        throwNullReceiverError(env->toplevel());
    // Reads the existing function and makes no closure, so both prototypes hold the same valueOf
    // object. It is the value at this moment: a later assignment to Object.prototype.valueOf does
    // not change what is stored here.
    const Atom valueOf = readPrototypeProperty(env, objectClass->prototypePtr(), "valueOf");
    // Written before the loop so that valueOf is the first name added, ahead of the rows of the
    // table.
    writePrototypeProperty(env, cls->get_prototype(), "valueOf", valueOf);
    // One scope only, the class object, and the count of 1 given to newClosure has to agree with
    // this array. The same array serves every closure of the loop.
    const Atom scopes[] = {cls->toAtom()};
    // N is deduced from the array, so the loop follows the table's length by itself: the 38 rows
    // of TOLVANE_E4X_PROTOTYPE_TABLE give 38 closures, added in row order.
    for (const PrototypeFunction& f : functions) {
        // A new function object on each installation, so XML and XMLList do not share closures
        // even for methods of the same name.
        FunctionObject* function = newClosure(env, f.cell, scopes, 1, f.method);
        writePrototypeProperty(env, cls->get_prototype(), f.name, function->toAtom());
    }
    // Read after the loop because the hiding below works on the names the prototype has by then;
    // moving it ahead of the writes would leave the new functions visible to for-in.
    const Atom prototype = cls->get_prototype();
    // A direct call skips the conversion to Object that a call from script makes for its argument,
    // so undefined is turned into null by hand. The callee also needs its own method environment,
    // which directCallEnv supplies; env belongs to the caller.
    Object::_dontEnumPrototype(objectClassOf(env), isUndefinedAtom(prototype) ? kNullObjectAtom : prototype,
                               directCallEnv(Object::staticMethod::_dontEnumPrototype));
}

// The AS3 namespace method: no argument gives _namespace(null, 0), any
// argument _namespace(prefix, 1).
template <class Native>
Atom e4xNamespace(Native* self, Atom prefix, ArrayObject* arguments, MethodEnv* env)
{
    // Checked here because the direct call from the prototype function is not the only possible
    // way in, and self is dereferenced below.
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The count decides, not the value of prefix: namespace() and namespace(undefined) may carry
    // the same prefix, but the first has length 0 and the second length 1. A null array counts as
    // no arguments.
    const uint32_t count = arguments ? arguments->getLength() : 0;
    // The second parameter tells the native method whether a prefix was given. It is 1 at most: a
    // call with three arguments has count 3 and still passes (prefix, 1), dropping the others.
    return count == 0 ? self->_namespace(kNullObjectAtom, 0) : self->_namespace(prefix, 1);
}

// The 38 closures after valueOf, in the prototype's order, as
// PrototypeFunction rows of Class (cellOfXML or cellOfXMLList gives each its
// definition cell).
#define TOLVANE_E4X_ROW(Class, name) {cellOf##Class(Class::prototypeMethod::name), Class::prototypeMethod::name, #name}
// Expands to rows with no trailing comma, meant for the braces of a PrototypeFunction array. The
// namespace row is spelled out because #name would give "namespace_". Bodies for 33 of the rows
// come from TOLVANE_E4X_FORWARDING_ROWS and for four from TOLVANE_E4X_PROTOTYPE_AWARE_ROWS; length
// is in neither and takes a body of its own. A row added here needs a body too.
#define TOLVANE_E4X_PROTOTYPE_TABLE(Class)                                                                 \
    TOLVANE_E4X_ROW(Class, hasOwnProperty), TOLVANE_E4X_ROW(Class, propertyIsEnumerable),                  \
        TOLVANE_E4X_ROW(Class, toString), TOLVANE_E4X_ROW(Class, addNamespace),                            \
        TOLVANE_E4X_ROW(Class, appendChild), TOLVANE_E4X_ROW(Class, attribute),                            \
        TOLVANE_E4X_ROW(Class, attributes), TOLVANE_E4X_ROW(Class, child), TOLVANE_E4X_ROW(Class, childIndex), \
        TOLVANE_E4X_ROW(Class, children), TOLVANE_E4X_ROW(Class, comments), TOLVANE_E4X_ROW(Class, contains), \
        TOLVANE_E4X_ROW(Class, copy), TOLVANE_E4X_ROW(Class, descendants), TOLVANE_E4X_ROW(Class, elements), \
        TOLVANE_E4X_ROW(Class, hasComplexContent), TOLVANE_E4X_ROW(Class, hasSimpleContent),               \
        TOLVANE_E4X_ROW(Class, inScopeNamespaces), TOLVANE_E4X_ROW(Class, insertChildAfter),               \
        TOLVANE_E4X_ROW(Class, insertChildBefore), TOLVANE_E4X_ROW(Class, length),                         \
        TOLVANE_E4X_ROW(Class, localName), TOLVANE_E4X_ROW(Class, name),                                   \
        {cellOf##Class(Class::prototypeMethod::namespace_), Class::prototypeMethod::namespace_, "namespace"}, \
        TOLVANE_E4X_ROW(Class, namespaceDeclarations), TOLVANE_E4X_ROW(Class, nodeKind),                   \
        TOLVANE_E4X_ROW(Class, normalize), TOLVANE_E4X_ROW(Class, parent),                                 \
        TOLVANE_E4X_ROW(Class, processingInstructions), TOLVANE_E4X_ROW(Class, prependChild),              \
        TOLVANE_E4X_ROW(Class, removeNamespace), TOLVANE_E4X_ROW(Class, replace),                          \
        TOLVANE_E4X_ROW(Class, setChildren), TOLVANE_E4X_ROW(Class, setLocalName),                         \
        TOLVANE_E4X_ROW(Class, setName), TOLVANE_E4X_ROW(Class, setNamespace), TOLVANE_E4X_ROW(Class, text), \
        TOLVANE_E4X_ROW(Class, toXMLString)

// The result type of a declared body.
template <class F>
struct BodyResult;
// decltype of a function's name is its function type, which this pattern takes apart:
// String*(Atom, MethodEnv*) gives String*. The rows below thus take their result type from the
// declaration and cannot disagree with it. A name with several overloads would not work, since
// decltype could not choose one.
template <class R, class... A>
struct BodyResult<R(A...)> {
    using type = R;
};

// The prototype functions that coerce this (e4xReceiver) and call the AS3
// method of their name with their arguments unchanged. Each file defines
// `receiverOfXML(env, self)` or `receiverOfXMLList(env, self)` for its own
// class.
#define TOLVANE_E4X_ROW0(Class, method)                                                                    \
    BodyResult<decltype(Class::prototype::method)>::type Class::prototype::method(Atom self, MethodEnv* env) \
    {                                                                                                      \
        CompiledFrame frame(env);                                                                          \
        return receiverOf##Class(env, self)->method();                                                     \
    }
// The row's digit must equal the number of script arguments in the declaration; with the wrong one
// the definition matches no declared member and does not compile. The frame is set up before the
// receiver is coerced, so an error thrown by the coercion is raised inside it. For XML and child
// the body is receiverOfXML(env, self)->child(a).
#define TOLVANE_E4X_ROW1(Class, method)                                                                    \
    BodyResult<decltype(Class::prototype::method)>::type Class::prototype::method(Atom self, Atom a,       \
                                                                                  MethodEnv* env)          \
    {                                                                                                      \
        CompiledFrame frame(env);                                                                          \
        return receiverOf##Class(env, self)->method(a);                                                    \
    }
// Used by insertChildAfter, insertChildBefore and replace. Both arguments go on as raw atoms in
// the order received, so checking or converting them is left to the AS3 method, which runs only
// once the receiver has been accepted.
#define TOLVANE_E4X_ROW2(Class, method)                                                                    \
    BodyResult<decltype(Class::prototype::method)>::type Class::prototype::method(Atom self, Atom a, Atom b, \
                                                                                  MethodEnv* env)          \
    {                                                                                                      \
        CompiledFrame frame(env);                                                                          \
        return receiverOf##Class(env, self)->method(a, b);                                                 \
    }

// The rows XML and XMLList share, in the order of the prototype.
#define TOLVANE_E4X_FORWARDING_ROWS(Class)                                                                 \
    TOLVANE_E4X_ROW1(Class, addNamespace)                                                                  \
    TOLVANE_E4X_ROW1(Class, appendChild)                                                                   \
    TOLVANE_E4X_ROW1(Class, attribute)                                                                     \
    TOLVANE_E4X_ROW0(Class, attributes)                                                                    \
    TOLVANE_E4X_ROW1(Class, child)                                                                         \
    TOLVANE_E4X_ROW0(Class, childIndex)                                                                    \
    TOLVANE_E4X_ROW0(Class, children)                                                                      \
    TOLVANE_E4X_ROW0(Class, comments)                                                                      \
    TOLVANE_E4X_ROW1(Class, contains)                                                                      \
    TOLVANE_E4X_ROW0(Class, copy)                                                                          \
    TOLVANE_E4X_ROW1(Class, descendants)                                                                   \
    TOLVANE_E4X_ROW1(Class, elements)                                                                      \
    TOLVANE_E4X_ROW0(Class, hasComplexContent)                                                             \
    TOLVANE_E4X_ROW0(Class, hasSimpleContent)                                                              \
    TOLVANE_E4X_ROW0(Class, inScopeNamespaces)                                                             \
    TOLVANE_E4X_ROW2(Class, insertChildAfter)                                                              \
    TOLVANE_E4X_ROW2(Class, insertChildBefore)                                                             \
    TOLVANE_E4X_ROW0(Class, localName)                                                                     \
    TOLVANE_E4X_ROW0(Class, name)                                                                          \
    TOLVANE_E4X_ROW0(Class, namespaceDeclarations)                                                         \
    TOLVANE_E4X_ROW0(Class, nodeKind)                                                                      \
    TOLVANE_E4X_ROW0(Class, normalize)                                                                     \
    TOLVANE_E4X_ROW0(Class, parent)                                                                        \
    TOLVANE_E4X_ROW1(Class, processingInstructions)                                                        \
    TOLVANE_E4X_ROW1(Class, prependChild)                                                                  \
    TOLVANE_E4X_ROW1(Class, removeNamespace)                                                               \
    TOLVANE_E4X_ROW2(Class, replace)                                                                       \
    TOLVANE_E4X_ROW1(Class, setChildren)                                                                   \
    TOLVANE_E4X_ROW1(Class, setLocalName)                                                                  \
    TOLVANE_E4X_ROW1(Class, setName)                                                                       \
    TOLVANE_E4X_ROW1(Class, setNamespace)                                                                  \
    TOLVANE_E4X_ROW0(Class, text)                                                                          \
    TOLVANE_E4X_ROW0(Class, toXMLString)

// hasOwnProperty, propertyIsEnumerable and toString, whose prototype gets
// Object's answer (or "") instead of a coercion error.
#define TOLVANE_E4X_PROTOTYPE_AWARE_ROWS(Class)                                                            \
    bool Class::prototype::hasOwnProperty(Atom self, Atom P, MethodEnv* env)                               \
    {                                                                                                      \
        CompiledFrame frame(env);                                                                          \
        if (isPrototypeOfClass(env, Class::kClassIndex, self))                                             \
            return callAs3Predicate(env, self, "hasOwnProperty", P);                                       \
        return receiverOf##Class(env, self)->hasOwnProperty(P);                                            \
    }                                                                                                      \
    bool Class::prototype::propertyIsEnumerable(Atom self, Atom P, MethodEnv* env)                         \
    {                                                                                                      \
        CompiledFrame frame(env);                                                                          \
        if (isPrototypeOfClass(env, Class::kClassIndex, self))                                             \
            return callAs3Predicate(env, self, "propertyIsEnumerable", P);                                 \
        return receiverOf##Class(env, self)->propertyIsEnumerable(P);                                      \
    }                                                                                                      \
    ::tolvane::String* Class::prototype::toString(Atom self, MethodEnv* env)                               \
    {                                                                                                      \
        CompiledFrame frame(env);                                                                          \
        if (isPrototypeOfClass(env, Class::kClassIndex, self))                                             \
            return coreOf(env)->kEmptyString;                                                              \
        return receiverOf##Class(env, self)->toString();                                                   \
    }                                                                                                      \
    Atom Class::prototype::namespace_(Atom self, Atom prefix, const Atom* restAtoms, uint32_t restCount,   \
                                      ArrayObject* restArray, MethodEnv* env)                              \
    {                                                                                                      \
        CompiledFrame frame(env);                                                                          \
        /* The AS3 method sees exactly the arguments this function got. */                                 \
        return Class::namespace_(receiverOf##Class(env, self), prefix, restAtoms, restCount, restArray,    \
                                 directCallEnv(Class::method::namespace_));                                \
    }

}  // namespace tolvane::aot::builtin
