// The core player's host-facing services: navigations handed to the host's
// opener (recorded, nothing launched), the debugger lines of a player
// without an attached debugger, the action hook, the hold on host commands
// around a host dialog, the pointer's visibility, the text-input focus the
// platform asks about, and the queue of open URL streams.
#include "tests/player/core/InputTest.h"

#include "host/ui/UrlOpener.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/platform/Window.h"
#include "tests/text/classic/ClassicTextTest.h"
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using coreplayer::PlayerURLStream;
using coreplayer::RecordedNavigation;

// Records what it is asked to open; opens nothing.
class RecordingOpener final : public host::UrlOpener {
public:
    // The request is recorded before the answer is given, so an opening that is refused still
    // appears in the list.
    bool openUrl(const std::string& url, const std::string& window) override
    {
        opened.emplace_back(url, window);
        return answer;
    }
    std::vector<std::pair<std::string, std::string>> opened;
    // Set to false by a test to play a host that fails to open the URL.
    bool answer = true;
};

class HostServicesTest : public CoreTest {};

// Checks the text conversion by itself, without an opener or a recorded navigation.
TEST_F(HostServicesTest, TheHostOpensTheUrlWithoutBlanksAndWithItsVariablesEscaped)
{
    struct Case {
        const char* url;
        const char* variables;
        const char* opened;
    };
    // Variables are added after a "?" unless the query already contains their text. "?y=x=1"
    // counts as containing "x=1", while "/ax=12" does not, because there the match lies in the
    // path. An existing %20 is not escaped a second time. The rejected byte sequences are a lead
    // byte without its continuation, an encoded surrogate, an overlong slash and a character cut
    // short.
    const Case cases[] = {
            {"  http://127.0.0.1/a", "x=1", "http://127.0.0.1/a?x=1"},
            {"http://127.0.0.1/a?x=1", "x=1", "http://127.0.0.1/a?x=1"},
            {"http://127.0.0.1/a?y=x=1", "x=1", "http://127.0.0.1/a?y=x=1"},
            {"http://127.0.0.1/ax=12", "x=1", "http://127.0.0.1/ax=12?x=1"},
            {"\t\r\n http://127.0.0.1/a", nullptr, "http://127.0.0.1/a"},
            {"http://127.0.0.1/a", "", "http://127.0.0.1/a"},
            {"http://127.0.0.1/a b", nullptr, "http://127.0.0.1/a%20b"},
            {"http://127.0.0.1/\xC3\xA9", nullptr, "http://127.0.0.1/%C3%A9"},
            {"http://127.0.0.1/a%20b<\"|>", nullptr, "http://127.0.0.1/a%20b%3C%22%7C%3E"},
            // Bytes that are no UTF-8 text give nothing to open.
            {"http://127.0.0.1/\xC3(", nullptr, ""},
            {"http://127.0.0.1/\xED\xA0\x80", nullptr, ""},
            {"http://127.0.0.1/\xC0\xAF", nullptr, ""},
            {"http://127.0.0.1/\xE2\x82", nullptr, ""},
            {"   ", nullptr, ""},
            {nullptr, "x=1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(null)");
        EXPECT_EQ(CorePlayer::navigationText(c.url, c.variables), c.opened);
    }
}

