// The view model: hit tests under transforms, point and rectangle
// conversion between views, display on request only, the view tree and its
// layers, autoresizing, and animations whose did-stop comes later.
#include "host/runloop/Timer.h"
#include "host/ui/View.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"
#include "tests/host/ui/UiTestFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace host {
namespace {

// Builds small trees of views and checks what the view model makes of them: hits and coordinates
// under transforms, display requests, the layer tree, windows, autoresizing, the responder chain
// and animations. The tables build a new tree for every row, so one row's change cannot reach the
// next. Small view classes count or list the calls they get, which is how a test sees that
// something happened once, late or not at all. The animation tests step the main run loop on the
// fixture's virtual clock, so their durations pass without real waiting. Computed coordinates are
// mostly compared within kNear.
constexpr float kNear = 1e-3f;

// The angle is rounded to float, so the cosine of a quarter turn need not come out as an exact
// zero; tests that turn a view allow for that with kNear.
float degreesToRadians(double degrees) { return static_cast<float>(radiansForDegrees(degrees)); }

class CountingView : public View {
public:
    using View::View;
    // Called for the layer when a requested display is carried out. It leaves real contents
    // behind, so a test can check the layer as well as the count.
    void displayLayer(Layer& layer) override {
        ++displays;
        layer.setContents(Image::filled(1, 1, PixelLayout::Xrgb32Little, 0xFF00FF00));
    }
    int displays = 0;
};

using HostView = HostUiTest;

// The scaled square covers 100 to 300, so 105 is inside and 99 is not. The moved one covers 210 to
// 310 across. Turned by 45° it is a diamond reaching 50 × √2, about 70.7, from its centre: (200,
// 132) is 68 away and inside, while (153, 153) has 47 + 47 = 94 and is outside, though the
// unturned square would hold it.
TEST_F(HostView, HitTestFollowsTheSubviewsTransform) {
    struct Case {
        const char* label;
        AffineTransform transform;
        Point point;
        bool hitsChild;
        // Makes the changes that are not a transform, before the child joins the root.
        void (*prepare)(View&);
    };
    const auto none = [](View&) {};
    // The child is a 100 × 100 square centred at (200, 200) of a 400 × 400 root.
    const Case cases[] = {
        {"plain, inside", kAffineTransformIdentity, {151, 151}, true, none},
        {"plain, just outside", kAffineTransformIdentity, {149.5f, 200}, false, none},
        {"translated, inside the moved square", affineTransformMakeTranslation(60, 0), {255, 200}, true, none},
        {"translated, where it was", affineTransformMakeTranslation(60, 0), {155, 200}, false, none},
        {"scaled 2, inside the larger square", affineTransformMakeScale(2, 2), {105, 105}, true, none},
        {"scaled 2, just outside", affineTransformMakeScale(2, 2), {99, 200}, false, none},
        {"turned 45°, near a tip", affineTransformMakeRotation(degreesToRadians(45)), {200, 132}, true, none},
        {"turned 45°, in a cut corner", affineTransformMakeRotation(degreesToRadians(45)), {153, 153}, false, none},
        {"hidden", kAffineTransformIdentity, {200, 200}, false, [](View& v) { v.setHidden(true); }},
        {"transparent", kAffineTransformIdentity, {200, 200}, false, [](View& v) { v.setAlpha(0.001f); }},
        {"no touches", kAffineTransformIdentity, {200, 200}, false,
         [](View& v) { v.setUserInteractionEnabled(false); }},
    };
    for (const Case& c : cases) {
        auto root = std::make_shared<View>(Rect(0, 0, 400, 400));
        auto child = std::make_shared<View>(Rect(150, 150, 100, 100));
        child->setTransform(c.transform);
        c.prepare(*child);
        root->addSubview(child);
        const std::shared_ptr<View> hit = root->hitTest(c.point, nullptr);
        // All of these points lie in the root, so a miss on the child gives the root and not null.
        EXPECT_EQ(c.hitsChild ? child.get() : root.get(), hit.get()) << c.label;
    }
    auto root = std::make_shared<View>(Rect(0, 0, 400, 400));
    // The right edge is outside: a width of 400 holds places from 0 up to but not including 400.
    EXPECT_EQ(nullptr, root->hitTest({400, 10}, nullptr));
}

TEST_F(HostView, TheFrontmostSubviewIsHitFirst) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto back = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto front = std::make_shared<View>(Rect(0, 0, 50, 50));
    root->addSubview(back);
    root->addSubview(front);
    EXPECT_EQ(front.get(), root->hitTest({10, 10}, nullptr).get());
    // Outside the smaller front view, so the hit falls through to its sibling behind.
    EXPECT_EQ(back.get(), root->hitTest({60, 60}, nullptr).get());
    root->sendSubviewToBack(front.get());
    // Both views hold this point; just their order has changed.
    EXPECT_EQ(back.get(), root->hitTest({10, 10}, nullptr).get());
}

