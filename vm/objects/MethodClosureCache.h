// The bound-method cache of one method environment: its bound methods keyed
// by receiver, neither of them kept alive by the cache.
//
// Each entry is the receiver's Atom in a hidden form (the collector's scans
// never take it for a reference) and a weak reference to the bound method,
// stored as the reference's address tagged 7. A live bound method holds its
// receiver, so an entry whose reference still reads its bound method names a
// live receiver; an entry whose bound method has died is skipped by lookups
// and dropped when the table is rebuilt.
//
// Where an entry starts its probe: a script object receiver carries a serial
// number given at its first bound method (ScriptObject::boundSerial), and the
// entry of serial s starts at pair s modulo the table. Receivers made one
// after another therefore fill neighbouring pairs, so the 120 frame methods
// a new clip reads touch the tables' recent lines instead of a random pair of
// each table; other receivers start at a hash of their Atom. A receiver
// whose serial is above every serial the table has stored cannot be in it:
// its lookup ends without a probe.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCObject.h"

#include <cstdint>

namespace Krgc {
class GC;
class GCWeakRef;
}  // namespace Krgc

namespace tolvane {

class MethodClosure;

class MethodClosureCache final : public Krgc::GCObject {
public:
    static constexpr uint32_t kMinPairs = 8;

    static MethodClosureCache* create(Krgc::GC* gc);

    // The live bound method stored for receiver (of the given serial, 0 when
    // the receiver has none), or null.
    MethodClosure* find(Atom receiver, uint32_t serial) const;
    // Enters bound for receiver; find answered null for it just before.
    void insert(Atom receiver, uint32_t serial, MethodClosure* bound);

    uint32_t capacity() const { return m_capacity; }
    // Pairs in use, live or dead.
    uint32_t count() const { return m_count; }
    // The bound method of pair i (null for an empty pair or a dead one) and
    // its weak reference (null for an empty pair).
    MethodClosure* boundAt(uint32_t pair) const;
    Krgc::GCWeakRef* refAt(uint32_t pair) const;

    // The stored form of a key: bit 63 set, so no scan takes it for a
    // pointer; 0 marks an empty pair.
    static uintptr_t hiddenKey(Atom receiver) { return receiver + (uintptr_t{1} << 63); }

private:
    uint32_t homeOf(Atom receiver, uint32_t serial) const;
    // Moves the live pairs into a new array: the same length when at most
    // half of its pairs stay, else twice as long.
    void rebuild();
    static void place(Atom* array, uint32_t capacity, uint32_t home, uintptr_t key, Atom ref);

    // Pairs of words: the hidden key, then the tagged weak reference.
    Atom* m_entries = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    uint32_t m_maxSerial = 0;
};

}  // namespace tolvane
