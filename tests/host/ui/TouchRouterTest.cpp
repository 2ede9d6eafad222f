// Fingers to touches: through the windows' hit tests to the view under the
// finger, the same touch object for a finger's whole life, places read in
// any view, fingers of one call in one callback, single-touch views, the
// finger limit, and the refusals.
#include "host/base/Clock.h"
#include "host/ui/TouchRouter.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "tests/host/ui/UiTestFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace host {
namespace {

// Feeds numbered fingers and their places to a TouchRouter and checks which view hears of them, in
// which callbacks and with which touches. The fixture sets up a window with a full-size view and a
// smaller scaled square inside it, both of which record what they receive. The router remembers
// its fingers between calls, so a finger has to go down before it can move or lift, and tests that
// leave one down rely on that. A second kind of view writes callbacks as text and can call the
// router again from inside one.
struct Callback {
    std::string kind;
    // The set holds shared touches, not snapshots: a phase or place read from it later is the
    // touch's latest one, not the one at the time of the callback.
    TouchSet touches;
    // Stored as a number during the callback, so fingers lifted later do not change it.
    size_t eventTouches;
};

// No override calls its base, so a touch ends at the view that records it and does not travel up
// to the superview. An empty log in the back view thus shows that the square took the finger.
class TouchView : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet& t, const Event& e) override { seen.push_back({"began", t, e.allTouches().size()}); }
    void touchesMoved(const TouchSet& t, const Event& e) override { seen.push_back({"moved", t, e.allTouches().size()}); }
    void touchesEnded(const TouchSet& t, const Event& e) override { seen.push_back({"ended", t, e.allTouches().size()}); }
    void touchesCancelled(const TouchSet& t, const Event& e) override {
        seen.push_back({"cancelled", t, e.allTouches().size()});
    }
    std::vector<Callback> seen;
};

