// The platform player's hooks and operations: input modes, the navigation
// opener, the mouse bounds rule, the gesture list, device fonts, localized
// strings, the stack limit, content texts and bounds, and the fixed answers.
#include "shell/ios/CTPlayer.h"

#include "host/ui/Application.h"
#include "host/ui/UrlOpener.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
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

class MouseRecordingPlayer : public CTPlayer {
public:
    using CTPlayer::CTPlayer;
    using CTPlayer::processMouseEvent;
    void processMouseEvent(int kind, int32_t x, int32_t y) override { events.emplace_back(kind, x, y); }
    std::vector<std::tuple<int, int32_t, int32_t>> events;
    // Touches and gestures reach the stage's root as delivered events.
    bool nodeReceivesEvents(SObject*) override { return true; }
    bool deliverInputEvent(const InputEvent& event) override
    {
        delivered.push_back(event.type ? event.type : "");
        return false;
    }
    std::vector<std::string> delivered;
};

class MouseRecordingGlobals : public CTShellGlobals {
public:
    CorePlayer* newPlayer(Krgc::GC* gc) override { return new MouseRecordingPlayer(this, gc); }
};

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
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        globals = std::make_unique<MouseRecordingGlobals>();
        player = static_cast<MouseRecordingPlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        globals->destroyPlayer(player);
        globals.reset();
        CTAppDescriptor::resetShared();
        CollectorTest::TearDown();
    }

    std::unique_ptr<MouseRecordingGlobals> globals;
    MouseRecordingPlayer* player = nullptr;
};

TEST_F(PlatformPlayerTest, ConstructionSetsTheDeviceDefaults)
{
    EXPECT_EQ(player->getInputMode(), CTPlayer::kInputGesture);
    EXPECT_EQ(player->m_quality, 1);
    EXPECT_EQ(player->renderingEngineType(), 1);
    EXPECT_EQ(player->glContext(), nullptr);
    EXPECT_NE(player->urlOpener(), nullptr);
    EXPECT_EQ(player->maxTouchPoints(), 5);
    EXPECT_EQ(player->createWebView(), nullptr);
}

TEST_F(PlatformPlayerTest, InputModesFollowTheTouchscreenSupport)
{
    const std::pair<uint8_t, bool> cases[] = {{1, true}, {2, true}, {0, true}, {4, false}, {8, false}};
    for (const auto& [mode, accepted] : cases) {
        ASSERT_TRUE(player->setInputMode(2));
        EXPECT_EQ(player->setInputMode(mode), accepted) << int(mode);
        EXPECT_EQ(player->getInputMode(), accepted ? mode : 2) << int(mode);
    }
    EXPECT_EQ(globals->inputModeWord(), 3u);
}

TEST_F(PlatformPlayerTest, NavigationReachesTheInstalledOpener)
{
    RecordingOpener opener;
    player->setUrlOpener(&opener);
    coreplayer::RecordedNavigation blanks;
    blanks.url = "  http://example.org/page";
    blanks.data = "x=1";
    EXPECT_TRUE(player->openNavigation(blanks));
    coreplayer::RecordedNavigation ending;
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
    EXPECT_FALSE(player->handleTouchEvent(touch));
    EXPECT_TRUE(player->delivered.empty());
    player->handleGestureEvent("gestureZoom", gesture);
    ASSERT_FALSE(player->delivered.empty());
    EXPECT_EQ(player->delivered.back(), "gestureZoom");

    player->delivered.clear();
    ASSERT_TRUE(player->setInputMode(CTPlayer::kInputTouch));
    EXPECT_FALSE(player->handleGestureEvent("gestureZoom", gesture));
    EXPECT_TRUE(player->delivered.empty());
    player->handleTouchEvent(touch);
    EXPECT_NE(std::find(player->delivered.begin(), player->delivered.end(), "touchBegin"), player->delivered.end());
}

TEST_F(PlatformPlayerTest, GestureListIsBuiltOnce)
{
    auto first = player->supportedGestures();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, (std::vector<std::string>{"gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap",
                                                "gestureSwipe"}));
    player->m_supportedGestures->push_back("marker");
    player->ensureSupportedGestures();
    EXPECT_EQ(player->m_supportedGestures->size(), 6u);
}

