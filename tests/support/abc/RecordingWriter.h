#pragma once

// A code writer for verifier tests: records every event with its arguments
// and prints them one per line, so that a test compares the emit pass's
// events as text. Header only: the support library itself links nothing of
// the virtual machine.
//
//   instruction pushbyte :int       onInstruction (":T" only with a type)
//   operand iftrue 5                onInstructionWithOperand
//   operands callproperty 3 1 :*    onInstructionWithTwoOperands
//   call callmethod f disp=2 argc=1 :int
//   nip, nullcheck 3, coerce 3 :int
//   prologue, epilogue, block 7, start 4, verified 4 add, abort
//
// Offsets count from the code start given to onPrologue. The boundary events
// (prologue, epilogue, block, start, verified) are recorded only when asked.

#include "vm/abc/CodeWriter.h"
#include "vm/abc/FrameState.h"
#include "vm/core/AvmCore.h"
#include "vm/core/OpcodeTable.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/StringBuffer.h"

#include <string>
#include <vector>

namespace abctest {

class RecordingWriter final : public tolvane::CodeWriter {
public:
    using FrameState = tolvane::FrameState;
    using Traits = tolvane::Traits;

    explicit RecordingWriter(bool boundaries = false) : m_boundaries(boundaries) {}

    void onInstruction(FrameState*, const uint8_t*, uint32_t opcode, Traits* type) override
    {
        add("instruction " + name(opcode) + typed(type));
    }
    void onInstructionWithOperand(FrameState*, const uint8_t*, uint32_t opcode, uint32_t operand,
                                  Traits* type) override
    {
        add("operand " + name(opcode) + " " + std::to_string(operand) + typed(type));
    }
    void onInstructionWithTwoOperands(FrameState*, const uint8_t*, uint32_t opcode, uint32_t a, uint32_t b,
                                      Traits* type) override
    {
        add("operands " + name(opcode) + " " + std::to_string(a) + " " + std::to_string(b) + typed(type));
    }
    void onMethodCall(FrameState*, const uint8_t*, uint32_t opcode, tolvane::MethodInfo* method, uint32_t dispatchId,
                      uint32_t argc, Traits* result) override
    {
        std::string methodText = "null";
        if (method) {
            tolvane::StringBuffer out(method->pool()->core());
            method->print(out);
            methodText = out.c_str();
        }
        add("call " + name(opcode) + " " + methodText + " disp=" + std::to_string(dispatchId)
            + " argc=" + std::to_string(argc) + typedAlways(result));
    }
    void onNip(FrameState*, const uint8_t*) override { add("nip"); }
    void onNullCheck(FrameState*, int32_t index) override { add("nullcheck " + std::to_string(index)); }
    void onCoerce(FrameState*, int32_t index, Traits* type) override
    {
        add("coerce " + std::to_string(index) + typedAlways(type));
    }
    void onPrologue(FrameState*, const uint8_t* codeStart, tolvane::CodegenDriver*) override
    {
        m_codeStart = codeStart;
        ++prologues;
        if (m_boundaries)
            add("prologue");
    }
    void onEpilogue(FrameState*) override
    {
        if (m_boundaries)
            add("epilogue");
    }
    void onBlockStart(FrameState* state) override
    {
        if (m_boundaries)
            add("block " + std::to_string(state->pc - m_codeStart));
        blockStates.push_back(factsOf(state));
    }
    void onInstructionVerified(FrameState* state, const uint8_t* pc, uint32_t opcode) override
    {
        tops.push_back(state->stackCount > 0 ? valueText(state->stackValue(state->stackCount - 1)) : "-");
        if (m_boundaries)
            add("verified " + std::to_string(pc - m_codeStart) + " " + name(opcode));
    }
    void onInstructionStart(FrameState*, const uint8_t* pc) override
    {
        if (m_boundaries)
            add("start " + std::to_string(pc - m_codeStart));
    }
    void onAbort() override { add("abort"); }

    // The events, one per line.
    std::string text() const
    {
        std::string out;
        for (const std::string& event : events)
            out += event + "\n";
        return out;
    }

    // The type facts of the stack and locals when a block started: the
    // types' names ("*" for none, "!" after a non-null value).
    struct BlockFacts {
        std::vector<std::string> locals;
        std::vector<std::string> stack;
    };

    std::vector<std::string> events;
    std::vector<BlockFacts> blockStates;
    // The top of the operand stack after each instruction ("-" when empty).
    std::vector<std::string> tops;
    int prologues = 0;

    static std::string typeText(const Traits* type)
    {
        if (!type)
            return "*";
        tolvane::StringBuffer out(type->core());
        Traits::print(out, type);
        return out.c_str();
    }

private:
    static std::string name(uint32_t opcode) { return tolvane::opcodeInfo[opcode & 0xFF].name; }
    static std::string typed(const Traits* type) { return type ? " :" + typeText(type) : ""; }
    static std::string typedAlways(const Traits* type) { return " :" + typeText(type); }
    static std::string valueText(const tolvane::FrameValue& value)
    {
        return typeText(value.traits) + (value.notNull ? "!" : "");
    }
    static BlockFacts factsOf(const FrameState* state)
    {
        BlockFacts facts;
        for (int32_t i = 0; i < state->firstScopeSlot; ++i)
            facts.locals.push_back(valueText(state->value(i)));
        for (int32_t i = 0; i < state->stackCount; ++i)
            facts.stack.push_back(valueText(state->stackValue(i)));
        return facts;
    }
    void add(std::string event) { events.push_back(std::move(event)); }

    bool m_boundaries;
    const uint8_t* m_codeStart = nullptr;
};

}  // namespace abctest
