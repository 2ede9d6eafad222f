// The writer chain and verify-all: scopes recorded for closures and
// classes, the execution manager's queues and rounds, check-only mode, the
// invoker of a verified method, and the end of the process on a bad body.
#include "VerifierTest.h"

#include "vm/objects/ScopeTypeChain.h"
#include "vm/values/strings/OutputStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvane {
namespace {

using abctest::Trait;

// The console on standard error, for death tests.
class StandardErrorStream final : public OutputStream {
public:
    int32_t writeText(const char* text) override { return write(text, static_cast<int32_t>(std::strlen(text))); }
    int32_t write(const void* bytes, int32_t count) override
    {
        // A death test matches its pattern against the child's standard error, so console text has
        // to end up there to be seen.
        std::fwrite(bytes, 1, static_cast<size_t>(count), stderr);
        return count;
    }
};

// Drives the manager and the writers with one pair of methods, f and g. The state that matters is
// on g: its declaring scope chain is recorded when a body holding newfunction g is verified, and
// until then g cannot be verified itself.
class VerifierWritersTest : public VerifierTest {
protected:
    // A closure g and a script method f whose body makes it.
    void closureAndMaker(std::vector<uint8_t> makerCode = {})
    {
        g = b.method({});
        b.body({g, 1, 1, 0, 1, {0x47}, {}, {}});
        // An empty vector stands for the default body. It is built here and not in the default
        // argument because newfunction needs the index g, which exists only after the lines above.
        if (makerCode.empty())
            makerCode = CodeAssembler().op(Op::newfunction, g).op(Op::pop).op(Op::returnvoid).finish();
        f = define("f", withCode(makerCode));
    }
    MethodInfo* method(uint32_t index) { return pool->methodAt(index); }

