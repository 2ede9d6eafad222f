// Checks one method body before the method may be invoked: every reachable
// instruction is well formed and lies inside the code, the operand stack,
// scope stack and local registers have one shape wherever control flow
// joins, and values have the types their instructions need. What it learns
// goes to a chain of code writers. No byte code is ever run: the lasting
// results are the scope types the writers record and the VerifyError that
// refuses a bad body.
//
// Two passes: the type-check pass runs the block entry states to a fixed
// point over a last-in-first-out work queue; the emit pass then visits every
// reachable block once, in code order, with the final states, so the writers
// see each reachable instruction once with types that hold on every path.
//
// A verifier lives on the stack of whoever verifies; destroying it (also on
// unwind) frees every state it made.
#pragma once

#include "vm/abc/CodeWriter.h"
#include "vm/abc/CodegenDriver.h"
#include "vm/abc/FrameState.h"
#include "vm/values/tables/HeapSortedMap.h"
#include "vm/values/tables/ListImpl.h"

#include <cstdint>

namespace tolvane {

class AbcEnv;
class AvmCore;
class MethodInfo;
class MethodSignature;
class Multiname;
class PoolObject;
class ScopeTypeChain;
class String;
class Toplevel;
class Traits;

class Verifier final : public CodegenDriver {
public:
    using BlockStateMap =
        HeapSortedMap<uintptr_t, uintptr_t, UnmanagedPointerList<uintptr_t>, UnmanagedPointerList<uintptr_t>>;
    // The map's lists start with room for this many block starts.
    static constexpr uint32_t kBlockMapCapacity = 64;
    // Exception entries above this count are refused (1054).
    static constexpr uint32_t kMaxHandlerCount = 214748365;

    Verifier(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, AbcEnv* abcEnv);
    ~Verifier() override;
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Verifies the method with the caller's writer chain; raises VerifyError
    // (or TypeError 1008 for an ambiguous type name) for a bad body.
    void verify(CodeWriter* callerChain);
    // Writes the failing method's trace (re-running it traced when this
    // verifier was not tracing) and raises VerifyError id with its
    // arguments.
    [[noreturn]] void verifyFailed(int32_t id, String* arg1 = nullptr, String* arg2 = nullptr,
                                   String* arg3 = nullptr);

    // ---- CodegenDriver
    const uint8_t* handlerRangeStart() const override { return m_handlerRangeStart; }
    const uint8_t* handlerRangeEnd() const override { return m_handlerRangeEnd; }
    bool hasBlockState(const uint8_t* pc) const override;
    uint32_t blockCount() const override;
    bool handlersReachable() const override { return m_handlerReached; }
    FrameState* blockStateAt(const uint8_t* pc) const override;

    // ---- The trace
    void traceFrameState(const char* label, const FrameState* state);
    void traceScopeChain(const char* label, const ScopeTypeChain* chain);

    // The join of a current type u and a target type v.
    static Traits* joinTypes(AvmCore* core, Traits* u, Traits* v);
    // Whether a type is one of Boolean, int, Number, Object, uint, void.
    static bool isMachineType(const Traits* type);
    static bool isNumericType(const Traits* type);

    MethodInfo* method() const { return m_method; }
    bool isVerbose() const { return m_verbose; }

private:
    friend class VerifierTestAccess;

    struct Instruction;
    struct NameOperand;

    // ---- Driver
    void locateCode();
    void checkFrameLayout(uint64_t maxStack, uint64_t localCount, uint64_t initScope, uint64_t maxScope);
    void buildEntryState();
    void flowTo(const uint8_t* from, const uint8_t* target);
    bool mergeInto(FrameState* target);
    const uint8_t* loadBlockState(FrameState* state);
    void enqueue(FrameState* state);
    void runPass(bool emit);
    void freeStates();

