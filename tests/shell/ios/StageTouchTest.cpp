// The stage view's touch input: the mouse finger, the touch-point records,
// the hover hold, cancelled fingers and the identifiers; then the gestures
// (zoom, rotate, pan, swipe, two-finger tap) from finger tracks on the
// virtual clock; and a live player taking the mouse stream.
#include "shell/ios/view/CTStageView.h"

#include "api/events/EventDispatcherObject.h"
#include "host/base/Clock.h"
#include "host/base/DeviceProfile.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Application.h"
#include "host/ui/TouchRouter.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/view/CTGestureState.h"
#include "shell/ios/view/CTTouchInfo.h"
#include "host/ui/KeyEvent.h"
#include "player/core/input/CoreFieldInput.h"
#include "player/foundation/platform/ZinthKey.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace stage_touch_test {

// Test times are plain milliseconds, while the clock and the router take nanoseconds, so times go
// through this factor in at().
constexpr host::Nanoseconds kMs = host::kNanosecondsPerMillisecond;

// What the stage view sent, one line per record.
class RecordingSink final : public CTStageViewInputSink {
public:
    // The kinds 0, 1 and 2 are down, up and move; another kind prints "?" instead of reading past
    // the table. The text keeps whole points only, cut toward zero, so that lines compare easily,
    // and the exact floats go to mouseCoordinates. The casts to int are defined only while the
    // value fits an int, which the 2^28 bound checked by the far-point test leaves room for.
    void mouseInput(int kind, float x, float y) override
    {
        static const char* const names[] = {"down", "up", "move"};
        lines.push_back(std::string("mouse ") + (kind >= 0 && kind < 3 ? names[kind] : "?") + " " +
                        std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
        mouseCoordinates.emplace_back(x, y);
    }
    // The line holds only the stage number and the primary mark. The stage numbers seen in these
    // tests are 0 for a finger standing still, 1 for a move, 3 for a begin and 4 for an end.
    // Identifier, place and pressure are read from touches instead.
    void touchInput(const tolvane::TouchEventData& touch) override
    {
        touches.push_back(touch);
        lines.push_back("touch " + std::to_string(touch.stage) + (touch.primaryPoint ? " primary" : ""));
    }
    // The line joins the type and the phase bits: 2 begins a gesture, 1 updates it, 4 ends it, and
    // 8 marks one reported in a single record, such as a swipe or a two-finger tap.
    void gestureInput(const char* type, const tolvane::GestureEventData& gesture) override
    {
        gestures.emplace_back(type, gesture);
        lines.push_back(std::string(type) + " " + std::to_string(gesture.phaseBits));
    }
    // Picks out the lines that start with "gesture", keeping their order, so that a gesture test
    // need not spell out the mouse and touch lines sent between them. rfind with position 0
    // matches at the start of the string only.
    std::vector<std::string> gestureLines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            if (line.rfind("gesture", 0) == 0)
                out.push_back(line);
        }
        return out;
    }
    // Empties all four lists together: the tests index touches and gestures from 0 after a clear,
    // so a list left behind would shift those indexes.
    void clear()
    {
        lines.clear();
        touches.clear();
        gestures.clear();
        mouseCoordinates.clear();
    }

    std::vector<std::string> lines;
    std::vector<tolvane::TouchEventData> touches;
    std::vector<std::pair<std::string, tolvane::GestureEventData>> gestures;
    std::vector<std::pair<float, float>> mouseCoordinates;
};

// Agrees to hold the press of any touch and notes the hover in the sink's own lines, so that one
// list shows where the hover falls among the mouse and touch records. It keeps a reference, so the
// sink must outlive it.
class HoldingDelegate final : public CTStageViewHoverDelegate {
public:
    explicit HoldingDelegate(RecordingSink& sink) : m_sink(sink) {}
    bool touchMayHover(const host::Touch&) override { return true; }
    void touchDidHover(const host::Touch&) override { m_sink.lines.emplace_back("hovered"); }

private:
    RecordingSink& m_sink;
};

// A stage view of 480 × 320 points showing a stage of the same pixels, so
// stage points are view points, in a window; fingers through a router; time
// on the virtual clock.
class StageTouchFixture : public ::testing::Test {
protected:
    // The profile is saved before it is replaced, since TearDown puts it back. Virtual time starts
    // at the same 1,000,000,000 ns that at() adds, so at(0) is the moment the fixture starts.
    void SetUp() override
    {
        savedProfile = host::DeviceProfile::current();
        host::DeviceProfile profile = host::DeviceProfile::builtInPhone();
        profile.screenWidth = 320;
        profile.screenHeight = 480;
        profile.scale = 1;
        profile.statusBarHeight = 0;
        host::DeviceProfile::setCurrent(profile);
        CTUtilities::resetProcessState();
        host::Clock::useVirtualTime(1'000'000'000);
        host::Application::shared()->reset();
        window = std::make_shared<host::Window>(host::Rect{{0, 0}, {480, 320}});
        holder = std::make_shared<host::ViewController>();
        holder->setView(std::make_shared<host::View>(host::Rect{{0, 0}, {480, 320}}));
        stage = CTStageView::initWithFrame(host::Rect{{0, 0}, {480, 320}}, holder.get());
        holder->view()->addSubview(stage);
        window->addSubview(holder->view());
        window->makeKeyAndVisible();
        stage->setContentSize({480, 320});
        // The view is given the address of a fixture member. Members are destroyed in reverse
        // order, so sink would go before stage; TearDown therefore drops the view references
        // itself while the sink still exists.
        stage->setInputSink(&sink);
    }
    void TearDown() override
    {
        // Fingers a test left down are ended first, while the stage view and the sink can still
        // take the records this sends. Real time returns last, after the work that still reads the
        // virtual clock.
        router.cancelAll(host::Clock::now());
        stage.reset();
        holder.reset();
        window.reset();
        host::Application::shared()->reset();
        host::DeviceProfile::setCurrent(savedProfile);
        host::Clock::useRealTime();
    }

    // Turns test milliseconds into clock nanoseconds from the fixture's start: at(50) is
    // 1,050,000,000.
    uint64_t at(int64_t ms) const { return 1'000'000'000 + static_cast<uint64_t>(ms * kMs); }
    // Moves the clock to the time and fires what is due.
    void waitUntil(int64_t ms)
    {
        // The clock moves first, because the loop's turn finds what is due by the time it reads.
        // Moving the clock alone fires no timer, which the two-finger tap test uses on purpose.
        host::Clock::advanceTo(at(ms));
        host::RunLoop::main().runOneTurn(0);
    }

    host::DeviceProfile savedProfile;
    std::shared_ptr<host::Window> window;
    std::shared_ptr<host::ViewController> holder;
    std::shared_ptr<CTStageView> stage;
    RecordingSink sink;
    host::TouchRouter router;
};

using StageTouchTest = StageTouchFixture;

TEST_F(StageTouchTest, AQuickTapPressesBeforeItsBeginAndReleasesBeforeItsEnd)
{
    ASSERT_TRUE(router.down({{0, {10, 12}}}, at(0)));
    ASSERT_TRUE(router.up({{0, {10, 12}}}, at(50)));
    // The order is the point here: the mouse line comes before the touch line both at the press
    // and at the release. Both touch lines are primary because this finger is also the mouse.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"mouse down 10 12", "touch 3 primary", "mouse up 10 12",
                                                    "touch 4 primary"}));
    ASSERT_EQ(sink.touches.size(), 2u);
    for (const tolvane::TouchEventData& t : sink.touches) {
        EXPECT_EQ(t.x, 10.0f);
        EXPECT_EQ(t.y, 12.0f);
        EXPECT_EQ(t.contactX, 1.0f);
        EXPECT_EQ(t.contactY, 1.0f);
        EXPECT_EQ(t.pressure, 1.0f);
    }
    EXPECT_EQ(sink.touches[0].id, sink.touches[1].id);
    // With the last finger up, no record and no mouse finger may remain, or the next sequence
    // would not start with a fresh mouse finger.
    EXPECT_TRUE(stage->touchInfos().empty());
    EXPECT_EQ(stage->mouseTouchInfo(), nullptr);
}

