// The cursor, the soft-keyboard notices and the input method's composition
// as the view keeps them: the script's cursor wins over the automatic one
// and a hidden mouse shows none; an object acting as a button shows the hand
// unless its useHandCursor is off, which is read again only for a new
// object; empty stage shows the arrow, or the drag cursor while the stage
// can be dragged. The keyboard's going away raises nothing without a
// requester; its appearing and its coming reach the focused object. The
// composition's records are made on first use and a commit empties them
// unless the platform keeps the composition across a focus change.
#include "tests/player/core/PointerTest.h"

#include "api/display/StageObject.h"
#include "api/geom/GeometryClasses.h"
#include "library/api/events/SoftKeyboardEventClass.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "text/classic/RichEdit.h"

namespace view_cursor_test {

using pointer_test::PointerTest;

constexpr int32_t kAx = 10, kAy = 10;
constexpr int32_t kCx = 45, kCy = 5;
constexpr int32_t kDx = 55, kDy = 5;
constexpr int32_t kEmpty = 80;
constexpr int32_t kHidden = 0, kArrow = 1, kHand = 2, kStageDrag = 3, kIBeam = 4;

class CursorView : public coreplayer_test::SizedStageView {
public:
    CursorView()
    {
        width = 100;
        height = 100;
    }
    bool isCursorSupported() const override { return cursorSupported; }
    bool compositionActive() const override { return composing; }
    bool imeFocusChanged(bool) override { return keepsComposition; }
    bool isIMEComposing(const void*) const override { return false; }
    bool cursorSupported = true;
    bool composing = false;
    bool keepsComposition = false;
};

class ViewCursorTest : public PointerTest {
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        player->setStageViewClient(&client);
    }
    void TearDown() override
    {
        for (auto* l : m_made)
            tolvane::TestListener::behaviours().erase(l);
        player->setStageViewClient(nullptr);
        PointerTest::TearDown();
    }
    coreplayer::View* view() { return list->asView(); }
    // The stage's softKeyboardRect as content reads it.
    SRECT stageKeyboardRect()
    {
        auto* stageObject = dynamic_cast<tolvane::StageObject*>(stage);
        tolvane::RectangleObject* rect = stageObject ? stageObject->get_softKeyboardRect() : nullptr;
        SRECT out{-1, -1, -1, -1};
        if (rect)
            tolvane::RectangleObject::getSRECT(rect, &out);
        return out;
    }
    int32_t cursorAt(int32_t x, int32_t y)
    {
        player->mouseMove(view(), x, y, false);
        return player->updateMouseCursor(view());
    }
    void set(const char* name, const char* property, bool value)
    {
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        toplevel->setPublicProperty(object(name), property, value ? tolvane::kTrueAtom : tolvane::kFalseAtom);
    }
    // Logs "type target cancelable" of each event of the types on the object
    // (a soft-keyboard event adds "related trigger").
    void listen(tolvane::ScriptObject* target, std::initializer_list<const char*> types, bool prevent = false)
    {
        m_kept.push_back(std::make_unique<tolvane::TestListener::Behaviour>([this, prevent](tolvane::EventObject* e) {
            std::string line = text(e->get_type()) + " " + nameOf(e->get_target()) +
                               (e->get_cancelable() ? " cancelable" : "");
            if (auto* keyboard = dynamic_cast<tolvane::SoftKeyboardEventObject*>(e)) {
                tolvane::ScriptObject* related = keyboard->slots.m_relatedObject;
                line += " " + nameOf(related ? related->toAtom() : tolvane::kNullObjectAtom) + " " +
                        text(keyboard->slots.m_triggerType);
            }
            log.push_back(line);
            if (prevent)
                e->preventDefault();
        }));
        auto* l = keep(tolvane::TestListener::make(toplevel, m_kept.back().get()));
        m_made.push_back(l);
        auto* d = dynamic_cast<tolvane::EventDispatcherObject*>(target);
        ASSERT_NE(d, nullptr);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        for (const char* type : types)
            d->addEventListener(core->internConstantCString(type), l, false, 0, false);
    }

    CursorView client;

private:
    std::vector<std::unique_ptr<tolvane::TestListener::Behaviour>> m_kept;
    std::vector<tolvane::TestListener*> m_made;
};

