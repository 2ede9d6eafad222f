// Decoding and printing single ABC instructions, for the verifier and its
// verbose trace. Operands that index a constant pool print the entry they
// name, or say that the index is invalid.
#include "vm/core/AvmCore.h"

#include "vm/core/AbcOpcodes.h"
#include "vm/core/OpcodeTable.h"
#include "vm/core/TraitsBase.h"
#include "vm/objects/AbcVarint.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Traits.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/TraitsPrinting.h"
#include "vm/values/numbers/DoubleFormatting.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

#include <cassert>

namespace tolvane {

namespace {

// Numbers print with the shortest digits, 15 at most in exponential form.
constexpr int32_t kNumberDigits = 15;
// A lookupswitch's case count keeps its low 26 bits.
constexpr uint32_t kCaseCountMask = (uint32_t{1} << 26) - 1;

bool isBranchOrSwitch(uint8_t op)
{
    return op >= OP_ifnlt && op <= OP_lookupswitch;
}

// A code position: the instruction offset plus a distance, wrapping as the
// 32-bit sum does.
int32_t codeOffset(int32_t base, int64_t distance)
{
    return static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(distance));
}

PrintWriter& writeNumber(PrintWriter& out, double value)
{
    const DoubleText text = formatDouble(value, kFormatShortest, kNumberDigits);
    out.write(text.chars(), text.length());
    return out;
}

PrintWriter& writeIndex(PrintWriter& out, uint32_t index)
{
    return out.writeInt(static_cast<int32_t>(index));
}

// Whether 0 < index < count; otherwise writes invalid and the index.
bool isValidIndex(PrintWriter& out, uint32_t index, uint32_t count, const char* invalid)
{
    if (index != 0 && index < count)
        return true;
    writeIndex(out.writeCString(invalid), index);
    return false;
}

// " " and the multiname of entry index, or "invalid multiname index " and
// the index.
void writeMultinameOperand(PrintWriter& out, PoolObject* pool, uint32_t index)
{
    out.writeChar(' ');
    if (!isValidIndex(out, index, pool->multinameCount(), "invalid multiname index "))
        return;
    Multiname name;
    pool->parseMultiname(index, name);
    name.print(out, Multiname::kFullForm);
}

// The pool's method and class records as the printer sees them. The method
// records do not offer the core's view of a method yet (MethodInfoBase):
// until they do, a method is named by the pool's name list. The pool has no
// class table before the Traits are read, so no class index is in range.
String* methodNameOf(PoolObject* pool, uint32_t index)
{
    const MethodInfoBase* method = pool->methodAt(index);
    return method ? method->methodName() : pool->methodNameString(index);
}

uint32_t classCountOf(const PoolObject* pool)
{
    return pool->classCount();
}

const TraitsBase* classTraitsOf(const PoolObject* pool, uint32_t index)
{
    return pool->classAt(index);
}

// The lookupswitch after its mnemonic; cases points at the first case offset.
// A case offset that does not lie wholly inside the code ends the listing
// with " invalid".
void writeLookupSwitch(PrintWriter& out, const uint8_t* pc, const uint8_t* end, const uint8_t* cases,
                       int32_t offset, int32_t defaultOffset, uint32_t caseCount)
{
    out.writeCString(" default:").writeInt(codeOffset(offset, defaultOffset));
    const uint32_t count = caseCount & kCaseCountMask;
    out.writeCString(" maxcase:").writeInt(static_cast<int32_t>(count));
    // Lengths, not pointers: nothing is formed beyond the end of the code.
    const size_t codeBytes = static_cast<size_t>(end - pc);
    size_t at = static_cast<size_t>(cases - pc);
    for (uint32_t i = 0; i <= count; ++i, at += kS24Bytes) {
        if (at > codeBytes || codeBytes - at < kS24Bytes) {
            out.writeCString(" invalid");
            return;
        }
        out.writeChar(' ').writeInt(codeOffset(offset, readS24(pc + at)));
    }
}

}  // namespace

void AvmCore::readOperands(const uint8_t*& pc, uint32_t& imm30, int32_t& imm24, uint32_t& imm30b, int32_t& imm8)
{
    const uint8_t op = *pc;
    imm8 = pc[1];
    ++pc;
    int32_t operands = opcodeInfo[op].operandCount;
    // pushbyte's value and debug's type are single bytes.
    if (op == OP_debug || op == OP_pushbyte) {
        ++pc;
        --operands;
    }
    if (operands <= 0)
        return;
    if (isBranchOrSwitch(op)) {
        imm24 = readS24(pc);
        pc += kS24Bytes;
    } else {
        imm30 = readVarintTrusted(pc);
    }
    // debug's register byte.
    if (op == OP_debug) {
        ++pc;
        --operands;
    }
    if (operands <= 1)
        return;
    imm30b = readVarintTrusted(pc);
}

