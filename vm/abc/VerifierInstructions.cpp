// The instruction loop and the checks of every instruction family except
// names, properties and calls (VerifierNames.cpp).
#include "vm/abc/Verifier.h"

#include "vm/abc/ScopeWriter.h"
#include "vm/abc/VerifierInstruction.h"
#include "vm/core/AbcOpcodes.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExceptionHandler.h"
#include "vm/core/OpcodeTable.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcVarint.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"

namespace tolvane {

namespace {

constexpr uint64_t kU30Limit = uint64_t{1} << 30;
// Type applications nest no deeper than this before the name is refused.
constexpr int kMaxTypeNesting = 32;

// Covers the branches that compare two operands. The opcodes between the two ranges (jump, iftrue,
// iffalse) take one operand or none and are handled in the switch of checkInstruction.
bool isConditionalBranch(uint32_t op)
{
    return (op >= OP_ifnlt && op <= OP_ifnge) || (op >= OP_ifeq && op <= OP_ifstrictne);
}

}  // namespace

// ---- Decoding

void Verifier::decode(const uint8_t* pc, Instruction& insn)
{
    // Every operand byte is checked against the end of the code before it
    // is read: an instruction whose operands run past the code is refused
    // with 1012 without a byte beyond it being touched.
    const uint8_t* end = m_codeStart + m_codeLength;
    const uint8_t* p = pc + 1;
    auto need = [&](uint64_t bytes) {
        if (static_cast<uint64_t>(end - p) < bytes)
            verifyFailed(1012);
    };
    // Reads seven bits per byte, lowest first, and stops after five bytes at the latest: 0x80 0x01
    // gives 128. The result stays in 64 bits so that the limit check below sees bits that a 32-bit
    // value would lose.
    auto readU30 = [&]() {
        uint64_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            need(1);
            const uint8_t byte = *p++;
            value |= uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80))
                break;
        }
        return value;
    };
    insn.pc = pc;
    insn.opcode = *pc;
    // The byte after the opcode is kept raw, whatever the operand format. It stays 0 when the
    // opcode is the last byte of the code, so this peek needs no refusal of its own.
    insn.imm8 = p < end ? *p : 0;
    int32_t operands = opcodeInfo[insn.opcode].operandCount;
    uint64_t first = 0;
    uint64_t second = 0;
    // The leading byte of these two is already held in imm8. It is skipped and taken off the
    // operand count, so that the variable-length reads start at the right place.
    if (insn.opcode == OP_debug || insn.opcode == OP_pushbyte) {
        need(1);
        ++p;
        --operands;
    }
    if (operands > 0) {
        // Opcodes in this range begin with a signed 24-bit offset. For lookupswitch the second
        // operand, read further down, is the case count.
        if (insn.opcode >= OP_ifnlt && insn.opcode <= OP_lookupswitch) {
            need(kS24Bytes);
            insn.imm24 = readS24(p);
            p += kS24Bytes;
        } else {
            first = readU30();
        }
        if (insn.opcode == OP_debug) {
            need(1);
            ++p;
            --operands;
        }
        if (operands > 1)
            second = readU30();
    }
    // A negative short is stored sign-extended and may fill all 32 bits, so pushshort is exempt
    // from the 30-bit limit. Everywhere else the limit lets later code cast or add an operand
    // without overflow.
    if (insn.opcode != OP_pushshort && (first >= kU30Limit || second >= kU30Limit))
        verifyFailed(kCorruptABCError);
    insn.imm30 = static_cast<uint32_t>(first);
    insn.imm30b = static_cast<uint32_t>(second);
    if (insn.opcode == OP_lookupswitch) {
        // case_count + 1 offsets, in 64 bits so that no count wraps.
        need((second + 1) * kS24Bytes);
        insn.caseTable = p;
        p += (second + 1) * kS24Bytes;
    }
    insn.next = p;
}

// ---- The loop

