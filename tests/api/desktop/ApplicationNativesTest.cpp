// The NativeApplication natives on a headless player: the object only the
// core makes, its fixed desktop answers, the idle mode and its sandbox
// check, the idle time on a wall clock set past 2038, the application id's
// console line, the network detector asked once, and the life-cycle events
// the shell delivers ("invoke" with its arguments, "exiting").
#include "tests/api/desktop/DesktopFixture.h"

#include "api/desktop/PlatformShell.h"
#include "api/events/EventObject.h"
#include "api/events/TimerObject.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace tolvane {
namespace application_natives_test {

constexpr int32_t kNativeApplicationClassId = 374;

// 2040-01-01T00:00:00Z in epoch milliseconds, past the 32-bit seconds.
constexpr double k2040Ms = 2208988800000.0;
// Returns a constant, so the "now" a test derives from k2040Ms and the one the application reads
// agree to the second, however long the test takes.
double clock2040()
{
    return k2040Ms;
}

class ApplicationNativesTest : public DesktopFixture {
protected:
    // The clock is installed through a static call, not on one application object, so without this
    // reset the pointer to clock2040 would carry over into whichever test runs next.
    void TearDown() override
    {
        ApplicationObject::setWallClock(nullptr);
        DesktopFixture::TearDown();
    }
};

TEST_F(ApplicationNativesTest, ContentCannotConstructTheApplication)
{
    // The class is looked up by id and constructed the way script would do it, which is a
    // different route from the fixture's makeApplication further down.
    ClassClosure* cls = toplevel->resolveClassById(kNativeApplicationClassId);
    ASSERT_NE(cls, nullptr);
    const Thrown thrown = run([&] {
        // Slot 0 holds the class itself as receiver. The count passed to construct leaves that
        // slot out, so an array of one atom goes with a count of 0.
        Atom argv[] = {cls->toAtom()};
        cls->construct(0, argv);
    });
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.className, "ArgumentError");
    EXPECT_EQ(thrown.id, 2012);
    // The core makes it, with the runtime's version.
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    // Making the object also registers it: the core hands back this very pointer as its
    // application dispatcher.
    EXPECT_EQ(core->applicationDispatcher(), application);
    EXPECT_EQ(text(application->get_runtimeVersion()), "2.6.0.19120");
    // The patch level is the last part of the version string above, so 2.6.0.19120 gives 19120.
    // The two expectations have to change together.
    EXPECT_EQ(application->get_runtimePatchLevel(), 19120u);
}

TEST_F(ApplicationNativesTest, TheDesktopAnswersAreFixed)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    // An ASSERT that fails inside this lambda returns from the lambda only, so the checks after it
    // still run.
    const Thrown thrown = runAsApplication([&] {
        // Calling exit first means that everything below also shows it returning to its caller
        // instead of ending the process.
        application->exit(3);
        // Each setter is given the opposite of the fixed answer (false against true here, true
        // against false for startAtLogin), so a setter that stored its value would show up in the
        // read that follows.
        application->set_autoExit(false);
        EXPECT_TRUE(application->get_autoExit());
        application->set_startAtLogin(true);
        EXPECT_FALSE(application->get_startAtLogin());
        EXPECT_EQ(application->get_activeWindow(), nullptr);
        EXPECT_EQ(application->get_icon(), nullptr);
        EXPECT_EQ(application->get_menu(), nullptr);
        EXPECT_EQ(application->get_timeSinceLastUserInput(), -1);
        // Each read is a new empty Array.
        ArrayObject* first = application->get_openedWindows();
        ArrayObject* second = application->get_openedWindows();
        ASSERT_NE(first, nullptr);
        // Distinct arrays mean that script which changes the one it got cannot alter what a later
        // read returns.
        EXPECT_NE(first, second);
        EXPECT_EQ(first->getLength(), 0u);
        // No active window takes an edit command.
        for (bool done : {application->copy(), application->cut(), application->paste(), application->clear(),
                          application->selectAll()})
            EXPECT_FALSE(done);
        EXPECT_EQ(application->_getDefaultApplication(str("txt")), nullptr);
    });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_NE(application->platformShell(), nullptr);
    EXPECT_EQ(application->platformShell(), application->platformShell()) << "made once";
}

