#include "vm/values/arrays/ArrayClass.h"

#include "vm/objects/VerifyErrorRaise.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cassert>

namespace tolvane {

using Krgc::GC;

ArrayClass::ArrayClass(VTable* cvtable) : ClassClosure(cvtable)
{
    Toplevel* t = toplevel();
    t->arrayClass = this;
    ClassClosure* objectClass = t->objectClass;
    ScriptObject* objectPrototype = objectClass ? objectClass->prototypePtr() : nullptr;
    setPrototype(allocateArray(ivtable(), objectPrototype, 0));
}

ArrayClass* ArrayClass::create(VTable* cvtable)
{
    const Traits* t = cvtable->traits;
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    return new (GC::GetGC(cvtable), static_cast<size_t>(extra), GC::kZero) ArrayClass(cvtable);
}

ArrayClass* ArrayClass::of(Toplevel* toplevel)
{
    ClassClosure* cls = toplevel->arrayClass;
    assert(cls && "the toplevel's Array class exists");
    return static_cast<ArrayClass*>(cls);
}

ArrayObject* ArrayClass::allocateArray(VTable* ivtable, ScriptObject* prototype, uint32_t capacity)
{
    const Traits* t = ivtable->traits;
    assert(t->nativeSize() >= sizeof(ArrayObject) && "Array instances hold the Array's fields");
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    if (extra > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    return new (GC::GetGC(ivtable), static_cast<size_t>(extra), GC::kZero) ArrayObject(ivtable, prototype, capacity);
}

ScriptObject* ArrayClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return allocateArray(ivtable, prototype, 0);
}

ArrayObject* ArrayClass::newArray(uint32_t capacity)
{
    if (capacity >= ArrayObject::denseItemLimit())
        toplevel()->throwError(kOutOfMemoryError);
    return allocateArray(ivtable(), prototypePtr(), capacity);
}

ArrayObject* ArrayClass::newArrayFromValues(const Atom* values, uint32_t count)
{
    ArrayObject* array = newArray(count);
    array->dense().insertValues(0, values, count);
    array->setDenseLength(count);
    return array;
}

}  // namespace tolvane