TEST_F(HostView, PointsAndRectsConvertBetweenTransformedSiblings) {
    auto parent = std::make_shared<View>(Rect(0, 0, 600, 600));
    auto moved = std::make_shared<View>(Rect(0, 0, 100, 100));
    moved->setTransform(affineTransformMakeTranslation(10, 20));
    auto scaled = std::make_shared<View>(Rect(250, 250, 100, 100));
    scaled->setTransform(affineTransformMakeScale(2, 2));
    auto turned = std::make_shared<View>(Rect(80, 290, 40, 20));
    turned->setTransform(affineTransformMakeRotation(degreesToRadians(90)));
    for (const auto& view : {moved, scaled, turned}) {
        parent->addSubview(view);
    }
    // moved (0, 0) is (10, 20) in the parent; in `scaled` (centre 300, 300,
    // twice as large) that is ((10 - 300) / 2 + 50, (20 - 300) / 2 + 50).
    const Point inScaled = moved->convertPointToView({0, 0}, scaled.get());
    EXPECT_NEAR(-95, inScaled.x, kNear);
    EXPECT_NEAR(-90, inScaled.y, kNear);
    // The same pair of views asked from the other side, so the answer must be the same.
    const Point same = scaled->convertPointFromView({0, 0}, moved.get());
    EXPECT_NEAR(-95, same.x, kNear);
    EXPECT_NEAR(-90, same.y, kNear);
    // The rectangle is 100 wide in the parent, and one unit of the scaled view covers two of the
    // parent's, so it measures 50 there.
    const Rect rect = moved->convertRectToView(Rect(0, 0, 100, 100), scaled.get());
    EXPECT_NEAR(-95, rect.origin.x, kNear);
    EXPECT_NEAR(-90, rect.origin.y, kNear);
    EXPECT_NEAR(50, rect.size.width, kNear);
    EXPECT_NEAR(50, rect.size.height, kNear);
    // A quarter-turned 40 × 20 view: its top-left corner is at the parent's
    // (100 + 10, 300 - 20); its bounds rectangle stands 20 × 40.
    const Point corner = turned->convertPointToView({0, 0}, nullptr);
    // From the centre (100, 300) the corner lies at (-20, -10). A quarter turn takes (x, y) to
    // (-y, x), here (10, -20). With no window above, a null view stands for the topmost view's
    // coordinates.
    EXPECT_NEAR(110, corner.x, kNear);
    EXPECT_NEAR(280, corner.y, kNear);
    const Rect standing = turned->convertRectToView(turned->bounds(), parent.get());
    // The turned view spans 90 to 110 across and 280 to 320 down. Its own (0, 0) is now the top
    // right corner, so the rectangle's origin is another corner than the one above.
    EXPECT_NEAR(90, standing.origin.x, kNear);
    EXPECT_NEAR(280, standing.origin.y, kNear);
    EXPECT_NEAR(20, standing.size.width, kNear);
    EXPECT_NEAR(40, standing.size.height, kNear);
    // There and back again.
    const Point there = turned->convertPointFromView({7, 3}, scaled.get());
    const Point back = turned->convertPointToView(there, scaled.get());
    EXPECT_NEAR(7, back.x, kNear);
    EXPECT_NEAR(3, back.y, kNear);
    // Size survives the round trip because a quarter turn maps upright rectangles to upright ones.
    // At 45° each conversion would give a larger enclosing rectangle.
    const Rect frameBack = turned->convertRectFromView(turned->convertRectToView(turned->bounds(), nullptr), nullptr);
    EXPECT_NEAR(40, frameBack.size.width, kNear);
    EXPECT_NEAR(20, frameBack.size.height, kNear);
}