// The player reads the application object's storage strings for the
// application-file security callout: none before the object exists, then
// the id prefix and the storage directory the shell gave it.
TEST_F(ApplicationNativesTest, ThePlayerReadsTheApplicationsStorageStrings)
{
    // This read has to come before makeApplication, since it covers the player's path with no
    // object to ask.
    EXPECT_EQ(player->applicationObjectString(0), nullptr) << "no application object yet";
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    // Indices 0 to 2 are the known strings, all still unset here; -1 and 3 lie just outside that
    // range and must also answer null.
    for (int index : {0, 1, 2, -1, 3})
        EXPECT_EQ(player->applicationObjectString(index), nullptr) << index;
    application->setApplicationIdPrefix(str("#appid/com.example.game"));
    application->setStoragePath(str("/home/u/Local Store/\u00e9t\u00e9"));
    // The null check comes first and is fatal, so the content comparison after it has a real
    // string to read.
    ASSERT_NE(player->applicationObjectString(0), nullptr);
    EXPECT_STREQ(player->applicationObjectString(0), "#appid/com.example.game");
    ASSERT_NE(player->applicationObjectString(1), nullptr);
    // Script text comes back as UTF-8, two bytes for each accented letter. The escape \xa9 ends
    // before the "t" because "t" is no hex digit; a letter from a to f there would be swallowed
    // into the escape.
    EXPECT_STREQ(player->applicationObjectString(1), "/home/u/Local Store/\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(player->applicationObjectString(2), nullptr) << "the application keeps no storage name";
}

TEST_F(ApplicationNativesTest, IdleModeTakesItsTwoWordsInTheApplicationSandboxOnly)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    // The rows depend on their order, because the mode carries over from one to the next. The
    // second row leaves "normal" behind, and the rejected rows after it must read that back
    // unchanged. An id of 0 marks a row that must not raise.
    const struct Row {
        const char* value;  // null: the null string
        const char* className;
        int32_t id;
        const char* readBack;
    } rows[] = {
        {"keepAwake", "", 0, "keepAwake"}, {"normal", "", 0, "normal"},
        {"KeepAwake", "ArgumentError", 2008, "normal"}, {"", "ArgumentError", 2008, "normal"},
        {nullptr, "TypeError", 2007, "normal"},
    };
    for (const Row& row : rows) {
        // A null value goes in as a null String pointer and raises TypeError 2007, whereas a word
        // that is not accepted, such as "KeepAwake" with its capital, raises ArgumentError 2008.
        const Thrown set = runAsApplication([&] { application->set_systemIdleMode(row.value ? str(row.value) : nullptr); });
        EXPECT_EQ(set.raised, row.id != 0) << (row.value ? row.value : "null");
        EXPECT_EQ(set.id, row.id) << (row.value ? row.value : "null");
        if (row.id) {
            EXPECT_EQ(set.className, row.className);
        }
        String* read = nullptr;
        // The getter needs the application context as well, because the sandbox check guards
        // reading and not just writing.
        EXPECT_FALSE(runAsApplication([&] { read = application->get_systemIdleMode(); }).raised);
        EXPECT_EQ(text(read), row.readBack) << (row.value ? row.value : "null");
    }
    // Remote content reaches neither accessor, and the mode stays.
    for (int32_t sandbox : {kSandboxRemote, kSandboxLocalTrusted, kSandboxRuntime}) {
        // The context passed to run decides which sandbox the accessor sees. Even local trusted
        // content is refused, with the same error 3205 as remote content.
        PlayerCodeContext* other = sandboxed(sandbox);
        const Thrown read = run([&] { application->get_systemIdleMode(); }, other);
        EXPECT_EQ(read.id, 3205) << sandbox;
        EXPECT_EQ(read.className, "SecurityError");
        const Thrown set = run([&] { application->set_systemIdleMode(str("keepAwake")); }, other);
        EXPECT_EQ(set.id, 3205) << sandbox;
        // idleMode() is read directly from C++, outside any script context, so it can look at the
        // stored mode where the script getter would raise. The loop above left it normal, so a
        // "keepAwake" that slipped through would be seen.
        EXPECT_EQ(application->idleMode(), ApplicationObject::kIdleNormal);
    }
}

