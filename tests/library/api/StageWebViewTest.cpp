// The stage web view's natives: on this device no web view is made, so
// isSupported is false and every live call raises ArgumentError 2004
// (after the null checks); with a platform's web view (a recording fake)
// the viewport's checks and rows, the stage's moves, the focus directions,
// the bitmap size check and the deferred disposal.
#include "tests/library/api/EventClassesFixture.h"

#include "api/display/BitmapDataObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/media/CoreWebView.h"
#include "library/api/media/StageWebViewClasses.h"
#include "player/core/CorePlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace stage_web_view_test {

// Shared by all fakes and kept outside them, because the last entry is written by a destructor and
// read after the fake is gone.
std::vector<std::string>& webLog()
{
    static std::vector<std::string> log;
    return log;
}

// Stands for a platform's web view and writes one word per call. Tests compare the whole log, so
// both the order and the absence of calls are checked.
class FakeWebView final : public CoreWebView {
public:
    using CoreWebView::CoreWebView;
    ~FakeWebView() override { webLog().push_back("deleted"); }
    // The object ends itself here, which gives the entries "dispose" and "deleted" in that order.
    // The holder must not use or delete the pointer afterwards.
    void dispose() override
    {
        webLog().push_back("dispose");
        delete this;
    }
    void stop() override { webLog().push_back("stop"); }
    void reload() override { webLog().push_back("reload"); }
    String* location() override { return nullptr; }
    String* title() override { return nullptr; }
    bool isHistoryBackEnabled() override { return true; }
    void historyBack() override { webLog().push_back("back"); }
    bool isHistoryForwardEnabled() override { return false; }
    void historyForward() override { webLog().push_back("forward"); }
    void loadURL(String*) override { webLog().push_back("loadURL"); }
    void loadString(String*, String*) override { webLog().push_back("loadString"); }
    void assignFocus(int32_t direction) override { webLog().push_back("focus " + std::to_string(direction)); }
    void viewportChanged() override { webLog().push_back("placed"); }
    void attachToStage(CorePlayer*) override { webLog().push_back("attach"); }
    void detachFromStage(CorePlayer*) override { webLog().push_back("detach"); }
    void nativeFocusOut() override {}
    // Reports success without touching the bitmap, so a test can tell only that the drawing was
    // asked for.
    bool drawViewPortToBitmap(ScriptObject*) override
    {
        webLog().push_back("draw");
        return true;
    }
};

class StageWebViewTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        // The log is static and would otherwise still hold the entries of an earlier test.
        webLog().clear();
    }
    void TearDown() override
    {
        // The hook made by useFakes() captures this fixture, so it is removed before the fixture
        // goes away.
        player->webViewMaker = nullptr;
        EventClassesFixture::TearDown();
    }
    StageWebViewObject* newWebView()
    {
        // Content's code runs: the security callout asks about it.
        MethodFrameGuard running(core, toplevel->codeContext());
        // The cast passes null on, so a failed construction is reported with its error and callers
        // must check the result.
        auto* made = dynamic_cast<StageWebViewObject*>(constructNamed("zinth.media.StageWebView", {}));
        EXPECT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        return made;
    }
    // The player's web-view hook makes recording fakes for this core.
    void useFakes()
    {
        // Must be installed before newWebView(), since the view asks for its platform part when it
        // is constructed.
        player->webViewMaker = [this](CoreWebViewClient* client) -> CoreWebView* {
            return new FakeWebView(core, client);
        };
    }
    // Returns 0 when nothing was raised, which lets a table give accepted and refused calls in one
    // column.
    int32_t errorOf(const std::function<void()>& body)
    {
        const Raised r = raised(body);
        return r.raised ? r.id : 0;
    }
    Atom rectangle(double x, double y, double w, double h)
    {
        ScriptObject* r = constructNamed("zinth.geom.Rectangle", {num(x), num(y), num(w), num(h)});
        return r ? r->toAtom() : kNullObjectAtom;
    }
};

TEST_F(StageWebViewTest, WithoutAWebEngineEveryLiveCallIsRefused)
{
    ClassClosure* cls = apiClassNamed("zinth.media.StageWebView");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(read(cls, "isSupported"), kFalseAtom);
    StageWebViewObject* view = newWebView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->webView(), nullptr) << "the player's hook makes none";
    EXPECT_NE(view->impl(), nullptr) << "the companion sprite exists";
    // The null rows show the order of checks. Null for loadURL gives 2007, so the argument is
    // examined before the missing web view. Null for assignFocus gives 2004, so there the web view
    // comes first.
    const struct Row {
        const char* what;
        std::function<void()> call;
        int32_t error;
    } rows[] = {
        {"loadURL", [&] { view->loadURL(core->internConstantCString("http://example.org/")); }, 2004},
        {"loadURL(null)", [&] { view->loadURL(nullptr); }, 2007},
        {"loadString(null type)", [&] { view->loadString(core->internConstantCString("<p/>"), nullptr); }, 2007},
        {"stop", [&] { view->stop(); }, 2004},
        {"location", [&] { view->get_location(); }, 2004},
        {"viewPort", [&] { view->get_viewPort(); }, 2004},
        {"stage", [&] { view->get_stage(); }, 2004},
        {"assignFocus(null)", [&] { view->assignFocus(nullptr); }, 2004},
        {"drawViewPortToBitmapData(null)", [&] { view->drawViewPortToBitmapData(nullptr); }, 2007},
        {"dispose", [&] { view->dispose(); }, 2004},
    };
    for (const Row& row : rows)
        EXPECT_EQ(errorOf(row.call), row.error) << row.what;
    // Through script: the same refusal, no crash.
    call(view, "loadURL", {str("http://example.org/")});
    // A call made through script leaves its error in lastError instead of raising it into the
    // test.
    EXPECT_TRUE(lastError.raised);
    EXPECT_EQ(lastError.id, 2004);
}