const uint8_t* Verifier::verifyFrom(const uint8_t* start)
{
    // The flag is copied and cleared before the loop, because the first instruction still has to
    // know whether this block was a loop header.
    const bool wasLoopHeader = m_current->loopHeader;
    m_current->loopHeader = false;
    const uint8_t* end = m_codeStart + m_codeLength;
    const uint8_t* pc = start;
    while (pc < end) {
        m_writer->onInstructionStart(m_current, pc);
        const uint8_t op = *pc;
        const OpcodeInfo& info = opcodeInfo[op];
        // A negative operand count marks an opcode that does not exist. This has to be tested
        // before decode, which uses the count to find the operands.
        if (info.operandCount < 0)
            verifyFailed(1011, methodName(m_method), decimal(op), decimal(offsetOf(pc)));
        m_current->pc = pc;
        // Another block starts here, so the current state flows into it and this block stops
        // before the instruction is checked. The start itself is exempt, otherwise a block would
        // end before its first instruction. The edge is given as coming from pc - 1, so it runs
        // forward.
        if (pc != start && (op == OP_label || hasBlockState(pc))) {
            flowTo(pc - 1, pc);
            return pc;
        }
        // Handler edges are added before the instruction changes the state, so the handler sees
        // the registers as they were when the exception was raised. The first instruction of a
        // loop header gets the edges even if its opcode cannot throw.
        if (m_handlerRangeStart && pc >= m_handlerRangeStart && pc < m_handlerRangeEnd
            && (info.canThrow || (pc == start && wasLoopHeader)))
            addHandlerEdges(pc);
        Instruction insn;
        decode(pc, insn);
        if (m_verbose) {
            PrintWriter& out = m_core->console;
            out.writeCString("  ").writeInt(offsetOf(pc)).writeChar(':');
            m_core->formatOpcode(out, pc, end, static_cast<AbcOpcode>(op), offsetOf(pc), m_pool);
            out.writeCString("\n");
        }
        const bool ended = checkInstruction(insn);
        // The writer hears of the finished instruction before the block end is acted on, so
        // block-ending instructions are reported too.
        m_writer->onInstructionVerified(m_current, pc, op);
        if (ended)
            return insn.next;
        if (m_verbose)
            traceFrameState("", m_current);
        pc = insn.next;
    }
    verifyFailed(1020);
}

// Flows the current state into every handler whose range covers pc. A handler starts with an empty
// scope stack and just the caught value on the operand stack, so m_current is reshaped for the
// call and put back afterwards.
void Verifier::addHandlerEdges(const uint8_t* pc)
{
    const ExceptionHandlerTable* table = m_method->exceptionHandlers();
    if (!table)
        return;
    for (int32_t i = 0; i < table->count; ++i) {
        const ExceptionHandler& handler = table->handlers()[i];
        // The range is half open: with from=4 and to=10, offset 9 is covered and offset 10 is not.
        if (pc < m_codeStart + handler.from || pc >= m_codeStart + handler.to)
            continue;
        const int32_t scopeCount = m_current->scopeCount;
        const int32_t stackCount = m_current->stackCount;
        // Pushing the exception overwrites the lowest stack slot. Without this copy the
        // interrupted block would go on with the exception's type in place of its own value.
        const FrameValue saved = m_current->stackValue(0);
        m_current->scopeCount = 0;
        m_current->stackCount = 0;
        // The caught value is pushed as possibly null. An untyped handler pushes the any type, a
        // null Traits.
        m_current->push(static_cast<Traits*>(const_cast<TraitsBase*>(handler.traits)), false);
        flowTo(pc, m_codeStart + handler.target);
        m_current->scopeCount = scopeCount;
        m_current->stackCount = stackCount;
        m_current->stackValue(0) = saved;
        m_handlerReached = true;
    }
}

// ---- Shared steps

void Verifier::checkStack(int64_t pops, int64_t pushes)
{
    if (m_current->stackCount < pops)
        verifyFailed(1024);
    if (int64_t{m_current->stackCount} - pops + pushes > int64_t{m_maxStack})
        verifyFailed(1023);
}

void Verifier::checkRegister(uint32_t index)
{
    if (index >= static_cast<uint32_t>(m_localCount))
        verifyFailed(1025, decimal(index));
}

// The writer is called before the type changes, so it can still see what the value is converted
// from. The index counts across the whole frame, which lets the same call serve registers and
// stack values. The not-null flag is left as it was.
void Verifier::coerce(int32_t index, Traits* type)
{
    m_writer->onCoerce(m_current, index, type);
    FrameValue& value = m_current->value(index);
    value.traits = type;
    value.isWith = false;
}

// After the first check the value counts as not null, so a second check of the same value tells
// the writer nothing.
void Verifier::nullCheck(int32_t index)
{
    FrameValue& value = m_current->value(index);
    if (value.notNull)
        return;
    m_writer->onNullCheck(m_current, index);
    value.notNull = true;
}

// An opcode of 0 means "use the instruction's own". Callers pass another one when the writer
// should see a different instruction than the code holds, as the memory loads and the no-op family
// do.
void Verifier::report(const Instruction& insn, Traits* type, uint32_t opcode)
{
    m_writer->onInstruction(m_current, insn.pc, opcode ? opcode : insn.opcode, type);
}

void Verifier::report1(const Instruction& insn, uint32_t operand, Traits* type, uint32_t opcode)
{
    m_writer->onInstructionWithOperand(m_current, insn.pc, opcode ? opcode : insn.opcode, operand, type);
}

void Verifier::report2(const Instruction& insn, uint32_t a, uint32_t b, Traits* type, uint32_t opcode)
{
    m_writer->onInstructionWithTwoOperands(m_current, insn.pc, opcode ? opcode : insn.opcode, a, b, type);
}

