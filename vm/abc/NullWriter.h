// A writer in a chain: every event it does not handle itself goes on to the
// next writer unchanged.
#pragma once

#include "vm/abc/CodeWriter.h"

namespace tolvane {

class NullWriter : public CodeWriter {
public:
    explicit NullWriter(CodeWriter* next) : next(next) {}

    void onInstruction(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type) override;
    void onInstructionWithOperand(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                                  Traits* type) override;
    void onInstructionWithTwoOperands(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand1,
                                      uint32_t operand2, Traits* type) override;
    void onMethodCall(FrameState* state, const uint8_t* pc, uint32_t opcode, MethodInfo* method,
                      uint32_t dispatchId, uint32_t argc, Traits* resultType) override;
    void onNip(FrameState* state, const uint8_t* pc) override;
    void onNullCheck(FrameState* state, int32_t index) override;
    void onCoerce(FrameState* state, int32_t index, Traits* type) override;
    void onPrologue(FrameState* state, const uint8_t* codeStart, CodegenDriver* driver) override;
    void onEpilogue(FrameState* state) override;
    void onBlockStart(FrameState* state) override;
    void onInstructionVerified(FrameState* state, const uint8_t* pc, uint32_t opcode) override;
    void onInstructionStart(FrameState* state, const uint8_t* pc) override;
    void onAbort() override;

    CodeWriter* next;
};

}  // namespace tolvane
