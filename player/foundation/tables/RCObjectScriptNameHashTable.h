// RCObjectScriptNameHashTable: a name table whose values are counted objects
// of the collected heap (each entry's value holds one count, taken by whoever
// stored it).
#pragma once

#include "player/foundation/tables/ScriptNameHashTable.h"

class RCObjectScriptNameHashTable final : public ScriptNameHashTable {
public:
    using ScriptNameHashTable::ScriptNameHashTable;
    // Drops the count of every value through the deferred reference count (a
    // value that reaches zero enters its collector's zero-count table and is
    // freed by a later reap unless something still refers to it), then
    // empties the table before the base table frees its slots. Deleting the
    // table does the same and returns it to its collector.
    ~RCObjectScriptNameHashTable() override;
};
