// Error and status events raised from native code, with and without a
// debugger attached: the texts the listeners receive, the console line of
// an event that nobody hears, the status levels that count as errors, and
// the fixed type of security errors.
#include "tests/api/events/RaisingFixture.h"

#include "vm/core/Exception.h"

#include <functional>

namespace tolvane {
namespace error_event_raising_test {

// Drives a dispatcher's native raising calls twice per test, once with the debugger attached and
// once without, as the bool parameter says. A test reads the outcome from three records:
// constructions holds the class id and arguments of the events made, calls counts listener runs,
// and the console text holds what was reported. A heard error shows in the first two, an unheard
// one in the third. Listeners therefore have to be registered before the raise, and the records
// cleared between cases.
class ErrorEventRaisingTest : public RaisingFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        RaisingFixture::SetUp();
        start(/*debugger=*/GetParam());
        // The tests below look for four of these ids: 400 for error, 419 for ioError, 421 for
        // securityError and 422 for asyncError.
        for (int32_t id : {278, 282, 400, 419, 421, 422})
            record(id);
        target = dispatcher(kEventDispatcherClassId);
    }
    bool debugger() const { return GetParam(); }
    // Registering also makes the type heard, which silences the console report, so the test of
    // unheard errors must not call this.
    void counting(const char* type)
    {
        listen(target, type, listener([this](EventObject*) { ++calls; }));
    }
    // A plain Object with the code and level properties.
    ScriptObject* info(const char* code, const char* level)
    {
        ScriptObject* object = keep(toplevel->objectClass->newScriptObjectInstance());
        toplevel->setPublicProperty(object, "code", fresh(code)->toAtom());
        toplevel->setPublicProperty(object, "level", fresh(level)->toAtom());
        return object;
    }
    // Picks the text of the debugger's form or the plain one.
    std::string either(const std::string& withDebugger, const std::string& without) const
    {
        return debugger() ? withDebugger : without;
    }

    EventDispatcherObject* target = nullptr;
    int calls = 0;
};

