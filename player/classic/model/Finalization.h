// Whether a collected object that a dying object refers to may already have
// been destroyed. A sweep runs the destructors of all the objects it finds
// dead in no particular order (and the collector's teardown finds every
// object dead), so a destructor may only call into the objects it refers to
// when they were marked. Outside a sweep every object a live one refers to is
// alive.
#pragma once

#include "vm/gc/GC.h"

inline bool mayHaveBeenFinalized(const void* object) {
    Krgc::GC* gc = Krgc::GC::GetGC(object);
    return gc->isFinishing() && !Krgc::GC::isMarked(object);
}