    // ---- Instructions
    const uint8_t* verifyFrom(const uint8_t* start);
    void decode(const uint8_t* pc, Instruction& insn);
    void addHandlerEdges(const uint8_t* pc);
    // Answers whether the instruction ended its block.
    bool checkInstruction(const Instruction& insn);
    void checkPoolIndex(uint32_t index, bool multiname);
    Traits* resolveOperandType(uint32_t index);
    Traits* resolveMultinameType(const Multiname& name, uint32_t index, int depth);
    void pushGlobalScope();
    Traits* globalScopeType(bool& notNull);
    void checkStack(int64_t pops, int64_t pushes);
    void checkRegister(uint32_t index);
    void coerce(int32_t index, Traits* type);
    void nullCheck(int32_t index);
    void report(const Instruction& insn, Traits* type, uint32_t opcode = 0);
    void report1(const Instruction& insn, uint32_t operand, Traits* type, uint32_t opcode = 0);
    void report2(const Instruction& insn, uint32_t a, uint32_t b, Traits* type, uint32_t opcode = 0);
    void checkSlotAccess(Traits* object);
    bool samePoolSlots(Traits* object) const;
    void checkNewClass(const Instruction& insn);
    void checkAsType(const Instruction& insn);

    // ---- Names, properties and calls
    void readName(uint32_t index, NameOperand& name);
    int32_t checkRuntimeNameOperands(int32_t count, const Multiname& name);
    void rejectAttributeName(uint32_t opcode, const Multiname& name);
    void coerceArguments(MethodInfo* callee, int32_t argc);
    Traits* slotTypeOf(Traits* type, uint32_t slot);
    Traits* coerceToSuperType(int32_t index);
    void verifyNameLookup(uint32_t opcode, const Multiname& name, uint32_t index, const Instruction& insn);
    void verifyPropertyRead(const Multiname& name, int32_t count, uint32_t index, const Instruction& insn);
    void verifyPropertyCall(uint32_t opcode, const Multiname& name, uint32_t index, int32_t argc,
                            const Instruction& insn);
    bool bindMethodCall(uint32_t opcode, Traits* type, uint32_t binding, const Multiname& name, int32_t argc,
                        const Instruction& insn);
    uint32_t specializeMathCall(Traits* type, const Multiname& name, uint32_t binding, int32_t argc);
    uint32_t specializeStringCall(Traits* type, const Multiname& name, uint32_t binding, int32_t argc);
    bool specializeClassCall(uint32_t opcode, Traits* type, uint32_t binding, int32_t argc,
                             const Instruction& insn);
    uint32_t twinBinding(Traits* type, const Multiname& name);
    // The typed twin's method with its signature resolved, or null when the
    // twin is no method; *twin receives the twin's binding either way.
    MethodInfo* resolvedTwin(Traits* type, const Multiname& name, uint32_t* twin);
    Traits* vectorElementType(Traits* object, const Multiname& name, const FrameValue& nameValue);
    bool checkNameInstruction(const Instruction& insn);
    bool checkCallInstruction(const Instruction& insn);
    void checkSetProperty(const Instruction& insn, const NameOperand& name, int32_t rt);

    // ---- Handlers
    void buildHandlerTable();

    // ---- Helpers
    String* text(const char* chars);
    String* decimal(int64_t value);
    String* methodName(MethodInfo* method);
    String* typeName(const Traits* type);
    int32_t offsetOf(const uint8_t* pc) const { return static_cast<int32_t>(pc - m_codeStart); }
    Traits* builtin(int32_t code) const;
    const ScopeTypeChain* outerScope() const;
    uint32_t outerSize() const;
    void separator();
    void traceLabelled(const char* prefix, const uint8_t* pc, const FrameState* state);

    const uint8_t* m_codeStart = nullptr;
    uint32_t m_codeLength = 0;
    const uint8_t* m_handlerRangeStart = nullptr;
    const uint8_t* m_handlerRangeEnd = nullptr;
    MethodInfo* m_method;
    MethodSignature* m_signature;
    PoolObject* m_pool;
    CodeWriter* m_writer = nullptr;
    FrameState* m_workQueue = nullptr;
    Toplevel* m_toplevel;
    AbcEnv* m_abcEnv;
    BlockStateMap* m_blockStates = nullptr;
    FrameState* m_current = nullptr;
    bool m_secondPass = false;
    bool m_handlerReached = false;
    AvmCore* m_core;
    bool m_verbose;

    // Filled by locateCode.
    FrameLayout m_layout;
    int32_t m_maxStack = 0;
    int32_t m_localCount = 0;
    // The verifier's own plain writer of the type-check pass.
    CodeWriter m_plainWriter;
};

}  // namespace tolvane
