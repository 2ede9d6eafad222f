// The pointer as the view takes it from the platform, row by row: a press,
// a move (skipped when nothing moved unless forced), a release, the move to
// nowhere after a release, a touch-point record, a gesture, the pointer
// leaving the stage; each reaches content through the core's mouse, touch
// or gesture processing, and the view tells its client when to capture and
// release the pointer and when to show the soft keyboard. A release that
// follows no press is dropped; a press on empty stage area with a drag
// rectangle drags the stage, never showing more than the stage.
#include "tests/player/core/PointerTest.h"

#include "tests/support/coreplayer/SizedStageView.h"

namespace view_pointer_test {

using pointer_test::PointerTest;
using Log = std::vector<std::string>;

constexpr int32_t kAx = 10, kAy = 10;
constexpr int32_t kBx = 10, kBy = 50;
constexpr int32_t kEmpty = 80;
constexpr int32_t kNowhere = 0x7FFFFFF;

// A 100 x 100 pixel view that records what the player asks of it.
class RecordingView : public coreplayer_test::SizedStageView {
public:
    RecordingView()
    {
        width = 100;
        height = 100;
    }
    void captureMouse() override { calls.push_back("capture"); }
    void releaseMouse() override { calls.push_back("release"); }
    bool supportsSoftKeyboard(bool) const override { return softKeyboard; }
    bool showSoftKeyboard(bool show) override
    {
        calls.push_back(show ? "show keyboard" : "show keyboard false");
        return true;
    }
    bool hideSoftKeyboard() override
    {
        calls.push_back("hide keyboard");
        return true;
    }
    std::vector<std::string> calls;
    bool softKeyboard = false;
};

class ViewPointerTest : public PointerTest {
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        player->setStageViewClient(&client);
    }
    void TearDown() override
    {
        player->setStageViewClient(nullptr);
        PointerTest::TearDown();
    }
    coreplayer::View* view() { return list->asView(); }
    // The log of the step and the client calls it made, both emptied first.
    Log run(const std::function<void()>& step)
    {
        log.clear();
        client.calls.clear();
        step();
        Log all = log;
        for (const std::string& call : client.calls)
            all.push_back("client " + call);
        return all;
    }

    RecordingView client;
};

// Which view operation builds each row of the pointer's way in, and what
// content and the client see of it.
struct PointerRow {
    const char* row;
    std::function<void(CorePlayer&, coreplayer::View*)> before;
    std::function<void(CorePlayer&, coreplayer::View*)> step;
    Log expected;
};

class ViewPointerRowsTest : public ViewPointerTest, public ::testing::WithParamInterface<PointerRow> {};

TEST_P(ViewPointerRowsTest, EachRowReachesContentThroughOneCoreOperation)
{
    const PointerRow& row = GetParam();
    playMovie();
    recordAll();
    if (row.before)
        run([&] { row.before(*player, view()); });
    EXPECT_EQ(run([&] { row.step(*player, view()); }), row.expected) << row.row;
}

void pressA(CorePlayer& p, coreplayer::View* v)
{
    p.mouseMove(v, kAx, kAy, false);
    p.mouseDown(v, kAx, kAy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ViewPointerRowsTest,
    ::testing::Values(
        PointerRow{"press over a", [](CorePlayer& p, coreplayer::View* v) { p.mouseMove(v, kAx, kAy, false); },
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseDown(v, kAx, kAy, 0); },
                   {"mouseDown a - 1", "client capture"}},
        PointerRow{"press on empty stage", nullptr,
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseDown(v, kEmpty, kEmpty, 0); },
                   {"mouseDown stage - 1"}},
        PointerRow{"move", nullptr, [](CorePlayer& p, coreplayer::View* v) { p.mouseMove(v, kAx, kAy, false); },
                   {"mouseMove a - 0", "rollOver a - 0", "rollOver root - 0", "mouseOver a - 0"}},
        PointerRow{"unforced move to the same point",
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseMove(v, kAx, kAy, false); },
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseMove(v, kAx, kAy, false); }, {}},
        PointerRow{"forced move to the same point",
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseMove(v, kAx, kAy, false); },
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseMove(v, kAx, kAy, true); },
                   {"mouseMove a - 0"}},
        PointerRow{"release", pressA, [](CorePlayer& p, coreplayer::View* v) { p.mouseUp(v, kAx, kAy, 0); },
                   {"mouseUp a - 1", "click a - 0", "client release"}},
        PointerRow{"release before any press", nullptr,
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseUp(v, kAx, kAy, 0); }, {"client release"}},
        PointerRow{"release then the move to nowhere",
                   [](CorePlayer& p, coreplayer::View* v) {
                       pressA(p, v);
                       p.mouseUp(v, kAx, kAy, 0);
                   },
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseMove(v, kNowhere, kNowhere, false); },
                   {"mouseMove stage - 0", "mouseOut a - 0", "rollOut a - 0", "rollOut root - 0"}},
        PointerRow{"leave", [](CorePlayer& p, coreplayer::View* v) { p.mouseMove(v, kBx, kBy, false); },
                   [](CorePlayer& p, coreplayer::View* v) { p.mouseLeave(v, true); },
                   {"mouseOut b - 0", "rollOut b - 0", "rollOut root - 0"}}));

