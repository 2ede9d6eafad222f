// The product's road for a finger: a headless script's touches go through
// the front end's touch router, the application window's hit test and the
// stage view into the running application's player, which holds the button
// down at the stage point between the press and the release.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "application/ApplicationBlock.h"
#include "application/RootMovie.h"
#include "host/frontend/Frontend.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTTouchInfo.h"
#include "vm/compiled/ApplicationDescriptors.h"

#include <fstream>
#include <map>
#include <string>

namespace shellruntime {

namespace {

class StageTouchRealUseTest : public RuntimeBundleTest {
protected:
    void SetUp() override
    {
        RuntimeBundleTest::SetUp();
        tolvane::aot::app::installApplicationBlock();
        CTPlayer::setEmbeddedRootMovie(tolvane::aot::app::rootMovieSection());
        writeInfo({{"UIStatusBarHidden", "<true/>"},
                   {"UIInterfaceOrientation", "<string>UIInterfaceOrientationLandscapeRight</string>"}});
    }
    void TearDown() override
    {
        RuntimeBundleTest::TearDown();
        tolvane::ApplicationDescriptors::install(nullptr, 0);
    }

    static CTPlayer* runningPlayer()
    {
        CTAppController* delegate = CTAppController::current();
        return delegate && delegate->runtime() ? delegate->runtime()->player() : nullptr;
    }
};

TEST_F(StageTouchRealUseTest, AScriptedFingerHoldsThePlayersButtonBetweenDownAndUp)
{
    const std::string script = folder + "/touches.txt";
    {
        std::ofstream out(script);
        out << "10 down 0 120 80\n"
               "12 move 0 130 90\n"
               "14 up 0 130 90\n"
               "16 tap 200 100\n";
    }
    host::FrontendOptions options;
    options.mode = host::FrontendMode::Headless;
    options.ticks = 20;
    options.script = script;
    options.bundle = bundlePath();
    options.virtualClock = true;
    std::map<int64_t, bool> buttonDown;
    std::map<int64_t, size_t> fingers;
    options.onFrame = [&](host::Frontend&, int64_t tick) {
        CTPlayer* player = runningPlayer();
        if (!player || !player->stageView())
            return;
        buttonDown[tick] = player->anyMouseButtonDown();
        fingers[tick] = player->stageView()->touchInfos().size();
    };
    const uint32_t firstIdentifier = CTTouchInfo::nextIdentifier();
    ASSERT_EQ(ctRunApplication(
                  options, {"cosvela"},
                  [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
                  [this](int status) { exits.push_back(status); }),
              0);
    ASSERT_TRUE(buttonDown.count(9) && buttonDown.count(10) && buttonDown.count(14) && buttonDown.count(16));
    EXPECT_FALSE(buttonDown[9]);
    EXPECT_TRUE(buttonDown[10]);
    EXPECT_TRUE(buttonDown[12]);
    EXPECT_FALSE(buttonDown[14]);
    EXPECT_FALSE(buttonDown[16]);  // a tap lands and lifts in its tick
    EXPECT_EQ(fingers[10], 1u);
    EXPECT_EQ(fingers[14], 0u);
    EXPECT_EQ(fingers[16], 0u);
    // Two fingers' records were made: the held one and the tap.
    EXPECT_EQ(CTTouchInfo::nextIdentifier() - firstIdentifier, 2u);
}

}  // namespace

}  // namespace shellruntime
