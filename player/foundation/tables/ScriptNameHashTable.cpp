#include "player/foundation/tables/ScriptNameHashTable.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/RCObject.h"

#include <bit>
#include <cassert>
#include <cstddef>

using Krgc::GC;

namespace {

// The first step between probed slots; every further step is one longer, so
// the slots visited are h, h+7, h+15, h+24, ... Over a power-of-two capacity
// this sequence reaches every slot within twice the capacity in steps.
constexpr uint32_t kFirstProbeStep = 7;
// Names are 8-byte aligned: the low bits of a link's address carry nothing.
constexpr unsigned kNameAlignmentShift = 3;

uint32_t capacityForHint(int hint) {
    if (hint <= static_cast<int>(ScriptNameHashTable::kMinCapacity)) {
        return ScriptNameHashTable::kMinCapacity;
    }
    const uint64_t capacity = std::bit_ceil(static_cast<uint64_t>(hint));
    if (capacity >= ScriptNameHashTable::kTooLargeCapacity) {
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    }
    return static_cast<uint32_t>(capacity);
}

uintptr_t namePointerOf(uintptr_t nameAtom) {
    return nameAtom & ~ScriptNameHashTable::kAtomKindMask;
}

}  // namespace

ScriptNameHashTable::ScriptNameHashTable(int capacityHint, FoldedNameFn foldedName) : m_foldedName(foldedName) {
    assert(foldedName);
    const uint32_t capacity = capacityForHint(capacityHint);
    m_slots = allocateSlots(capacity);
    m_capacity = capacity;
}

ScriptNameHashTable::~ScriptNameHashTable() {
    if (m_slots) {
        GC::freeObject(m_slots);
    }
    m_slots = nullptr;
    m_capacity = 0;
    m_used = 0;
    m_deleted = 0;
}

ScriptNameHashTable::Slot* ScriptNameHashTable::allocateSlots(uint32_t capacity) {
    if (capacity >= kTooLargeCapacity) {
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    }
    // Zero-filled: every slot starts empty. Scanned: names and counted values
    // are kept alive by marking through the array.
    return static_cast<Slot*>(
        GC::GetGC(this)->alloc(size_t{capacity} * sizeof(Slot), GC::kZero | GC::kContainsPointers));
}

void ScriptNameHashTable::barrierOnSlots() {
    GC::GetGC(m_slots)->barrierOnContainer(m_slots);
}

uint32_t ScriptNameHashTable::findSlot(uintptr_t name, bool exact) const {
    assert(name > kAtomKindMask);
    const uintptr_t folded = m_foldedName(name);
    const uint32_t mask = m_capacity - 1;
    uint32_t index = static_cast<uint32_t>(folded >> kNameAlignmentShift) & mask;
    uint32_t step = kFirstProbeStep;
    for (uint64_t probes = 0;; ++probes) {
        // The growth rule keeps a fifth of the slots empty, and the probe
        // sequence reaches every slot, so an empty slot ends every chain.
        assert(probes < 2 * uint64_t{m_capacity});
        const Slot& slot = m_slots[index];
        if (slot.name == kEmptyName || slot.name == name) {
            return index;
        }
        if (!exact && slot.name > kDeletedName && m_foldedName(slot.name) == folded) {
            return index;
        }
        index = (index + step) & mask;
        ++step;
    }
}

bool ScriptNameHashTable::get(uintptr_t nameAtom, uintptr_t* value, bool exact) const {
    const uintptr_t name = namePointerOf(nameAtom);
    if (name == 0) {
        return false;
    }
    const Slot& slot = m_slots[findSlot(name, exact)];
    if (slot.name == kEmptyName) {
        return false;
    }
    *value = slot.value;
    return true;
}

bool ScriptNameHashTable::getBoolFlag(uintptr_t nameAtom, uintptr_t* value, uint8_t exact) const {
    return get(nameAtom, value, exact != 0);
}

void ScriptNameHashTable::insert(uintptr_t nameAtom, uintptr_t value, bool exact) {
    const uintptr_t name = namePointerOf(nameAtom);
    // A word without a pointer is no name; storing it would look like an
    // empty slot that is counted as used.
    assert(name != 0);
    if (name == 0) {
        return;
    }
    // Rebuilt before the slots are four fifths full: doubled, or at the same
    // capacity when enough deleted marks can be dropped instead.
    if (5 * (uint64_t{m_used} + 1) >= 4 * uint64_t{m_capacity}) {
        rebuild(m_deleted < kRebuildInPlaceDeleted ? 2 * m_capacity : m_capacity);
    }
    Slot& slot = m_slots[findSlot(name, exact)];
    barrierOnSlots();
    if (slot.name == kEmptyName) {
        slot.name = name;
        ++m_used;
    }
    slot.value = value;
}

bool ScriptNameHashTable::remove(uintptr_t nameAtom, bool exact) {
    return removeEntry(nameAtom, exact, nullptr);
}

bool ScriptNameHashTable::removeCounted(uintptr_t nameAtom, bool exact) {
    return removeEntry(nameAtom, exact, [](uintptr_t value) { Krgc::decrementCounted(value); });
}

void ScriptNameHashTable::putCounted(uintptr_t nameAtom, uintptr_t value, bool exact) {
    removeCounted(nameAtom, exact);
    Krgc::incrementCounted(value);
    insert(nameAtom, value, exact);
}

void ScriptNameHashTable::clear() {
    releaseValuesAndEmpty(nullptr);
}

void ScriptNameHashTable::clearAndRelease() {
    releaseValuesAndEmpty([](uintptr_t value) { Krgc::decrementCounted(value); });
}

bool ScriptNameHashTable::removeEntry(uintptr_t nameAtom, bool exact, void (*release)(uintptr_t value)) {
    const uintptr_t name = namePointerOf(nameAtom);
    if (name == 0) {
        return false;
    }
    Slot& slot = m_slots[findSlot(name, exact)];
    if (slot.name == kEmptyName) {
        return false;
    }
    if (release) {
        release(slot.value);
    }
    // The mark keeps later entries of the probe chain reachable; the used
    // count stays until a rebuild drops the mark.
    slot.name = kDeletedName;
    slot.value = 0;
    ++m_deleted;
    return true;
}

uintptr_t ScriptNameHashTable::nextValue(Cursor* cursor) {
    const ScriptNameHashTable* table = cursor->table;
    while (cursor->position < table->m_capacity) {
        const Slot& slot = table->m_slots[cursor->position++];
        if (slot.name > kDeletedName) {
            return slot.value;
        }
    }
    return 0;
}

void ScriptNameHashTable::rebuild(uint32_t newCapacity) {
    Slot* const old = m_slots;
    const uint32_t oldCapacity = m_capacity;
    m_slots = allocateSlots(newCapacity);
    m_capacity = newCapacity;
    m_used = 0;
    m_deleted = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].name <= kDeletedName) {
            continue;
        }
        m_slots[findSlot(old[i].name, true)] = old[i];
        ++m_used;
    }
    // The table now refers to a new array: a table already marked is scanned
    // again so that marking reaches it.
    GC::writeBarrierNoStore(GC::GetGC(this), &m_slots);
    GC::freeObject(old);
}

void ScriptNameHashTable::releaseValuesAndEmpty(void (*release)(uintptr_t value)) {
    for (uint32_t i = 0; i < m_capacity; ++i) {
        Slot& slot = m_slots[i];
        if (release && slot.name > kDeletedName) {
            release(slot.value);
        }
        slot.name = kEmptyName;
        slot.value = 0;
    }
    m_used = 0;
    m_deleted = 0;
}
