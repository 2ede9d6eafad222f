// The platform player's hooks and operations: input modes, the navigation
// opener, the mouse bounds rule, the gesture list, device fonts, localized
// strings, the stack limit, content texts and bounds, and the fixed answers.
#include "shell/ios/CTPlayer.h"

#include "host/ui/Application.h"
#include "host/ui/UrlOpener.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/foundation/platform/ZinthKey.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTUtilities.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCHeap.h"

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A player that keeps what its input handling would send on. The handling under test is still that
// of CTPlayer; just the last step, where events leave for the content, is replaced by two lists.
class MouseRecordingPlayer : public CTPlayer {
public:
    using CTPlayer::CTPlayer;
    using CTPlayer::processMouseEvent;
    // Does not call the base, so nothing beyond this point runs and the list holds exactly what
    // handleMouseEvent() passed on, in order.
    void processMouseEvent(int kind, int32_t x, int32_t y) override { events.emplace_back(kind, x, y); }
    std::vector<std::tuple<int, int32_t, int32_t>> events;
    // Touches and gestures reach the stage's root as delivered events.
    bool nodeReceivesEvents(SObject*) override { return true; }
    bool deliverInputEvent(const InputEvent& event) override
    {
        // An event may carry no type; a std::string made from null would be undefined, so it is
        // logged as an empty text.
        delivered.push_back(event.type ? event.type : "");
        return false;
    }
    std::vector<std::string> delivered;
};

class MouseRecordingGlobals : public CTShellGlobals {
public:
    // The hook through which createPlayer() gets its object. It is what makes the downcast in the
    // fixture's SetUp() valid.
    CorePlayer* newPlayer(Krgc::GC* gc) override { return new MouseRecordingPlayer(this, gc); }
};

// Takes the place of the real opener and keeps each address in the order asked for. It answers
// true, as for a page that was opened, and ignores the second argument.
class RecordingOpener : public host::UrlOpener {
public:
    bool openUrl(const std::string& url, const std::string&) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

class PlatformPlayerTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // The descriptor and the utilities keep state for the whole process. Both are reset before
        // the player is made, so it does not start from what an earlier test left.
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        globals = std::make_unique<MouseRecordingGlobals>();
        player = static_cast<MouseRecordingPlayer*>(globals->createPlayer(gc));
        // A fatal failure here keeps the test body from running, so the tests can use the player
        // without checking it again.
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        // The globals made the player and have to destroy it, so they must still exist at this
        // point.
        globals->destroyPlayer(player);
        globals.reset();
        CTAppDescriptor::resetShared();
        CollectorTest::TearDown();
    }

    std::unique_ptr<MouseRecordingGlobals> globals;
    // Not owned: valid from SetUp() until TearDown() hands it back to the globals.
    MouseRecordingPlayer* player = nullptr;
};

TEST_F(PlatformPlayerTest, ConstructionSetsTheDeviceDefaults)
{
    EXPECT_EQ(player->getInputMode(), CTPlayer::kInputGesture);
    EXPECT_EQ(player->m_quality, 1);
    EXPECT_EQ(player->renderingEngineType(), 1);
    EXPECT_EQ(player->glContext(), nullptr);
    // An opener is there from the start, before any test installs its own.
    EXPECT_NE(player->urlOpener(), nullptr);
    EXPECT_EQ(player->maxTouchPoints(), 5);
    EXPECT_EQ(player->createWebView(nullptr), nullptr);
}

TEST_F(PlatformPlayerTest, InputModesFollowTheTouchscreenSupport)
{
    // The supported modes are the bits 1 and 2. Zero is accepted as well, 4 and 8 are refused.
    const std::pair<uint8_t, bool> cases[] = {{1, true}, {2, true}, {0, true}, {4, false}, {8, false}};
    for (const auto& [mode, accepted] : cases) {
        // Back to 2 before each case, so a refused mode can be seen to leave the earlier one in
        // place.
        ASSERT_TRUE(player->setInputMode(2));
        EXPECT_EQ(player->setInputMode(mode), accepted) << int(mode);
        EXPECT_EQ(player->getInputMode(), accepted ? mode : 2) << int(mode);
    }
    // The last case leaves the player's mode at 2, so the globals' word is not simply the current
    // mode.
    EXPECT_EQ(globals->inputModeWord(), 3u);
}

