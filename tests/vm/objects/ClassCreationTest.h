// Classes and functions made the way running code makes them: a toplevel
// with the execution manager, the builtin block's Function and
// MethodClosure classes made with newClass from an environment of the
// builtin block, and a content block whose classes are defined with
// newClass from its script environment. Method bodies are native invokers
// that record how they were called.
#pragma once

#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionClass.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"

#include <algorithm>
#include <vector>

namespace tolvane {

// A method body that records its receiver and arguments and answers a
// chosen value.
struct RecordingBody {
    static inline int runs = 0;
    static inline Atom receiver = 0;
    static inline std::vector<Atom> args;
    static inline Atom result = kUndefinedAtom;

    static void reset(Atom answer = kUndefinedAtom)
    {
        runs = 0;
        receiver = 0;
        args.clear();
        result = answer;
    }
    static uintptr_t invoke(MethodEnv*, int32_t argc, uintptr_t* argv)
    {
        ++runs;
        receiver = argv[0];
        args.assign(argv + 1, argv + 1 + argc);
        return result;
    }
};

// A body that does nothing.
inline uintptr_t emptyBody(MethodEnv*, int32_t, uintptr_t*)
{
    return kUndefinedAtom;
}

class ClassCreationTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        mgr = startExecMgr(core);
        RecordingBody::reset();
        builtinEnv = scriptEnvironment(builtinPool, abcEnv);

        // Function's empty function is a function value of its own
        // "emptyCtor" environment.
        Traits* functionTraits = builtinClassTraits("Function");
        functionTraits->setNativeCreator(reinterpret_cast<void (*)()>(+[](VTable* v) -> ClassClosure* {
            return FunctionClass::create(v);
        }));
        giveBody(classMethodNamed(functionTraits, "emptyCtor"), [](MethodEnv* env, int32_t, uintptr_t*) -> uintptr_t {
            ClassClosure* functions = env->toplevel()->functionClass;
            return FunctionObject::create(functions->ivtable(), env)->toAtom();
        });
        functionClass = static_cast<FunctionClass*>(defineBuiltin("Function"));

        Traits* closureTraits = builtinClassTraits("MethodClosure");
        closureTraits->setNativeCreator(reinterpret_cast<void (*)()>(+[](VTable* v) -> ClassClosure* {
            return MethodClosureClass::create(v);
        }));
        methodClosureClass = static_cast<MethodClosureClass*>(defineBuiltin("MethodClosure"));
    }

    void TearDown() override
    {
        kept.clear();
        ToplevelTest::TearDown();
    }

    // A script environment of the pool's entry script in abc, with a global
    // object.
    ScriptEnv* scriptEnvironment(PoolObject* pool, AbcEnv* env)
    {
        Traits* scriptTraits = pool->scriptAt(pool->scriptCount() - 1);
        giveBody(scriptTraits->init(), emptyBody);
        scriptTraits->checkOverridesInHierarchy(toplevel);
        VTable* scriptVTable = core->newVTable(scriptTraits, toplevel->objectVTable(), toplevel);
        const ScopeTypeChain::NewEntry entry{scriptTraits, false};
        ScopeTypeChain* types = ScopeTypeChain::create(gc, scriptTraits, nullptr, &entry, 1, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(gc, scriptVTable, env, types, nullptr, core->publicNamespace);
        ScriptEnv* script = ScriptEnv::create(gc, scriptTraits->init(), scope);
        ScriptObject* global = script->initGlobalObject();
        scope->setScope(0, global->toAtom());
        return script;
    }

    // The method's signature resolved first, so that the execution manager
    // leaves the body in place.
    void giveBody(MethodInfo* method, MethodInfo::Invoker body)
    {
        method->resolveSignature(toplevel);
        method->setEntries(nullptr, body);
    }
    // Every initialiser of a class gets the empty body.
    void giveInitialisers(Traits* classTraits, MethodInfo::Invoker instanceBody = emptyBody,
                          MethodInfo::Invoker classBody = emptyBody)
    {
        giveBody(classTraits->init(), classBody);
        giveBody(classTraits->itraits()->init(), instanceBody);
    }

    Traits* builtinClassTraits(const std::string& className)
    {
        const auto& names = builtinClassNames();
        const auto at = std::find(names.begin(), names.end(), className);
        return builtinPool->classAt(static_cast<uint32_t>(at - names.begin()));
    }
    // The method a class declares under localName (its Traits resolved).
    MethodInfo* classMethodNamed(Traits* traits, const char* localName)
    {
        traits->checkOverridesInHierarchy(toplevel);
        const Multiname name = publicName(localName);
        const uint32_t binding = toplevel->getBinding(traits, &name);
        return traits->getBindings()->method(bindingIndex(binding));
    }

    ClassClosure* defineBuiltin(const std::string& className)
    {
        Traits* classTraits = builtinClassTraits(className);
        giveInitialisers(classTraits);
        return defineClass(builtinEnv, classTraits, objectClass);
    }
    // The class defined as compiled code defines it: the base class is the
    // innermost captured scope value of the class's scope (so instances are
    // created by the nearest native class), after env's own scope.
    ClassClosure* defineClass(MethodEnv* env, Traits* classTraits, ClassClosure* base)
    {
        const ScopeTypeChain::NewEntry entry{base->traits(), false};
        classTraits->setDeclaringScope(
            ScopeTypeChain::create(gc, classTraits, env->scope()->scopeTraits(), &entry, 1, nullptr, nullptr));
        const Atom scopes[] = {base->toAtom()};
        return keep(env->newClass(classTraits, base, env->scope(), scopes));
    }
    template <class T>
    T* keep(T* object)
    {
        kept.push_back(object);
        return object;
    }

    BaseExecMgr* mgr = nullptr;
    ScriptEnv* builtinEnv = nullptr;
    FunctionClass* functionClass = nullptr;
    MethodClosureClass* methodClosureClass = nullptr;
    std::vector<Krgc::RCPtr<ScriptObject*>> kept;
};

}  // namespace tolvane
