// The compiled constructors and private statics of the Vector classes: the
// generic class's constructor, and for each of the four specialisations its
// constructor (length, then fixed, through the native setters), the coercion
// castToThisType and newThisType, which makes an empty vector of the same
// element type. The class initialisers are generated; the storage and every
// element operation are native.
#include "library/core/CoreBodies.h"

#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

namespace tolvane::aot::builtin {

namespace {

template <class Native>
Native* checkedReceiver(MethodEnv* env, Native* self)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self;
}

// The instance type of the specialisation of classIndex.
Traits* instanceTraitsOf(MethodEnv* env, uint32_t classIndex)
{
    ClassClosure* cls = builtinClassOf(env, classIndex);
    if (!cls)
        throwNullReceiverError(env->toplevel());
    return cls->ivtable()->traits;
}

// value coerced to the instance type of the specialisation of classIndex:
// null for null and undefined, TypeError 1034 for a value of another type.
template <class Vector>
Vector* coerceToVector(MethodEnv* env, uint32_t classIndex, Atom value)
{
    return static_cast<Vector*>(aotCoerceToTraits(env, instanceTraitsOf(env, classIndex), value));
}

// The constructor of a specialisation: Object's constructor, then length
// while the vector is not fixed, then fixed (initialising writes through the
// native setters, so a fixed vector of length 5 can be made).
void constructVector(MethodEnv* env, ScriptObject* self, uint32_t length, bool fixed)
{
    checkedReceiver(env, self);
    runObjectConstructor(self->toAtom());
    AvmCore* core = coreOf(env);
    Toplevel* toplevel = env->toplevel();
    const Multiname lengthName(core->publicNamespaceForCurrentApi(), nameOf(env, "length"));
    const Multiname fixedName(core->publicNamespaceForCurrentApi(), nameOf(env, "fixed"));
    toplevel->setProperty(self->toAtom(), &lengthName, core->uintToAtom(length), self->vtable);
    toplevel->setProperty(self->toAtom(), &fixedName, fixed ? kTrueAtom : kFalseAtom, self->vtable);
}

// newThisType of a typed class: the class itself constructed with the
// length, coerced to its instance type.
template <class Vector>
Vector* newOfClass(MethodEnv* env, ClassClosure* cls, uint32_t classIndex, uint32_t length)
{
    checkedReceiver(env, cls);
    return coerceToVector<Vector>(env, classIndex, construct(env, cls->toAtom(), length));
}

}  // namespace

// ---- The generic class

Atom Vector::iinit(ObjectVectorObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedReceiver(env, self);
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

// ---- The specialisations

Atom Vector_object::iinit(ObjectVectorObject* self, uint32_t length, bool fixed, MethodEnv* env)
{
    CompiledFrame frame(env);
    constructVector(env, self, length, fixed);
    return kUndefinedAtom;
}

Atom Vector_int::iinit(IntVectorObject* self, uint32_t length, bool fixed, MethodEnv* env)
{
    CompiledFrame frame(env);
    constructVector(env, self, length, fixed);
    return kUndefinedAtom;
}

Atom Vector_uint::iinit(UIntVectorObject* self, uint32_t length, bool fixed, MethodEnv* env)
{
    CompiledFrame frame(env);
    constructVector(env, self, length, fixed);
    return kUndefinedAtom;
}

Atom Vector_double::iinit(DoubleVectorObject* self, uint32_t length, bool fixed, MethodEnv* env)
{
    CompiledFrame frame(env);
    constructVector(env, self, length, fixed);
    return kUndefinedAtom;
}

ObjectVectorObject* Vector_object::castToThisType(ObjectVectorClass* self, Atom item, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedReceiver(env, self);
    return coerceToVector<ObjectVectorObject>(env, Vector_object::kClassIndex, item);
}

IntVectorObject* Vector_int::castToThisType(IntVectorClass* self, Atom item, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedReceiver(env, self);
    return coerceToVector<IntVectorObject>(env, Vector_int::kClassIndex, item);
}

UIntVectorObject* Vector_uint::castToThisType(UIntVectorClass* self, Atom item, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedReceiver(env, self);
    return coerceToVector<UIntVectorObject>(env, Vector_uint::kClassIndex, item);
}

DoubleVectorObject* Vector_double::castToThisType(DoubleVectorClass* self, Atom item, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedReceiver(env, self);
    return coerceToVector<DoubleVectorObject>(env, Vector_double::kClassIndex, item);
}

// The generic class applied to the receiver's element type (null: any
// value), constructed with the length.
ObjectVectorObject* Vector_object::newThisType(ObjectVectorObject* self, uint32_t length, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedReceiver(env, self);
    ClassClosure* generic = builtinClassOf(env, Vector::kClassIndex);
    if (!generic)
        throwNullReceiverError(env->toplevel());
    Atom type[] = {self->get_type()};
    const Atom specialised = generic->applyTypeArgs(1, type);
    return coerceToVector<ObjectVectorObject>(env, Vector_object::kClassIndex, construct(env, specialised, length));
}

IntVectorObject* Vector_int::newThisType(IntVectorClass* self, uint32_t length, MethodEnv* env)
{
    CompiledFrame frame(env);
    return newOfClass<IntVectorObject>(env, self, Vector_int::kClassIndex, length);
}

UIntVectorObject* Vector_uint::newThisType(UIntVectorClass* self, uint32_t length, MethodEnv* env)
{
    CompiledFrame frame(env);
    return newOfClass<UIntVectorObject>(env, self, Vector_uint::kClassIndex, length);
}

DoubleVectorObject* Vector_double::newThisType(DoubleVectorClass* self, uint32_t length, MethodEnv* env)
{
    CompiledFrame frame(env);
    return newOfClass<DoubleVectorObject>(env, self, Vector_double::kClassIndex, length);
}

}  // namespace tolvane::aot::builtin