void AvmCore::formatOpcode(PrintWriter& out, const uint8_t* pc, const uint8_t* end, AbcOpcode op, int32_t offset,
                           PoolObject* pool)
{
    assert(pool && pc < end);
    const OpcodeInfo& info = opcodeInfo[op];
    // Instructions without operands are their mnemonic (the byte after the
    // opcode may lie beyond the code).
    if (info.operandCount <= 0) {
        out.writeCString(info.name);
        return;
    }
    const uint8_t* next = pc;
    uint32_t imm30 = 0;
    uint32_t imm30b = 0;
    int32_t imm24 = 0;
    int32_t imm8 = 0;
    readOperands(next, imm30, imm24, imm30b, imm8);

    if (op == OP_newclass) {
        // An index out of range prints nothing at all.
        if (imm30 >= classCountOf(pool))
            return;
        out.writeCString(info.name).writeChar(' ');
        if (const TraitsBase* traits = classTraitsOf(pool, imm30))
            printTraits(out, traits, false);
        else
            out.writeChar('*');
        return;
    }

    out.writeCString(info.name);
    switch (op) {
    case OP_lookupswitch:
        writeLookupSwitch(out, pc, end, next, offset, imm24, imm30b);
        return;
    case OP_pushbyte:
        out.writeChar(' ').writeInt(static_cast<int8_t>(imm8));
        return;
    case OP_pushstring:
    case OP_debugfile:
        if (isValidIndex(out, imm30, pool->stringCount(), " invalid string index="))
            out.writeCString(" \"").writeNullableString(pool->getString(imm30)).writeChar('"');
        return;
    case OP_pushint:
        if (isValidIndex(out, imm30, pool->intCount(), " invalid index="))
            out.writeChar(' ').writeInt(pool->intAt(imm30));
        return;
    case OP_pushuint:
        if (isValidIndex(out, imm30, pool->uintCount(), " invalid index="))
            writeNumber(out.writeChar(' '), pool->uintAt(imm30));
        return;
    case OP_pushdouble:
        if (isValidIndex(out, imm30, pool->doubleCount(), " invalid_index="))
            writeNumber(out.writeChar(' '), pool->doubleAt(imm30));
        return;
    case OP_pushnamespace:
        if (isValidIndex(out, imm30, pool->namespaceCount(), " invalid index="))
            out.writeChar(' ').writeNullableString(pool->namespaceAt(imm30)->getURI());
        return;
    case OP_newfunction:
    case OP_callstatic: {
        const bool valid = imm30 < pool->methodCount();
        if (!valid)
            out.writeCString(" invalid");
        writeIndex(out.writeCString(" method_id="), imm30);
        if (op == OP_callstatic)
            writeIndex(out.writeCString(" argc="), imm30b);
        if (!valid)
            return;
        if (String* name = methodNameOf(pool, imm30))
            out.writeChar(' ').writeString(name);
        else
            out.writeCString(" null");
        return;
    }
    case OP_callsuper:
    case OP_callproperty:
    case OP_callproplex:
    case OP_callsupervoid:
    case OP_callpropvoid:
        writeMultinameOperand(out, pool, imm30);
        writeIndex(out.writeChar(' '), imm30b);
        return;
    case OP_getsuper:
    case OP_setsuper:
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_finddef:
    case OP_setproperty:
    case OP_getproperty:
    case OP_initproperty:
    case OP_deleteproperty:
    case OP_coerce:
    case OP_astype:
    case OP_istype:
        writeMultinameOperand(out, pool, imm30);
        return;
    default:
        break;
    }
    if (isBranchOrSwitch(op)) {
        // The target counts from the end of the branch.
        const int64_t target = int64_t{offset} + (next - pc) + imm24;
        writeNumber(out.writeChar(' '), static_cast<double>(target));
        return;
    }
    if (info.operandCount == 1) {
        writeIndex(out.writeChar(' '), imm30);
    } else if (info.operandCount == 2) {
        writeIndex(out.writeChar(' '), imm30);
        writeIndex(out.writeChar(' '), imm30b);
    }
}

}  // namespace tolvane
