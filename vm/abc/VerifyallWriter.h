// In verify-all mode, queues with the execution manager what a verified body
// defines: the classes of newclass, the closures of newfunction and the
// activations of newactivation, so that they are verified in later rounds.
#pragma once

#include "vm/abc/NullWriter.h"

namespace tolvane {

class BaseExecMgr;
class PoolObject;

class VerifyallWriter final : public NullWriter {
public:
    VerifyallWriter(CodeWriter* next, PoolObject* pool, BaseExecMgr* execMgr)
        : NullWriter(next), pool(pool), execMgr(execMgr)
    {
    }

    void onInstruction(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type) override;
    void onInstructionWithOperand(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                                  Traits* type) override;

    PoolObject* pool;
    BaseExecMgr* execMgr;
};

}  // namespace tolvane