TEST_F(StageTouchTest, OnlyTheFirstFingerOfASequenceIsTheMouse)
{
    // Two fingers in one callback: the first is the mouse, the other only a
    // touch point; when the mouse lifts while the other stays, no finger is
    // the mouse until all have lifted.
    ASSERT_TRUE(router.down({{0, {10, 10}}, {1, {100, 100}}}, at(0)));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"mouse down 10 10", "touch 3 primary", "touch 3"}));
    sink.clear();
    ASSERT_TRUE(router.up({{0, {10, 10}}}, at(10)));
    ASSERT_TRUE(router.down({{2, {50, 50}}}, at(20)));
    ASSERT_TRUE(router.move({{2, {55, 50}}}, at(30)));
    // Finger 0 ends as mouse and as primary touch. Finger 2 then lands while finger 1 is still
    // down, so its begin (3) and its move (1) come without a mouse line and without the primary
    // mark.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"mouse up 10 10", "touch 4 primary", "touch 3", "touch 1"}));
    sink.clear();
    ASSERT_TRUE(router.up({{1, {100, 100}}, {2, {55, 50}}}, at(40)));
    ASSERT_TRUE(router.down({{3, {7, 8}}}, at(50)));
    // Fingers 1 and 2 lift with touch ends only, as neither was the mouse. That empties the
    // sequence, so finger 3 is the mouse again.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"touch 4", "touch 4", "mouse down 7 8", "touch 3 primary"}));
}

TEST_F(StageTouchTest, TheEarlierTimestampOfOneCallbackIsTheMouse)
{
    // Two touches whose timestamps run against their order in the set: the
    // view sorts them, so the earlier one is the mouse.
    ASSERT_TRUE(router.down({{6, {30, 40}}}, at(20)));
    // Finger 7 goes down in a later call but with the earlier time, 10 ms against 20 ms, so the
    // set built below is in the wrong order by time.
    ASSERT_TRUE(router.down({{7, {300, 200}}}, at(10)));
    const host::TouchSet set{router.touchOf(6), router.touchOf(7)};
    ASSERT_GT(set[0]->timestampNanoseconds(), set[1]->timestampNanoseconds());
    // Forget what the router's callbacks made, then hand both over at once.
    stage->touchesCancelled(set, host::Event{});
    ASSERT_TRUE(stage->touchInfos().empty());
    sink.clear();
    // Handing both touches over in one callback is what makes the view choose between them.
    // Through the router they arrived one by one, and finger 6 was first.
    stage->touchesBegan(set, host::Event{});
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], "mouse down 300 200");
    EXPECT_EQ(sink.lines[1].substr(0, 5), "touch");
    EXPECT_NE(sink.lines[1].find("primary"), std::string::npos);
    EXPECT_EQ(sink.lines[2].find("primary"), std::string::npos);
    ASSERT_EQ(stage->touchInfos().size(), 2u);
    // The records are kept in the sorted order too: the first belongs to the earlier touch, which
    // is second in the set.
    EXPECT_EQ(stage->touchInfos()[0]->touch(), set[1]);
    stage->touchesCancelled(set, host::Event{});
    EXPECT_TRUE(stage->touchInfos().empty());
}

TEST_F(StageTouchTest, AHoverDelegateHoldsThePress)
{
    HoldingDelegate delegate(sink);
    // The view is given the address of a local object, so the delegate is taken away again before
    // the test returns.
    stage->setDelegate(&delegate);
    struct Case {
        const char* what;
        int64_t liftAfterMs;
        std::vector<std::string> expected;
    };
    // In both rows the touch record goes out at once and only the mouse press waits. A lift at 700
    // ms sends the held press just before its release. At 800 ms the hold has run out, so the
    // hover takes the place of the press and the release comes with no "mouse down" before it.
    const Case cases[] = {
        {"lifted within 0.75 s: down and up together", 700,
         {"touch 3 primary", "mouse down 20 30", "mouse up 20 30", "touch 4 primary"}},
        {"lifted after 0.75 s: a hover and no press", 800,
         {"touch 3 primary", "hovered", "mouse up 20 30", "touch 4 primary"}},
    };
    int64_t now = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sink.clear();
        ASSERT_TRUE(router.down({{0, {20, 30}}}, at(now)));
        host::Clock::advanceTo(at(now));
        waitUntil(now + k.liftAfterMs);
        ASSERT_TRUE(router.up({{0, {20, 30}}}, at(now + k.liftAfterMs)));
        EXPECT_EQ(sink.lines, k.expected);
        // A quiet second parts the cases. The first lifts at 700, so the second starts at 1700 and
        // lifts at 2500.
        now += k.liftAfterMs + 1000;
        waitUntil(now);
    }
    stage->setDelegate(nullptr);
}

TEST_F(StageTouchTest, ACancelledFingerEndsLikeALift)
{
    ASSERT_TRUE(router.down({{0, {10, 10}}, {1, {60, 60}}}, at(0)));
    // Past the two-finger tap's time, so that the end is only the fingers'.
    waitUntil(600);
    sink.clear();
    router.cancelAll(at(600));
    // A cancel gives the same records as a lift: the mouse release at the finger's last place,
    // then stage 4 for each finger, with the mouse finger first.
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], "mouse up 10 10");
    EXPECT_EQ(sink.lines[1], "touch 4 primary");
    EXPECT_EQ(sink.lines[2], "touch 4");
    EXPECT_TRUE(stage->touchInfos().empty());
}

