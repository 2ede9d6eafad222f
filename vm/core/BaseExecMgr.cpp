/*
 * Decides how each method is entered and swaps that entry as the method becomes ready. init and
 * notifyMethodResolved install stubs; the first call through one runs prepareMethod, which picks
 * compiled, native or byte-code entries, and the stub forwards the same call to the result. An
 * environment keeps its own copy of the entry in implEntry, filled by the copying stubs. In
 * verify-all mode methods get no stubs: notifyAbcPrepared queues the scripts' Traits and
 * verifyQueued prepares the methods they lead to. call and apply are the way in for callers that
 * hold atoms.
 */
#include "vm/core/BaseExecMgr.h"

#include "vm/abc/CodeWriter.h"
#include "vm/abc/CompiledInvokers.h"
#include "vm/abc/ScopeWriter.h"
#include "vm/abc/Verifier.h"
#include "vm/abc/VerifyallWriter.h"
#include "vm/compiled/NativeMethodEntry.h"
#include "vm/core/AtomBox.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/arrays/ArrayObject.h"

#include <algorithm>
#include <optional>

namespace tolvane {

namespace {

// Entries of both result shapes are stored under one pointer type. A caller must cast back to the
// shape the function really has, NativeThunk for a word or NativeNumberThunk for a double, as a
// call through another function type is undefined.
template <typename Function>
MethodInfo::Entry asEntry(Function function)
{
    return reinterpret_cast<MethodInfo::Entry>(function);
}

bool returnsNumber(const MethodSignature* signature)
{
    return Traits::builtinCodeOf(signature->returnTraits()) == kBuiltinNumber;
}

// Stores each initial value into its slot of the object being initialised.
class InterpInitVisitor final : public InitVisitor {
public:
    explicit InterpInitVisitor(ScriptObject* obj) : m_obj(obj) {}
    void visitSlot(Atom value, uint32_t slotIndex, Traits*) override { m_obj->storeSlotFromAtom(slotIndex, value); }

private:
    ScriptObject* m_obj;
};

// The environment's method prepared, its new entry copied into env. A method
// left without a native entry (byte code) cannot be entered with unboxed
// arguments: that raises VerifyError 1107 instead of calling null.
MethodInfo::Entry prepareAndCopyEntry(MethodEnv* env)
{
    MethodInfo* method = env->method();
    Toplevel* toplevel = env->toplevel();
    BaseExecMgr::of(toplevel->core())->prepareMethod(method, toplevel, env->abcEnv());
    // Read only after prepareMethod has replaced the method's stub; read earlier, it could be the
    // stub itself, and the call would come back here.
    env->implEntry = method->entry();
    if (!env->implEntry)
        toplevel->throwVerifyError(kCorruptABCError);
    return env->implEntry;
}

// The method's current entry may still be a first-call stub. It is copied all the same: running it
// prepares the method and overwrites implEntry with the final entry. A null entry goes to
// preparation at once.
MethodInfo::Entry copyEntry(MethodEnv* env)
{
    MethodInfo::Entry entry = env->method()->entry();
    if (!entry)
        return prepareAndCopyEntry(env);
    env->implEntry = entry;
    return entry;
}

// The debugging entry: a call-stack entry for the method around the call of
// its thunk, with the environment's entry and exit accounting. A throw
// unlinks the entry on its way out.
template <typename Thunk>
auto debugNativeEntry(MethodEnv* env, int32_t argc, uint64_t* args)
{
    MethodInfo* method = env->method();
    AvmCore* core = env->toplevel()->core();
    // The null label keeps the constructor from linking the entry, so the links are set by hand.
    // Below a caller at depth 3 the new entry gets depth 4; with no caller it gets 1.
    CallStackEntry frame(core, nullptr);
    frame.core = core;
    frame.method = method;
    frame.previous = core->callStack;
    frame.depth = frame.previous ? frame.previous->depth + 1 : 1;
    core->callStack = &frame;
    env->debugEnter(&frame);
    auto result = reinterpret_cast<Thunk>(method->nativeThunk())(env, argc, args);
    env->debugExit(&frame);
    // With core null the destructor returns at once and leaves the chain alone. A throw from the
    // thunk skips this line, so the destructor then finds core set and pops the entry.
    frame.core = nullptr;
    return result;
}

// The flags choose the steps at compile time. An initialiser stores its slots before the argument
// count is checked, so they are filled even when the count is then refused. Each path ends in a
// throw, hence no return value.
template <bool kInit, bool kTyped>
uintptr_t byteCodeInvokeOf(MethodEnv* env, int32_t argc, uintptr_t* atoms)
{
    MethodInfo* method = env->method();
    Toplevel* toplevel = env->toplevel();
    if (!method->isResolved())
        method->resolveSignature(toplevel);
    const MethodSignature* signature = method->getSignature();
    if constexpr (kInit)
        BaseExecMgr::initObj(env, atomToObject(atoms[0]));
    if (!argumentCountFits(signature, argc))
        env->throwArgumentCountError(argc);
    if constexpr (kTyped) {
        AvmCore* core = toplevel->core();
        // atoms[0] is the receiver, so parameters start at 1. Only arguments both passed and
        // declared are coerced: with 5 passed and 3 declared, atoms 1 to 3; with 1 passed, atom 1
        // alone, since the array may end there.
        int32_t count = std::min(argc, signature->paramCount());
        for (int32_t i = 1; i <= count; i++)
            atoms[i] = coerceToBuiltinFast(core, atoms[i], signature->paramTraits(i), toplevel);
    }
    toplevel->throwVerifyError(kCorruptABCError);
}

}  // namespace

// ---- The manager

BaseExecMgr::BaseExecMgr(AvmCore* core, const CoreSettings* settings)
    : m_core(core), m_settings(settings), m_queueRoot(new Krgc::GCRoot(core->gc, &m_queues, sizeof m_queues))
{
    // The root over m_queues was made in the initialiser list, before the lists are set up. Being
    // declared after m_queues, it is also destroyed before them.
    m_queues.functionQueue.init(core->gc);
    m_queues.traitsQueue.init(core->gc);
}

BaseExecMgr::~BaseExecMgr() = default;

BaseExecMgr* BaseExecMgr::of(AvmCore* core)
{
    return static_cast<BaseExecMgr*>(core->execMgr);
}

void BaseExecMgr::init(MethodInfo* method, const NativeMethodInfo* native)
{
    if (native)
        method->setNativeInfo(native->handler, native->adjust, native->thunk);
    // The null entries stay in two cases: an unresolved method waits for notifyMethodResolved to
    // install its stubs, and in verify-all mode prepareMethod supplies the entries later.
    method->setEntries(nullptr, nullptr);
    if (!method->isResolved() || m_settings->verifyAll)
        return;
    installFirstCallStubs(method, method->getSignature());
}

void BaseExecMgr::initEnv(MethodEnv* env)
{
    // A caller enters an environment in its method's result shape; a Number
    // method known as such gets the double form of the copying stub.
    MethodInfo* method = env->method();
    MethodSignature* signature = method->isResolved() ? method->getSignature() : nullptr;
    env->implEntry = signature && returnsNumber(signature) ? asEntry(&copyEntryOnFirstCallDouble)
                                                           : asEntry(&copyEntryOnFirstCall);
}

void BaseExecMgr::notifyMethodResolved(MethodInfo* method, MethodSignature* signature)
{
    if (m_settings->verifyAll)
        return;
    installFirstCallStubs(method, signature);
}

// Entry and invoker are set together because the first call may come with unboxed arguments or
// with atoms; either way it prepares the method.
void BaseExecMgr::installFirstCallStubs(MethodInfo* method, MethodSignature* signature)
{
    MethodInfo::Entry entry = signature && returnsNumber(signature) ? asEntry(&prepareOnFirstCallDouble)
                                                                    : asEntry(&prepareOnFirstCallWord);
    method->setEntries(entry, &prepareOnFirstInvoke);
}

void BaseExecMgr::notifyAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv)
{
    // Only the verify-all mode queues a pool's scripts here.
    if (!m_settings->verifyAll)
        return;
    PoolObject* pool = abcEnv->pool();
    for (uint32_t i = 0; i < pool->scriptCount(); ++i)
        enqueueTraits(pool->scriptAt(i));
    verifyQueued(toplevel, abcEnv);
}

