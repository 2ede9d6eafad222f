// The head of the writer chain in the emit pass: records the static scope
// types that closures (newfunction), classes (newclass) and activations
// (newactivation) will have, and checks them against scopes recorded by
// earlier verifications.
#pragma once

#include "vm/abc/NullWriter.h"

namespace tolvane {

class ScopeTypeChain;
class Toplevel;
class Verifier;

class ScopeWriter final : public NullWriter {
public:
    ScopeWriter(CodeWriter* next, MethodInfo* method, Toplevel* toplevel, Verifier* driver)
        : NullWriter(next), method(method), toplevel(toplevel), driver(driver)
    {
    }

    void onInstruction(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type) override;
    void onInstructionWithOperand(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                                  Traits* type) override;

    // The scope chain a method's code sees outside its own scope stack: a
    // closure's recorded chain, or its declaring Traits' declared scope.
    static const ScopeTypeChain* declaringScopeOf(const MethodInfo* method);
    // Same object, or the same sizes, owner and entries.
    static bool sameChain(const ScopeTypeChain* a, const ScopeTypeChain* b);

    MethodInfo* method;
    Toplevel* toplevel;
    Verifier* driver;

private:
    void recordActivation(Traits* activation);
    void recordFunction(FrameState* state, uint32_t index, Traits* type);
    void recordClass(FrameState* state, Traits* classTraits);
};

}  // namespace tolvane
