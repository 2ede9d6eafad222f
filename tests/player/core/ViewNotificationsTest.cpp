// The platform's notifications through the view: full screen entered or
// left reaches the stage as "fullScreen" with the flag; the interface about
// to turn raises the cancelable "orientationChanging", whose prevention the
// caller learns, and the turn itself the plain "orientationChange", both
// with the before and after orientations and neither bubbling. A player
// that is shutting down raises nothing.
#include "tests/player/core/PointerTest.h"

namespace view_notifications_test {

using pointer_test::PointerTest;

class ViewNotificationsTest : public PointerTest {
protected:
    void TearDown() override
    {
        for (auto* l : m_made)
            tolvane::TestListener::behaviours().erase(l);
        PointerTest::TearDown();
    }
    // A stage listener of the types that logs each event as
    // "type bubbles cancelable" with the before and after orientations or
    // the full-screen flag, and prevents the
    // default when prevent is set.
    void listenOnStage(std::initializer_list<const char*> types, bool prevent)
    {
        m_kept.push_back(std::make_unique<tolvane::TestListener::Behaviour>([this, prevent](tolvane::EventObject* e) {
            tolvane::MethodFrameGuard running(core, toplevel->codeContext());
            std::string line = text(e->get_type());
            line += e->get_bubbles() ? " bubbles" : " -";
            line += e->get_cancelable() ? " cancelable" : " -";
            // Each class's own properties (reading one a class lacks throws).
            if (line.rfind("orientation", 0) == 0)
                line += " " + property(e, "beforeOrientation") + " " + property(e, "afterOrientation");
            else
                line += " " + property(e, "fullScreen");
            log.push_back(line);
            if (prevent)
                e->preventDefault();
        }));
        auto* l = keep(tolvane::TestListener::make(toplevel, m_kept.back().get()));
        m_made.push_back(l);
        auto* d = dynamic_cast<tolvane::EventDispatcherObject*>(stage);
        ASSERT_NE(d, nullptr);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        for (const char* type : types)
            d->addEventListener(core->internConstantCString(type), l, false, 0, false);
    }
    std::string property(tolvane::EventObject* e, const char* name)
    {
        return text(core->atomToString(toplevel->getPublicProperty(e, name)));
    }
    coreplayer::View* view() { return list->asView(); }

private:
    std::vector<std::unique_ptr<tolvane::TestListener::Behaviour>> m_kept;
    std::vector<tolvane::TestListener*> m_made;
};

TEST_F(ViewNotificationsTest, FullScreenReachesTheStageWithItsFlag)
{
    playMovie();
    listenOnStage({"fullScreen"}, false);
    player->notifyFullScreen(view(), true);
    player->notifyFullScreen(view(), false);
    EXPECT_EQ(log, (std::vector<std::string>{"fullScreen - - true", "fullScreen - - false"}));
}

struct OrientationRow {
    const char* before;
    const char* after;
    bool prevent;
};

class ViewOrientationTest : public ViewNotificationsTest, public ::testing::WithParamInterface<OrientationRow> {};

TEST_P(ViewOrientationTest, ChangingIsCancelableAndChangeIsNot)
{
    const OrientationRow& row = GetParam();
    playMovie();
    listenOnStage({"orientationChanging", "orientationChange"}, row.prevent);
    const std::string pair = std::string(row.before) + " " + row.after;
    EXPECT_EQ(player->dispatchOrientationChanging(view(), row.before, row.after), row.prevent);
    player->dispatchOrientationChange(view(), row.before, row.after);
    // Preventing the completed turn changes nothing: the event is not
    // cancelable.
    EXPECT_EQ(log, (std::vector<std::string>{"orientationChanging - cancelable " + pair,
                                             "orientationChange - - " + pair}));
}

INSTANTIATE_TEST_SUITE_P(Turns, ViewOrientationTest,
                         ::testing::Values(OrientationRow{"default", "rotatedLeft", false},
                                           OrientationRow{"default", "rotatedLeft", true},
                                           OrientationRow{"rotatedRight", "upsideDown", true},
                                           OrientationRow{"upsideDown", "default", false}));

TEST_F(ViewNotificationsTest, WithoutAListenerNothingIsPrevented)
{
    playMovie();
    EXPECT_FALSE(player->dispatchOrientationChanging(view(), "default", "rotatedRight"));
    EXPECT_TRUE(log.empty());
}

TEST_F(ViewNotificationsTest, AShuttingDownPlayerRaisesNothing)
{
    playMovie();
    listenOnStage({"fullScreen", "orientationChanging", "orientationChange"}, true);
    player->requestQuit();
    player->notifyFullScreen(view(), true);
    EXPECT_FALSE(player->dispatchOrientationChanging(view(), "default", "rotatedLeft"));
    player->dispatchOrientationChange(view(), "default", "rotatedLeft");
    EXPECT_TRUE(log.empty());
}

}  // namespace view_notifications_test
