// The opcode table of the ABC instruction set, indexed by opcode byte: the
// verifier reads the operand counts and can-throw flags, the instruction
// printer the operand counts and mnemonics.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane {

struct OpcodeInfo {
    // -1 for an opcode that is illegal in a method body (unassigned, or an
    // internal instruction only code writers produce).
    int8_t operandCount;
    // Whether the instruction may raise, so that it gets handler edges.
    int8_t canThrow;
    // The net change of the operand stack without the operand-dependent parts.
    int8_t stackEffect;
    uint8_t reserved;
    // The mnemonic; "0x" and two upper-case hexadecimal digits for an
    // unassigned code.
    const char* name;
};

inline constexpr size_t kOpcodeCount = 256;

extern const std::array<OpcodeInfo, kOpcodeCount> opcodeInfo;

}  // namespace tolvane
