// ScriptNameHashTable: the classic object model's table from interned names
// to one word each (watch and accessor entries, display-property names,
// pending text-field updates).
//
// Keys are name atoms: the pointer to an interned name with the name kind in
// the low three bits. Every interned name carries its folded-name link, the
// interned lower-case form of the name (the name itself when it has no upper
// case), so names equal without regard to case share one link. The table
// hashes a name by the address of its link, which puts both spellings in one
// probe chain; exact lookups then compare name pointers, case-blind lookups
// compare links. The owner of the table supplies the link of a name (the
// table knows nothing else of the name type).
//
// Open addressing in a collected, scanned slot array whose capacity is a power
// of two. Removal leaves a deleted mark that later probes pass over; only a
// rebuild drops deleted marks.
#pragma once

#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

class ScriptNameHashTable : public Krgc::GCFinalizedObject {
public:
    // The folded-name link of a name pointer (never null for a name).
    using FoldedNameFn = uintptr_t (*)(uintptr_t name);

    struct Slot {
        uintptr_t name;   // kEmptyName, kDeletedName or a name pointer
        uintptr_t value;  // a pointer or an integer, as the owner decides
    };
    static constexpr uintptr_t kEmptyName = 0;
    static constexpr uintptr_t kDeletedName = 1;
    // Low bits of a name atom that are its kind, not its pointer.
    static constexpr uintptr_t kAtomKindMask = 7;

    // The smallest capacity; and the first capacity that aborts as too large.
    static constexpr uint32_t kMinCapacity = 2;
    static constexpr uint32_t kTooLargeCapacity = uint32_t{1} << 29;
    // A rebuild keeps the capacity (instead of doubling it) once this many
    // slots are marked deleted.
    static constexpr uint32_t kRebuildInPlaceDeleted = 5;

    // A hint of 2 or less gives capacity 2, otherwise the smallest power of
    // two not below it; 2^29 slots and more abort as an object too large.
    ScriptNameHashTable(int capacityHint, FoldedNameFn foldedName);
    ~ScriptNameHashTable() override;

    // True with the value when the name is present; exact false matches any
    // name with the same folded-name link.
    bool get(uintptr_t nameAtom, uintptr_t* value, bool exact) const;
    // get with the exact flag passed as a byte (any non-zero byte is exact).
    bool getBoolFlag(uintptr_t nameAtom, uintptr_t* value, uint8_t exact) const;
    // Overwrites the value of a matching entry, else takes the first empty
    // slot of the probe chain. The table may be rebuilt first (see source).
    void insert(uintptr_t nameAtom, uintptr_t value, bool exact);
    // Marks the matching slot deleted; true when there was one.
    bool remove(uintptr_t nameAtom, bool exact);
    // For tables whose values are counted objects: drops one count of the
    // matching entry's value, then removes the entry.
    bool removeCounted(uintptr_t nameAtom, bool exact);
    // For tables whose values are counted objects: drops the name's current
    // entry with its count, takes one count of value and stores it.
    void putCounted(uintptr_t nameAtom, uintptr_t value, bool exact);
    // Empties every slot (the capacity stays).
    void clear();
    // For tables whose values are counted objects: drops every value's
    // count, then empties every slot.
    void clearAndRelease();

    // A walk over the entries in slot order.
    struct Cursor {
        uint32_t position = 0;
        const ScriptNameHashTable* table = nullptr;
    };
    // The value of the next entry at or after the cursor's position, moving
    // the cursor past it; 0 at the end.
    static uintptr_t nextValue(Cursor* cursor);

    uint32_t capacity() const { return m_capacity; }
    // Slots taken by an entry or a deleted mark.
    uint32_t usedSlots() const { return m_used; }
    uint32_t deletedSlots() const { return m_deleted; }
    const Slot* slots() const { return m_slots; }

protected:
    // Calls release on the value of every entry, then empties every slot.
    void releaseValuesAndEmpty(void (*release)(uintptr_t value));

private:
    // The slot of the name's entry, or of the empty slot that ends its probe
    // chain when there is none.
    uint32_t findSlot(uintptr_t name, bool exact) const;
    // Marks the matching slot deleted, first passing its value to release
    // when that is not null.
    bool removeEntry(uintptr_t nameAtom, bool exact, void (*release)(uintptr_t value));
    void rebuild(uint32_t newCapacity);
    Slot* allocateSlots(uint32_t capacity);
    // The store barrier for the slot array, during incremental marking.
    void barrierOnSlots();

    Slot* m_slots = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
    uint32_t m_deleted = 0;
    FoldedNameFn m_foldedName;
};
