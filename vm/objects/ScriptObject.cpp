// Script objects: construction and teardown, instance creation through the
// three creation hooks, typed slots, the dynamic table and the diagnostic
// operations. The property operations are in ScriptObjectProperties.cpp.
#include "vm/objects/ScriptObject.h"

#include "vm/core/Sampler.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/tables/HeapHashtable.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tolvane {

using Krgc::GC;

// Out of line: the collector's sampler samples only while content profiles
// itself.
void ScriptObject::recordCreation(VTable* vt)
{
    if (!vt || !vt->traits)
        return;
    Sampler* sampler = vt->traits->core()->sampler;
    if (sampler && sampler->isSampling())
        sampler->recordObjectCreation(this, reinterpret_cast<uintptr_t>(vt));
}

void ScriptObject::recordDestruction()
{
    if (Sampler* sampler = vtable->traits->core()->sampler)
        sampler->objectDestroyed(this);
}

ScriptObject* ScriptObject::create(VTable* ivtable, ScriptObject* proto)
{
    const Traits* t = ivtable->traits;
    GC* gc = GC::GetGC(ivtable);
    // The Traits keep the allocator of their plain instances' size class:
    // the common creation is a pop of its free list.
    if (Krgc::GCAlloc* kept = t->plainInstanceAllocator()) [[likely]]
        return new (gc, Krgc::KeptAllocator{kept}, GC::kZero) ScriptObject(gc, ivtable, proto);
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    // A layout smaller than the native part is refused by the allocation
    // below as too large: no allocator is kept for it.
    if (t->instanceSize() >= t->nativeSize()) {
        t->keepPlainInstanceAllocator(gc->smallAllocatorFor(
            sizeof(ScriptObject) + extra, GC::kZero | GC::kFinalize | GC::kRCObject | GC::kContainsPointers));
    }
    return new (gc, static_cast<size_t>(extra), GC::kZero) ScriptObject(gc, ivtable, proto);
}

// ---- Creation

namespace {

// Whether ancestor is a proper base of vtable.
bool isProperBase(const VTable* ancestor, const VTable* vtable)
{
    if (!vtable)
        return false;
    for (const VTable* v = vtable->baseVTable; v; v = v->baseVTable) {
        if (v == ancestor)
            return true;
    }
    return false;
}

}  // namespace

ScriptObject* ScriptObject::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    if (ivtable->baseVTable) {
        // The enclosing scope of a class is its base class object: creation
        // goes up to the nearest class whose instances are native.
        MethodEnv* init = vtable->initEnvironment;
        ScopeChain* scope = init ? init->scope() : nullptr;
        if (scope && scope->getSize() > 0) {
            const Atom base = scope->getScope(scope->getSize() - 1);
            if (!isNonNullObject(base))
                toplevel()->throwVerifyError(kCorruptABCError);
            // Each step must go strictly up the base classes, so the walk
            // ends: an enclosing object that is no base class of this one
            // (a global object whose own scope holds itself, the class
            // itself, an unrelated class) ends it with a plain object, as an
            // empty scope does.
            auto* baseClass = dynamic_cast<ClassClosure*>(atomToObject(base));
            auto* self = dynamic_cast<ClassClosure*>(this);
            if (baseClass && isProperBase(baseClass->ivtable(), self ? self->ivtable() : ivtable))
                return baseClass->createInstance(ivtable, prototype);
        }
    }
    ivtable->plainCreation = 1;
    return create(ivtable, prototype);
}

ScriptObject* defaultCreateInstanceHook(ClassClosure* cls, VTable* ivtable)
{
    ScriptObject* prototype = cls->prototypePtr();
    if (!prototype) {
        ClassClosure* objectClass = cls->toplevel()->objectClass;
        prototype = objectClass ? objectClass->prototypePtr() : nullptr;
        cls->prototype = prototype;
    }
    ivtable->plainCreation = 0;
    ScriptObject* object = cls->createInstance(ivtable, prototype);
    ivtable->createInstanceHook = ivtable->plainCreation ? plainCreateInstanceHook : classCreateInstanceHook;
    return object;
}

ScriptObject* plainCreateInstanceHook(ClassClosure* cls, VTable* ivtable)
{
    return ScriptObject::create(ivtable, cls->prototypePtr());
}

ScriptObject* classCreateInstanceHook(ClassClosure* cls, VTable* ivtable)
{
    return cls->createInstance(ivtable, cls->prototypePtr());
}

// ---- Slots