TEST_F(StageWebViewTest, TheViewportIsCheckedStoredAndPlacedOnce)
{
    useFakes();
    StageWebViewObject* view = newWebView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->webView(), nullptr);
    EXPECT_EQ(view->get_viewPort(), nullptr) << "null before it is set";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows sit on the edges: x of 8191 passes and 8192 does not, and a width of 8192 is out of
    // range too. Values that are not finite and negative sizes give 2004 instead of 2006. The last
    // row must be an accepted one, because the checks below read it back.
    const struct Row {
        double x, y, w, h;
        int32_t error;
    } rows[] = {
        {8191, 0, 10, 10, 0},   {8192, 0, 10, 10, 2006}, {-8193, 0, 1, 1, 2006}, {0, 0, 8192, 1, 2006},
        {0, 0, nan, 1, 2004},   {0, 0, -1, 1, 2004},     {0, INFINITY, 1, 1, 2004}, {10, 20, 100, 50, 0},
    };
    for (const Row& row : rows) {
        const Atom r = rectangle(row.x, row.y, row.w, row.h);
        const int32_t error = errorOf([&] { view->set_viewPort(static_cast<RectangleObject*>(atomToObject(r))); });
        EXPECT_EQ(error, row.error) << row.x << " " << row.y << " " << row.w << " " << row.h;
    }
    RectangleObject* read = view->get_viewPort();
    ASSERT_NE(read, nullptr);
    // These are the numbers of the last row, so the refused rows before it did not stay in the
    // view.
    EXPECT_EQ(read->slots.x, 10);
    EXPECT_EQ(read->slots.width, 100);
    EXPECT_EQ(read->slots.height, 50);
    webLog().clear();
    view->set_viewPort(static_cast<RectangleObject*>(atomToObject(rectangle(10, 20, 100, 50))));
    EXPECT_TRUE(webLog().empty()) << "the same viewport places nothing";
    view->set_viewPort(nullptr);
    EXPECT_EQ(view->get_viewPort(), nullptr) << "null again after null";
    // One entry for both calls since the log was emptied: the repeated rectangle added none and
    // clearing the viewport added this one.
    EXPECT_EQ(webLog(), (std::vector<std::string>{"placed"}));
}

TEST_F(StageWebViewTest, FocusAndDrawingFollowTheStageAndTheViewport)
{
    useFakes();
    StageWebViewObject* view = newWebView();
    ASSERT_NE(view, nullptr);
    // Off any stage nothing is examined, an unknown direction included.
    EXPECT_EQ(errorOf([&] { view->assignFocus(core->internConstantCString("sideways")); }), 0);
    // Null is refused even off the stage, so this check comes before the one that lets "sideways"
    // through.
    EXPECT_EQ(errorOf([&] { view->assignFocus(nullptr); }), 2007);
    view->set_viewPort(static_cast<RectangleObject*>(atomToObject(rectangle(0, 0, 100, 50))));
    // Exactly the viewport's 100 by 50; the other bitmap is one pixel wider, the smallest mismatch
    // in width.
    ScriptObject* good = constructNamed("zinth.display.BitmapData", {integer(100), integer(50)});
    ScriptObject* wide = constructNamed("zinth.display.BitmapData", {integer(101), integer(50)});
    ASSERT_TRUE(good && wide);
    webLog().clear();
    EXPECT_EQ(errorOf([&] { view->drawViewPortToBitmapData(static_cast<BitmapDataObject*>(good)); }), 0);
    EXPECT_EQ(errorOf([&] { view->drawViewPortToBitmapData(static_cast<BitmapDataObject*>(wide)); }), 2004);
    // A single entry shows that the wide bitmap was refused before the platform's web view was
    // asked.
    EXPECT_EQ(webLog(), (std::vector<std::string>{"draw"}));
}

TEST_F(StageWebViewTest, DisposalRefusesAtOnceAndTearsDownAtTheNextIntervalRun)
{
    useFakes();
    StageWebViewObject* view = newWebView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(errorOf([&] { view->dispose(); }), 0);
    EXPECT_TRUE(view->disposed());
    EXPECT_NE(view->pendingDisposal(), nullptr);
    // The view refuses calls from the first dispose() on, although its web view still exists until
    // the teardown.
    EXPECT_EQ(errorOf([&] { view->dispose(); }), 2004) << "a second dispose";
    EXPECT_EQ(errorOf([&] { view->stop(); }), 2004);
    EXPECT_TRUE(webLog().empty()) << "the teardown waits";
    // Run by hand in place of the interval, so the test does not depend on time passing.
    StageWebViewObject::tearDown(view);
    EXPECT_EQ(webLog(), (std::vector<std::string>{"dispose", "deleted"}));
    EXPECT_EQ(view->webView(), nullptr);
    EXPECT_EQ(view->impl(), nullptr);
    // The pending entry is cleared along with the web view and the companion sprite, so nothing is
    // left waiting for this view.
    EXPECT_EQ(view->pendingDisposal(), nullptr);
}

}  // namespace stage_web_view_test
}  // namespace tolvane
