// The run-time environment of one method bound to one scope chain: compiled
// code receives it as its second argument, and the late-bound operations
// call methods, getters and setters through it.
//
// The scope chain gives the VTable of the declaring type (and through it the
// toplevel), the pool environment, the scope types, the default XML
// namespace and the captured scope values. A script environment also owns
// the script's global object.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/VTable.h"

#include <cstdint>

namespace tolvane {

class AbcEnv;
class ScriptObject;
class Toplevel;

class MethodEnv : public Krgc::GCObject {
public:
    // The environment of method in scope. The method's declaring Traits must
    // be the Traits of the scope's VTable; otherwise the console gets
    // "ERROR ", the method's name, the two Traits' names, and VerifyError
    // 1107 is raised.
    MethodEnv(MethodInfo* method, ScopeChain* scope);

    static MethodEnv* create(Krgc::GC* gc, MethodInfo* method, ScopeChain* scope);

    MethodInfo* method() const { return m_method; }
    ScopeChain* scope() const { return m_scope; }
    VTable* vtable() const { return m_scope->vtable(); }
    Toplevel* toplevel() const { return vtable()->toplevel; }
    AbcEnv* abcEnv() const { return m_scope->abcEnv(); }

    // Calls the method through its invoker: argv[0] is the receiver, argc
    // arguments follow it; the result is an Atom.
    Atom invoke(int32_t argc, Atom* argv);

    // ---- Fields, in order
    // The native entry, set by the execution manager.
    MethodInfo::Entry implEntry = nullptr;

private:
    Krgc::WriteBarrier<MethodInfo*> m_method;
    Krgc::WriteBarrier<ScopeChain*> m_scope;
    // The activation VTable and closure cache, in one tagged word.
    uintptr_t m_activationOrClosureCache = 0;
};

// The environment of a script's initialiser, which also owns the script's
// global object (null until it is created).
class ScriptEnv final : public MethodEnv {
public:
    ScriptEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}

    static ScriptEnv* create(Krgc::GC* gc, MethodInfo* method, ScopeChain* scope);

    ScriptObject* global() const { return m_global; }
    void setGlobal(ScriptObject* object) { m_global = object; }

private:
    Krgc::WriteBarrierRC<ScriptObject*> m_global;
};

}  // namespace tolvane