// A view keeps its map to the window between conversions: every change that
// moves it must be seen. Each case converts once (so the map is kept), makes
// one change and converts again. The tree: a window, `top` at (10, 20) in
// it, `child` at (5, 5) in `top`, and `other` at (100, 100) in the window.
TEST_F(HostView, AKeptMapToTheWindowFollowsEveryChange) {
    // The members are made but not yet joined; the loop below does that for each case. In the
    // joined tree child's origin is (10 + 5, 20 + 5) = (15, 25) in the window.
    struct Tree {
        std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        std::shared_ptr<View> top = std::make_shared<View>(Rect(10, 20, 200, 200));
        std::shared_ptr<View> child = std::make_shared<View>(Rect(5, 5, 50, 50));
        std::shared_ptr<View> other = std::make_shared<View>(Rect(100, 100, 50, 50));
    };
    struct Case {
        const char* change;
        void (*apply)(Tree&);
        Point childOrigin;  // child's (0, 0) in the window afterwards
    };
    // Some of the sums: a centre of (130, 140) puts the 200 × 200 view at (30, 40), so child is at
    // (35, 45). A bounds origin of 5 takes 5 off, 15 - 5 = 10. Moving child into other gives 100 +
    // 5 = 105, and putting top there gives 100 + 10 + 5 = 115 and 100 + 20 + 5 = 125.
    const Case cases[] = {
        {"nothing", [](Tree&) {}, {15, 25}},
        {"the superview's frame", [](Tree& t) { t.top->setFrame(Rect(30, 40, 200, 200)); }, {35, 45}},
        {"the superview's centre", [](Tree& t) { t.top->setCenter({130, 140}); }, {35, 45}},
        {"the superview's bounds origin", [](Tree& t) { t.top->setBounds(Rect(5, 0, 200, 200)); }, {10, 25}},
        // Scaled twice about its centre (30, 30 in top): (0, 0) is 25 up and
        // left of it, 50 once scaled.
        {"the view's transform", [](Tree& t) { t.child->setTransform(affineTransformMakeScale(2, 2)); }, {-10, 0}},
        // The centre (110, 120) stays; top's origin goes there.
        {"the superview's anchor point", [](Tree& t) { t.top->layer()->setAnchorPoint({0, 0}); }, {115, 125}},
        {"the superview's layer transform",
         [](Tree& t) { t.top->layer()->setTransform(transform3DMakeAffineTransform(affineTransformMakeTranslation(7, 0))); },
         {22, 25}},
        {"a new superview", [](Tree& t) { t.other->addSubview(t.child); }, {105, 105}},
        // Out of every superview, a view's own coordinates stand for the window's.
        {"no superview", [](Tree& t) { t.child->removeFromSuperview(); }, {0, 0}},
        {"the superview gone",
         [](Tree& t) {
             t.top->removeFromSuperview();
             // Lets go of the test's own hold as well, so top is destroyed while child lives on in
             // the tree struct.
             t.top.reset();
         },
         {0, 0}},
        // Below a plain view, top is the topmost: its own place counts no more.
        {"the window left for a plain view", [](Tree& t) { t.other->addSubview(t.top); }, {115, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Tree t;
        t.window->addSubview(t.top);
        t.window->addSubview(t.other);
        t.top->addSubview(t.child);
        // This conversion and the next go through child's map before the change. An assertion,
        // since the case proves nothing if the start is wrong already.
        ASSERT_NEAR(15, t.child->convertPointToView({0, 0}, nullptr).x, kNear);
        ASSERT_NEAR(15, t.window->convertPointFromView({0, 0}, t.child.get()).x, kNear);
        c.apply(t);
        const Point to = t.child->convertPointToView({0, 0}, nullptr);
        EXPECT_NEAR(c.childOrigin.x, to.x, kNear);
        EXPECT_NEAR(c.childOrigin.y, to.y, kNear);
        // The way back is checked on its own, as a stale inverse would not show in the conversion
        // above.
        const Point back = t.child->convertPointFromView(c.childOrigin, nullptr);
        EXPECT_NEAR(0, back.x, kNear);
        EXPECT_NEAR(0, back.y, kNear);
    }
}

TEST_F(HostView, FrameBoundsAndCentreStayInStep) {
    View view(Rect(10, 20, 100, 50));
    // The centre is (10 + 100 / 2, 20 + 50 / 2).
    EXPECT_EQ((Point{60, 45}), view.center());
    EXPECT_EQ((Rect(0, 0, 100, 50)), view.bounds());
    view.setTransform(affineTransformMakeScale(2, 1));
    // Twice as wide about the same centre: 60 - 200 / 2 = -40. The bounds do not change with the
    // transform, but the frame does.
    EXPECT_EQ((Rect(-40, 20, 200, 50)), view.frame());
    view.setBounds(Rect(5, 5, 40, 40));
    EXPECT_EQ((Point{60, 45}), view.center());
    // New bounds keep the centre and give a frame of 40 × 2 by 40, so it starts at (60 - 40, 45 -
    // 20). The bounds origin of (5, 5) plays no part in it.
    EXPECT_EQ((Rect(20, 25, 80, 40)), view.frame());
    // A view's bounds origin moves what it shows, not where it stands.
    auto top = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 10, 20, 20));
    top->addSubview(parent);
    parent->addSubview(child);
    parent->setBounds(Rect(5, 0, 100, 100));
    // The origin of 5 shifts what the parent shows, 10 - 5 = 5, while in the parent's own
    // coordinates child is still at 10.
    EXPECT_NEAR(5, child->convertPointToView({0, 0}, top.get()).x, kNear);
    EXPECT_NEAR(10, child->convertPointToView({0, 0}, parent.get()).x, kNear);
}