// Null is ignored, so a Traits' init can be passed unchecked. kQueued stays set until the method
// is verified, which keeps a deferred method from being added twice.
void BaseExecMgr::enqueueFunction(MethodInfo* method)
{
    if (!method || (method->flags() & (MethodInfo::kVerified | MethodInfo::kQueued)))
        return;
    method->setFlag(MethodInfo::kQueued);
    m_queues.functionQueue.add(method);
}

void BaseExecMgr::enqueueTraits(Traits* traits)
{
    if (!traits || traits->isInterface())
        return;
    GCList<Traits>& queue = m_queues.traitsQueue;
    // Only Traits still waiting are compared. One already taken off may join again; its methods
    // are then filtered by their own flags.
    for (uint32_t i = 0; i < queue.length(); ++i)
        if (queue.get(i) == traits)
            return;
    queue.add(traits);
}

// Works in rounds, each draining the Traits and then the functions. A round that verified
// something is followed by another, since a deferred method's scope may be known by then and new
// Traits may be waiting. Each counted step marks a method kVerified, which enqueueFunction
// refuses. Methods whose scope is still unknown after a round without progress remain in
// functionQueue.
void BaseExecMgr::verifyQueued(Toplevel* toplevel, AbcEnv* abcEnv)
{
    GCList<MethodInfo>& functions = m_queues.functionQueue;
    GCList<Traits>& traitsQueue = m_queues.traitsQueue;
    // The deferred methods stay reachable from the machine stack's list.
    GCList<MethodInfo> deferred;
    deferred.init(m_core->gc, 128);
    int32_t progress;
    do {
        while (!traitsQueue.isEmpty()) {
            Traits* traits = traitsQueue.removeAt(0);
            traits->checkOverridesInHierarchy(toplevel);
            TraitsBindings* bindings = traits->getBindings();
            enqueueFunction(traits->init());
            for (uint32_t id = 0; bindings && id < bindings->methodCount(); ++id)
                enqueueFunction(bindings->method(id));
        }
        progress = 0;
        while (!functions.isEmpty()) {
            MethodInfo* method = functions.removeAt(functions.length() - 1);
            if (method->flags() & MethodInfo::kVerified)
                continue;
            Traits* declarer = method->declaringTraits();
            // An initialiser is verified even without a recorded declaring scope; other methods
            // have to wait for one.
            const bool isInit = declarer && declarer->init() == method;
            if (!isInit && !ScopeWriter::declaringScopeOf(method)) {
                deferred.add(method);
                continue;
            }
            ++progress;
            prepareMethod(method, toplevel, abcEnv);
            method->setFlag(MethodInfo::kVerified);
            method->clearFlag(MethodInfo::kQueued);
            // The entry is kept and only the invoker changes, so a call with atoms answers
            // undefined without running the method.
            if (m_settings->checkOnly)
                method->setEntries(method->entry(), &invokeNothing);
        }
        // Taking from the end keeps the order: methods popped as A, B are put back as B, A, so A
        // is popped first again.
        while (!deferred.isEmpty())
            functions.add(deferred.removeAt(deferred.length() - 1));
    } while (progress > 0);
    deferred.destroy();
}