TEST_F(HostServicesTest, NavigationsAreRecordedAndReachOnlyAnInstalledOpener)
{
    // No opener: the navigation is recorded and nothing is opened.
    player->navigate("http://127.0.0.1/settings_user.html", "_blank");
    ASSERT_EQ(player->recordedNavigations().size(), 1u);
    EXPECT_EQ(player->recordedNavigations()[0].url, "http://127.0.0.1/settings_user.html");
    EXPECT_EQ(player->recordedNavigations()[0].window, "_blank");
    // openNavigation hands on an entry recorded earlier and returns whether it was opened. Without
    // an opener it has to answer false.
    EXPECT_FALSE(player->openNavigation(player->recordedNavigations()[0]));

    RecordingOpener opener;
    player->setUrlOpener(&opener);
    player->navigate(" http://127.0.0.1/b c", "_self");
    player->navigate(nullptr, "_blank");
    // A queued request's navigation carries its variables.
    auto* request = new coreplayer::URLRequest(player.get());
    request->setUrl("http://127.0.0.1/form");
    request->setTarget("_top");
    // The length is passed separately from the text and has to match it: "q=a&r=b" is 7 bytes.
    request->setData("q=a&r=b", 7);
    player->navigateToURL(request);
    delete request;
    // The three are the settings page from before the opener was installed, "b c" and the form.
    // The null URL leaves no entry.
    EXPECT_EQ(player->recordedNavigations().size(), 3u) << "a navigation without a URL is dropped";
    const std::vector<std::pair<std::string, std::string>> expected = {
            {"http://127.0.0.1/b%20c", "_self"},
            {"http://127.0.0.1/form?q=a&r=b", "_top"},
    };
    // The settings page is missing here because installing an opener does not replay earlier
    // navigations.
    EXPECT_EQ(opener.opened, expected);

    // The result now follows the opener's answer. The call still reaches the opener, which makes
    // the settings page its third entry.
    opener.answer = false;
    EXPECT_FALSE(player->openNavigation(player->recordedNavigations()[0]));
    RecordedNavigation notText;
    // The byte 0xFF never occurs in UTF-8, so the text cannot be converted and the opener is not
    // asked. Its list stays at three.
    notText.url = "http://127.0.0.1/\xFF";
    EXPECT_FALSE(player->openNavigation(notText));
    EXPECT_EQ(opener.opened.size(), 3u) << "text that cannot be a URL is not handed over";
    // The opener is a local of this test while the player belongs to the fixture and lives longer,
    // so the player has to let go of it first.
    player->setUrlOpener(nullptr);
}

TEST_F(HostServicesTest, TheDebuggerStateIsUndecidedUntilTheFirstDebugTagDecidesIt)
{
    EXPECT_EQ(player->debuggerState(), CorePlayer::kDebuggerUndecided);
    struct Case {
        int set;
        int read;
    };
    // Any value other than 0 and 1 reads back as 2. The loop ends with -1, so the state is 2 when
    // the movies below come to decide it, and a different last case would change what they find.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{2, 2}, Case{7, 2}, Case{-1, 2}}) {
        player->setDebuggerState(c.set);
        EXPECT_EQ(player->debuggerState(), c.read) << "set " << c.set;
    }

    // The first movie with a debug tag decides for its kind: a classic
    // movie then no longer agrees after an ActionScript 3 one.
    auto* as3 = new (gc) ScriptPlayer(player.get());
    ScriptThread::attachToPlayer(as3, player.get());
    as3->m_isAS3 = 1;
    auto* classic = new (gc) ScriptPlayer(player.get());
    ScriptThread::attachToPlayer(classic, player.get());
    // The first movie to ask settles the state at 1, the value for an ActionScript 3 movie. The
    // classic movie is then refused without altering it, which is why asking the first one again
    // still succeeds.
    EXPECT_TRUE(as3->debuggerAgrees());
    EXPECT_EQ(player->debuggerState(), 1);
    EXPECT_FALSE(classic->debuggerAgrees());
    EXPECT_TRUE(as3->debuggerAgrees());
}

TEST_F(HostServicesTest, WithoutAnAttachedDebuggerContentMaySwitchDebuggingOnOnlyInADebuggerPlayer)
{
    EXPECT_FALSE(player->debuggerConnected());
    EXPECT_FALSE(player->debuggerMayEnable()) << "not a debugger player";
    // The switch belongs to the globals and not to the player, so it is turned off again at the
    // end.
    globals.setDebuggerPlayer(true);
    EXPECT_TRUE(player->debuggerMayEnable());
    EXPECT_FALSE(player->playerDebugger().enabled());
    // The text is stored as given and read back unchanged. Enabling works here although no
    // debugger is connected.
    player->enableDebugger("5f933566e6a228758725650790720349");
    EXPECT_TRUE(player->playerDebugger().enabled());
    EXPECT_EQ(player->playerDebugger().password(), "5f933566e6a228758725650790720349");
    EXPECT_EQ(player->playerDebugger().player(), player.get());
    // Trace records find no connection and change nothing.
    player->debuggerTrace(3, 2, "a", "b");
    EXPECT_FALSE(player->debuggerConnected());
    globals.setDebuggerPlayer(false);
}

