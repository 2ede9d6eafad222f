// The screen turning as content and a person meet it in the product: a
// stage listener that prevents "orientationChanging" keeps the interface
// where it is (nothing else of the turn happens, and later frames stay
// landscape right); and in a window (SDL's offscreen driver) the rotate key
// F5 turns the stage through the same steps as a headless script's rotate
// line, two presses (a half turn the other way round) ending where
// "rotate 4" ends; random turns, trips to the background and full-screen
// requests settle in agreement.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "tests/shell/ios/runtime/ContentStageListener.h"

#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/frontend/Frontend.h"
#include "host/frontend/WindowFrontend.h"
#include "host/ui/Application.h"
#include "host/ui/Device.h"
#include "host/ui/Orientation.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/view/CTStandaloneViewController.h"
#include "shell/ios/view/CTViewClient.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/strings/StringBuffer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <map>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

void pushKey(SDL_Keycode key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

class RotationContentTest : public RuntimeBundleTest {
protected:
    void SetUp() override
    {
        RuntimeBundleTest::SetUp();
        writeInfo({{"UIStatusBarHidden", "<true/>"},
                   {"CTAutoOrients", "<true/>"},
                   {"UIInterfaceOrientation", "<string>UIInterfaceOrientationLandscapeRight</string>"}});
        CTStandaloneViewController::setTraceHook([this](const std::string& step) { steps.push_back(step); });
    }
    void TearDown() override
    {
        CTStandaloneViewController::setTraceHook(nullptr);
        tolvane::TestListener::behaviours().clear();
        RuntimeBundleTest::TearDown();
    }

    static CTStandaloneViewController* screenController()
    {
        CTAppController* delegate = CTAppController::current();
        return delegate ? dynamic_cast<CTStandaloneViewController*>(delegate->controller().get()) : nullptr;
    }
    static CTPlayer* runningPlayer()
    {
        CTAppController* delegate = CTAppController::current();
        return delegate && delegate->runtime() ? delegate->runtime()->player() : nullptr;
    }
    // The interface orientation and the stage's orientation name at every
    // frame of a run of the product.
    void run(host::FrontendOptions options)
    {
        options.bundle = bundlePath();
        options.virtualClock = true;
        options.audioBackend = "null";
        options.scale = 1;
        options.onFrame = [this](host::Frontend&, int64_t tick) {
            CTStandaloneViewController* controller = screenController();
            CTPlayer* player = runningPlayer();
            orientations[tick] = controller ? controller->orientation() : 0;
            stageOrientations[tick] = player && player->ctViewClient() ? player->ctViewClient()->orientation() : "";
        };
        ASSERT_EQ(ctRunApplication(
                      options, {"cosvela"},
                      [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
                      [this](int status) { exits.push_back(status); }),
                  0);
    }
    // The steps of a turn, counted.
    size_t count(const std::string& step) const { return static_cast<size_t>(std::count(steps.begin(), steps.end(), step)); }

    std::vector<std::string> steps;
    std::map<int64_t, int32_t> orientations;
    std::map<int64_t, std::string> stageOrientations;
};

TEST_F(RotationContentTest, AListenerThatPreventsTheTurnKeepsTheOrientation)
{
    const std::string script = folder + "/rotate.txt";
    std::ofstream(script) << "60 rotate 4\n";
    ContentStageListener listener;
    std::vector<std::string> heard;
    tolvane::TestListener::Behaviour prevent = [&](tolvane::EventObject* e) {
        CTPlayer* player = runningPlayer();
        tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::of(player->scriptCore());
        tolvane::PlayerToplevel* top = runtime::OXURuntime::existing()->toplevel();
        tolvane::MethodFrameGuard running(core, listener.content);
        const auto text = [&](const char* property) {
            tolvane::StringBuffer buffer(core);
            buffer.writeString(core->atomToString(top->getPublicProperty(e, property)));
            return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
        };
        heard.push_back(text("type") + " " + text("beforeOrientation") + " " + text("afterOrientation") +
                        (e->get_cancelable() ? " cancelable" : ""));
        e->preventDefault();
    };
    host::FrontendOptions options;
    options.mode = host::FrontendMode::Headless;
    options.ticks = 100;
    options.script = script;
    options.onTick = [&](host::Frontend&, int64_t tick) {
        if (tick == 40) {
            ASSERT_TRUE(listener.add(runningPlayer(), {"orientationChanging", "orientationChange"}, &prevent));
        }
    };
    ASSERT_NO_FATAL_FAILURE(run(options));
    EXPECT_EQ(heard, (std::vector<std::string>{"orientationChanging rotatedRight rotatedLeft cancelable"}));
    EXPECT_EQ(count("orientationChanging prevented"), 1u);
    EXPECT_EQ(count("willRotate"), 0u) << "nothing else of the turn happens";
    EXPECT_EQ(count(CTStandaloneViewController::kDidRotateNotification), 0u);
    ASSERT_TRUE(orientations.count(59) && orientations.count(99));
    for (int64_t tick = 59; tick < 100; ++tick) {
        EXPECT_EQ(orientations[tick], 3) << tick;
        EXPECT_EQ(stageOrientations[tick], "rotatedRight") << tick;
    }
}

TEST_F(RotationContentTest, TheRotateKeyInAWindowTurnsTheStageLikeTheScriptsRotateLine)
{
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The script's turn, for the steps it takes and where it ends.
    const std::string script = folder + "/rotate.txt";
    std::ofstream(script) << "60 rotate 4\n";
    host::FrontendOptions scripted;
    scripted.mode = host::FrontendMode::Headless;
    scripted.ticks = 130;
    scripted.script = script;
    ASSERT_NO_FATAL_FAILURE(run(scripted));
    const std::vector<std::string> scriptSteps = steps;
    const int32_t scriptEnd = orientations[129];
    const std::string scriptStage = stageOrientations[129];
    ASSERT_EQ(scriptEnd, 4);
    runtime::OXURuntime::destroyInstance();
    CTAppController::resetProcessState();
    CTRuntimeExitHook::reset();
    CTUtilities::resetProcessState();
    steps.clear();
    orientations.clear();
    stageOrientations.clear();

    // F5 turns the device a quarter the other way round each press: from
    // landscape left through upside down to landscape right.
    host::FrontendOptions window;
    window.mode = host::FrontendMode::Window;
    window.ticks = 130;
    std::vector<int32_t> devices;
    window.onTick = [&](host::Frontend&, int64_t tick) {
        if (tick == 60 || tick == 90) {
            pushKey(SDLK_F5, true);
            pushKey(SDLK_F5, false);
        }
        if (tick == 61 || tick == 91)
            devices.push_back(host::Device::current().orientation());
    };
    ASSERT_NO_FATAL_FAILURE(run(window));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], host::WindowFrontend::quarterTurn(host::kDeviceOrientationLandscapeLeft, false));
    EXPECT_EQ(devices[1], host::kDeviceOrientationLandscapeRight);
    // Each press is one whole turn, in the script's order of steps; the
    // first ends upright, so its held bounds are the portrait ones.
    std::vector<std::string> twice = scriptSteps;
    std::replace(twice.begin(), twice.end(), std::string("bounds 480x320"), std::string("bounds 320x480"));
    twice.insert(twice.end(), scriptSteps.begin(), scriptSteps.end());
    EXPECT_EQ(steps, twice);
    EXPECT_EQ(orientations[89], 2);
    EXPECT_EQ(orientations[129], scriptEnd);
    EXPECT_EQ(stageOrientations[129], scriptStage);
}

