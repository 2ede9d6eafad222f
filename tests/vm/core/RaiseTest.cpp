// Exception frames, the raise path, error messages and stack traces.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/TestTypes.h"

#include "vm/core/AvmCoreAutoEnter.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/StackTrace.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/HeapEntryFrame.h"

namespace tolvane {
namespace {

// Raises run through ExceptionFrame on the core that the fixture sets up, and the tests check what
// each raise leaves behind: the frame chain, the call stack, the trace, the message text and the
// handler chosen. Usually a try lambda passed to run throws, and the catch lambda receives the
// Exception record and checks it. A stub debugger, attached by setting core->debugger, counts the
// reports and keeps the last prediction of whether the exception would be caught. Attaching it
// also changes the error messages, from the bare number to the full text. Several tests point the
// core at locals and must clear those pointers before the locals go.
class CountingDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool caught) override
    {
        ++calls;
        lastWillBeCaught = caught;
        return answer;
    }
    int calls = 0;
    bool lastWillBeCaught = false;
    // What filterException returns. DebuggerWalk sets it to true and then finds kSeenByDebugger on
    // the record.
    bool answer = false;
};

class RaiseTest : public AvmCoreTest {
protected:
    void TearDown() override
    {
        // The core holds a plain pointer to a fixture member, so it is detached first and the base
        // teardown runs without calling into the stub.
        core->debugger = nullptr;
        AvmCoreTest::TearDown();
    }
    std::string text(String* string)
    {
        // Narrows each UTF-16 unit to one char with no UTF-8 encoding: U+00E9 becomes the single
        // byte 0xE9. Units above 0xFF would not survive, so expected texts must stay within
        // Latin-1.
        const std::u16string units = textOf(string);
        return std::string(units.begin(), units.end());
    }
    CountingDebugger debugger;
};

TEST_F(RaiseTest, CatchRestoresTheCoreState)
{
    int limits = 0;
    // The core writes through this pointer to a local, so it must be null again before the test
    // returns.
    core->stackLimitCalls = &limits;
    ExceptionFrame outer;
    outer.beginTry(core);
    EXPECT_EQ(limits, 1);
    CallStackEntry base(core, intern("[base]"));
    // Taken after the outer frame and the base entry are in place, because this is the state the
    // inner frame must bring back.
    void* const allocaTop = gc->allocaTop();
    ExceptionFrame inner;
    // The result is expected to be false after a raise, even though the catch lambda ran.
    bool caught = inner.run(
        core,
        [&] {
            EXPECT_EQ(limits, 1) << "only the outermost frame sets the stack limit";
            CallStackEntry deeper(core, intern("[deeper]"));
            Krgc::GC::AllocaRecord record;
            // The body has no matching pop: the raise leaves 4096 bytes pushed, and the catch must
            // roll the top back.
            gc->allocaPush(4096, record);
            // A made-up address that serves as a non-null marker, so that the return to null after
            // the catch can be seen.
            core->methodFrames = reinterpret_cast<MethodFrame*>(0x1000);
            core->throwAtom(integerToAtom(7));
        },
        [&](Exception* exception) { EXPECT_EQ(exception->atom, integerToAtom(7)); });
    EXPECT_FALSE(caught);
    EXPECT_EQ(core->exceptionFrame, &outer);
    EXPECT_EQ(core->callStack, &base);
    EXPECT_EQ(core->methodFrames, nullptr);
    EXPECT_EQ(gc->allocaTop(), allocaTop);
    outer.endTry();
    EXPECT_EQ(core->exceptionFrame, nullptr);
    core->stackLimitCalls = nullptr;
}

TEST_F(RaiseTest, EndTryLeavesTheCallStackAndNeverBegunFramesAlone)
{
    ExceptionFrame never;
    never.endTry();
    EXPECT_EQ(core->exceptionFrame, nullptr);

    ExceptionFrame frame;
    frame.beginTry(core);
    CallStackEntry entry(core, intern("[x]"));
    // The entry was pushed after beginTry and is still live. Ending a try without a raise must
    // unlink the frame but not roll the call stack back, or the entry would be cut off before its
    // own destructor runs.
    frame.endTry();
    EXPECT_EQ(core->callStack, &entry);
    EXPECT_EQ(core->exceptionFrame, nullptr);
}

