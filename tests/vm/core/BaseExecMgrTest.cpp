// The execution manager: first-call stubs, preparation of native and
// byte-code methods, the execution policy and its invokers, and calls with
// atoms.
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "tests/support/abc/AbcBuilder.h"

#include "vm/compiled/CompiledEntry.h"
#include "vm/compiled/NativeMethodEntry.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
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

namespace tolvane {
namespace {

template <typename Function>
MethodInfo::Entry asEntry(Function function)
{
    return reinterpret_cast<MethodInfo::Entry>(function);
}

// What the hand-written native entries below last received.
struct Received {
    int32_t calls = 0;
    int32_t argc = -1;
    uint64_t first = 0;
};
Received received;

// A native entry returning uint: its first argument, or 5 without one.
uintptr_t entryOfUint(MethodEnv*, int32_t argc, uint64_t* args)
{
    received.calls++;
    received.argc = argc;
    received.first = argc >= 1 ? args[CompiledEntry::paramSlot(0)] : 5;
    return static_cast<uint32_t>(received.first);
}

// An invoker that records its call and answers the receiver.
uintptr_t spyInvoker(MethodEnv*, int32_t argc, uintptr_t* atoms)
{
    received.calls++;
    received.argc = argc;
    received.first = atoms[0];
    return atoms[0];
}

// A native entry that records the innermost call-stack entry's method and
// depth and raises a VerifyError for a negative argument.
struct Innermost {
    const MethodInfoBase* method = nullptr;
    int32_t depth = 0;
};
Innermost innermost;
uintptr_t entryThatLooksAtTheCallStack(MethodEnv* env, int32_t, uint64_t* args)
{
    const CallStackEntry* entry = env->toplevel()->core()->callStack;
    innermost = entry ? Innermost{entry->method, entry->depth} : Innermost{};
    if (slotInt(args[CompiledEntry::paramSlot(0)]) < 0)
        env->toplevel()->throwVerifyError(1025);
    return 1;
}

class AttachedDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

// A verifier that rejects every body.
void rejectingVerifier(MethodInfo*, MethodSignature*, Toplevel* toplevel, AbcEnv*)
{
    toplevel->throwVerifyError(1021);
}

class BaseExecMgrTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        mgr = startExecMgr(core);
        received = Received{};
    }

    void TearDown() override
    {
        ToplevelTest::TearDown();
    }

    // A block whose one script declares a slot x:int = 42 and a method f with
    // the given parameter and return types; its script environment and f's
    // environment.
    void load(std::vector<std::string_view> params, std::string_view returnType)
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec f;
        for (std::string_view param : params)
            f.paramTypes.push_back(b.qname("", param));
        f.returnType = b.qname("", returnType);
        fIndex = b.method(f);
        b.body({fIndex, 1, 2, 0, 1, {0x47}, {}, {}});
        gIndex = b.method(f);
        uint32_t init = b.method({});
        b.body({init, 1, 1, 0, 1, {0x47}, {}, {}});
        b.script({init,
                  {abctest::Trait::slot(b.qname("", "x"), 1, b.qname("", "int"), b.intConst(42), 0x03),
                   abctest::Trait::method(b.qname("", "f"), 2, fIndex)}});
        pool = loadContent(b.bytes());
        scriptEnv = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        fMethod = pool->methodAt(fIndex);
        gMethod = pool->methodAt(gIndex);
        scriptEnv->initGlobalObject();
    }

    MethodEnv* fEnvironment() { return MethodEnv::create(core->gc, fMethod, scriptEnv->scope()); }

    // f made native with the given entry, as the reader binds a native body.
    void makeNative(NativeThunk thunk)
    {
        fMethod->setFlag(MethodInfo::kNative);
        NativeMethodInfo native{nullptr, 0, reinterpret_cast<void*>(thunk)};
        mgr->init(fMethod, &native);
    }

    BaseExecMgr* mgr = nullptr;
    PoolObject* pool = nullptr;
    ScriptEnv* scriptEnv = nullptr;
    MethodInfo* fMethod = nullptr;
    // A method of the same signature that nothing binds or resolves.
    MethodInfo* gMethod = nullptr;
    uint32_t fIndex = 0;
    uint32_t gIndex = 0;
};

TEST_F(BaseExecMgrTest, ResolutionInstallsTheFirstCallStubsInTheResultsShape)
{
    struct Case {
        std::string_view returnType;
        MethodInfo::Entry entry;
        MethodInfo::Entry envEntry;
    };
    for (const Case& c : {Case{"Number", asEntry(&prepareOnFirstCallDouble), asEntry(&copyEntryOnFirstCallDouble)},
                          Case{"int", asEntry(&prepareOnFirstCallWord), asEntry(&copyEntryOnFirstCall)}}) {
        load({"int"}, c.returnType);
        mgr->init(gMethod, nullptr);
        EXPECT_EQ(gMethod->entry(), nullptr) << "no stubs before the signature exists";
        gMethod->resolveSignature(toplevel);
        EXPECT_EQ(gMethod->entry(), c.entry) << c.returnType;
        EXPECT_EQ(gMethod->invoker(), &prepareOnFirstInvoke);
        mgr->init(fMethod, nullptr);
        EXPECT_EQ(fMethod->entry(), c.entry) << "init of a resolved method installs them at once";
        EXPECT_EQ(fEnvironment()->implEntry, c.envEntry) << "a new environment copies in the result's shape";
    }
}

