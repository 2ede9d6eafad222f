/*
 * Picks three opcodes out of the instruction stream, queues the types and functions they bring in
 * with the execution manager, and passes each instruction on unchanged to the next writer.
 */
#include "vm/abc/VerifyallWriter.h"

#include "vm/core/AbcOpcodes.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"

namespace tolvane {

void VerifyallWriter::onInstruction(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type)
{
    if (opcode == OP_newactivation)
        execMgr->enqueueTraits(type);
    next->onInstruction(state, pc, opcode, type);
}

void VerifyallWriter::onInstructionWithOperand(FrameState* state, const uint8_t* pc, uint32_t opcode,
                                               uint32_t operand, Traits* type)
{
    if (opcode == OP_newclass && type) {
        execMgr->enqueueTraits(type);
        execMgr->enqueueTraits(type->itraits());
    } else if (opcode == OP_newfunction) {
        // An index outside the pool's methods queues no function, but the type is queued all the
        // same.
        if (operand < pool->methodCount())
            execMgr->enqueueFunction(pool->methodAt(operand));
        execMgr->enqueueTraits(type);
    }
    next->onInstructionWithOperand(state, pc, opcode, operand, type);
}

}  // namespace tolvane
