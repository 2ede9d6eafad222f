/*
 * Creates classes, functions, activations, arrays and plain objects for compiled code, and steps
 * its property enumeration. Classes and functions share one scheme: a cell in the compiled block
 * remembers the Traits prepared last, the scope type chain is built only when that cell or the
 * declaring scope does not match, and the closure itself is made anew on each call from the
 * current scope values. Arrays and objects are built from described variable arguments. The
 * optional tables of AotAbcInfo are consulted by class or method index, with the index checked
 * against the table's count first.
 */
#include "vm/compiled/CompiledCreation.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledConversions.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/DescribedAtoms.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

// The Traits a scope-type list names, copied into scanned temporary memory.
class ScopeTypes {
public:
    // Each list entry points to a cell, not to a Traits, so the cell is read now, at the time of
    // the copy. A null entry, like an empty cell, leaves a null type at its position, which keeps
    // the positions aligned with the scope values.
    ScopeTypes(MethodEnv* env, Traits** const* list, uint32_t count)
        : m_area(env->toplevel(), ArgumentArea::slotBytes(count))
    {
        Traits** types = values();
        for (uint32_t i = 0; i < count; ++i)
            types[i] = list[i] ? *list[i] : nullptr;
    }
    // Points into m_area, so the result must not be used after this ScopeTypes is gone.
    Traits** values() const { return reinterpret_cast<Traits**>(m_area.slots()); }

private:
    ArgumentArea m_area;
};

// Resolves the signatures of a Traits' methods and initialiser.
void resolveMethodSignatures(Traits* traits, Toplevel* toplevel)
{
    // The initialiser is held apart from the method bindings, so the loop below does not cover it.
    // Both it and single binding entries may be null.
    if (MethodInfo* init = traits->init())
        init->resolveSignature(toplevel);
    TraitsBindings* bindings = traits->getBindings();
    for (uint32_t i = 0; i < bindings->methodCount(); ++i) {
        if (MethodInfo* method = bindings->method(i))
            method->resolveSignature(toplevel);
    }
}

// The first definition of a class: hooks, scope type chains, resolved
// signatures, the cells, the scripts of its interfaces.
void prepareClass(MethodEnv* env, Traits* classTraits, Traits** classCell, Traits** instanceCell,
                  Traits** const* scopeTypes, uint32_t scopeCount, uint32_t classIndex)
{
    Toplevel* toplevel = env->toplevel();
    Krgc::GC* gc = coreOf(env)->gc;
    Traits* instanceTraits = classTraits->itraits();
    const AotAbcInfo* info = env->method()->pool()->aotInfo();
    // The hook of the class is stored on its instance Traits, although the table is indexed by
    // class.
    if (info && info->classHooks && classIndex < info->classCount)
        instanceTraits->setAotClassEntry(reinterpret_cast<const void*>(info->classHooks[classIndex]));

    ScopeTypes types(env, scopeTypes, scopeCount);
    ScopeTypeChain* classChain = ScopeTypeChain::createFromValues(gc, classTraits, env->scope()->scopeTraits(),
                                                                  types.values(), scopeCount, 0, nullptr, nullptr);
    // The instance scope has one more position: the class object.
    ScopeTypeChain* instanceChain =
        ScopeTypeChain::create(gc, instanceTraits, classChain, nullptr, 0, classTraits, nullptr);
    // Both checks come before the declaring scopes and the cells are set. If one of them raises,
    // aotNewClass still finds the class unprepared and starts again on the next call.
    classTraits->checkOverridesInHierarchy(toplevel);
    instanceTraits->checkOverridesInHierarchy(toplevel);
    classTraits->setDeclaringScope(classChain);
    instanceTraits->setDeclaringScope(instanceChain);

    *classCell = classTraits;
    resolveMethodSignatures(classTraits, toplevel);
    *instanceCell = instanceTraits;
    resolveMethodSignatures(instanceTraits, toplevel);

    // The scripts that define its interfaces run first.
    for (Traits* const* p = instanceTraits->secondaryTypes(); p && *p; ++p) {
        // The list also holds types that are not interfaces, which are skipped. The lookup is made
        // for its effect of running the defining script, so its result is dropped.
        Traits* type = *p;
        if (!type->isInterface())
            continue;
        const Multiname name(type->ns(), type->name());
        toplevel->findScriptGlobalForName(env, &name);
    }
}