class HostTouchRouter : public HostUiTest {
protected:
    void SetUp() override {
        // Runs first, so that the window is made after the process's application and device were
        // reset.
        HostUiTest::SetUp();
        m_window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        m_back = std::make_shared<TouchView>(Rect(0, 0, 320, 480));
        m_square = std::make_shared<TouchView>(Rect(100, 100, 100, 100));
        // Halved about its centre (150, 150), the square covers 125 to 175 on both axes of the
        // window. A finger at (150, 150) or (160, 160) hits it, one at (30, 30) lands on the back
        // view.
        m_square->setTransform(affineTransformMakeScale(0.5f, 0.5f));
        m_window->addSubview(m_back);
        m_back->addSubview(m_square);
        // Needed for hits at all: a hidden window gives its fingers no view.
        m_window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> m_window;
    std::shared_ptr<TouchView> m_back;
    std::shared_ptr<TouchView> m_square;
    TouchRouter m_router;
};

TEST_F(HostTouchRouter, ATapReachesTheViewUnderTheFingerWithOnePersistentTouch) {
    const uint64_t t0 = Clock::now();
    ASSERT_TRUE(m_router.down({{0, {150, 150}}}, t0));
    ASSERT_TRUE(m_router.move({{0, {160, 140}}}, t0 + 1'000'000));
    // The finger lifts at a place it never reported moving to. That place comes with the ended
    // callback, and no extra moved callback is sent for it.
    ASSERT_TRUE(m_router.up({{0, {170, 130}}}, t0 + 2'500'000'000));
    EXPECT_TRUE(m_back->seen.empty());
    ASSERT_EQ(3u, m_square->seen.size());
    const std::shared_ptr<Touch> touch = m_square->seen[0].touches.at(0);
    for (const Callback& callback : m_square->seen) {
        ASSERT_EQ(1u, callback.touches.size());
        // Compares pointers: it is one object from began to ended, not equal copies.
        EXPECT_EQ(touch, callback.touches[0]);
    }
    EXPECT_EQ("began", m_square->seen[0].kind);
    EXPECT_EQ("moved", m_square->seen[1].kind);
    EXPECT_EQ("ended", m_square->seen[2].kind);
    EXPECT_EQ(TouchPhase::Ended, touch->phase());
    EXPECT_EQ(m_square, touch->view());
    EXPECT_EQ(m_window, touch->window());
    EXPECT_EQ(t0 + 2'500'000'000, touch->timestampNanoseconds());
    // The same moment as a floating-point number of seconds.
    EXPECT_DOUBLE_EQ(static_cast<double>(t0 + 2'500'000'000) / 1e9, touch->timestamp());
    // (170, 130) in the square, which is scaled by a half about its centre (150, 150).
    const Point inSquare = touch->locationInView(m_square.get());
    // Undoing the scale gives (170 - 150) / 0.5 + 50 = 90 across and (130 - 150) / 0.5 + 50 = 10
    // down, in the square's own 100 × 100 coordinates.
    EXPECT_NEAR(90, inSquare.x, 1e-3);
    EXPECT_NEAR(10, inSquare.y, 1e-3);
    EXPECT_EQ((Point{170, 130}), touch->locationInView(nullptr));
    // The place before the lift, as given by the one move.
    EXPECT_EQ((Point{160, 140}), touch->previousLocationInView(m_window.get()));
    EXPECT_EQ(0u, m_router.fingersDown());
}

TEST_F(HostTouchRouter, FingersOfOneCallShareACallbackAndTheEventHoldsAllFingers) {
    // Without this the back view would hear of its first finger alone.
    m_back->setMultipleTouchEnabled(true);
    const uint64_t t = Clock::now();
    ASSERT_TRUE(m_router.down({{7, {10, 10}}}, t));
    // Fingers 0 and 1 fall on the back view and 2 on the square, so this one call makes one
    // callback for each view. The event counts 4, as finger 7 from the earlier call is still down.
    ASSERT_TRUE(m_router.down({{0, {20, 20}}, {1, {30, 30}}, {2, {150, 150}}}, t + 1));
    ASSERT_EQ(2u, m_back->seen.size());
    EXPECT_EQ(1u, m_back->seen[0].touches.size());
    EXPECT_EQ(2u, m_back->seen[1].touches.size());
    EXPECT_EQ(4u, m_back->seen[1].eventTouches);
    ASSERT_EQ(1u, m_square->seen.size());
    // Finger 7 was not part of the last call, so its phase has gone from began to stationary.
    EXPECT_EQ(TouchPhase::Stationary, m_router.touchOf(7)->phase());
    // Finger 1 is named in the call but given its old place, so it counts as stationary and not as
    // moved.
    ASSERT_TRUE(m_router.move({{0, {21, 21}}, {1, {30, 30}}}, t + 2));
    EXPECT_EQ(TouchPhase::Moved, m_router.touchOf(0)->phase());
    EXPECT_EQ(TouchPhase::Stationary, m_router.touchOf(1)->phase());
    ASSERT_TRUE(m_router.up({{0, {21, 21}}, {2, {150, 150}}}, t + 3));
    EXPECT_EQ("ended", m_back->seen.back().kind);
    // The fingers being lifted are still in the event of their own ended callback; they are gone
    // from the count just after it.
    EXPECT_EQ(4u, m_back->seen.back().eventTouches);
    EXPECT_EQ("ended", m_square->seen.back().kind);
    EXPECT_EQ(2u, m_router.fingersDown());
    m_router.cancelAll(t + 4);
    EXPECT_EQ("cancelled", m_back->seen.back().kind);
    // Fingers 7 and 1 were left, and the cancel reports both in one callback.
    EXPECT_EQ(2u, m_back->seen.back().touches.size());
    EXPECT_EQ(0u, m_router.fingersDown());
}

// The fingers of a set, in order, as "0 1".
std::string fingersOf(const TouchSet& touches) {
    std::string out;
    for (const std::shared_ptr<Touch>& touch : touches) {
        // Keeps the order of the set, so the expected lines below check the order of the fingers
        // too.
        out += (out.empty() ? "" : " ") + std::to_string(touch->finger());
    }
    return out;
}

// Each callback as "kind: the call's fingers / the event's fingers"; a hook
// may call the router from inside a callback.
class ListingView : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet& t, const Event& e) override { note("began", t, e); }
    void touchesMoved(const TouchSet& t, const Event& e) override { note("moved", t, e); }
    void touchesEnded(const TouchSet& t, const Event& e) override { note("ended", t, e); }
    void touchesCancelled(const TouchSet& t, const Event& e) override { note("cancelled", t, e); }
    std::vector<std::string> lines;
    // Runs in the middle of a callback, after its line was begun and before it is finished.
    std::function<void(const std::string& kind, const TouchSet&)> hook;

private:
    void note(const std::string& kind, const TouchSet& t, const Event& e) {
        // An index and not a reference, because a hook may cause nested callbacks that append
        // lines; that can move the vector's storage and makes this line no longer the last.
        const size_t at = lines.size();
        lines.push_back(kind + ": " + fingersOf(t) + " / " + fingersOf(e.allTouches()));
        if (hook) {
            hook(kind, t);
        }
        // The call's set is whole after whatever the hook did.
        lines[at] += " | " + fingersOf(t);
    }
};

TEST_F(HostTouchRouter, EachCallsEventHoldsTheFingersOfThatMomentAndACallFromACallbackGetsItsOwnLists) {
    auto view = std::make_shared<ListingView>(Rect(0, 0, 320, 480));
    view->setMultipleTouchEnabled(true);
    // Added last and as large as the window, so it lies in front of the fixture's views and takes
    // every finger.
    m_window->addSubview(view);
    const uint64_t t = Clock::now();
    ASSERT_TRUE(m_router.down({{0, {10, 10}}}, t));
    ASSERT_TRUE(m_router.down({{1, {20, 20}}}, t + 1));
    ASSERT_TRUE(m_router.move({{0, {11, 10}}}, t + 2));
    // The fingers are named as 1, 0. The callback's own set keeps that order, while the event
    // lists them as 0 1.
    ASSERT_TRUE(m_router.move({{1, {21, 20}}, {0, {12, 10}}}, t + 3));
    ASSERT_TRUE(m_router.up({{0, {12, 10}}}, t + 4));
    ASSERT_TRUE(m_router.move({{1, {22, 20}}}, t + 5));
    ASSERT_TRUE(m_router.down({{2, {30, 30}}}, t + 6));
    m_router.cancelAll(t + 7);
    ASSERT_TRUE(m_router.down({{3, {40, 40}}}, t + 8));
    // Finger 3's first move lifts it from inside the callback, and its lift
    // lands finger 4.
    view->hook = [&](const std::string& kind, const TouchSet& touches) {
        // Asking for finger 3 by name ends the nesting: finger 4's began matches neither branch.
        if (kind == "moved" && fingersOf(touches) == "3") {
            EXPECT_TRUE(m_router.up({{3, {41, 40}}}, t + 10));
        } else if (kind == "ended" && fingersOf(touches) == "3") {
            EXPECT_TRUE(m_router.down({{4, {50, 50}}}, t + 11));
        }
    };
    // One call from outside, three callbacks inside each other: the move lifts finger 3, and its
    // ended callback puts finger 4 down. The set of the move must still read 3 once both have
    // returned.
    ASSERT_TRUE(m_router.move({{3, {41, 40}}}, t + 9));
    view->hook = nullptr;
    ASSERT_TRUE(m_router.move({{4, {51, 50}}}, t + 12));
    ASSERT_TRUE(m_router.up({{4, {51, 50}}}, t + 13));
    // The part after the bar is written once the hook is done, so a set changed by a nested call
    // would show up there.
    const std::vector<std::string> expected = {
        "began: 0 / 0 | 0",
        "began: 1 / 0 1 | 1",
        "moved: 0 / 0 1 | 0",
        "moved: 1 0 / 0 1 | 1 0",
        "ended: 0 / 0 1 | 0",
        "moved: 1 / 1 | 1",
        "began: 2 / 1 2 | 2",
        "cancelled: 1 2 / 1 2 | 1 2",
        "began: 3 / 3 | 3",
        "moved: 3 / 3 | 3",
        "ended: 3 / 3 | 3",
        "began: 4 / 4 | 4",
        "moved: 4 / 4 | 4",
        "ended: 4 / 4 | 4",
    };
    // A nested call's line comes before the end of the call around it.
    EXPECT_EQ(expected, view->lines);
    EXPECT_EQ(0u, m_router.fingersDown());
}

TEST_F(HostTouchRouter, ASingleTouchViewTakesOnlyTheFirstFinger) {
    m_square->setMultipleTouchEnabled(false);
    const uint64_t t = Clock::now();
    ASSERT_TRUE(m_router.down({{0, {150, 150}}}, t));
    // Succeeds although the view takes no second finger: the router follows it, so its move and
    // lift succeed too, without a callback.
    ASSERT_TRUE(m_router.down({{1, {160, 160}}}, t));
    ASSERT_TRUE(m_router.move({{1, {161, 161}}}, t));
    ASSERT_TRUE(m_router.up({{1, {161, 161}}}, t));
    EXPECT_EQ(1u, m_square->seen.size());
    m_square->setMultipleTouchEnabled(true);
    ASSERT_TRUE(m_router.down({{2, {160, 160}}}, t));
    // Finger 0 is still down, so finger 2 is a second finger on the view, delivered now that the
    // view allows several.
    EXPECT_EQ(2u, m_square->seen.size());
}

TEST_F(HostTouchRouter, RefusedFingersDeliverNothing) {
    const uint64_t t = Clock::now();
    // Stays down through the table. The first row needs it to be refused as down already, and the
    // infinite move needs it so that the place is what is refused and not the finger.
    ASSERT_TRUE(m_router.down({{0, {10, 10}}}, t));
    struct Case {
        const char* label;
        // A plain function pointer, which a lambda without captures converts to; so the router,
        // the time and the text for the problem come in as arguments.
        bool (*act)(TouchRouter&, uint64_t, std::string*);
        const char* reason;
    };
    const Case cases[] = {
        {"down twice", [](TouchRouter& r, uint64_t t, std::string* p) { return r.down({{0, {1, 1}}}, t, p); },
         "is down already"},
        {"same finger twice in a call",
         [](TouchRouter& r, uint64_t t, std::string* p) { return r.down({{5, {1, 1}}, {5, {2, 2}}}, t, p); },
         "given twice"},
        {"move a finger not down", [](TouchRouter& r, uint64_t t, std::string* p) { return r.move({{3, {1, 1}}}, t, p); },
         "is not down"},
        {"lift a finger not down", [](TouchRouter& r, uint64_t t, std::string* p) { return r.up({{3, {1, 1}}}, t, p); },
         "is not down"},
        {"no finger", [](TouchRouter& r, uint64_t t, std::string* p) { return r.down({}, t, p); }, "no finger"},
        {"not a number",
         [](TouchRouter& r, uint64_t t, std::string* p) {
             return r.down({{4, {std::numeric_limits<float>::quiet_NaN(), 1}}}, t, p);
         },
         "not finite"},
        {"infinite", [](TouchRouter& r, uint64_t t, std::string* p) {
             return r.move({{0, {1, std::numeric_limits<float>::infinity()}}}, t, p);
         },
         "not finite"},
    };
    for (const Case& c : cases) {
        const size_t before = m_back->seen.size();
        std::string problem;
        EXPECT_FALSE(c.act(m_router, t, &problem)) << c.label;
        EXPECT_NE(std::string::npos, problem.find(c.reason)) << c.label << ": " << problem;
        // A refusal applies to the whole call: the finger given twice is not delivered even once.
        EXPECT_EQ(before, m_back->seen.size()) << c.label;
    }
    // The device's limit: eleven fingers at once, not twelve.
    TouchRouter router;
    // A new router, since the other one still holds finger 0. The numbers run from 0 to 10000 in
    // steps of 1000, which shows that the limit counts fingers and does not bound their numbers.
    for (int32_t finger = 0; finger < 11; ++finger) {
        ASSERT_TRUE(router.down({{finger * 1000, {1, 1}}}, t));
    }
    std::string problem;
    EXPECT_FALSE(router.down({{99, {1, 1}}}, t, &problem));
    EXPECT_NE(std::string::npos, problem.find("more than 11"));
    router.cancelAll(t);
}

TEST_F(HostTouchRouter, AFingerOutsideEveryViewIsFollowedButNotDelivered) {
    m_window->setHidden(true);
    const uint64_t t = Clock::now();
    ASSERT_TRUE(m_router.down({{0, {150, 150}}}, t));
    // The router has a touch for the finger, but one without a view.
    EXPECT_EQ(nullptr, m_router.touchOf(0)->view());
    ASSERT_TRUE(m_router.up({{0, {151, 150}}}, t));
    EXPECT_TRUE(m_square->seen.empty());
    m_window->setHidden(false);
    // Off the screen, far away.
    ASSERT_TRUE(m_router.down({{0, {-1e9f, 1e9f}}}, t));
    // Places far outside the screen are finite numbers, so they are accepted and merely hit
    // nothing.
    EXPECT_EQ(nullptr, m_router.touchOf(0)->view());
    m_router.cancelAll(t);
    // Checked after the cancel, so the cancelled callback has not gone to some view either.
    EXPECT_TRUE(m_back->seen.empty());
}

}  // namespace
}  // namespace host
