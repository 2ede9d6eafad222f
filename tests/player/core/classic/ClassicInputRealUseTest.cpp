// Classic content in use on the headless core player with the manual clock:
// a SWF 6 movie at 12 frames a second places a clip whose clip actions
// answer enterFrame, mouseDown and the key press of Enter. For three
// seconds of frames each frame queues the enterFrame block once, a pointer
// press through the view queues the mouseDown block, Enter through the
// view's key path queues the key-press block, and an interval made through
// "ASnative"(250, 0) calls a native test function with its two extra
// arguments at each pass until it is cleared. No classic interpreter runs:
// the queued blocks are read from the player's action list when the player
// runs its actions. Also the broadcast of the input clip events with the
// input restriction of the settings manager.
#include "tests/player/core/classic/ClassicStageMovie.h"

#include "player/core/globals/SettingsManager.h"
#include "player/core/tick/IntervalMgr.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/display/actions/ActionList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/swf/ClipActions.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace classic_input_real_use_test {

constexpr uint16_t kClipSprite = 1;
constexpr uint16_t kSquare = 2;
constexpr int32_t kIntervalClass = 250;
// The first byte of each block's code tells the blocks apart.
constexpr uint8_t kEnterFrameCode = 0x21;
constexpr uint8_t kMouseDownCode = 0x22;
constexpr uint8_t kKeyPressCode = 0x23;
constexpr uint8_t kMouseUpCode = 0x24;
constexpr uint8_t kUnloadCode = 0x25;
constexpr int kFramesPerSecond = 12;

// The movie: one frame placing the clip "clip" (a sprite showing a square
// of 40 pixels at the stage's corner) with its clip actions (an unload
// block among them).
std::vector<uint8_t> inputMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(6).frameRate(kFramesPerSecond << 8);
    b.frameRect({0, 400 * 20, 0, 300 * 20, {}});
    swftest::FillStyle fill;
    fill.color = {0x80, 0x20, 0x20, 0xFF};
    b.add(swftest::squareShape(kSquare, 40, fill));
    swftest::DefineSprite sprite;
    sprite.id = kClipSprite;
    swftest::PlaceObject2 square;
    square.depth = 1;
    square.characterId = kSquare;
    sprite.tags.push_back(swftest::placeObject2(square));
    sprite.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(sprite));
    const std::vector<swftest::ClipActionRecord> records = {
        {clipevent::kEnterFrame, std::nullopt, {kEnterFrameCode, 0}},
        {clipevent::kMouseDown, std::nullopt, {kMouseDownCode, 0}},
        {clipevent::kKeyPress, uint8_t{13}, {kKeyPressCode, 0}},
        {clipevent::kMouseUp, std::nullopt, {kMouseUpCode, 0}},
        {clipevent::kUnload, std::nullopt, {kUnloadCode, 0}},
    };
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kClipSprite;
    place.name = "clip";
    place.clipActions = swftest::clipActions(records, 6);
    b.add(swftest::placeObject2(place));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ClassicInputRealUseTest : public ClassicStageMovieTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicStageMovieTest::SetUp());
        SObject* node = movie->rootNode()->firstChild.value();
        ASSERT_NE(node, nullptr);
        clip = node->thread.value();
        ASSERT_NE(clip, nullptr);
        ScriptObject* object = player->ensureTimelineScriptObject(clip);
        ASSERT_NE(object, nullptr);
        object->setSecurityContext(own);
        // Each time the player runs its actions, the frame list's blocks are
        // read and the list emptied as the run would.
        player->onActions = [this] { takeQueued(); };
    }
    void TearDown() override
    {
        player->onActions = nullptr;
        ClassicStageMovieTest::TearDown();
    }
    int version() const override { return 6; }
    std::vector<uint8_t> movieBytes() const override { return inputMovie(); }

    void takeQueued()
    {
        ActionList* actions = player->actionList(DisplayPlayer::kFrameActionList);
        if (!actions)
            return;
        for (ActionListEntry* e = actions->head.value(); e; e = e->next) {
            if (e->target.value() == clip && e->kind == ActionListEntry::kActionBlock && e->actions)
                queued.push_back(e->actions[0]);
        }
        actions->clear();
    }
    // The blocks taken since the last call, as their marker bytes.
    std::vector<int> drain()
    {
        std::vector<int> out;
        out.swap(queued);
        return out;
    }
    static ZinthKey enterKey() { return ZinthKey(kKeyEnter, true, false, false, false, false, false, false, true, 0); }
    static ZinthKey letterKey() { return ZinthKey('q', false, false, false, false, false, false, false, true, 0); }
    // One key through the view's key path: down, built-in handling, up.
    void press(const ZinthKey& key)
    {
        bool prevented = false;
        player->handleKeyDown(key, &prevented);
        int handled = 0;
        player->handleKey(key, false, &handled);
        player->handleKeyUp(key);
    }
    void frame() { coreplayer_test::tickOneFrame(player.get(), clock); }
    // The frames the load left due are played.
    void settle()
    {
        frame();
        frame();
        drain();
    }
    // The blocks one step queued besides the enterFrame blocks; each frame
    // the step played (the clock runs ahead of the frame rate by the
    // rounding of its milliseconds, so the tick after an input event may
    // play one) queued exactly one of those.
    std::vector<int> queuedBy(const std::function<void()>& step)
    {
        const int before = player->count("enterFrame");
        step();
        played = player->count("enterFrame") - before;
        std::vector<int> others;
        int enterBlocks = 0;
        for (const int marker : drain()) {
            if (marker == kEnterFrameCode)
                ++enterBlocks;
            else
                others.push_back(marker);
        }
        EXPECT_EQ(enterBlocks, played) << "one enterFrame block a frame";
        return others;
    }

    ScriptThread* clip = nullptr;
    std::vector<int> queued;
    int played = 0;
};

