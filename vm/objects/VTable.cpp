#include "vm/objects/VTable.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/String.h"

#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

// Whether binding table bindings inherits method index i unchanged from its
// base table.
bool inheritsMethod(const TraitsBindings* bindings, uint32_t i)
{
    const TraitsBindings* base = bindings->base();
    return base && i < base->methodCount() && base->method(i) == bindings->method(i);
}

bool traitsVerbose(const PoolObject* pool)
{
    return pool && (pool->verboseFlags() & kVerboseTraits);
}

// The body behind an empty dispatch id: a call through it is refused as
// corrupt code instead of reaching a null environment.
uintptr_t invokeEmptyDispatchId(MethodEnv* env, int32_t, uintptr_t*)
{
    env->toplevel()->throwVerifyError(kCorruptABCError);
}

void enterEmptyDispatchId()
{
    // Never entered directly: calls go through the invoker.
    std::abort();
}

}  // namespace

VTable::VTable(Traits* t, VTable* base, Toplevel* owner) : createInstanceHook(defaultCreateInstanceHook)
{
    toplevel = owner;
    baseVTable = base;
    traits = t;
    interfaceBindings = reinterpret_cast<InterfaceBindings>(t->aotClassEntry());
}

void VTable::setMethodEnv(uint32_t index, MethodEnv* env)
{
    Krgc::GC::writeBarrierInObject(gc(), this, &methodEnvs[index], env);
}

void VTable::resolveSignatures(ScopeChain* scope)
{
    if (linked)
        return;
    linked = 1;
    Traits* t = traits;
    if (!t->isResolved()) {
        t->checkOverridesInHierarchy(toplevel);
        t->setDeclaringScope(const_cast<ScopeTypeChain*>(scope->scopeTraits()));
    }
    if (MethodInfo* init = t->init(); init && !initEnvironment)
        initEnvironment = makeMethodEnv(init, scope);

    TraitsBindings* bindings = t->getBindings();
    AvmCore* core = t->core();
    MethodEnv* emptySlot = nullptr;
    for (uint32_t i = 0; i < bindings->methodCount(); ++i) {
        MethodInfo* m = bindings->method(i);
        MethodEnv* env = nullptr;
        if (inheritsMethod(bindings, i)) {
            env = baseVTable->methodEnv(i);
        } else if (!m) {
            // An empty dispatch id gets the environment that refuses calls.
            if (!emptySlot)
                emptySlot = makeEmptySlotEnv(scope);
            env = emptySlot;
            if (traitsVerbose(t->pool())) {
                PrintWriter& out = core->console;
                out.writeCString("WARNING: empty disp_id ");
                out.writeInt(static_cast<int32_t>(i));
                out.writeCString(" on ");
                Traits::print(out, t);
                out.writeChar('\n');
            }
        } else {
            env = makeMethodEnv(m, scope);
        }
        setMethodEnv(i, env);
    }
    if (baseVTable && baseVTable->traits->hasFlag(Traits::kHeapTable))
        t->setFlag(Traits::kHeapTable);
}

MethodEnv* VTable::makeEmptySlotEnv(ScopeChain* scope)
{
    MethodInfo* refusing = MethodInfo::createSynthetic(gc(), traits->pool(), traits, -1, 0);
    refusing->setEntries(enterEmptyDispatchId, invokeEmptyDispatchId);
    MethodEnv* env = MethodEnv::create(gc(), refusing, scope);
    env->implEntry = enterEmptyDispatchId;
    return env;
}

MethodEnv* VTable::makeMethodEnv(MethodInfo* method, ScopeChain* scope)
{
    MethodEnv* env = MethodEnv::create(gc(), method, scope);
    const int32_t id = method->methodId();
    if (id == -1)
        return env;
    AbcEnv* abcEnv = scope->abcEnv();
    if (!abcEnv->getMethod(static_cast<uint32_t>(id))) {
        abcEnv->setMethod(static_cast<uint32_t>(id), env);
    } else if (traitsVerbose(method->pool())) {
        PrintWriter& out = traits->core()->console;
        out.writeCString("WARNING: tried to re-register global MethodEnv for ");
        MethodInfo::print(out, method);
        out.writeChar('\n');
    }
    return env;
}