// Expects names and values in turn, and overwrites the names in place. For count = 4 the layout is
// name 0, value 0, name 1, value 1; there are 2 pairs and newObject is given the address of
// atoms[3]. A trailing name without a value would be ignored, since count / 2 rounds down.
Atom atomsToObject(MethodEnv* env, Atom* atoms, uint32_t count)
{
    // newObject reads pair i downwards from its value: starting at the last
    // pair's value enters the pairs last first. Names of any kind become
    // interned strings.
    const int32_t pairs = static_cast<int32_t>(count / 2);
    AvmCore* core = coreOf(env);
    for (int32_t i = 0; i < pairs; ++i)
        atoms[2 * i] = core->atomToInternedString(atoms[2 * i])->toAtom();
    // Without pairs the index 2 * pairs - 1 would be -1, so the empty object takes its own path.
    if (!pairs)
        return env->newObject(nullptr, 0)->toAtom();
    return env->newObject(&atoms[2 * pairs - 1], pairs)->toAtom();
}

}  // namespace

// True when ArgumentArea can hold count scope types within its stack part; a list of exactly
// kStackBytes still fits.
bool scopeTypesOnStack(uint32_t count)
{
    return ArgumentArea::slotBytes(count) <= ArgumentArea::kStackBytes;
}

// Finds the global that defines name and reads the class from its slot. A slot that holds no
// object yet, or a null one, raises here instead of handing a null class to compiled code.
ClassClosure* aotDefinedClass(MethodEnv* env, const Multiname* name, uint32_t slot)
{
    ScriptObject* const global = env->findDefinition(name);
    const Atom value = global->getSlotAtom(slot);
    if (!isObjectAtom(value) || !atomPointer(value))
        throwNullReceiverError(env->toplevel());
    return static_cast<ClassClosure*>(atomPointer(value));
}

ClassClosure* aotNewClass(MethodEnv* env, Traits** classCell, Traits** instanceCell, Traits** const* scopeTypes,
                          uint32_t scopeCount, const Atom* scopeValues, ClassClosure* base, uint32_t classIndex)
{
    Traits* classTraits = env->method()->pool()->classAt(classIndex);
    // The cells belong to the compiled block, not to one pool: a cell that
    // names another pool's class (an earlier core, or a second load of the
    // same block) says nothing about this one, which is prepared afresh.
    if (*classCell != classTraits || !classTraits->declaringScope())
        prepareClass(env, classTraits, classCell, instanceCell, scopeTypes, scopeCount, classIndex);
    // A base that is not a Class is passed to coerce only so that it raises; the result is unused.
    // The check is skipped for a null base, and while the core's Class type is not there yet.
    if (base) {
        auto* classType = static_cast<Traits*>(coreOf(env)->builtinTraits[kBuiltinClass - 1]);
        if (classType && !base->traits()->subtypeOf(classType))
            env->toplevel()->coerce(base->toAtom(), classType);
    }
    ClassClosure* cls = env->newClass(classTraits, base, env->scope(), scopeValues);
    // A class of the core block takes its place in the toplevel's table at
    // once: a class of a private namespace (MethodClosure) cannot be found
    // by name later.
    if (env->method()->pool() == coreOf(env)->builtinPool)
        env->toplevel()->setBuiltinClass(classIndex, cls);
    return cls;
}

