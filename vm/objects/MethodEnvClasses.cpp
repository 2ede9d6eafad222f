// Class objects and function closures made by running code.
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Sampler.h"
#include "vm/core/Toplevel.h"
#include "vm/compiled/NativeClassEntry.h"
#include "vm/gc/GC.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/objects/VerifyErrorRaise.h"

namespace tolvane {

namespace {

// Gives the prototype of cls a "constructor" property holding cls that does
// not enumerate.
void setHiddenConstructor(AvmCore* core, ClassClosure* cls)
{
    ScriptObject* proto = cls->prototypePtr();
    const Atom name = core->kconstructor->toAtom();
    proto->setAtomProperty(name, cls->toAtom());
    proto->setAtomPropertyIsEnumerable(name, false);
}

}  // namespace

Namespace* MethodEnv::defaultNamespaceForNewScope()
{
    // As Toplevel::currentDefaultNamespace finds it, without its error: the
    // innermost frame holding an environment answers (none when no frame
    // does); without frames the core's namespace is in force.
    AvmCore* core = m_method->pool()->core();
    const MethodFrame* frame = core->methodFrames;
    if (!frame)
        return core->publicNamespace;
    for (; frame; frame = frame->previous) {
        if (MethodEnv* env = frame->env())
            return env->scope()->getDefaultNamespace();
    }
    return nullptr;
}

ScopeChain* MethodEnv::newScopeChain(VTable* vtable, const ScopeTypeChain* types, ScopeChain* outer,
                                     const Atom* scopes, Namespace* dxns)
{
    ScopeChain* chain = ScopeChain::create(gc(), vtable, abcEnv(), types, outer, dxns);
    const uint32_t first = outer ? outer->getSize() : 0;
    for (uint32_t i = first; scopes && i < chain->getSize(); ++i)
        chain->setScope(i, scopes[i - first]);
    return chain;
}

FunctionEnv* FunctionEnv::create(Krgc::GC* gc, MethodInfo* method, ScopeChain* scope)
{
    return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) FunctionEnv(method, scope);
}

FunctionObject* FunctionEnv::functionObject() const
{
    return static_cast<FunctionObject*>(m_function.value());
}

void FunctionEnv::setFunctionObject(FunctionObject* function)
{
    m_function = function;
}

