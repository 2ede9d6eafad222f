// PoolStringTable: a movie's lazily interned string table. Its entries name
// strings of a pool inside the movie's data: an entry is an integer atom (the
// string's offset in the pool) until it is first read, and the interned
// string from then on. The table lives on the collector (scanned), so the
// interned strings it holds stay alive with it; the pool does not.
#pragma once

#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

class PoolStringTable : public Krgc::GCFinalizedObject {
public:
    // A table of count entries over the pool (the movie's bytes, kept alive
    // by the movie), each entry the offset given for it. Null when count is
    // negative or the table cannot be had.
    static PoolStringTable* create(Krgc::GC* gc, const uint8_t* pool, int32_t poolLength, int32_t count,
                                   const int32_t* offsets);

    const uint8_t* pool = nullptr;
    int32_t poolLength = 0;
    int32_t count = 0;
    ScriptAtom* entries() { return reinterpret_cast<ScriptAtom*>(this + 1); }

private:
    PoolStringTable() = default;
};