// Prepares the method's scope types when needed, then makes a closure over the current scope.
// scopeTypes and scopeValues describe the same scope positions, and withCount is handed on to the
// type chain.
FunctionObject* aotNewFunction(MethodEnv* env, Traits** functionCell, Traits** const* scopeTypes,
                               uint32_t scopeCount, uint32_t withCount, const Atom* scopeValues,
                               uint32_t methodIndex)
{
    PoolObject* pool = env->method()->pool();
    MethodInfo* method = pool->methodAt(methodIndex);
    AvmCore* core = pool->core();
    // Comparing with the method's own declaring Traits catches a cell filled for another pool, as
    // in aotNewClass. The cell is read back after setDeclaringScope, so that cell and method agree
    // on the next call.
    if (*functionCell != method->declaringTraits() || !method->declaringScopeChain()) {
        ScopeTypes types(env, scopeTypes, scopeCount);
        auto* functionType = static_cast<Traits*>(core->builtinTraits[kBuiltinFunction - 1]);
        ScopeTypeChain* chain = ScopeTypeChain::createFromValues(
            core->gc, functionType, env->scope()->scopeTraits(), types.values(), scopeCount, withCount, nullptr, nullptr);
        method->setDeclaringScope(env->toplevel(), chain);
        *functionCell = method->declaringTraits();
    }
    // Outside the block above, so this runs on each call, even when the scope chain is already
    // prepared. The activation type is entered in the block's table before its initialiser is set
    // up.
    if (Traits* activation = method->activationTraits()) {
        const AotAbcInfo* info = pool->aotInfo();
        if (info && info->activationTraits && methodIndex < info->methodCount)
            info->activationTraits[methodIndex] = activation;
        // Its compiled initialiser, from the block's activation table.
        Traits::initActivationTraits(core, method);
    }
    return env->newFunction(method, env->scope(), scopeValues);
}

// Makes the activation object of the running method and runs its initialiser, if its VTable has
// one, before compiled code sees the object.
ScriptObject* aotNewActivation(MethodEnv* env)
{
    ScriptObject* activation = env->newActivation();
    MethodEnv* init = activation->vtable->initEnvironment;
    if (!init)
        return activation;
    const AotAbcInfo* info = env->method()->pool()->aotInfo();
    const auto running = static_cast<uint32_t>(env->method()->methodId());
    // The initialiser's environment is registered under its method number before it is invoked.
    // The table is indexed by the running method's id, and kNoInitMethod marks an entry that has
    // no number to register.
    if (info && info->activationInits && running < info->activationInitCount) {
        const uint32_t initMethod = info->activationInits[running].initMethod;
        if (initMethod != AotActivationInit::kNoInitMethod)
            env->abcEnv()->setMethod(initMethod, init);
    }
    // The count passed to invoke leaves out the receiver: 0 arguments still need argv[0], the
    // activation itself.
    Atom argv[1] = {activation->toAtom()};
    init->invoke(0, argv);
    return activation;
}

ArrayObject* aotNewArray(MethodEnv* env, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    ArrayObject* array = ArrayClass::of(env->toplevel())->newArrayFromTypeWordList(descriptor, args);
    va_end(args);
    return array;
}

ArrayObject* aotNewArrayTyped(MethodEnv* env, const uint8_t* typeString, ...)
{
    va_list args;
    va_start(args, typeString);
    ArrayObject* array = ArrayClass::of(env->toplevel())->newArrayFromTypeStringList(typeString, args);
    va_end(args);
    return array;
}

Atom aotNewObject(MethodEnv* env, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    // The constructor takes the values off the variable arguments, so va_end may follow before the
    // Atoms are used.
    DescribedAtoms values(env, descriptor, args);
    va_end(args);
    return atomsToObject(env, values.atoms(), values.count());
}

Atom aotNewObjectTyped(MethodEnv* env, const uint8_t* typeString, ...)
{
    va_list args;
    va_start(args, typeString);
    DescribedAtoms values(env, typeString, args);
    va_end(args);
    return atomsToObject(env, values.atoms(), values.count());
}

// Advances a for-in style enumeration by one step and answers 1 while there is a further property.
// hasNext may change both the object and the index, so it works on local copies and both outputs
// are written back whether or not something was found. If it raises, the caller's variables keep
// their old values.
int32_t aotHasNext2(MethodEnv* env, Atom object, int32_t index, int32_t* indexOut, Atom* objectOut)
{
    AvmCore* core = coreOf(env);
    int32_t position = core->atomToInt32(core->intToAtom(index));
    Atom current = object;
    const bool found = env->hasNext(&current, &position);
    *objectOut = current;
    *indexOut = position;
    return found ? 1 : 0;
}

}  // namespace tolvane
