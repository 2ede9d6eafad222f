// The three kinds of value a shader reads from or writes to: a BitmapData
// (8-bit pixels), a ByteArray or a Vector.<Number> (32-bit float values).
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class PlayerToplevel;

enum class ShaderTargetKind : int32_t { kNone, kBitmapData, kByteArray, kNumberVector };

// The kind of a value, told in this order: BitmapData, ByteArray,
// Vector.<Number>; kNone for anything else, null and undefined included.
ShaderTargetKind shaderTargetKindOf(PlayerToplevel* toplevel, Atom value);

}  // namespace tolvane
