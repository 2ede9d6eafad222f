#include "vm/abc/ScopeWriter.h"

#include "vm/abc/FrameState.h"
#include "vm/abc/Verifier.h"
#include "vm/core/AbcOpcodes.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"

#include <vector>

namespace tolvane {

namespace {

std::vector<ScopeTypeChain::NewEntry> liveScopes(const FrameState* state)
{
    std::vector<ScopeTypeChain::NewEntry> entries;
    entries.reserve(static_cast<size_t>(state->scopeCount));
    for (int32_t i = 0; i < state->scopeCount; ++i)
        entries.push_back({state->scopeValue(i).traits, state->scopeValue(i).isWith});
    return entries;
}

}  // namespace

const ScopeTypeChain* ScopeWriter::declaringScopeOf(const MethodInfo* method)
{
    if (const ScopeTypeChain* chain = method->declaringScopeChain())
        return chain;
    Traits* declarer = method->declaringTraits();
    return declarer ? declarer->declaringScope() : nullptr;
}

bool ScopeWriter::sameChain(const ScopeTypeChain* a, const ScopeTypeChain* b)
{
    if (a == b)
        return true;
    return a && b && a->owner() == b->owner() && a->equals(b);
}

void ScopeWriter::onInstruction(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type)
{
    if (opcode == OP_newactivation && type)
        recordActivation(type);
    next->onInstruction(state, pc, opcode, type);
}

void ScopeWriter::recordActivation(Traits* activation)
{
    if ((method->activationWord() & MethodInfo::kScopeTag) || activation->declaringScope())
        return;
    const ScopeTypeChain* outer = declaringScopeOf(method);
    if (!outer)
        return;
    ScopeTypeChain* chain = const_cast<ScopeTypeChain*>(outer);
    if (chain->owner() != activation)
        chain = chain->cloneWithNewOwner(toplevel->core()->gc, activation);
    activation->setDeclaringScope(chain);
    method->setActivationScope(chain);
}

void ScopeWriter::onInstructionWithOperand(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                                           Traits* type)
{
    if (opcode == OP_newfunction)
        recordFunction(state, operand, type);
    else if (opcode == OP_newclass && type)
        recordClass(state, type);
    next->onInstructionWithOperand(state, pc, opcode, operand, type);
}

void ScopeWriter::recordFunction(FrameState* state, uint32_t index, Traits* type)
{
    AvmCore* core = toplevel->core();
    const auto entries = liveScopes(state);
    ScopeTypeChain* chain = ScopeTypeChain::create(core->gc, type, declaringScopeOf(method), entries.data(),
                                                   static_cast<uint32_t>(entries.size()), nullptr, nullptr);
    MethodInfo* function = method->pool()->methodAt(index);
    if (!function->declaringScopeChain())
        function->setDeclaringScope(toplevel, chain);
    const ScopeTypeChain* recorded = function->declaringScopeChain();
    if (!sameChain(recorded, chain)) {
        if (function != method)
            toplevel->throwVerifyError(kCorruptABCError);
        if (recorded->owner() != type) {
            PrintWriter& out = core->console;
            out.writeCString("ERROR in ScopeChain::create, mismatched traits ");
            Traits::print(out, type).writeCString(" ");
            Traits::print(out, recorded->owner()).writeCString("\n");
            toplevel->throwVerifyError(kCorruptABCError);
        }
    }
    if (driver->isVerbose())
        driver->traceScopeChain("function-scope", chain);
}

void ScopeWriter::recordClass(FrameState* state, Traits* classTraits)
{
    AvmCore* core = toplevel->core();
    Traits* instance = classTraits->itraits();
    const auto entries = liveScopes(state);
    ScopeTypeChain* classScope = ScopeTypeChain::create(core->gc, classTraits, declaringScopeOf(method),
                                                        entries.data(), static_cast<uint32_t>(entries.size()),
                                                        nullptr, classTraits);
    if (state->scopeCount > 0) {
        // The base class object is the innermost scope when a class is made.
        Traits* top = state->scopeValue(state->scopeCount - 1).traits;
        if (!top || !instance || top->itraits() != instance->baseTraits())
            driver->verifyFailed(kCorruptABCError);
    }
    ScopeTypeChain* instanceScope =
        ScopeTypeChain::create(core->gc, instance, classScope, nullptr, 0, classTraits, instance);
    classTraits->checkOverridesInHierarchy(toplevel);
    instance->checkOverridesInHierarchy(toplevel);
    if (!classTraits->declaringScope()) {
        classTraits->setDeclaringScope(classScope);
        instance->setDeclaringScope(instanceScope);
    } else if (!sameChain(classTraits->declaringScope(), classScope) || !instance->declaringScope()
               || !sameChain(instance->declaringScope(), instanceScope)) {
        toplevel->throwVerifyError(kCorruptABCError);
    }
    if (driver->isVerbose())
        driver->traceScopeChain("class-scope", classTraits->declaringScope());
}

}  // namespace tolvane
