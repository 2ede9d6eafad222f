// The product's screen turning: the launch image first, the stage revealed
// after its first frame with the image gone, and a device turn in a headless
// script going through the controller's autorotation question and callbacks
// in order, the stage staying 480 x 320 content turned with the device.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "application/ApplicationBlock.h"
#include "application/RootMovie.h"
#include "host/cg/Image.h"
#include "host/cg/PngWriter.h"
#include "host/frontend/Frontend.h"
#include "host/ui/ImageView.h"
#include "host/ui/Window.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTStandaloneViewController.h"
#include "shell/ios/view/CTViewClient.h"
#include "vm/compiled/ApplicationDescriptors.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

namespace shellruntime {

namespace {

constexpr uint32_t kLaunchColour = 0x336699;

class RotationRealUseTest : public RuntimeBundleTest {
protected:
    void SetUp() override
    {
        RuntimeBundleTest::SetUp();
        tolvane::aot::app::installApplicationBlock();
        CTPlayer::setEmbeddedRootMovie(tolvane::aot::app::rootMovieSection());
        writeInfo({{"UIStatusBarHidden", "<true/>"},
                   {"CTAutoOrients", "<true/>"},
                   {"UIInterfaceOrientation", "<string>UIInterfaceOrientationLandscapeRight</string>"}});
        // A launch image of one colour over the whole phone screen, a PNG
        // file the product's run decodes with the player's reader.
        const std::vector<uint8_t> png = host::encodePng(
            *host::Image::filled(320, 480, host::PixelLayout::Xrgb32Little, 0xFF000000u | kLaunchColour));
        writeFile("Default.png", std::string(png.begin(), png.end()));
        CTStandaloneViewController::setTraceHook([this](const std::string& step) {
            steps.push_back(std::to_string(currentTick) + " " + step);
        });
    }
    void TearDown() override
    {
        CTStandaloneViewController::setTraceHook(nullptr);
        RuntimeBundleTest::TearDown();
        tolvane::ApplicationDescriptors::install(nullptr, 0);
    }

    static CTStandaloneViewController* screenController()
    {
        CTAppController* delegate = CTAppController::current();
        return delegate ? dynamic_cast<CTStandaloneViewController*>(delegate->controller().get()) : nullptr;
    }
    static uint32_t centre(const host::Image& frame)
    {
        return frame.pixel(frame.width() / 2, frame.height() / 2) & 0xFFFFFF;
    }

    int64_t currentTick = -1;
    std::vector<std::string> steps;
};

struct FrameSeen {
    bool launchImageShown = false;
    bool stageShown = false;
    uint32_t centre = 0;
    uint32_t width = 0, height = 0;
    int32_t orientation = 0;
    std::string stageOrientation;
};

TEST_F(RotationRealUseTest, TheLaunchImageHandsOverAndATurnReachesTheContentInOrder)
{
    const std::string script = folder + "/rotate.txt";
    std::ofstream(script) << "60 rotate 4\n";
    host::FrontendOptions options;
    options.mode = host::FrontendMode::Headless;
    options.ticks = 100;
    options.script = script;
    options.bundle = bundlePath();
    options.virtualClock = true;
    std::map<int64_t, FrameSeen> frames;
    options.onFrame = [&](host::Frontend& frontend, int64_t tick) {
        currentTick = tick;
        FrameSeen seen;
        if (const std::shared_ptr<const host::Image>& frame = frontend.lastFrame()) {
            seen.centre = centre(*frame);
            seen.width = frame->width();
            seen.height = frame->height();
        }
        if (CTStandaloneViewController* controller = screenController()) {
            seen.stageShown = controller->isViewLoaded() && !controller->standaloneView()->isHidden() &&
                              controller->standaloneView()->window();
            seen.orientation = controller->orientation();
        }
        CTAppController* delegate = CTAppController::current();
        if (delegate && delegate->window()) {
            for (const std::shared_ptr<host::View>& view : delegate->window()->subviews())
                seen.launchImageShown = seen.launchImageShown || (typeid(*view) == typeid(host::ImageView) &&
                                                                  !view->isHidden());
        }
        CTPlayer* player = delegate && delegate->runtime() ? delegate->runtime()->player() : nullptr;
        if (player && player->ctViewClient())
            seen.stageOrientation = player->ctViewClient()->orientation();
        frames[tick] = seen;
    };
    ASSERT_EQ(ctRunApplication(
                  options, {"cosvela"},
                  [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
                  [this](int status) { exits.push_back(status); }),
              0);
    ASSERT_TRUE(frames.count(0) && frames.count(99));
    // Present 0: the launch image fills the screen, the stage is hidden.
    EXPECT_TRUE(frames[0].launchImageShown);
    EXPECT_FALSE(frames[0].stageShown);
    EXPECT_EQ(frames[0].centre, kLaunchColour);
    // The first frame after the load shows the stage, and the image is gone
    // for good.
    int64_t revealed = -1;
    for (const auto& [tick, seen] : frames) {
        if (seen.stageShown) {
            revealed = tick;
            break;
        }
    }
    ASSERT_GT(revealed, 0);
    EXPECT_LT(revealed, 30);
    for (const auto& [tick, seen] : frames) {
        if (tick < revealed)
            continue;
        EXPECT_TRUE(seen.stageShown) << tick;
        EXPECT_FALSE(seen.launchImageShown) << tick;
        EXPECT_EQ(seen.width, 480u) << tick;
        EXPECT_EQ(seen.height, 320u) << tick;
    }
    EXPECT_NE(frames[revealed + 1].centre, kLaunchColour);
    // The turn, in order, once (a step is labelled with the last frame seen
    // before it: the script's tick 60 runs after frame 59).
    std::vector<std::string> fromTurn;
    for (const std::string& step : steps) {
        if (std::stoi(step) >= 59)
            fromTurn.push_back(step.substr(step.find(' ') + 1));
    }
    const std::vector<std::string> expected{"orientationChanging allowed", "willRotate", "bounds 480x320",
                                            "orientationChange", CTStandaloneViewController::kDidRotateNotification};
    EXPECT_EQ(fromTurn, expected);
    EXPECT_EQ(frames[59].orientation, 3);
    EXPECT_EQ(frames[59].stageOrientation, "rotatedRight");
    EXPECT_EQ(frames[99].orientation, 4);
    EXPECT_EQ(frames[99].stageOrientation, "rotatedLeft");
}

}  // namespace

}  // namespace shellruntime