TEST_F(StageTouchTest, IdentifiersKeepIncreasingAcrossSequences)
{
    // Reading the next identifier does not use it up: the first finger that begins afterwards gets
    // this very value, as the comparison at i = 0 shows.
    const uint32_t first = CTTouchInfo::nextIdentifier();
    for (int sequence = 0; sequence < 3; ++sequence) {
        ASSERT_TRUE(router.down({{0, {1, 1}}, {1, {2, 2}}}, at(sequence * 10)));
        // All fingers lift before the next sequence, so numbering that restarted with an empty
        // view would show up as a repeated value. Three sequences of two fingers give six begins,
        // numbered first to first + 5.
        ASSERT_TRUE(router.up({{0, {1, 1}}, {1, {2, 2}}}, at(sequence * 10 + 5)));
    }
    std::vector<int32_t> begun;
    for (const tolvane::TouchEventData& t : sink.touches) {
        if (t.stage == 3)
            begun.push_back(t.id);
    }
    ASSERT_EQ(begun.size(), 6u);
    for (size_t i = 0; i < begun.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(begun[i]), first + i);
}

TEST_F(StageTouchTest, AStationaryFingerSendsStageZero)
{
    ASSERT_TRUE(router.down({{0, {10, 10}}, {1, {60, 60}}}, at(0)));
    sink.clear();
    // Finger 1 moves; finger 0 is reported too, standing still.
    auto still = router.touchOf(0);
    auto moving = router.touchOf(1);
    // The router moves finger 1 only, which leaves finger 0's touch in the Stationary phase. The
    // sink is then cleared, so that the records counted below come from the direct call alone.
    ASSERT_TRUE(router.move({{1, {61, 60}}}, at(5)));
    host::TouchSet both{still, moving};
    sink.clear();
    stage->touchesMoved(both, host::Event{});
    ASSERT_EQ(sink.touches.size(), 2u);
    EXPECT_EQ(still->phase(), host::TouchPhase::Stationary);
    EXPECT_EQ(sink.touches[0].stage, 0);
    EXPECT_EQ(sink.touches[1].stage, 1);
}

TEST_F(StageTouchTest, AFingerStaysSteadyWhileTheViewIsMovedUnderIt)
{
    // The controller lifts the stage view above the soft keyboard while a
    // finger is down: the finger has not moved, so neither has its point.
    ASSERT_TRUE(router.down({{0, {100, 100}}, {1, {300, 200}}}, at(0)));
    // The view now sits 50 points higher, so the same finger on the glass is at y = 100 + 50 = 150
    // in the view's coordinates. The record must take that shift out again, or raising the view
    // would look like a finger movement of 50 points.
    stage->setTransform(host::affineTransformMakeTranslation(0, -50));
    const std::shared_ptr<host::Touch> touch = router.touchOf(0);
    const host::Point raw = touch->locationInView(stage.get());
    EXPECT_FLOAT_EQ(raw.y, 150.0f);  // the view's own coordinates moved
    ASSERT_EQ(stage->touchInfos().size(), 2u);
    const host::Point steady = stage->touchInfos()[0]->currentPoint();
    EXPECT_FLOAT_EQ(steady.x, 100.0f);
    EXPECT_FLOAT_EQ(steady.y, 100.0f);
    // The distance moved is what lets a gesture start, so it has to stay at zero, with only a
    // rounding error allowed.
    EXPECT_NEAR(stage->touchInfos()[0]->motionDistance(), 0.0, 1e-4);
    // Both fingers reported again without moving: no gesture starts.
    ASSERT_TRUE(router.move({{0, {100, 100}}, {1, {300, 200}}}, at(10)));
    EXPECT_TRUE(sink.gestureLines().empty());
    stage->setTransform(host::kAffineTransformIdentity);
}

TEST_F(StageTouchTest, AFingersKeptPlaceFollowsTheFingerAndTheViewsGeometry)
{
    // A record keeps its finger's last place in a view; each row changes
    // one thing the place depends on, then reads it again, against the
    // touch's own reading and the place expected in the stage view.
    ASSERT_TRUE(router.down({{0, {100, 100}}}, at(0)));
    const std::shared_ptr<host::Touch> touch = router.touchOf(0);
    ASSERT_EQ(stage->touchInfos().size(), 1u);
    const std::shared_ptr<CTTouchInfo> info = stage->touchInfos()[0];
    struct Row {
        const char* label;
        std::function<void()> change;
        const host::View* view;
        host::Point expected;
    };
    // The rows build on each other, so their order matters. With the finger at (110, 120), a stage
    // frame at (5, 7) gives (105, 113). Moving the superview to x = 3 gives (102, 113), and asking
    // the superview itself gives (107, 120). The rows that change nothing or switch views check
    // that a kept place is not returned for the wrong view.
    const std::vector<Row> rows{
        {"first read", [] {}, stage.get(), {100, 100}},
        {"read again", [] {}, stage.get(), {100, 100}},
        {"another view", [] {}, window.get(), {100, 100}},
        {"the finger moved", [&] { ASSERT_TRUE(router.move({{0, {110, 120}}}, at(5))); }, stage.get(), {110, 120}},
        {"the stage moved", [&] { stage->setFrame(host::Rect{{5, 7}, {480, 320}}); }, stage.get(), {105, 113}},
        {"its superview moved", [&] { holder->view()->setFrame(host::Rect{{3, 0}, {480, 320}}); }, stage.get(),
         {102, 113}},
        {"the superview, asked", [] {}, holder->view().get(), {107, 120}},
        {"the stage again", [] {}, stage.get(), {102, 113}},
    };
    for (const Row& row : rows) {
        // The change runs before both readings. An ASSERT inside a row's function leaves only that
        // function, so the comparisons below still run after it fails.
        row.change();
        const host::Point kept = info->locationInView(row.view);
        const host::Point read = touch->locationInView(row.view);
        EXPECT_FLOAT_EQ(kept.x, read.x) << row.label;
        EXPECT_FLOAT_EQ(kept.y, read.y) << row.label;
        EXPECT_FLOAT_EQ(kept.x, row.expected.x) << row.label;
        EXPECT_FLOAT_EQ(kept.y, row.expected.y) << row.label;
    }
    // The record's current point and the mouse the stage view sends use it.
    EXPECT_FLOAT_EQ(info->currentPoint().x, 102.0f);
    sink.clear();
    // The finger goes to (112, 120) in the window; less the offsets 3 + 5 across and 0 + 7 down,
    // the mouse must arrive at (104, 113).
    ASSERT_TRUE(router.move({{0, {112, 120}}}, at(10)));
    ASSERT_FALSE(sink.mouseCoordinates.empty());
    EXPECT_FLOAT_EQ(sink.mouseCoordinates.back().first, 104.0f);
    EXPECT_FLOAT_EQ(sink.mouseCoordinates.back().second, 113.0f);
}

