/*
 * Allocates the ByteArray class object and its instances, giving each instance the default
 * encoding in force at that moment, so a later change of the default leaves existing arrays alone.
 */
#include "vm/values/bytes/ByteArrayClass.h"

#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/Traits.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <cassert>

namespace tolvane {

using Krgc::GC;

ByteArrayClass::ByteArrayClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

ByteArrayClass* ByteArrayClass::create(VTable* cvtable)
{
    assert(cvtable->traits->nativeSize() >= sizeof(ByteArrayClass) && "the class object holds its own field");
    return createSized<ByteArrayClass>(cvtable);
}

ScriptObject* ByteArrayClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    const Traits* t = ivtable->traits;
    assert(t->nativeSize() >= sizeof(ByteArrayObject) && "instances hold the embedded array");
    // Bytes the instance needs beyond its C++ part: sizes 120 and 96 give 24. An instance size
    // below the native size would wrap to a huge 64-bit value and be stopped by the check below.
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    if (extra > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    auto* object = new (GC::GetGC(ivtable), static_cast<size_t>(extra), GC::kZero)
        ByteArrayObject(ivtable, prototype, _defaultObjectEncoding);
    toplevel()->initByteArray(object);
    return object;
}

ByteArrayObject* ByteArrayClass::newByteArray()
{
    // The count of 0 passed to construct leaves out this one entry.
    Atom argv[] = {kNullObjectAtom};
    return static_cast<ByteArrayObject*>(atomToObject(construct(0, argv)));
}

}  // namespace tolvane
