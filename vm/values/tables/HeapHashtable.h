// An Atom hashtable wrapped in a heap object of its own, with virtual
// operations, so that an owner can hold a table whose keys or values are weak
// (see WeakKeyHashtable and WeakValueHashtable). The object is scanned and
// finalizable: when the collector finds it dead, its destructor releases the
// counts of everything in the table.
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/values/tables/AtomHashtable.h"

#include <cstdint>

namespace tolvane {

class Toplevel;

class HeapHashtable : public Krgc::GCFinalizedObject {
public:
    // The pairs a new table has room for.
    static constexpr uint32_t kInitialPairs = 2;

    explicit HeapHashtable(Krgc::GC* gc);
    ~HeapHashtable() override;

    // A new table on gc's heap.
    static HeapHashtable* create(Krgc::GC* gc);

    // The index after index in the table's enumeration, 0 at the end.
    virtual int32_t nextNameIndex(int32_t index);
    // Grows when full (toplevel, or none, chooses how an impossible size is
    // reported) and stores the pair.
    virtual void put(Atom key, Atom value, Toplevel* toplevel = nullptr);
    virtual Atom get(Atom key);
    virtual Atom remove(Atom key);
    virtual bool contains(Atom key);
    virtual bool weakKeys() const { return false; }
    virtual bool weakValues() const { return false; }
    // The object's heap item and 4 bytes per Atom word of the array, the
    // figure content reads on every host.
    virtual uint64_t bytesUsed() const;

    AtomHashtable ht;

protected:
    // The heap objects an Atom of kind object, string, namespace or number
    // points to are held weakly through their weak reference, tagged as a
    // number; other Atoms (undefined, booleans, integers, nulls) stay as
    // they are.
    static bool isWeaklyHeld(Atom atom);
    static Atom wrap(Krgc::GC* gc, Atom atom);
    // Whether a stored word is a weak reference whose object was collected.
    static bool isDeadWeakRef(Atom word);
    // The object of a live weak reference as an Atom of its own kind.
    static Atom objectAtom(void* object);
    // The growth of a full weak table: the pairs whose weakly held object
    // was collected are dropped first.
    void dropDeadPairsAndGrow(bool (*isDead)(const Atom* pair), Toplevel* toplevel);
};

// The table with weakly held object keys: an entry whose key object has
// been collected is dropped when the table is about to grow and when an
// enumeration meets it. Two different objects are two keys, whatever they
// hold: owners that want text keys intern their strings first.
class WeakKeyHashtable final : public HeapHashtable {
public:
    explicit WeakKeyHashtable(Krgc::GC* gc) : HeapHashtable(gc) {}

    static WeakKeyHashtable* create(Krgc::GC* gc);

    int32_t nextNameIndex(int32_t index) override;
    void put(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool contains(Atom key) override;
    bool weakKeys() const override { return true; }

    // The key as the table holds it: an object key's weak reference (made
    // when the object has none yet) tagged 7, any other key as it is.
    Atom wrappedKey(Atom key) const;
    // get and put of a key wrapped once by wrappedKey, for owners that look
    // a key up and then store under it (the bound-method cache).
    Atom getWrapped(Atom wrapped) const { return ht.get(wrapped); }
    void putWrapped(Atom wrapped, Atom value, Toplevel* toplevel);
};

// The table with weakly held object values: an entry whose value object has
// been collected is dropped when the table is about to grow and when it is
// read.
class WeakValueHashtable final : public HeapHashtable {
public:
    explicit WeakValueHashtable(Krgc::GC* gc) : HeapHashtable(gc) {}

    static WeakValueHashtable* create(Krgc::GC* gc);

    void put(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool weakValues() const override { return true; }

private:
    // The stored value as the caller sees it; a dead reference reads
    // undefined.
    static Atom unwrap(Atom stored, bool& dead);
};

// A table without operations of its own, for owners that call the table's
// get and put directly (the event system).
class HeapHashtableRC final : public Krgc::GCFinalizedObject {
public:
    static constexpr uint32_t kInitialPairs = 4;

    explicit HeapHashtableRC(Krgc::GC* gc);
    ~HeapHashtableRC() override;

    static HeapHashtableRC* create(Krgc::GC* gc);

    AtomHashtable ht;
};

}  // namespace tolvane
