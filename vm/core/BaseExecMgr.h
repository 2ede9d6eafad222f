// The execution manager. No method body is interpreted and nothing is
// compiled at run time: a method runs as a native function (a builtin, an
// API native or a function compiled ahead of time), or it has only byte code,
// which is verified on first use and then entered through an invoker that
// checks the arguments and raises VerifyError 1107. Self-replacing stubs make
// the first call of a method prepare it; later calls go straight to the final
// entry.
#pragma once

#include "vm/core/ExecMgr.h"
#include "vm/objects/MethodExecution.h"

namespace tolvane {

class AvmCore;
class ScriptObject;
struct CoreSettings;

// Checks a byte-code body before it may be entered; raises the VerifyError
// of a body it rejects. The verifier installs itself here; until it does,
// every body is accepted.
using MethodVerifier = void (*)(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel,
                                AbcEnv* abcEnv);
MethodVerifier methodVerifier();
void setMethodVerifier(MethodVerifier verifier);

class BaseExecMgr final : public ExecMgr, public MethodExecution {
public:
    // Creates the manager of core, installs it as the core's execMgr and as
    // the object model's method execution. The core deletes it.
    static BaseExecMgr* install(AvmCore* core);
    ~BaseExecMgr() override;

    void init(MethodInfo* method, const NativeMethodInfo* native) override;
    void initEnv(MethodEnv* env) override;
    void notifyMethodResolved(MethodInfo* method, MethodSignature* signature) override;
    void notifyVTableResolved(VTable*) override {}
    void notifyAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv) override;
    Atom apply(MethodEnv* env, Atom receiver, ArrayObject* args) override;
    Atom call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv) override;

    // The object model's method setup is init.
    void setupMethod(MethodInfo* method, const NativeMethodInfo* native) override { init(method, native); }

    // Resolves the method's signature and gives it its final entry and
    // invoker: the native thunk (or the debugger stub) with
    // invokeNativeWithAtoms, or, for byte code, verification and the
    // execution policy.
    void prepareMethod(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv);
    // Verifies a byte-code body; on a throw the core's exception frames, call
    // stack, method frames and temporary stack are as they were on entry.
    void verifyMethod(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, AbcEnv* abcEnv);
    // Stores the initial values of the declaring Traits' slots into obj.
    static void initObj(MethodEnv* env, ScriptObject* obj);

    // The manager of core, or null.
    static BaseExecMgr* of(AvmCore* core);

private:
    explicit BaseExecMgr(AvmCore* core);
    void setExecutionPolicy(MethodInfo* method, MethodSignature* signature);
    void installFirstCallStubs(MethodInfo* method, MethodSignature* signature);

    AvmCore* m_core;
    const CoreSettings* m_settings;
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

}  // namespace tolvane
