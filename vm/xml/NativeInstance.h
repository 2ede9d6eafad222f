// Instances of the XML subsystem's native classes: the C++ object and the
// room the class's Traits add behind its native part, zeroed.
#pragma once

#include "vm/gc/GC.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include <cassert>
#include <cstdint>

namespace tolvane {

template <class T, class... Args>
T* newNativeInstance(VTable* ivtable, Args... args)
{
    const Traits* t = ivtable->traits;
    assert(t->nativeSize() >= sizeof(T) && "the class's native part holds the C++ object");
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    return new (Krgc::GC::GetGC(ivtable), static_cast<size_t>(extra), Krgc::GC::kZero) T(ivtable, args...);
}

}  // namespace tolvane
