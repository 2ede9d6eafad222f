// The native side of Security and SecurityDomain. Security answers for the
// running code's security context: permission grants, policy files, the
// exact-settings and AVM1-loading switches and the sandbox type, and hands
// the sandbox bridge's copies to the bridge; constructing it is refused.
// SecurityDomain has one script object per security domain, made by the
// first currentDomain read; script cannot make others. Included by the
// compiled class library, which sees the generated slot structures.
#pragma once

#include "api.slots.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

class SecurityDomain;

namespace tolvane {

class ArrayObject;
class String;

class SecurityClass final : public ClassClosure {
public:
    static constexpr int32_t kApplicationSandboxRefused = 3207;
    static constexpr int32_t kTooFewArguments = 2001;
    static constexpr int32_t kExactSettingsLocked = 2054;
    static constexpr int32_t kAVM1LoadingNotSettable = 2110;

    explicit SecurityClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 with the bare name "Security".
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    void allowDomain(const Atom* rest, uint32_t count);
    void allowInsecureDomain(const Atom* rest, uint32_t count);
    void loadPolicyFile(String* url);
    bool get_exactSettings();
    void set_exactSettings(bool value);
    bool get_disableAVM1Loading();
    void set_disableAVM1Loading(bool value);
    String* get_sandboxType();
    void showSettings(String*) {}
    ArrayObject* duplicateSandboxBridgeInputArguments(Atom target, ArrayObject* args);
    Atom duplicateSandboxBridgeOutputArgument(Atom target, Atom value);

    aot::api::SecurityClassSlots slots;

private:

    // allowDomain and allowInsecureDomain: refused in the application
    // sandbox, then every argument as text to the sandbox's request.
    void grantDomains(const Atom* rest, uint32_t count, bool insecure);
};

// A proxy function of the sandbox bridge: a Function instance whose call
// copies its arguments to the input side, applies the captured function to
// the copies with the captured receiver (TypeError 1009 for a null
// function), and answers the result copied for the output side.
class BridgeProxyFunction final : public FunctionObject {
public:
    // The captured values: the function, the receiver, the input side and
    // the output side.
    enum Capture : uint32_t { kFunction, kReceiver, kInputSide, kOutputSide, kCaptureCount };

    BridgeProxyFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    ~BridgeProxyFunction() override;

    // A new proxy of the Security class's toplevel with its captures.
    static BridgeProxyFunction* make(SecurityClass* security, Atom closure, Atom receiver, Atom inputSide,
                                     Atom outputSide);

    Atom call(int32_t argc, Atom* argv) override;

private:
    // Function instances keep their slot area right after the native part,
    // so the captures (counted) live after the whole instance instead.
    Atom* captures() const;
};

class SecurityDomainObject final : public ScriptObject {
public:
    // The running code's domain admits this object when its construct byte
    // is open (which closes it); otherwise ArgumentError 2012. Without
    // running code the object stands for no domain.
    SecurityDomainObject(VTable* vtable, ScriptObject* delegate);

    ::SecurityDomain* domain() const { return m_domain; }

private:
    Krgc::WriteBarrier<::SecurityDomain*> m_domain;
};

class SecurityDomainClass final : public ClassClosure {
public:
    explicit SecurityDomainClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // ---- Natives
    // The running code's domain's object, made on the first read; null
    // without running code.
    SecurityDomainObject* get_currentDomain();
};

}  // namespace tolvane
