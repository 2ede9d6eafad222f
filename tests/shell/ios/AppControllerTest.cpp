// The application delegate: launch and entry one turn later, the process
// arguments and opened files, activation and resignation, memory warnings,
// termination with content's exit code.
#include "tests/support/shell/ShellTest.h"

#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTPlayer.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/OOMCallback.h"

#include <string>
#include <vector>

namespace {

using shelltest::ShellTest;
using Arguments = std::vector<std::string>;

// Drives the application delegate by hand, calling it as the system would, and reads what reached
// the runtime, the player and the recorded exits. Launching builds the player and the heap, and
// the start-up arguments are handed over only when the next turn runs. That turn divides the
// tests: files opened before it can join the arguments and a URL goes to the descriptor, while
// after it both become invoke events.
class AppControllerTest : public ShellTest {};

TEST_F(AppControllerTest, LaunchBuildsTheRuntimeAndEntersOnTheNextTurn)
{
    launch({"cosvela", "one"});
    ASSERT_NE(player(), nullptr);
    ASSERT_NE(Krgc::GCHeap::instance(), nullptr);
    EXPECT_FALSE(delegate->haveEnteredAvm());
    EXPECT_FALSE(runtime->startUpArguments.has_value());
    // The delegate's launch time is passed on to the player, so the two are equal and not two
    // readings of a clock.
    EXPECT_GT(player()->launchStartTime(), 0u);
    EXPECT_EQ(player()->launchStartTime(), delegate->launchTime());

    // Running one turn performs the pending entry. Start-up then sees the arguments, and it runs
    // inside a heap entry frame.
    turn();
    EXPECT_TRUE(delegate->haveEnteredAvm());
    ASSERT_TRUE(runtime->startUpArguments.has_value());
    EXPECT_EQ(*runtime->startUpArguments, (Arguments{"cosvela", "one"}));
    EXPECT_TRUE(runtime->startUpInEntryFrame);
    EXPECT_EQ(CTApplication::shared().platformPlayer(), player());
    EXPECT_EQ(delegate->platformGlobals(), runtime->platformGlobals());
}

TEST_F(AppControllerTest, ContentDirectoryIsTheInitialContentsFolder)
{
    launch();
    // Without a bundle the default descriptor names "<bundle>/<executable>.swf"
    // below the current directory; the content directory is its folder.
    const std::string content = CTAppDescriptor::activeDescriptor()->initialWindowContent();
    // The folder part is what makes the content directory longer than the application directory in
    // the last check.
    ASSERT_NE(content.find('/'), std::string::npos);
    const std::u16string folder = runtime->contentDirectory;
    const std::u16string application = runtime->applicationDirectory;
    // An empty directory would be a prefix of anything, so it is ruled out before the comparison.
    ASSERT_FALSE(application.empty());
    EXPECT_EQ(folder.substr(0, application.size()), application);
    EXPECT_GT(folder.size(), application.size());
}

// filesBeforeEntry holds one list for each openFiles call made between launch and entry.
struct ArgumentCase {
    const char* name;
    Arguments process;
    std::vector<Arguments> filesBeforeEntry;
    Arguments expected;
};

class EntryArgumentsTest : public ShellTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(EntryArgumentsTest, ReachTheStartUp)
{
    const ArgumentCase& c = GetParam();
    launch(c.process);
    // openFiles reports success even in the cases where entry later drops the files.
    for (const Arguments& files : c.filesBeforeEntry)
        EXPECT_TRUE(delegate->openFiles(CTApplication::system(), files));
    turn();
    ASSERT_TRUE(runtime->startUpArguments.has_value());
    EXPECT_EQ(*runtime->startUpArguments, c.expected);
    // Entry empties the queue whether the files were used or dropped, and does not replay them as
    // invoke events.
    EXPECT_TRUE(delegate->openQueue().empty());
    EXPECT_TRUE(runtime->invokes.empty());
}

// With the launcher argument -psn_0_4711 in second place, that argument goes and the files of both
// calls follow "app" in order. With any other second argument, or none, the files are lost.
// -RegisterForSystemEvents is removed only in second place, so the case with "c" before it keeps
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryArgumentsTest,
    ::testing::Values(
        ArgumentCase{"plain", {"app", "a", "b"}, {}, {"app", "a", "b"}},
        ArgumentCase{"launcherFilesFollowTheFirstArgument", {"app", "-psn_0_4711"}, {{"x.txt"}, {"y.txt", "z.txt"}},
                     {"app", "x.txt", "y.txt", "z.txt"}},
        ArgumentCase{"filesWithoutLauncherAreDropped", {"app", "-other"}, {{"x.txt"}}, {"app", "-other"}},
        ArgumentCase{"filesOfAOneArgumentProcessAreDropped", {"app"}, {{"x.txt"}}, {"app"}},
        ArgumentCase{"registerForSystemEventsIsDropped", {"app", "-RegisterForSystemEvents", "c"}, {}, {"app", "c"}},
        ArgumentCase{"registerOnlyAsSecond", {"app", "c", "-RegisterForSystemEvents"}, {},
                     {"app", "c", "-RegisterForSystemEvents"}}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

TEST_F(AppControllerTest, FirstActivationIsIgnoredAndAReturnResumes)
{
    launchAndEnter();
    // The activation that belongs to the launch itself sends no invoke event.
    delegate->applicationDidBecomeActive(CTApplication::system());
    EXPECT_TRUE(runtime->invokes.empty());
    EXPECT_FALSE(player()->m_paused);

    // Going to the background counts as a resignation and pauses the player even without a
    // separate resign call.
    delegate->applicationDidEnterBackground(CTApplication::system());
    EXPECT_TRUE(delegate->inResignation());
    EXPECT_TRUE(player()->m_paused);

    delegate->applicationWillEnterForeground(CTApplication::system());
    EXPECT_FALSE(delegate->inResignation());
    EXPECT_FALSE(player()->m_paused);
    // Coming back sends exactly one invoke event, with an empty argument list.
    ASSERT_EQ(runtime->invokes.size(), 1u);
    EXPECT_TRUE(runtime->invokes[0].empty());
}

TEST_F(AppControllerTest, ASecondResignationDoesNothing)
{
    launchAndEnter();
    delegate->applicationWillResignActive(CTApplication::system());
    ASSERT_TRUE(player()->m_paused);
    // Resumed behind the delegate's back: a second resignation must not
    // pause it again.
    player()->resume();
    ASSERT_FALSE(player()->m_paused);
    // The player is running again here, so only the delegate's own record of the first resignation
    // can stop a second pause.
    delegate->applicationWillResignActive(CTApplication::system());
    EXPECT_FALSE(player()->m_paused);
}

TEST_F(AppControllerTest, OpenedFilesAndURLsAfterEntryAreInvokeEvents)
{
    launchAndEnter();
    // A cancelled invoke is reported through lastInvokeEventCancelled, while openFiles still
    // returns true.
    runtime->cancelInvokes = true;
    EXPECT_TRUE(delegate->openFiles(CTApplication::system(), {"a.txt", "b.txt"}));
    EXPECT_TRUE(delegate->lastInvokeEventCancelled());
    runtime->cancelInvokes = false;
    EXPECT_TRUE(delegate->handleOpenURL(CTApplication::system(), "app-scheme://open?x=1"));
    ASSERT_EQ(runtime->invokes.size(), 2u);
    // The files of one call share one event, in order. A URL makes an event of its own with itself
    // as the single argument.
    EXPECT_EQ(runtime->invokes[0], (Arguments{"a.txt", "b.txt"}));
    EXPECT_EQ(runtime->invokes[1], (Arguments{"app-scheme://open?x=1"}));
}

TEST_F(AppControllerTest, AURLBeforeEntryGoesToTheDescriptor)
{
    launch();
    // The URL comes between launch and the next turn, so it is kept in the descriptor and raises
    // no event.
    EXPECT_TRUE(delegate->handleOpenURL(CTApplication::system(), "app-scheme://early"));
    EXPECT_EQ(CTAppDescriptor::activeDescriptor()->urlToOpen(), std::optional<std::string>("app-scheme://early"));
    EXPECT_TRUE(runtime->invokes.empty());
}

// Opened files run script: with a heap that cannot be entered (it aborted
// and this thread is in no entry), nothing is dispatched.
TEST_F(AppControllerTest, OpenedFilesTakeTheEntryProtocol)
{
    launchAndEnter();
    runtime->destroyPlayer();
    // A control: with the player gone the event still arrives, so its absence further down is due
    // to the heap alone.
    EXPECT_TRUE(delegate->openFiles(CTApplication::system(), {"before.txt"}));
    ASSERT_EQ(runtime->invokes.size(), 1u);

    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    heap->setDestructionGate(1);
    ::testing::internal::CaptureStdout();
    {
        // The abort unwinds to this frame, whose run returns false. The frame ends with its block,
        // which leaves the thread outside any entry for the checks that follow.
        Krgc::HeapEntryFrame frame;
        EXPECT_FALSE(frame.run([&] { heap->abortOutOfMemory(); }));
    }
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(Krgc::GCHeap::mustNotEnter());
    // The call still returns true, but the count stays at the one event from before the abort.
    EXPECT_TRUE(delegate->openFiles(CTApplication::system(), {"after.txt"}));
    EXPECT_EQ(runtime->invokes.size(), 1u);
}

// Counts only notifications in which both the old and the new status are 0, that is, requests to
// free memory without a change of status. Real changes are ignored.
class FreeingCallback : public Krgc::OOMCallback {
public:
    void memoryStatusChange(int oldStatus, int newStatus) override
    {
        if (oldStatus == 0 && newStatus == 0)
            ++freeRequests;
    }
    int freeRequests = 0;
};

TEST_F(AppControllerTest, AMemoryWarningFreesThroughThePageHeap)
{
    launchAndEnter();
    FreeingCallback callback;
    // The callback lives on the stack, so it must be removed before the test returns. Registering
    // it only around the warning keeps other notifications out of the count.
    Krgc::GCHeap::instance()->addOOMCallback(&callback);
    delegate->applicationDidReceiveMemoryWarning(CTApplication::system());
    Krgc::GCHeap::instance()->removeOOMCallback(&callback);
    EXPECT_EQ(callback.freeRequests, 1);
}

// The codes are requested in order before termination. With none requested, the process exits with
// 0.
struct ExitCase {
    const char* name;
    std::vector<int32_t> codes;
    int expected;
};

class TerminationTest : public ShellTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(TerminationTest, RunsOnceWithTheLastExitCode)
{
    launchAndEnter();
    for (int32_t code : GetParam().codes)
        runtime->requestExit(code);
    // The second call must do nothing. A repeated shutdown would add to exits, to the recorded
    // calls or to the hook count, which are all compared exactly.
    delegate->applicationWillTerminate(CTApplication::system());
    delegate->applicationWillTerminate(CTApplication::system());
    EXPECT_EQ(exits, (std::vector<int>{GetParam().expected}));
    // The order counts too: automatic exit is switched off first, then the close comes, then the
    // exiting notice.
    EXPECT_EQ(runtime->calls, (Arguments{"autoExit false", "close", "exiting"}));
    EXPECT_EQ(runtime->exitHookRuns, 1);
    EXPECT_TRUE(delegate->inSystemInitiatedExitSequence());
    // The player's timer has to be gone once termination has run.
    EXPECT_FALSE(delegate->hasPlayerTimer());
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminationTest,
                         ::testing::Values(ExitCase{"none", {}, 0}, ExitCase{"one", {3}, 3},
                                           ExitCase{"lastWins", {3, 7}, 7}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

TEST_F(AppControllerTest, LaunchOrientationAndLaunchImageCallsWithoutAController)
{
    launchAndEnter();
    // The orientation is 1 until one is stored, and the stored value then replaces it.
    EXPECT_EQ(delegate->orientationAtLaunchEnd(), 1);
    delegate->storeLaunchOrientation(3);
    EXPECT_EQ(delegate->orientationAtLaunchEnd(), 3);
    // No launch-image controller yet: the calls are skipped.
    EXPECT_EQ(delegate->launchImageController(), nullptr);
    // These calls must neither fail without a controller nor create one.
    delegate->stageLoaded();
    delegate->stopListeningForLaunchRotation();
    EXPECT_EQ(delegate->launchImageController(), nullptr);
}

}  // namespace