TEST_F(HostServicesTest, MoviesSetUpForDebuggingAreForgottenWhenTheyGo)
{
    // These addresses belong to no object. The calls in this test may only store and compare them,
    // and reading through one would crash.
    auto* a = reinterpret_cast<ScriptPlayer*>(0x1000);
    auto* b = reinterpret_cast<ScriptPlayer*>(0x2000);
    PlayerDebugger& debugger = player->playerDebugger();
    player->connectMovieDebugger(a);
    player->connectMovieDebugger(b);
    player->connectMovieDebugger(a);
    player->connectMovieDebugger(nullptr);
    // The second connection of a and the null one add nothing, and the list keeps the order of
    // first connection.
    EXPECT_EQ(debugger.movies(), (std::vector<ScriptPlayer*>{a, b}));
    debugger.setLastPlayerStopped(b);
    // Clearing a movie only forgets it as the last one stopped, and only if it is that one. The
    // movie stays in the list, whereas debuggerMovieGone below also removes it.
    player->debuggerMovieCleared(a);
    EXPECT_EQ(debugger.lastPlayerStopped(), b) << "another movie cleared";
    player->debuggerMovieCleared(b);
    EXPECT_EQ(debugger.lastPlayerStopped(), nullptr);
    debugger.setLastPlayerStopped(a);
    player->debuggerMovieGone(a);
    EXPECT_EQ(debugger.movies(), (std::vector<ScriptPlayer*>{b}));
    EXPECT_EQ(debugger.lastPlayerStopped(), nullptr);
    player->debuggerMovieGone(b);
    EXPECT_TRUE(debugger.movies().empty());
}

TEST_F(HostServicesTest, DebuggerSettingsRoundTripAsThePlayersOwnTrustedWork)
{
    using Settings = CorePlayer::DebuggerSettings;
    ASSERT_NE(player->settingsManager(), nullptr);
    // Read before any settings work, so that every round trip can be compared with the untouched
    // value.
    const uint8_t report = player->violationReportFlag();
    Settings read;
    // Stale values go in first, so the checks show that a read with nothing stored overwrites the
    // fields instead of leaving them alone.
    read.machine = "stale";
    read.port = 9;
    player->readDebuggerSettings(read);
    EXPECT_EQ(read.machine, "") << "nothing stored: no machine";
    EXPECT_EQ(read.port, 0);
    EXPECT_FALSE(read.listenForConnection);

    const Settings written[] = {
            {false, "127.0.0.1", false, true, 7935},
            {true, "", true, false, 0},
            {false, "debug.host.test", true, true, 65535},
    };
    for (const Settings& w : written) {
        SCOPED_TRACE(w.machine);
        player->writeDebuggerSettings(w);
        player->readDebuggerSettings(read);
        EXPECT_EQ(read.localhost, w.localhost);
        EXPECT_EQ(read.machine, w.machine);
        EXPECT_EQ(read.dontShow, w.dontShow);
        EXPECT_EQ(read.listenForConnection, w.listenForConnection);
        EXPECT_EQ(read.port, w.port);
        // The bytes the work changed are back.
        EXPECT_EQ(player->violationReportFlag(), report);
        EXPECT_FALSE(player->hasTrustedAccess(nullptr));
    }
}

// The hook's lambda captures nothing, so its calls are collected in this list outside the test.
// The list outlives the test, which empties it at the end.
std::vector<std::pair<ScriptThread*, CorePlayer*>> g_hookCalls;

TEST_F(HostServicesTest, TheActionHookSeesEachQueuedBlocksTimeline)
{
    // A made-up address that is only passed through and compared, never read.
    auto* timeline = reinterpret_cast<ScriptThread*>(0x3000);
    player->runActionHook(timeline);
    EXPECT_TRUE(g_hookCalls.empty());
    player->setActionHook([](ScriptThread* t, CorePlayer* p) { g_hookCalls.emplace_back(t, p); });
    player->runActionHook(timeline);
    // A null timeline is no reason to skip the hook. The call is made and null arrives as it is.
    player->runActionHook(nullptr);
    // Removes the hook, so the run after it must add no third entry.
    player->setActionHook(nullptr);
    player->runActionHook(timeline);
    const std::vector<std::pair<ScriptThread*, CorePlayer*>> expected = {{timeline, player.get()},
                                                                         {nullptr, player.get()}};
    EXPECT_EQ(g_hookCalls, expected);
    g_hookCalls.clear();
    EXPECT_EQ(player->actionsManagerBusy(), 0);
}