TEST_F(ViewPointerTest, ALeaveMarksThePointerOutsideAndAComebackMarksItUp)
{
    playMovie();
    player->mouseMove(view(), kAx, kAy, false);
    player->mouseLeave(view(), true);
    EXPECT_EQ(player->mouseState(), -1);
    player->mouseLeave(view(), false);
    EXPECT_EQ(player->mouseState(), 0);
    // After a leave the same point is new again.
    log.clear();
    recordAll();
    EXPECT_TRUE(player->mouseMove(view(), kAx, kAy, false));
    EXPECT_FALSE(log.empty());
}

TEST_F(ViewPointerTest, NothingReachesAQuittingPlayer)
{
    playMovie();
    recordAll();
    player->requestQuit();
    EXPECT_EQ(run([&] {
                  EXPECT_FALSE(player->mouseDown(view(), kAx, kAy, 0));
                  EXPECT_FALSE(player->mouseMove(view(), kBx, kBy, true));
                  EXPECT_FALSE(player->mouseUp(view(), kAx, kAy, 0));
              }),
              Log{});
}

TEST_F(ViewPointerTest, TouchRecordsWithoutAPhaseAreIgnoredAndBeginsReleaseThePointer)
{
    playMovie();
    tolvane::TouchEventData touch;
    touch.x = kAx;
    touch.y = kAy;
    touch.stage = 0;
    EXPECT_EQ(run([&] { EXPECT_FALSE(player->handleTouch(view(), touch)); }), Log{});
    touch.stage = 3;
    EXPECT_EQ(run([&] { player->handleTouch(view(), touch); }), Log{"client release"});
    EXPECT_EQ(player->touchPointCount(), 1u) << "a begin-and-move record begins the touch";
    touch.stage = 1;
    EXPECT_EQ(run([&] { player->handleTouch(view(), touch); }), Log{}) << "a pure move keeps the capture";
    touch.stage = 4;
    EXPECT_EQ(run([&] { player->handleTouch(view(), touch); }), Log{"client release"});
    EXPECT_EQ(player->touchPointCount(), 0u);
}

struct DragRow {
    int32_t pointerTo;
    int32_t expectedLeft;
};

class ViewStageDragTest : public ViewPointerTest, public ::testing::WithParamInterface<DragRow> {};

// The stage starts at the content's left edge and reaches 100 pixels past
// its right edge: each move's shift stays within 0..100.
TEST_P(ViewStageDragTest, TheDragNeverShowsMoreThanTheStage)
{
    playMovie();
    movie->m_frameRect = SRECT{0, 200 * 20, 0, 100 * 20};
    player->setStageDragRect(view(), SRECT{0, 100 * 20, 0, 100 * 20});
    EXPECT_EQ(run([&] { player->mouseDown(view(), 50, 50, 0); }), Log{"client capture"});
    EXPECT_TRUE(player->stageDragging(view()));
    // One device pixel per stage pixel, whatever layout the wider stage got.
    matrixSetScaleFloat(1.0f / 20.0f, 1.0f / 20.0f, &list->stageMatrix);
    EXPECT_TRUE(player->mouseMove(view(), GetParam().pointerTo, 50, false));
    const SRECT moved = player->stageDragRect(view());
    EXPECT_EQ(moved.xmin, GetParam().expectedLeft * 20);
    EXPECT_EQ(moved.xmax - moved.xmin, 100 * 20) << "the visible part keeps the content's size";
    EXPECT_EQ(moved.ymin, 0) << "the stage is no taller than the content";
    EXPECT_EQ(run([&] { player->mouseUp(view(), GetParam().pointerTo, 50, 0); }),
              Log{"client release"}) << "the drag's release reaches no object";
    EXPECT_FALSE(player->stageDragging(view()));
}

INSTANTIATE_TEST_SUITE_P(Shifts, ViewStageDragTest,
                         ::testing::Values(DragRow{20, 30}, DragRow{0, 50}, DragRow{90, 0}, DragRow{-1000, 100},
                                           DragRow{49, 1}));

TEST_F(ViewPointerTest, APressOverAnObjectDoesNotDragTheStage)
{
    playMovie();
    player->setStageDragRect(view(), SRECT{0, 100 * 20, 0, 100 * 20});
    player->mouseMove(view(), kAx, kAy, false);
    player->mouseDown(view(), kAx, kAy, 0);
    EXPECT_FALSE(player->stageDragging(view()));
}