TEST_F(StageTouchTest, TouchesWithoutARecordAreIgnored)
{
    ASSERT_TRUE(router.down({{0, {10, 10}}}, at(0)));
    // The touch is fetched while its finger is still down, and the shared pointer keeps it usable
    // after the lift has removed the record.
    auto touch = router.touchOf(0);
    ASSERT_TRUE(router.up({{0, {10, 10}}}, at(5)));
    sink.clear();
    // The ended finger's touch again: moved and ended without a record.
    stage->touchesMoved({touch}, host::Event{});
    stage->touchesEnded({touch}, host::Event{});
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(StageTouchTest, FarPointsReachThePlayerInsideThePointerRange)
{
    // A front end may report fingers far outside the screen: what reaches
    // the player's view is clamped to its 29-bit coordinates.
    const float far[] = {1e9f, -1e9f, 3.0e38f};
    // Each value goes to x and its negative to y, so both ends of the range are tried. 3.0e38 is
    // close to the largest finite float, so arithmetic that makes it larger could overflow to
    // infinity, which these bounds would also reject.
    for (float v : far) {
        SCOPED_TRACE(v);
        sink.clear();
        // A finger lands on the view and is then reported far away.
        ASSERT_TRUE(router.down({{0, {10, 10}}}, at(0)));
        ASSERT_TRUE(router.move({{0, {v, -v}}}, at(1)));
        ASSERT_TRUE(router.up({{0, {v, -v}}}, at(2)));
        ASSERT_FALSE(sink.mouseCoordinates.empty());
        for (const auto& [x, y] : sink.mouseCoordinates) {
            // 268435456 is 2^28. The comparison includes it because a float has no room for 2^28 -
            // 1 and rounds that value up to 2^28.
            EXPECT_LE(std::fabs(x), 268435456.0f);
            EXPECT_LE(std::fabs(y), 268435456.0f);
        }
        for (const tolvane::TouchEventData& t : sink.touches) {
            EXPECT_LE(std::fabs(t.x), 268435456.0f);
            EXPECT_LE(std::fabs(t.y), 268435456.0f);
        }
    }
}

// ---- Gestures

// The two finger places of a pair about a centre, at the angle the view
// measures (degrees, y upward) and the half distance.
std::pair<host::Point, host::Point> pairAt(host::Point centre, double degrees, double half)
{
    const double rad = degrees / 57.29577951471995;
    // View y grows downward, so the minus sign below makes 0 degrees point straight up and 90
    // degrees point right. With centre (240, 160), 90 degrees and half 235, the fingers stand at
    // (5, 160) and (475, 160), up to rounding.
    const auto dx = static_cast<float>(half * std::sin(rad));
    const auto dy = static_cast<float>(-half * std::cos(rad));
    return {{centre.x - dx, centre.y - dy}, {centre.x + dx, centre.y + dy}};
}

using StageGestureTest = StageTouchFixture;

TEST_F(StageGestureTest, ZoomBeginsUpdatesByDifferenceAndEndsAtOne)
{
    ASSERT_TRUE(router.down({{0, {100, 160}}, {1, {200, 160}}}, at(0)));
    ASSERT_TRUE(router.move({{1, {210, 160}}}, at(10)));  // 10 points: nothing starts
    EXPECT_TRUE(sink.gestureLines().empty());
    ASSERT_TRUE(router.move({{1, {225, 160}}}, at(20)));  // scale 1.25
    ASSERT_TRUE(router.move({{1, {225, 160}}}, at(30)));  // no change: nothing sent
    ASSERT_TRUE(router.move({{1, {250, 160}}}, at(40)));  // scale 1.5
    ASSERT_TRUE(router.up({{1, {250, 160}}}, at(50)));
    ASSERT_TRUE(router.up({{0, {100, 160}}}, at(60)));
    // Five callbacks after the landing yield only three records: the small move, the unchanged one
    // and the lift of the remaining finger add nothing.
    EXPECT_EQ(sink.gestureLines(),
              (std::vector<std::string>{"gestureZoom 2", "gestureZoom 1", "gestureZoom 4"}));
    ASSERT_EQ(sink.gestures.size(), 3u);
    // The begin reports the whole scale so far, 125 / 100 = 1.25. An update reports the difference
    // from the last scale plus one: 1.5 - 1.25 + 1 = 1.25. The end reports 1, meaning no further
    // change.
    const float expected[] = {1.25f, 1.25f, 1.0f};
    for (size_t i = 0; i < 3; ++i) {
        const tolvane::GestureEventData& g = sink.gestures[i].second;
        EXPECT_NEAR(g.scaleX, expected[i], 1e-5) << i;
        EXPECT_EQ(g.scaleX, g.scaleY);
        EXPECT_EQ(g.transform, 1);
        // The gesture's place is the middle of where the fingers landed, (100 + 200) / 2 = 150, in
        // all three records, although the middle itself moves as finger 1 goes right.
        EXPECT_EQ(g.stageX, 150);
        EXPECT_EQ(g.stageY, 160);
    }
    // A transform gesture is never also a tap.
    waitUntil(2000);
    EXPECT_EQ(sink.gestures.size(), 3u);
}

TEST_F(StageGestureTest, FingersStartingAtOnePointZoomFromWhereTheyParted)
{
    // Both fingers share one point, so their starting distance is 0 and a scale taken against it
    // would be infinite or not a number. The first distance above zero, 30, serves as the base
    // instead.
    ASSERT_TRUE(router.down({{0, {200, 160}}, {1, {200, 160}}}, at(0)));
    ASSERT_TRUE(router.move({{1, {230, 160}}}, at(10)));  // apart by 30: the start
    ASSERT_TRUE(router.move({{1, {260, 160}}}, at(20)));  // 60 over 30
    ASSERT_TRUE(router.up({{0, {200, 160}}, {1, {260, 160}}}, at(30)));
    ASSERT_FALSE(sink.gestures.empty());
    for (const auto& [type, g] : sink.gestures) {
        EXPECT_TRUE(std::isfinite(g.scaleX)) << type;
        EXPECT_TRUE(std::isfinite(g.rotation)) << type;
        EXPECT_TRUE(std::isfinite(g.offsetX)) << type;
    }
    std::vector<float> zooms;
    for (const auto& [type, g] : sink.gestures) {
        if (type == "gestureZoom")
            zooms.push_back(g.scaleX);
    }
    // Only a begin and an end are expected. The move that parts the fingers sets the base and
    // sends no zoom, and the next one already reaches 60 / 30 = 2.
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_NEAR(zooms[0], 2.0f, 1e-5);  // begin: 2 − 1 + 1
    EXPECT_EQ(zooms[1], 1.0f);           // end
}

TEST_F(StageGestureTest, RotationReportsPastSixDegreesAndFoldsAcrossTheLine)
{
    struct Case {
        const char* what;
        double fromDegrees, toDegrees, half;
        bool rotates;
        float reported;  // the first rotation reported
    };
    // Each row turns the pair about a fixed centre, so the fingers stay 2 × half apart and no
    // change of scale can start a zoom instead. From 170 to -170 the plain difference is -340;
    // folded by a full turn it is +20, the short way round.
    const Case cases[] = {
        {"7 degrees", 90, 97, 235, true, 7},
        {"5 degrees", 90, 95, 235, false, 0},
        {"across the line: 170 to -170 is +20", 170, -170, 100, true, 20},
        {"back across: -170 to 170 is -20", -170, 170, 100, true, -20},
    };
    const host::Point centre{240, 160};
    int64_t now = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sink.clear();
        const auto [a0, a1] = pairAt(centre, k.fromDegrees, k.half);
        const auto [b0, b1] = pairAt(centre, k.toDegrees, k.half);
        ASSERT_TRUE(router.down({{0, a0}, {1, a1}}, at(now)));
        ASSERT_TRUE(router.move({{0, b0}, {1, b1}}, at(now + 10)));
        ASSERT_TRUE(router.up({{0, b0}, {1, b1}}, at(now + 20)));
        std::vector<float> rotations;
        for (const auto& [type, g] : sink.gestures) {
            if (type == "gestureRotate")
                rotations.push_back(g.rotation);
        }
        if (k.rotates) {
            ASSERT_EQ(rotations.size(), 2u);  // begin and end
            EXPECT_NEAR(rotations[0], k.reported, 1e-3);
            // The end of a rotation reports 0, no further turn, just as the end of a zoom reports
            // a scale of 1.
            EXPECT_EQ(rotations[1], 0.0f);
        } else {
            EXPECT_TRUE(rotations.empty());
        }
        // The next case starts a second later, and the loop turns once there, so that what this
        // case left waiting is fired before the sink is cleared.
        now += 1000;
        waitUntil(now);
    }
}