TEST_F(PlatformPlayerTest, NavigationReachesTheInstalledOpener)
{
    // Lives on this test's stack while the player lives until TearDown(), so it must be taken out
    // again before the test returns.
    RecordingOpener opener;
    player->setUrlOpener(&opener);
    coreplayer::RecordedNavigation blanks;
    // Leading blanks are dropped and the data is joined on with a question mark.
    blanks.url = "  http://example.org/page";
    blanks.data = "x=1";
    EXPECT_TRUE(player->openNavigation(blanks));
    coreplayer::RecordedNavigation ending;
    // This address already ends in its data, which must not be added a second time. Both
    // navigations therefore open the same address.
    ending.url = "http://example.org/page?x=1";
    ending.data = "x=1";
    EXPECT_TRUE(player->openNavigation(ending));
    EXPECT_EQ(opener.opened,
              (std::vector<std::string>{"http://example.org/page?x=1", "http://example.org/page?x=1"}));
    player->setUrlOpener(nullptr);
}

TEST_F(PlatformPlayerTest, MouseOnTheRightAndBottomEdgesIsInside)
{
    player->setContentSize(100, 50);
    // Kinds 0, 1 and 2 go in as down, up and move. The position is cut to whole numbers before it
    // is tested, so 100.9 counts as 100 and is still inside a width of 100, while 101 is not.
    // Outside, whatever the kind, a leave event goes out with the real position. A release inside
    // is followed by a move to a far-off point.
    struct Case {
        int kind;
        float x, y;
        std::vector<std::tuple<int, int32_t, int32_t>> expected;
    } cases[] = {
        {0, 100.0f, 50.0f, {{CTPlayer::kMouseDown, 100, 50}}},
        {2, 100.9f, 0.0f, {{CTPlayer::kMouseMove, 100, 0}}},
        {1, 10.0f, 20.0f, {{CTPlayer::kMouseUp, 10, 20}, {CTPlayer::kMouseMove, 0x7FFFFFF, 0x7FFFFFF}}},
        {0, 101.0f, 10.0f, {{CTPlayer::kMouseLeave, 101, 10}}},
        {2, 5.0f, 51.0f, {{CTPlayer::kMouseLeave, 5, 51}}},
        {0, -1.0f, 5.0f, {{CTPlayer::kMouseLeave, -1, 5}}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison of the whole list also catches an event too
        // many.
        player->events.clear();
        player->handleMouseEvent(c.kind, c.x, c.y);
        EXPECT_EQ(player->events, c.expected) << c.kind << " at " << c.x << "," << c.y;
    }
}

TEST_F(PlatformPlayerTest, TouchesAndGesturesFollowTheInputMode)
{
    tolvane::TouchEventData touch;
    touch.stage = CTPlayer::kTouchBegin;
    touch.id = 1;
    tolvane::GestureEventData gesture;
    gesture.phaseBits = 2;

    ASSERT_TRUE(player->setInputMode(CTPlayer::kInputGesture));
    // In gesture mode a touch is turned away before anything is delivered; below, touch mode does
    // the same to a gesture.
    EXPECT_FALSE(player->handleTouchEvent(touch));
    EXPECT_TRUE(player->delivered.empty());
    player->handleGestureEvent("gestureZoom", gesture);
    // Has to stop the test when nothing came, since back() on an empty vector is undefined.
    ASSERT_FALSE(player->delivered.empty());
    EXPECT_EQ(player->delivered.back(), "gestureZoom");

    player->delivered.clear();
    ASSERT_TRUE(player->setInputMode(CTPlayer::kInputTouch));
    EXPECT_FALSE(player->handleGestureEvent("gestureZoom", gesture));
    EXPECT_TRUE(player->delivered.empty());
    player->handleTouchEvent(touch);
    // Asks only that the touch event be among those delivered, not that it be the last or the only
    // one.
    EXPECT_NE(std::find(player->delivered.begin(), player->delivered.end(), "touchBegin"), player->delivered.end());
}

TEST_F(PlatformPlayerTest, GestureListIsBuiltOnce)
{
    auto first = player->supportedGestures();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, (std::vector<std::string>{"gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap",
                                                "gestureSwipe"}));
    // The returned list is a separate one; the player keeps its own, which is marked here.
    // Building it again would lose or repeat entries, so the size must stay at 5 + 1 = 6.
    player->m_supportedGestures->push_back("marker");
    player->ensureSupportedGestures();
    EXPECT_EQ(player->m_supportedGestures->size(), 6u);
}