TEST_F(ClassicInputRealUseTest, ThreeSecondsOfFramesPointerKeysAndAnInterval)
{
    std::vector<std::string> calls;
    ScriptObject* callback = function([&](NativeCallInfo& c) {
        std::string line;
        for (uint32_t k = 0; k < c.argc; ++k)
            line += (k ? "," : "") + text(c.argv[k]);
        calls.push_back(line);
        return ScriptAtom::undefined();
    });
    settle();
    const ScriptAtom id = call(asNative(kIntervalClass, 0), nullptr,
                               {ScriptAtom::object(callback), i(25), str("a"), str("b")});
    ASSERT_TRUE(id.isNumberType());
    const int frames = 3 * kFramesPerSecond;
    const int clearAt = 2 * kFramesPerSecond;
    const auto pointerAt = [&](int32_t x, int32_t y) {
        return [this, x, y] {
            EXPECT_EQ(queuedBy([&] { player->mouseDown(list->asView(), x, y, 0); }), std::vector<int>{kMouseDownCode});
            EXPECT_EQ(queuedBy([&] { player->mouseUp(list->asView(), x, y, 0); }), std::vector<int>{kMouseUpCode});
        };
    };
    for (int n = 0; n < frames; ++n) {
        SCOPED_TRACE(n);
        const size_t before = calls.size();
        EXPECT_TRUE(queuedBy([&] { frame(); }).empty());
        EXPECT_EQ(played, 1) << "each step of the clock plays a frame";
        // A 25 ms interval at 83 ms a frame: one firing at each frame's
        // pass (no catch-up), none in the pass of its registration, none
        // once cleared.
        const size_t expected = n == 0 || n > clearAt ? 0 : 1;
        EXPECT_EQ(calls.size() - before, expected);
        if (n == clearAt)
            call(asNative(kIntervalClass, 1), nullptr, {id});
        const size_t beforeInput = calls.size();
        switch (n % 6) {
        case 1:
            // A press over the clip and its release: the blocks are queued
            // and run at once.
            pointerAt(10, 10)();
            break;
        case 3:
            // A press away from the clip reaches it all the same.
            pointerAt(300, 250)();
            break;
        case 4:
            EXPECT_EQ(queuedBy([&] { press(enterKey()); }), std::vector<int>{kKeyPressCode})
                << "Enter: the key-press block";
            EXPECT_TRUE(queuedBy([&] { press(letterKey()); }).empty()) << "another key: nothing";
            break;
        default:
            break;
        }
        EXPECT_EQ(calls.size(), beforeInput) << "the input's ticks come before the interval is due again";
    }
    for (const std::string& line : calls)
        EXPECT_EQ(line, "a,b");
    EXPECT_EQ(calls.size(), static_cast<size_t>(clearAt));
    EXPECT_FALSE(player->intervalManager()->hasInterval(id.numberValue()));
}

