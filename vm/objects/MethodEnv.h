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
class ArrayObject;
class CallStackEntry;
class ClassClosure;
class FunctionObject;
class Namespace;
class Multiname;
class ScriptEnv;
class ScriptObject;
class String;
class Toplevel;
class Traits;
class MethodClosureCache;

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
    // The caller of the method's recorded call shape when it takes a
    // late-bound call of argc arguments through this environment: exactly
    // the declared parameters, and the environment on the entry the caller
    // was chosen for. Null otherwise.
    MethodInfo::DirectCaller directCaller(int32_t argc) const
    {
        const MethodInfo::DirectCallShape& shape = m_method->directCallShape();
        if (shape.caller && argc == shape.paramCount && implEntry == m_method->entry()) [[likely]]
            return shape.caller;
        return nullptr;
    }

    // The accounting of the debugging invocation path: pending samples and,
    // on entry, the method's invocation count (its low word answered); on
    // exit the core's call stack goes back to the entry's caller.
    int32_t debugEnter(CallStackEntry* frame);
    void debugExit(CallStackEntry* frame);
    // ArgumentError 1063 naming the method, its required parameter count and
    // argc.
    [[noreturn]] void throwArgumentCountError(int32_t argc);
    // The invocation count of the method in its pool environment (0 without
    // an index or without counts).
    uint64_t invocationCount() const;

    // ---- Scope lookup

    // The scope value holding name: the local values scopes[0..count) are
    // searched from the top (from the top down to withBase with the dynamic
    // `with` search when withBase is given), then outer from its innermost
    // value, then the global scope. Nothing found: the global value, or
    // undefined for an attribute name; strict raises ReferenceError 1065.
    Atom findProperty(const ScopeChain* outer, const Atom* scopes, int32_t count, const Multiname* name, bool strict,
                      const Atom* withBase);
    // value when it or its prototype chain has name, else the null object.
    Atom findWithProperty(Atom value, const Multiname* name);
    // The global object of the script defining name (its initialiser run on
    // first use), global when it has the name dynamically, else the null
    // object. ReferenceError 1008 for an ambiguous definition.
    Atom findGlobalProperty(Atom global, const Multiname* name);
    // The global object of the script defining name; ReferenceError 1065 when
    // none does, 1008 when the name is ambiguous.
    ScriptObject* findDefinition(const Multiname* name);
    // As findDefinition, but null when no script defines the name.
    ScriptObject* findDefinitionOrNull(const Multiname* name);

    // ---- Objects of a running method

    // The VTable of the method's activation objects, made on first use; null
    // when the method needs no activation.
    VTable* activationVTable();
    VTable* createActivationVTable();
    ScriptObject* newActivation();
    // The bound method closures of this environment, one per receiver.
    MethodClosureCache* closureCache();
    // A plain Object of count name/value pairs lying downwards from pairs:
    // the value of pair i at pairs[-2i], its name at pairs[-2i-1].
    ScriptObject* newObject(const Atom* pairs, int32_t count);
    ScriptObject* newCatchScopeObject(Traits* catchTraits);
    // The arguments Array of a call: atomv[1..argc] in order (atomv[0] is
    // the receiver), with a "callee" property that enumeration skips.
    ArrayObject* createArguments(const Atom* atomv, int32_t argc);
    // The captured scope values as an Array, innermost first; null when the
    // scope chain holds none.
    ArrayObject* lexicalScopes() const;

    // ---- Classes and function closures made by running code
    // (MethodEnvClasses.cpp). The captured scope values fill, in order, the
    // positions of the new scope chain beyond the outer chain's values.

    // The class object of a class definition: its instance VTable over the
    // base class's (VerifyError 1108 when base is not the instance Traits'
    // base class, TypeError 1009 when base is null and the Traits has a
    // base), its scope chains, VTables linked, its prototype delegating to
    // the base class's with a hidden "constructor", and its class
    // initialiser run. Object and Class finish the toplevel's bootstrap.
    ClassClosure* newClass(Traits* classTraits, ClassClosure* base, ScopeChain* outer, const Atom* scopes);
    // A new function closure of method, with its own environment (recorded
    // in the pool environment when it is the method's first) and a plain
    // prototype with a hidden "constructor".
    FunctionObject* newFunction(MethodInfo* method, ScopeChain* outer, const Atom* scopes);

    // ---- Property access by index and by runtime name

    Atom getIntProperty(Atom value, int32_t index);
    void setIntProperty(Atom value, int32_t index, Atom newValue);
    void setUintProperty(Atom value, uint32_t index, Atom newValue);
    Atom getPropertyWithRuntimeName(Atom value, const Multiname* name, VTable* vtable, Atom nameValue);
    void setPropertyWithRuntimeName(Atom value, const Multiname* name, Atom newValue, VTable* vtable,
                                    Atom nameValue);
    // The store of class and script initialisers: a constant slot only from
    // the initialiser of its declaring Traits (ReferenceError 1074).
    void initProperty(Atom value, const Multiname* name, Atom newValue, VTable* vtable);
    Atom getDescendants(Atom value, const Multiname* name);
    // delete value.name: the true or false Atom.
    Atom deleteProperty(Atom value, const Multiname* name);

    // ---- Enumeration (for-in and for-each)

    // Steps *object and *index to the next property along the delegates;
    // false (the object becoming the null object) at the end.
    bool hasNext(Atom* object, int32_t* index);
    Atom nextName(Atom value, int32_t index);
    Atom nextValue(Atom value, int32_t index);

    // ---- Fields, in order
    // The native entry, set by the execution manager.
    MethodInfo::Entry implEntry = nullptr;