// Index 0 is refused along with indexes at or past the count, so valid ones run from 1 to count -
// 1.
void Verifier::checkPoolIndex(uint32_t index, bool multiname)
{
    const uint32_t count = multiname ? m_pool->multinameCount() : m_pool->stringCount();
    if (index == 0 || index >= count)
        verifyFailed(1032, decimal(index), decimal(count));
}

Traits* Verifier::resolveOperandType(uint32_t index)
{
    checkPoolIndex(index, true);
    Multiname name;
    m_pool->parseMultiname(index, name);
    return resolveMultinameType(name, index, 0);
}

// Finds the type a name stands for and, for a parameterized type, resolves its parameter by
// recursion. The result is never null, since an unknown name raises 1014.
Traits* Verifier::resolveMultinameType(const Multiname& name, uint32_t index, int depth)
{
    // A type parameter is itself a pool index and could lead back to the same name. The depth
    // limit ends such a cycle, which would otherwise recurse until the native stack ran out.
    if (depth > kMaxTypeNesting)
        verifyFailed(kCorruptABCError);
    const uintptr_t found = m_core->domainMgr->lookupTraitsByMultiname(m_pool, name);
    if (found == DomainMgr::kAmbiguous)
        m_toplevel->throwTypeErrorArgs2(1008, m_core->multinameToString(&name), nullptr);
    auto* traits = reinterpret_cast<Traits*>(found);
    if (traits && name.isParameterizedType()) {
        // Parameter index 0 is accepted and passes a null parameter on, while other indexes have
        // to be valid in the pool.
        const uint32_t paramIndex = name.getTypeParameter();
        Traits* param = nullptr;
        if (paramIndex != 0) {
            checkPoolIndex(paramIndex, true);
            Multiname paramName;
            m_pool->parseMultiname(paramIndex, paramName);
            param = resolveMultinameType(paramName, paramIndex, depth + 1);
        }
        traits = m_pool->instantiateVectorType(m_toplevel, traits, param);
    }
    if (!traits)
        verifyFailed(1014, m_core->multinameToString(&name));
    (void)index;
    return traits;
}

// The global object is the outermost scope: entry 0 of the chain the method was created in, or the
// method's own first scope when that chain is empty. Outer scopes count as not null, while an own
// scope answers with its recorded flag.
Traits* Verifier::globalScopeType(bool& notNull)
{
    const ScopeTypeChain* chain = outerScope();
    if (chain && chain->size() > 0) {
        notNull = true;
        return chain->traitsAt(0);
    }
    if (m_current->scopeCount > 0) {
        notNull = m_current->scopeValue(0).notNull;
        return m_current->scopeValue(0).traits;
    }
    verifyFailed(1019, text("0"));
}

void Verifier::pushGlobalScope()
{
    bool notNull = false;
    Traits* type = globalScopeType(notNull);
    m_current->push(type, notNull);
}

// Each class on the base chain that adds slots must come from the same pool as the object. If an
// object has 4 slots, its base 3 and that one's base also 3, the middle class adds none and may
// come from another pool, but the one below it may not.
bool Verifier::samePoolSlots(Traits* object) const
{
    for (Traits* t = object; t; t = t->baseTraits()) {
        Traits* base = t->baseTraits();
        const uint32_t own = t->getBindings()->slotCount();
        const uint32_t inherited = base ? base->getBindings()->slotCount() : 0;
        if (own > inherited && t->pool() != object->pool())
            return false;
    }
    return true;
}

// An untyped object is refused as well, since its slot layout is unknown.
void Verifier::checkSlotAccess(Traits* object)
{
    if (!object || !samePoolSlots(object))
        verifyFailed(1051, typeName(object));
}

// ---- The instruction tables