TEST_F(RaiseTest, OutOfMemoryUnwindPassesEveryFrame)
{
    ExceptionFrame outer;
    outer.beginTry(core);
    bool handled = false;
    bool passed = false;
    try {
        ExceptionFrame inner;
        // This unwind is a C++ exception of its own type and carries no Exception record, so run
        // must let it through without calling the catch lambda.
        inner.run(core, [] { throw Krgc::OutOfMemoryUnwind{}; }, [&](Exception*) { handled = true; });
    } catch (const Krgc::OutOfMemoryUnwind&) {
        passed = true;
    }
    EXPECT_TRUE(passed);
    EXPECT_FALSE(handled);
    EXPECT_EQ(core->exceptionFrame, &outer) << "the inner frame's destructor unlinked it";
}

TEST_F(RaiseTest, TracesOfThrownValues)
{
    TestMethod method("f");
    CallStackEntry entry(core, intern("[frame]"));
    entry.method = &method;
    ExceptionFrame frame;
    frame.run(core, [&] { core->throwAtom(latin1("s")->toAtom()); },
              [&](Exception* exception) {
                  ASSERT_NE(exception->stackTrace, nullptr);
                  EXPECT_EQ(exception->stackTrace->count(), 1);
                  EXPECT_EQ(text(exception->stackTrace->format(core)), "\tat f");
              });

    // An Error keeps the trace it stored.
    TestTraits error(kBuiltinError);
    core->builtinTraits[kBuiltinError - 1] = &error;
    auto* object = TestScriptObject::create(gc, &error);
    // Captured before the raise, so comparing pointers in the catch lambda shows that the raise
    // reused this trace and did not build a second one.
    object->storedTrace = StackTrace::capture(core);
    frame.run(core, [&] { core->throwAtom(object->toAtom()); },
              [&](Exception* exception) { EXPECT_EQ(exception->stackTrace, object->storedTrace); });
    // The slot points to a local, so it is emptied before that local is destroyed.
    core->builtinTraits[kBuiltinError - 1] = nullptr;
}

TEST_F(RaiseTest, FormattedErrorsConstructTheErrorClass)
{
    TestTraits classType(kBuiltinClass);
    auto* errorClass = TestScriptObject::create(gc, &classType);
    std::string message;
    int32_t id = 0;
    // argc leaves out the receiver: argv has three slots for argc 2, with a null receiver at 0,
    // the message at 1 and the error id at 2.
    errorClass->constructor = [&](int32_t argc, Atom* argv) {
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(argv[0], kNullObjectAtom);
        message = text(core->atomToString(argv[1]));
        id = core->atomToInt32(argv[2]);
        // Whatever the constructor returns becomes the thrown value, so the catch lambda must see
        // 99.
        return integerToAtom(99);
    };
    // Without a debugger the message would be just "Error #1034", and the substituted text could
    // not be checked.
    core->debugger = &debugger;
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatch;
    frame.run(core, [&] { core->throwFormattedError(errorClass, 1034, latin1("x"), latin1("Number")); },
              [&](Exception* exception) { EXPECT_EQ(exception->atom, integerToAtom(99)); });
    EXPECT_EQ(message, "Error #1034: Type Coercion failed: cannot convert x to Number.");
    EXPECT_EQ(id, 1034);
}

