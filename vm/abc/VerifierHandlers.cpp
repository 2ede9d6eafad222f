// The exception-handler table of a method and the verbose trace of a
// verification.
#include "vm/abc/Verifier.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ExceptionHandler.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/StringBuffer.h"

#include <cstring>
#include <new>

namespace tolvane {

namespace {

// The version word of blocks whose exception entries have no var_name.
constexpr uint32_t kVersion4615 = 46u << 16 | 15u;
// Width of the label column of a frame-state line.
constexpr int32_t kLabelWidth = 23;
// Operand-stack values shown on a frame-state line.
constexpr int32_t kShownStackValues = 20;

}  // namespace

// Parses the entries that follow the code bytes and checks each one as it is read. The finished
// table is attached to the method only after the last entry has passed, so a VerifyError part-way
// leaves the method without a table. addHandlerEdges and OP_newcatch read that table, so it has to
// exist before their instructions are checked.
void Verifier::buildHandlerTable()
{
    if (m_method->exceptionHandlers())
        return;
    // The body reader has checked that the entries lie inside the block.
    const uint8_t* p = m_codeStart + m_codeLength;
    const uint32_t count = m_toplevel->readU30(p);
    if (count == 0)
        return;
    if (count > kMaxHandlerCount)
        verifyFailed(1054);
    // The count may be as high as 214748365, so the byte size is computed in 64 bits and compared
    // with the 32-bit limit before anything is allocated.
    const uint64_t bytes = sizeof(ExceptionHandlerTable) + uint64_t{count} * sizeof(ExceptionHandler);
    if (bytes > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    Krgc::GC* gc = m_core->gc;
    void* memory = gc->alloc(static_cast<size_t>(bytes), Krgc::GC::kZero | Krgc::GC::kContainsPointers);
    auto* table = ::new (memory) ExceptionHandlerTable();
    table->count = static_cast<int32_t>(count);
    // Blocks of this one version carry four fields per entry instead of five. Reading a name there
    // would shift every later field by one.
    const bool hasNames = m_pool->version() != kVersion4615;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t from = m_toplevel->readU30(p);
        const uint32_t to = m_toplevel->readU30(p);
        const uint32_t target = m_toplevel->readU30(p);
        const uint8_t* typePos = p;
        const uint32_t typeIndex = m_toplevel->readU30(p);
        // Type index 0 means the handler catches everything. It is kept as a null type and traced
        // as '*'.
        Traits* type = typeIndex ? resolveOperandType(typeIndex) : nullptr;
        Multiname var;
        uint32_t nameIndex = 0;
        if (hasNames) {
            nameIndex = m_toplevel->readU30(p);
            if (nameIndex) {
                if (nameIndex >= m_pool->multinameCount())
                    verifyFailed(kCorruptABCError);
                m_pool->parseMultiname(nameIndex, var);
                // A catch variable needs a fixed name: attribute names, names with runtime parts
                // and names lacking a name or namespace are refused, since the name becomes a slot
                // of the catch scope below.
                const bool namespaced = var.isNsset() ? var.getNsset() != nullptr : var.getNamespace() != nullptr;
                if (var.isAttr() || var.isRuntime() || !var.getName() || !namespaced)
                    verifyFailed(kCorruptABCError);
            }
        }
        // The entry is printed before its offsets are checked, so an entry refused with 1054 still
        // shows up in the trace.
        if (m_verbose) {
            PrintWriter& out = m_core->console;
            out.writeCString("            exception[").writeInt(static_cast<int32_t>(i));
            out.writeCString("] from=").writeInt(static_cast<int32_t>(from));
            out.writeCString(" to=").writeInt(static_cast<int32_t>(to));
            out.writeCString(" target=").writeInt(static_cast<int32_t>(target));
            out.writeCString(" type=");
            if (type)
                Traits::print(out, type);
            else
                out.writeChar('*');
            out.writeCString(" name=");
            if (nameIndex)
                var.print(out, Multiname::kFullForm);
            else
                out.writeCString("(none)");
            out.writeCString("\n");
        }
        // Enforces from <= to <= target < code length. With from=4 and to=10, target 10 passes and
        // target 8 is refused. An empty range (from equal to to) is allowed. addHandlerEdges turns
        // these offsets into pointers without checking them again.
        if (to < from || target < to || target >= m_codeLength)
            verifyFailed(1054);
        // The two range pointers span all entries together. Entries 4..10 and 20..30 give 4..30,
        // so offset 15 passes the quick test in verifyFrom and is then skipped entry by entry in
        // addHandlerEdges.
        if (!m_handlerRangeStart || m_codeStart + from < m_handlerRangeStart)
            m_handlerRangeStart = m_codeStart + from;
        if (m_codeStart + to > m_handlerRangeEnd)
            m_handlerRangeEnd = m_codeStart + to;
        ExceptionHandler& handler = table->handlers()[i];
        Krgc::GC::writeBarrierInObject(gc, table, &handler.traits, type);
        // A handler without a variable name gets plain Object as its scope type. OP_newcatch later
        // pushes whichever type is stored here.
        Traits* scope = builtin(kBuiltinObject);
        if (nameIndex) {
            Namespace* ns = var.isNsset() ? var.getNsset()->nsAt(0) : var.getNamespace();
            scope = Traits::newCatchTraits(m_toplevel, m_pool, typePos, var.getName(), ns);
        }
        Krgc::GC::writeBarrierInObject(gc, table, &handler.scopeTraits, scope);
        handler.target = target;
        handler.from = from;
        handler.to = to;
    }
    m_method->setExceptionHandlers(table);
}

// ---- The trace

void Verifier::separator()
{
    m_core->console.writeCString("------------------------------------\n");
}

void Verifier::traceLabelled(const char* prefix, const uint8_t* pc, const FrameState* state)
{
    char label[64];
    std::snprintf(label, sizeof label, "%s%d:", prefix, offsetOf(pc));
    traceFrameState(label, state);
}

// Prints one line with the registers in [], the scope stack in {} and the operand stack in (). All
// three are runs of the same frame value array, so one helper prints them by start index and
// count.
void Verifier::traceFrameState(const char* label, const FrameState* state)
{
    PrintWriter& out = m_core->console;
    const int32_t width = static_cast<int32_t>(std::strlen(label));
    out.writeCString(label);
    for (int32_t i = width; i < kLabelWidth; ++i)
        out.writeChar(' ');
    out.writeChar('[');
    auto value = [&](const FrameValue& v) {
        if (v.traits)
            Traits::print(out, v.traits);
        else
            out.writeChar('*');
        // For these types the not-null mark '~' is left out even when the flag is set.
        switch (Traits::builtinCodeOf(v.traits)) {
        case kBuiltinInt:
        case kBuiltinUint:
        case kBuiltinNumber:
        case kBuiltinBoolean:
        case kBuiltinVoid:
        case kBuiltinNull:
            break;
        default:
            if (v.notNull)
                out.writeChar('~');
        }
    };
    auto values = [&](int32_t first, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            if (i)
                out.writeChar(' ');
            value(state->value(first + i));
        }
    };
    values(0, state->firstScopeSlot);
    out.writeCString("] {");
    values(state->firstScopeSlot, state->scopeCount);
    out.writeCString("} (");
    // Only the topmost values of a deep stack are shown. With the first stack slot at 10 and 25
    // values, first is 10 + 25 - 20 = 15 and the text starts with "...15: ", which is a frame
    // index and not a stack depth.
    if (state->stackCount > kShownStackValues) {
        const int32_t first = state->firstStackSlot + state->stackCount - kShownStackValues;
        out.writeCString("...").writeInt(first).writeCString(": ");
        values(first, kShownStackValues);
    } else {
        values(state->firstStackSlot, state->stackCount);
    }
    out.writeCString(")\n");
}

// A missing chain and an empty one both print as null. An entry without a type prints as "*!".
void Verifier::traceScopeChain(const char* label, const ScopeTypeChain* chain)
{
    PrintWriter& out = m_core->console;
    out.writeCString("  ").writeCString(label).writeCString(" = ");
    if (!chain || chain->size() == 0) {
        out.writeCString("null\n");
        return;
    }
    out.writeChar('[');
    for (uint32_t i = 0; i < chain->size(); ++i) {
        if (i)
            out.writeChar(' ');
        if (Traits* type = chain->traitsAt(i))
            Traits::print(out, type);
        else
            out.writeCString("*!");
    }
    out.writeCString("]\n");
}

}  // namespace tolvane
