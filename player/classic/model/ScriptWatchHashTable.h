// ScriptWatchHashTable: the watch and accessor entries of one classic object,
// by interned name. Each value is a WatchEntry; the scanned slot array keeps
// the entries alive.
#pragma once

#include "player/classic/model/ClassicNames.h"
#include "player/foundation/tables/ScriptNameHashTable.h"

class WatchEntry;

class ScriptWatchHashTable final : public ScriptNameHashTable {
public:
    // The capacity hint of a table made for an object's first entry.
    static constexpr int kDefaultCapacityHint = 16;

    explicit ScriptWatchHashTable(int capacityHint = kDefaultCapacityHint)
        : ScriptNameHashTable(capacityHint, foldedNameLink) {}

    WatchEntry* entry(uintptr_t nameAtom, bool exact) const {
        uintptr_t value = 0;
        return get(nameAtom, &value, exact) ? reinterpret_cast<WatchEntry*>(value) : nullptr;
    }
};
