#include "vm/values/tables/HeapHashtable.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/core/TolvaneScriptableObject.h"

namespace tolvane {

using Krgc::GC;

namespace {

constexpr int kTableFlags = GC::kZero | GC::kContainsPointers;

Krgc::GCWeakRef* weakRefOf(Atom word)
{
    return static_cast<Krgc::GCWeakRef*>(atomPointer(word));
}

}  // namespace

// ---- HeapHashtable

HeapHashtable::HeapHashtable(GC* gc)
{
    ht.initCapacity(gc, kInitialPairs);
}

HeapHashtable::~HeapHashtable()
{
    // Releases everything when there is an array, zeroes the words otherwise.
    ht.destroy();
}

HeapHashtable* HeapHashtable::create(GC* gc)
{
    return new (gc, kTableFlags) HeapHashtable(gc);
}

int32_t HeapHashtable::nextNameIndex(int32_t index)
{
    return ht.nextEnumIndex(index);
}

void HeapHashtable::put(Atom key, Atom value, Toplevel* toplevel)
{
    ht.put(key, value, toplevel);
}

Atom HeapHashtable::get(Atom key)
{
    return ht.get(key);
}

Atom HeapHashtable::remove(Atom key)
{
    return ht.remove(key);
}

bool HeapHashtable::contains(Atom key)
{
    return ht.contains(key);
}

uint64_t HeapHashtable::bytesUsed() const
{
    constexpr uint64_t kBytesPerAtomWord = 4;
    return uint64_t{GC::Size(this)} + kBytesPerAtomWord * ht.arrayWords();
}

bool HeapHashtable::isWeaklyHeld(Atom atom)
{
    const uintptr_t kind = atomKind(atom);
    return !atomIsNull(atom) && (kind <= kNamespaceType || kind == kDoubleType);
}

Atom HeapHashtable::wrap(GC* gc, Atom atom)
{
    if (!isWeaklyHeld(atom))
        return atom;
    return pointerToAtom(gc->weakRefFor(atomPointer(atom)), kDoubleType);
}

bool HeapHashtable::isDeadWeakRef(Atom word)
{
    return isDoubleAtom(word) && word > kAtomTagMask && !weakRefOf(word)->peek();
}

void HeapHashtable::dropDeadPairsAndGrow(bool (*isDead)(const Atom* pair), Toplevel* toplevel)
{
    if (ht.hasArray()) {
        const Atom* atoms = ht.atoms();
        for (uint32_t i = 0; i < ht.capacity(); i += 2) {
            if (isDead(atoms + i))
                ht.removePairAt(i);
        }
    }
    // Rebuilt at the same length when dead pairs were dropped, doubled
    // otherwise.
    ht.grow(toplevel);
}

Atom HeapHashtable::objectAtom(void* object)
{
    // Counted objects know their own kind; an uncounted one is a boxed number.
    if (Krgc::GCBlockHeader::of(object)->rcobject)
        return static_cast<TolvaneScriptableObject*>(static_cast<Krgc::RCObject*>(object))->toAtom();
    return pointerToAtom(object, kDoubleType);
}

// ---- WeakKeyHashtable

WeakKeyHashtable* WeakKeyHashtable::create(GC* gc)
{
    return new (gc, kTableFlags) WeakKeyHashtable(gc);
}

int32_t WeakKeyHashtable::nextNameIndex(int32_t index)
{
    for (index = ht.nextEnumIndex(index); index != 0; index = ht.nextEnumIndex(index)) {
        const Atom key = ht.keyAtEnumIndex(index);
        if (!isDoubleAtom(key) || key <= kAtomTagMask || weakRefOf(key)->get())
            return index;
        // The walk resumes from the cleared pair: the next live entry takes
        // this index's successor.
        ht.removeAtEnumIndex(index);
    }
    return 0;
}

void WeakKeyHashtable::put(Atom key, Atom value, Toplevel* toplevel)
{
    if (ht.isFull())
        dropDeadPairsAndGrow([](const Atom* pair) { return isDeadWeakRef(pair[0]); }, toplevel);
    ht.add(wrappedKey(key), value);
}

Atom WeakKeyHashtable::wrappedKey(Atom key) const
{
    return wrap(GC::GetGC(this), key);
}

void WeakKeyHashtable::putWrapped(Atom wrapped, Atom value, Toplevel* toplevel)
{
    // The wrapped key's weak reference lives on through a growth: its
    // object is live (the caller holds it), and so is the reference, held by
    // the caller until it is stored.
    if (ht.isFull())
        dropDeadPairsAndGrow([](const Atom* pair) { return isDeadWeakRef(pair[0]); }, toplevel);
    ht.add(wrapped, value);
}

Atom WeakKeyHashtable::get(Atom key)
{
    return ht.get(wrap(GC::GetGC(this), key));
}

Atom WeakKeyHashtable::remove(Atom key)
{
    return ht.remove(wrap(GC::GetGC(this), key));
}

bool WeakKeyHashtable::contains(Atom key)
{
    return ht.contains(wrap(GC::GetGC(this), key));
}

// ---- WeakValueHashtable

WeakValueHashtable* WeakValueHashtable::create(GC* gc)
{
    return new (gc, kTableFlags) WeakValueHashtable(gc);
}

void WeakValueHashtable::put(Atom key, Atom value, Toplevel* toplevel)
{
    if (ht.isFull()) {
        dropDeadPairsAndGrow(
            [](const Atom* pair) {
                return pair[0] != 0 && pair[0] != AtomHashtable::kDeletedAtom && isDeadWeakRef(pair[1]);
            },
            toplevel);
    }
    ht.add(key, wrap(GC::GetGC(this), value));
}

Atom WeakValueHashtable::unwrap(Atom stored, bool& dead)
{
    dead = false;
    if (!isDoubleAtom(stored) || stored <= kAtomTagMask)
        return stored;
    // Reading through the weak reference keeps an object found during a
    // collection alive through it.
    void* object = weakRefOf(stored)->get();
    if (!object) {
        dead = true;
        return kUndefinedAtom;
    }
    return objectAtom(object);
}

Atom WeakValueHashtable::get(Atom key)
{
    bool dead;
    const Atom value = unwrap(ht.get(key), dead);
    if (dead)
        remove(key);
    return value;
}

Atom WeakValueHashtable::remove(Atom key)
{
    bool dead;
    return unwrap(ht.remove(key), dead);
}

// ---- HeapHashtableRC

HeapHashtableRC::HeapHashtableRC(GC* gc)
{
    ht.initCapacity(gc, kInitialPairs);
}

HeapHashtableRC::~HeapHashtableRC()
{
    // Releases everything when there is an array, zeroes the words otherwise.
    ht.destroy();
}

HeapHashtableRC* HeapHashtableRC::create(GC* gc)
{
    return new (gc, kTableFlags) HeapHashtableRC(gc);
}

}  // namespace tolvane
