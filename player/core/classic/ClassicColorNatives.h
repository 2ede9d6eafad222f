// The classic colour and transform objects: ColorTransform (class 1105,
// eight doubles held by the object), Transform (class 1106, a weak view of
// one display object's matrix, colour transform and pixel bounds) and the
// colour object (class 700, the colour transform of the clip its "target"
// names, in percent and offsets).
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

struct ClassicColorTransform;

// Object kinds.
inline constexpr uint8_t kClassicColorTransformKind = 37;
inline constexpr uint8_t kClassicTransformKind = 38;

void colorTransformNative(NativeCallInfo* call);
void transformNative(NativeCallInfo* call);
void colorNative(NativeCallInfo* call);

// The eight doubles of a classic ColorTransform object (kind 37); false
// (out untouched) for any other value.
bool readColorTransformObject(ClassicPlayer* player, ScriptAtom value, ClassicColorTransform* out);
