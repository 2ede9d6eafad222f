// One decoded instruction of the verifier.
#pragma once

#include "vm/abc/Verifier.h"

namespace tolvane {

struct Verifier::Instruction {
    const uint8_t* pc = nullptr;
    const uint8_t* next = nullptr;
    // lookupswitch: the first of its case_count + 1 offsets.
    const uint8_t* caseTable = nullptr;
    uint32_t opcode = 0;
    uint32_t imm30 = 0;
    uint32_t imm30b = 0;
    int32_t imm24 = 0;
    int32_t imm8 = 0;
};

}  // namespace tolvane

#include "vm/objects/Multiname.h"

namespace tolvane {

// A multiname operand: its index, the decoded name and how many runtime
// parts of it lie on the operand stack.
struct Verifier::NameOperand {
    uint32_t index = 0;
    Multiname name;
    int32_t runtimeParts = 0;
};

}  // namespace tolvane
