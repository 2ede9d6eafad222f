#include "api/utils/DictionaryObject.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/tables/HeapHashtable.h"

namespace tolvane {

namespace {

// The stored form of a key held weakly: its weak reference tagged as a
// number (see HeapHashtable).
bool isWeakReferenceWord(Atom word)
{
    return isDoubleAtom(word) && word > kAtomTagMask;
}

}  // namespace

DictionaryObject::DictionaryObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    useClassReads();
    // Scripts only see instances whose constructor ran init; the table is
    // made here already so that no path finds the word empty.
    setTable(HeapHashtable::create(Krgc::GC::GetGC(this)));
}

HeapHashtable* DictionaryObject::table() const
{
    const char* at = reinterpret_cast<const char*>(this) + vtable->traits->dynamicTableOffset();
    return *reinterpret_cast<HeapHashtable* const*>(at);
}

void DictionaryObject::setTable(HeapHashtable* table)
{
    char* at = reinterpret_cast<char*>(this) + vtable->traits->dynamicTableOffset();
    Krgc::GC::writeBarrierInObject(Krgc::GC::GetGC(this), this, at, table);
}

bool DictionaryObject::weakKeys() const
{
    return table()->weakKeys();
}

void DictionaryObject::init(bool weakKeys)
{
    HeapHashtable* current = table();
    // A second init (content cannot call it; a subclass constructor could
    // run twice only through native code) keeps a table that holds entries.
    if (current->weakKeys() == weakKeys || current->ht.count() != 0)
        return;
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    setTable(weakKeys ? WeakKeyHashtable::create(gc) : HeapHashtable::create(gc));
}

Atom DictionaryObject::getAtomPropertyVirtual(Atom name)
{
    if (!isObjectName(name))
        return getPlainAtomProperty(name);
    // An object name never reaches the prototype chain.
    const Atom value = table()->get(name);
    return value ? value : kUndefinedAtom;
}

void DictionaryObject::setAtomProperty(Atom name, Atom value)
{
    if (!isObjectName(name)) {
        ScriptObject::setAtomProperty(name, value);
        return;
    }
    table()->put(name, value, toplevel());
}

bool DictionaryObject::deleteAtomProperty(Atom name)
{
    if (!isObjectName(name))
        return ScriptObject::deleteAtomProperty(name);
    table()->remove(name);
    return true;
}

bool DictionaryObject::hasAtomProperty(Atom name)
{
    if (!isObjectName(name))
        return ScriptObject::hasAtomProperty(name);
    return table()->contains(name);
}

int32_t DictionaryObject::nextNameIndex(int32_t index)
{
    // The table's own walk: a weak-keyed one drops the entries whose key
    // object was collected.
    return table()->nextNameIndex(index);
}

Atom DictionaryObject::nextName(int32_t index)
{
    HeapHashtable* t = table();
    const Atom key = t->ht.keyAtEnumIndex(index);
    if (key <= kUndefinedAtom)
        return kNullStringAtom;
    if (t->weakKeys() && isWeakReferenceWord(key)) {
        void* referent = static_cast<Krgc::GCWeakRef*>(atomPointer(key))->get();
        // Only object names are held weakly by the dictionary's operations.
        return referent ? pointerToAtom(referent, kObjectType) : kUndefinedAtom;
    }
    return key;
}

Atom DictionaryObject::nextValue(int32_t index)
{
    HeapHashtable* t = table();
    if (t->ht.keyAtEnumIndex(index) <= kUndefinedAtom)
        return kNullStringAtom;
    return t->ht.valueAtEnumIndex(index);
}

DictionaryClass::DictionaryClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    ivtable()->traits->setFlag(Traits::kHeapTable);
}

ScriptObject* DictionaryClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<DictionaryObject>(ivtable, prototype);
}

}  // namespace tolvane