TEST_F(StageGestureTest, PanReportsTheLargerMovementAndExcludesZoom)
{
    ASSERT_TRUE(router.down({{0, {100, 100}}, {1, {200, 100}}}, at(0)));
    // The fingers move 25 and 22 points the same way, and the larger, 25, is the one reported.
    // Their distance changes only from 100 to 97, too little for a zoom.
    ASSERT_TRUE(router.move({{0, {125, 100}}, {1, {222, 100}}}, at(10)));
    ASSERT_EQ(sink.gestureLines(), (std::vector<std::string>{"gesturePan 2"}));
    EXPECT_EQ(sink.gestures[0].second.offsetX, 25.0f);
    EXPECT_EQ(sink.gestures[0].second.offsetY, 0.0f);
    // The fingers now part by far more than a zoom needs: still a pan.
    ASSERT_TRUE(router.move({{1, {300, 100}}}, at(20)));
    // One finger lifting is enough to end the pan. Finger 1 stays down here and is cancelled by
    // TearDown.
    ASSERT_TRUE(router.up({{0, {125, 100}}}, at(30)));
    EXPECT_EQ(sink.gestureLines(),
              (std::vector<std::string>{"gesturePan 2", "gesturePan 1", "gesturePan 4"}));
    // An update carries only what is new: finger 1 is now 100 points from its start, and the 25
    // already reported are taken off, which leaves 75.
    EXPECT_EQ(sink.gestures[1].second.offsetX, 300.0f - 200.0f - 25.0f);
}

TEST_F(StageGestureTest, ASwipeNeedsSixtyFourPointsAndLittleSideways)
{
    struct Case {
        const char* what;
        host::Point to;
        std::vector<std::string> expected;
        float offsetX, offsetY;
    };
    // All rows start at (100, 100). The offset is a direction and not a distance: 1 or -1 on the
    // main axis and 0 on the other, with up as -1 because y grows downward. The last row goes far
    // enough to the right, but 40 points down is too much sideways movement.
    const Case cases[] = {
        {"70 right, 10 down", {170, 110}, {"gestureSwipe 8"}, 1, 0},
        {"70 left", {30, 100}, {"gestureSwipe 8"}, -1, 0},
        {"70 up, 20 right", {120, 30}, {"gestureSwipe 8"}, 0, -1},
        {"70 right, 40 down", {170, 140}, {}, 0, 0},
    };
    int64_t now = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sink.clear();
        ASSERT_TRUE(router.down({{0, {100, 100}}}, at(now)));
        // In steps, so that the swipe is reported once only.
        ASSERT_TRUE(router.move({{0, {100 + (k.to.x - 100) / 2, 100 + (k.to.y - 100) / 2}}}, at(now + 10)));
        ASSERT_TRUE(router.move({{0, k.to}}, at(now + 20)));
        // This goes a further quarter of the way across, so in the first row the finger reaches x
        // = 187.5. A swipe already reported must not be sent again, and the slanted row still
        // gives none.
        ASSERT_TRUE(router.move({{0, {k.to.x + (k.to.x - 100) / 4, k.to.y}}}, at(now + 30)));
        EXPECT_EQ(sink.gestureLines(), k.expected);
        if (!k.expected.empty()) {
            const tolvane::GestureEventData& g = sink.gestures[0].second;
            EXPECT_EQ(g.offsetX, k.offsetX);
            EXPECT_EQ(g.offsetY, k.offsetY);
            // A swipe is placed where the finger landed, not where it was when the movement became
            // long enough.
            EXPECT_EQ(g.stageX, 100);
            EXPECT_EQ(g.stageY, 100);
            // The swipe remains the current gesture until the finger lifts, which is what stops
            // the later moves from reporting another; the lift sets it back to 0.
            EXPECT_EQ(stage->currentTransformGesture(), 8);
        }
        ASSERT_TRUE(router.up({{0, k.to}}, at(now + 40)));
        EXPECT_EQ(stage->currentTransformGesture(), 0);
        now += 1000;
        waitUntil(now);
    }
}