// Random turns of the device ("rotate" lines, unknown and face-up ones
// too), trips to the background and back, and full-screen requests of the
// content (through the player's view client, the road stage.displayState
// takes) at random ticks: after the last one has settled, the view's
// transform and bounds, the status bar and the stage's orientation agree.
// ZINTH_SHELL_ROTATE_FUZZ_ITERATIONS sets the number of random steps.
TEST_F(RotationContentTest, RandomTurnsTripsAndFullScreenSettleInAgreement)
{
    const char* configured = std::getenv("ZINTH_SHELL_ROTATE_FUZZ_ITERATIONS");
    const int stepCount = configured ? std::max(1, std::atoi(configured) / 10) : 30;
    const double started = testsupport::threadCpuSeconds();
    std::mt19937 random(20261219);
    std::map<int64_t, bool> fullScreenAt;
    std::string lines;
    int64_t tick = 40;
    for (int step = 0; step < stepCount; ++step) {
        tick += 1 + static_cast<int64_t>(random() % 25);
        switch (random() % 5) {
        case 0:
        case 1: lines += std::to_string(tick) + " rotate " + std::to_string(random() % 7) + "\n"; break;
        case 2: lines += std::to_string(tick) + " background\n"; break;
        case 3: lines += std::to_string(tick) + " foreground\n"; break;
        default: fullScreenAt[tick] = random() % 2 == 0; break;
        }
    }
    // Back in front at the end, and time for the last turn to finish.
    lines += std::to_string(tick + 1) + " foreground\n";
    const std::string script = folder + "/turns.txt";
    std::ofstream(script) << lines;
    host::FrontendOptions options;
    options.mode = host::FrontendMode::Headless;
    options.ticks = tick + 120;
    options.script = script;
    options.onTick = [&](host::Frontend&, int64_t now) {
        const auto request = fullScreenAt.find(now);
        CTPlayer* player = runningPlayer();
        if (request != fullScreenAt.end() && player && player->ctViewClient())
            player->ctViewClient()->setFullScreen(request->second, false);
    };
    SCOPED_TRACE(lines);
    std::vector<std::string> problems;
    options.onFrame = [&](host::Frontend&, int64_t now) {
        if (now != options.ticks - 1)
            return;
        CTStandaloneViewController* controller = screenController();
        CTPlayer* player = runningPlayer();
        if (!controller || !player || !player->ctViewClient()) {
            problems.push_back("no screen at the end");
            return;
        }
        const int32_t o = controller->orientation();
        if (o < 1 || o > 4)
            problems.push_back("orientation " + std::to_string(o));
        if (host::Application::shared()->statusBarOrientation() != o)
            problems.push_back("status bar " + std::to_string(host::Application::shared()->statusBarOrientation()));
        if (controller->isReorienting())
            problems.push_back("still turning");
        const host::AffineTransform t = controller->standaloneView()->transform();
        const host::AffineTransform turn = CTViewRotationContext::rotationTransformForOrientation(o);
        if (std::fabs(t.a - turn.a) > 1e-3f || std::fabs(t.b - turn.b) > 1e-3f || std::fabs(t.c - turn.c) > 1e-3f ||
            std::fabs(t.d - turn.d) > 1e-3f)
            problems.push_back("transform of another turn");
        const host::Rect b = controller->standaloneView()->bounds();
        if ((b.width() > b.height()) != (o == 3 || o == 4))
            problems.push_back("bounds " + std::to_string(b.width()) + " x " + std::to_string(b.height()));
        if (!host::rectIsNull(controller->standaloneView()->pendingBounds()))
            problems.push_back("bounds still held");
        if (player->ctViewClient()->orientation() != CTViewClient::interfaceOrientationName(o))
            problems.push_back("stage orientation " + player->ctViewClient()->orientation());
    };
    ASSERT_NO_FATAL_FAILURE(run(options));
    EXPECT_EQ(problems, std::vector<std::string>{});
    if (stepCount >= 20) {
        EXPECT_GT(count(CTStandaloneViewController::kDidRotateNotification), 1u) << "the device did turn the stage";
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - started, 60.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace

}  // namespace shellruntime
