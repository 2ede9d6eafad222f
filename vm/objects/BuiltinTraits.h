// The traits of a builtin type by its code (1 … kBuiltinTypeCount), as the
// core's table stores them.
#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/objects/Traits.h"

namespace tolvane {

inline Traits* builtinTraitsOf(AvmCore* core, BuiltinType code)
{
    return static_cast<Traits*>(core->builtinTraits[code - 1]);
}

}  // namespace tolvane