TEST_F(StageGestureTest, ATwoFingerTapIsQuick)
{
    struct Case {
        const char* what;
        int64_t secondFingerMs, liftMs;
        // 0: both lift together; else the second lifts this long after the first.
        int64_t secondLiftAfterMs;
        // Whether the run loop turns while the fingers wait (the tap's time is
        // the clock's, not the loop's).
        bool loopTurns;
        bool taps;
    };
    // The rows put each wait on both sides of the limit in turn: the second finger's landing, the
    // holding time, and the gap between the two lifts. The last two repeat failing rows without
    // turning the loop, where a timer alone could not have fired and the times themselves must be
    // compared.
    const Case cases[] = {
        {"together, lifted at 0.1 s", 0, 100, 0, true, true},
        {"second finger at 0.2 s, lifted at 0.4 s", 200, 400, 0, true, true},
        {"together, held 0.6 s", 0, 600, 0, true, false},
        {"second finger after 0.6 s", 600, 650, 0, true, false},
        {"together, lifted one by one within the time", 0, 100, 300, true, true},
        {"the second lifted 0.6 s after the first", 0, 100, 600, true, false},
        {"together, held 0.6 s without a turn of the loop", 0, 600, 0, false, false},
        {"the second lifted 0.6 s later without a turn of the loop", 0, 100, 600, false, false},
    };
    int64_t now = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        sink.clear();
        // Either moves the clock and lets timers fire, or moves the clock alone. Both take
        // milliseconds from the fixture's start, not from the start of the case.
        const auto wait = [&](int64_t ms) {
            if (k.loopTurns)
                waitUntil(ms);
            else
                host::Clock::advanceTo(at(ms));
        };
        if (k.secondFingerMs == 0) {
            ASSERT_TRUE(router.down({{0, {101, 100}}, {1, {200, 150}}}, at(now)));
        } else {
            ASSERT_TRUE(router.down({{0, {101, 100}}}, at(now)));
            wait(now + k.secondFingerMs);
            ASSERT_TRUE(router.down({{1, {200, 150}}}, at(now + k.secondFingerMs)));
        }
        wait(now + k.liftMs);
        if (k.secondLiftAfterMs == 0) {
            ASSERT_TRUE(router.up({{0, {101, 100}}, {1, {200, 150}}}, at(now + k.liftMs)));
        } else {
            ASSERT_TRUE(router.up({{0, {101, 100}}}, at(now + k.liftMs)));
            wait(now + k.liftMs + k.secondLiftAfterMs);
            ASSERT_TRUE(router.up({{1, {200, 150}}}, at(now + k.liftMs + k.secondLiftAfterMs)));
        }
        if (k.taps) {
            ASSERT_EQ(sink.gestureLines(), (std::vector<std::string>{"gestureTwoFingerTap 8"}));
            const tolvane::GestureEventData& g = sink.gestures[0].second;
            EXPECT_EQ(g.stageX, 150);  // 150.5 truncated
            EXPECT_EQ(g.stageY, 125);
            // A tap is no transform gesture, so its flag is 0, where the zoom records carry 1.
            EXPECT_EQ(g.transform, 0);
        } else {
            EXPECT_TRUE(sink.gestureLines().empty());
        }
        now += 2000;
        // This turns the loop even for the rows that kept it still, so that their waiting timers
        // fire here and not in the next case.
        waitUntil(now);
    }
}

TEST_F(StageGestureTest, TransformGestureNames)
{
    // The named values are single bits. 3 joins two of them and -1 sets all of them, and neither
    // may be given the name of one gesture.
    const std::pair<int, const char*> rows[] = {
        {0, "CTTransformGestureNull"},   {1, "CTTransformGestureZoom"}, {2, "CTTransformGestureRotate"},
        {4, "CTTransformGesturePan"},    {3, "CTTransformGesture<?>"},  {-1, "CTTransformGesture<?>"},
    };
    for (const auto& [bits, name] : rows)
        EXPECT_EQ(CTGestureState::stringForTransformGesture(bits), name) << bits;
}

// ---- A live player behind the stage view

// The pointer calls the player's view receives.
class PointerPlayer : public CTPlayer {
public:
    using CTPlayer::CTPlayer;
    using CTPlayer::fieldInput;
    using CTPlayer::processMouseEvent;
    // The call is noted before it is passed on, so any pointer call the base makes in answer is
    // listed after the one that caused it. The using-declaration above keeps other overloads of
    // this name visible, which the override would otherwise hide.
    void processMouseEvent(int kind, int32_t x, int32_t y) override
    {
        pointer.emplace_back(kind, x, y);
        CTPlayer::processMouseEvent(kind, x, y);
    }
    std::vector<std::tuple<int, int32_t, int32_t>> pointer;
};

// Changes only the kind of player that createPlayer builds. The fixture's cast to PointerPlayer is
// valid because of this override.
class PointerGlobals : public CTShellGlobals {
public:
    CorePlayer* newPlayer(Krgc::GC* gc) override { return new PointerPlayer(this, gc); }
};

// Records each stream, then hands it to the player as the view would.
class ForwardingSink final : public CTStageViewInputSink {
public:
    // Borrows the player without owning it; the fixture destroys the player through its globals.
    explicit ForwardingSink(CTPlayer* player) : m_player(player) {}
    void mouseInput(int kind, float x, float y) override
    {
        mouse.emplace_back(x, y);
        m_player->handleMouseEvent(kind, x, y);
    }
    void touchInput(const tolvane::TouchEventData& touch) override
    {
        touches.push_back(touch);
        m_player->handleTouchEvent(touch);
    }
    void gestureInput(const char* type, const tolvane::GestureEventData& gesture) override
    {
        gestureTypes.emplace_back(type);
        gestures.push_back(gesture);
        m_player->handleGestureEvent(type, gesture);
    }
    std::vector<std::pair<float, float>> mouse;
    std::vector<tolvane::TouchEventData> touches;
    std::vector<std::string> gestureTypes;
    std::vector<tolvane::GestureEventData> gestures;

private:
    CTPlayer* m_player;
};