TEST_F(ViewPointerTest, TheReleaseAsksForTheSoftKeyboardOnlyWhenTheFocusNeedsIt)
{
    playMovie();
    client.softKeyboard = true;
    pressA(*player, view());
    EXPECT_EQ(run([&] { player->mouseUp(view(), kAx, kAy, 0); }),
              (Log{"client release", "client hide keyboard"}));
    list->focusNode = node("a");
    {
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        toplevel->setPublicProperty(object("a"), "needsSoftKeyboard", tolvane::kTrueAtom);
    }
    pressA(*player, view());
    EXPECT_EQ(run([&] { player->mouseUp(view(), kAx, kAy, 0); }),
              (Log{"client release", "client show keyboard"}));
    client.softKeyboard = false;
    pressA(*player, view());
    EXPECT_EQ(run([&] { player->mouseUp(view(), kAx, kAy, 0); }), Log{"client release"})
        << "a client without a soft keyboard is not asked";
    list->focusNode = nullptr;
}

// Touch and gesture records carry view pixels, as the pointer does: a
// finger at pixel (45, 5) is over c, 5 pixels into it.
// A finger that lands and drags: the press's point anchors a drag the press
// starts (no move came before it), the view's moves carry the sprite inside
// the content, a move outside leaves it, and the release moves it last.
TEST_F(ViewPointerTest, AScriptDragFollowsTheViewsPointerFromThePress)
{
    playMovie();
    SObject* p = node("p");
    MATRIX home = p->matrix;
    home.tx = 40 * 20;
    home.ty = 0;
    p->setMatrix(home);
    player->mouseMove(view(), 5, 95, false);
    player->mouseDown(view(), 45, 5, 0);
    player->startDrag(p->thread.value(), false, false, 0, 0, 0, 0);
    player->mouseMove(view(), 60, 20, false);
    EXPECT_EQ(p->matrix.tx, (40 + 15) * 20);
    EXPECT_EQ(p->matrix.ty, 15 * 20);
    player->mouseMove(view(), 500, 20, false);
    EXPECT_EQ(p->matrix.tx, (40 + 15) * 20) << "outside the content the sprite stays";
    player->mouseUp(view(), 62, 24, 0);
    EXPECT_EQ(p->matrix.tx, (40 + 17) * 20);
    EXPECT_EQ(p->matrix.ty, 19 * 20);
    player->stopDrag();
}

TEST_F(ViewPointerTest, TouchAndGesturePointsAreViewPixels)
{
    playMovie();
    std::vector<std::string> heard;
    tolvane::TestListener::Behaviour behaviour = [&](tolvane::EventObject* e) {
        if (e->get_target() != object("c")->toAtom())
            return;
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        heard.push_back(text(e->get_type()) + " " +
                        std::to_string(core->atomToNumber(toplevel->getPublicProperty(e, "localX"))) + " " +
                        std::to_string(core->atomToNumber(toplevel->getPublicProperty(e, "localY"))));
    };
    auto* l = keep(tolvane::TestListener::make(toplevel, &behaviour));
    {
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        auto* d = dynamic_cast<tolvane::EventDispatcherObject*>(object("c"));
        for (const char* type : {"touchBegin", "gesturePan"})
            d->addEventListener(core->internConstantCString(type), l, false, 0, false);
    }
    tolvane::TouchEventData touch;
    touch.x = 45;
    touch.y = 5;
    touch.stage = 2;
    touch.primaryPoint = true;
    player->handleTouch(view(), touch);
    tolvane::GestureEventData gesture;
    gesture.stageX = 47;
    gesture.stageY = 6;
    gesture.phaseBits = 2;
    player->handleGesture(view(), "gesturePan", gesture);
    tolvane::TestListener::behaviours().erase(l);
    EXPECT_EQ(heard, (Log{"touchBegin 5.000000 5.000000", "gesturePan 7.000000 6.000000"}));
}

struct LabelRow {
    int32_t code;
    bool flag;
    const char* label;
};

class ButtonFrameLabelTest : public ::testing::TestWithParam<LabelRow> {};

TEST_P(ButtonFrameLabelTest, MapsEachTransition)
{
    const char* got = CorePlayer::buttonFrameLabel(GetParam().code, GetParam().flag);
    if (!GetParam().label)
        EXPECT_EQ(got, nullptr);
    else
        EXPECT_STREQ(got, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Codes, ButtonFrameLabelTest,
                         ::testing::Values(LabelRow{10, false, "_down"}, LabelRow{15, true, "_down"},
                                           LabelRow{11, false, "_over"}, LabelRow{13, true, "_over"},
                                           LabelRow{16, false, "_over"}, LabelRow{16, true, "_up"},
                                           LabelRow{12, false, "_up"}, LabelRow{14, true, "_up"},
                                           LabelRow{17, false, nullptr}, LabelRow{9, false, nullptr},
                                           LabelRow{0, true, nullptr}, LabelRow{-1, false, nullptr}));

}  // namespace view_pointer_test
