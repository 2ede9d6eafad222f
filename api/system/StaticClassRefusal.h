// The construct operation of the static-only classes of the system package:
// ArgumentError 2012 ("%1 class cannot be instantiated.") naming the class.
#pragma once

#include "vm/core/Atom.h"

namespace tolvane {

class ClassClosure;

inline constexpr int32_t kClassCannotBeInstantiated = 2012;

// Raises ArgumentError 2012 with the class's qualified name
// ("zinth.system::System").
[[noreturn]] void refuseConstructionQualified(ClassClosure* cls);
// Raises ArgumentError 2012 with the given bare name ("Security").
[[noreturn]] void refuseConstructionNamed(ClassClosure* cls, const char* name);

}  // namespace tolvane