TEST_F(HostView, DisplayHappensOncePerRequest) {
    auto root = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
    auto child = std::make_shared<CountingView>(Rect(0, 0, 5, 5));
    root->addSubview(child);
    // A new view has no display pending, so a walk over the tree calls nobody.
    root->layer()->displayTreeIfNeeded();
    EXPECT_EQ(0, root->displays);
    EXPECT_EQ(0, child->displays);
    child->setNeedsDisplay();
    EXPECT_TRUE(child->layer()->needsDisplay());
    root->layer()->displayTreeIfNeeded();
    // The first walk cleared the request, so the second finds none. A request on child does not
    // mark root either.
    root->layer()->displayTreeIfNeeded();
    EXPECT_EQ(0, root->displays);
    EXPECT_EQ(1, child->displays);
    ASSERT_NE(nullptr, child->layer()->contents());
    root->setNeedsDisplay();
    // Two requests before a display count as one.
    root->setNeedsDisplay();
    root->layer()->displayIfNeeded();
    EXPECT_EQ(1, root->displays);
    EXPECT_FALSE(root->layer()->needsDisplay());
    // A layer whose view went away has no delegate left to call.
    std::shared_ptr<Layer> orphan = child->layer();
    child->removeFromSuperview();
    // Drops the view, while its layer lives on through the pointer taken above.
    child.reset();
    orphan->setNeedsDisplay();
    // A request is pending here, so a layer still pointing to its old view would call into a
    // destroyed object.
    orphan->displayIfNeeded();
    EXPECT_EQ(nullptr, orphan->delegate());
}

TEST_F(HostView, TheLayerTreeFollowsTheViewTree) {
    auto root = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto c = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(c);
    // Goes between the two others, so the sublayers must follow the position and not the order of
    // adding.
    root->insertSubview(b, 1);
    const auto& layers = root->layer()->sublayers();
    ASSERT_EQ(3u, layers.size());
    EXPECT_EQ(a->layer(), layers[0]);
    EXPECT_EQ(b->layer(), layers[1]);
    EXPECT_EQ(c->layer(), layers[2]);
    // The view is there already, so it is moved and not added a second time.
    root->insertSubview(c, 0);
    EXPECT_EQ(c->layer(), root->layer()->sublayers()[0]);
    EXPECT_EQ(c.get(), root->subviews()[0].get());
    auto other = std::make_shared<View>();
    // Adding a view to another superview takes it out of the old one, for the layers as well,
    // which leaves root with two.
    other->addSubview(b);
    EXPECT_EQ(2u, root->subviews().size());
    EXPECT_EQ(other.get(), b->superview().get());
    EXPECT_EQ(other->layer(), b->layer()->superlayer());
    // No cycles: a view never goes under its own subview.
    b->addSubview(other);
    // b is still under other, so the call was ignored and neither view has moved.
    EXPECT_EQ(nullptr, other->superview());
    a->removeFromSuperview();
    EXPECT_EQ(nullptr, a->layer()->superlayer());
    EXPECT_EQ(1u, root->subviews().size());
}

