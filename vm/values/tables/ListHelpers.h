// How each kind of buffer list stores, reads and releases an item. Every
// helper names its buffer and provides:
//   encode(gc, item) / decode(word)   the item as a buffer word and back;
//   store(gc, buffer, slot, word)     a store over a slot, releasing its item;
//   storeInit(gc, buffer, slot, word) a store into a slot known to be empty;
//   release(slot)                     releases the slot's item and zeroes it.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RCObject.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/tables/ListBuffers.h"

#include <type_traits>

namespace tolvane {

// Pointers to collector objects, not counted: a plain store after the marking
// barrier on the buffer.
template <class T>
struct GCListHelper {
    using Buffer = CollectorListBuffer;

    static ListWord encode(Krgc::GC*, T* item) { return reinterpret_cast<ListWord>(item); }
    static T* decode(ListWord word) { return reinterpret_cast<T*>(word); }
    static void store(Krgc::GC* gc, void* buffer, ListWord* slot, ListWord word)
    {
        Krgc::GC::writeBarrierInObject(gc, buffer, slot, reinterpret_cast<const void*>(word));
    }
    static void storeInit(Krgc::GC* gc, void* buffer, ListWord* slot, ListWord word) { store(gc, buffer, slot, word); }
    static void release(ListWord* slot) { *slot = 0; }
};

// Pointers to reference-counted objects: each item holds one count.
template <class T>
struct RCListHelper {
    using Buffer = CollectorListBuffer;

    static ListWord encode(Krgc::GC*, T* item) { return reinterpret_cast<ListWord>(item); }
    static T* decode(ListWord word) { return reinterpret_cast<T*>(word); }
    static void store(Krgc::GC* gc, void* buffer, ListWord* slot, ListWord word)
    {
        Krgc::GC::writeBarrierCountedInObject(gc, buffer, slot, word);
    }
    static void storeInit(Krgc::GC* gc, void* buffer, ListWord* slot, ListWord word) { store(gc, buffer, slot, word); }
    static void release(ListWord* slot) { clearCountedWord(slot); }
};

// Atoms: counted kinds hold one count each.
struct AtomListHelper {
    using Buffer = CollectorListBuffer;

    static ListWord encode(Krgc::GC*, Atom item) { return item; }
    static Atom decode(ListWord word) { return word; }
    static void store(Krgc::GC* gc, void* buffer, ListWord* slot, ListWord word)
    {
        writeBarrierAtom(gc, buffer, slot, word);
    }
    static void storeInit(Krgc::GC* gc, void* buffer, ListWord* slot, ListWord word)
    {
        writeBarrierAtomInit(gc, buffer, slot, word);
    }
    static void release(ListWord* slot) { clearAtomField(slot); }
};

// Objects held through their weak references: the list keeps the reference,
// not the object, and reads null once the object has been collected.
template <class T>
struct WeakRefListHelper {
    using Buffer = CollectorListBuffer;

    static ListWord encode(Krgc::GC* gc, T* item)
    {
        return item ? reinterpret_cast<ListWord>(gc->weakRefFor(item)) : 0;
    }
    static T* decode(ListWord word)
    {
        return word ? static_cast<T*>(reinterpret_cast<Krgc::GCWeakRef*>(word)->get()) : nullptr;
    }
    static void store(Krgc::GC* gc, void* buffer, ListWord* slot, ListWord word)
    {
        Krgc::GC::writeBarrierInObject(gc, buffer, slot, reinterpret_cast<const void*>(word));
    }
    static void storeInit(Krgc::GC* gc, void* buffer, ListWord* slot, ListWord word) { store(gc, buffer, slot, word); }
    static void release(ListWord* slot) { *slot = 0; }
};

// Any word in fixed memory that the collector must not look at: plain stores.
template <class T>
struct UnmanagedListHelper {
    using Buffer = FixedListBuffer;
    static_assert(sizeof(T) <= sizeof(ListWord));

    static ListWord encode(Krgc::GC*, T item)
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<ListWord>(item);
        else
            return static_cast<ListWord>(item);
    }
    static T decode(ListWord word)
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(word);
        else
            return static_cast<T>(word);
    }
    static void store(Krgc::GC*, void*, ListWord* slot, ListWord word) { *slot = word; }
    static void storeInit(Krgc::GC*, void*, ListWord* slot, ListWord word) { *slot = word; }
    static void release(ListWord* slot) { *slot = 0; }
};

}  // namespace tolvane