TEST_P(ErrorEventRaisingTest, ListenersReceiveTheErrorTexts)
{
    // One counter serves the four types, so a count of 1 shows that a single listener ran; the
    // first constructor argument tells for which type.
    for (const char* type : {"ioError", "securityError", "error", "asyncError"})
        counting(type);
    struct Case {
        const char* name;
        std::function<void()> raise;
        int32_t classId;
        // The constructor arguments as text: type, bubbles, cancelable, message and error id.
        // Without a debugger the message shrinks to "Error #2032", but the id stays "2032".
        std::vector<std::string> args;
    };
    // The raises are lambdas, so an event is made only when the loop calls one, after the records
    // were cleared. The security case passes neither type nor flags, yet its event must carry
    // "securityError" and two false values.
    const Case cases[] = {
        {"a stream error with its URL",
         [&] { target->dispatchIOErrorEvent(name("ioError"), false, false, 2032, fresh("http://a.example/f.xml")); },
         419,
         {"ioError", "false", "false",
          either("Error #2032: Stream Error. URL: http://a.example/f.xml", "Error #2032"), "2032"}},
        {"a file error with its path",
         [&] { target->dispatchFileIOErrorEvent(name("ioError"), false, false, 2038, "/tmp/x.bin"); }, 419,
         {"ioError", "false", "false", either("Error #2038: File I/O Error. file: /tmp/x.bin", "Error #2038"),
          "2038"}},
        {"the wrapper's text is the core's message",
         [&] { target->dispatchErrorEventWrapper(name("error"), false, false, 2038); }, 400,
         {"error", "false", "false", either("Error #2038: File I/O Error.", "Error #2038"), "2038"}},
        {"security errors never bubble",
         [&] { target->dispatchSecurityErrorEvent(2032, nullptr, nullptr, nullptr); }, 421,
         {"securityError", "false", "false", either("Error #2032: Stream Error.", "Error #2032"), "2032"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constructions.clear();
        calls = 0;
        c.raise();
        // An assertion that ends the test, because the next lines index the first entry and an
        // empty vector has none.
        ASSERT_EQ(constructions.size(), 1u);
        EXPECT_EQ(constructions[0].classId, c.classId);
        EXPECT_EQ(constructions[0].args, c.args);
        EXPECT_EQ(calls, 1);
    }
    // The loop does not clear the console, so this one check covers the four cases together.
    EXPECT_TRUE(consoleText().empty()) << "heard events write nothing";
}

TEST_P(ErrorEventRaisingTest, AsyncErrorsNameTheClassAndTheCallback)
{
    counting("asyncError");
    Exception* thrown = Exception::create(core, fresh("boom")->toAtom());
    target->dispatchAsyncErrorEvent(name("asyncError"), false, false, 2095, "onCuePoint", thrown);
    ASSERT_EQ(constructions.size(), 1u);
    EXPECT_EQ(constructions[0].classId, 422);
    ASSERT_EQ(constructions[0].args.size(), 5u);
    // The message is the fourth argument, after the type and the two flags.
    const std::string& text = constructions[0].args[3];
    if (debugger()) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The class name and the callback are then looked for separately, which leaves the
        // wording between them open.
        EXPECT_EQ(text.rfind("Error #2095: ", 0), 0u) << text;
        EXPECT_NE(text.find("EventDispatcher"), std::string::npos) << text;
        EXPECT_NE(text.find("was unable to invoke callback onCuePoint."), std::string::npos) << text;
    } else {
        EXPECT_EQ(text, "Error #2095");
    }
    // Here the last argument is the thrown value, not the error id as in the other error events,
    // and it is the same with and without a debugger.
    EXPECT_EQ(constructions[0].args[4], "boom");
    // Without an exception record listeners get no event.
    constructions.clear();
    EXPECT_FALSE(target->dispatchAsyncErrorEvent(name("asyncError"), false, false, 2095, "onCuePoint", nullptr));
    EXPECT_TRUE(constructions.empty());
    // Still the 1 of the first dispatch: the call without an exception ran no listener.
    EXPECT_EQ(calls, 1);
}

TEST_P(ErrorEventRaisingTest, UnheardErrorsWriteOneConsoleLine)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string line;  // empty: nothing written
    };
    // No listener is registered in this test, so an error is reported as #2044 with the event's
    // own message inside. The URL or path that a listener would get is left out: the stream
    // error's line stops at "Stream Error." even with a debugger.
    const Case cases[] = {
        {"a stream error",
         [&] { target->dispatchIOErrorEvent(name("ioError"), false, false, 2032, fresh("http://a.example/f.xml")); },
         either("Error #2044: Unhandled IOErrorEvent:. text=Error #2032: Stream Error.",
                "Error #2044 text=Error #2032")},
        {"a file error reports as an IOErrorEvent",
         [&] { target->dispatchFileIOErrorEvent(name("ioError"), false, false, 2038, "/tmp/x.bin"); },
         either("Error #2044: Unhandled IOErrorEvent:. text=Error #2038: File I/O Error.",
                "Error #2044 text=Error #2038")},
        {"an error event without a text",
         [&] { target->dispatchErrorEvent(name("error"), false, false, nullptr, 0); },
         either("Error #2044: Unhandled ErrorEvent:. text=", "Error #2044 text=")},
        {"a net status of level error",
         [&] {
             // The line is built from the info object's two properties, level first and then code.
             target->dispatchNetStatusEvent(name("netStatus"), false, false,
                                            info("NetConnection.Connect.Failed", "error"));
         },
         either("Error #2044: Unhandled NetStatusEvent:. level=error, code=NetConnection.Connect.Failed",
                "Error #2044 level=error, code=NetConnection.Connect.Failed")},
        {"a net status of level status",
         [&] {
             target->dispatchNetStatusEvent(name("netStatus"), false, false,
                                            info("NetConnection.Connect.Success", "status"));
         },
         ""},
        {"a status of level error",
         [&] { target->dispatchStatusEvent(name("status"), false, false, "Camera.Muted", "error"); },
         either("Error #2044: Unhandled StatusEvent:. level=error, code=Camera.Muted",
                "Error #2044 level=error, code=Camera.Muted")},
        {"Error with a capital is no error level",
         [&] { target->dispatchStatusEvent(name("status"), false, false, "Camera.Muted", "Error"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        consoleText().clear();
        c.raise();
        // An empty expectation means no output at all, so the line break is added only where a
        // line is due.
        EXPECT_EQ(consoleText(), c.line.empty() ? std::string() : c.line + "\n");
    }
}

TEST_P(ErrorEventRaisingTest, AnErrorEventWithoutTextIsNotRaisedToListeners)
{
    counting("error");
    // With a listener present, a null text makes no event and the call answers false. Without one,
    // the same call does report, with nothing after "text=".
    EXPECT_FALSE(target->dispatchErrorEvent(name("error"), false, false, nullptr, 7));
    EXPECT_TRUE(constructions.empty());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(consoleText().empty()) << "somebody listens: no report";
}

INSTANTIATE_TEST_SUITE_P(Debugger, ErrorEventRaisingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The name becomes the end of the test's full name, as in
                             // "/Attached". GoogleTest needs these names to be unique and made of
                             // letters, digits and underscores.
                             return info.param ? std::string("Attached") : std::string("None");
                         });

}  // namespace error_event_raising_test
}  // namespace tolvane