    uint32_t f = 0;
    uint32_t g = 0;
};

TEST_F(VerifierWritersTest, AClosureScopedOnlyByAnotherMethodIsDeferredThenVerifiedInALaterRound)
{
    closureAndMaker();
    loadPool();
    mgr->enqueueFunction(method(f));
    mgr->enqueueFunction(method(g));
    auto error = catchError([&] { mgr->verifyQueued(toplevel, scriptEnv->abcEnv()); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_TRUE(method(g)->flags() & MethodInfo::kVerified);
    EXPECT_FALSE(method(g)->flags() & MethodInfo::kQueued);
    // The chain comes from verifying f, whose newfunction records it; g's own body has no part in
    // it.
    ASSERT_TRUE(method(g)->declaringScopeChain());
    EXPECT_EQ(method(g)->declaringScopeChain()->owner(), builtinType(kBuiltinFunction));
    EXPECT_EQ(mgr->queuedFunctionCount(), 0u);
}

TEST_F(VerifierWritersTest, AClosureThatNoRoundScopesStaysQueued)
{
    closureAndMaker();
    loadPool();
    // Only g is queued, so no verified body ever reaches newfunction g and no scope is recorded.
    // verifyQueued must then return without an error and without looping, leaving g queued.
    mgr->enqueueFunction(method(g));
    auto error = catchError([&] { mgr->verifyQueued(toplevel, scriptEnv->abcEnv()); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_FALSE(method(g)->flags() & MethodInfo::kVerified);
    EXPECT_TRUE(method(g)->flags() & MethodInfo::kQueued);
    EXPECT_EQ(mgr->queuedFunctionCount(), 1u);
}

TEST_F(VerifierWritersTest, EqualClosureScopesAreAcceptedAndADifferentOneIsRefused)
{
    closureAndMaker();
    const uint32_t same = define("same", withCode(CodeAssembler().op(Op::newfunction, g).op(Op::pop).op(Op::returnvoid).finish()));
    // This body pushes its receiver as a scope before newfunction, so the closure would see one
    // scope entry more than it does from f. The rest is balanced, which leaves the scope chain as
    // the one thing to refuse.
    const uint32_t other = define("other", withCode(CodeAssembler().op(Op::getlocal0).op(Op::pushscope).op(Op::newfunction, g).op(Op::pop).op(Op::popscope).op(Op::returnvoid).finish()));
    loadPool();
    ASSERT_FALSE(verify(f));
    ScopeTypeChain* recorded = method(g)->declaringScopeChain();
    ASSERT_TRUE(recorded);
    auto again = verify(same);
    EXPECT_FALSE(again) << again->message;
    EXPECT_EQ(method(g)->declaringScopeChain(), recorded) << "recorded scopes are compared, never replaced";
    auto differs = verify(other);
    ASSERT_TRUE(differs);
    EXPECT_EQ(differs->message, message(1107, "The ABC data is corrupt, attempt to read out of bounds."));
}

TEST_F(VerifierWritersTest, NewclassRecordsTheClassAndInstanceScopes)
{
    const uint32_t m = declaredMethod({}, "");
    b.body({m, 1, 1, 0, 1, {0x47}, {}, {}});
    const uint32_t index = defineClass("K", "Object", {Trait::method(name("m"), 1, m)});
    CodeAssembler init;
    // Scopes grow to the script and then Object's class object. The operands left below are the
    // script object, kept for initproperty, and a second Object, which newclass takes as the base
    // class. At newclass two scopes are open, hence size 2 for the class and 3 for its instances.
    init.op(Op::getlocal0).op(Op::pushscope).op(Op::getscopeobject, 0).op(Op::getlex, name("Object"));
    init.op(Op::pushscope).op(Op::getlex, name("Object")).op(Op::newclass, index).op(Op::popscope);
    init.op(Op::initproperty, name("K")).op(Op::returnvoid);
    loadPool(init.finish());
    Traits* k = pool->classAt(index);
    // Failing here first shows that the later pass of m is due to the scopes the initialiser
    // records. It also shows that a failed verification does not stop the method from being
    // verified again.
    auto error = verify(m);
    ASSERT_TRUE(error) << "the class has no scope before its newclass";
    EXPECT_EQ(error->id, 1101);
    error = verify(initIndex);
    ASSERT_FALSE(error) << error->message;
    ASSERT_TRUE(k->declaringScope());
    ASSERT_TRUE(k->itraits()->declaringScope());
    EXPECT_EQ(k->declaringScope()->owner(), k);
    EXPECT_EQ(k->declaringScope()->size(), 2u) << "the script and Object's class object";
    EXPECT_EQ(k->itraits()->declaringScope()->size(), 3u) << "and the class itself";
    error = verify(m);
    EXPECT_FALSE(error) << error->message;
    // The initialiser reaches newclass a second time, when both scopes are already recorded. Equal
    // scopes have to be accepted; the streamed message is evaluated only if the expectation fails,
    // so the empty error is not read on success.
    error = verify(initIndex);
    EXPECT_FALSE(error) << "the same scopes again: " << error->message;
}

TEST_F(VerifierWritersTest, InterfacesAreNeverQueued)
{
    defineClass("I", "", {}, {}, abctest::ClassFlag::Interface);
    loadPool();
    Traits* iface = pool->classAt(0)->itraits();
    ASSERT_TRUE(iface->isInterface());
    mgr->enqueueTraits(iface);
    mgr->enqueueTraits(pool->scriptAt(0));
    mgr->enqueueTraits(pool->scriptAt(0));
    EXPECT_EQ(mgr->queuedTraitsCount(), 1u) << "the script once, the interface never";
}

TEST_F(VerifierWritersTest, TheTraitsPhaseQueuesTheInitAndTheMethodsOfATraits)
{
    closureAndMaker();
    loadPool();
    // Only the script's traits is queued. Its init and f are reached from there, and verifying f
    // records g's scope, but having a scope does not queue g.
    mgr->enqueueTraits(pool->scriptAt(0));
    auto error = catchError([&] { mgr->verifyQueued(toplevel, scriptEnv->abcEnv()); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_TRUE(method(initIndex)->flags() & MethodInfo::kVerified);
    EXPECT_TRUE(method(f)->flags() & MethodInfo::kVerified);
    EXPECT_FALSE(method(g)->flags() & MethodInfo::kVerified) << "verify-all is off: nothing queued the closure";
}

TEST_F(VerifierWritersTest, InCheckOnlyModeAVerifiedMethodReturnsUndefined)
{
    closureAndMaker();
    loadPool();
    // Set before the queue is verified, since the expectation below is that verification leaves f
    // with invokeNothing as its invoker.
    core->settings.checkOnly = true;
    mgr->enqueueFunction(method(f));
    auto error = catchError([&] { mgr->verifyQueued(toplevel, scriptEnv->abcEnv()); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(method(f)->invoker(), &invokeNothing);
    MethodEnv* env = MethodEnv::create(core->gc, method(f), scriptEnv->scope());
    // The receiver is at index 0 and is not counted, so a call without arguments passes argc 0 and
    // an array of one.
    Atom atoms[] = {scriptEnv->initGlobalObject()->toAtom()};
    Atom result = 0;
    error = catchError([&] { result = env->invoke(0, atoms); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(result, kUndefinedAtom);
}

TEST_F(VerifierWritersTest, AMethodThatPassesRaises1107OnItsFirstCall)
{
    closureAndMaker();
    loadPool();
    // Error 1107 alone would not tell whether the verifier ran before the call failed; the verbose
    // trace does. The inner catchError keeps the error inside the console lambda, so the text is
    // still returned.
    pool->setVerboseFlags(kVerboseVerify);
    MethodEnv* env = MethodEnv::create(core->gc, method(f), scriptEnv->scope());
    Atom atoms[] = {scriptEnv->initGlobalObject()->toAtom()};
    std::optional<CaughtError> error;
    const std::string trace = console([&] { error = catchError([&] { env->invoke(0, atoms); }); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, message(1107, "The ABC data is corrupt, attempt to read out of bounds."));
    EXPECT_NE(trace.find("\nverify global/f()\n"), std::string::npos) << "it was verified first:\n" << trace;
}

TEST_F(VerifierWritersTest, AFailedVerificationThroughTheManagerAbortsTheChain)
{
    const uint32_t bad = define("bad", withCode({0x29, 0x47}));
    loadPool();
    RecordingWriter writer;
    MethodInfo* m = method(bad);
    auto error = catchError([&] {
        m->resolveSignature(toplevel);
        mgr->runVerifier(m, m->getSignature(), toplevel, scriptEnv->abcEnv(), &writer);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1024);
    // Guards the next line, because back() on an empty vector is undefined.
    ASSERT_FALSE(writer.events.empty());
    EXPECT_EQ(writer.events.back(), "abort");
}

TEST_F(VerifierWritersTest, WithVerifyAllOffNothingIsQueuedAndWithItOnTheClosureIs)
{
    closureAndMaker();
    loadPool();
    MethodInfo* maker = method(f);
    maker->resolveSignature(toplevel);
    CodeWriter plain;
    auto error = catchError([&] { mgr->runVerifier(maker, maker->getSignature(), toplevel, scriptEnv->abcEnv(), &plain); });
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(mgr->queuedFunctionCount(), 0u) << "no verify-all writer in the chain";
    // The statement runs in a child process, so turning verify-all on there leaves this fixture's
    // settings alone. The counts travel back as text on standard error, where the pattern checks
    // them.
    EXPECT_EXIT(
        {
            core->settings.verifyAll = true;
            mgr->runVerifier(maker, maker->getSignature(), toplevel, scriptEnv->abcEnv(), &plain);
            std::fprintf(stderr, "functions=%u traits=%u", mgr->queuedFunctionCount(), mgr->queuedTraitsCount());
            std::fflush(stderr);
            // Without the exit handlers: the child leaves the fixture's
            // memory to the process's end.
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "functions=1 traits=1");
}

TEST_F(VerifierWritersTest, VerifyAllWithOneBadBodyEndsTheProcess)
{
    define("bad", withCode({0x29, 0x47}));
    // The pool is loaded with verify-all off, so the bad body passes unnoticed here and
    // notifyAbcPrepared alone has to find it. Reaching exit(0) in the child would fail the
    // expected status 1.
    loadPool();
    StandardErrorStream standardError;
    EXPECT_EXIT(
        {
            core->console.setStream(&standardError);
            core->settings.verifyAll = true;
            mgr->notifyAbcPrepared(toplevel, scriptEnv->abcEnv());
            std::exit(0);
        },
        testing::ExitedWithCode(1), "VERIFY FAILED: Error #1024");
}

TEST_F(VerifierWritersTest, PreparingAPoolInVerifyAllModeVerifiesItsScripts)
{
    // The body pops from an empty stack. Unlike the test before, the pool is loaded inside the
    // child with verify-all already on, so loading must start the verification by itself.
    define("bad", withCode({0x29, 0x47}));
    StandardErrorStream standardError;
    EXPECT_EXIT(
        {
            core->console.setStream(&standardError);
            core->settings.verifyAll = true;
            loadPool();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "VERIFY FAILED: Error #1024");
}

}  // namespace
}  // namespace tolvane
