// The compiled methods of Object: its constructor, its three AS3 methods,
// the functions of Object.prototype and the statics that install them and
// hide them from for-in.
#include "library/core/CoreBodies.h"

namespace tolvane::aot::builtin {

namespace {

// The cells of Object.prototype's functions.
Traits* hasOwnPropertyCell;
Traits* propertyIsEnumerableCell;
Traits* setPropertyIsEnumerableCell;
Traits* isPrototypeOfCell;
Traits* toStringCell;
Traits* valueOfCell;

// this.AS3::name(value), late-bound: a class that overrides the AS3 method
// answers with its own.
Atom callAs3Method(MethodEnv* env, Atom self, const char* name, Atom value)
{
    // The AS3 namespace keeps the lookup off the public function of the same name in
    // Object.prototype, which is itself the caller here and would otherwise be found again.
    const Multiname method(as3Namespace(env), nameOf(env, name));
    return callProperty(env, &method, self, value);
}

}  // namespace

Atom Object::iinit(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    throwNullOrUndefinedReceiverError(env, self);
    return kUndefinedAtom;
}

bool Object::isPrototypeOf(Atom self, Atom V, MethodEnv* env)
{
    CompiledFrame frame(env);
    throwNullOrUndefinedReceiverError(env, self);
    return objectClassOf(env)->_isPrototypeOf(self, V);
}

bool Object::hasOwnProperty(Atom self, Atom V, MethodEnv* env)
{
    CompiledFrame frame(env);
    throwNullOrUndefinedReceiverError(env, self);
    // The receiver check comes before V is converted to a name, so a null or undefined receiver is
    // reported ahead of anything the conversion raises.
    return objectClassOf(env)->_hasOwnProperty(self, nameArgument(env, V));
}

bool Object::propertyIsEnumerable(Atom self, Atom V, MethodEnv* env)
{
    CompiledFrame frame(env);
    throwNullOrUndefinedReceiverError(env, self);
    return objectClassOf(env)->_propertyIsEnumerable(self, nameArgument(env, V));
}

void Object::_dontEnumPrototype(ObjectClass* self, Atom proto, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // Every name the for-in protocol yields for proto at this moment.
    Atom object = proto;
    int32_t index = 0;
    // Each step updates both index and object, since the walk may move on to an object further up
    // the prototype chain. It therefore runs on a copy, and proto keeps naming the object whose
    // flags are changed.
    while (aotHasNext2(env, object, index, &index, &object)) {
        ::tolvane::String* name = nameArgument(env, env->nextName(object, index));
        self->_setPropertyIsEnumerable(proto, name, false);
    }
}

Atom Object::init(ObjectClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

Atom Object::_init(ObjectClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The functions close over the class object and this method's
    // activation.
    ScriptObject* activation = aotNewActivation(env);
    // Outermost scope first: the class object, then the activation. The count 2 passed to
    // newClosure has to match this array.
    const Atom scopes[] = {self->toAtom(), activation->toAtom()};
    struct Install {
        Traits** cell;
        uint32_t method;
        const char* names[2];
    };
    const Install functions[] = {
        {&hasOwnPropertyCell, prototypeMethod::hasOwnProperty, {"hasOwnProperty", nullptr}},
        {&propertyIsEnumerableCell, prototypeMethod::propertyIsEnumerable, {"propertyIsEnumerable", nullptr}},
        {&setPropertyIsEnumerableCell, prototypeMethod::setPropertyIsEnumerable, {"setPropertyIsEnumerable", nullptr}},
        {&isPrototypeOfCell, prototypeMethod::isPrototypeOf, {"isPrototypeOf", nullptr}},
        {&toStringCell, prototypeMethod::toLocaleString, {"toLocaleString", "toString"}},
        {&valueOfCell, prototypeMethod::valueOf, {"valueOf", nullptr}},
    };
    for (const Install& f : functions) {
        // One closure per row, not per name, so toLocaleString and toString are the same function
        // object: six rows give six closures and seven properties.
        FunctionObject* function = newClosure(env, f.cell, scopes, 2, f.method);
        for (const char* name : f.names) {
            if (name)
                writePrototypeProperty(env, self->get_prototype(), name, function->toAtom());
        }
    }
    const Atom prototype = self->get_prototype();
    // Has to follow the loop, because the call hides just the names for-in yields while it runs; a
    // function written afterwards would not be hidden. An undefined prototype is passed as null.
    _dontEnumPrototype(self, isUndefinedAtom(prototype) ? kNullObjectAtom : prototype,
                       directCallEnv(staticMethod::_dontEnumPrototype));
    return kUndefinedAtom;
}

// ---- Object.prototype

bool Object::prototype::hasOwnProperty(Atom self, Atom V, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The late-bound call answers with an Atom, which booleanOf turns into the bool this function
    // returns.
    return booleanOf(env, callAs3Method(env, self, "hasOwnProperty", V));
}

Atom Object::prototype::propertyIsEnumerable(Atom self, Atom V, MethodEnv* env)
{
    CompiledFrame frame(env);
    // Unlike hasOwnProperty and isPrototypeOf, this hands back the Atom of the call unconverted.
    return callAs3Method(env, self, "propertyIsEnumerable", V);
}

void Object::prototype::setPropertyIsEnumerable(Atom self, ::tolvane::String* name, bool enumerable, MethodEnv* env)
{
    CompiledFrame frame(env);
    // Goes straight to the class object, with no late-bound step that a subclass could answer and
    // no receiver check here.
    objectClassOf(env)->_setPropertyIsEnumerable(self, name, enumerable);
}

bool Object::prototype::isPrototypeOf(Atom self, Atom V, MethodEnv* env)
{
    CompiledFrame frame(env);
    return booleanOf(env, callAs3Method(env, self, "isPrototypeOf", V));
}

::tolvane::String* Object::prototype::toLocaleString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return objectClassOf(env)->_toString(self);
}

Atom Object::prototype::valueOf(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    // No check or conversion: null and undefined come back as they are.
    return self;
}

}  // namespace tolvane::aot::builtin
