// The driver: the two passes, block entry states, the work queue, merging
// with the type join, and failure reporting.
#include "vm/abc/Verifier.h"

#include "vm/abc/ScopeWriter.h"
#include "vm/core/AbcOpcodes.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VerboseFlags.h"
#include "vm/gc/GC.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/StringBuffer.h"

#include <cstring>

namespace tolvane {

namespace {

// The largest object the collector hands out; a frame whose entries would
// be larger is refused as corrupt rather than allocated.
constexpr uint64_t kMaxFrameBytes = UINT32_MAX;

uint32_t readHeaderU30(const uint8_t*& p)
{
    uint64_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        const uint8_t byte = *p++;
        value |= uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80))
            break;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

Verifier::Verifier(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, AbcEnv* abcEnv)
    : m_method(method),
      m_signature(signature),
      m_pool(method->pool()),
      m_toplevel(toplevel),
      m_abcEnv(abcEnv),
      m_core(method->pool()->core()),
      m_verbose(method->pool()->verboseFlags() & kVerboseVerify)
{
}

Verifier::~Verifier()
{
    freeStates();
}

void Verifier::freeStates()
{
    FrameState::destroy(m_current);
    m_current = nullptr;
    if (!m_blockStates)
        return;
    for (uint32_t i = 0; i < m_blockStates->length(); ++i)
        FrameState::destroy(reinterpret_cast<FrameState*>(m_blockStates->valueAt(i)));
    delete m_blockStates;
    m_blockStates = nullptr;
    m_workQueue = nullptr;
}

// ---- CodegenDriver

bool Verifier::hasBlockState(const uint8_t* pc) const
{
    return m_blockStates && m_blockStates->contains(reinterpret_cast<uintptr_t>(pc));
}

uint32_t Verifier::blockCount() const
{
    return m_blockStates ? m_blockStates->length() : 0;
}

FrameState* Verifier::blockStateAt(const uint8_t* pc) const
{
    uintptr_t state = 0;
    if (!m_blockStates || !m_blockStates->get(reinterpret_cast<uintptr_t>(pc), state))
        return nullptr;
    return reinterpret_cast<FrameState*>(state);
}

// ---- Helpers

String* Verifier::text(const char* chars)
{
    return m_core->newStringFromConstantCString(chars);
}

String* Verifier::decimal(int64_t value)
{
    StringBuffer buffer(m_core);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    buffer.writeCString(digits);
    return buffer.toString();
}

String* Verifier::methodName(MethodInfo* method)
{
    return m_core->methodInfoToString(method);
}

String* Verifier::typeName(const Traits* type)
{
    return m_core->typeNameForError(type);
}

Traits* Verifier::builtin(int32_t code) const
{
    return static_cast<Traits*>(m_core->builtinTraits[code - 1]);
}

const ScopeTypeChain* Verifier::outerScope() const
{
    if (const ScopeTypeChain* chain = m_method->declaringScopeChain())
        return chain;
    Traits* declarer = m_method->declaringTraits();
    return declarer ? declarer->declaringScope() : nullptr;
}

uint32_t Verifier::outerSize() const
{
    const ScopeTypeChain* chain = outerScope();
    return chain ? chain->size() : 0;
}

bool Verifier::isMachineType(const Traits* type)
{
    switch (Traits::builtinCodeOf(type)) {
    case kBuiltinBoolean:
    case kBuiltinInt:
    case kBuiltinNumber:
    case kBuiltinObject:
    case kBuiltinUint:
    case kBuiltinVoid:
        return true;
    default:
        return false;
    }
}

bool Verifier::isNumericType(const Traits* type)
{
    const BuiltinType code = Traits::builtinCodeOf(type);
    return code == kBuiltinInt || code == kBuiltinUint || code == kBuiltinNumber;
}

// ---- verify

void Verifier::verify(CodeWriter* callerChain)
{
    // The sampler sees verification as a pseudo-call named "[verify]" when
    // that name exists; without it the entry stays unlinked.
    String* label = m_core->sampler ? m_core->findInternedUtf8("[verify]", 8) : nullptr;
    CallStackEntry pseudoCall(m_core, label);

    if (!m_method->bodyPos())
        m_toplevel->throwVerifyErrorArgs1(1001, methodName(m_method));
    if (!m_method->declaringTraits())
        verifyFailed(1039);
    if (m_verbose) {
        PrintWriter& out = m_core->console;
        MethodInfo::print(out.writeCString("\ntypecheck "), m_method).writeCString("\n");
    }
    runPass(false);

    ScopeWriter scopeWriter(callerChain, m_method, m_toplevel, this);
    m_writer = &scopeWriter;
    if (m_verbose) {
        PrintWriter& out = m_core->console;
        MethodInfo::print(out.writeCString("\nverify "), m_method).writeCString("\n");
    }
    runPass(true);
    m_writer = nullptr;
}

void Verifier::runPass(bool emit)
{
    m_secondPass = emit;
    if (!emit)
        m_writer = &m_plainWriter;
    locateCode();
    if (!emit)
        buildHandlerTable();
    buildEntryState();
    if (m_verbose && !emit) {
        traceScopeChain("outer-scope", outerScope());
        traceFrameState("", m_current);
    }
    m_writer->onPrologue(m_current, m_codeStart, this);

    if (!emit) {
        if (m_codeLength > 0 && m_codeStart[0] == OP_label)
            flowTo(m_codeStart - 1, m_codeStart);
        else
            verifyFrom(m_codeStart);
        while (FrameState* state = m_workQueue) {
            m_workQueue = state->queueNext;
            state->queueNext = nullptr;
            state->queued = false;
            verifyFrom(loadBlockState(state));
        }
        m_writer->onEpilogue(m_current);
        FrameState::destroy(m_current);
        m_current = nullptr;
        return;
    }

    const uint8_t* end = m_codeStart;
    if (!hasBlockState(m_codeStart))
        end = verifyFrom(m_codeStart);
    for (uint32_t i = 0; i < blockCount(); ++i) {
        auto* state = reinterpret_cast<FrameState*>(m_blockStates->valueAt(i));
        const uint8_t* start = loadBlockState(state);
        if (start < end)
            verifyFailed(1021);
        end = verifyFrom(start);
    }
    m_current->pc = m_codeStart + m_codeLength;
    m_writer->onEpilogue(m_current);
}

void Verifier::locateCode()
{
    const uint8_t* pos = m_method->bodyPos();
    // The body reader has checked these fields: each is below 2^30 and the
    // code lies inside the block.
    const uint32_t maxStack = readHeaderU30(pos);
    const uint32_t localCount = readHeaderU30(pos);
    const uint32_t initScope = readHeaderU30(pos);
    const uint32_t maxScope = readHeaderU30(pos);
    m_codeLength = readHeaderU30(pos);
    m_codeStart = pos;
    checkFrameLayout(maxStack, localCount, initScope, maxScope);
}

void Verifier::checkFrameLayout(uint64_t maxStack, uint64_t localCount, uint64_t initScope, uint64_t maxScope)
{
    // A scope size below zero would put the operand stack on the locals,
    // and a frame whose entries pass the collector's object limit cannot be
    // held: both are corrupt bodies, refused before any state exists.
    const int64_t scopeSize = static_cast<int64_t>(maxScope) - static_cast<int64_t>(initScope);
    if (scopeSize < 0)
        m_toplevel->throwVerifyError(kCorruptABCError);
    uint64_t slots = maxStack + localCount + static_cast<uint64_t>(scopeSize);
    slots += slots & 1;
    if (slots * sizeof(FrameValue) > kMaxFrameBytes)
        m_toplevel->throwVerifyError(kCorruptABCError);
    m_layout.slotCount = static_cast<int32_t>(slots);
    m_layout.firstScopeSlot = static_cast<int32_t>(localCount);
    m_layout.firstStackSlot = static_cast<int32_t>(localCount + static_cast<uint64_t>(scopeSize));
    m_maxStack = static_cast<int32_t>(maxStack);
    m_localCount = static_cast<int32_t>(localCount);
}

void Verifier::buildEntryState()
{
    const int32_t paramCount = m_signature->paramCount();
    if (int64_t{m_localCount} < int64_t{paramCount} + 1)
        m_toplevel->throwVerifyError(kCorruptABCError);
    Traits* declarer = m_method->declaringTraits();
    const bool isInit = declarer && declarer->init() == m_method;
    if (!isInit && !outerScope())
        verifyFailed(1101, methodName(m_method));

    FrameState::destroy(m_current);
    m_current = nullptr;
    m_current = FrameState::create(m_layout);
    m_current->pc = m_codeStart;
    m_current->setType(0, m_signature->receiverTraits(), true);
    for (int32_t i = 1; i <= paramCount; ++i)
        m_current->setType(i, m_signature->paramTraits(i), false);
    if (m_method->flags() & (MethodInfo::kNeedRest | MethodInfo::kNeedArguments)) {
        const int32_t index = paramCount + 1;
        if (index >= m_localCount)
            verifyFailed(1025, decimal(index));
        m_current->setType(index, builtin(kBuiltinArray), true);
    }
}

// ---- Edges, merging, blocks

void Verifier::enqueue(FrameState* state)
{
    state->queued = true;
    state->queueNext = m_workQueue;
    m_workQueue = state;
}

void Verifier::flowTo(const uint8_t* from, const uint8_t* target)
{
    if (m_secondPass)
        return;
    if (target < m_codeStart || target >= m_codeStart + m_codeLength)
        verifyFailed(1021);
    FrameState* state = blockStateAt(target);
    if (target <= from && !state && *target != OP_label)
        verifyFailed(1021);
    bool changed;
    if (state) {
        changed = mergeInto(state);
    } else {
        if (m_blockStates && target > from) {
            // The block that starts nearest before the target: when its last
            // verification ran past the target, it must be checked again up
            // to the new block start.
            uint32_t low = 0;
            uint32_t high = m_blockStates->length();
            while (low < high) {
                const uint32_t middle = low + (high - low) / 2;
                if (m_blockStates->keyAt(middle) < reinterpret_cast<uintptr_t>(target))
                    low = middle + 1;
                else
                    high = middle;
            }
            if (low > 0) {
                auto* before = reinterpret_cast<FrameState*>(m_blockStates->valueAt(low - 1));
                if (before->pc > from && !before->queued) {
                    if (m_verbose) {
                        separator();
                        m_core->console.writeCString("RE-QUEUE B").writeInt(offsetOf(before->pc)).writeChar(':');
                    }
                    enqueue(before);
                }
            }
        }
        if (!m_blockStates)
            m_blockStates = new (m_core->gc) BlockStateMap(m_core->gc, kBlockMapCapacity);
        state = FrameState::create(m_layout);
        m_blockStates->put(reinterpret_cast<uintptr_t>(target), reinterpret_cast<uintptr_t>(state));
        state->pc = target;
        state->copyFrom(*m_current);
        if (m_verbose) {
            separator();
            traceLabelled("MERGE FIRST B", target, state);
            separator();
        }
        changed = true;
    }
    const bool wasHeader = state->loopHeader;
    state->loopHeader = wasHeader || target <= from;
    if ((state->loopHeader != wasHeader || changed) && !state->queued)
        enqueue(state);
}

bool Verifier::mergeInto(FrameState* target)
{
    if (m_verbose) {
        separator();
        traceLabelled("MERGE CURRENT ", m_current->pc, m_current);
        traceLabelled("MERGE TARGET B", target->pc, target);
    }
    if (m_current->stackCount != target->stackCount)
        verifyFailed(1030, decimal(m_current->stackCount), decimal(target->stackCount));
    if (m_current->scopeCount != target->scopeCount)
        verifyFailed(1031, decimal(m_current->scopeCount), decimal(target->scopeCount));
    bool changed = false;
    auto mergeRange = [&](int32_t first, int32_t count) {
        for (int32_t i = first; i < first + count; ++i) {
            const FrameValue& u = m_current->value(i);
            FrameValue& v = target->value(i);
            if (u.isWith != v.isWith)
                verifyFailed(1068, typeName(v.traits), typeName(u.traits));
            Traits* joined = joinTypes(m_core, u.traits, v.traits);
            const bool notNull = v.notNull && u.notNull;
            if (joined != v.traits || notNull != v.notNull)
                changed = true;
            v.traits = joined;
            v.notNull = notNull;
        }
    };
    mergeRange(0, m_current->firstScopeSlot);
    mergeRange(m_current->firstScopeSlot, m_current->scopeCount);
    mergeRange(m_current->firstStackSlot, m_current->stackCount);
    if (m_verbose) {
        traceLabelled("AFTER MERGE B", target->pc, target);
        separator();
    }
    return changed;
}

Traits* Verifier::joinTypes(AvmCore* core, Traits* u, Traits* v)
{
    if (u == v)
        return u;
    if (!u || !v)
        return nullptr;
    auto* nullType = static_cast<Traits*>(core->builtinTraits[kBuiltinNull - 1]);
    if (v == nullType && !isMachineType(u))
        return u;
    if (u == nullType && !isMachineType(v))
        return v;
    for (Traits* t = v; t; t = t->baseTraits())
        t->setFlag(Traits::kVerifierMark);
    Traits* common = nullptr;
    for (Traits* t = u; t && !common; t = t->baseTraits())
        if (t->hasFlag(Traits::kVerifierMark))
            common = t;
    for (Traits* t = v; t; t = t->baseTraits())
        t->setFlag(Traits::kVerifierMark, false);
    return common;
}

const uint8_t* Verifier::loadBlockState(FrameState* state)
{
    m_current->copyFrom(*state);
    m_current->pc = state->pc;
    if (m_verbose)
        traceLabelled("B", state->pc, m_current);
    m_writer->onBlockStart(m_current);
    return state->pc;
}

// ---- Failure

void Verifier::verifyFailed(int32_t id, String* arg1, String* arg2, String* arg3)
{
    if (!m_verbose) {
        // The same method again with the trace on, so that the console holds
        // the trace up to the failing check; what that run raises is dropped.
        Verifier traced(m_method, m_signature, m_toplevel, m_abcEnv);
        traced.m_verbose = true;
        traced.m_handlerRangeStart = m_handlerRangeStart;
        traced.m_handlerRangeEnd = m_handlerRangeEnd;
        CodeWriter plain;
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kCatchAndDrop;
        frame.beginTry(m_core);
        try {
            traced.verify(&plain);
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
        }
        frame.endTry();
    }
    m_toplevel->throwVerifyErrorArgs3(id, arg1, arg2, arg3);
}

}  // namespace tolvane
