// The execution manager. No method body is interpreted and nothing is
// compiled at run time: a method runs as a native function (a builtin, an
// API native or a function compiled ahead of time), or it has only byte code,
// which is verified on first use and then entered through an invoker that
// checks the arguments and raises VerifyError 1107. Self-replacing stubs make
// the first call of a method prepare it; later calls go straight to the final
// entry.
#pragma once

#include "vm/core/ExecMgr.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/tables/ListImpl.h"

#include <memory>

namespace tolvane {

class AvmCore;
class CodeWriter;
class ScriptObject;
class Traits;
struct CoreSettings;

// Checks a byte-code body before it may be entered; raises the VerifyError
// of a body it rejects. Tests of the manager give theirs a stand-in; with
// none the Verifier checks every body.
using MethodVerifier = void (*)(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel,
                                AbcEnv* abcEnv);

class BaseExecMgr final : public ExecMgr {
public:
    // The manager of core under its settings. The core makes its own in
    // initBuiltinPool, keeps it in execMgr and deletes it at teardown.
    BaseExecMgr(AvmCore* core, const CoreSettings* settings);
    ~BaseExecMgr() override;

    MethodVerifier verifier() const { return m_verifier; }
    void setVerifier(MethodVerifier verifier) { m_verifier = verifier; }

    void init(MethodInfo* method, const NativeMethodInfo* native) override;
    void initEnv(MethodEnv* env) override;
    void notifyMethodResolved(MethodInfo* method, MethodSignature* signature) override;
    void notifyVTableResolved(VTable*) override {}
    void notifyAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv) override;
    Atom apply(MethodEnv* env, Atom receiver, ArrayObject* args) override;
    Atom call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv) override;

    // Resolves the method's signature and gives it its final entry and
    // invoker: the native thunk (or the debugger stub) with
    // invokeNativeWithAtoms, or, for byte code, verification and the
    // execution policy.
    void prepareMethod(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv);
    // Verifies a byte-code body; on a throw the core's exception frames, call
    // stack, method frames and temporary stack are as they were on entry.
    void verifyMethod(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, AbcEnv* abcEnv);
    // Runs the Verifier with writer at the end of its chain (a verify-all
    // writer in front of it in verify-all mode); on an error the chain's
    // onAbort is called and the error goes on.
    void runVerifier(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, AbcEnv* abcEnv,
                     CodeWriter* writer);

    // ---- Verify-all
    // Verifies what is queued: the Traits first (their initialisers and
    // methods join the function queue), then the functions, last in first
    // out; a function whose scope is not known yet waits for a later round.
    void verifyQueued(Toplevel* toplevel, AbcEnv* abcEnv);
    // Queues a method that is neither verified nor queued.
    void enqueueFunction(MethodInfo* method);
    // Queues a Traits that is no interface and not queued yet.
    void enqueueTraits(Traits* traits);
    uint32_t queuedFunctionCount() const { return m_queues.functionQueue.length(); }
    uint32_t queuedTraitsCount() const { return m_queues.traitsQueue.length(); }
    // Stores the initial values of the declaring Traits' slots into obj.
    static void initObj(MethodEnv* env, ScriptObject* obj);

    // The manager of core, or null.
    static BaseExecMgr* of(AvmCore* core);

private:
    void setExecutionPolicy(MethodInfo* method, MethodSignature* signature);
    void installFirstCallStubs(MethodInfo* method, MethodSignature* signature);

    // The verify-all queues, kept alive by a root over them.
    struct Queues {
        GCList<MethodInfo> functionQueue;
        GCList<Traits> traitsQueue;
    };

    AvmCore* m_core;
    const CoreSettings* m_settings;
    MethodVerifier m_verifier = nullptr;
    Queues m_queues;
    std::unique_ptr<Krgc::GCRoot> m_queueRoot;
};

// The first-call stubs: prepare the method, copy its new entry into the
// calling environment and call it.
uintptr_t prepareOnFirstCallWord(MethodEnv* env, int32_t argc, uint64_t* args);
double prepareOnFirstCallDouble(MethodEnv* env, int32_t argc, uint64_t* args);
uintptr_t prepareOnFirstInvoke(MethodEnv* env, int32_t argc, uintptr_t* atoms);
// An environment's first entry: copies the method's current entry and calls
// it (the double form for methods returning Number).
uintptr_t copyEntryOnFirstCall(MethodEnv* env, int32_t argc, uint64_t* args);
double copyEntryOnFirstCallDouble(MethodEnv* env, int32_t argc, uint64_t* args);

// The entries of native methods while the core has a debugger: a call-stack
// entry for the method and the environment's debugging accounting around
// the call of the method's thunk.
uintptr_t debugNativeEntryWord(MethodEnv* env, int32_t argc, uint64_t* args);
double debugNativeEntryDouble(MethodEnv* env, int32_t argc, uint64_t* args);

// The invokers of verified byte-code methods: argument checks (1063), the
// typed ones coerce the arguments in place (1034), the initialisers first
// store the slots' initial values; then VerifyError 1107.
uintptr_t byteCodeInvoke(MethodEnv* env, int32_t argc, uintptr_t* atoms);
uintptr_t byteCodeInvokeTyped(MethodEnv* env, int32_t argc, uintptr_t* atoms);
uintptr_t byteCodeInitInvoke(MethodEnv* env, int32_t argc, uintptr_t* atoms);
uintptr_t byteCodeInitInvokeTyped(MethodEnv* env, int32_t argc, uintptr_t* atoms);
// The invoker of a verified method in check-only mode: runs nothing and
// answers undefined.
uintptr_t invokeNothing(MethodEnv* env, int32_t argc, uintptr_t* atoms);

}  // namespace tolvane