TEST_F(PlatformPlayerTest, AFifthFontEvictsTheLeastRecentlyFound)
{
    // The cache is only asked for the same pointers back, so plain integers can stand for fonts.
    std::vector<std::shared_ptr<void>> fonts;
    for (int i = 0; i < 5; ++i)
        fonts.push_back(std::make_shared<int>(i));
    for (int i = 0; i < 4; ++i)
        player->addFont(fonts[i], "Family" + std::to_string(i), 12, 0);
    // Found again: families 0 and 1 are now the most recent.
    EXPECT_EQ(player->findFont("Family0", 12, 0), fonts[0]);
    EXPECT_EQ(player->findFont("Family1", 12, 0), fonts[1]);
    // A different size or a different letter case is a different font: both finds miss.
    EXPECT_EQ(player->findFont("Family1", 13, 0), nullptr);
    EXPECT_EQ(player->findFont("family1", 12, 0), nullptr);
    // The cache holds four, so this one pushes out family 2. Going by the order of adding, it
    // would have been family 0.
    player->addFont(fonts[4], "Family4", 12, 0);
    EXPECT_EQ(player->fontCacheCount(), 4);
    EXPECT_EQ(player->findFont("Family2", 12, 0), nullptr);
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(player->findFont("Family" + std::to_string(i), 12, 0), fonts[i]) << i;

    // An entry starts with the value 0, and 0 is also the answer for a font that is not in the
    // cache.
    EXPECT_EQ(player->getFontValue(fonts[3].get(), 12, 0), 0);
    player->setFontValue(77, fonts[3].get(), 12, 0);
    // Font 3 is cached at size 12 only. At size 14 there is no entry to write to, so the value is
    // dropped and the read below gives 0, not 5.
    player->setFontValue(5, fonts[3].get(), 14, 0);
    EXPECT_EQ(player->getFontValue(fonts[3].get(), 12, 0), 77);
    EXPECT_EQ(player->getFontValue(fonts[3].get(), 14, 0), 0);
}

TEST_F(PlatformPlayerTest, AddedHooksAndFixedAnswers)
{
    EXPECT_STREQ(player->getLocalizedString(5), "IDS_CONSOLE_QXCOMMAND_HALTED");
    // A number without a text gives a fixed placeholder and not null, so callers can print the
    // result as it is.
    EXPECT_STREQ(player->getLocalizedString(79), "IDS_<?>");

    int local = 0;
    // The address of a local stands for the current stack position. It is compared as an integer
    // because ordering pointers to unrelated objects is not specified.
    const auto here = reinterpret_cast<uintptr_t>(&local);
    const uintptr_t limit = player->getStackLimit();
    EXPECT_LT(limit, here);
    // The limit lies below this frame by about the allowance; the 4096 bytes leave room for the
    // frames between this one and the place where the limit is worked out.
    EXPECT_GT(limit + CTPlayer::kStackAllowance + 4096, here);
    EXPECT_LT(here - limit, CTPlayer::kStackAllowance + 4096);

    player->setContentSize(320, 480);
    const CTPlayer::ContentBounds bounds = player->getContentBounds();
    EXPECT_EQ(bounds.xmin, 0);
    EXPECT_EQ(bounds.xmax, 320);
    EXPECT_EQ(bounds.ymin, 0);
    EXPECT_EQ(bounds.ymax, 480);
    EXPECT_EQ(player->getContentRect().ymax, 480);

    // No content text is null, not an empty string, both before the first set and after a clear.
    EXPECT_EQ(player->contentText(), nullptr);
    player->setContentText("a=1&b=2");
    EXPECT_STREQ(player->contentText(), "a=1&b=2");
    player->clearContentText();
    EXPECT_EQ(player->contentText(), nullptr);

    player->setActiveAndNotify(true);
    EXPECT_TRUE(player->activeFlag());
    player->setActiveAndNotify(false);
    EXPECT_FALSE(player->activeFlag());

    EXPECT_FALSE(player->isKeyDown(17));
    EXPECT_FALSE(player->isKeyToggled(20));
    EXPECT_FALSE(player->isSettingsDialogVisible());
    EXPECT_FALSE(player->protectsRootLevel());
    EXPECT_STREQ(player->defaultLanguage(), "en");
}

