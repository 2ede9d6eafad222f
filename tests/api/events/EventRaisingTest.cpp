// The event-raising helpers on a headless core player: nothing is built when
// nobody listens, the constructor arguments each helper passes by its
// signature, the input helpers' tests (interactive dispatcher, related
// object, dispatched flag, the redraw after the event), gesture phases,
// progress sizes, nested IME events, listener errors and the nesting limit,
// and the walk of a display subtree.
#include "tests/api/events/RaisingFixture.h"

#include "player/display/node/SObject.h"

#include <cmath>
#include <functional>

namespace tolvane {
namespace event_raising_test {

// Registers listeners on two display objects, one that takes input events and one that does not,
// raises events through the dispatch helpers and reads back what was built and called. Two traces
// carry the results: constructions, with the class id and argument texts of the recorded event
// objects, and calls, which the counting listeners raise. Both pile up during a test, so the
// table-driven tests that read them clear them before each row. The bool a helper returns tells
// whether a listener prevented the default, not whether an event was raised; for input events the
// dispatched flag tells that.
class EventRaisingTest : public RaisingFixture {
protected:
    void SetUp() override
    {
        RaisingFixture::SetUp();
        start(/*debugger=*/false);
        // These include the class ids the tests compare with, such as 266 for a mouse event, 296
        // for the core's outputProgress and 403 for a transform gesture. A test that inspects
        // another event class needs its id added here.
        for (int32_t id : {29, 264, 266, 276, 280, 285, 286, 287, 296, 401, 402, 403})
            record(id);
        stage = displayObject(kStageClassId);
        plain = displayObject(kDisplayObjectClassId);
    }
    // A listener on the dispatcher for the type that counts its calls.
    void counting(EventDispatcherObject* d, const char* type)
    {
        // One counter serves all types and both dispatchers, so a test that wants the count of a
        // single raise has to reset calls first.
        listen(d, type, listener([this](EventObject*) { ++calls; }));
    }