// Joins the window set-up of the touch fixture to a real player on a collector. There is no
// recording sink by default, so input goes from the stage view to the player directly, and a test
// that wants to see the records installs its own sink.
class StageLivePlayerTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        savedProfile = host::DeviceProfile::current();
        host::DeviceProfile profile = host::DeviceProfile::builtInPhone();
        profile.screenWidth = 320;
        profile.screenHeight = 480;
        profile.scale = 1;
        profile.statusBarHeight = 0;
        host::DeviceProfile::setCurrent(profile);
        // Descriptor and utilities are forgotten before the player is created, so that it does not
        // start from the state of an earlier test.
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        host::Clock::useVirtualTime(1'000'000'000);
        host::Application::shared()->reset();
        globals = std::make_unique<PointerGlobals>();
        player = static_cast<PointerPlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
        window = std::make_shared<host::Window>(host::Rect{{0, 0}, {480, 320}});
        holder = std::make_shared<host::ViewController>();
        holder->setView(std::make_shared<host::View>(host::Rect{{0, 0}, {480, 320}}));
        stage = CTStageView::initWithFrame(host::Rect{{0, 0}, {480, 320}}, holder.get());
        holder->view()->addSubview(stage);
        window->addSubview(holder->view());
        window->makeKeyAndVisible();
        stage->setContentSize({480, 320});
        // The player is given the same 480 × 320 as the stage view, so the points it receives can
        // be compared with the finger places without scaling.
        player->setContentSize(480, 320);
        stage->setPlayer(player);
    }
    void TearDown() override
    {
        // When the player check in SetUp fails, SetUp returns before the stage exists and TearDown
        // still runs, hence the test for null. The sink may be a local of a test body that has
        // already ended, so the view drops it, and the player, before anything is destroyed.
        if (stage) {
            stage->setInputSink(nullptr);
            stage->setPlayer(nullptr);
        }
        stage.reset();
        holder.reset();
        window.reset();
        // The player goes after the view that pointed to it and before the globals that made it.
        // The collector it lives on is torn down last.
        globals->destroyPlayer(player);
        globals.reset();
        host::Application::shared()->reset();
        host::DeviceProfile::setCurrent(savedProfile);
        CTAppDescriptor::resetShared();
        host::Clock::useRealTime();
        CollectorTest::TearDown();
    }

    host::DeviceProfile savedProfile;
    std::unique_ptr<PointerGlobals> globals;
    PointerPlayer* player = nullptr;
    std::shared_ptr<host::Window> window;
    std::shared_ptr<host::ViewController> holder;
    std::shared_ptr<CTStageView> stage;
};

