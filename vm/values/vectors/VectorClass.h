// The class objects of the Vector family: the generic class Vector, which
// only applies to a type argument, and the element-typed classes whose
// instances are the vectors (Vector.<int>, Vector.<uint>, Vector.<Number>,
// Vector.<*> and every other Vector.<T>, made at run time and cached weakly
// per element class in the element class's domain).
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/vectors/VectorObject.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class AvmCore;
class FunctionObject;
class ObjectVectorClass;
class Toplevel;
class Traits;

// The errors of type application and of the conversion call.
enum VectorClassErrorId : int32_t {
    kWrongTypeArgCountError = 1128,
};

class VectorClass final : public ClassClosure {
public:
    explicit VectorClass(VTable* cvtable);
    static VectorClass* create(VTable* cvtable);
    static VectorClass* of(Toplevel* toplevel);

    // Vector.<T>: TypeError 1128 for a count other than 1; null gives
    // Vector.<*>; int, uint and Number their own classes; a value that is no
    // class object VerifyError 1107; every other class its specialisation.
    Atom applyTypeArgs(int32_t argc, Atom* argv) override;
    // TypeError 1007: the generic class makes no instance.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // A new Vector.<elementType> (null: Vector.<*>) of that length.
    ObjectVectorObject* newVector(ClassClosure* elementType, uint32_t length);
    // "Vector.<" and the qualified name of the element's instance Traits and
    // ">", interned.
    static String* buildSpecializedName(AvmCore* core, Traits* elementInstances);

private:
    ObjectVectorClass* specialize(ClassClosure* element);
};

// The conversion call and instance creation common to the four
// element-typed classes; Object is the instance class.
template <class Object>
class TypedVectorClass : public ClassClosure {
public:
    explicit TypedVectorClass(VTable* cvtable) : ClassClosure(cvtable) {}

    // Converts one argument to a vector of this class (ArgumentError 1112
    // for another count): a vector of the class itself is returned as is,
    // anything else fills a new vector element by element.
    Atom call(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // The static natives: the Array bodies applied to the vector o.
    bool _every(Atom o, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom o, FunctionObject* callback, Atom thisObject);
    bool _some(Atom o, FunctionObject* callback, Atom thisObject);
    Atom _sort(Atom o, ArrayObject* args);

protected:
    virtual Object* allocateVector(VTable* ivtable, ScriptObject* prototype) = 0;
};

class IntVectorClass final : public TypedVectorClass<IntVectorObject> {
public:
    explicit IntVectorClass(VTable* cvtable);
    static IntVectorClass* create(VTable* cvtable);
    static IntVectorClass* of(Toplevel* toplevel);
    IntVectorObject* newVector(uint32_t length);

protected:
    IntVectorObject* allocateVector(VTable* ivtable, ScriptObject* prototype) override;
};

class UIntVectorClass final : public TypedVectorClass<UIntVectorObject> {
public:
    explicit UIntVectorClass(VTable* cvtable);
    static UIntVectorClass* create(VTable* cvtable);
    static UIntVectorClass* of(Toplevel* toplevel);
    UIntVectorObject* newVector(uint32_t length);

protected:
    UIntVectorObject* allocateVector(VTable* ivtable, ScriptObject* prototype) override;
};

class DoubleVectorClass final : public TypedVectorClass<DoubleVectorObject> {
public:
    explicit DoubleVectorClass(VTable* cvtable);
    static DoubleVectorClass* create(VTable* cvtable);
    static DoubleVectorClass* of(Toplevel* toplevel);
    DoubleVectorObject* newVector(uint32_t length);

protected:
    DoubleVectorObject* allocateVector(VTable* ivtable, ScriptObject* prototype) override;
};

class ObjectVectorClass final : public TypedVectorClass<ObjectVectorObject> {
public:
    // Becomes the toplevel's Vector.<*> class when there is none yet.
    explicit ObjectVectorClass(VTable* cvtable);
    ~ObjectVectorClass() override;
    static ObjectVectorClass* create(VTable* cvtable);

    ClassClosure* elementType() const { return m_elementType; }
    void setElementType(ClassClosure* type) { m_elementType = type; }
    ObjectVectorObject* newVector(uint32_t length);

protected:
    ObjectVectorObject* allocateVector(VTable* ivtable, ScriptObject* prototype) override;

private:
    Krgc::WriteBarrierRC<ClassClosure*> m_elementType;
};

}  // namespace tolvane
