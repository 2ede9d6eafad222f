// Where the core player asks its platform hooks: the per-frame hook between
// the enter-frame broadcast and the interval timers, the full-screen exit
// key of the key handling, and the platform's properties of the classic
// capabilities object after the player's own.
#include "tests/player/core/CoreTest.h"

#include "player/core/globals/CapabilitiesRecord.h"
#include "player/foundation/platform/ZinthKey.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform_hook_callers_test {

// Records the frame steps around the per-frame hook, leaves full screen on
// the key it is told, and adds one platform property to the capabilities.
class HookPlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    // The step is noted before the base call, so it marks the start of the broadcast, ahead of
    // whatever the base call runs.
    void broadcastEnterFrame() override
    {
        steps.push_back("enterFrame");
        HeadlessCorePlayer::broadcastEnterFrame();
    }
    void idleHook() override { steps.push_back("hook"); }
    // Both kinds of call reach the base player, but those made between frames leave no step.
    // Recording them would break the test's count of three steps per tick.
    void runTimers(bool betweenFrames) override
    {
        if (!betweenFrames)
            steps.push_back("timers");
        HeadlessCorePlayer::runTimers(betweenFrames);
    }
    // Both parts must match: an ordinary key carrying the same value as exitKey does not leave
    // full screen.
    bool isFullScreenExitKey(const ZinthKey& key) override { return key.isSpecial && key.keyValue == exitKey; }
    void fillCapabilities(ScriptObject* capabilities, int version) override
    {
        versions.push_back(version);
        capabilities->setStringByCString("platform", "test");
    }

    std::vector<std::string> steps;
    // Starts as the base player's key; a test sets another one to show that the override is what
    // gets asked.
    int32_t exitKey = kKeyEscape;
    std::vector<int> versions;
};

class PlatformHookCallersTest : public CoreTest {
protected:
    // The fixture's first player is destroyed before its replacement is built on the same globals
    // and collector. The player pointer owns the new object; hooks only views it and is valid as
    // long as that player lives.
    void SetUp() override
    {
        CoreTest::SetUp();
        player.reset();
        hooks = new HookPlayer(&globals, gc);
        player.reset(hooks);
        ASSERT_TRUE(player->enteredRuntime());
    }

    HookPlayer* hooks = nullptr;
};

ZinthKey specialKey(int32_t value)
{
    return ZinthKey(value, true, false, false, false, false, false, false, true, 0);
}

TEST_F(PlatformHookCallersTest, ThePerFrameHookRunsBetweenTheBroadcastAndTheTimers)
{
    swftest::SwfMovieBuilder b;
    // The frame rate is 8.8 fixed point, so 30 << 8 = 7680 means 30 frames a second.
    b.version(9).frameRate(30 << 8);
    for (int frame = 0; frame < 3; ++frame)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    ASSERT_NE(coreplayer_test::loadRootMovie(player.get(), b.bytes()), nullptr);
    // Drops the steps recorded while the movie loaded, so that index 0 is the first tick's
    // broadcast.
    hooks->steps.clear();
    constexpr int kTicks = 4;
    for (int tick = 0; tick < kTicks; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    // Four ticks give exactly 12 steps. The assertion also keeps i + 1 and i + 2 inside the vector
    // below.
    ASSERT_EQ(hooks->steps.size(), 3u * kTicks);
    for (size_t i = 0; i < hooks->steps.size(); i += 3) {
        EXPECT_EQ(hooks->steps[i], "enterFrame") << i;
        EXPECT_EQ(hooks->steps[i + 1], "hook") << i;
        EXPECT_EQ(hooks->steps[i + 2], "timers") << i;
    }
}

TEST_F(PlatformHookCallersTest, TheKeyHandlingAsksThePlatformWhichKeyLeavesFullScreen)
{
    coreplayer_test::SizedStageView view;
    player->setStageViewClient(&view);
    hooks->exitKey = kKeyTab;
    view.fullScreen = true;
    int handled = 0;
    player->handleKey(specialKey(kKeyEscape), false, &handled);
    EXPECT_TRUE(view.fullScreen) << "Escape is not this platform's exit key";
    EXPECT_TRUE(player->handleKey(specialKey(kKeyTab), false, &handled));
    EXPECT_FALSE(view.fullScreen);
    // The view is a local of this test while the player lives until the fixture is torn down, so
    // it is detached here.
    player->setStageViewClient(nullptr);

    // The base player's key is Escape, special keys only.
    coreplayer_test::HeadlessCorePlayer& base = *player;
    // The qualified name bypasses the override, which would answer for Tab at this point.
    EXPECT_TRUE(base.HeadlessCorePlayer::isFullScreenExitKey(specialKey(kKeyEscape)));
    EXPECT_FALSE(base.HeadlessCorePlayer::isFullScreenExitKey(specialKey(kKeyTab)));
    EXPECT_FALSE(base.HeadlessCorePlayer::isFullScreenExitKey(
        ZinthKey(kKeyEscape, false, false, false, false, false, false, false, true, 0)));
}

TEST_F(PlatformHookCallersTest, ThePlatformFillsTheCapabilitiesAfterThePlayer)
{
    ScriptPlayer* root = rootWithPeriod(1000.0 / 30);
    root->m_version = 8;
    CapabilitiesRecord record;
    record.version = "LNX 11,0,0,1";
    record.playerType = "StandAlone";
    record.maxLevelIDC = "5.1";
    ScriptObject* object = newHeldObject();
    player->fillCapabilitiesObject(record, object);
    EXPECT_EQ(hooks->versions, std::vector<int>{8});
    std::vector<std::string> names;
    for (uint32_t i = 0; i < object->recordCount(); ++i) {
        // Slots that are not live are skipped, so positions in names count live properties in
        // table order.
        if (object->records()[i].isLive()) {
            char* name = player->atomToNewCString(object->records()[i].getName());
            names.push_back(name ? name : "");
            Krgc::systemFree(name);
        }
    }
    // The player's own 22 properties take indexes 0 to 21 and the hook's single one follows at 22.
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "serverString");
    EXPECT_EQ(names[21], "screenDPI");
    EXPECT_EQ(names.back(), "platform");
}

}  // namespace platform_hook_callers_test
