// The screen manager (one screen, in pixels, bottom-up, the status bar left
// out of the visible bounds), the shell base's counted reference, the
// device's virtual globals and the accelerometer's turn into the
// interface's axes.
#include "shell/ios/platform/CTVirtualGlobals.h"
#include "shell/ios/platform/ScreenManager.h"
#include "shell/ios/platform/Shell.h"

#include "player/core/globals/CTGlobals.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "tests/shell/ios/ViewControllerFixture.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <memory>
#include <random>
#include <vector>

namespace platform_pieces_test {

using vctest::ControllerBundleTest;

// Makes screen managers for a chosen scale and status bar height on top of the simulated device of
// the base fixture.
class ScreenManagerTest : public ControllerBundleTest {
protected:
    void TearDown() override
    {
        // The tests delete no manager they get from create(). This release comes before the base
        // takes down what it set up.
        runtime::Runtime::releaseDeleteables();
        ControllerBundleTest::TearDown();
    }
    // A manager at the scale (the descriptor asks for the high resolution
    // when it is above 1).
    ScreenManager* managerAt(float scale, float statusBar = 20)
    {
        // The device and the descriptor both have to be in place before create(). At scale 1 the
        // descriptor is empty, which also clears what an earlier call in the same test left.
        usePhone(statusBar, false, scale);
        useInfo(scale > 1 ? std::map<std::string, std::string>{{"CTRequestedDisplayResolution", str("high")}}
                          : std::map<std::string, std::string>{});
        return ScreenManager::create();
    }
    // A list ends at its first null entry; the count leaves that entry out, so an empty list gives
    // 0.
    static size_t count(const ScreenList& list)
    {
        size_t n = 0;
        while (list[n])
            ++n;
        return n;
    }
};

// Takes the edges in the member order of SRECT, both x values before both y values, not as corner
// pairs.
void expectRect(const SRECT& r, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    EXPECT_EQ(r.xmin, xmin);
    EXPECT_EQ(r.xmax, xmax);
    EXPECT_EQ(r.ymin, ymin);
    EXPECT_EQ(r.ymax, ymax);
}

TEST_F(ScreenManagerTest, TheMainScreenIsInPixelsBottomUpWithoutTheStatusBar)
{
    // The device is 320 by 480 points. At scale 2 that makes 640 by 960 pixels and the 20 point
    // status bar 40 pixels, so 920 stay visible. With y counted from the bottom, the bar at the
    // top lowers ymax and leaves ymin at 0.
    const struct {
        float scale;
        float statusBar;
        SRECT bounds;
        SRECT visible;
    } rows[] = {
        {1, 20, {0, 320, 0, 480}, {0, 320, 0, 460}},
        {2, 20, {0, 640, 0, 960}, {0, 640, 0, 920}},
        {1, 0, {0, 320, 0, 480}, {0, 320, 0, 480}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scale);
        ScreenManager* manager = managerAt(row.scale, row.statusBar);
        // Stops the test if the scale did not take, since the pixel numbers below would mean
        // nothing.
        ASSERT_FLOAT_EQ(CTUtilities::scale(), row.scale);
        std::unique_ptr<ScreenInfo> main = manager->mainScreen();
        ASSERT_NE(main, nullptr);
        expectRect(main->bounds, row.bounds.xmin, row.bounds.xmax, row.bounds.ymin, row.bounds.ymax);
        expectRect(main->visibleBounds, row.visible.xmin, row.visible.xmax, row.visible.ymin, row.visible.ymax);
        EXPECT_EQ(main->colorDepth, 32);
        ScreenList all = manager->screens();
        ASSERT_EQ(count(all), 1u);
        expectRect(all[0]->visibleBounds, row.visible.xmin, row.visible.xmax, row.visible.ymin, row.visible.ymax);
    }
}

TEST_F(ScreenManagerTest, ARectangleFindsTheScreenOnlyWhereItMeetsIt)
{
    ScreenManager* manager = managerAt(1);
    // Touching an edge is not meeting: a rectangle from 480 up or one ending at 0 finds nothing,
    // while one reaching to 1 finds the screen. The full bounds decide, not the visible ones: 470
    // to 500 lies wholly above the visible 460 and still counts. The last row's width does not fit
    // in 32 bits, so edges have to be compared, not sizes.
    const struct {
        int32_t xmin, xmax, ymin, ymax;
        size_t found;
    } rows[] = {
        {1000, 1100, 1000, 1100, 0}, {0, 10, 0, 10, 1},         {300, 400, 470, 500, 1},
        {-50, -10, 0, 480, 0},       {0, 320, 480, 600, 0},     {0, 320, -100, 0, 0},
        {10, 20, -100, 1, 1},        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 1},
    };
    for (const auto& row : rows) {
        ScreenList list = manager->screensForRectangle(row.xmin, row.xmax, row.ymin, row.ymax);
        EXPECT_EQ(count(list), row.found) << row.xmin << " " << row.xmax << " " << row.ymin << " " << row.ymax;
        // The entry after the last one found must be the null that ends the list, even when
        // nothing was found.
        EXPECT_EQ(list[row.found], nullptr);
    }
    // At scale 2 the same points reach twice as far.
    manager = managerAt(2);
    // This rectangle lies inside 640 by 960 but would be wholly outside the 320 by 480 of scale 1.
    EXPECT_EQ(count(manager->screensForRectangle(600, 630, 900, 950)), 1u);
}

class ShellBaseTest : public tolvane::CollectorTest {};

// A counted object that logs its destruction.
struct Referent : Krgc::RCObject {
    // The flag belongs to the test and must outlive the object, whose destructor writes through
    // the pointer.
    explicit Referent(bool* destroyed) : flag(destroyed) {}
    ~Referent() noexcept(false) override { *flag = true; }
    bool* flag;
};