ClassClosure* MethodEnv::newClass(Traits* ctraits, ClassClosure* base, ScopeChain* outer, const Atom* scopes)
{
    Toplevel* tl = toplevel();
    AvmCore* core = m_method->pool()->core();
    Krgc::GC* gc = this->gc();
    // The sampler attributes the work of a class definition to "[newclass]";
    // the entry is popped on every way out.
    CallStackEntry sampled(core, Sampler::pseudoFrameLabel(core, "[newclass]"));

    // The base class must be the one the instance Traits extends.
    Traits* itraits = ctraits->itraits();
    if (base) {
        if (itraits->baseTraits() != base->ivtable()->traits)
            tl->throwVerifyError(kIncorrectBaseClassError);
    } else if (itraits->baseTraits()) {
        tl->throwTypeError(kConvertNullToObjectError);
    }
    const BuiltinType code = itraits->builtinType();

    // The VTables; Class's class objects are instances of Class.
    VTable* ivtable = core->newVTable(itraits, base ? base->ivtable() : nullptr, tl);
    VTable* cvtable = core->newVTable(ctraits, code == kBuiltinClass ? ivtable : tl->classVTable(), tl);

    // The scope chains. Code that set no declaring scope for the class
    // gets the outer chain's types (the class scope) and one more position
    // for the class object (the instance scope).
    // A declaring scope too short for the chain it extends (Object's and
    // Class's instance Traits got theirs from the toplevel) is not used.
    const uint32_t outerSize = outer ? outer->getSize() : 0;
    const ScopeTypeChain* ctypes = ctraits->declaringScope();
    if (!ctypes || ctypes->size() < outerSize) {
        ScopeTypeChain* made = ScopeTypeChain::create(gc, ctraits, outer ? outer->scopeTraits() : nullptr, nullptr,
                                                      0, nullptr, nullptr);
        if (!ctypes)
            ctraits->setDeclaringScope(made);
        ctypes = made;
    }
    const ScopeTypeChain* itypes = itraits->declaringScope();
    if (!itypes || itypes->size() <= ctypes->size()) {
        ScopeTypeChain* made = ScopeTypeChain::create(gc, itraits, ctypes, nullptr, 0, ctraits, nullptr);
        if (!itypes)
            itraits->setDeclaringScope(made);
        itypes = made;
    }
    Namespace* dxns = defaultNamespaceForNewScope();
    ScopeChain* cscope = newScopeChain(cvtable, ctypes, outer, scopes, dxns);
    ScopeChain* iscope = ScopeChain::create(gc, ivtable, abcEnv(), itypes, cscope, dxns);

    // Linking; Object's class VTable waits for Class (in the bootstrap below).
    ivtable->resolveSignatures(iscope);
    if (code != kBuiltinObject)
        cvtable->resolveSignatures(cscope);
    cvtable->instanceVTable = ivtable;
    // Methods of the class that need an activation get its traits, its
    // initialiser and its scope, as the script's own methods do.
    ctraits->initActivations();
    itraits->initActivations();

    // The bootstrap of the core classes.
    if (code == kBuiltinClass) {
        tl->setClassVTable(ivtable);
        // Object's class VTable was left unlinked when Object was made.
        ClassClosure* objectClass = tl->objectClass;
        if (objectClass && tl->objectClassScope()) {
            VTable* objectClassVTable = objectClass->vtable;
            objectClassVTable->baseVTable = ivtable;
            objectClassVTable->resolveSignatures(tl->objectClassScope());
            if (MethodEnv* init = objectClassVTable->initEnvironment) {
                Atom argv[] = {objectClass->toAtom()};
                init->invoke(0, argv);
            }
        }
    } else if (code == kBuiltinVectorObject) {
        tl->setVectorScopes(cscope, iscope);
    } else if (code == kBuiltinObject) {
        tl->setObjectVTable(ivtable);
        tl->setObjectClassScope(cscope);
        if (ScriptEnv* entry = tl->builtinScriptEnv(); entry && entry->global()) {
            VTable* globalVTable = entry->global()->vtable;
            globalVTable->baseVTable = ivtable;
            globalVTable->linked = 0;
            globalVTable->resolveSignatures(entry->scope());
        }
    }

    // The class object.
    ClassClosure* cls;
    if (auto creator = reinterpret_cast<NativeClassCreator>(ctraits->nativeCreator())) {
        cls = creator(cvtable);
    } else {
        cls = ClassClosure::create(cvtable);
        cls->installPlainPrototype();
    }

    // The prototype chain follows the class chain.
    if (cls->prototypePtr()) {
        if (base)
            cls->prototypePtr()->setDelegate(base->prototypePtr());
        setHiddenConstructor(core, cls);
    }
    // Instance methods see the class object.
    if (code != kBuiltinClass)
        iscope->setScope(cscope->getSize(), cls->toAtom());
    // The class object inherits from Class's prototype.
    if (ClassClosure* classClass = tl->classClass)
        cls->setDelegate(classClass->prototypePtr());
    // The class initialiser (Object's runs when Class is made).
    ClassClosure* objectClass = tl->objectClass;
    if (!(objectClass && cvtable == objectClass->vtable)) {
        if (MethodEnv* init = cvtable->initEnvironment) {
            Atom argv[] = {cls->toAtom()};
            init->invoke(0, argv);
        }
    }
    return cls;
}

FunctionObject* MethodEnv::newFunction(MethodInfo* method, ScopeChain* outer, const Atom* scopes)
{
    Toplevel* tl = toplevel();
    AvmCore* core = m_method->pool()->core();
    Krgc::GC* gc = this->gc();

    // Functions construct plain objects.
    ClassClosure* functionClass = tl->functionClass;
    VTable* fvtable = functionClass->ivtable();
    fvtable->instanceVTable = tl->objectVTable();

    // The scope chain. A method without a declaring scope (code that
    // set none) gets the outer chain's types.
    const ScopeTypeChain* types = method->declaringScopeChain();
    if (!types) {
        ScopeTypeChain* made = ScopeTypeChain::create(gc, fvtable->traits, outer ? outer->scopeTraits() : nullptr,
                                                      nullptr, 0, nullptr, nullptr);
        method->setDeclaringScope(tl, made);
        types = made;
    }
    ScopeChain* scope = newScopeChain(fvtable, types, outer, scopes, defaultNamespaceForNewScope());

    // Each closure has its own environment; the pool environment keeps
    // the method's first.
    FunctionEnv* env = FunctionEnv::create(gc, method, scope);
    const int32_t id = method->methodId();
    if (id >= 0 && !abcEnv()->getMethod(static_cast<uint32_t>(id)))
        abcEnv()->setMethod(static_cast<uint32_t>(id), env);

    // The function object.
    FunctionObject* function = FunctionObject::create(fvtable, env);
    function->setDelegate(functionClass->prototypePtr());
    function->installPlainPrototype();
    setHiddenConstructor(core, function);
    env->setFunctionObject(function);
    return function;
}

}  // namespace tolvane
