// Pixel-shader bytecode (32-bit tokens, instruction length in the instruction
// token) to a complete GLSL ES fragment program, in one pass over the tokens.
//
// The translation is either a program meant to compile or nothing: it never
// reads past the last token, and a stream it cannot express (labels and
// calls, predicated instructions, unbalanced or too deeply nested blocks,
// registers without a GLSL name, samplers above 31 or of a type GLSL ES
// lacks, relative reads outside a counted loop, truncated instructions)
// translates to the empty text.
#pragma once

#include "render/gpu/shaders/IShader.h"

#include <cstdint>
#include <string>

class GpuPlayerServices;

namespace shaders {

// Blocks (if, rep) nested deeper than this are refused: the GL compiler
// parses the program recursively, and the token format itself allows far
// less nesting.
inline constexpr int32_t kMaxBytecodeNesting = 64;

// The text of a `def` number: the player's number text with 15 significant
// digits (its `formatNumberText`; "%.15g" when no player answers), with ".0"
// appended when it has neither a decimal point nor an exponent. Empty for
// numbers GLSL has no literal for (infinities, NaN).
std::string defNumberText(double value, const GpuPlayerServices* services);

// The translation of `bytecode`; empty when it cannot be translated.
std::string translateBytecode(const ShaderBytecode& bytecode, const GpuPlayerServices* services);

}  // namespace shaders
