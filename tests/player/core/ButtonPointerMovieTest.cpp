// Buttons driven by the pointer through the core player: a built classic
// movie places a DefineButton2 whose up, over and down states are squares of
// different colours, and whose condition actions each start with an action
// code of their own. Pointer events handed to the player's mouse input move
// the button through its states: each tick's screen step shows the state's
// colour, and the frame's action step finds exactly the condition actions
// of the transitions the pointer made, once each. A touch other than the
// primary one drives the button as the secondary pointer.
#include "tests/player/core/CoreTest.h"

#include "player/display/actions/ActionList.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace button_pointer_movie_test {

constexpr int32_t kStageSide = 100;
constexpr uint16_t kUpSquare = 1;
constexpr uint16_t kOverSquare = 2;
constexpr uint16_t kDownSquare = 3;
constexpr uint16_t kButtonId = 10;
// The button's square: 40 pixels at (20, 20).
constexpr int32_t kButtonAt = 20;
constexpr int32_t kButtonSide = 40;
constexpr int32_t kInside = 40;
constexpr int32_t kOutside = 90;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFD02020u;
constexpr uint32_t kGreen = 0xFF20B030u;
constexpr uint32_t kBlue = 0xFF2040D0u;

// The first action code of each condition's block names the transition it
// is bound to (these blocks are queued, never run, on this platform).
constexpr uint8_t kRollOverCode = 0x08;
constexpr uint8_t kRollOutCode = 0x09;
constexpr uint8_t kPressCode = 0x06;
constexpr uint8_t kReleaseCode = 0x07;
constexpr uint8_t kDragOutCode = 0x04;
constexpr uint8_t kDragOverCode = 0x05;
constexpr uint8_t kReleaseOutsideCode = 0x0A;

swftest::ButtonRecord record(uint8_t states, uint16_t id, uint16_t depth)
{
    swftest::ButtonRecord r;
    r.states = states;
    r.characterId = id;
    r.depth = depth;
    return r;
}

swftest::ButtonCondAction condition(uint16_t conditions, uint8_t code)
{
    swftest::ButtonCondAction c;
    c.conditions = conditions;
    c.actions = {code, 0x00};
    return c;
}

// A classic movie of the version on a white 100 x 100 pixel stage: the
// button at depth 1, moved to (20, 20) pixels.
std::vector<uint8_t> buttonMovie(uint8_t version)
{
    swftest::SwfMovieBuilder b;
    b.version(version).frameRect({0, kStageSide * 20, 0, kStageSide * 20, {}}).frameRate(12 << 8);
    b.add(swftest::setBackgroundColor({0xFF, 0xFF, 0xFF}));
    b.add(swftest::squareShape(kUpSquare, kButtonSide, swftest::FillStyle::solid({0xD0, 0x20, 0x20, 0xFF})));
    b.add(swftest::squareShape(kOverSquare, kButtonSide, swftest::FillStyle::solid({0x20, 0xB0, 0x30, 0xFF})));
    b.add(swftest::squareShape(kDownSquare, kButtonSide, swftest::FillStyle::solid({0x20, 0x40, 0xD0, 0xFF})));
    swftest::DefineButton2 button;
    button.id = kButtonId;
    button.records = {
        record(swftest::kButtonUp | swftest::kButtonHitTest, kUpSquare, 1),
        record(swftest::kButtonOver, kOverSquare, 2),
        record(swftest::kButtonDown, kDownSquare, 3),
    };
    button.conditions = {
        condition(swftest::kCondIdleToOverUp, kRollOverCode),
        condition(swftest::kCondOverUpToIdle, kRollOutCode),
        condition(swftest::kCondOverUpToOverDown, kPressCode),
        condition(swftest::kCondOverDownToOverUp, kReleaseCode),
        condition(swftest::kCondOverDownToOutDown, kDragOutCode),
        condition(swftest::kCondOutDownToOverDown, kDragOverCode),
        condition(swftest::kCondOutDownToIdle, kReleaseOutsideCode),
    };
    b.add(swftest::defineButton2(button));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kButtonId;
    place.matrix = swftest::Matrix::translation(kButtonAt * 20, kButtonAt * 20);
    place.name = "b";
    b.add(swftest::placeObject2(place));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

class ButtonPointerMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(canvas.attach(player.get(), globals, kStageSide, kStageSide));
        // The frame's action step: the first code of every block queued on
        // the frame list, then the player's own step (which empties it).
        player->onActions = [this] {
            ActionList* frame = player->actionList(DisplayPlayer::kFrameActionList);
            for (ActionListEntry* e = frame ? frame->head.value() : nullptr; e; e = e->next)
                queued.push_back(e->actions ? e->actions[0] : -1);
            player->CorePlayer::doActions(0);
        };
        list = player->mainDisplayList();
    }
    // Loads the movie of the version (8 keeps one tracking record; from 9
    // on the secondary pointer has its own).
    void load(uint8_t version)
    {
        m_file = buttonMovie(version);
        movie = coreplayer_test::loadRootMovie(player.get(), m_file);
        ASSERT_NE(movie, nullptr);
    }
    void TearDown() override
    {
        player->onActions = nullptr;
        canvas.detach();
        CoreTest::TearDown();
    }

    void pointer(int kind, int32_t x, int32_t y)
    {
        player->CoreInputPart::processMouseEvent(list, kind, x, y, kind == CorePlayer::kMouseDown || kind == CorePlayer::kMouseUp,
                                  nullptr);
    }
    // One tick; the colour in the middle of the button's square and the
    // action codes the tick's action step found.
    struct Shown {
        uint32_t colour;
        std::vector<int> actions;
    };
    Shown tick()
    {
        queued.clear();
        coreplayer_test::tickOneFrame(player.get(), clock);
        return {canvas.canvas() ? canvas.canvas()->pixel32(kInside, kInside) : 0, queued};
    }
    uint32_t pixelAt(int32_t x, int32_t y) { return canvas.canvas()->pixel32(x, y); }

    coreplayer_test::MovieCanvas canvas;
    ScriptPlayer* movie = nullptr;
    DisplayList* list = nullptr;
    std::vector<int> queued;