// The signature is resolved first because the entry's shape depends on the return type. Compiled
// and native methods return early; only byte code goes on to verification and an execution policy.
void BaseExecMgr::prepareMethod(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv)
{
    method->resolveSignature(toplevel);
    MethodSignature* signature = method->getSignature();
    if (method->isCompiledAhead()) {
        // The adapter is entered through the invoker of its result shape,
        // chosen by the resolved return type whatever the parser recorded.
        MethodInfo::Entry entry = returnsNumber(signature) ? asEntry(&invokeCompiledMethodNumber)
                                                           : asEntry(&invokeCompiledMethod);
        method->setEntries(entry, &invokeNativeWithAtoms);
        return;
    }
    if (method->isNative()) {
        MethodInfo::Entry entry = reinterpret_cast<MethodInfo::Entry>(method->nativeThunk());
        // With a debugger the thunk is no longer the entry itself; the debugging entry reads it
        // from the method and calls it.
        if (m_core->debugger)
            entry = returnsNumber(signature) ? asEntry(&debugNativeEntryDouble) : asEntry(&debugNativeEntryWord);
        method->setEntries(entry, &invokeNativeWithAtoms);
        return;
    }
    verifyMethod(method, signature, toplevel, abcEnv);
    setExecutionPolicy(method, signature);
}