TEST_F(PlatformPlayerTest, AFifthFontEvictsTheLeastRecentlyFound)
{
    std::vector<std::shared_ptr<void>> fonts;
    for (int i = 0; i < 5; ++i)
        fonts.push_back(std::make_shared<int>(i));
    for (int i = 0; i < 4; ++i)
        player->addFont(fonts[i], "Family" + std::to_string(i), 12, 0);
    // Found again: families 0 and 1 are now the most recent.
    EXPECT_EQ(player->findFont("Family0", 12, 0), fonts[0]);
    EXPECT_EQ(player->findFont("Family1", 12, 0), fonts[1]);
    EXPECT_EQ(player->findFont("Family1", 13, 0), nullptr);
    EXPECT_EQ(player->findFont("family1", 12, 0), nullptr);
    player->addFont(fonts[4], "Family4", 12, 0);
    EXPECT_EQ(player->fontCacheCount(), 4);
    EXPECT_EQ(player->findFont("Family2", 12, 0), nullptr);
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(player->findFont("Family" + std::to_string(i), 12, 0), fonts[i]) << i;

    EXPECT_EQ(player->getFontValue(fonts[3].get(), 12, 0), 0);
    player->setFontValue(77, fonts[3].get(), 12, 0);
    player->setFontValue(5, fonts[3].get(), 14, 0);
    EXPECT_EQ(player->getFontValue(fonts[3].get(), 12, 0), 77);
    EXPECT_EQ(player->getFontValue(fonts[3].get(), 14, 0), 0);
}

TEST_F(PlatformPlayerTest, AddedHooksAndFixedAnswers)
{
    EXPECT_STREQ(player->getLocalizedString(5), "IDS_CONSOLE_QXCOMMAND_HALTED");
    EXPECT_STREQ(player->getLocalizedString(79), "IDS_<?>");

    int local = 0;
    const auto here = reinterpret_cast<uintptr_t>(&local);
    const uintptr_t limit = player->getStackLimit();
    EXPECT_LT(limit, here);
    EXPECT_GT(limit + CTPlayer::kStackAllowance + 4096, here);
    EXPECT_LT(here - limit, CTPlayer::kStackAllowance + 4096);

    player->setContentSize(320, 480);
    const CTPlayer::ContentBounds bounds = player->getContentBounds();
    EXPECT_EQ(bounds.xmin, 0);
    EXPECT_EQ(bounds.xmax, 320);
    EXPECT_EQ(bounds.ymin, 0);
    EXPECT_EQ(bounds.ymax, 480);
    EXPECT_EQ(player->getContentRect().ymax, 480);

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
    player->setIdleMode(2);
    EXPECT_FALSE(application.isIdleTimerDisabled());
}

}  // namespace

namespace {

// Each hook the platform player answers, reached through the core player's
// own table (a base pointer), against the core's answer for a player
// without a platform.
TEST_F(PlatformPlayerTest, HookRowsReachTheOverrides)
{
    CorePlayer* core = player;
    struct Row {
        const char* hook;
        std::string answer;
        std::string expected;
    };
    const auto text = [](const char* value) { return std::string(value ? value : "<null>"); };
    const Row rows[] = {
        {"createWebView", core->createWebView() ? "made" : "none", "none"},
        {"supportedInputModes", std::to_string(core->supportedInputModes()), "3"},
        {"maxTouchPoints", std::to_string(core->maxTouchPoints()), "5"},
        {"getLocalizedString", text(core->getLocalizedString(101)), "IDS_CONSOLE_USER_ACTION_REQUIRED"},
        {"isKeyDown", core->isKeyDown(17) ? "down" : "up", "up"},
        {"handleHostCommand exec", std::to_string(core->handleHostCommand("QXCommand:exec", nullptr, false)), "0"},
        {"handleHostCommand fullscreen",
         std::to_string(core->handleHostCommand("QXCommand:fullscreen", "true", false)), "1"},
        {"capabilitiesPlatformPart", core->capabilitiesPlatformPart(8).substr(0, 19), "&M=Quillanova%20iOS"},
        {"useMediaThread", core->useMediaThread() ? "media thread" : "frame timer",
         CTPlayer::defaultFramePacing() == CTPlayer::FramePacing::MediaThread ? "media thread" : "frame timer"},
        {"setInputMode 4", core->setInputMode(4) ? "accepted" : "refused", "refused"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.answer, row.expected) << row.hook;

    core->ensureSupportedGestures();
    ASSERT_NE(player->m_supportedGestures, nullptr);
    EXPECT_EQ(player->m_supportedGestures->size(), 5u);
}

}  // namespace
