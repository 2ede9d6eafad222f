// A test's stand-in instance of a class whose native part is larger than the
// C++ class standing in for it (a plain dispatcher for a display class): the
// allocation spans the instance traits' whole size, since the machine lays the
// class's slots and its dynamic table out behind the real native layout.
#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include <cstddef>

namespace tolvane {

template <class Cls, class... Args>
Cls* makeStandIn(VTable* ivtable, Args... args)
{
    const size_t total = ivtable->traits->instanceSize();
    const size_t extra = total > sizeof(Cls) ? total - sizeof(Cls) : 0;
    return new (Krgc::GC::GetGC(ivtable), extra, Krgc::GC::kZero) Cls(ivtable, args...);
}

}  // namespace tolvane
