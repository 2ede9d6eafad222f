// Classes 1 and 4: the attribute flags of an object's properties, and the
// installation of a comma-separated list of one class's natives (plain
// functions or getter/setter pairs) with the version flags of their names.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

// Class 1 (any index): object, property list or null, flags to set,
// optional flags to clear. Both masks 0 set "length" to 0 instead.
void propertyFlagsNative(NativeCallInfo* call);
// Class 4: object, class id, name list, optional first method index; index
// 1 installs getter/setter pairs, any other index plain functions.
void installNativesNative(NativeCallInfo* call);
