// ScriptVarIndexNameHashTable: the index of a classic object's records (the
// movie loader's description calls it VariableHashIndex). Each
// slot holds the number of a record in the object's array (-1 empty, -2
// deleted); the key of a slot is the name of its record.
//
// Probing and growth are those of ScriptNameHashTable: the first slot comes
// from the folded-name link of the name, so both spellings of a name share a
// probe chain; exact lookups compare name pointers, case-blind ones folded
// links. Removal marks the slot deleted; only a rebuild drops the marks.
#pragma once

#include "player/classic/model/ClassicNames.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptVariable.h"
#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>


class ScriptVarIndexNameHashTable final : public Krgc::GCFinalizedObject {
public:
    static constexpr int32_t kEmptySlot = -1;
    static constexpr int32_t kDeletedSlot = -2;
    static constexpr uint32_t kMinCapacity = 2;
    // The first capacity that aborts as too large.
    static constexpr uint32_t kTooLargeCapacity = uint32_t{1} << 30;

    // A hint of 2 or less gives 2, otherwise the smallest power of two not
    // below it.
    explicit ScriptVarIndexNameHashTable(int capacityHint);
    ~ScriptVarIndexNameHashTable() override;

    // True with the record number when the name has a slot.
    bool lookup(const ScriptVariable* records, ScriptAtom name, int32_t* index, bool exact) const {
        const uintptr_t key = name.pointerValue();
        if (key <= kNameWordTags || !m_slots) {
            return false;
        }
        const int32_t n = m_slots[findSlot(records, key, exact)];
        if (n < 0) {
            return false;
        }
        *index = n;
        return true;
    }
    // Enters record number n under its record's name (rebuilding first when
    // four fifths would be used).
    void insert(const ScriptVariable* records, int32_t n, bool exact);
    // Marks the name's slot deleted; true when there was one.
    bool remove(const ScriptVariable* records, ScriptAtom name, bool exact);
    // Every slot empty, the counts zero.
    void clear();

    uint32_t capacity() const { return m_capacity; }
    uint32_t usedSlots() const { return m_used; }
    uint32_t deletedSlots() const { return m_deleted; }
    bool hasSlots() const { return m_slots != nullptr; }

private:
    // As ScriptNameHashTable: slots h, h+7, h+15, h+24 ... reach every slot
    // of a power-of-two table within twice its capacity.
    static constexpr uint32_t kFirstProbeStep = 7;
    static constexpr unsigned kNameAlignmentShift = 3;
    static constexpr uintptr_t kNameWordTags = 7;

    // The slot of the name's record, or the empty slot that ends its chain.
    uint32_t findSlot(const ScriptVariable* records, uintptr_t name, bool exact) const {
        const uintptr_t folded = foldedNameLink(name);
        const uint32_t mask = m_capacity - 1;
        uint32_t index = static_cast<uint32_t>(folded >> kNameAlignmentShift) & mask;
        uint32_t step = kFirstProbeStep;
        for (;;) {
            const int32_t n = m_slots[index];
            if (n == kEmptySlot) {
                return index;
            }
            if (n >= 0) {
                const uintptr_t slotName = records[n].namePointer();
                if (slotName == name || (!exact && slotName > 1 && foldedNameLink(slotName) == folded)) {
                    return index;
                }
            }
            index = (index + step) & mask;
            ++step;
        }
    }
    void rebuild(const ScriptVariable* records, uint32_t newCapacity);
    int32_t* allocateSlots(uint32_t capacity);

    int32_t* m_slots = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
    uint32_t m_deleted = 0;
};