TEST_F(HostServicesTest, AHostDialogDeliversWaitingCommandsAndHoldsNewOnesUntilResumed)
{
    // Kept while actions are collected.
    player->m_runningActions = true;
    player->queueHostCommand("QXCommand:first", "1", false);
    EXPECT_TRUE(player->hostCommands.empty());
    // Delivers "first" although actions are still marked as running, and leaves one hold behind.
    // That hold is not given back before the next flush, so the later part runs inside two.
    player->flushHostCommands();
    EXPECT_EQ(player->hostCommands, (std::vector<std::string>{"QXCommand:first"}));
    player->m_runningActions = false;
    // Held during the dialog, even with no actions running; nested holds.
    player->queueHostCommand("QXCommand:second", nullptr, true);
    // "second" had waited only because of the hold. This flush delivers it and raises the holds to
    // 2.
    player->flushHostCommands();
    player->queueHostCommand("QXCommand:third", "3", false);
    // An explicit delivery also respects the hold, so "third" stays queued.
    player->deliverPendingHostCommands();
    EXPECT_EQ(player->hostCommands, (std::vector<std::string>{"QXCommand:first", "QXCommand:second"}));
    // Two flushes need two resumptions. This one goes from 2 to 1, and the delivery after it still
    // sends nothing.
    player->resumeHostCommands();
    player->deliverPendingHostCommands();
    EXPECT_EQ(player->hostCommands.size(), 2u) << "still inside the outer dialog";
    player->resumeHostCommands();
    player->resumeHostCommands();
    // The third resumption had no flush to match. If the count fell to -1, the next dialog's flush
    // would only bring it back to 0 and hold nothing.
    EXPECT_EQ(player->hostCommandHolds(), 0) << "an unmatched resume does not go below 0";
    player->deliverPendingHostCommands();
    EXPECT_EQ(player->hostCommands,
              (std::vector<std::string>{"QXCommand:first", "QXCommand:second", "QXCommand:third"}));
    EXPECT_EQ(player->hostCommandArgs, (std::vector<std::string>{"1", "<none>", "3"}));
    player->queueHostCommand("QXCommand:fourth", nullptr, false);
    EXPECT_EQ(player->hostCommands.size(), 4u) << "delivered at once again";
}

// Starts every transfer and keeps it open; counts cancellations.
class HeldTransport final : public coreplayer::PlayerStreamTransport {
public:
    // Every transfer starts and none ever finishes, since poll keeps answering false. Streams can
    // therefore leave the queue only by being flushed.
    bool start(PlayerURLStream&) override { return true; }
    bool poll(PlayerURLStream&) override { return false; }
    void cancel(PlayerURLStream&) override { ++cancelled; }
    int cancelled = 0;
};

TEST_F(HostServicesTest, FlushingTheStreamQueueCancelsItsStreamsUnlessKept)
{
    HeldTransport transport;
    player->setStreamTransport(&transport);
    player->flushStreamQueue(false);
    EXPECT_EQ(player->urlStreamQueue(), nullptr) << "nothing made for an empty flush";
    for (int i = 0; i < 3; ++i)
        player->appendStreamToQueue(PlayerURLStream::create(player.get(), nullptr));
    player->appendStreamToQueue(nullptr);
    ASSERT_NE(player->urlStreamQueue(), nullptr);
    // The null stream appended after the three is ignored.
    EXPECT_EQ(player->urlStreamQueue()->size(), 3u);
    player->flushStreamQueue(true);
    EXPECT_EQ(player->urlStreamQueue()->size(), 3u);
    EXPECT_EQ(transport.cancelled, 0);
    // A processing pass that finds nothing finished leaves the kept streams in place.
    player->processLoadResults();
    EXPECT_EQ(player->urlStreamQueue()->size(), 3u) << "kept streams go on";
    player->flushStreamQueue(false);
    EXPECT_EQ(player->urlStreamQueue()->size(), 0u);
    // One cancellation for each of the three streams. The earlier flush that kept them cancelled
    // none.
    EXPECT_EQ(transport.cancelled, 3);
    // The transport is a local, so it is detached before it goes out of scope and the fixture's
    // player is left.
    player->setStreamTransport(nullptr);
}

// A platform window that shows whatever view the test gives it.
class TextInputWindow final : public coreplayer::Window {
public:
    // The window stands for no real one. It reports a zero rectangle and ignores new bounds,
    // because these tests use only its view.
    explicit TextInputWindow(CorePlayerServices* player) : Window(player, nullptr, nullptr) {}
    void getBounds(SRECT* out) override { *out = SRECT{}; }
    void setBounds(const SRECT*) override {}
};

// The input player that also records the platform's cursor and text-input
// bounds.
class TextInputPlayer final : public coreplayer_test::InputRecordingPlayer {
public:
    using InputRecordingPlayer::InputRecordingPlayer;
    void setCursor(int cursor) override { cursors.push_back(cursor); }
    void setTextInputBounds(const SRECT& bounds) override { reported.push_back(bounds); }
    std::vector<int> cursors;
    std::vector<SRECT> reported;
};

class TextInputServicesTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // Replaces the player made by the base. input points to the same object under its own type
        // and owns nothing. The tree is built on this player, so it has to come after the
        // replacement.
        player.reset(new TextInputPlayer(&globals, gc));
        input = static_cast<TextInputPlayer*>(player.get());
        tree = std::make_unique<coreplayer_test::InputTree>(input, gc);
        window = new (gc) TextInputWindow(player.get());
        // The fixture's own reference keeps the window alive when a test or TearDown takes it from
        // the player.
        window->incrementRef();
    }
    void TearDown() override
    {
        // The player lets go of the window before the fixture gives up its reference. The tree is
        // destroyed next, while the player it was built with still exists, and the base comes
        // last.
        player->setWindow(nullptr);
        window->decrementRef();
        tree.reset();
        CoreTest::TearDown();
    }
    TextInputPlayer* input = nullptr;
    std::unique_ptr<coreplayer_test::InputTree> tree;
    TextInputWindow* window = nullptr;
};

bool sameRect(const SRECT& a, const SRECT& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

TEST_F(TextInputServicesTest, HidingThePointerTwiceAnswersThatItWasHidden)
{
    struct Step {
        bool visible;
        bool wasVisible;
    };
    const Step steps[] = {{false, true}, {false, false}, {true, false}, {true, true}, {false, true}};
    for (const Step& s : steps) {
        // The answer is the visibility before the call, so hiding twice gives true and then false.
        EXPECT_EQ(player->setMouseVisible(s.visible), s.wasVisible);
        EXPECT_EQ(player->mouseHidden(), !s.visible);
    }
    // The platform's cursor is set on every call, even when nothing changes, with 0 for hidden and
    // 1 for shown. Five steps give five entries.
    EXPECT_EQ(input->cursors, (std::vector<int>{0, 0, 1, 1, 0}));
}

TEST_F(TextInputServicesTest, TheFocusedTextFieldIsFoundThroughTheWindowsDisplayList)
{
    SObject* box = tree->add(nullptr, SCharacter::kSprite, "Box");
    SObject* single = tree->add(box, SCharacter::kEditText, "Single", {0, 100, 0, 40});
    SObject* multi = tree->add(nullptr, SCharacter::kEditText, "Multi", {200, 400, 60, 160});
    // The two fields differ only in 0x20, and only the one that has it is expected to answer as
    // multiline.
    input->fields[multi].flags = 0x20 | 0x40;
    input->fields[single].flags = 0x40;
    DisplayListFocus focus(player.get(), tree->list);
    focus.setFocus(multi, DisplayListFocus::kReasonScript, false, 0);
    ASSERT_EQ(focus.textFocus(), multi);
    // The rectangle reported when there is no visible focused field, with all four coordinates at
    // the empty value.
    const SRECT none{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};

    // Every missing link answers none.
    EXPECT_EQ(player->getFocusedTextObject(), nullptr) << "no window";
    player->setWindow(window);
    EXPECT_EQ(player->getFocusedTextObject(), nullptr) << "a window without a view";
    EXPECT_FALSE(player->isFocusedTextMultiline());
    // The view is the last missing link. From here the player reaches the focus through its window
    // and the window's view.
    window->setView(tree->list->asView());
    EXPECT_EQ(player->getFocusedTextObject(), multi);
    EXPECT_TRUE(player->isFocusedTextMultiline());

    struct Case {
        const char* name;
        SObject* focused;
        // The node whose Visible flag is cleared for this case, either the field itself or the
        // clip around it. Null hides nothing.
        SObject* hidden;
        bool multiline;
        SRECT bounds;
    };
    // Hiding affects only the rectangle. A hidden field is still found as the focused one and
    // still answers whether it is multiline, but its bounds become none, even when it is the
    // parent clip that is hidden.
    const Case cases[] = {
            {"a shown multiline field", multi, nullptr, true, SRECT{200, 400, 60, 160}},
            {"a single-line field in a clip", single, nullptr, false, SRECT{0, 100, 0, 40}},
            {"a hidden field", multi, multi, true, none},
            {"a field in a hidden clip", single, box, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus.setFocus(c.focused, DisplayListFocus::kReasonScript, false, 0);
        if (c.hidden)
            c.hidden->flags &= ~SObject::Visible;
        EXPECT_EQ(player->getFocusedTextObject(), c.focused);
        EXPECT_EQ(player->isFocusedTextMultiline(), c.multiline);
        // Emptied after the focus change, so the size check counts only the report requested on
        // the next line.
        input->reported.clear();
        player->reportTextInputBounds();
        ASSERT_EQ(input->reported.size(), 1u);
        EXPECT_TRUE(sameRect(input->reported[0], c.bounds));
        // Shown again because the nodes are shared between cases. A flag left cleared would spoil
        // a later case that uses the same field.
        if (c.hidden)
            c.hidden->flags |= SObject::Visible;
    }

    focus.setFocus(single, DisplayListFocus::kReasonScript, false, 0);
    // The field is destroyed while it has the focus. From here on single must not be used, and the
    // player must not hand it out either.
    tree->destroy(single);
    EXPECT_EQ(player->getFocusedTextObject(), nullptr) << "the field is gone";
    EXPECT_FALSE(player->isFocusedTextMultiline());
    input->reported.clear();
    // With no focused field there is still one report, of the empty rectangle, so the host learns
    // that the old one no longer applies.
    player->reportTextInputBounds();
    ASSERT_EQ(input->reported.size(), 1u);
    EXPECT_TRUE(sameRect(input->reported[0], none));
    window->setView(nullptr);
}

TEST_F(TextInputServicesTest, AFieldReportsItsStageRectangleWhileTheNativeInputShowsIt)
{
    SObject* multi = tree->add(nullptr, SCharacter::kEditText, "Multi", {200, 400, 60, 160});
    SObject* other = tree->add(nullptr, SCharacter::kEditText, "Other", {0, 100, 0, 40});
    player->setWindow(window);
    window->setView(tree->list->asView());
    DisplayListFocus focus(player.get(), tree->list);
    classic_text_test::FakeFieldServices services;
    // The field is built directly and joined to its node and to the player's stage answers by
    // hand. Those two links let reportStageBounds compare it with the focused node and reach the
    // recording player.
    auto* field = new (gc) RichEdit(&services, new EDevice(), nullptr, 0);
    field->node = multi;
    field->stageHooks = player->richEditStageAnswers();
    const SRECT none{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    const SRECT placed{200, 400, 60, 160};

    struct Step {
        const char* name;
        SObject* focused;
        bool inputShown;
        uint32_t flags;
        int32_t apiLevel;  // lowered to this first (0: unchanged)
        bool reported;     // a new rectangle reaches the host
        // The rectangle the field itself remembers after the step, whether or not the host was
        // told.
        SRECT kept;
    };
    // The order matters. "unchanged" stays silent because the step before it left the same
    // rectangle remembered. Moving the focus to the other field resets that to none, so "shown
    // again" reports the same rectangle once more. The lowered API version comes last because a
    // step with 0 leaves the level alone, and it would carry over into any step after it.
    const Step steps[] = {
        {"native input hidden", multi, false, 0, 0, false, none},
        {"focused and shown", multi, true, 0, 0, true, placed},
        {"unchanged: not again", multi, true, 0, 0, false, placed},
        {"another field focused", other, true, 0, 0, false, none},
        {"shown again", multi, true, 0, 0, true, placed},
        {"read-only", multi, true, kEditReadOnly, 0, false, none},
        {"an older API version", multi, true, 0, 667, false, none},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.apiLevel)
            player->lowerApiLevel(step.apiLevel);
        focus.setFocus(step.focused, DisplayListFocus::kReasonScript, false, 0);
        player->setNativeTextInputShown(step.inputShown);
        // Overwrites the flags at every step, so read-only lasts for one step only.
        field->flags = step.flags;
        input->reported.clear();
        field->reportStageBounds();
        // When the rectangle is given up, only the field's own record changes, and this call sends
        // the host nothing.
        ASSERT_EQ(input->reported.size(), step.reported ? 1u : 0u);
        if (step.reported) {
            EXPECT_TRUE(sameRect(input->reported[0], placed));
        }
        EXPECT_TRUE(sameRect(field->reportedStageBounds, step.kept));
        // Drawing records whether the focused field is edited natively.
        field->recordFocusedEditing();
        // Depends only on the focus and on whether the native input is shown. The read-only and
        // older version steps therefore still expect true although they report no rectangle.
        EXPECT_EQ(field->focusedEditing, step.inputShown && step.focused == multi);
    }
    // The field is deleted while the services it was built on, and the node it points to, still
    // exist.
    delete field;
    window->setView(nullptr);
}

}  // namespace
