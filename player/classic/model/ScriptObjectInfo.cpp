#include "player/classic/model/ScriptObjectInfo.h"

ScriptObjectInfo* ScriptObjectInfo::create(Krgc::GC* gc) {
    // Zero-filled and scanned; the constructor writes the defaults that are
    // not zero.
    return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) ScriptObjectInfo();
}
