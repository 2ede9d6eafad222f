// Exceptions in compiled code: the try helper over the core's exception
// frame, the typed catch and its pass-on, the catch scope, the null-receiver
// raises and the fatal end of the catch machinery.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "vm/compiled/CompiledExceptions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/objects/ScriptObject.h"

#include <cstdio>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace tolvane {
namespace {

using CompiledExceptionsTest = CompiledSupportTest;

// The body changes the core's method frames, exception frame and alloca stack, then raises. The
// handler samples the first two itself, so the checks show that they are back in place when the
// handler starts, and not merely once run has returned.
TEST_F(CompiledExceptionsTest, TypedCatchGetsTheErrorWithTheChainsOfTheTryStart)
{
    Traits* typeError = typeErrorType();
    CaughtError recorded;
    MethodFrameGuard method(core, env);
    MethodFrame* head = core->methodFrames;
    // Taken before the try, as the exception frame the handler must see again once the try's own
    // frame is gone.
    ExceptionFrame* framesBefore = core->exceptionFrame;
    void* allocaBefore = core->gc->allocaTop();

    MethodFrame* headInHandler = nullptr;
    ExceptionFrame* exceptionFrameInHandler = nullptr;
    Atom caughtValue = kUndefinedAtom;
    const bool completed = CompiledTry::run(
        env, typeError,
        [&] {
            // A callee links its frame (left linked: the catch drops it
            // wholesale) and takes alloca space, and the raise unwinds past
            // it.
            MethodFrame callee;
            // The frame is linked by hand and nothing in this body unlinks it. It lives on the
            // body's stack, so a head still pointing at it after the unwind would dangle.
            callee.previous = core->methodFrames;
            callee.envOrCodeContext = reinterpret_cast<uintptr_t>(env);
            core->methodFrames = &callee;
            Krgc::GC::AllocaRecord record;
            // No pop follows, so the top can match allocaBefore again only if leaving the try
            // gives the space back.
            core->gc->allocaPush(64, record);
            throwNullOrUndefinedReceiverError(env, kNullObjectAtom);
        },
        [&](Atom caught) {
            headInHandler = core->methodFrames;
            exceptionFrameInHandler = core->exceptionFrame;
            caughtValue = caught;
            recorded = ToplevelRuntime::describeError(caught);
        });

    // A false result means that the body did not finish and the handler took over.
    EXPECT_FALSE(completed);
    EXPECT_EQ(recorded.id, 1009);
    EXPECT_EQ(recorded.className, "TypeError");
    EXPECT_EQ(headInHandler, head);
    EXPECT_EQ(exceptionFrameInHandler, framesBefore);
    // The handler is given the same Atom that the core still keeps as its current exception after
    // the try.
    EXPECT_EQ(caughtValue, core->exception->atom);
    EXPECT_EQ(core->gc->allocaTop(), allocaBefore);
}

// The inner try accepts RangeError and the raise is a TypeError, so the inner handler must be
// skipped and the error must go on to the outer try, whose type matches.
TEST_F(CompiledExceptionsTest, HandlerOfAnotherTypePassesTheErrorToTheCallersHandler)
{
    Traits* typeError = typeErrorType();
    Traits* rangeError = rangeErrorType();
    // If the two types were the same, the inner handler would rightly run and the test would prove
    // nothing about passing on.
    ASSERT_NE(typeError, rangeError);
    CaughtError recorded;
    MethodFrameGuard method(core, env);
    MethodFrame* head = core->methodFrames;

    bool rangeHandlerRan = false;
    MethodFrame* outerHead = nullptr;
    const bool outerCompleted = CompiledTry::run(
        env, typeError,
        [&] {
            // The callee's own try, entered with its own frame linked.
            MethodFrameGuard callee(core, env);
            CompiledTry::run(
                env, rangeError,
                [&] {
                    // A second frame inside the inner try, so the raise crosses two method frames
                    // before the outer handler sees the head again.
                    MethodFrameGuard innermost(core, env);
                    throwNullReceiverError(toplevel);
                },
                [&](Atom) { rangeHandlerRan = true; });
        },
        [&](Atom caught) {
            outerHead = core->methodFrames;
            recorded = ToplevelRuntime::describeError(caught);
        });

    EXPECT_FALSE(outerCompleted);
    EXPECT_FALSE(rangeHandlerRan);
    EXPECT_EQ(recorded.id, 1009);
    EXPECT_EQ(outerHead, head);
    // Both tries have unlinked their exception frames, including the inner one, which was left by
    // an error and not by a return.
    EXPECT_EQ(core->exceptionFrame, nullptr);
}

// The same three pieces of core state as in the typed catch, this time for a body that returns.
TEST_F(CompiledExceptionsTest, NormalExitLeavesTheCoreChainsAsBefore)
{
    MethodFrameGuard method(core, env);
    MethodFrame* head = core->methodFrames;
    ExceptionFrame* framesBefore = core->exceptionFrame;
    void* allocaBefore = core->gc->allocaTop();
    ExceptionFrame* frameInBody = nullptr;
    // The type is null and nothing is raised, so neither it nor the empty handler plays a part
    // here.
    const bool completed = CompiledTry::run(
        env, nullptr,
        [&] {
            frameInBody = core->exceptionFrame;
            Krgc::GC::AllocaRecord record;
            core->gc->allocaPush(32, record);
        },
        [&](Atom) {});
    EXPECT_TRUE(completed);
    // A frame of the try's own is current while the body runs; the next check shows that it is
    // unlinked afterwards.
    EXPECT_NE(frameInBody, framesBefore);
    EXPECT_EQ(core->exceptionFrame, framesBefore);
    EXPECT_EQ(core->methodFrames, head);
    // The body leaves its 32 bytes pushed, so the normal exit has to release them just as the
    // catch does.
    EXPECT_EQ(core->gc->allocaTop(), allocaBefore);
}

TEST_F(CompiledExceptionsTest, ThrowAndRethrowCarryTheValue)
{
    const Atom value = core->intToAtom(42);
    // thrownBy answers undefined when nothing is thrown, so getting 42 back shows both that the
    // throw happened and that the value survived it.
    EXPECT_EQ(thrownBy([&] { aotThrow(core, value); }), value);
    const Atom again = thrownBy([&] {
        // The try is written out by hand here: the guard object, a C++ try, and enterCatch as the
        // first step of the handler.
        CompiledTry guarded(env);
        try {
            aotThrow(core, value);
        } catch (const ScriptErrorUnwind&) {
            guarded.enterCatch();
            // No value is passed, so the rethrow has to take 42 from what the core kept of the
            // first throw. The frame of the surrounding thrownBy receives it.
            aotRethrow(core);
        }
    });
    EXPECT_EQ(again, value);
    EXPECT_EQ(aotPassThrough(value), value);
}

TEST_F(CompiledExceptionsTest, CatchScopeHoldsTheCaughtValueInItsSlot)
{
    // Declared outside the C++ try, because the handler needs it for enterCatch and catchScope.
    CompiledTry guarded(env);
    const Atom value = key("oops");
    try {
        aotThrow(core, value);
    } catch (const ScriptErrorUnwind&) {
        const Atom caught = guarded.enterCatch();
        ScriptObject* scope = guarded.catchScope(caught, name("e"), core->publicNamespaceForCurrentApi());
        // The value is read by slot number here and by the name e below; both ways must reach the
        // same variable.
        EXPECT_EQ(scope->getSlotAtom(0), value);
        const Multiname e = publicName("e");
        // A failed lookup would raise and skip the expectation inside the lambda, so the check
        // that nothing was raised is needed as well.
        auto raised = catchError([&] { EXPECT_EQ(toplevel->getProperty(scope->toAtom(), &e, scope->vtable), value); });
        EXPECT_FALSE(raised);
    }
}

TEST_F(CompiledExceptionsTest, NullOrUndefinedReceiverRaisesByKind)
{
    struct Case {
        Atom value;
        // The expected error id; 0 marks a value that must be let through without a raise.
        int32_t id;
    };
    // Undefined gives 1010, while the null object, the null string and the bare 0 Atom give 1009.
    // False and the integer 0 are real values, so they must not be taken for null.
    for (const Case c : {Case{kUndefinedAtom, 1010}, Case{kNullObjectAtom, 1009}, Case{kNullStringAtom, 1009},
                         Case{0, 1009}, Case{kFalseAtom, 0}, Case{integerToAtom(0), 0}}) {
        auto raised = catchError([&] { throwNullOrUndefinedReceiverError(env, c.value); });
        if (c.id == 0) {
            EXPECT_FALSE(raised) << c.value;
            // Nothing was raised for these values, so there is no error to look into below.
            continue;
        }
        ASSERT_TRUE(raised) << c.value;
        EXPECT_EQ(raised->className, "TypeError");
        EXPECT_EQ(raised->id, c.id);
    }
    // This routine is given no value to tell null from undefined, and raises the null error.
    auto raised = catchError([&] { throwNullReceiverError(toplevel); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1009);
    EXPECT_NE(raised->message.find("Cannot access a property or method of a null object reference."),
              std::string::npos);
}

// What a child process printed on standard output and standard error, and
// how it ended.
struct ChildEnd {
    std::string output;
    // Stays 0 when the child exits by itself, so a body that returns cannot pass for one that
    // aborted.
    int signal = 0;
};

// Runs body in a forked process, since the fatal paths end the process they run in. The parent
// reads the pipe to its end, then collects the exit status.
template <class Body>
ChildEnd runInChild(Body body)
{
    int pipeEnds[2];
    // The empty result has signal 0, so a test that expects SIGABRT fails instead of passing by
    // accident.
    if (pipe(pipeEnds) != 0)
        return {};
    // Output still buffered in this process would be copied into the child
    // and flushed there, into the pipe the test reads.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        // Both streams share one pipe, so the test need not know which of them a message was
        // written to.
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        body();
        // Leaves without running exit handlers or the rest of the test in the child. Text still
        // held in stdio buffers is dropped.
        _exit(0);
    }
    // The parent must give up its copy of the write end, or read would wait for more data even
    // after the child has ended.
    close(pipeEnds[1]);
    ChildEnd end;
    char buffer[256];
    // The pipe is drained before waitpid: a child that filled it would block on writing and never
    // end while the parent waited. Each read takes at most 256 bytes.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        end.output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // WTERMSIG has a meaning only for a child that a signal ended, hence the test before it.
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

TEST(CompiledFatalTest, PrintsTheTextFlushesAndAborts)
{
    const ChildEnd end = runInChild([] { aotFatal(kThrowFailedText); });
    // The text ends without a newline, so line buffering alone would not have sent it out before
    // the abort.
    EXPECT_EQ(end.output, "throw failed");
    EXPECT_EQ(end.signal, SIGABRT);
}

TEST(CompiledFatalTest, HookReceivesTheTextAndTheProcessStillEnds)
{
    const ChildEnd end = runInChild([] {
        // Assigned inside the child, so the hook of the test process stays as it was. The exact
        // match below shows that the hook's line replaces the plain text and is not added to it.
        aotFatalHook = [](const char* text) { std::printf("hook: %s\n", text); };
        aotFatal(kThrowFailedText);
    });
    EXPECT_EQ(end.output, "hook: throw failed\n");
    EXPECT_EQ(end.signal, SIGABRT);
}

TEST_F(CompiledExceptionsTest, ThrowWithNoHandlerReportsTheErrorAndAborts)
{
    const ChildEnd end = runInChild([&] { aotThrow(core, key("lost")); });
    // The report may hold more than the thrown text, so the check looks for the text anywhere in
    // it.
    EXPECT_NE(end.output.find("lost"), std::string::npos) << end.output;
    EXPECT_EQ(end.signal, SIGABRT);
}

}  // namespace
}  // namespace tolvane
