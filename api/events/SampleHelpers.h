// What the sampler natives ask of the event system's toplevel: the memory
// size of a script value as a sample reports it.
#pragma once

#include "vm/core/Atom.h"

namespace tolvane {

// 4 for null, undefined, booleans and integers; 8 for a boxed double; an
// object's, string's or namespace's own size report.
double sampleValueSize(Atom value);

}  // namespace tolvane
