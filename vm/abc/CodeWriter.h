// The receiver of what the verifier learns about each instruction. The base
// writer ignores every event; writers that do work derive from NullWriter
// and forward to the next writer of their chain.
#pragma once

#include <cstdint>

namespace tolvane {

class CodegenDriver;
class FrameState;
class MethodInfo;
class Traits;

class CodeWriter {
public:
    virtual ~CodeWriter() = default;
    virtual void onInstruction(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type);
    virtual void onInstructionWithOperand(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                                          Traits* type);
    virtual void onInstructionWithTwoOperands(FrameState* state, const uint8_t* pc, uint32_t opcode,
                                              uint32_t operand1, uint32_t operand2, Traits* type);
    virtual void onMethodCall(FrameState* state, const uint8_t* pc, uint32_t opcode, MethodInfo* method,
                              uint32_t dispatchId, uint32_t argc, Traits* resultType);
    virtual void onNip(FrameState* state, const uint8_t* pc);
    virtual void onNullCheck(FrameState* state, int32_t index);
    virtual void onCoerce(FrameState* state, int32_t index, Traits* type);
    virtual void onPrologue(FrameState* state, const uint8_t* codeStart, CodegenDriver* driver);
    virtual void onEpilogue(FrameState* state);
    virtual void onBlockStart(FrameState* state);
    virtual void onInstructionVerified(FrameState* state, const uint8_t* pc, uint32_t opcode);
    virtual void onInstructionStart(FrameState* state, const uint8_t* pc);
    virtual void onAbort();
};

}  // namespace tolvane