TEST_F(HostView, DeepTreesAreWalkedWithoutTheMachinesStack) {
    auto root = std::make_shared<View>(Rect(0, 0, 10, 10));
    View* at = root.get();
    // Deep enough that a walk calling itself for each level would be likely to run out of stack.
    constexpr int kDepth = 100'000;
    for (int i = 1; i <= kDepth; ++i) {
        auto next = std::make_shared<View>(Rect(0, 0, 10, 10));
        next->setTag(i);
        at->addSubview(next);
        // A plain pointer is enough, since each new view is kept alive by its superview.
        at = next.get();
    }
    // Both marks are set at the very bottom, so the layout and the display have to get through the
    // whole depth.
    at->setNeedsDisplay();
    at->setNeedsLayout();
    root->layoutIfNeeded();
    root->layer()->displayTreeIfNeeded();
    // This shared pointer keeps the deepest view alive after the rest of the chain is gone, so it
    // can still be asked below.
    const std::shared_ptr<View> deepest = root->viewWithTag(kDepth);
    ASSERT_NE(nullptr, deepest);
    EXPECT_EQ(at, deepest.get());
    // No view has this tag, so the search visits the whole chain and comes back empty.
    EXPECT_EQ(nullptr, root->viewWithTag(-1));
    EXPECT_TRUE(deepest->isDescendantOfView(root.get()));
    // Moving the whole chain into a window tells every view, and dropping it
    // does not nest destructors.
    auto window = std::make_shared<Window>(Rect(0, 0, 10, 10));
    window->addSubview(root);
    EXPECT_EQ(window.get(), deepest->window());
    // A weak pointer to a view halfway down: it tells whether the middle of the chain was
    // destroyed without keeping it alive.
    std::weak_ptr<View> watch = root->viewWithTag(kDepth / 2);
    window.reset();
    // The test still holds root, so the chain survives its window, and the deepest view must no
    // longer point to it.
    EXPECT_EQ(nullptr, deepest->window());
    root.reset();
    // Dropping root has released the chain below it, not just root itself.
    EXPECT_TRUE(watch.expired());
}

class WindowWatchingView : public View {
public:
    using View::View;
    // Notes the window at the moment of the call, null when the view has left one. The pointers
    // are compared and not followed.
    void didMoveToWindow() override { windows.push_back(window()); }
    void didMoveToSuperview() override { ++superviewMoves; }
    std::vector<Window*> windows;
    int superviewMoves = 0;
};

TEST_F(HostView, ViewsHearWhenTheyChangeWindows) {
    auto window = std::make_shared<Window>(Rect(0, 0, 10, 10));
    auto other = std::make_shared<Window>(Rect(0, 0, 10, 10));
    auto parent = std::make_shared<WindowWatchingView>();
    auto child = std::make_shared<WindowWatchingView>();
    parent->addSubview(child);
    // The parent is in no window yet, so child changes its superview but not its window.
    EXPECT_TRUE(child->windows.empty());
    EXPECT_EQ(1, child->superviewMoves);
    window->addSubview(parent);
    other->addSubview(parent);
    parent->removeFromSuperview();
    // Going straight from one window to the other makes one entry, with no null in between, and
    // the child hears the same as the parent that was moved.
    const std::vector<Window*> expected = {window.get(), other.get(), nullptr};
    EXPECT_EQ(expected, parent->windows);
    EXPECT_EQ(expected, child->windows);
    // A move within one window does not count as a change of window.
    window->addSubview(parent);
    auto sibling = std::make_shared<View>();
    window->addSubview(sibling);
    sibling->addSubview(parent);
    // Three entries from before and one for coming back into the window; the move under the
    // sibling adds none.
    EXPECT_EQ(4u, child->windows.size());
    EXPECT_EQ(window.get(), child->window());
}

