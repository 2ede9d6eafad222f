/*
 * Builds the table as a single collector block, header first and atoms directly behind it, which
 * is where entries() looks. Offsets 0 and 5 become the integer atoms 0 and 5; no string is read
 * here.
 */
#include "player/swf/PoolStringTable.h"

#include <new>

PoolStringTable* PoolStringTable::create(Krgc::GC* gc, const uint8_t* pool, int32_t poolLength, int32_t count,
                                         const int32_t* offsets) {
    if (count < 0 || poolLength < 0) {
        return nullptr;
    }
    const size_t extra = static_cast<size_t>(count) * sizeof(ScriptAtom);
    void* memory = gc->allocWithExtra(sizeof(PoolStringTable), extra,
                                      Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kCanFail);
    // kCanFail lets the allocation give null, so this is checked before constructing.
    if (!memory) {
        return nullptr;
    }
    auto* table = ::new (memory) PoolStringTable();
    table->pool = pool;
    table->poolLength = poolLength;
    table->count = count;
    ScriptAtom* entries = table->entries();
    for (int32_t i = 0; i < count; ++i) {
        ::new (&entries[i]) ScriptAtom(ScriptAtom::integer(offsets[i]));
    }
    return table;
}
