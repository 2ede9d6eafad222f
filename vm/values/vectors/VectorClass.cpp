/*
 * Turns a type argument into a vector class and makes vectors from such classes. applyTypeArgs
 * answers null, int, uint and Number with classes that their constructors recorded in the
 * toplevel, and hands other classes to specialize, which finds a cached class or builds one on the
 * model of Vector.<*>. Instances come from TypedVectorClass, whose call and createInstance end in
 * allocateVector, the step each subclass supplies for its element type. The vector classes must
 * therefore be constructed before type application or the of methods are used.
 */
#include "vm/values/vectors/VectorClass.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/Domain.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/HeapHashtable.h"

#include <cassert>

namespace tolvane {

using Krgc::GC;

namespace {

// The cast is unchecked: the field must really hold a Cls, and a null field is caught only where
// assertions are compiled in.
template <class Cls>
Cls* classOf(ClassClosure* field)
{
    assert(field && "the toplevel's vector class exists");
    return static_cast<Cls*>(field);
}

// The vector at its first length, grown exactly.
template <class Vector>
Vector* withLength(Vector* vector, uint32_t length)
{
    vector->set_length(length);
    return vector;
}

}  // namespace

// ---- The generic class

VectorClass::VectorClass(VTable* cvtable) : ClassClosure(cvtable)
{
    toplevel()->vectorClass = this;
    installPlainPrototype();
}

VectorClass* VectorClass::create(VTable* cvtable)
{
    return createSized<VectorClass>(cvtable);
}

VectorClass* VectorClass::of(Toplevel* toplevel)
{
    return classOf<VectorClass>(toplevel->vectorClass);
}

ScriptObject* VectorClass::createInstance(VTable*, ScriptObject*)
{
    toplevel()->throwTypeError(kConstructOfNonFunctionError);
}

// An element whose qualified name is Item gives Vector.<Item>. Only the finished name is interned,
// not the half-built one.
String* VectorClass::buildSpecializedName(AvmCore* core, Traits* elementInstances)
{
    String* name = String::concat(core->newStringFromConstantCString("Vector.<"), elementInstances->qualifiedNameString());
    return core->internString(String::concat(name, core->newStringFromConstantCString(">")));
}

// Each check makes a later step valid: the object tag is tested before atomToObject, and the
// instance Traits before the cast to ClassClosure at the end. With two type arguments, the error
// carries the class name, "1" and "2".
Atom VectorClass::applyTypeArgs(int32_t argc, Atom* argv)
{
    Toplevel* t = toplevel();
    AvmCore* c = core();
    if (argc != 1)
        t->throwTypeErrorArgs3(kWrongTypeArgCountError, traits()->itraits()->qualifiedNameString(),
                               c->newStringFromConstantCString("1"), c->internIntString(argc));
    const Atom type = argv[0];
    if (atomIsNull(type) || type <= kNamespaceType)
        return t->vectorObjectClass->toAtom();
    if (!isObjectAtom(type))
        t->throwVerifyError(kCorruptABCError);
    ScriptObject* element = atomToObject(type);
    // The three number classes are recognised by identity with this toplevel's own class objects,
    // and so never reach the cache in specialize.
    if (element == t->intClass)
        return t->vectorIntClass->toAtom();
    if (element == t->uintClass)
        return t->vectorUIntClass->toAtom();
    if (element == t->numberClass)
        return t->vectorDoubleClass->toAtom();
    // An object whose Traits lead to no instance Traits is not a class. Were it let through,
    // specialize would follow a null elementInstances to find the cache.
    if (!element->traits()->itraits())
        t->throwVerifyError(kCorruptABCError);
    return specialize(static_cast<ClassClosure*>(element))->toAtom();
}

namespace {

// The cache's values are Atoms; the specialised class is held through a weak
// reference (so that the cache keeps it alive no more than its key), whose
// address travels tagged as a double Atom: a tag the table stores as it is
// and that no script object or name ever carries.
Atom weakRefAtom(Krgc::GCWeakRef* ref)
{
    return pointerToAtom(ref, kDoubleType);
}

// Null covers two cases: the cache gave no double-tagged value, or the weak reference is there but
// its class has been collected. specialize treats both as a miss and builds the class again, and
// its put then stores a live reference under the same key.
ObjectVectorClass* specializedClassOf(Atom cached)
{
    if (!isDoubleAtom(cached))
        return nullptr;
    return static_cast<ObjectVectorClass*>(static_cast<Krgc::GCWeakRef*>(atomPointer(cached))->get());
}

}  // namespace

// While a specialised class is alive, applying Vector to the same element class answers that same
// object. The cache is found through the element's own pool and domain, not through the toplevel
// that asks.
ObjectVectorClass* VectorClass::specialize(ClassClosure* element)
{
    Toplevel* t = toplevel();
    AvmCore* c = core();
    GC* gc = GC::GetGC(this);
    Traits* elementInstances = element->traits()->itraits();
    WeakKeyHashtable* cache = elementInstances->pool()->domain()->specializedVectorClasses();
    if (ObjectVectorClass* alive = specializedClassOf(cache->get(element->toAtom())))
        return alive;

    // Vector.<*> is the template of every object vector: the specialisation
    // constructs and calls through the same compiled bodies.
    auto* any = static_cast<ObjectVectorClass*>(static_cast<ClassClosure*>(t->vectorObjectClass));
    String* fullName = String::concat(c->newStringFromConstantCString("Vector.<"),
                                      elementInstances->qualifiedNameString());
    fullName = String::concat(fullName, c->newStringFromConstantCString(">"));
    VTable* cvtable = any->vtable->newParameterizedVTable(elementInstances, fullName);

    // By now vectorObjectClass is set, so the constructor leaves that field alone. It does install
    // a prototype of its own, which setPrototype must replace afterwards so that the
    // specialisation uses the one of Vector.<*>.
    ObjectVectorClass* specialised = ObjectVectorClass::create(cvtable);
    // allocateVector passes the element type to new vectors, so it is set before the put below
    // lets other callers find the class.
    specialised->setElementType(element);
    specialised->setDelegate(t->classClass->prototypePtr());
    specialised->setPrototype(any->prototypePtr());
    cache->put(element->toAtom(), weakRefAtom(gc->weakRefFor(specialised)), t);
    return specialised;
}

// elementType must be null or a class other than int, uint and Number: those lead applyTypeArgs to
// classes that are not an ObjectVectorClass, which the cast here relies on.
ObjectVectorObject* VectorClass::newVector(ClassClosure* elementType, uint32_t length)
{
    Atom argv[1] = {elementType ? elementType->toAtom() : kNullObjectAtom};
    auto* cls = static_cast<ObjectVectorClass*>(atomToObject(applyTypeArgs(1, argv)));
    return cls->newVector(length);
}

// ---- The element-typed classes

template <class Object>
Atom TypedVectorClass<Object>::call(int32_t argc, Atom* argv)
{
    Toplevel* t = toplevel();
    if (argc != 1)
        t->throwArgumentErrorArgs1(kClassCoercionArgumentCountError, core()->internIntString(argc));
    VTable* instances = ivtable();
    // argv[0] is the receiver, so the single counted argument is argv[1]; in applyTypeArgs,
    // argv[0] is already the type argument. A match answers the same vector, not a copy, so later
    // changes show through both references.
    if (atomIsOfType(argv[1], instances->traits))
        return argv[1];
    // The cast down holds because createInstance gets its object from allocateVector, which
    // answers an Object.
    Object* vector = static_cast<Object*>(createInstance(instances, prototypePtr()));
    vector->fillFromObject(argv[1]);
    return vector->toAtom();
}

template <class Object>
ScriptObject* TypedVectorClass<Object>::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    const Traits* t = ivtable->traits;
    assert(t->nativeSize() >= sizeof(Object) && "vector instances hold the vector's fields");
    // The unsigned 64-bit subtraction also catches an instance size below the native size: 40 - 48
    // wraps to 2^64 - 8, far above UINT32_MAX, and aborts. With 64 and 48 the difference is 16 and
    // allocation goes on.
    if (uint64_t{t->instanceSize()} - t->nativeSize() > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    return allocateVector(ivtable, prototype);
}

// This and the three natives below work on o; the class object itself only supplies the toplevel.
template <class Object>
bool TypedVectorClass<Object>::_every(Atom o, FunctionObject* callback, Atom thisObject)
{
    return ArrayClass::genericEvery(toplevel(), o, callback, thisObject);
}

template <class Object>
void TypedVectorClass<Object>::_forEach(Atom o, FunctionObject* callback, Atom thisObject)
{
    ArrayClass::genericForEach(toplevel(), o, callback, thisObject);
}

template <class Object>
bool TypedVectorClass<Object>::_some(Atom o, FunctionObject* callback, Atom thisObject)
{
    return ArrayClass::genericSome(toplevel(), o, callback, thisObject);
}

template <class Object>
Atom TypedVectorClass<Object>::_sort(Atom o, ArrayObject* args)
{
    return ArrayClass::genericSort(toplevel(), o, args);
}

// The template's bodies are defined in this source file, so other files can link only against the
// instantiations listed here. A further element-typed class needs its own line.
template class TypedVectorClass<IntVectorObject>;
template class TypedVectorClass<UIntVectorObject>;
template class TypedVectorClass<DoubleVectorObject>;
template class TypedVectorClass<ObjectVectorObject>;

IntVectorClass::IntVectorClass(VTable* cvtable) : TypedVectorClass(cvtable)
{
    toplevel()->vectorIntClass = this;
    installPlainPrototype();
}

IntVectorClass* IntVectorClass::create(VTable* cvtable) { return createSized<IntVectorClass>(cvtable); }
IntVectorClass* IntVectorClass::of(Toplevel* toplevel) { return classOf<IntVectorClass>(toplevel->vectorIntClass); }

IntVectorObject* IntVectorClass::allocateVector(VTable* ivtable, ScriptObject* prototype)
{
    return createSized<IntVectorObject>(ivtable, prototype);
}

// Goes straight to allocateVector, so the size check in createInstance does not run. The newVector
// methods of the other typed classes take the same path.
IntVectorObject* IntVectorClass::newVector(uint32_t length)
{
    return withLength(allocateVector(ivtable(), prototypePtr()), length);
}

UIntVectorClass::UIntVectorClass(VTable* cvtable) : TypedVectorClass(cvtable)
{
    toplevel()->vectorUIntClass = this;
    installPlainPrototype();
}

UIntVectorClass* UIntVectorClass::create(VTable* cvtable) { return createSized<UIntVectorClass>(cvtable); }
UIntVectorClass* UIntVectorClass::of(Toplevel* toplevel) { return classOf<UIntVectorClass>(toplevel->vectorUIntClass); }

UIntVectorObject* UIntVectorClass::allocateVector(VTable* ivtable, ScriptObject* prototype)
{
    return createSized<UIntVectorObject>(ivtable, prototype);
}

UIntVectorObject* UIntVectorClass::newVector(uint32_t length)
{
    return withLength(allocateVector(ivtable(), prototypePtr()), length);
}

DoubleVectorClass::DoubleVectorClass(VTable* cvtable) : TypedVectorClass(cvtable)
{
    toplevel()->vectorDoubleClass = this;
    installPlainPrototype();
}

DoubleVectorClass* DoubleVectorClass::create(VTable* cvtable) { return createSized<DoubleVectorClass>(cvtable); }

DoubleVectorClass* DoubleVectorClass::of(Toplevel* toplevel)
{
    return classOf<DoubleVectorClass>(toplevel->vectorDoubleClass);
}

DoubleVectorObject* DoubleVectorClass::allocateVector(VTable* ivtable, ScriptObject* prototype)
{
    return createSized<DoubleVectorObject>(ivtable, prototype);
}

DoubleVectorObject* DoubleVectorClass::newVector(uint32_t length)
{
    return withLength(allocateVector(ivtable(), prototypePtr()), length);
}

ObjectVectorClass::ObjectVectorClass(VTable* cvtable) : TypedVectorClass(cvtable)
{
    Toplevel* t = toplevel();
    // The first one constructed takes the field for good, and specialisations find it taken.
    // Vector.<*> must therefore come first, since specialize also uses it as the template.
    if (!t->vectorObjectClass)
        t->vectorObjectClass = this;
    installPlainPrototype();
}

ObjectVectorClass::~ObjectVectorClass()
{
    m_elementType = nullptr;
}

ObjectVectorClass* ObjectVectorClass::create(VTable* cvtable) { return createSized<ObjectVectorClass>(cvtable); }

ObjectVectorObject* ObjectVectorClass::allocateVector(VTable* ivtable, ScriptObject* prototype)
{
    // The element type is read at each allocation, so setElementType has to run before a
    // specialised class makes its first vector.
    return createSized<ObjectVectorObject>(ivtable, prototype, static_cast<ClassClosure*>(m_elementType));
}

ObjectVectorObject* ObjectVectorClass::newVector(uint32_t length)
{
    return withLength(allocateVector(ivtable(), prototypePtr()), length);
}

}  // namespace tolvane