private:
    // The activation word: 0 empty; tag 0 an activation VTable; tag 1 a
    // closure cache; tag 2 a record of both.
    static constexpr uintptr_t kActivationTag = 0;
    static constexpr uintptr_t kClosureCacheTag = 1;
    static constexpr uintptr_t kBothTag = 2;
    static constexpr uintptr_t kTagMask = 3;
    struct ActivationAndClosures;
    void storeActivationWord(uintptr_t word);

    // The default XML namespace a new class or closure captures: the
    // innermost compiled frame's, the core's while no frame runs.
    Namespace* defaultNamespaceForNewScope();
    // A scope chain of vtable with types, the outer chain's values copied
    // and the captured values after them.
    ScopeChain* newScopeChain(VTable* vtable, const ScopeTypeChain* types, ScopeChain* outer, const Atom* scopes,
                              Namespace* dxns);

    // The global object of the script environment a definition lookup found,
    // made and initialised on first use; an ambiguous find raises ReferenceError.
    ScriptObject* globalOfDefinition(uintptr_t found, const Multiname* name);
    // The Traits' binding of name decides for value or one of its delegates.
    bool holdsName(ScriptObject* start, const Multiname* name);
    // ReferenceError 1056 for an indexed store on a non-object.
    [[noreturn]] void throwIndexedStoreError(Atom value, String* indexText);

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
    // Links the script's VTable and makes its global object (Object's
    // prototype as delegate once Object exists).
    ScriptObject* initGlobalObject();
    // The global object, made and its initialiser run on first use.
    ScriptObject* initializedGlobal();

private:
    Krgc::WriteBarrierRC<ScriptObject*> m_global;
};

// The environment of a function closure, which also points to its function
// object (the callee of its arguments arrays; null until the closure is
// made).
class FunctionEnv final : public MethodEnv {
public:
    FunctionEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}

    static FunctionEnv* create(Krgc::GC* gc, MethodInfo* method, ScopeChain* scope);

    FunctionObject* functionObject() const;
    void setFunctionObject(FunctionObject* function);

private:
    Krgc::WriteBarrierRC<ScriptObject*> m_function;
};

}  // namespace tolvane