TEST_F(PlatformPlayerTest, IdleModeOneKeepsTheDeviceAwake)
{
    host::Application& application = *host::Application::shared();
    player->setIdleMode(1);
    EXPECT_TRUE(application.isIdleTimerDisabled());
    player->setIdleMode(0);
    EXPECT_FALSE(application.isIdleTimerDisabled());
    // Only mode 1 turns the idle timer off; 2 leaves it running just as 0 does.
    player->setIdleMode(2);
    EXPECT_FALSE(application.isIdleTimerDisabled());
}

}  // namespace

namespace {

// Each row of the device's hook table, in its order, reached through the
// core player's own table (a base pointer). A row the core holds under a
// name of its own is written "row (the core's hook)". The hooks that only
// notify (notifyPlatform*, softKeyboardStateChanged, resizeStageWindow and
// the like) are called and change nothing; afterEnterFrame's place in the
// frame is the core's test.
TEST_F(PlatformPlayerTest, HookRowsReachTheOverrides)
{
    CorePlayer* core = player;
    // One hook with its answer and the expected answer, both turned into text so that numbers,
    // flags, pointers and strings fit in one table.
    struct Row {
        const char* hook;
        std::string answer;
        std::string expected;
    };
    // Several hooks answer null on purpose. It gets a visible name here, as building a string from
    // null is undefined.
    const auto text = [](const char* value) { return std::string(value ? value : "<null>"); };
    const auto number = [](auto value) { return std::to_string(value); };
    const auto yes = [](bool value) { return std::string(value ? "true" : "false"); };
    // Starts from 7, a value that kinds 1 and 2 do not write, so a kind that changes nothing shows
    // up as 7: kind 1 gives 0, kind 2 gives 1, kind 3 leaves 7.
    const auto option = [&](int kind) {
        core->m_playerOption = 7;
        core->setPlayerOption(kind);
        return number(core->m_playerOption);
    };
    const auto dialog = [&](bool asDefault) {
        // Filled with -1 to show which entries a dialog writes. The expected "2 -1" means that it
        // set the first and left the second alone.
        int32_t result[4] = {-1, -1, -1, -1};
        if (asDefault)
            core->showDefaultSecurityDialog(0, 1, 0, 0, "message", result);
        else
            core->showSecurityDialog(3, 1, 0, 0, "message", result);
        return number(result[0]) + " " + number(result[1]);
    };
    // Seeded with a value the table expects back unchanged, which shows that the call leaves the
    // result alone.
    uintptr_t openResult = 0x16;
    core->getOpenFileDialogResult(2, &openResult, 0, 1);
    core->notifyPlatformContentEvent();
    core->notifyPlatformTimingEvent();
    core->notifyPlatformTimingChange();
    core->softKeyboardStateChanged(4);
    core->notifyPlatformLayoutEvent();
    core->resizeStageWindow(core->getWindow(), 320, 480, true);
    core->setTextInputBounds(SRECT{0, 20, 0, 20});
    core->setCursor(0);
    // The difference is checked, not the total, so requests made earlier do not count.
    const int quitsBefore = core->m_platformQuits;
    core->requestPlatformQuit(1);
    player->setContentText("a=1");
    // Copied into a string at once, because the clear on the next line takes the text away.
    const std::string contentText = text(core->contentText());
    core->clearContentText();
    const ZinthKey escape(kKeyEscape, true, false, false, false, false, false, false, true, 0);
    const ZinthKey tab(kKeyTab, true, false, false, false, false, false, false, true, 0);
    core->setContentSize(640, 960);
    core->onMediaThreadStart();
    core->onMediaThreadWait(16);
    core->onMediaThreadExit();
    host::Application& application = *host::Application::shared();
    core->setIdleMode(1);
    // Read between the two calls. The table reads the timer again after mode 0, which gives "true
    // false".
    const bool keptAwake = application.isIdleTimerDisabled();
    core->setIdleMode(0);
    // These starting values differ from the expected 1 and null, so the row passes only if the
    // hook writes both. The two -1 below serve the same end.
    int pageKind = 0;
    const char* page = "unset";
    core->hostPageURL(&pageKind, &page);
    int first = -1;
    int second = -1;
    core->urlResolutionPrimary(&first, &second);
    core->memoryStatusChange(1, 0);
    const std::unique_ptr<std::vector<std::string>> gestures = core->supportedGestures();

    // The rows call hooks while the table is built, from top to bottom, and some change state, so
    // the order matters: the input mode is read before 4 is tried, and the timer is started before
    // its flag is asked. Values that need a step in between were collected above. The bitmap
    // limits depend on the content version: 2880 below version 10, 8192 from there on.
    const Row rows[] = {
        {"memoryStatusChange to normal", yes(core->isQuitting()), "false"},
        {"createFileReferenceManager (the player's manager, made on first use)",
         core->fileReferenceManager() ? "made" : "none", "made"},
        {"reportStatistics 1 (setPlayerOption)", option(1), "0"},
        {"reportStatistics 2 (setPlayerOption)", option(2), "1"},
        {"reportStatistics 3 (setPlayerOption)", option(3), "7"},
        {"getMinimumAccelerometerInterval", number(core->getMinimumAccelerometerInterval()), "15"},
        {"windowScriptObject", core->windowScriptObject() ? "object" : "none", "none"},
        {"windowStageRecord", core->windowStageRecord() ? "record" : "none", "none"},
        {"windowView", core->windowView() ? "view" : "none", "none"},
        {"getWindow", core->getWindow() ? "window" : "none", "none"},
        {"allowsNonLinearFontScaling", yes(core->allowsNonLinearFontScaling()), "false"},
        {"createWebView (no web engine on this host)", core->createWebView(nullptr) ? "made" : "none", "none"},
        {"confirmsFocusChange", yes(core->confirmsFocusChange()), "true"},
        {"setIdleMode 1 then 0", yes(keptAwake) + " " + yes(application.isIdleTimerDisabled()), "true false"},
        {"notifyOutOfMemoryQuit (requestPlatformQuit)", number(core->m_platformQuits - quitsBefore), "1"},
        {"contentText", contentText, "a=1"},
        {"clearContentText", text(core->contentText()), "<null>"},
        {"limitsCodepageSearchInContentText", yes(core->limitsCodepageSearchInContentText()), "false"},
        {"queryPlatformContentFlag", number(core->queryPlatformContentFlag()), "0"},
        {"getTouchscreenSupport (supportedInputModes)", number(core->supportedInputModes()), "3"},
        {"getInputMode", number(core->getInputMode()), "2"},
        {"setInputMode 4", yes(core->setInputMode(4)), "false"},
        {"supportedGestures", gestures ? number(gestures->size()) + " " + gestures->front() : "none",
         "5 gestureZoom"},
        {"getMaxTouchPoints (maxTouchPoints)", number(core->maxTouchPoints()), "5"},
        {"usesFrameThread (useMediaThread)", core->useMediaThread() ? "media thread" : "frame timer",
         CTPlayer::defaultFramePacing() == CTPlayer::FramePacing::MediaThread ? "media thread" : "frame timer"},
        {"queryPlatformTimingFlag", yes(core->queryPlatformTimingFlag()), "false"},
        {"platformPlayer", core->platformPlayer() == core ? "itself" : "other", "itself"},
        {"startFrameTimer without a delegate", yes(core->startFrameTimer(33, 0)), "true"},
        {"queryPlatformTimerFlag", yes(core->queryPlatformTimerFlag()), "true"},
        {"initDefaultPathText (setDefaultBaseURL)", text(core->m_baseURL), "."},
        {"queryPlatformNavigationFlag", number(core->queryPlatformNavigationFlag()), "0"},
        {"queryPlatformViewFlag", number(core->queryPlatformViewFlag()), "0"},
        {"queryPlatformCommandFlag", number(core->queryPlatformCommandFlag()), "1"},
        {"deliverHostCommand", number(core->deliverHostCommand("QXCommand:trapAllKeys", nullptr, false)), "1"},
        {"queryPlatformCursorFlag", number(core->queryPlatformCursorFlag()), "0"},
        {"defersURLRequestsWhileActionsRun", yes(core->defersURLRequestsWhileActionsRun()), "false"},
        {"getPhysicalKeyboardType (viewClientQuery)", yes(core->viewClientQuery(0, 0)), "false"},
        {"hasVirtualKeyboard (viewClientRequest)", yes(core->viewClientRequest(0, 0)), "true"},
        {"supportsMouseCursor (platformAnswerA)", number(core->platformAnswerA()), "0"},
        {"getTouchscreenType (platformAnswerB)", number(core->platformAnswerB()), "1"},
        {"queryPlatformTextInputFlag", number(core->queryPlatformTextInputFlag()), "0"},
        {"setContentSize", number(player->contentWidth()) + "x" + number(player->contentHeight()), "640x960"},
        {"limitsCodepageSearchInQuery", yes(core->limitsCodepageSearchInQuery()), "false"},
        {"hostPageURL", number(pageKind) + " " + text(page), "1 <null>"},
        {"urlResolutionPrimary", number(first) + " " + number(second), "1 0"},
        {"allowsThirdPartySharedObjects (platformAnswerC)", number(core->platformAnswerC()), "0"},
        {"getLocalizedString", text(core->getLocalizedString(101)), "IDS_CONSOLE_USER_ACTION_REQUIRED"},
        {"runsFileDialogsOnThread", yes(core->runsFileDialogsOnThread()), "false"},
        {"showSecurityDialog", dialog(false), "2 -1"},
        {"showDefaultSecurityDialog", dialog(true), "2 -1"},
        {"prepareOpenFileDialog", number(core->prepareOpenFileDialog(2, true, 0, 0, nullptr, 0)), "0"},
        {"queryPlatformFileDialogFlag", number(core->queryPlatformFileDialogFlag()), "1"},
        {"runOpenFileDialog", yes(core->runOpenFileDialog()), "true"},
        {"getOpenFileDialogResult", number(openResult), number(0x16)},
        {"prepareSaveFileDialog", number(core->prepareSaveFileDialog(0, 0, nullptr, 0)), "0"},
        {"runSaveFileDialog", yes(core->runSaveFileDialog()), "false"},
        {"getSaveFileDialogResult", core->getSaveFileDialogResult() ? "file" : "none", "none"},
        {"isValidBitmapSize 2880", yes(core->isValidBitmapSize(2880, 2880)), "true"},
        {"maxBitmapWidth", number(core->maxBitmapWidth()), core->currentVersion() < 10 ? "2880" : "8192"},
        {"maxBitmapHeight", number(core->maxBitmapHeight()), core->currentVersion() < 10 ? "2880" : "8192"},
        {"isKindSupported 19", yes(core->isKindSupported(19)), "true"},
        {"isFullScreenExitKey Escape", yes(core->isFullScreenExitKey(escape)), "true"},
        {"isFullScreenExitKey Tab", yes(core->isFullScreenExitKey(tab)), "false"},
        {"queryPlatformKeyFlag", number(core->queryPlatformKeyFlag()), "1"},
        {"createPlatformSoundDecompressor", core->createPlatformSoundDecompressor() ? "made" : "none", "none"},
        {"queryPlatformDecoderFlag", number(core->queryPlatformDecoderFlag()), "0"},
        {"isKeyDown", yes(core->isKeyDown(17)), "false"},
        {"handleHostCommand exec", number(core->handleHostCommand("QXCommand:exec", nullptr, false)), "0"},
        {"handleHostCommand fullscreen", number(core->handleHostCommand("QXCommand:fullscreen", "true", false)), "1"},
        {"capabilitiesPlatformPart", core->capabilitiesPlatformPart(8).substr(0, 19), "&M=Quillanova%20iOS"},
    };
    // Compared only after all hooks have run. A mismatch does not end the loop, so one run reports
    // each row that differs.
    for (const Row& row : rows)
        EXPECT_EQ(row.answer, row.expected) << row.hook;

    // The list exists already from the supportedGestures() call above, so this must not add the
    // five names again.
    core->ensureSupportedGestures();
    ASSERT_NE(player->m_supportedGestures, nullptr);
    EXPECT_EQ(player->m_supportedGestures->size(), 5u);
}

}  // namespace