// The least that makes a shell which can be created; its three answers play no part in the
// counting.
struct DeviceShell final : Shell {
    using Shell::Shell;
    tolvane::ScriptObject* applicationMenu() override { return nullptr; }
    void setApplicationMenu(tolvane::ScriptObject*) override {}
    bool performKeyEquivalent(tolvane::ScriptObject*) override { return false; }
};

TEST_F(ShellBaseTest, TheReferenceIsCountedWhileTheShellHoldsIt)
{
    // Just an address to hand in and compare; the shell is expected to give the same pointer back.
    int owner = 0;
    bool destroyed = false;
    auto* referent = new (gc) Referent(&destroyed);
    auto* shell = new (gc) DeviceShell(&owner);
    EXPECT_EQ(shell->owner(), &owner);
    EXPECT_EQ(shell->reference(), nullptr);
    shell->setReference(referent);
    // The count was raised by the shell alone; the test's raw pointer adds nothing.
    EXPECT_EQ(referent->refCount(), 1u);
    EXPECT_EQ(shell->reference(), referent);
    // The shell's end releases the count; the object is then reaped.
    delete shell;
    EXPECT_EQ(referent->refCount(), 0u);
    EXPECT_FALSE(destroyed);
    // Falling to zero only makes the object ready to be collected, which is why its count could
    // still be read above. This reaping runs the destructor, and the pointer is dead afterwards.
    gc->reapZCT(false);
    EXPECT_TRUE(destroyed);
}

TEST(DeviceVirtualGlobalsTest, BothSensorsAreSupportedAndTheFactoriesAnswerNullForNow)
{
    CTVirtualGlobals globals(nullptr);
    // Asking through the base type shows that the answers come from overrides and not from
    // functions that merely share a name.
    const VirtualGlobals& base = globals;
    EXPECT_TRUE(base.isAccelerometerSupported());
    EXPECT_TRUE(base.isGeolocationSupported());
    EXPECT_EQ(base.getScreenDPI(), 72u);
    EXPECT_EQ(globals.createAccelerometerEventSource(), nullptr);
    EXPECT_EQ(globals.createGeolocationEventSource(), nullptr);
}

class DevicePlayerGlobalsTest : public tolvane::CollectorTest {};

TEST_F(DevicePlayerGlobalsTest, ThePlatformPlayerMakesTheDeviceVirtualGlobals)
{
    auto globals = std::make_unique<CTShellGlobals>();
    CorePlayer* player = globals->createPlayer(gc);
    ASSERT_NE(player, nullptr);
    // The platform globals adopt what the first player makes.
    globals->platformInit(*player);
    auto* made = dynamic_cast<CTVirtualGlobals*>(globals->m_virtualGlobals);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->owner(), globals.get());
    EXPECT_EQ(globals->virtualGlobals(), made);
    EXPECT_TRUE(globals->virtualGlobals()->isAccelerometerSupported());
    // Every call makes a new one.
    std::unique_ptr<VirtualGlobals> another(player->createVirtualGlobals());
    // The caller owns each result, so a second one must be a separate object and not the one the
    // globals already hold.
    EXPECT_NE(another.get(), made);
    EXPECT_NE(dynamic_cast<CTVirtualGlobals*>(another.get()), nullptr);
    // Undone in the reverse order of the set-up: first what platformInit() took in, then the
    // player.
    globals->platformRelease();
    globals->destroyPlayer(player);
}

TEST(AccelerationTurnTest, EachOrientationTurnsTheAxes)
{
    // From x 0.25 and y -0.5, orientation 3 gives (-y, x) = (0.5, 0.25), 4 gives (y, -x) = (-0.5,
    // -0.25) and 2 negates both. Values outside 1 to 4 leave the reading alone, as 1 does.
    const struct {
        int32_t orientation;
        double x, y;
    } rows[] = {{1, 0.25, -0.5}, {2, -0.25, 0.5}, {3, 0.5, 0.25}, {4, -0.5, -0.25},
                {0, 0.25, -0.5}, {5, 0.25, -0.5}, {-1, 0.25, -0.5}};
    for (const auto& row : rows) {
        AccelerationReading reading{0.25, -0.5, 0.75};
        orientAcceleration(reading, row.orientation);
        // Exact comparison is right here: the turn only swaps and negates, so nothing is rounded.
        EXPECT_EQ(reading.x, row.x) << row.orientation;
        EXPECT_EQ(reading.y, row.y) << row.orientation;
        EXPECT_EQ(reading.z, 0.75) << row.orientation;
    }
    // Two half turns, and four quarter turns either way, restore any reading.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> g(-2, 2);
    for (int i = 0; i < 100; ++i) {
        const AccelerationReading start{g(random), g(random), g(random)};
        for (int32_t o : {2, 3, 4}) {
            AccelerationReading r = start;
            // Orientation 2 is a half turn and needs two rounds to come back, 3 and 4 are quarter
            // turns and need four: (x, y), (-y, x), (-x, -y), (y, -x), (x, y).
            const int turns = o == 2 ? 2 : 4;
            for (int t = 0; t < turns; ++t)
                orientAcceleration(r, o);
            EXPECT_EQ(r.x, start.x);
            EXPECT_EQ(r.y, start.y);
        }
        // The two quarter turns undo each other: 3 gives (-y, x), and 4 turns that back into (x,
        // y).
        AccelerationReading r = start;
        orientAcceleration(r, 3);
        orientAcceleration(r, 4);
        EXPECT_EQ(r.x, start.x);
        EXPECT_EQ(r.y, start.y);
    }
}

}  // namespace platform_pieces_test