TEST_F(ViewCursorTest, TheAutomaticCursorFollowsWhatIsUnderThePointer)
{
    playMovie();
    EXPECT_EQ(cursorAt(kEmpty, kEmpty), kArrow);
    EXPECT_EQ(cursorAt(kAx, kAy), kArrow) << "an object that acts as no button";
    EXPECT_EQ(cursorAt(kCx, kCy), kArrow) << "p is no button yet";
    set("p", "buttonMode", true);
    EXPECT_EQ(cursorAt(kDx, kDy), kHand) << "inside p, which now acts as a button";
    player->setStageDragRect(view(), SRECT{0, 2000, 0, 2000});
    EXPECT_EQ(cursorAt(kEmpty, kEmpty), kStageDrag);
    EXPECT_EQ(player->viewCursor(view()), kStageDrag);
}

TEST_F(ViewCursorTest, PointerMovesAndHidingChooseTheCursorWithoutBeingAsked)
{
    playMovie();
    set("p", "buttonMode", true);
    // Moves, presses and releases of the view choose the cursor for a
    // client that shows one.
    player->mouseMove(view(), kCx, kCy, false);
    EXPECT_EQ(player->viewCursor(view()), kHand);
    player->mouseMove(view(), kEmpty, kEmpty, false);
    EXPECT_EQ(player->viewCursor(view()), kArrow);
    player->setStageDragRect(view(), SRECT{0, 2000, 0, 2000});
    player->mouseDown(view(), kEmpty, kEmpty, 0);
    EXPECT_EQ(player->viewCursor(view()), kStageDrag) << "a press chooses again";
    player->mouseUp(view(), kEmpty, kEmpty, 0);
    player->setStageDragRect(view(), SRECT{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate,
                                           kRectEmptyCoordinate});
    player->mouseMove(view(), kCx, kCy, false);
    player->mouseDown(view(), kCx, kCy, 0);
    player->mouseUp(view(), kCx, kCy, 0);
    EXPECT_EQ(player->viewCursor(view()), kHand);
    // Hiding the mouse goes through the same choice: none while hidden.
    player->setMouseVisible(false);
    EXPECT_EQ(player->viewCursor(view()), kHidden);
    player->setMouseVisible(true);
    EXPECT_EQ(player->viewCursor(view()), kHand);
    // A client without a cursor is never asked: the choice stays as it was.
    client.cursorSupported = false;
    player->mouseMove(view(), kEmpty, kEmpty, false);
    EXPECT_EQ(player->viewCursor(view()), kHand);
    client.cursorSupported = true;
}

TEST_F(ViewCursorTest, UseHandCursorIsReadAgainOnlyForANewObject)
{
    playMovie();
    set("p", "buttonMode", true);
    EXPECT_EQ(cursorAt(kCx, kCy), kHand);
    set("p", "useHandCursor", false);
    EXPECT_EQ(player->updateMouseCursor(view()), kHand) << "the answer for p is kept";
    EXPECT_EQ(cursorAt(kEmpty, kEmpty), kArrow);
    EXPECT_EQ(cursorAt(kCx, kCy), kHand) << "the same object as asked last: still kept";
    set("b", "buttonMode", true);
    EXPECT_EQ(cursorAt(10, 50), kArrow) << "b is a shape node: it acts as no button";
}

struct ScriptCursorRow {
    int32_t script;
    bool hidden;
    int32_t expected;
};

class ViewScriptCursorTest : public ViewCursorTest, public ::testing::WithParamInterface<ScriptCursorRow> {};

TEST_P(ViewScriptCursorTest, TheScriptCursorWinsAndAHiddenMouseShowsNone)
{
    playMovie();
    set("p", "buttonMode", true);
    player->mouseMove(view(), kCx, kCy, false);
    player->setScriptCursor(GetParam().script);
    player->setMouseVisible(!GetParam().hidden);
    EXPECT_EQ(player->updateMouseCursor(view()), GetParam().expected);
    player->setMouseVisible(true);
    player->setScriptCursor(0);
}

