/*
 * Gives the events of the base writer empty bodies, so that a derived writer can override the ones
 * it needs and inherit a no-op for the rest. An event that reaches one of these bodies ends there:
 * nothing is recorded, passed on or changed in the frame state.
 */
#include "vm/abc/CodeWriter.h"

namespace tolvane {

void CodeWriter::onInstruction(FrameState*, const uint8_t*, uint32_t, Traits*) {}
void CodeWriter::onInstructionWithOperand(FrameState*, const uint8_t*, uint32_t, uint32_t, Traits*) {}
void CodeWriter::onInstructionWithTwoOperands(FrameState*, const uint8_t*, uint32_t, uint32_t, uint32_t, Traits*) {}
void CodeWriter::onMethodCall(FrameState*, const uint8_t*, uint32_t, MethodInfo*, uint32_t, uint32_t, Traits*) {}
void CodeWriter::onNip(FrameState*, const uint8_t*) {}
void CodeWriter::onNullCheck(FrameState*, int32_t) {}
void CodeWriter::onCoerce(FrameState*, int32_t, Traits*) {}
void CodeWriter::onPrologue(FrameState*, const uint8_t*, CodegenDriver*) {}
void CodeWriter::onEpilogue(FrameState*) {}
void CodeWriter::onBlockStart(FrameState*) {}
void CodeWriter::onInstructionVerified(FrameState*, const uint8_t*, uint32_t) {}
void CodeWriter::onInstructionStart(FrameState*, const uint8_t*) {}
void CodeWriter::onAbort() {}

}  // namespace tolvane