TEST_F(RaiseTest, MessagesWithAndWithoutTheDebugger)
{
    EXPECT_EQ(text(core->getErrorMessage(1009)), "Error #1009");
    for (int32_t missing : {1036, 999, 2059})
        EXPECT_EQ(text(core->getErrorMessage(missing)), "Error #" + std::to_string(missing));
    core->debugger = &debugger;
    EXPECT_EQ(text(core->getErrorMessage(1009)),
              "Error #1009: Cannot access a property or method of a null object reference.");
    // With the debugger attached, an id that has no text still falls back to the bare number.
    EXPECT_EQ(text(core->getErrorMessage(1036)), "Error #1036");
    EXPECT_EQ(text(core->getErrorMessage(1000)), "Error #1000: The system is out of memory.");
    EXPECT_EQ(text(core->getErrorMessage(2058)), "Error #2058: There was an error decompressing the data.");
    // getErrorMessage leaves the %1 and %2 placeholders in place; formatErrorMessage fills them
    // in.
    EXPECT_EQ(text(core->getErrorMessage(1042)), "Error #1042: Not an ABC file.  major_version=%1 minor_version=%2.");
    // A null argument is replaced by nothing, which leaves "Expected , got 3."
    EXPECT_EQ(text(core->formatErrorMessage(1063, latin1("f"), nullptr, latin1("3"))),
              "Error #1063: Argument count mismatch on f. Expected , got 3.");
    EXPECT_EQ(text(core->formatErrorMessage(1083, utf16(u"\u00E9"), latin1("e"), nullptr)),
              "Error #1083: The prefix \"\xE9\" for element \"e\" is not bound.");
}

TEST_F(RaiseTest, DebuggerWalk)
{
    core->debugger = &debugger;
    TestTraits stringType(kBuiltinString);
    TestMethod script("script");
    script.addHandler(&stringType, 10, 20);
    intptr_t position = 15;
    CallStackEntry entry(core, intern("[e]"));
    entry.method = &script;
    // The entry keeps a pointer to the local, so assigning position later moves the frame without
    // building a new entry.
    entry.position = &position;

    struct Case {
        int32_t action;
        intptr_t position;
        bool willBeCaught;
    };
    // For script handlers the position decides: 15 lies inside the handler's range 10 to 20, while
    // 20 is already past it. The other actions are all tried at 15, where a handler exists, so
    // their results come from the action alone.
    const Case cases[] = {
        {ExceptionFrame::kCatchAndDrop, 15, true},
        {ExceptionFrame::kReportAsUncaught, 15, false},
        {ExceptionFrame::kScriptHandlers, 15, true},
        {ExceptionFrame::kScriptHandlers, 20, false},
        {ExceptionFrame::kRethrow, 15, false},
    };
    // Without this the cases that will be caught would not reach the debugger, and the call count
    // would be 0 for them.
    core->reportCaughtExceptions = true;
    // The action may be chosen inside the try block or before the frame is
    // linked: linking keeps what was chosen.
    for (const bool chosenFirst : {false, true}) {
        for (const Case& c : cases) {
            position = c.position;
            debugger.calls = 0;
            ExceptionFrame frame;
            if (chosenFirst)
                frame.catchAction = c.action;
            frame.run(
                core,
                [&] {
                    if (!chosenFirst)
                        frame.catchAction = c.action;
                    core->throwAtom(latin1("x")->toAtom());
                },
                [](Exception*) {});
            EXPECT_EQ(debugger.calls, 1);
            EXPECT_EQ(debugger.lastWillBeCaught, c.willBeCaught)
                << c.action << " at " << c.position << (chosenFirst ? ", chosen first" : "");
        }
    }

    // A caught exception is not reported unless asked; a record the
    // debugger has seen is not shown again on rethrow.
    core->reportCaughtExceptions = false;
    debugger.calls = 0;
    position = 15;
    ExceptionFrame frame;
    frame.run(core, [&] { core->throwAtom(latin1("x")->toAtom()); }, [](Exception*) {});
    EXPECT_EQ(debugger.calls, 0);
    debugger.answer = true;
    // Past the handler's range, so the exception counts as uncaught and is reported although
    // reporting of caught ones is off.
    position = 30;
    Exception* seen = nullptr;
    frame.run(core, [&] { core->throwAtom(latin1("x")->toAtom()); }, [&](Exception* e) { seen = e; });
    EXPECT_EQ(debugger.calls, 1);
    EXPECT_TRUE(seen->flags & Exception::kSeenByDebugger);
    // Throws the same record again rather than a new one for the same value. Position 30 is still
    // uncaught, so it is the flag on the record that keeps the count at 1.
    frame.run(core, [&] { core->throwException(seen); }, [](Exception*) {});
    EXPECT_EQ(debugger.calls, 1);
}