INSTANTIATE_TEST_SUITE_P(Cursors, ViewScriptCursorTest,
                         ::testing::Values(ScriptCursorRow{kIBeam, false, kIBeam}, ScriptCursorRow{kArrow, false, kArrow},
                                           ScriptCursorRow{kIBeam, true, kHidden}, ScriptCursorRow{0, true, kHidden},
                                           ScriptCursorRow{0, false, kHand}));

TEST_F(ViewCursorTest, TheKeyboardGoingAwayWithoutARequesterRaisesNothing)
{
    playMovie();
    listen(stage, {"softKeyboardDeactivate", "softKeyboardActivate", "softKeyboardActivating"});
    EXPECT_TRUE(player->notifySoftKeyboard(view(), 0));
    EXPECT_TRUE(player->notifySoftKeyboard(view(), 1, 0, 60, 100, 40)) << "no focused object: nothing";
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(player->softKeyboardRect(view()), (SRECT{0, 0, 0, 0}));
}

TEST_F(ViewCursorTest, TheKeyboardNoticesReachTheFocusedObjectAndTheRequester)
{
    playMovie();
    listen(object("a"), {"softKeyboardActivate", "softKeyboardActivating"}, true);
    listen(object("b"), {"softKeyboardDeactivate"});
    list->focusNode = node("a");
    player->setSoftKeyboardRequester(view(), object("b"));
    // The coming keyboard is cancelable and empties the stage's rectangle;
    // the shown one is not cancelable and publishes it (x, y, width, height).
    EXPECT_TRUE(player->notifySoftKeyboard(view(), 2));
    EXPECT_EQ(stageKeyboardRect(), (SRECT{0, 0, 0, 0}));
    EXPECT_FALSE(player->notifySoftKeyboard(view(), 1, 0, 60, 100, 40));
    EXPECT_EQ(player->softKeyboardRect(view()), (SRECT{0, 100, 60, 100}));
    EXPECT_EQ(stageKeyboardRect(), (SRECT{0, 100, 60, 100})) << "content reads the same rectangle";
    // A requester that no longer needs the keyboard hears nothing of it
    // going, and stays recorded.
    player->notifySoftKeyboard(view(), 0);
    EXPECT_EQ(stageKeyboardRect(), (SRECT{0, 100, 60, 100}));
    EXPECT_EQ(player->softKeyboardRequester(view()), object("b"));
    set("b", "needsSoftKeyboard", true);
    player->notifySoftKeyboard(view(), 0);
    EXPECT_EQ(player->softKeyboardRect(view()), (SRECT{0, 0, 0, 0}));
    EXPECT_EQ(stageKeyboardRect(), (SRECT{0, 0, 0, 0}));
    EXPECT_EQ(player->softKeyboardRequester(view()), nullptr) << "the requester is cleared";
    // The requester is the related object of the two coming events, the
    // focused object that of the going one; every trigger is the content.
    EXPECT_EQ(log, (std::vector<std::string>{"softKeyboardActivating a cancelable b contentTriggered",
                                             "softKeyboardActivate a b contentTriggered",
                                             "softKeyboardDeactivate b a contentTriggered"}));
    EXPECT_TRUE(player->notifySoftKeyboard(view(), 7)) << "an unknown kind does nothing";
    EXPECT_EQ(log.size(), 3u);
    list->focusNode = nullptr;
}

TEST_F(ViewCursorTest, TheCompositionIsMadeOnFirstUseAndAFocusChangeCommitsIt)
{
    playMovie();
    TextBuffer* text = player->compositionText(view());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(player->compositionText(view()), text) << "made once";
    text->setFromUtf8("abc", 3);
    player->compositionClauses(view())->push_back(2);
    client.composing = true;
    player->onFocusChange(view(), false);
    EXPECT_EQ(player->compositionText(view())->length, 3) << "a running composition is left alone";
    client.composing = false;
    client.keepsComposition = true;
    player->onFocusChange(view(), false);
    EXPECT_EQ(player->compositionText(view())->length, 3) << "the platform keeps it";
    client.keepsComposition = false;
    player->onFocusChange(view(), true);
    EXPECT_EQ(player->compositionText(view())->length, 0) << "committed: a new, empty record";
    EXPECT_TRUE(player->compositionClauses(view())->empty());
}

}  // namespace view_cursor_test
