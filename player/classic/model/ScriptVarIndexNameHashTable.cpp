/*
 * Keeps an open-addressed index from names to record numbers. Slots hold numbers only, so probing
 * reads the names from the records array, which callers must pass in matching the index. The used
 * count includes slots marked deleted; insert therefore rebuilds in time to leave an empty slot,
 * without which a probe for an absent name would not end. Rebuilding or clearing resets both
 * counts.
 */
#include "player/classic/model/ScriptVarIndexNameHashTable.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <bit>
#include <cstring>

using Krgc::GC;

namespace {

// A table is rebuilt at the same capacity (not doubled) once this many slots
// are marked deleted.
constexpr uint32_t kRebuildInPlaceDeleted = 5;

// A hint of 5 gives 8; zero and negative hints give the minimum.
uint32_t capacityForHint(int hint) {
    if (hint <= static_cast<int>(ScriptVarIndexNameHashTable::kMinCapacity)) {
        return ScriptVarIndexNameHashTable::kMinCapacity;
    }
    const uint64_t capacity = std::bit_ceil(static_cast<uint64_t>(hint));
    if (capacity >= ScriptVarIndexNameHashTable::kTooLargeCapacity) {
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    }
    return static_cast<uint32_t>(capacity);
}

}  // namespace

ScriptVarIndexNameHashTable::ScriptVarIndexNameHashTable(int capacityHint) {
    const uint32_t capacity = capacityForHint(capacityHint);
    m_slots = allocateSlots(capacity);
    m_capacity = capacity;
}

ScriptVarIndexNameHashTable::~ScriptVarIndexNameHashTable() {
    if (m_slots) {
        GC::freeObject(m_slots);
    }
    m_slots = nullptr;
    m_capacity = 0;
    m_used = 0;
    m_deleted = 0;
}

// The limit is tested here too because doubling in rebuild bypasses capacityForHint.
int32_t* ScriptVarIndexNameHashTable::allocateSlots(uint32_t capacity) {
    if (capacity >= kTooLargeCapacity) {
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    }
    // Record numbers only: not scanned. Every byte 0xFF: every slot -1.
    auto* slots = static_cast<int32_t*>(GC::GetGC(this)->alloc(size_t{capacity} * sizeof(int32_t), 0));
    std::memset(slots, 0xFF, size_t{capacity} * sizeof(int32_t));
    return slots;
}

// The record must already carry its name. A name that has a slot gets the new number there, and
// the used count stays.
void ScriptVarIndexNameHashTable::insert(const ScriptVariable* records, int32_t n, bool exact) {
    const uintptr_t name = records[n].namePointer();
    if (!name || !m_slots) {
        return;
    }
    // With capacity 8, five used slots still pass (30 < 32), six trigger a rebuild (35 >= 32).
    if (5 * (uint64_t{m_used} + 1) >= 4 * uint64_t{m_capacity}) {
        rebuild(records, m_deleted < kRebuildInPlaceDeleted ? 2 * m_capacity : m_capacity);
    }
    int32_t& slot = m_slots[findSlot(records, name, exact)];
    if (slot == kEmptySlot) {
        ++m_used;
    }
    slot = n;
}

// Must run while the record still has its name, since the probe compares against it.
bool ScriptVarIndexNameHashTable::remove(const ScriptVariable* records, ScriptAtom name, bool exact) {
    const uintptr_t key = name.pointerValue();
    if (key <= ScriptVariable::kNameWordTags || !m_slots) {
        return false;
    }
    int32_t& slot = m_slots[findSlot(records, key, exact)];
    if (slot == kEmptySlot) {
        return false;
    }
    // Marking the slot empty instead would cut off names further along the probe chain.
    slot = kDeletedSlot;
    ++m_deleted;
    return true;
}

void ScriptVarIndexNameHashTable::clear() {
    std::memset(m_slots, 0xFF, size_t{m_capacity} * sizeof(int32_t));
    m_used = 0;
    m_deleted = 0;
}

void ScriptVarIndexNameHashTable::rebuild(const ScriptVariable* records, uint32_t newCapacity) {
    int32_t* const old = m_slots;
    const uint32_t oldCapacity = m_capacity;
    m_slots = allocateSlots(newCapacity);
    m_capacity = newCapacity;
    m_used = 0;
    m_deleted = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        const int32_t n = old[i];
        if (n < 0 || !records[n].isLive()) {
            continue;
        }
        // Exact matching keeps records whose names differ only in case in separate slots.
        m_slots[findSlot(records, records[n].namePointer(), true)] = n;
        ++m_used;
    }
    // The table now refers to a new, unmarked array: a table that marking
    // has already scanned is scanned again, or the sweep would free the new
    // slots under it.
    GC::writeBarrierNoStore(GC::GetGC(this), &m_slots);
    GC::freeObject(old);
}