TEST_F(RaiseTest, HandlerSearch)
{
    TestTraits stringType(kBuiltinString), numberType(kBuiltinNumber);
    TestMethod method("m");
    method.addHandler(&numberType, 0, 5);
    method.addHandler(&stringType, 10, 20);
    // Null traits match any type. This range overlaps the string handler's, so the order of adding
    // decides between positions 10 and 19.
    method.addHandler(nullptr, 10, 30);
    Exception* exception = Exception::create(core, latin1("x")->toAtom());
    int32_t index = 0;
    // Position 10 shows that a range includes its start, and that the first match wins over the
    // later catch-all.
    EXPECT_EQ(core->findScriptHandler(&method, 10, exception, &index), &method.exceptionHandlers()->handlers()[1]);
    EXPECT_EQ(index, 1);
    EXPECT_NE(core->findScriptHandler(&method, 20, exception, &index), nullptr);
    EXPECT_EQ(index, 2) << "20 is past the second handler's range";
    // Position 3 is inside the number handler's range, but the value is a string, so the type
    // rules it out.
    EXPECT_EQ(core->findScriptHandler(&method, 3, exception, &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(core->findScriptHandler(&method, 30, exception, &index), nullptr);
    // The flag overrides both handlers that would otherwise match at 15.
    exception->flags |= Exception::kNotCatchable;
    EXPECT_EQ(core->findScriptHandler(&method, 15, exception, &index), nullptr);
    EXPECT_EQ(index, -1);

    // Verbose cores trace the handler taken.
    exception->flags = 0;
    CapturedStream captured;
    core->console.setStream(&captured);
    core->settings.verboseFlags = 1;
    // At 25 just the catch-all matches, and its missing type is printed as "*".
    core->findScriptHandler(&method, 25, exception, &index);
    core->console.setStream(nullptr);
    EXPECT_EQ(captured.text, "enter m catch *\n");
}

TEST_F(RaiseTest, StackTracesAreCappedAndSeparated)
{
    // Declared before the entries, which hold raw pointers to these methods.
    std::vector<std::unique_ptr<TestMethod>> methods;
    std::vector<std::unique_ptr<CallStackEntry>> entries;
    for (int i = 0; i < 70; ++i) {
        methods.push_back(std::make_unique<TestMethod>("m" + std::to_string(i)));
        entries.push_back(std::make_unique<CallStackEntry>(core, intern("[m]")));
        entries.back()->method = methods.back().get();
    }
    StackTrace* trace = core->newStackTrace();
    EXPECT_EQ(trace->count(), 70);
    const std::string printed = text(trace->format(core));
    // All 70 entries are counted but 64 are printed, and line feeds stand between them, hence 63.
    // The top is m69, so the last one printed is m6 (69 - 63).
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 63);
    EXPECT_EQ(printed.substr(0, 9), "\tat m69\n\t");
    EXPECT_TRUE(printed.ends_with("\n\tat m6")) << "the 64th entry from the top is the last";
    EXPECT_EQ(trace->format(core), trace->format(core)) << "the text is kept";
    // Entries form a stack through core->callStack and must go newest first. A vector does not
    // promise that order when it destroys its elements, so they are popped by hand.
    while (!entries.empty())
        entries.pop_back();

    // Pseudo-frames print nothing; a skipped first entry still leaves the
    // line feed of the second.
    TestMethod method("g");
    CallStackEntry outer(core, intern("[outer]"));
    outer.method = &method;
    outer.file = latin1("C:\\src;com\\x;Y.as");
    outer.line = 12;
    CallStackEntry pseudo(core, intern("[enter-frame]"));
    trace = core->newStackTrace();
    EXPECT_EQ(trace->count(), 2);
    EXPECT_EQ(text(trace->format(core)), "\n\tat g[C:\\src\\com\\x\\Y.as:12]");
    // A semicolon turns into the separator the path already uses, a slash here and a backslash
    // above. Directly after a separator it adds no second one, so "a/;b" gives "a/b".
    outer.file = latin1("a/;b;c");
    EXPECT_EQ(text(core->newStackTrace()->format(core)), "\n\tat g[a/b/c:12]");
    outer.method = nullptr;
    EXPECT_EQ(text(core->newStackTrace()->format(core)), "");

    // An entry with a null label is not linked: the call stack still ends at the pseudo entry.
    CallStackEntry inert(core, nullptr);
    EXPECT_EQ(core->callStack, &pseudo);
    EXPECT_EQ(inert.depth, 0);
}

TEST_F(RaiseTest, TracesCountTheirLabelsAndFileNames)
{
    // The entry's label and file name may be held by nothing counted once
    // the entry is popped: the trace counts them, so a reap of zero counts
    // (without a stack to pin them) leaves them alive.
    TestMethod method("h");
    StackTrace* trace[1] = {};
    // Roots the array, so the trace itself stays reachable and the reap below tests just the
    // strings it holds.
    Krgc::GCRoot root(gc, trace, sizeof trace);
    {
        // Made with latin1 rather than intern, so that no intern table keeps the label alive in
        // the trace's place.
        CallStackEntry entry(core, latin1("[label]"));
        entry.method = &method;
        entry.file = latin1("lib/one.as");
        entry.line = 3;
        trace[0] = core->newStackTrace();
    }
    const auto* name = reinterpret_cast<const String*>(trace[0]->element(0).name);
    const auto* file = reinterpret_cast<const String*>(trace[0]->element(0).file);
    ASSERT_TRUE(name && file);
    // The entry has been popped, so the one remaining count is the trace's own.
    EXPECT_EQ(name->refCount(), 1u);
    EXPECT_EQ(file->refCount(), 1u);
    gc->reapZCT(false);
    EXPECT_EQ(text(const_cast<String*>(file)), "lib/one.as");
    EXPECT_EQ(text(const_cast<String*>(name)), "[label]");
    EXPECT_EQ(text(trace[0]->format(core)), "\tat h[lib/one.as:3]");
    EXPECT_EQ(trace[0]->format(core)->refCount(), 1u) << "the text is counted too";

    // Identities carry no strings: their words are not counted.
    CallStackEntry identity(core, latin1("[id]"));
    // The low half, 7, ends up in the name word and the high half, 5, in the file word. Treating
    // either as a String pointer would touch an invalid address.
    identity.identity = 0x0000000500000007;
    StackTrace* ids = core->newStackTrace();
    EXPECT_EQ(ids->element(0).method, StackTrace::kIdentityEntry);
    EXPECT_EQ(ids->element(0).name, 7u);
    EXPECT_EQ(ids->element(0).file, 5u);
}

TEST_F(RaiseTest, AutoEnterRestoresTheCallStackOnAbort)
{
    {
        // Made outside any HeapEntryFrame, so there is no frame to attach to.
        AvmCoreAutoEnter noFrame(core);
        EXPECT_EQ(noFrame.entryFrame, nullptr);
    }
    Krgc::HeapEntryFrame entry;
    CallStackEntry before(core, intern("[before]"));
    entry.run([&] {
        AvmCoreAutoEnter guard(core);
        EXPECT_EQ(entry.abortUnwindList(), &guard);
        CallStackEntry during(core, intern("[during]"));
        // Called directly to stand for an abort. It must bring back the call stack as it was when
        // the guard was made, which drops the entry pushed since.
        guard.unwind();
        EXPECT_EQ(core->callStack, &before);
        // Puts the live entry back on top, so that its destructor pops from the state it expects.
        core->callStack = &during;
    });
    EXPECT_EQ(entry.abortUnwindList(), nullptr);
}

using RaiseDeathTest = RaiseTest;

TEST_F(RaiseDeathTest, ARaiseWithoutAFrameReportsAndAborts)
{
    // This style runs the death test in a freshly started process instead of continuing from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No ExceptionFrame has begun here, so the raise has nowhere to go. The pattern is matched
    // against the child's stderr, where a string value appears in quotes.
    EXPECT_DEATH(core->throwAtom(latin1("lost")->toAtom()), "Uncaught ActionScript error: \"lost\"");
}

}  // namespace
}  // namespace tolvane
