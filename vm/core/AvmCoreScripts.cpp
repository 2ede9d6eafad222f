// Pool environments and script entry: the AbcEnv of a loaded pool, the
// VTable, scope chain and ScriptEnv of each script, the builtin toplevel,
// and the protected run of a script's initialiser.
#include "vm/abc/AbcLoader.h"
#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/BuiltinBlock.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/ExecMgr.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/RCObject.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/objects/VerifyErrorRaise.h"

#include <cassert>

namespace tolvane {

using Krgc::GC;

ScriptEnv* AvmCore::createPoolEnvironment(PoolObject* pool, Toplevel* toplevel, CodeContext* codeContext)
{
    // An empty pool must stop here: prepareScripts asks for script count - 1, which on an unsigned
    // 0 wraps to 4294967295.
    if (pool->scriptCount() == 0)
        toplevel->throwVerifyError(kNoEntryPointError);
    return prepareScripts(toplevel, AbcEnv::create(gc, pool, codeContext));
}

// Prepares every script of the pool but runs none, and returns the environment of the entry point.
// The pool must hold at least one script.
ScriptEnv* AvmCore::prepareScripts(Toplevel* toplevel, AbcEnv* env)
{
    PoolObject* pool = env->pool();
    const uint32_t count = pool->scriptCount();
    // Collector memory on the machine stack's watch: the environments stay
    // reachable while the rest are prepared.
    auto** envs = static_cast<ScriptEnv**>(gc->alloc(sizeof(ScriptEnv*) * count, GC::kZero | GC::kContainsPointers));
    // The entry point (the last script) first, then the others in order.
    envs[0] = prepareScript(toplevel, env, pool->scriptAt(count - 1));
    // With three scripts, the array ends up holding the environments of scripts 2, 0 and 1.
    for (uint32_t i = 0; i + 1 < count; ++i)
        envs[i + 1] = prepareScript(toplevel, env, pool->scriptAt(i));
    // Registration waits until the array is full and comes before the notification, so the
    // execution manager is told only once the domain manager knows the scripts.
    domainMgr->registerScriptEnvs(env, envs, count);
    // The execution manager hears that the pool's environment is ready (in
    // verify-all mode it verifies the pool's scripts now).
    if (execMgr)
        execMgr->notifyAbcPrepared(toplevel, env);
    ScriptEnv* entry = envs[0];
    // The slots are emptied before the array is freed by hand, so the released block keeps no
    // pointers to live environments.
    for (uint32_t i = 0; i < count; ++i)
        envs[i] = nullptr;
    GC::freeObject(envs);
    return entry;
}

// Builds the chain a script needs in order of dependence: the VTable, the scope types, the scope
// that joins them to the pool's environment, and the ScriptEnv over that scope. The VTable is then
// pointed back at the ScriptEnv.
ScriptEnv* AvmCore::prepareScript(Toplevel* toplevel, AbcEnv* env, Traits* script)
{
    VTable* vtable = newVTable(script, toplevel->objectVTable(), toplevel);
    // The scope types belong to the script's traits, not to one environment. They are made on
    // first use and found again when the same pool is prepared for another AbcEnv.
    ScopeTypeChain* types = script->declaringScope();
    if (!types) {
        types = ScopeTypeChain::create(gc, script, nullptr, nullptr, 0, nullptr, nullptr);
        script->setDeclaringScope(types);
    }
    ScopeChain* scope = ScopeChain::create(gc, vtable, env, types, nullptr, publicNamespaceForCurrentApi());
    MethodInfo* init = script->init();
    auto* scriptEnv = ScriptEnv::create(gc, init, scope);
    const int32_t id = init->methodId();
    // An id of -1 has no place in the method table. An environment already entered under the id is
    // kept, not replaced.
    if (id != -1 && !env->getMethod(static_cast<uint32_t>(id)))
        env->setMethod(static_cast<uint32_t>(id), scriptEnv);
    vtable->initEnvironment = scriptEnv;

    if (init->flags() & MethodInfo::kNeedActivation) {
        Traits* activation = init->activationTraits();
        PoolObject* pool = env->pool();
        // The id is used as an array index below, so a negative one must not get past this test.
        if (const AotAbcInfo* aot = pool->aotInfo(); aot && id >= 0) {
            aot->activationTraits[id] = activation;
            const uint32_t index = static_cast<uint32_t>(id);
            // The activation may have no record, or a record without code. In either case it gets
            // no synthetic initialiser here.
            if (index < aot->activationInitCount && aot->activationInits[index].initCode) {
                const AotActivationInit& record = aot->activationInits[index];
                MethodInfo* activationInit = MethodInfo::createSynthetic(
                    gc, pool, activation, static_cast<int32_t>(record.initMethod), MethodInfo::kInitializer);
                // The compiled code is attached before the execution manager sees the method, and
                // the activation receives it only after both steps.
                activationInit->setCompiled(record.initCode, MethodInfo::CompiledInvoker::kGeneral);
                if (execMgr)
                    execMgr->init(activationInit, nullptr);
                activation->setInit(activationInit);
            }
        }
        activation->checkOverridesInHierarchy(toplevel);
    }
    if (Traits* declarer = init->declaringTraits())
        declarer->initActivations();
    return scriptEnv;
}

// Sets up the services the loader relies on, then loads the builtin block and marks its methods.
// It must run before initToplevel, which uses the domain, API versions and pool stored here.
PoolObject* AvmCore::initBuiltinPool(int32_t debuggerFlags)
{
    assert(!execMgr && "a core starts once");
    execMgr = new BaseExecMgr(this, &settings);
    debugger = createDebugger(debuggerFlags);
    profiler = createProfiler();
    builtinDomain = Domain::create(this, nullptr);
    builtinApiVersions = newApiVersionSet(kAllVersionsKind);

    const BuiltinBlock* block = registeredBuiltinBlock();
    // Both the block and its info are dereferenced below, so a core with no registered builtins
    // ends here with a verify error.
    if (!block || !block->info)
        raiseVerifyError(this, nullptr, kCorruptABCError);
    if (block->as3NamespaceUri) {
        String* uri = internConstantCString(block->as3NamespaceUri);
        Namespace* ns = internNamespace(newNamespace(uri, Namespace::kPublic, activeApiVersion));
        // The field is filled before the pool is loaded, so it is already in place while the
        // loader runs. Without a URI in the block it is left untouched.
        Krgc::storeCountedNoBarrier(&as3Namespace, reinterpret_cast<uintptr_t>(ns));
    }
    // The lookup arrays live for the load; the method records keep their own copies.
    const NativeTableIndex index(block->methods, block->methodCount, block->classes, block->classCount);
    const NativeInitializer natives = index.initializer(this, *block->info);
    builtinPool = AbcLoader::loadNativeAbc(this, natives, builtinDomain);
    // Every method of the block, and the initialiser of each of its classes
    // and scripts, carries the builtin mark.
    for (uint32_t i = 0; i < builtinPool->methodCount(); ++i) {
        // Entries of the method table may be null and are skipped.
        if (MethodInfo* method = builtinPool->methodAt(i))
            method->setFlag(MethodInfo::kBuiltin);
    }
    for (uint32_t i = 0; i < builtinPool->classCount(); ++i) {
        if (MethodInfo* init = builtinPool->classAt(i)->init())
            init->setFlag(MethodInfo::kBuiltin);
    }
    for (uint32_t i = 0; i < builtinPool->scriptCount(); ++i) {
        if (MethodInfo* init = builtinPool->scriptAt(i)->init())
            init->setFlag(MethodInfo::kBuiltin);
    }
    return builtinPool;
}

// Breaks a circle of dependence: the toplevel needs an AbcEnv, which needs a code context, which
// needs a DomainEnv. The DomainEnv is therefore made first without a toplevel and is given one as
// soon as it exists.
Toplevel* AvmCore::initToplevel(ICodeContextCreator& creator)
{
    DomainEnv* domainEnv = newDomainEnv(builtinDomain, nullptr);
    CodeContext* codeContext = creator.createCodeContext(domainEnv, builtinApiVersions);
    AbcEnv* env = AbcEnv::create(gc, builtinPool, codeContext);
    Toplevel* toplevel = createToplevel(env);
    domainEnv->setToplevel(toplevel);
    ScriptEnv* entry = prepareScripts(toplevel, env);
    // Stored before the entry runs, so code reached from the initialiser finds the builtin script
    // environment already set.
    toplevel->setBuiltinScriptEnv(entry);
    runScriptEntry(entry);
    return toplevel;
}

// Runs the initialiser with the script's global object as receiver and returns its result. An
// exception is not absorbed: it travels on to the frames outside.
Atom AvmCore::runScriptEntry(ScriptEnv* entry)
{
    ScriptObject* global = entry->initGlobalObject();
    ExceptionFrame frame;
    // With this action willExceptionBeCaught looks past the frame, so the debugger is not told
    // that the exception ends here.
    frame.catchAction = ExceptionFrame::kRethrow;
    frame.beginTry(this);
    Atom result;
    try {
        // Only the receiver is passed. The argument count of 0 in the call does not include it.
        Atom argv[1] = {global->toAtom()};
        result = entry->invoke(0, argv);
    } catch (const ScriptErrorUnwind&) {
        // The frame restores the core's state; the same record goes on.
        frame.beginCatch();
        // The call does not return, so the code after the handler is reached only when invoke has
        // set the result. A debugger mark on the record is kept.
        throwException(exception);
    }
    frame.endTry();
    return result;
}

}  // namespace tolvane