Atom ScriptObject::getSlotAtom(uint32_t index)
{
    // The slot's offset and kind come from the Traits' own table: no
    // bindings look-up through their weak reference on every read.
    const uint32_t storage = vtable->traits->slotStorageWord(index);
    void* p = reinterpret_cast<char*>(this) + SlotDescriptor::offsetOf(storage);
    switch (SlotDescriptor::kindOf(storage)) {
    case kSlotAtom:
        return *static_cast<Atom*>(p);
    case kSlotString:
        return pointerToAtom(*static_cast<void**>(p), kStringType);
    case kSlotNamespace:
        return pointerToAtom(*static_cast<void**>(p), kNamespaceType);
    case kSlotObject:
        return pointerToAtom(*static_cast<void**>(p), kObjectType);
    case kSlotInt:
        return core()->intToAtom(*static_cast<int32_t*>(p));
    case kSlotUint:
        return core()->uintToAtom(*static_cast<uint32_t*>(p));
    case kSlotBoolean:
        return *static_cast<int32_t*>(p) ? kTrueAtom : kFalseAtom;
    case kSlotNumber: {
        const double value = *static_cast<double*>(p);
        if (const Atom integer = integerAtomIfExact(value))
            return integer;
        return core()->doubleToAtom(value);
    }
    }
    return kUndefinedAtom;
}

void ScriptObject::storeSlotFromAtom(uint32_t index, Atom value)
{
    const SlotDescriptor& slot = vtable->traits->getBindings()->slot(index);
    void* p = slotAddress(slot);
    AvmCore* c = core();
    GC* gc = GC::GetGC(this);
    // The value is converted before the store, so that a conversion that
    // raises leaves the slot as it was.
    auto storePointer = [&](const void* pointer) {
        GC::writeBarrierCountedInObject(gc, this, p, reinterpret_cast<uintptr_t>(pointer));
    };
    auto coercionFailed = [&]() {
        toplevel()->throwTypeErrorArgs2(kCheckTypeFailedError, c->formatAtom(value), c->typeNameForError(slot.type));
    };
    const bool nullOrUndefined = value <= kUndefinedAtom;
    switch (slot.kind()) {
    case kSlotAtom:
        if (value == kUndefinedAtom && slot.type)
            value = kNullObjectAtom;
        writeBarrierAtom(gc, this, static_cast<Atom*>(p), value);
        return;
    case kSlotInt:
    case kSlotUint:
        *static_cast<int32_t*>(p) = c->atomToInt32(value);
        return;
    case kSlotNumber:
        *static_cast<double*>(p) = c->atomToNumber(value);
        return;
    case kSlotBoolean:
        *static_cast<int32_t*>(p) = c->atomToBoolean(value) ? 1 : 0;
        return;
    case kSlotString:
        storePointer(nullOrUndefined ? nullptr : c->atomToString(value));
        return;
    case kSlotNamespace:
        if (!nullOrUndefined && !isNamespaceAtom(value))
            coercionFailed();
        storePointer(nullOrUndefined ? nullptr : atomPointer(value));
        return;
    case kSlotObject:
        if (nullOrUndefined) {
            storePointer(nullptr);
            return;
        }
        if (!isObjectAtom(value) || !slot.type || !atomToObject(value)->traits()->subtypeOf(slot.type))
            coercionFailed();
        storePointer(atomPointer(value));
        return;
    }
}

// ---- The dynamic table

AtomHashtable* ScriptObject::setUpTable(AtomHashtable* table)
{
    table->initCapacity(GC::GetGC(this), 2);
    table->setDontEnumSupport();
    return table;
}

AtomHashtable* ScriptObject::dynamicTableWithRoom(uint32_t pairs)
{
    const Traits* t = vtable->traits;
    auto* table = reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(this) + t->dynamicTableOffset());
    if (t->hasFlag(Traits::kHeapTable) || table->capacity()) {
        table = dynamicTable();
    } else {
        // setUpTable's first set-up, at the size asked for.
        table->setDontEnumSupport();
        pairs = std::max<uint32_t>(pairs, 2);
    }
    table->reserve(pairs, toplevel());
    return table;
}

AtomHashtable* ScriptObject::heapTableAt(char* at)
{
    return &(*reinterpret_cast<HeapHashtable**>(at))->ht;
}

// ---- Diagnostics

uint64_t ScriptObject::bytesUsed() const
{
    const Traits* t = vtable->traits;
    uint64_t bytes = t->instanceSize();
    if (!t->dynamicTableOffset())
        return bytes;
    if (t->hasFlag(Traits::kHeapTable)) {
        const char* at = reinterpret_cast<const char*>(this) + t->dynamicTableOffset();
        return bytes + (*reinterpret_cast<HeapHashtable* const*>(at))->bytesUsed();
    }
    // The figure content reads: 4 bytes per Atom word, the position cache
    // included.
    constexpr uint64_t kAccountedAtomBytes = 4;
    const AtomHashtable* table = const_cast<ScriptObject*>(this)->dynamicTable();
    return bytes + kAccountedAtomBytes * table->arrayWords();
}

String* ScriptObject::typeTagString()
{
    AvmCore* c = core();
    String* text = c->concatStringsOrNull(c->newStringFromConstantCString("[object "), vtable->traits->name());
    return c->concatStringsOrNull(text, c->charStrings[']']);
}

PrintWriter& ScriptObject::printDiagnostic(PrintWriter& out) const
{
    const Traits* t = vtable->traits;
    if (t->name())
        Traits::print(out, t);
    else
        out.writeCString("{}");
    char hex[2 * sizeof(Atom) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, toAtom());
    return out.writeChar('@').writeCString(hex);
}

}  // namespace tolvane