bool Verifier::checkInstruction(const Instruction& insn)
{
    FrameState* s = m_current;
    const uint32_t op = insn.opcode;
    auto top = [&]() -> FrameValue& { return s->peek(0); };
    auto second = [&]() -> FrameValue& { return s->peek(1); };
    auto topIndex = [&]() { return s->stackIndex(0); };
    auto secondIndex = [&]() { return s->stackIndex(1); };
    // Edges are followed only in the type-check pass. The emit pass works with the final states,
    // so branch targets need no second look there.
    auto flowToOffset = [&](int64_t offset) {
        // A target outside the code fails before it becomes a pointer.
        if (!m_secondPass && (offset < 0 || offset >= int64_t{m_codeLength}))
            verifyFailed(1021);
        if (!m_secondPass)
            flowTo(insn.pc, m_codeStart + offset);
    };
    auto push = [&](int32_t code, bool notNull) {
        checkStack(0, 1);
        report(insn, builtin(code));
        s->push(builtin(code), notNull);
    };
    auto pushConstant = [&](uint32_t count, int32_t code) {
        checkStack(0, 1);
        if (insn.imm30 == 0 || insn.imm30 >= count)
            verifyFailed(1032, decimal(insn.imm30), decimal(count));
        report(insn, builtin(code));
        s->push(builtin(code), true);
    };
    // Changes only the type of the top value and keeps its not-null flag: a string that may be
    // null still may be after coerce_s. Code 0 stands for the any type.
    auto retype = [&](int32_t code, bool reportIt) {
        checkStack(1, 1);
        Traits* type = code ? builtin(code) : nullptr;
        if (reportIt)
            report(insn, type);
        top().traits = type;
        top().isWith = false;
    };
    // The type must be exactly int already. Nothing is converted, so a uint or Number is refused
    // with 1058.
    auto requireInt = [&](const FrameValue& value) {
        if (Traits::builtinCodeOf(value.traits) != kBuiltinInt)
            verifyFailed(1058, typeName(value.traits), typeName(builtin(kBuiltinInt)));
    };
    // Both operands are coerced before the instruction is reported, so the writer sees them
    // already in the operand type, with the top one converted first.
    auto binary = [&](int32_t operandCode, int32_t resultCode) {
        checkStack(2, 1);
        coerce(topIndex(), builtin(operandCode));
        coerce(secondIndex(), builtin(operandCode));
        report(insn, nullptr);
        s->pop(2);
        s->push(builtin(resultCode), false);
    };
    // No pop or push is needed, because the coerced operand already has the type of the result.
    auto unary = [&](int32_t code) {
        checkStack(1, 1);
        coerce(topIndex(), builtin(code));
        report(insn, nullptr);
    };
    auto popAndPush = [&](int32_t pops, Traits* type, bool notNull) {
        checkStack(pops, 1);
        report(insn, nullptr);
        s->pop(pops);
        s->push(type, notNull);
    };
    // The short register forms carry the register in the opcode. They are two consecutive runs of
    // four, so the low two bits of the distance are the register: setlocal2 lies 6 after
    // getlocal0, and 6 & 3 is 2.
    const uint32_t localIndex = op >= OP_getlocal0 && op <= OP_setlocal3 ? (op - OP_getlocal0) & 3 : insn.imm30;

    if (isConditionalBranch(op)) {
        checkStack(2, 0);
        report1(insn, static_cast<uint32_t>(insn.imm24), nullptr);
        // The operands are popped before the edge is added, so the target and the fall-through
        // path start with the same stack.
        s->pop(2);
        flowToOffset(int64_t{offsetOf(insn.next)} + insn.imm24);
        return false;
    }
    switch (op) {
    // Control flow
    case OP_iftrue:
    case OP_iffalse:
        checkStack(1, 0);
        coerce(topIndex(), builtin(kBuiltinBoolean));
        report1(insn, static_cast<uint32_t>(insn.imm24), nullptr);
        s->pop();
        flowToOffset(int64_t{offsetOf(insn.next)} + insn.imm24);
        return false;
    case OP_jump:
        report1(insn, static_cast<uint32_t>(insn.imm24), nullptr);
        flowToOffset(int64_t{offsetOf(insn.next)} + insn.imm24);
        return true;
    case OP_lookupswitch: {
        checkStack(1, 0);
        requireInt(top());
        report(insn, nullptr);
        s->pop();
        // Offsets here count from the instruction itself, while other branches count from the next
        // one. At offset 20 a lookupswitch offset of 12 leads to 32, but a four-byte jump there
        // with offset 12 leads to 36.
        const int64_t base = offsetOf(insn.pc);
        flowToOffset(base + insn.imm24);
        // The table holds one more offset than the count says, hence the <=. The 30-bit limit on
        // operands keeps the counter from wrapping.
        for (uint32_t i = 0; i <= insn.imm30b; ++i)
            flowToOffset(base + readS24(insn.caseTable + size_t{i} * kS24Bytes));
        return true;
    }
    case OP_throw:
        checkStack(1, 0);
        report(insn, nullptr);
        s->pop();
        return true;
    case OP_returnvalue:
        checkStack(1, 0);
        coerce(topIndex(), m_signature->returnTraits());
        report(insn, nullptr);
        s->pop();
        return true;
    case OP_returnvoid:
        report(insn, nullptr);
        return true;
    case OP_label:
        report(insn, nullptr);
        return false;

    // Constants
    case OP_pushnull:
        push(kBuiltinNull, false);
        return false;
    case OP_pushundefined:
        push(kBuiltinVoid, false);
        return false;
    case OP_pushtrue:
    case OP_pushfalse:
        push(kBuiltinBoolean, true);
        return false;
    case OP_pushnan:
        push(kBuiltinNumber, true);
        return false;
    case OP_pushbyte:
    case OP_pushshort:
        push(kBuiltinInt, true);
        return false;
    case OP_pushstring:
        pushConstant(m_pool->stringCount(), kBuiltinString);
        return false;
    case OP_pushint:
        pushConstant(m_pool->intCount(), kBuiltinInt);
        return false;
    case OP_pushuint:
        pushConstant(m_pool->uintCount(), kBuiltinUint);
        return false;
    case OP_pushdouble:
        pushConstant(m_pool->doubleCount(), kBuiltinNumber);
        return false;
    case OP_pushnamespace:
        pushConstant(m_pool->namespaceCount(), kBuiltinNamespace);
        return false;

    // Stack and registers
    case OP_pop:
        checkStack(1, 0);
        report(insn, nullptr);
        s->pop();
        return false;
    case OP_dup: {
        checkStack(1, 2);
        report(insn, nullptr);
        const FrameValue copy = top();
        s->push(copy);
        return false;
    }
    case OP_swap: {
        checkStack(2, 2);
        report(insn, nullptr);
        // Both values are copied first, because top() and second() are references into the frame
        // and the first assignment would destroy one of them.
        const FrameValue a = top();
        const FrameValue b = second();
        top() = FrameValue{b.traits, b.notNull, false};
        second() = FrameValue{a.traits, a.notNull, false};
        return false;
    }
    case OP_getlocal:
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3: {
        checkStack(0, 1);
        checkRegister(localIndex);
        report(insn, nullptr);
        const FrameValue copy = s->value(static_cast<int32_t>(localIndex));
        s->push(copy);
        return false;
    }
    case OP_setlocal:
    case OP_setlocal0:
    case OP_setlocal1:
    case OP_setlocal2:
    case OP_setlocal3:
        checkStack(1, 0);
        checkRegister(localIndex);
        report(insn, nullptr);
        // The register takes the type and flag of the value while it is still on the stack, so
        // this has to come before the pop.
        s->setType(static_cast<int32_t>(localIndex), top().traits, top().notNull);
        s->pop();
        return false;
    case OP_kill:
        checkRegister(insn.imm30);
        report(insn, nullptr);
        s->setType(static_cast<int32_t>(insn.imm30), nullptr, false);
        return false;
    case OP_inclocal:
    case OP_declocal:
        checkRegister(insn.imm30);
        coerce(static_cast<int32_t>(insn.imm30), builtin(kBuiltinNumber));
        report(insn, nullptr);
        return false;
    case OP_inclocal_i:
    case OP_declocal_i:
        checkRegister(insn.imm30);
        coerce(static_cast<int32_t>(insn.imm30), builtin(kBuiltinInt));
        report(insn, nullptr);
        return false;

    // Scope stack
    case OP_pushscope:
    case OP_pushwith: {
        checkStack(1, 0);
        if (s->scopeCount + 1 > s->scopeSize())
            verifyFailed(1017);
        if (op == OP_pushscope) {
            const ScopeTypeChain* chain = outerScope();
            // The chain may list expected types beyond the scopes that exist on entry. With 2
            // outer scopes and 1 own scope the new scope has index 3. If the chain describes 4 or
            // more, the pushed value must be a subtype of entry 3. An untyped value is refused,
            // while an untyped entry accepts any typed value.
            const uint64_t predicted = chain ? uint64_t{chain->size()} + static_cast<uint64_t>(s->scopeCount) : 0;
            if (chain && chain->fullSize() > predicted) {
                Traits* expected = chain->traitsAt(static_cast<uint32_t>(predicted));
                Traits* actual = top().traits;
                if (!actual || (expected && !actual->subtypeOf(expected)))
                    verifyFailed(1058, typeName(actual), typeName(expected));
            }
        }
        // A null object may not become a scope, so the check is made here and the scope entry
        // below can be recorded as not null.
        nullCheck(topIndex());
        report1(insn, static_cast<uint32_t>(s->firstScopeSlot + s->scopeCount), nullptr);
        Traits* type = top().traits;
        s->pop();
        s->scopeValue(s->scopeCount) = FrameValue{type, true, op == OP_pushwith};
        // Only the outermost with scope is remembered. Later ones leave the index alone.
        if (op == OP_pushwith && s->outerWithIndex == -1)
            s->outerWithIndex = s->scopeCount;
        ++s->scopeCount;
        return false;
    }
    case OP_popscope:
        if (s->scopeCount == 0)
            verifyFailed(1018);
        report(insn, nullptr);
        --s->scopeCount;
        // The index is dropped once the scope it names is gone. With the with scope at index 1 and
        // two scopes, popping leaves 1, and 1 >= 1 resets it to -1.
        if (s->outerWithIndex >= s->scopeCount)
            s->outerWithIndex = -1;
        return false;
    case OP_getscopeobject: {
        checkStack(0, 1);
        const uint32_t index = static_cast<uint32_t>(insn.imm8);
        if (index >= static_cast<uint32_t>(s->scopeCount))
            verifyFailed(1019, decimal(index));
        report1(insn, index, nullptr);
        const FrameValue& scope = s->scopeValue(static_cast<int32_t>(index));
        s->push(scope.traits, scope.notNull);
        return false;
    }
    case OP_getouterscope: {
        checkStack(0, 1);
        if (insn.imm30 >= outerSize())
            verifyFailed(1019, decimal(insn.imm30));
        Traits* type = outerScope()->traitsAt(insn.imm30);
        report1(insn, insn.imm30, type);
        s->push(type, true);
        return false;
    }
    case OP_getglobalscope:
        checkStack(0, 1);
        report(insn, nullptr);
        pushGlobalScope();
        return false;
    case OP_newactivation: {
        checkStack(0, 1);
        if (!(m_method->flags() & MethodInfo::kNeedActivation))
            verifyFailed(1113);
        Traits* activation = m_method->activationTraits();
        if (activation)
            activation->checkOverridesInHierarchy(m_toplevel);
        report(insn, activation);
        s->push(activation, true);
        return false;
    }
    case OP_newcatch: {
        checkStack(0, 1);
        const ExceptionHandlerTable* table = m_method->exceptionHandlers();
        if (!table || insn.imm30 >= static_cast<uint32_t>(table->count))
            verifyFailed(kCorruptABCError);
        // The pushed type is the one buildHandlerTable stored for this entry: the catch variable's
        // own traits, or Object when the handler has no name.
        report(insn, nullptr);
        s->push(reinterpret_cast<Traits*>(table->handlers()[insn.imm30].scopeTraits), true);
        return false;
    }
    case OP_newfunction:
        checkStack(0, 1);
        // Method and class indexes start at 0, so unlike constants index 0 is accepted here.
        if (insn.imm30 >= m_pool->methodCount())
            verifyFailed(1027, decimal(insn.imm30), decimal(m_pool->methodCount()));
        report1(insn, insn.imm30, builtin(kBuiltinFunction));
        s->push(builtin(kBuiltinFunction), true);
        return false;
    case OP_newclass: {
        checkStack(1, 1);
        if (insn.imm30 >= m_pool->classCount())
            verifyFailed(1060, decimal(insn.imm30), decimal(m_pool->classCount()));
        coerce(topIndex(), builtin(kBuiltinClass));
        Traits* classTraits = m_pool->classAt(insn.imm30);
        report1(insn, insn.imm30, classTraits);
        top() = FrameValue{classTraits, true, false};
        return false;
    }

    // Slots
    case OP_getslot: {
        checkStack(1, 1);
        checkSlotAccess(top().traits);
        // Slots are numbered from 1 in the byte code and from 0 here, so operand 3 asks for slot
        // 2. The type is looked up from the object's static type before the value is replaced.
        Traits* slotType = slotTypeOf(top().traits, insn.imm30 - 1);
        nullCheck(topIndex());
        report(insn, nullptr);
        top() = FrameValue{slotType, false, false};
        return false;
    }
    case OP_setslot: {
        checkStack(2, 0);
        checkSlotAccess(second().traits);
        Traits* slotType = slotTypeOf(second().traits, insn.imm30 - 1);
        coerce(topIndex(), slotType);
        nullCheck(secondIndex());
        report(insn, nullptr);
        s->pop(2);
        return false;
    }
    case OP_getglobalslot: {
        checkStack(0, 1);
        bool notNull = false;
        Traits* global = globalScopeType(notNull);
        checkSlotAccess(global);
        Traits* slotType = slotTypeOf(global, insn.imm30 - 1);
        report1(insn, insn.imm30 - 1, slotType);
        s->push(slotType, false);
        return false;
    }
    case OP_setglobalslot: {
        // Tested first, because the lines below read the method's own scope 0 when there is no
        // outer scope.
        if (s->scopeCount == 0 && outerSize() == 0)
            verifyFailed(1114);
        checkStack(1, 0);
        Traits* global = outerSize() > 0 ? outerScope()->traitsAt(0) : s->scopeValue(0).traits;
        checkSlotAccess(global);
        Traits* slotType = slotTypeOf(global, insn.imm30 - 1);
        coerce(topIndex(), slotType);
        report1(insn, insn.imm30 - 1, slotType);
        s->pop();
        return false;
    }

    // Coercions and type tests
    case OP_coerce: {
        checkStack(1, 1);
        Traits* type = resolveOperandType(insn.imm30);
        report(insn, type);
        top().traits = type;
        top().isWith = false;
        return false;
    }
    case OP_coerce_a:
        // The type is changed first and reported afterwards, so here the writer sees the value
        // already untyped.
        retype(0, false);
        report(insn, nullptr);
        return false;
    case OP_convert_b:
    case OP_coerce_b:
        retype(kBuiltinBoolean, true);
        return false;
    case OP_coerce_o:
        retype(kBuiltinObject, true);
        return false;
    case OP_convert_i:
    case OP_coerce_i:
        retype(kBuiltinInt, true);
        return false;
    case OP_convert_u:
    case OP_coerce_u:
        retype(kBuiltinUint, true);
        return false;
    case OP_convert_d:
    case OP_coerce_d:
        retype(kBuiltinNumber, true);
        return false;
    case OP_coerce_s:
        retype(kBuiltinString, true);
        return false;
    case OP_convert_s:
    case OP_esc_xelem:
    case OP_esc_xattr:
    case OP_typeof:
        checkStack(1, 1);
        report(insn, nullptr);
        // These produce a string for any input, null included, so unlike coerce_s the result is
        // marked not null.
        top() = FrameValue{builtin(kBuiltinString), true, false};
        return false;
    case OP_convert_o:
    case OP_checkfilter:
        checkStack(1, 1);
        nullCheck(topIndex());
        report(insn, nullptr);
        return false;
    case OP_astype:
        checkAsType(insn);
        return false;
    case OP_astypelate: {
        checkStack(2, 1);
        Traits* classType = top().traits;
        // The operand is a class, and the result is the type of that class's instances. Without a
        // known class the result is untyped.
        Traits* result = classType ? classType->itraits() : nullptr;
        // A failed cast gives null, which types such as int cannot hold, so the result is typed as
        // Object.
        if (isMachineType(result))
            result = builtin(kBuiltinObject);
        report(insn, result);
        s->pop(2);
        s->push(result, false);
        return false;
    }
    case OP_istype: {
        checkStack(1, 1);
        Traits* type = resolveOperandType(insn.imm30);
        report(insn, type);
        s->pop();
        s->push(builtin(kBuiltinBoolean), false);
        return false;
    }
    case OP_istypelate:
    case OP_instanceof:
    case OP_in:
    case OP_equals:
    case OP_strictequals:
        popAndPush(2, builtin(kBuiltinBoolean), false);
        return false;

    // Arithmetic, comparison and bit operations
    case OP_add: {
        checkStack(2, 1);
        const FrameValue a = second();
        const FrameValue b = top();
        // Only a string known not to be null makes the result a string. A null string plus 1 is
        // the number 1, so a possibly null String and an int end up as Object below.
        auto isString = [](const FrameValue& v) {
            return v.notNull && Traits::builtinCodeOf(v.traits) == kBuiltinString;
        };
        // The operands were copied above because they are popped before the report. The writer
        // therefore sees the stack without them, unlike in the other binary operations.
        s->pop(2);
        if (isString(a) || isString(b)) {
            report(insn, builtin(kBuiltinString));
            s->push(builtin(kBuiltinString), true);
        } else if (isNumericType(a.traits) && isNumericType(b.traits)) {
            report(insn, builtin(kBuiltinNumber));
            s->push(builtin(kBuiltinNumber), false);
        } else {
            report(insn, builtin(kBuiltinObject));
            s->push(builtin(kBuiltinObject), true);
        }
        return false;
    }
    case OP_subtract:
    case OP_multiply:
    case OP_divide:
    case OP_modulo:
        binary(kBuiltinNumber, kBuiltinNumber);
        return false;
    case OP_negate:
    case OP_increment:
    case OP_decrement:
        unary(kBuiltinNumber);
        return false;
    case OP_bitnot:
    case OP_increment_i:
    case OP_decrement_i:
    case OP_negate_i:
        unary(kBuiltinInt);
        return false;
    case OP_lshift:
    case OP_rshift:
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
    case OP_add_i:
    case OP_subtract_i:
    case OP_multiply_i:
        binary(kBuiltinInt, kBuiltinInt);
        return false;
    case OP_urshift:
        binary(kBuiltinInt, kBuiltinUint);
        return false;
    case OP_lessthan:
    case OP_lessequals:
    case OP_greaterthan:
    case OP_greaterequals: {
        checkStack(2, 1);
        Traits* a = second().traits;
        Traits* b = top().traits;
        // When exactly one side is numeric, the other is converted to Number. For int < String the
        // top value is coerced, and for String < int the second one. If either side is untyped,
        // both are left alone.
        if (a && b && isNumericType(a) != isNumericType(b))
            coerce(isNumericType(a) ? topIndex() : secondIndex(), builtin(kBuiltinNumber));
        report(insn, builtin(kBuiltinBoolean));
        s->pop(2);
        s->push(builtin(kBuiltinBoolean), false);
        return false;
    }
    case OP_not:
        checkStack(1, 1);
        coerce(topIndex(), builtin(kBuiltinBoolean));
        report(insn, builtin(kBuiltinBoolean));
        top() = FrameValue{builtin(kBuiltinBoolean), false, false};
        return false;

    // Enumeration
    case OP_nextname:
    case OP_nextvalue:
        // This comes before requireInt, which would otherwise read the top of an empty stack.
        // popAndPush repeats the test without effect.
        checkStack(2, 1);
        requireInt(top());
        popAndPush(2, nullptr, false);
        return false;
    case OP_hasnext:
        checkStack(2, 1);
        requireInt(top());
        popAndPush(2, builtin(kBuiltinInt), false);
        return false;
    case OP_hasnext2: {
        checkStack(0, 1);
        checkRegister(insn.imm30);
        checkRegister(insn.imm30b);
        // The instruction updates both registers, one with the object and one with the position,
        // so they have to be different.
        if (insn.imm30 == insn.imm30b)
            verifyFailed(1124);
        requireInt(s->value(static_cast<int32_t>(insn.imm30b)));
        report(insn, nullptr);
        // The object register may hold another object afterwards, since enumeration moves along
        // the prototype chain. What was known about its type is dropped.
        s->setType(static_cast<int32_t>(insn.imm30), nullptr, false);
        s->push(builtin(kBuiltinBoolean), false);
        return false;
    }

    // Domain memory
    case OP_li8:
    case OP_li16:
    case OP_li32:
    case OP_lf32:
    case OP_lf64: {
        checkStack(1, 1);
        coerce(topIndex(), builtin(kBuiltinInt));
        const uint8_t* end = m_codeStart + m_codeLength;
        uint32_t told = op;
        // A load followed by its sign extension is reported as one signed load. Only the report
        // changes: insn.next stays put, so the extension is still checked as the next instruction.
        // The bounds test keeps the look-ahead inside the code.
        if (op == OP_li8 && insn.next < end && *insn.next == OP_sxi8)
            told = OP_lix8;
        else if (op == OP_li16 && insn.next < end && *insn.next == OP_sxi16)
            told = OP_lix16;
        report(insn, nullptr, told);
        top().traits = builtin(op == OP_lf32 || op == OP_lf64 ? kBuiltinNumber : kBuiltinInt);
        return false;
    }
    case OP_si8:
    case OP_si16:
    case OP_si32:
    case OP_sf32:
    case OP_sf64:
        checkStack(2, 0);
        // The address is on top and the value to store lies below it.
        coerce(secondIndex(), builtin(op == OP_sf32 || op == OP_sf64 ? kBuiltinNumber : kBuiltinInt));
        coerce(topIndex(), builtin(kBuiltinInt));
        report(insn, nullptr);
        s->pop(2);
        return false;
    case OP_sxi1:
    case OP_sxi8:
    case OP_sxi16:
        unary(kBuiltinInt);
        return false;

    // Default XML namespace and debugging
    case OP_dxns:
    case OP_dxnslate:
        if (op == OP_dxnslate)
            checkStack(1, 0);
        if (!(m_method->flags() & MethodInfo::kSetDxns))
            verifyFailed(1015, methodName(m_method));
        if (op == OP_dxns)
            checkPoolIndex(insn.imm30, false);
        report(insn, nullptr);
        if (op == OP_dxnslate)
            s->pop();
        return false;
    case OP_debugfile:
        checkPoolIndex(insn.imm30, false);
        report(insn, nullptr);
        return false;
    case OP_debug:
        // Only debug records of kind 1 carry a string index, so for other kinds the operand is not
        // checked against the pool.
        if (insn.imm8 == 1)
            checkPoolIndex(insn.imm30, false);
        report(insn, nullptr);
        return false;
    case OP_debugline:
        report(insn, nullptr);
        return false;
    case OP_bkpt:
    case OP_nop:
    case OP_bkptline:
    case OP_timestamp:
        // All four are reported as a plain no-op, so the writers need no case for the other three.
        report(insn, nullptr, OP_nop);
        return false;
    default:
        break;
    }
    // Names are tried first, and calls only if the opcode was not handled there. Neither family
    // ends a block, so the answer is false either way.
    if (checkNameInstruction(insn))
        return false;
    checkCallInstruction(insn);
    return false;
}