    EventDispatcherObject* stage = nullptr;
    EventDispatcherObject* plain = nullptr;
    int calls = 0;
};

TEST_F(EventRaisingTest, NothingIsBuiltWhenNobodyListensButInputStillCounts)
{
    bool dispatched = false;
    // This test adds no listener, so the helper returns without building an event object and
    // leaves the flag false. The time of the last user input is written all the same, which the
    // comparison with 0 below relies on.
    EXPECT_FALSE(stage->dispatchMouseEvent(name("click"), true, false, 200, 400, nullptr, 0, 1, &dispatched));
    EXPECT_TRUE(constructions.empty());
    EXPECT_FALSE(dispatched);
    EXPECT_GT(player->m_lastUserInputSeconds, 0) << "input nobody hears still counts";
    EXPECT_FALSE(stage->dispatchBasicEvent(name("complete"), false, false));
    EXPECT_FALSE(stage->dispatchProgressEvent(name("progress"), false, false, 1, 2));
    EXPECT_TRUE(constructions.empty());
}

TEST_F(EventRaisingTest, TheInputTestsDecideWhatIsRaised)
{
    counting(stage, "click");
    counting(plain, "keyDown");
    struct Case {
        const char* name;
        std::function<bool(bool*)> raise;
        size_t constructions;
        // The flag is the one sign the caller gets that an input event was really raised, because
        // the return value is false in each of these rows.
        bool dispatched;
    };
    // The refused rows do have a listener for their type: click on stage and keyDown on plain. So
    // the missing construction comes from the input test and not from the shortcut taken when
    // nobody listens. The second row differs from the first mainly in its related object, plain,
    // which is enough to stop the event.
    const Case cases[] = {
        {"mouse on an interactive object",
         [&](bool* d) { return stage->dispatchMouseEvent(name("click"), true, false, 200, 400, nullptr, 3, 2, d); }, 1,
         true},
        {"a related object that is not interactive",
         [&](bool* d) { return stage->dispatchMouseEvent(name("click"), true, false, 0, 0, plain, 0, 1, d); }, 0,
         false},
        {"keyboard on a non-interactive dispatcher",
         [&](bool* d) { return plain->dispatchKeyboardEvent(name("keyDown"), true, false, 65, 65, 0, d); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constructions.clear();
        calls = 0;
        bool dispatched = false;
        // False also for the row whose listener runs, since a counting listener never calls
        // preventDefault.
        EXPECT_FALSE(c.raise(&dispatched));
        EXPECT_EQ(constructions.size(), c.constructions);
        EXPECT_EQ(dispatched, c.dispatched);
        // One event object means one listener call here, as each type has a single listener; a
        // refused event must leave both numbers at 0.
        EXPECT_EQ(calls, static_cast<int>(c.constructions));
    }
}

TEST_F(EventRaisingTest, EachHelperPassesItsValuesInSignatureOrder)
{
    // Without a listener the helper would build nothing and there would be no arguments to
    // compare, so each type raised below gets one.
    for (const char* type : {"click", "keyDown", "touchBegin", "accelerometer", "progress", "outputProgress"})
        counting(stage, type);
    // The position is in twips, 20 to a pixel, so x 100 and y 60 must arrive as 5 and 3. Contact
    // sizes and pressure are passed as they are, and their values are exact in binary so that the
    // texts match.
    TouchEventData touch;
    touch.x = 100;
    touch.y = 60;
    touch.contactX = 1.5f;
    touch.contactY = 2.5f;
    touch.pressure = 0.25f;
    touch.id = 7;
    touch.primaryPoint = true;
    // Makes 2147483653, which is 6 above the largest int32_t. A size cut to 32 bits on its way
    // would come out as another number.
    const double beyond = 2147483648.0 + 5;
    struct Case {
        const char* name;
        std::function<void()> raise;
        int32_t classId;
        std::vector<std::string> args;
    };
    // In the mouse row the fraction of a twip is dropped before the division: 200.9 becomes 200
    // and then 10 pixels, not 10.045, while 401 gives 20.05. The delta 3 sits between four flags
    // and two more, and the click count 2 comes last. The two outputProgress rows carry the same
    // text but different string objects: only the core's own interned string selects class 296,
    // although the listener is found for both.
    const Case cases[] = {
        {"mouse: pixels from twips, delta, the five keys, click count",
         [&] { stage->dispatchMouseEvent(name("click"), true, false, 200.9, 401, nullptr, 3, 2, nullptr); }, 266,
         {"click", "true", "false", "10", "20.05", "null", "false", "false", "false", "false", "3", "false", "false",
          "2"}},
        {"keyboard: the codes and the five keys",
         [&] { stage->dispatchKeyboardEvent(name("keyDown"), true, true, 97, 65, 1, nullptr); }, 276,
         {"keyDown", "true", "true", "97", "65", "1", "false", "false", "false", "false", "false"}},
        {"touch: id, primary, pixels, sizes and pressure unscaled",
         [&] { stage->dispatchTouchEvent(name("touchBegin"), true, false, &touch, nullptr, nullptr); }, 286,
         {"touchBegin", "true", "false", "7", "true", "5", "3", "1.5", "2.5", "0.25", "null", "false", "false",
          "false", "false", "false"}},
        {"accelerometer: the timestamp first",
         [&] { stage->dispatchAccelerometerEvent(name("accelerometer"), false, false, 1, 2, 3, 40); }, 264,
         {"accelerometer", "false", "false", "40", "1", "2", "3"}},
        {"progress: sizes above 2^31 stay exact",
         [&] { stage->dispatchProgressEvent(name("progress"), false, false, 10, static_cast<int64_t>(beyond)); }, 280,
         {"progress", "false", "false", "10", "2147483653"}},
        {"outputProgress not interned: a ProgressEvent",
         [&] { stage->dispatchProgressEvent(fresh("outputProgress"), false, false, 1, 2); }, 280,
         {"outputProgress", "false", "false", "1", "2"}},
        {"the core's outputProgress: an OutputProgressEvent",
         [&] { stage->dispatchProgressEvent(name("outputProgress"), false, false, 1, 2); }, 296,
         {"outputProgress", "false", "false", "1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constructions.clear();
        c.raise();
        // Has to be an ASSERT, since the next lines index the first entry.
        ASSERT_EQ(constructions.size(), 1u);
        EXPECT_EQ(constructions[0].classId, c.classId);
        EXPECT_EQ(constructions[0].args, c.args);
    }
}

TEST_F(EventRaisingTest, GesturePhasesRaiseOneEventPerPhaseBit)
{
    for (const char* type : {"gestureZoom", "gesturePressAndTap"})
        counting(stage, type);
    struct Case {
        const char* name;
        const char* type;
        // As the rows show, 2 stands for begin, 1 for update, 4 for end and 8 for all. Begin is
        // raised before update although its bit is the higher one.
        uint8_t bits;
        // Nonzero turns a gestureZoom from class 287 into class 403. gesturePressAndTap gives 402
        // with the value set too.
        uint8_t transform;
        int32_t classId;
        std::vector<std::string> phases;
    };
    // For 2 | 16 the begin bit sets the phase and bit 16, which has no phase of its own, still
    // raises an event that carries begin again. With no bit set one event is raised nevertheless,
    // so a gesture without phases is not lost.
    const Case cases[] = {
        {"begin, update and end in order", "gestureZoom", 2 | 1 | 4, 0, 287, {"begin", "update", "end"}},
        {"no phase bit: one event with a null phase", "gestureZoom", 0, 0, 287, {"null"}},
        {"an unknown bit keeps the previous phase", "gestureZoom", 2 | 16, 0, 287, {"begin", "begin"}},
        {"all", "gestureZoom", 8, 0, 287, {"all"}},
        {"a transform gesture", "gestureZoom", 2, 1, 403, {"begin"}},
        {"press and tap", "gesturePressAndTap", 4, 1, 402, {"end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constructions.clear();
        GestureEventData gesture;
        gesture.phaseBits = c.bits;
        gesture.transform = c.transform;
        gesture.stageX = 40;
        gesture.stageY = 80;
        bool dispatched = false;
        stage->dispatchGestureEvent(name(c.type), true, false, &gesture, &dispatched);
        EXPECT_TRUE(dispatched);
        std::vector<std::string> phases;
        for (const Construction& made : constructions) {
            EXPECT_EQ(made.classId, c.classId);
            // Guards the indexed reads below: argument 3 is the phase, 4 and 5 are the position.
            // Stage coordinates 40 and 80 are twips and arrive as 2 and 4 pixels.
            ASSERT_GE(made.args.size(), 6u);
            EXPECT_EQ(made.args[4], "2");
            EXPECT_EQ(made.args[5], "4");
            phases.push_back(made.args[3]);
        }
        // Comparing the whole list checks the number of events and their order at once.
        EXPECT_EQ(phases, c.phases);
    }
}

TEST_F(EventRaisingTest, UpdateAfterEventRedrawsOnceAndClearsTheRequest)
{
    // The request is made inside the listener, while the event is still being dispatched; the
    // helper looks at it once the listeners are done.
    auto asking = [this](EventDispatcherObject* d, const char* type) {
        listen(d, type, listener([this](EventObject*) { player->requestUpdateAfterEvent(); }));
    };
    for (const char* type : {"timer", "click", "keyDown", "touchTap"})
        asking(stage, type);
    TouchEventData touch;
    struct Case {
        const char* name;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"timer", [&] { stage->dispatchTimerEvent(name("timer"), false, false); }},
        {"mouse", [&] { stage->dispatchMouseEvent(name("click"), true, false, 0, 0, nullptr, 0, 1, nullptr); }},
        {"keyboard", [&] { stage->dispatchKeyboardEvent(name("keyDown"), true, false, 0, 0, 0, nullptr); }},
        {"touch", [&] { stage->dispatchTouchEvent(name("touchTap"), true, false, &touch, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The redraw count runs on from row to row, so each row compares with its own starting
        // value.
        const int before = player->viewRedraws;
        c.raise();
        EXPECT_EQ(player->viewRedraws, before + 1);
        // A request left standing would cause a redraw after the next event too, even if no
        // listener asked for one.
        EXPECT_FALSE(player->updateAfterEventRequested());
    }
    // Without a request nothing is redrawn.
    const int before = player->viewRedraws;
    // This listener does run but asks for nothing, while timerComplete has no listener at all.
    // Neither may cause a redraw.
    counting(stage, "complete");
    stage->dispatchBasicEvent(name("complete"), false, false);
    stage->dispatchTimerEvent(name("timerComplete"), false, false);
    EXPECT_EQ(player->viewRedraws, before);
}

TEST_F(EventRaisingTest, ANestedIMEEventIsRefused)
{
    // Takes the answer of each inner call. Were the inner event raised, its listener would call
    // dispatchIMEEvent again and recurse.
    std::vector<bool> inner;
    listen(stage, "imeStartComposition",
           listener([&](EventObject*) { inner.push_back(stage->dispatchIMEEvent()); }));
    // False for the outer event too, because nothing prevented its default. The refusal therefore
    // shows in the single construction below and not in the return values.
    EXPECT_FALSE(stage->dispatchIMEEvent());
    EXPECT_EQ(inner, std::vector<bool>{false});
    ASSERT_EQ(constructions.size(), 1u);
    EXPECT_EQ(constructions[0].classId, 401);
    EXPECT_EQ(constructions[0].args, std::vector<std::string>{"imeStartComposition"});
    // Once the outer one is done, the next IME event is raised again.
    stage->dispatchIMEEvent();
    EXPECT_EQ(inner, (std::vector<bool>{false, false})) << "the second outer event ran and refused its inner one";
    EXPECT_EQ(constructions.size(), 2u);
}

TEST_F(EventRaisingTest, AThrowingListenerIsReportedAndTheOthersRun)
{
    // Listeners run in the order they were added, so the one that throws comes first and the
    // second one proves that dispatch went on.
    std::vector<std::string> order;
    listen(stage, "change", listener([&](EventObject*) {
               order.push_back("thrower");
               toplevel->throwTypeError(1009);
           }));
    listen(stage, "change", listener([&](EventObject* e) {
               order.push_back("preventer");
               e->preventDefault();
           }));
    // True means the default was prevented: the second listener's preventDefault counts despite
    // the error before it.
    EXPECT_TRUE(stage->dispatchBasicEvent(name("change"), false, true));
    // Compared before the second dispatch, which appends the same two entries again.
    EXPECT_EQ(order, (std::vector<std::string>{"thrower", "preventer"}));
    EXPECT_NE(consoleText().find("1009"), std::string::npos) << consoleText();
    // Not cancelable: the default cannot be prevented.
    EXPECT_FALSE(stage->dispatchBasicEvent(name("change"), false, false));
}

TEST_F(EventRaisingTest, NestingPastTheLimitIsReportedOnceAndAnswersFalse)
{
    int depth = 0;
    // Each answer is stored when its nested call returns, so the innermost call writes the first
    // entry.
    std::vector<bool> answers;
    listen(stage, "deep", listener([&](EventObject*) {
               ++depth;
               // Ends the recursion if the dispatcher's own limit does not. A depth below 300
               // afterwards shows that the dispatcher stopped it.
               if (depth < 300)
                   answers.push_back(stage->dispatchBasicEvent(name("deep"), false, false));
           }));
    stage->dispatchBasicEvent(name("deep"), false, false);
    size_t reports = 0;
    // Counts the places where the error number appears in the console text; the search resumes one
    // character after each hit.
    for (size_t at = consoleText().find("2094"); at != std::string::npos; at = consoleText().find("2094", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << consoleText();
    EXPECT_LT(depth, 300) << "the walk stopped at the limit";
    ASSERT_FALSE(answers.empty());
    EXPECT_FALSE(answers.back());
}

TEST_F(EventRaisingTest, TheDisplayNodeWalkSkipsChildrenWithoutScriptObjects)
{
    // container: first (with a child), second without a script object
    // (with a child of its own), third.
    EventDispatcherObject* container = displayObject(kDisplayObjectClassId);
    // Nodes are linked below this one in the order they are made, which is also the sibling order
    // the walk is compared with.
    SObject* top = nodeOf(container);
    EventDispatcherObject* first = displayObject(kDisplayObjectClassId, top);
    // A bare node: it has no dispatcher to raise the event on, so the walk also leaves out what
    // hangs below it.
    SObject* second = newNode(top);
    EventDispatcherObject* third = displayObject(kDisplayObjectClassId, top);
    EventDispatcherObject* firstChild = displayObject(kDisplayObjectClassId, nodeOf(first));
    EventDispatcherObject* secondChild = displayObject(kDisplayObjectClassId, second);

    std::vector<std::string> seen;
    auto mark = [&](EventDispatcherObject* d, const std::string& label) {
        // The label is captured by value because the listener outlives this call; seen belongs to
        // the test body and outlives the dispatch, so a reference will do.
        listen(d, "addedToStage", listener([&seen, label](EventObject*) { seen.push_back(label); }));
    };
    mark(container, "container");
    mark(first, "first");
    mark(third, "third");
    mark(firstChild, "first's child");
    mark(secondChild, "second's child");
    container->dispatchBasicEventOnDisplayNode(name("addedToStage"), false, false, top);
    // Parents come before their children and a subtree is finished before the next sibling, hence
    // first's child before third. The second child's listener is registered but stays silent,
    // since its parent node was skipped.
    EXPECT_EQ(seen, (std::vector<std::string>{"container", "first", "first's child", "third"}));
}

TEST_F(EventRaisingTest, AShutDownPlayerRaisesNothing)
{
    counting(stage, "complete");
    // The listener is already in place here, so the silence that follows comes from the shutdown
    // and not from a missing listener.
    player->requestQuit();
    EXPECT_FALSE(stage->dispatchBasicEvent(name("complete"), false, false));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(constructions.empty());
}

}  // namespace event_raising_test
}  // namespace tolvane