uint64_t VTable::bytesUsed() const
{
    // The figures content reads, kept from the 32-bit layout: the VTable
    // header and each method environment with its parameter words.
    constexpr uint64_t kVTableBytes = 36;
    constexpr uint64_t kMethodEnvBytes = 56;
    constexpr uint64_t kParameterBytes = 8;
    uint64_t bytes = kVTableBytes;
    if (baseVTable)
        bytes += baseVTable->bytesUsed();
    TraitsBindings* bindings = traits->getBindings();
    for (uint32_t i = 0; i < bindings->methodCount(); ++i) {
        MethodInfo* m = bindings->method(i);
        if (!m || inheritsMethod(bindings, i))
            continue;
        bytes += kMethodEnvBytes + kParameterBytes * static_cast<uint64_t>(m->getSignature()->paramCount());
    }
    return bytes;
}

uint32_t VTable::slotOffsetByName(const char* name)
{
    TraitsBindings* bindings = traits->getBindings();
    String* interned = traits->core()->internUtf8(reinterpret_cast<const uint8_t*>(name),
                                                   static_cast<int32_t>(std::strlen(name)), false, /*strict=*/true);
    if (!interned)
        return 0;
    for (const TraitsBindings* level = bindings; level; level = level->base()) {
        const QualifiedNameTable* table = level->table();
        if (!table)
            continue;
        for (uint32_t cursor = table->nextIndex(0); cursor != 0; cursor = table->nextIndex(cursor)) {
            const uintptr_t binding = table->valueAt(cursor);
            if (table->nameAt(cursor) != interned || binding == 0)
                continue;
            // The first binding of the name decides: another kind binds no
            // slot.
            const uint32_t kind = bindingKind(static_cast<uint32_t>(binding));
            if (kind != kBindVar && kind != kBindConst)
                return 0;
            return bindings->slot(bindingIndex(static_cast<uint32_t>(binding))).storage;
        }
    }
    return 0;
}

}  // namespace tolvane

namespace tolvane {

VTable* VTable::newParameterizedVTable(Traits* param, String* fullName)
{
    Toplevel* t = toplevel;
    AvmCore* core = t->core();
    Traits* templateClass = traits;
    PoolObject* pool = templateClass->pool();
    PoolObject* paramPool = param->pool();
    Namespace* ns = templateClass->ns();

    // The class Traits by name, as an earlier application made it.
    String* className = core->internString(String::concat(fullName, core->newStringFromConstantCString("$")));
    Traits* classTraits = core->domainMgr->lookupTraits(paramPool, className, ns);
    if (!classTraits || !classTraits->itraits()) {
        // A runtime class Traits like the template's, whose instances are
        // the parameterised instance Traits. It is entered under its name in
        // the parameter's domain beside those instance Traits, so that the
        // next application finds it.
        classTraits = Traits::newTraits(pool, templateClass->baseTraits(), templateClass->nativeSize(),
                                        templateClass->slotsOffset(), nullptr, Traits::kRuntime);
        classTraits->setFlag(Traits::kDynamic, templateClass->hasFlag(Traits::kDynamic));
        classTraits->setNames(ns, className);
        classTraits->buildTraitsBindings(t, false);
        Traits* vector = static_cast<Traits*>(core->builtinTraits[kBuiltinVector - 1]);
        classTraits->setItraits(pool->instantiateVectorType(t, vector, param));
        Domain* domain = paramPool->domain();
        if (!domain->findNamedDefinition(className, ns, false))
            Domain::addToTable(domain->namedTraits(), className, ns, reinterpret_cast<uintptr_t>(classTraits));
    }
    Traits* instances = classTraits->itraits();
    classTraits->checkOverridesInHierarchy(t);
    instances->checkOverridesInHierarchy(t);

    // The VTables, in clones of the toplevel's Vector scope chains.
    VTable* cvtable = core->newVTable(classTraits, baseVTable, t);
    ScopeChain* classScope = t->vectorClassScope();
    ScopeChain* cscope = classScope ? classScope->cloneWithNewVTable(cvtable, classScope->abcEnv()) : nullptr;
    VTable* templateInstances = instanceVTable;
    VTable* ivtable = core->newVTable(instances, templateInstances, t);
    ScopeChain* instanceScope = t->vectorInstanceScope();
    ScopeChain* iscope =
        instanceScope ? instanceScope->cloneWithNewVTable(ivtable, instanceScope->abcEnv()) : nullptr;

    // One constructor serves every vector of the template.
    cvtable->instanceVTable = ivtable;
    ivtable->initEnvironment = templateInstances->initEnvironment;

    // The signatures resolved in the new scope chains.
    if (cscope)
        cvtable->resolveSignatures(cscope);
    if (iscope)
        ivtable->resolveSignatures(iscope);
    return cvtable;
}

}  // namespace tolvane