TEST_F(HostView, AutoresizingSharesTheChangeAmongFlexibleParts) {
    // The parent grows by 100 across and 50 down, and the flexible parts share that in proportion
    // to their old sizes. The margins across were 10 and 60, so the left one takes 100 × 10 / 70,
    // about 14.3, and the child starts at about 24.3. Down they were 20 and 40, so the top one
    // takes 50 × 20 / 60, about 16.7. A part that is flexible alone takes the whole change.
    struct Case {
        const char* label;
        uint32_t mask;
        Rect expected;
    };
    // A 100 × 100 parent grows to 200 × 150; the child was (10, 20, 30, 40).
    const Case cases[] = {
        {"none", kAutoresizingNone, Rect(10, 20, 30, 40)},
        {"width", kAutoresizingFlexibleWidth, Rect(10, 20, 130, 40)},
        {"height", kAutoresizingFlexibleHeight, Rect(10, 20, 30, 90)},
        {"width and height", kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight, Rect(10, 20, 130, 90)},
        {"left margin", kAutoresizingFlexibleLeftMargin, Rect(110, 20, 30, 40)},
        {"right margin", kAutoresizingFlexibleRightMargin, Rect(10, 20, 30, 40)},
        {"both margins", kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin,
         Rect(10 + 100.0f * 10 / 70, 20, 30, 40)},
        {"top and bottom margins", kAutoresizingFlexibleTopMargin | kAutoresizingFlexibleBottomMargin,
         Rect(10, 20 + 50.0f * 20 / 60, 30, 40)},
    };
    for (const Case& c : cases) {
        auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
        auto child = std::make_shared<View>(Rect(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // The change of size is what shares out the space, so the mask must be set and the child
        // added before it.
        parent->setFrame(Rect(0, 0, 200, 150));
        const Rect frame = child->frame();
        EXPECT_NEAR(c.expected.origin.x, frame.origin.x, kNear) << c.label;
        EXPECT_NEAR(c.expected.origin.y, frame.origin.y, kNear) << c.label;
        EXPECT_NEAR(c.expected.size.width, frame.size.width, kNear) << c.label;
        EXPECT_NEAR(c.expected.size.height, frame.size.height, kNear) << c.label;
    }
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(0, 0, 100, 100));
    child->setAutoresizingMask(kAutoresizingFlexibleWidth);
    parent->setAutoresizesSubviews(false);
    parent->addSubview(child);
    parent->setBounds(Rect(0, 0, 300, 100));
    // With its flexible width the child would have grown to 300 had the parent resized its
    // subviews.
    EXPECT_EQ(100, child->frame().size.width);
}

// Has nothing to do with Responder, so a search along the chain has to find it by each responder's
// run-time type.
class AnswersFullScreen {
public:
    virtual ~AnswersFullScreen() = default;
    virtual bool isFullScreen() const = 0;
};

class FullScreenController : public ViewController, public AnswersFullScreen {
public:
    bool isFullScreen() const override { return true; }
    // Counts touches and not calls, and does not pass them on, so the controller is where they
    // end.
    void touchesBegan(const TouchSet& touches, const Event&) override { received += touches.size(); }
    size_t received = 0;
};

TEST_F(HostView, TheResponderChainEndsAtAControllerThatAnswers) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto controller = std::make_shared<FullScreenController>();
    window->setRootViewController(controller);
    auto inner = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto innermost = std::make_shared<View>(Rect(0, 0, 5, 5));
    controller->view()->addSubview(inner);
    inner->addSubview(innermost);
    // innermost → inner → the controller's view → the controller → window → application.
    std::vector<Responder*> chain;
    for (Responder* at = innermost.get(); at; at = at->nextResponder()) {
        chain.push_back(at);
    }
    // An assertion, because the lines below index into the chain.
    ASSERT_EQ(6u, chain.size());
    EXPECT_EQ(controller.get(), chain[3]);
    EXPECT_EQ(window.get(), chain[4]);
    EXPECT_EQ(Application::shared().get(), chain[5]);
    // The three views before the controller do not have this type, so the search has to go past
    // them.
    AnswersFullScreen* answerer = findInResponderChain<AnswersFullScreen>(innermost.get());
    ASSERT_NE(nullptr, answerer);
    EXPECT_TRUE(answerer->isFullScreen());
    // Without such a controller nobody answers.
    auto loose = std::make_shared<View>();
    // A view in no window and with no controller has nothing above it that could answer.
    EXPECT_EQ(nullptr, findInResponderChain<AnswersFullScreen>(loose.get()));
    // Touches a view does not handle travel up to the controller.
    innermost->touchesBegan(TouchSet{std::shared_ptr<Touch>()}, Event());
    // The set held one touch, a null one; the plain views passed it up as it was, without looking
    // into it.
    EXPECT_EQ(1u, controller->received);
}