void BaseExecMgr::verifyMethod(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, AbcEnv* abcEnv)
{
    MethodVerifier verifier = m_verifier;
    if (!verifier) {
        CodeWriter plain;
        runVerifier(method, signature, toplevel, abcEnv, &plain);
        return;
    }
    // The installed verifier needs an exception frame here; the plain path above gets its own
    // inside runVerifier.
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kRethrow;
    frame.beginTry(m_core);
    try {
        verifier(method, signature, toplevel, abcEnv);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        m_core->throwException(m_core->exception);
    }
    frame.endTry();
}

void BaseExecMgr::runVerifier(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, AbcEnv* abcEnv,
                              CodeWriter* writer)
{
    // Declared outside the try because the catch block still calls onAbort on the chain, whose
    // head may be this writer.
    std::optional<VerifyallWriter> verifyAll;
    CodeWriter* chain = writer;
    if (m_settings->verifyAll)
        chain = &verifyAll.emplace(writer, method->pool(), this);
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kRethrow;
    frame.beginTry(m_core);
    try {
        // Destroyed, with all its states, before the catch block runs.
        Verifier verifier(method, signature, toplevel, abcEnv);
        verifier.verify(chain);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        chain->onAbort();
        m_core->throwException(m_core->exception);
    }
    frame.endTry();
}

void BaseExecMgr::setExecutionPolicy(MethodInfo* method, MethodSignature* signature)
{
    if (method->pool()->verboseFlags() & kVerboseExecPolicy) {
        PrintWriter& out = m_core->console;
        out.writeCString("execpolicy interp ");
        MethodInfo::print(out, method);
        out.writeChar('\n');
    }
    Traits* declaring = method->declaringTraits();
    bool initializer = declaring && declaring->init() == method;
    bool typed = false;
    // One declared type is enough for the coercing invoker: parameters (a:*, b:int) make typed
    // true. Index 0 is left out.
    for (int32_t i = 1; i <= signature->paramCount(); i++)
        typed = typed || signature->paramTraits(i) != nullptr;
    MethodInfo::Invoker invoker = initializer ? (typed ? &byteCodeInitInvokeTyped : &byteCodeInitInvoke)
                                              : (typed ? &byteCodeInvokeTyped : &byteCodeInvoke);
    // The null entry is what prepareAndCopyEntry tests to refuse a call with unboxed arguments.
    method->setEntries(nullptr, invoker);
    method->setFlag(MethodInfo::kInterpreted);
}

void BaseExecMgr::initObj(MethodEnv* env, ScriptObject* obj)
{
    // Takes the Traits declaring the initialiser rather than obj's own, so each initialiser stores
    // the values of its own level.
    Traits* traits = env->method()->declaringTraits();
    TraitsBindings* bindings = traits->getBindings();
    InterpInitVisitor visitor(obj);
    traits->visitInitBody(visitor, env->toplevel(), bindings);
}

namespace {

// The common steps of call and apply: argument i (from 0) comes from
// argumentAt. A count whose atom array the collector could not hold raises
// Error 1000 before anything is taken.
template <class ArgumentAt>
Atom invokeWithArguments(MethodEnv* env, Atom receiver, uint64_t count, ArgumentAt argumentAt)
{
    Atom one[1] = {receiver};
    if (count == 0)
        return env->invoke(0, one);
    // The receiver takes a slot but is not counted: two arguments need three slots, while argc is
    // 2.
    ArgumentArea area(env->toplevel(), ArgumentArea::slotBytes(count + 1));
    Atom* atoms = reinterpret_cast<Atom*>(area.slots());
    atoms[0] = receiver;
    for (uint64_t i = 0; i < count; ++i)
        atoms[i + 1] = argumentAt(static_cast<uint32_t>(i));
    const auto argc = static_cast<int32_t>(count);
    if (env->method()->hasNativeInfo())
        return invokeNativeWithAtoms(env, argc, atoms);
    return env->invoke(argc, atoms);
}

}  // namespace

