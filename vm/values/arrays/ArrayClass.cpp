/*
 * Builds the Array class object and the Arrays it hands out, and forwards the static natives to
 * the generic bodies with this class's toplevel. Every Array made here passes through
 * allocateArray, which sizes the object from its Traits; newArray adds the capacity check and the
 * class's own prototype. The constructor must run first, since it sets the prototype newArray uses
 * and the toplevel entry that of() reads.
 */
#include "vm/values/arrays/ArrayClass.h"

#include "vm/abc/ArgumentPacking.h"
#include "vm/objects/FunctionObject.h"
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
    // Calls allocateArray directly because newArray would read the prototype that is only being
    // set here. Without an Object class the delegate is null.
    setPrototype(allocateArray(ivtable(), objectPrototype, 0));
}

ArrayClass* ArrayClass::create(VTable* cvtable)
{
    const Traits* t = cvtable->traits;
    // Bytes beyond the C++ object: an instance size of 96 over a native size of 80 asks for 16
    // more, zeroed by kZero.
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
    // The extra bytes are counted from the native size, so a smaller native size would leave the
    // Array's own fields without room.
    assert(t->nativeSize() >= sizeof(ArrayObject) && "Array instances hold the Array's fields");
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    // An instance size below the native size would wrap around in 64 bits to a huge value and is
    // caught here as well.
    if (extra > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    return new (GC::GetGC(ivtable), static_cast<size_t>(extra), GC::kZero) ArrayObject(ivtable, prototype, capacity);
}

ScriptObject* ArrayClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    // Uses the VTable and prototype passed in, not the class's own as newArray does.
    return allocateArray(ivtable, prototype, 0);
}

ArrayObject* ArrayClass::newArray(uint32_t capacity)
{
    // The limit itself is already refused, so the largest capacity is one less; genericConcat
    // clamps its estimate to that value.
    if (capacity >= ArrayObject::denseItemLimit())
        toplevel()->throwError(kOutOfMemoryError);
    return allocateArray(ivtable(), prototypePtr(), capacity);
}

ArrayObject* ArrayClass::newArrayFromValues(const Atom* values, uint32_t count)
{
    ArrayObject* array = newArray(count);
    array->dense().insertValues(0, values, count);
    // The dense length is set only after the values are in the list, so it never counts items that
    // are not there yet.
    array->setDenseLength(count);
    return array;
}

ArrayObject* ArrayClass::newArrayFromTypeWord(uint32_t typeWord, ...)
{
    va_list args;
    va_start(args, typeWord);
    // The list variant consumes args, so the list must not be read again afterwards, only ended.
    ArrayObject* array = newArrayFromTypeWordList(typeWord, args);
    va_end(args);
    return array;
}

ArrayObject* ArrayClass::newArrayFromTypeString(const uint8_t* typeString, ...)
{
    va_list args;
    va_start(args, typeString);
    ArrayObject* array = newArrayFromTypeStringList(typeString, args);
    va_end(args);
    return array;
}

ArrayObject* ArrayClass::newArrayFromTypeWordList(uint32_t typeWord, va_list args)
{
    const uint32_t count = packedTypeCount(typeWord);
    ArrayObject* array = newArray(count);
    // Without codes there is nothing to read from args, and the new Array stays empty.
    if (count != 0) {
        appendNativeArgs(array->dense(), typeWord, toplevel(), args);
        array->setDenseLength(count);
    }
    return array;
}

ArrayObject* ArrayClass::newArrayFromTypeStringList(const uint8_t* typeString, va_list args)
{
    const uint32_t count = typeStringCount(typeString);
    ArrayObject* array = newArray(count);
    if (count != 0) {
        appendNativeArgsFromString(array->dense(), typeString, toplevel(), args);
        array->setDenseLength(count);
    }
    return array;
}

// ---- The static natives

Atom ArrayClass::_pop(Atom o) { return genericPop(toplevel(), o); }
Atom ArrayClass::_reverse(Atom o) { return genericReverse(toplevel(), o); }
ArrayObject* ArrayClass::_concat(Atom o, ArrayObject* args) { return genericConcat(toplevel(), o, args); }
Atom ArrayClass::_shift(Atom o) { return genericShift(toplevel(), o); }
// Negative bounds count from the end: with length 5, A = -2 and B = 5 copy the elements 3 and 4.
ArrayObject* ArrayClass::_slice(Atom o, double A, double B) { return genericSlice(toplevel(), o, A, B); }
uint32_t ArrayClass::_unshift(Atom o, ArrayObject* args) { return genericUnshift(toplevel(), o, args); }
ArrayObject* ArrayClass::_splice(Atom o, ArrayObject* args) { return genericSplice(toplevel(), o, args); }
Atom ArrayClass::_sort(Atom o, ArrayObject* args) { return genericSort(toplevel(), o, args); }
Atom ArrayClass::_sortOn(Atom o, Atom names, Atom options) { return genericSortOn(toplevel(), o, names, options); }

int32_t ArrayClass::_indexOf(Atom o, Atom searchElement, int32_t fromIndex)
{
    // The search uses strict equality and gives -1 for a receiver that is no object. A fromIndex
    // of -2 with length 5 starts at 3.
    return genericIndexOf(toplevel(), o, searchElement, fromIndex);
}

int32_t ArrayClass::_lastIndexOf(Atom o, Atom searchElement, int32_t fromIndex)
{
    // Walks downward; a fromIndex at or beyond the length starts at the last element.
    return genericLastIndexOf(toplevel(), o, searchElement, fromIndex);
}

bool ArrayClass::_every(Atom o, FunctionObject* callback, Atom thisObject)
{
    // True for an empty receiver or a null callback, where _some gives false.
    return genericEvery(toplevel(), o, callback, thisObject);
}

ArrayObject* ArrayClass::_filter(Atom o, FunctionObject* callback, Atom thisObject)
{
    // Keeps the element, not the callback's answer, and returns an empty Array when there is
    // nothing to walk.
    return genericFilter(toplevel(), o, callback, thisObject);
}

void ArrayClass::_forEach(Atom o, FunctionObject* callback, Atom thisObject)
{
    genericForEach(toplevel(), o, callback, thisObject);
}

ArrayObject* ArrayClass::_map(Atom o, FunctionObject* callback, Atom thisObject)
{
    // Unlike the other callback natives, map accepts a method closure together with a non-null
    // thisObject; the others raise TypeError 1510.
    return genericMap(toplevel(), o, callback, thisObject);
}

bool ArrayClass::_some(Atom o, FunctionObject* callback, Atom thisObject)
{
    return genericSome(toplevel(), o, callback, thisObject);
}

}  // namespace tolvane