TEST_F(BaseExecMgrTest, VerifyAllInstallsNoStubs)
{
    core->settings.verifyAll = true;
    load({"int"}, "int");
    mgr->init(gMethod, nullptr);
    gMethod->resolveSignature(toplevel);
    EXPECT_EQ(gMethod->entry(), nullptr);
    EXPECT_EQ(gMethod->invoker(), nullptr);
    mgr->init(fMethod, nullptr);
    EXPECT_EQ(fMethod->entry(), nullptr) << "nor for a resolved method";
}

TEST_F(BaseExecMgrTest, AnEnvironmentMadeBeforeResolutionReachesTheNativeThunk)
{
    load({"int"}, "uint");
    MethodEnv* env = fEnvironment();
    EXPECT_EQ(env->implEntry, asEntry(&copyEntryOnFirstCall));
    makeNative(&entryOfUint);
    Atom atoms[] = {scriptEnv->global()->toAtom(), integerToAtom(0x0FFFFFFF)};
    EXPECT_EQ(invokeNativeWithAtoms(env, 1, atoms), integerToAtom(0x0FFFFFFF));
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(env->implEntry, asEntry(&entryOfUint)) << "the environment now holds the thunk itself";
    EXPECT_EQ(fMethod->entry(), asEntry(&entryOfUint));
    EXPECT_EQ(fMethod->invoker(), &invokeNativeWithAtoms);
    // The first invoke of a second environment prepares nothing twice.
    Atom again[] = {atoms[0], integerToAtom(9)};
    EXPECT_EQ(fEnvironment()->invoke(1, again), integerToAtom(9));
    EXPECT_EQ(received.calls, 2);
}

// A native entry of a Number method: its int argument halved.
double entryOfHalf(MethodEnv*, int32_t, uint64_t* args)
{
    return slotInt(args[CompiledEntry::paramSlot(0)]) / 2.0;
}

TEST_F(BaseExecMgrTest, ANumberMethodsEnvironmentMadeBeforeResolutionReturnsItsDouble)
{
    load({"int"}, "Number");
    // An environment made while the method still had no signature.
    fMethod->clearFlag(MethodInfo::kResolved);
    MethodEnv* env = fEnvironment();
    EXPECT_EQ(env->implEntry, asEntry(&copyEntryOnFirstCall));
    fMethod->setFlag(MethodInfo::kNative);
    NativeMethodInfo native{nullptr, 0, reinterpret_cast<void*>(&entryOfHalf)};
    mgr->init(fMethod, &native);
    Atom atoms[] = {scriptEnv->global()->toAtom(), integerToAtom(5)};
    Atom result = invokeNativeWithAtoms(env, 1, atoms);
    ASSERT_TRUE(isDoubleAtom(result));
    EXPECT_EQ(core->atomToNumber(result), 2.5);
    EXPECT_EQ(env->implEntry, asEntry(&entryOfHalf));
}

TEST_F(BaseExecMgrTest, ATypedByteCodeMethodChecksCountThenCoercesThenRaises1107)
{
    load({"Namespace"}, "int");
    CapturedStream captured;
    core->console.setStream(&captured);
    pool->setVerboseFlags(kVerboseExecPolicy);
    mgr->init(fMethod, nullptr);
    fMethod->resolveSignature(toplevel);
    MethodEnv* env = fEnvironment();
    Atom receiver = scriptEnv->global()->toAtom();

    auto errorOf = [&](int32_t argc, Atom argument) {
        Atom atoms[] = {receiver, argument};
        return catchError([&] { env->invoke(argc, atoms); });
    };
    auto tooFew = errorOf(0, kNullObjectAtom);
    ASSERT_TRUE(tooFew);
    EXPECT_EQ(tooFew->id, 1063) << "the count is checked before anything else";
    EXPECT_EQ(captured.text, "execpolicy interp global/f()\n");
    EXPECT_EQ(fMethod->invoker(), &byteCodeInvokeTyped);
    EXPECT_EQ(fMethod->entry(), nullptr) << "byte code has no native entry";
    EXPECT_TRUE(fMethod->flags() & MethodInfo::kInterpreted);

    auto coercion = errorOf(1, integerToAtom(3));
    ASSERT_TRUE(coercion);
    EXPECT_EQ(coercion->className, "TypeError");
    EXPECT_EQ(coercion->id, 1034);
    auto corrupt = errorOf(1, kNullObjectAtom);
    ASSERT_TRUE(corrupt);
    EXPECT_EQ(corrupt->className, "VerifyError");
    EXPECT_EQ(corrupt->id, 1107);

    auto entered = catchError([&] {
        uint64_t args[2] = {receiver, 0};
        reinterpret_cast<NativeThunk>(fEnvironment()->implEntry)(fEnvironment(), 1, args);
    });
    ASSERT_TRUE(entered) << "a native-shaped call of a byte-code method raises, it does not call null";
    EXPECT_EQ(entered->id, 1107);
    core->console.setStream(nullptr);
}

