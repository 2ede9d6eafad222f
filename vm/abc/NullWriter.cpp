#include "vm/abc/NullWriter.h"

namespace tolvane {

void NullWriter::onInstruction(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type)
{
    next->onInstruction(state, pc, opcode, type);
}

void NullWriter::onInstructionWithOperand(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                                          Traits* type)
{
    next->onInstructionWithOperand(state, pc, opcode, operand, type);
}

void NullWriter::onInstructionWithTwoOperands(FrameState* state, const uint8_t* pc, uint32_t opcode,
                                              uint32_t operand1, uint32_t operand2, Traits* type)
{
    next->onInstructionWithTwoOperands(state, pc, opcode, operand1, operand2, type);
}

void NullWriter::onMethodCall(FrameState* state, const uint8_t* pc, uint32_t opcode, MethodInfo* method,
                              uint32_t dispatchId, uint32_t argc, Traits* resultType)
{
    next->onMethodCall(state, pc, opcode, method, dispatchId, argc, resultType);
}

void NullWriter::onNip(FrameState* state, const uint8_t* pc)
{
    next->onNip(state, pc);
}

void NullWriter::onNullCheck(FrameState* state, int32_t index)
{
    next->onNullCheck(state, index);
}

void NullWriter::onCoerce(FrameState* state, int32_t index, Traits* type)
{
    next->onCoerce(state, index, type);
}

void NullWriter::onPrologue(FrameState* state, const uint8_t* codeStart, CodegenDriver* driver)
{
    next->onPrologue(state, codeStart, driver);
}

void NullWriter::onEpilogue(FrameState* state)
{
    next->onEpilogue(state);
}

void NullWriter::onBlockStart(FrameState* state)
{
    next->onBlockStart(state);
}

void NullWriter::onInstructionVerified(FrameState* state, const uint8_t* pc, uint32_t opcode)
{
    next->onInstructionVerified(state, pc, opcode);
}

void NullWriter::onInstructionStart(FrameState* state, const uint8_t* pc)
{
    next->onInstructionStart(state, pc);
}

void NullWriter::onAbort()
{
    next->onAbort();
}

}  // namespace tolvane
