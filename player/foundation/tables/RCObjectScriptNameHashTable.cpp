#include "player/foundation/tables/RCObjectScriptNameHashTable.h"

#include "vm/gc/RCObject.h"

RCObjectScriptNameHashTable::~RCObjectScriptNameHashTable() {
    // A value may be an object finalised earlier in the same sweep: the
    // counted release finds its word cleared and leaves it alone.
    releaseValuesAndEmpty([](uintptr_t value) { Krgc::decrementCounted(value); });
}