TEST_F(StageLivePlayerTest, ATapPressesReleasesAndLeavesNoRollOver)
{
    // No sink: the stage view's own road to the player.
    host::TouchRouter router;
    ASSERT_TRUE(router.down({{0, {40, 50}}}, 1'000'000'000));
    ASSERT_TRUE(router.move({{0, {44, 52}}}, 1'000'000'010));
    ASSERT_TRUE(router.up({{0, {44, 52}}}, 1'000'000'020));
    using Row = std::tuple<int, int32_t, int32_t>;
    // This is 134217727, far off the 480-point stage. The move to it after the release takes the
    // pointer away from whatever lay under the finger, since a lifted finger, unlike a mouse, does
    // not go on hovering there.
    constexpr int32_t nowhere = 0x7FFFFFF;
    EXPECT_EQ(player->pointer, (std::vector<Row>{{CorePlayer::kMouseDown, 40, 50},
                                                 {CorePlayer::kMouseMove, 44, 52},
                                                 {CorePlayer::kMouseUp, 44, 52},
                                                 {CorePlayer::kMouseMove, nowhere, nowhere}}));
    // A finger that wanders off the stage leaves it.
    player->pointer.clear();
    ASSERT_TRUE(router.down({{0, {40, 50}}}, 1'000'000'030));
    ASSERT_TRUE(router.move({{0, {-30, 50}}}, 1'000'000'040));
    // Entry 0 is the press at (40, 50). The move to x = -30 lies left of the stage, so entry 1
    // must be a leave. More calls may follow, so only a minimum count is asked for.
    ASSERT_GE(player->pointer.size(), 2u);
    EXPECT_EQ(std::get<0>(player->pointer[1]), CorePlayer::kMouseLeave);
    // The finger is still down, and this router is a local, which the fixture's TearDown does not
    // know of.
    router.cancelAll(1'000'000'050);
}

TEST_F(StageLivePlayerTest, RandomFingerTracksEndEveryTouchOnceAndStayInRange)
{
    // The environment can ask for a longer or shorter run. Text that is not a number reads as 0
    // and is raised to 1, so at least one iteration runs.
    int iterations = 400;
    if (const char* text = std::getenv("ZINTH_SHELL_TOUCH_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(text));
    // A fixed seed gives the same tracks from run to run, so a failing iteration number can be
    // reproduced.
    std::mt19937 random(20261218);
    const double started = testsupport::threadCpuSeconds();
    ForwardingSink sink(player);
    stage->setInputSink(&sink);
    const float nan = std::nanf("");
    // Places on and just past the stage's edges, one with a fraction, and finite values far beyond
    // the pointer range in both directions.
    const float places[] = {0, 1, 100, 239.5f, 479, 480, 319, -1, 1e9f, -1e9f, 3e38f, -3e38f};
    for (int iteration = 0; iteration < iterations; ++iteration) {
        SCOPED_TRACE(iteration);
        // The mode changes with a period of 3 and the sink with a period of 4, so twelve
        // iterations in a row cover each mode both with and without the sink.
        player->setInputMode(static_cast<uint8_t>(iteration % 3));
        // One iteration in four hands the streams straight to the player, as
        // the view does without a sink (inside the callback's own entry).
        const bool throughSink = iteration % 4 != 3;
        stage->setInputSink(throughSink ? &sink : nullptr);
        player->pointer.clear();
        host::TouchRouter router;
        uint64_t clock = 1'000'000'000 + static_cast<uint64_t>(iteration) * 10'000'000'000ull;
        sink.touches.clear();
        sink.mouse.clear();
        auto somePlace = [&](bool inside) -> host::Point {
            if (inside)
                return {static_cast<float>(random() % 480), static_cast<float>(random() % 320)};
            return {places[random() % std::size(places)], places[random() % std::size(places)]};
        };
        const int steps = 20 + static_cast<int>(random() % 60);
        for (int step = 0; step < steps; ++step) {
            // Timestamps jump about, backwards too.
            clock = clock + (random() % 3 == 0 ? 0 : random() % 400'000'000) - (random() % 5 == 0 ? 50'000'000 : 0);
            // The clock follows the made-up timestamps and the loop turns at each step, so holds
            // and tap timers can fire in the middle of a sequence.
            host::Clock::advanceTo(clock);
            host::RunLoop::main().runOneTurn(0);
            const int32_t finger = static_cast<int32_t>(random() % 12);
            switch (random() % 6) {
            case 0:
            case 1:
                // The finger may already be down, so the router's answer is not checked; the same
                // holds for the lift below, whose finger may not be down. One place in four is
                // taken from the awkward list.
                router.down({{finger, somePlace(random() % 4 != 0)}}, clock);
                break;
            case 2:
            case 3: {
                std::vector<host::TouchRouter::Finger> moved;
                for (int32_t f = 0; f < 12; ++f) {
                    // Only fingers that are down are moved, about half of them at each step. The
                    // list may be empty, and that call is made too.
                    if (router.isDown(f) && random() % 2)
                        moved.push_back({f, somePlace(random() % 3 != 0)});
                }
                router.move(moved, clock);
                break;
            }
            case 4:
                router.up({{finger, somePlace(true)}}, clock);
                break;
            default:
                if (random() % 4 == 0)
                    router.cancelAll(clock);
                else  // a front end's point that is not a number is refused
                    EXPECT_FALSE(router.move({{finger, {nan, 10}}}, clock));
                break;
            }
        }
        // Lifts whatever is still down, so that each touch has had its end by the time the records
        // are counted.
        router.cancelAll(clock + 1);
        // Every begun touch ended exactly once, and nothing else was sent.
        std::vector<int> begun, ended;
        std::vector<int32_t> ids;
        for (const tolvane::TouchEventData& t : sink.touches) {
            // Identifiers keep increasing across sequences, so one value names one touch even when
            // a finger number is used again. ids and ended run in parallel: a new identifier adds
            // an entry to both, and later records find theirs by position.
            auto at = std::find(ids.begin(), ids.end(), t.id);
            if (at == ids.end()) {
                ASSERT_EQ(t.stage, 3) << "a record before its begin";
                ids.push_back(t.id);
                begun.push_back(1);
                ended.push_back(0);
                continue;
            }
            const size_t index = static_cast<size_t>(at - ids.begin());
            // A record that arrives after its touch has ended fails here, and so does a second
            // end. The check after the loop then finds the touches that had no end at all.
            ASSERT_EQ(ended[index], 0) << "a record after its end";
            if (t.stage == 4)
                ++ended[index];
            EXPECT_LE(std::fabs(t.x), 268435456.0f);
            EXPECT_LE(std::fabs(t.y), 268435456.0f);
        }
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(ended[i], 1) << "touch " << ids[i];
        for (const auto& [x, y] : sink.mouse) {
            EXPECT_LE(std::fabs(x), 268435456.0f);
            EXPECT_LE(std::fabs(y), 268435456.0f);
        }
        // This and the pointer check below also cover the iterations without a sink, where the
        // lists of touch and mouse records stay empty.
        EXPECT_TRUE(stage->touchInfos().empty());
        // The player's view got only points of the 29-bit range, either way.
        for (const auto& [kind, x, y] : player->pointer) {
            EXPECT_LE(std::abs(x), 268435456) << kind;
            EXPECT_LE(std::abs(y), 268435456) << kind;
        }
        // Huge places can make a distance overflow to infinity, and dividing or subtracting
        // infinities gives a value that is not a number, so the scale and the rotation are checked
        // for it.
        for (const tolvane::GestureEventData& g : sink.gestures) {
            EXPECT_FALSE(std::isnan(g.scaleX));
            EXPECT_FALSE(std::isnan(g.rotation));
        }
        sink.gestures.clear();
        sink.gestureTypes.clear();
    }
    // The limit is on this thread's processor time, so other load on the machine counts far less
    // than it would on a wall clock, and it is widened for builds with sanitizers.
    EXPECT_LT(testsupport::threadCpuSeconds() - started, 60.0 * testsupport::kSanitizerSlowdown);
}

// ---- Keys

TEST(StageKeyTest, HostKeysBecomeThePlayersKeyCodes)
{
    struct Case {
        const char* name;
        uint32_t modifiers;
        int32_t keyCode;  // -2: no record
        bool special;
    };
    // A letter's code is that of its capital, with or without shift: "a" gives 65 both times. The
    // special mark separates keys such as return and the arrows from those that type a character;
    // space counts as a character here. The last two rows are names for which no record is made.
    const Case cases[] = {
        {"a", 0, 65, false},          {"a", host::kKeyModifierShift, 65, false},
        {"7", 0, 55, false},          {"space", 0, 32, false},
        {"return", 0, 13, true},      {"tab", host::kKeyModifierShift, 9, true},
        {"left", 0, 37, true},        {"right", 0, 39, true},
        {"up", 0, 38, true},          {"down", 0, 40, true},
        {"home", 0, 36, true},        {"end", 0, 35, true},
        {"pageup", 0, 33, true},      {"pagedown", 0, 34, true},
        {"backspace", 0, 8, true},    {"delete", 0, 46, true},
        {"insert", 0, 45, true},      {"escape", 0, 27, true},
        {"shift", 0, 16, true},       {"control", 0, 17, true},
        {"alt", 0, 18, true},         {"capslock", 0, 20, true},
        {"f1", 0, 112, true},         {"f12", 0, 123, true},
        {"minus", 0, 189, false},     {"slash", 0, 191, false},
        {"f13", 0, -2, false},        {"nosuchkey", 0, -2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.modifiers));
        const host::KeyEvent event = host::keyEventNamed(k.name, k.modifiers);
        ZinthKey key;
        const bool made = CTStageView::zinthKeyForEvent(event, true, &key);
        // When no record is made, the key's fields are not looked at, as nothing here says what
        // they hold.
        if (k.keyCode == -2) {
            EXPECT_FALSE(made);
            continue;
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(key.isSpecial, k.special);
        EXPECT_EQ(key.isShifted, (k.modifiers & host::kKeyModifierShift) != 0);
        EXPECT_TRUE(key.isDown);
        // The code is computed by the player from the finished record, so a row checks both steps:
        // the event into a record, and the record into a code.
        EXPECT_EQ(CorePlayer::computeKeyCode(key), k.keyCode);
    }
    // Shift makes the letter's character capital; the code stays.
    ZinthKey shifted;
    ASSERT_TRUE(CTStageView::zinthKeyForEvent(host::keyEventNamed("a", host::kKeyModifierShift), false, &shifted));
    EXPECT_EQ(shifted.keyValue, 'A');
    EXPECT_FALSE(shifted.isDown);
}

TEST_F(StageLivePlayerTest, TheKeyWindowsKeysReachThePlayerAfterAFingerLands)
{
    // Shown in a window without a first responder, the stage takes the keys.
    EXPECT_EQ(window->firstResponder().get(), stage.get());
    // Another responder may take them; a finger on the stage takes them back.
    window->setFirstResponder(nullptr);
    host::TouchRouter router;
    ASSERT_TRUE(router.down({{0, {40, 50}}}, 1'000'000'000));
    ASSERT_TRUE(router.up({{0, {40, 50}}}, 1'000'000'010));
    ASSERT_EQ(window->firstResponder().get(), stage.get());
    // The count is compared with its value at this moment, so the test does not depend on what it
    // was before the first key.
    const int32_t before = player->fieldInput().keysDown;
    // Pressing "b" raises the player's count of held keys by one and releasing it brings the count
    // back, which shows that both halves of the keystroke arrive.
    stage->keyDown(host::keyEventNamed("b"));
    EXPECT_EQ(player->fieldInput().keysDown, before + 1);
    stage->keyUp(host::keyEventNamed("b"));
    EXPECT_EQ(player->fieldInput().keysDown, before);
    // A key the player has no number for passes up the chain untouched.
    stage->keyDown(host::keyEventNamed("nosuchkey"));
    // An unknown key must leave the count alone; had it been counted, no matching release would
    // follow here to take it off again.
    EXPECT_EQ(player->fieldInput().keysDown, before);
}

}  // namespace stage_touch_test