TEST_F(ApplicationNativesTest, IdleSecondsStayWholeAndClampedPast2038)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    // The clock must be in place before the first idle read, as the expected values below are all
    // worked out from 2040.
    ApplicationObject::setWallClock(&clock2040);
    // This is 2208988800, above the 32-bit maximum of 2147483647, hence the 64-bit type.
    const int64_t now = static_cast<int64_t>(k2040Ms / 1000);
    // Before any input the answer is the seconds since the epoch, which no
    // longer fit an int: the script reads the largest one.
    player->m_lastUserInputSeconds = 0;
    // With the last input at 0 the difference is the full 2208988800 seconds, which is clamped to
    // 2147483647 and does not wrap to a negative number.
    EXPECT_EQ(application->_timeSinceLastMouseOrKeyboardEvent(), INT_MAX);
    // Input in 2040 counts from then.
    const struct {
        int64_t secondsAgo;
        int32_t expected;
    } rows[] = {{0, 0}, {5, 5}, {86400, 86400}, {-10, -10}};
    // Only the difference is narrowed to an int, so 86400 seconds ago reads as 86400 although both
    // time stamps exceed the int range. Input stamped 10 seconds ahead of the clock reads as -10:
    // the low side is not raised to zero.
    for (const auto& row : rows) {
        player->m_lastUserInputSeconds = now - row.secondsAgo;
        EXPECT_EQ(application->_timeSinceLastMouseOrKeyboardEvent(), row.expected) << row.secondsAgo;
    }
}

TEST_F(ApplicationNativesTest, AMissingApplicationIdWritesItsConsoleLine)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    // The console is emptied before each read because the comparisons are against its whole text,
    // not a part of it.
    consoleText().clear();
    String* id = nullptr;
    // An id that was never set does not raise in script: the getter returns null and error 2044
    // appears only as console text.
    EXPECT_FALSE(run([&] { id = application->get_applicationID(); }).raised);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(consoleText(), "Error #2044: Unhandled missing appId:.\n");
    core->setApplicationID(str(""));
    consoleText().clear();
    EXPECT_FALSE(run([&] { id = application->get_applicationID(); }).raised);
    EXPECT_EQ(text(id), "");
    EXPECT_EQ(consoleText(), "Error #2044: Unhandled missing appId:.\n");
    core->setApplicationID(str("com.example.app"));
    core->setPublisherID(str(""));
    consoleText().clear();
    EXPECT_FALSE(run([&] { id = application->get_applicationID(); }).raised);
    EXPECT_EQ(text(id), "com.example.app");
    EXPECT_EQ(text(application->get_publisherID()), "");
    EXPECT_EQ(consoleText(), "");
}

TEST_F(ApplicationNativesTest, ANetworkChangeListenerAsksForTheDetectorOnce)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    TestListener* first = listener([](EventObject*) {});
    TestListener* second = listener([](EventObject*) {});
    // Listening for another event type comes first, to show that the request depends on the type
    // and not on adding any listener.
    listen(application, "resize", first);
    EXPECT_EQ(host.detectorRequests, 0);
    listen(application, "networkChange", first);
    EXPECT_EQ(host.detectorRequests, 1);
    listen(application, "networkChange", second);
    EXPECT_EQ(host.detectorRequests, 1);
    const Thrown removed = run([&] {
        // The qualified name calls the base dispatcher's own version directly, bypassing any
        // override in the application class.
        application->EventDispatcherObject::removeEventListener(name("networkChange"), first, false);
        application->EventDispatcherObject::removeEventListener(name("networkChange"), second, false);
    });
    EXPECT_FALSE(removed.raised);
    listen(application, "networkChange", first);
    EXPECT_EQ(host.detectorRequests, 1) << "the detector is never stopped or asked again";
}

TEST_F(ApplicationNativesTest, TheNetworkCallbackIsTheCompiledDebouncer)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    // The constructor registered the class's own callback: a notice starts
    // its one-shot timer, and a second notice restarts the same timer.
    EXPECT_EQ(application->slots.networkChangeTimer, nullptr);
    EXPECT_FALSE(run([&] { application->notifyNetworkChange(); }).raised);
    TimerObject* timer = application->slots.networkChangeTimer;
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->get_running());
    EXPECT_EQ(timer->slots.m_delay, 2000);
    EXPECT_FALSE(run([&] { application->notifyNetworkChange(); }).raised);
    // The same pointer after two notices means a burst shares one timer. Restarting it 1500 into
    // its delay of 2000 moves the end to 3500, where a second timer would leave the first to fire
    // as well.
    EXPECT_EQ(application->slots.networkChangeTimer, timer);
}

