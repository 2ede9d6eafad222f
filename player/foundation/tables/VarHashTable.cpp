/*
 * Supplies the base table with hashing, comparison and release of keys that are pointers to text
 * read in place, so a key's bytes must stay alive and unchanged while it is stored.
 */
#include "player/foundation/tables/VarHashTable.h"

#include "player/foundation/text/CStringMatch.h"
#include "vm/gc/SystemAlloc.h"

VarHashTable::VarHashTable(int initialSize, uint8_t flags) : HashTable(initialSize), m_flags(flags) {}

VarHashTable::~VarHashTable() {
    // Owned keys are freed here, while this class's releaseEntry is in place.
    removeAll();
}

uint32_t VarHashTable::hashKey(uintptr_t key) const {
    return hashStringNoCase(keyText(key));
}

bool VarHashTable::keysEqual(uintptr_t storedKey, uintptr_t key) const {
    // A null text equals nothing, not even another null.
    return equalStrings(keyText(storedKey), keyText(key), (m_flags & kCaseSensitive) != 0);
}

void VarHashTable::releaseEntry(uintptr_t key, uintptr_t) {
    if ((m_flags & kOwnsKeys) && key) {
        Krgc::systemFree(reinterpret_cast<void*>(key));
    }
}