private:
    std::vector<uint8_t> m_file;
};

TEST_F(ButtonPointerMovieTest, PointerMovesPressesAndReleasesShowEachStateAndQueueItsActionsOnce)
{
    struct Step {
        const char* what;
        int kind;  // 0: no pointer event before the tick
        int32_t x, y;
        uint32_t colour;
        std::vector<int> actions;
    };
    const Step steps[] = {
        {"nothing under the pointer yet", 0, 0, 0, kRed, {}},
        {"a move off the button", CorePlayer::kMouseMove, kOutside, kOutside, kRed, {}},
        {"a move onto it", CorePlayer::kMouseMove, kInside, kInside, kGreen, {kRollOverCode}},
        {"a move within it", CorePlayer::kMouseMove, kInside + 5, kInside, kGreen, {}},
        {"a press", CorePlayer::kMouseDown, kInside, kInside, kBlue, {kPressCode}},
        {"a tick while held", 0, 0, 0, kBlue, {}},
        {"the release over it", CorePlayer::kMouseUp, kInside, kInside, kGreen, {kReleaseCode}},
        {"a second press", CorePlayer::kMouseDown, kInside, kInside, kBlue, {kPressCode}},
        {"dragged off while held", CorePlayer::kMouseMove, kOutside, kOutside, kGreen, {kDragOutCode}},
        {"dragged back on", CorePlayer::kMouseMove, kInside, kInside, kBlue, {kDragOverCode}},
        {"dragged off again", CorePlayer::kMouseMove, kOutside, kOutside, kGreen, {kDragOutCode}},
        {"released outside", CorePlayer::kMouseUp, kOutside, kOutside, kRed, {kReleaseOutsideCode}},
        {"back over it", CorePlayer::kMouseMove, kInside, kInside, kGreen, {kRollOverCode}},
        {"the pointer leaves the view", CorePlayer::kMouseLeave, -1, -1, kRed, {kRollOutCode}},
    };
    load(8);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.kind)
            pointer(step.kind, step.x, step.y);
        const Shown shown = tick();
        EXPECT_EQ(hex(shown.colour), hex(step.colour));
        EXPECT_EQ(shown.actions, step.actions);
        // Outside the button the stage stays white.
        EXPECT_EQ(hex(pixelAt(kOutside, kOutside)), hex(kWhite));
        EXPECT_EQ(hex(pixelAt(kButtonAt + 2, kButtonAt + 2)), hex(step.colour)) << "the whole square";
    }
}

TEST_F(ButtonPointerMovieTest, ASecondaryTouchDrivesTheButtonAsItsOwnPointer)
{
    auto touch = [&](uint8_t phase, int32_t x, int32_t y) {
        tolvane::TouchEventData t;
        t.x = static_cast<float>(x);
        t.y = static_cast<float>(y);
        t.id = 7;
        t.stage = phase;
        t.primaryPoint = false;
        player->processTouchEvent(list, t, nullptr);
    };
    load(9);
    // A tap: the touch comes on and presses, then lifts and goes.
    touch(CorePlayer::kTouchBegin, kInside, kInside);
    Shown shown = tick();
    EXPECT_EQ(hex(shown.colour), hex(kBlue));
    EXPECT_EQ(shown.actions, (std::vector<int>{kRollOverCode, kPressCode}));
    touch(CorePlayer::kTouchEnd, kInside, kInside);
    shown = tick();
    EXPECT_EQ(hex(shown.colour), hex(kRed));
    EXPECT_EQ(shown.actions, (std::vector<int>{kReleaseCode, kRollOutCode}));

    // While the mouse holds the button down, a tap of the secondary pointer
    // on it changes nothing.
    pointer(CorePlayer::kMouseMove, kInside, kInside);
    pointer(CorePlayer::kMouseDown, kInside, kInside);
    shown = tick();
    EXPECT_EQ(hex(shown.colour), hex(kBlue));
    EXPECT_EQ(shown.actions, (std::vector<int>{kRollOverCode, kPressCode}));
    touch(CorePlayer::kTouchBegin, kInside, kInside);
    touch(CorePlayer::kTouchEnd, kInside, kInside);
    shown = tick();
    EXPECT_EQ(hex(shown.colour), hex(kBlue));
    EXPECT_TRUE(shown.actions.empty());
    pointer(CorePlayer::kMouseUp, kInside, kInside);
    shown = tick();
    EXPECT_EQ(hex(shown.colour), hex(kGreen));
    EXPECT_EQ(shown.actions, (std::vector<int>{kReleaseCode}));
}

}  // namespace button_pointer_movie_test