TEST_F(BaseExecMgrTest, AByteCodeInitialiserStoresTheSlotsFirst)
{
    load({}, "int");
    MethodInfo* init = scriptEnv->method();
    mgr->init(init, nullptr);
    init->resolveSignature(toplevel);
    ScriptObject* global = scriptEnv->global();
    global->storeSlotFromAtom(0, integerToAtom(0));
    Atom atoms[] = {global->toAtom()};
    auto error = catchError([&] { scriptEnv->invoke(0, atoms); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107);
    EXPECT_EQ(init->invoker(), &byteCodeInitInvoke);
    EXPECT_EQ(global->getSlotAtom(0), integerToAtom(42)) << "x's initial value was stored before the raise";
}

TEST_F(BaseExecMgrTest, CallsWithAtoms)
{
    load({"int"}, "uint");
    makeNative(&entryOfUint);
    MethodEnv* env = fEnvironment();
    Atom receiver = scriptEnv->global()->toAtom();
    Atom args[] = {integerToAtom(12)};
    EXPECT_EQ(mgr->call(env, receiver, 1, args), integerToAtom(12));
    EXPECT_EQ(received.argc, 1);

    // Count 0 goes through the invoker, also for a native method.
    fMethod->setEntries(fMethod->entry(), &spyInvoker);
    received = Received{};
    EXPECT_EQ(mgr->call(env, receiver, 0, nullptr), receiver);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.argc, 0);

    auto oversized = catchError([&] { mgr->call(env, receiver, INT32_MAX, args); });
    ASSERT_TRUE(oversized);
    EXPECT_EQ(oversized->className, "Error");
    EXPECT_EQ(oversized->id, 1000) << "the atom array would pass the collector's limit";
    received = Received{};
    EXPECT_EQ(mgr->call(env, receiver, 1, args), integerToAtom(12)) << "a normal call works afterwards";
    EXPECT_EQ(received.calls, 1);
}

TEST_F(BaseExecMgrTest, WithADebuggerANativeMethodRunsInsideItsCallStackEntry)
{
    AttachedDebugger debugger;
    core->debugger = &debugger;
    load({"int"}, "int");
    makeNative(&entryThatLooksAtTheCallStack);
    MethodEnv* env = fEnvironment();
    CallStackEntry* before = core->callStack;
    Atom atoms[] = {scriptEnv->global()->toAtom(), integerToAtom(1)};
    EXPECT_EQ(invokeNativeWithAtoms(env, 1, atoms), integerToAtom(1));
    EXPECT_EQ(fMethod->entry(), asEntry(&debugNativeEntryWord));
    EXPECT_EQ(core->callStack, before) << "the caller's entry is current again";

    innermost = Innermost{};
    CallStackEntry outer(core, latin1("outer"));
    atoms[1] = integerToAtom(-1);
    auto error = catchError([&] { invokeNativeWithAtoms(env, 1, atoms); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1025);
    EXPECT_EQ(innermost.method, static_cast<const MethodInfoBase*>(fMethod)) << "the method ran inside its own entry";
    EXPECT_EQ(innermost.depth, outer.depth + 1);
    EXPECT_EQ(core->callStack, &outer) << "a throw leaves the call stack as it found it";
    core->debugger = nullptr;
}

TEST_F(BaseExecMgrTest, AVerifierRejectionLeavesTheCoreAsItWas)
{
    load({"int"}, "int");
    mgr->init(fMethod, nullptr);
    fMethod->resolveSignature(toplevel);
    mgr->setVerifier(&rejectingVerifier);
    MethodEnv* env = fEnvironment();
    ExceptionFrame* frame = nullptr;
    CallStackEntry* stack = nullptr;
    MethodFrame* methodFrames = nullptr;
    Atom atoms[] = {scriptEnv->global()->toAtom(), integerToAtom(1)};
    auto error = catchError([&] {
        frame = core->exceptionFrame;
        stack = core->callStack;
        methodFrames = core->methodFrames;
        env->invoke(1, atoms);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "VerifyError");
    EXPECT_EQ(error->id, 1021) << "the verifier's error, not 1107";
    EXPECT_NE(frame, nullptr);
    EXPECT_EQ(fMethod->invoker(), &prepareOnFirstInvoke) << "a rejected method keeps its first-call stub";

    mgr->setVerifier(nullptr);
    auto corrupt = catchError([&] {
        EXPECT_EQ(core->exceptionFrame, frame) << "the frames were restored";
        EXPECT_EQ(core->callStack, stack);
        EXPECT_EQ(core->methodFrames, methodFrames);
        env->invoke(1, atoms);
    });
    ASSERT_TRUE(corrupt);
    EXPECT_EQ(corrupt->id, 1107) << "accepted now: the byte-code invoker";
}

}  // namespace
}  // namespace tolvane
