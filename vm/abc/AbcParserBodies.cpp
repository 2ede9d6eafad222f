// The method-body phase: activation Traits of native and compiled methods,
// body positions of methods without implementation, exception tables.
#include "vm/abc/AbcParser.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/core/AvmCore.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/AbcVarint.h"
#include "vm/objects/DebuggerMethodInfo.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

// Walks the method bodies at the block's end, checking their layout and recording where each
// ordinary method's body starts, so no instructions are decoded here. Every method a body names
// must already have its record, or resolveMethodInfo raises. Ordinary and native methods part ways
// after the exception table, and parseActivation serves both by handing the trait list at the
// shared cursor to parseTraits. A separate pass over the pool's methods re-reads signature bytes
// to pick the invoker of compiled methods.
constexpr uint16_t kBodyPlainObjectSize = ObjectLayout::kScriptObjectSize;

// Answers the writer so that calls chain. The values passed come from readU30 or are indexes below
// such a count, so they stay under 2^30 and the cast to signed cannot turn them negative.
PrintWriter& writeField(PrintWriter& out, const char* label, uint32_t value)
{
    return out.writeCString(label).writeInt(static_cast<int32_t>(value));
}

}  // namespace

// The cursor must stand on the trait count, not after it, because parseTraits reads the count
// itself.
Traits* AbcParser::parseActivation(MethodInfo* method)
{
    Namespace* ns = nullptr;
    String* name = nullptr;
    // Without this setting the activation Traits stay nameless: both pointers are passed as null.
    if (m_core->settings.methodNames) {
        ns = m_core->publicNamespaceForApiBits(m_pool->apiMask());
        name = m_core->internString(method->methodName());
    }
    // Native size and slots offset are the same, so the activation's slots begin right after the
    // plain script object.
    Traits* activation = parseTraits(kBodyPlainObjectSize, kBodyPlainObjectSize, nullptr, ns, name, nullptr, m_pos,
                                     Traits::kActivation, nullptr, true);
    method->setActivationTraits(activation);
    return activation;
}

