// Stores of Atoms into fields of collected objects. An Atom of a counted kind
// (object, string, namespace) holds one reference count for as long as it is
// in a field; a number Atom points at a collected but uncounted box and needs
// only the marking barrier; undefined, booleans and integers are plain values.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCBlockHeader.h"
#include "vm/gc/RCObject.h"

#include <cstddef>

namespace tolvane {

inline Krgc::RCObject* countedAtomTarget(Atom a)
{
    return static_cast<Krgc::RCObject*>(atomPointer(a));
}

// Whether the destructor of the counted object at object has yet to run. A
// sweep runs the destructors of the objects that died together one after
// another, and a holder finalised after what it held still releases it: the
// held object's life has then ended and its memory is not read. The answer
// comes from the collector's state byte of the object (its finalise bit,
// cleared before the destructor runs), which lives in the block's header,
// not in the object.
inline bool countedObjectLives(const void* object)
{
    const uint8_t state = *Krgc::GC::stateByteOf(object);
    return (state & Krgc::kItemFinalize) && (state & Krgc::kItemMarkBits) != Krgc::kItemFree;
}

// Releases one count of the counted object a word refers to (its tag bits
// ignored; words below 8 refer to nothing), unless that object's destructor
// has already run. Only a sweep (the finishing of a cycle, the collector's
// teardown) runs the destructor of an object that is still counted, and it
// runs those of every object that died with it: outside it a counted word's
// referent lives (its count holds it out of the zero-count table, so a reap
// cannot have freed it before the holder), and the state byte is read only
// while the referent's collector finishes.
inline void releaseCounted(uintptr_t word)
{
    if (word <= kAtomTagMask)
        return;
    void* object = atomPointer(word);
    if (Krgc::GC::GetGC(object)->isFinishing() && !countedObjectLives(object)) [[unlikely]]
        return;
    static_cast<Krgc::RCObject*>(object)->decrementRef();
}

// releaseCounted of the word in a field, which becomes 0.
inline void clearCountedWord(uintptr_t* field)
{
    releaseCounted(*field);
    *field = 0;
}

inline void releaseAtom(Atom a)
{
    if (isCountedAtom(a))
        releaseCounted(a);
}

// The count and the marking barrier of a new value, without the store.
inline void retainAtomInContainer(Krgc::GC* gc, const void* container, Atom value)
{
    if (atomKind(value) > kNamespaceType && atomKind(value) != kDoubleType)
        return;
    if (isCountedAtom(value))
        countedAtomTarget(value)->incrementRef();
    gc->barrierOnContainer(container);
}

// Releases the old value of the field, counts the new one, applies the
// marking barrier on the container and stores. Storing a value over itself
// releases and counts the same object, leaving its count unchanged.
inline void writeBarrierAtom(Krgc::GC* gc, const void* container, Atom* field, Atom value)
{
    releaseAtom(*field);
    retainAtomInContainer(gc, container, value);
    *field = value;
}

// The same for a field known to hold nothing: no old value is released.
inline void writeBarrierAtomInit(Krgc::GC* gc, const void* container, Atom* field, Atom value)
{
    retainAtomInContainer(gc, container, value);
    *field = value;
}

// writeBarrierAtomInit for a field given by its address alone: the collector
// is the one of the field's page and the container the object that holds the
// field, which must therefore lie in the first page of its object (larger
// objects pass their container to writeBarrierAtomInit).
inline void writeBarrierAtomInitAtAddress(Atom* field, Atom value)
{
    writeBarrierAtomInit(Krgc::GC::GetGC(field), Krgc::GC::containerOfField(field), field, value);
}

// Releases the counted value of a field and stores 0.
inline void clearAtomField(Atom* field)
{
    releaseAtom(*field);
    *field = 0;
}

// clearAtomField over count consecutive words, in order.
inline void releaseAtomArray(Atom* atoms, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        clearAtomField(&atoms[i]);
}

}  // namespace tolvane