Atom BaseExecMgr::call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv)
{
    // A compiled method's recorded shape takes a call of its declared
    // parameters (at most a few, so no size check is due).
    if (argc > 0) {
        if (MethodInfo::DirectCaller caller = env->directCaller(argc)) [[likely]]
            return caller(env, receiver, argv);
    }
    // A native method unboxes straight from the caller's atoms; a count
    // whose atom array the collector could not hold still raises Error 1000
    // first.
    if (argc > 0 && env->method()->hasNativeInfo()) {
        // Widened to 64 bits before the receiver is added, so an argc of 2147483647 gives
        // 2147483648 instead of overflowing.
        if (ArgumentArea::slotBytes(uint64_t{static_cast<uint32_t>(argc)} + 1) > ArgumentArea::kMaxBytes)
            env->toplevel()->throwError(kOutOfMemoryError);
        return invokeNativeWithArguments(env, receiver, argc, argv);
    }
    const uint64_t count = argc > 0 ? static_cast<uint64_t>(argc) : 0;
    return invokeWithArguments(env, receiver, count, [argv](uint32_t i) { return argv[i]; });
}

Atom BaseExecMgr::apply(MethodEnv* env, Atom receiver, ArrayObject* args)
{
    // A null array means a call without arguments.
    const uint64_t count = args ? args->getLength() : 0;
    return invokeWithArguments(env, receiver, count, [args](uint32_t i) { return args->getUintProperty(i); });
}

// ---- Stubs

uintptr_t prepareOnFirstCallWord(MethodEnv* env, int32_t argc, uint64_t* args)
{
    return reinterpret_cast<NativeThunk>(prepareAndCopyEntry(env))(env, argc, args);
}

double prepareOnFirstCallDouble(MethodEnv* env, int32_t argc, uint64_t* args)
{
    return reinterpret_cast<NativeNumberThunk>(prepareAndCopyEntry(env))(env, argc, args);
}

uintptr_t prepareOnFirstInvoke(MethodEnv* env, int32_t argc, uintptr_t* atoms)
{
    MethodInfo* method = env->method();
    Toplevel* toplevel = env->toplevel();
    BaseExecMgr::of(toplevel->core())->prepareMethod(method, toplevel, env->abcEnv());
    env->implEntry = method->entry();
    // The invoker is read again because preparation has replaced this stub; the first call then
    // continues with the same atoms.
    return method->invoker()(env, argc, atoms);
}

uintptr_t copyEntryOnFirstCall(MethodEnv* env, int32_t argc, uint64_t* args)
{
    return reinterpret_cast<NativeThunk>(copyEntry(env))(env, argc, args);
}

double copyEntryOnFirstCallDouble(MethodEnv* env, int32_t argc, uint64_t* args)
{
    return reinterpret_cast<NativeNumberThunk>(copyEntry(env))(env, argc, args);
}

uintptr_t debugNativeEntryWord(MethodEnv* env, int32_t argc, uint64_t* args)
{
    return debugNativeEntry<NativeThunk>(env, argc, args);
}

double debugNativeEntryDouble(MethodEnv* env, int32_t argc, uint64_t* args)
{
    return debugNativeEntry<NativeNumberThunk>(env, argc, args);
}

uintptr_t byteCodeInvoke(MethodEnv* env, int32_t argc, uintptr_t* atoms)
{
    return byteCodeInvokeOf<false, false>(env, argc, atoms);
}

uintptr_t byteCodeInvokeTyped(MethodEnv* env, int32_t argc, uintptr_t* atoms)
{
    return byteCodeInvokeOf<false, true>(env, argc, atoms);
}

uintptr_t byteCodeInitInvoke(MethodEnv* env, int32_t argc, uintptr_t* atoms)
{
    return byteCodeInvokeOf<true, false>(env, argc, atoms);
}

uintptr_t byteCodeInitInvokeTyped(MethodEnv* env, int32_t argc, uintptr_t* atoms)
{
    return byteCodeInvokeOf<true, true>(env, argc, atoms);
}

uintptr_t invokeNothing(MethodEnv*, int32_t, uintptr_t*)
{
    return kUndefinedAtom;
}

}  // namespace tolvane