void AbcParser::parseMethodBodies()
{
    checkCursor();
    const uint32_t count = readU30();
    PrintWriter& out = m_core->console;
    if (isVerbose())
        writeField(out, "bodies_count=", count).writeCString("\n");
    const uint8_t* first = m_pos;
    // The count is not compared with the bytes left; one that is too large ends in error 1107 when
    // an entry's checkCursor finds the cursor at the end.
    for (uint32_t b = 0; b < count; ++b) {
        const uint8_t* entry = m_pos;
        checkCursor();
        const uint32_t methodIndex = readU30();
        MethodInfo* method = resolveMethodInfo(methodIndex);
        // Taken after the method index, so a stored body position points at max_stack.
        const uint8_t* bodyPos = m_pos;
        uint32_t sizes[5];
        for (uint32_t& size : sizes) {
            checkCursor();
            size = readU30();
        }
        const uint32_t codeLength = sizes[4];
        // An empty body is accepted only for a method that needs an activation, where the entry
        // can serve just to carry the trait list.
        if (codeLength == 0 && !(method->flags() & MethodInfo::kNeedActivation))
            raise(kInvalidCodeLengthError, codeLength);
        // Equality fails too, since the exception count must follow the code: with 10 bytes left,
        // a code length of 9 passes and 10 raises.
        if (static_cast<uint64_t>(m_abcEnd - m_pos) <= codeLength)
            raise(kCorruptABCError);
        m_pos += codeLength;
        checkCursor();
        const uint32_t exceptionCount = readU30();
        if (isVerbose()) {
            out.writeCString("    ").writeInt(static_cast<int32_t>(entry - first));
            writeField(out, ":method[", methodIndex);
            writeField(out, "] max_stack=", sizes[0]);
            writeField(out, " local_count=", sizes[1]);
            writeField(out, " init_scope_depth=", sizes[2]);
            writeField(out, " max_scope_depth=", sizes[3]);
            writeField(out, " code_length=", codeLength);
            writeField(out, " exception_count=", exceptionCount).writeCString("\n");
        }
        if (exceptionCount)
            method->setFlag(MethodInfo::kHasExceptions);
        // None of the entry's fields are stored here. The loop checks the type and variable names
        // and brings the cursor to the trait count.
        for (uint32_t e = 0; e < exceptionCount; ++e) {
            uint32_t range[3];
            for (uint32_t& field : range) {
                checkCursor();
                field = readU30();
            }
            Multiname type;
            parseTypeName(type);
            checkCursor();
            const uint32_t varName = readU30();
            Multiname var;
            // Index 0 means the exception has no variable name. With a multiname count of 10,
            // indexes 1 to 9 are accepted.
            if (varName) {
                if (varName >= m_pool->multinameCount())
                    raise(kCpoolIndexRangeError, varName, m_pool->multinameCount());
                m_pool->parseMultiname(varName, var);
            }
            if (isVerbose()) {
                writeField(out, "            exception[", e);
                writeField(out, "] from=", range[0]);
                writeField(out, " to=", range[1]);
                writeField(out, " target=", range[2]);
                type.print(out.writeCString(" type="), Multiname::kFullForm).writeCString(" name=");
                if (varName)
                    var.print(out, Multiname::kFullForm);
                else
                    out.writeCString("(none)");
                out.writeCString("\n");
            }
        }
        if (!method->hasNativeInfo()) {
            Traits* declarer = method->declaringTraits();
            if (declarer && declarer->isInterface())
                raiseVerifyError(m_core, m_toplevel, kIllegalInterfaceMethodBodyError,
                                 m_core->methodInfoToString(method));
            if (m_core->debugger) {
                const auto scopeCount = static_cast<int32_t>(sizes[3] - sizes[2]);
                m_pool->setDebuggerRecord(methodIndex,
                                          DebuggerMethodInfo::create(m_core, static_cast<int32_t>(sizes[1]),
                                                                     static_cast<int32_t>(codeLength), scopeCount));
            }
            // A non-null position doubles as the mark that this method already had a body, so it
            // must be tested before it is set.
            if (method->bodyPos())
                raiseVerifyError(m_core, m_toplevel, kDuplicateMethodBodyError, m_core->methodInfoToString(method));
            method->setBodyPos(bodyPos);
            // The count is read ahead to decide whether an activation is needed, then the cursor
            // goes back for parseTraits. With no traits and no flag, the cursor simply stays past
            // the count, at the next entry.
            const uint8_t* countPos = m_pos;
            checkCursor();
            const uint32_t traitCount = readU30();
            if ((method->flags() & MethodInfo::kNeedActivation) || traitCount > 0) {
                m_pos = countPos;
                parseActivation(method);
            }
            continue;
        }
        // A method with native info may have a body entry only to describe its activation; its
        // body position is never set.
        if (!(method->flags() & MethodInfo::kNeedActivation))
            raiseVerifyError(m_core, m_toplevel, kIllegalNativeBodyError, m_core->methodInfoToString(method));
        Traits* activation = parseActivation(method);
        const AotAbcInfo* info = m_pool->aotInfo();
        if (info && info->activationTraits)
            info->activationTraits[methodIndex] = activation;
    }
}

// Runs over the pool's method records, so it needs them created and their signature bytes still in
// place.
void AbcParser::chooseCompiledInvokers()
{
    // Builtin ids are one above their array index. While Number is not bound yet, the entry is
    // null and no invoker changes.
    auto* number = static_cast<Traits*>(m_core->builtinTraits[kBuiltinNumber - 1]);
    if (!number)
        return;
    for (uint32_t i = 0; i < m_pool->methodCount(); ++i) {
        MethodInfo* method = m_pool->methodAt(i);
        if (!method || method->compiledInvoker() == MethodInfo::CompiledInvoker::kNone)
            continue;
        // The return type's multiname: only a name Number can be the Number
        // type, so nothing else is looked up.
        const uint8_t* pos = method->infoPos();
        // Skips the parameter count, which precedes the return type in a signature.
        readVarintTrusted(pos);
        const uint32_t returnIndex = readVarintTrusted(pos);
        if (returnIndex == 0)
            continue;
        Multiname m;
        m_pool->parseMultiname(returnIndex, m);
        // A pointer comparison is enough for the names because they are interned, and it spares
        // most methods the domain lookup.
        if (m.getName() != number->name() || m.isParameterizedType())
            continue;
        // The name alone does not decide: a different type called Number resolves to another value
        // and keeps its invoker.
        if (m_core->domainMgr->lookupTraitsByMultiname(m_pool, m) == reinterpret_cast<uintptr_t>(number))
            method->setCompiledInvoker(MethodInfo::CompiledInvoker::kNumber);
    }
}

}  // namespace tolvane