TEST_F(ApplicationNativesTest, InvokeCarriesTheArgumentsAndExitingIsDispatchedOnce)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    std::vector<std::string> seen;
    // Flattens each event into one line: type, bracketed arguments, directory if there is one,
    // then reason. One vector comparison at the end thus checks both the contents and the order of
    // delivery.
    TestListener* invoked = listener([&](EventObject* e) {
        ScriptObject* event = e;
        std::string line = text(toplevel->getPublicProperty(event, "type"));
        const Atom args = toplevel->getPublicProperty(event, "arguments");
        auto* list = static_cast<ArrayObject*>(atomToObject(args));
        // The test on list keeps an event whose arguments are null from being dereferenced; such
        // an event just adds no brackets.
        for (uint32_t i = 0; list && i < list->getLength(); ++i)
            line += " [" + text(list->getUintProperty(i)) + "]";
        const Atom directory = toplevel->getPublicProperty(event, "currentDirectory");
        // The atom is checked before the cast because nativePath() is called on the result at
        // once.
        if (isNonNullObject(directory))
            line += " dir " + static_cast<FileObject*>(atomToObject(directory))->nativePath();
        line += " " + text(toplevel->getPublicProperty(event, "reason"));
        seen.push_back(line);
    });
    TestListener* exiting = listener([&](EventObject* e) {
        seen.push_back("exiting cancelable " + std::string(e->cancelable ? "yes" : "no"));
        // Cancelling here is what turns the answer of dispatchExiting to true below.
        e->preventDefault();
    });
    listen(application, "invoke", invoked);
    listen(application, "exiting", exiting);
    const char* const arguments[] = {"one", "two words", "\xC3\xA9t\xC3\xA9"};
    // Starts as the opposite of the expected answer, so the check fails if the dispatch never
    // assigns it; exitingPrevented starts false for the same reason.
    bool prevented = true;
    EXPECT_FALSE(run([&] { prevented = application->dispatchInvokeEvent(3, arguments); }).raised);
    EXPECT_FALSE(prevented);
    // A count of 0 goes with a null array, and the event is still delivered, just without
    // bracketed arguments.
    EXPECT_FALSE(run([&] { prevented = application->dispatchInvokeEvent(0, nullptr); }).raised);
    bool exitingPrevented = false;
    EXPECT_FALSE(run([&] { exitingPrevented = application->dispatchExiting(); }).raised);
    EXPECT_TRUE(exitingPrevented);
    const std::vector<std::string> expected = {
        "invoke [one] [two words] [\xC3\xA9t\xC3\xA9] dir / standard",
        "invoke dir / standard",
        "exiting cancelable yes",
    };
    EXPECT_EQ(seen, expected) << consoleText();
    // Nobody listens: no event, nothing prevented.
    const Thrown removed = run(
        [&] { application->EventDispatcherObject::removeEventListener(name("exiting"), exiting, false); });
    EXPECT_FALSE(removed.raised);
    // With the listener gone the answer falls back to false, and the size check confirms that no
    // further line was recorded.
    EXPECT_FALSE(application->dispatchExiting());
    EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(ApplicationNativesTest, AnInvokeListenersErrorIsReportedAndTheDispatchAnswersFalse)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    // Raises from inside the listener, so the error starts in the middle of the dispatch and has
    // to be stopped there before it reaches run.
    TestListener* failing = listener([&](EventObject*) { toplevel->throwTypeErrorWithName(2007, "thrown"); });
    listen(application, "invoke", failing);
    consoleText().clear();
    bool prevented = true;
    const Thrown thrown = run([&] { prevented = application->dispatchInvokeEvent(0, nullptr); });
    EXPECT_FALSE(thrown.raised) << "the shell goes on";
    EXPECT_FALSE(prevented);
    // Only the error's class name is searched for, which leaves the rest of the report free to
    // change.
    EXPECT_NE(consoleText().find("TypeError"), std::string::npos) << consoleText();
}

TEST_F(ApplicationNativesTest, TheRootContentRunsTheStartupContinuationOnce)
{
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    int continued = 0;
    // The continuation captures the counter by reference and receives the application as its
    // argument, so it must be set before rootContentReady, the call that runs it.
    application->setStartupContinuation([&](ApplicationObject* self) {
        EXPECT_EQ(self, application);
        ++continued;
    });
    ContainerObject* content = container();
    application->rootContentReady(content);
    EXPECT_EQ(application->rootContent(), content);
    EXPECT_EQ(continued, 1);
    // A load error arriving after the content is ready must not run the continuation again, so the
    // count stays at 1.
    application->dispatchLoadError(str("app:/missing.swf"), true);
    EXPECT_EQ(continued, 1);
}

}  // namespace application_natives_test
}  // namespace tolvane