// Between frames a sub-frame interval fires when due, and the next frame
// pass fires it again when it is due once more.
TEST_F(ClassicInputRealUseTest, ASubFrameIntervalAlsoFiresBetweenFrames)
{
    int firings = 0;
    ScriptObject* callback = function([&](NativeCallInfo&) {
        ++firings;
        return ScriptAtom::undefined();
    });
    settle();
    const ScriptAtom id = call(asNative(kIntervalClass, 0), nullptr, {ScriptAtom::object(callback), i(25)});
    ASSERT_TRUE(id.isNumberType());
    frame();
    EXPECT_EQ(firings, 0) << "not in the pass of its registration";
    frame();
    ASSERT_EQ(firings, 1);
    clock.advanceMilliseconds(30);
    CorePlayer::tick(player.get(), true);
    EXPECT_EQ(firings, 2) << "due 25 ms after its firing: serviced between frames";
    clock.advanceMilliseconds(10);
    CorePlayer::tick(player.get(), true);
    EXPECT_EQ(firings, 2) << "not due yet";
    frame();
    EXPECT_EQ(firings, 3) << "the frame pass";
    call(asNative(kIntervalClass, 1), nullptr, {id});
}

// The view's pointer and key handlers broadcast their clip events to every
// timeline; with the settings manager's input restriction only content of
// a privileged domain hears them.
TEST_F(ClassicInputRealUseTest, TheInputRestrictionHoldsTheBroadcastBack)
{
    settle();
    SettingsManager* settings = player->settingsManager();
    ASSERT_NE(settings, nullptr);
    ScriptObject* object = player->ensureTimelineScriptObject(clip);
    SecurityContext* privileged = player->securityContextTable().contextForUrl("http://two.test/runtime.swf", 6);
    ASSERT_NE(privileged, nullptr);
    privileged->securityDomain(SecurityContext::kDomainStrict)->makeRuntimeSandbox();
    ASSERT_TRUE(player->securityContextDomainFlag(privileged));
    const struct {
        const char* name;
        bool restricted;
        SecurityContext* context;
        bool heard;
    } rows[] = {
        {"no restriction", false, own, true},
        {"restricted, an ordinary domain", true, own, false},
        {"restricted, no context", true, nullptr, false},
        {"restricted, a privileged domain", true, privileged, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        settings->setInputRestricted(row.restricted);
        object->setSecurityContext(row.context);
        const int viewRedraws = player->viewRedraws;
        for (const uint32_t event : {clipevent::kMouseDown, clipevent::kMouseUp}) {
            int answer = -1;
            EXPECT_EQ(queuedBy([&] { answer = player->broadcastClipEvent(event, true); }).size(), row.heard ? 1u : 0u);
            EXPECT_EQ(answer, row.heard ? 1 : 0) << event;
        }
        EXPECT_EQ(player->viewRedraws, viewRedraws) << "no redraw without updateAfterEvent";
        // A frame event is never held back.
        EXPECT_EQ(player->broadcastClipEvent(clipevent::kEnterFrame, false), 1);
        EXPECT_TRUE(drain().empty()) << "without the run flag nothing runs";
        takeQueued();
        EXPECT_EQ(drain(), std::vector<int>{kEnterFrameCode});
    }
    settings->setInputRestricted(false);
    object->setSecurityContext(own);
    // A handled event with a redraw requested updates the views once and
    // clears the request.
    player->requestUpdateAfterEvent();
    EXPECT_EQ(player->broadcastClipEvent(clipevent::kMouseDown, true), 1);
    EXPECT_GE(player->viewRedraws, 1);
    EXPECT_FALSE(player->updateAfterEventRequested());
    // An event no record handles runs nothing and keeps the request.
    player->requestUpdateAfterEvent();
    EXPECT_EQ(player->broadcastClipEvent(clipevent::kKeyUp, true), 0);
    EXPECT_TRUE(player->updateAfterEventRequested());
}

// A clip removed with work queued: its unload block stays queued, its other
// blocks are dropped.
TEST_F(ClassicInputRealUseTest, ARemovedClipKeepsOnlyItsUnloadWork)
{
    settle();
    ASSERT_EQ(player->broadcastClipEvent(clipevent::kEnterFrame, false), 1);
    ASSERT_EQ(player->broadcastClipEvent(clipevent::kMouseDown, false), 1);
    SObject* node = clip->rootNode();
    DisplayList::removeObject(player.get(), movie->rootNode(), 1, nullptr);
    EXPECT_NE(node->depth, 1) << "the clip waits for its unload work away from its depth";
    takeQueued();
    EXPECT_EQ(drain(), std::vector<int>{kUnloadCode});
}

}  // namespace classic_input_real_use_test