TEST_F(HostView, AnimationsSetTheFinalStateAtOnceAndStopLater) {
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    const uint64_t start = Clock::now();
    // Just its address matters: it is handed in as the context and must come back unchanged.
    int token = 0;
    struct Stop {
        std::string name;
        bool finished;
        void* context;
        // The virtual time at which the did-stop ran, so it can be checked to the nanosecond.
        uint64_t at;
    };
    std::vector<Stop> stops;
    // The settings up to the commit belong to this block.
    View::beginAnimations("View Rotate", &token);
    View::setAnimationDuration(0.5);
    View::setAnimationCurve(kAnimationCurveEaseIn);
    // The function writes to a local list, so it has to have run before the test returns; the two
    // runs below see to that.
    View::setAnimationDidStop([&stops](const std::string& name, bool finished, void* context) {
        stops.push_back({name, finished, context, Clock::now()});
    });
    view->setTransform(affineTransformMakeRotation(degreesToRadians(90)));
    View::commitAnimations();
    // For a quarter turn b is the sine, 1. The view has its final transform at once, and the
    // animation is just what goes on until the did-stop.
    EXPECT_NEAR(1, view->transform().b, kNear);
    EXPECT_EQ(1u, View::runningAnimationCount());
    EXPECT_TRUE(stops.empty());
    RunLoop::main().runOneTurn(0);
    // A turn that lets no time pass must not end an animation of half a second.
    EXPECT_TRUE(stops.empty());
    runFor(0.4);
    EXPECT_TRUE(stops.empty());
    // Together with the run before this makes 0.6 s, beyond the 0.5 s of the animation.
    runFor(0.2);
    ASSERT_EQ(1u, stops.size());
    EXPECT_EQ("View Rotate", stops[0].name);
    EXPECT_TRUE(stops[0].finished);
    EXPECT_EQ(&token, stops[0].context);
    // The did-stop came at the animation's exact end and not at the end of the run, 0.1 s later.
    EXPECT_EQ(start + 500'000'000, stops[0].at);
    EXPECT_EQ(0u, View::runningAnimationCount());
    // Outside a block the settings do nothing; an empty commit neither.
    View::setAnimationDuration(5);
    View::commitAnimations();
    // Neither the duration nor the commit had an open block to act on, so nothing was started.
    EXPECT_EQ(0u, View::runningAnimationCount());
}

TEST_F(HostView, ANoDurationAnimationStillStopsOnALaterTurn) {
    bool stopped = false;
    // Committed from a timer's callback: the did-stop is not in that turn.
    auto timer = Timer::schedule(0, false, [&stopped](Timer&) {
        // With nothing to wait for, the did-stop could run at once; the check after it shows that
        // it is put off until the callback has returned.
        View::animate(0, [] {}, [&stopped](bool finished) { stopped = finished; });
        EXPECT_FALSE(stopped);
    });
    RunLoop::main().runOneTurn(0);
    // Shows that the turn did run the timer, so the did-stop is still to come and not merely never
    // asked for.
    EXPECT_EQ(1, timer->fireCount());
    EXPECT_FALSE(stopped);
    RunLoop::main().runOneTurn(0);
    EXPECT_TRUE(stopped);
    // With animations off the duration is ignored.
    View::setAnimationsEnabled(false);
    bool quick = false;
    // The function sets the flag whatever its argument is, so the test says nothing about finished
    // with animations off.
    View::animate(10, [] {}, [&quick](bool) { quick = true; });
    RunLoop::main().runOneTurn(0);
    // A duration of 10 s has ended in one turn without any time passing.
    EXPECT_TRUE(quick);
}

}  // namespace
}  // namespace host