// Types the as operator with a fixed type. When the value's static type already satisfies the
// cast, it returns early with the stack unchanged and nothing reported, so a value of a derived
// class keeps its more precise type and its not-null flag.
void Verifier::checkAsType(const Instruction& insn)
{
    checkStack(1, 1);
    Traits* type = resolveOperandType(insn.imm30);
    Traits* value = m_current->peek(0).traits;
    auto onChain = [](Traits* base, Traits* t) {
        for (; t; t = t->baseTraits())
            if (t == base)
                return true;
        return false;
    };
    const BuiltinType valueCode = Traits::builtinCodeOf(value);
    if (type == value)
        return;
    if (!type && (!value || valueCode == kBuiltinObject || valueCode == kBuiltinVoid))
        return;
    // Interfaces are left out because the walk follows only base classes, which do not list
    // implemented interfaces. Casts from or to them take the general path.
    if (type && value && !isMachineType(type) && !isMachineType(value) && !type->isInterface()
        && !value->isInterface() && onChain(type, value))
        return;
    report(insn, type);
    // The cast can yield null, so the result is never marked not null, and a type such as int,
    // which has no null, becomes Object.
    m_current->peek(0) = FrameValue{isMachineType(type) ? builtin(kBuiltinObject) : type, false, false};
}

}  // namespace tolvane
