// The product's road headless, in process: the command line as the product
// reads it ("--headless --ticks 90 --seed N --bundle DIR [--script FILE]"),
// its process settings, and ctRunApplication with the real runtime. The
// bundle's descriptor names a three-frame movie at 30 frames per second in
// the bundle's folder (no movie is embedded), whose document class traces a
// Math.random draw on its first frame and its visits of the last.
//
// The run launches, enters the machine on the run loop's first turn after
// the launch, and the delegate's player timer ticks the player on the
// virtual clock (headless the core starts the delegate's frame timer: the
// timer glue's play action, which the media thread's requests drive in a
// window, does not run). Two runs with one seed trace the same lines; a run
// whose content called exit(n) ends with n when the script quits, and with
// the real exit request the termination comes at once, once. The launch
// image the run shows is the bundle's PNG file, decoded by the player's own
// reader.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "shelltick.ids.h"

#include "host/cg/Image.h"
#include "host/cg/ImageLoader.h"
#include "host/cg/PngWriter.h"
#include "host/frontend/Frontend.h"
#include "host/ui/ImageView.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTPlayerTimerGlue.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTSoundOutput.h"
#include "shell/ios/platform/ScreenManager.h"
#include "shell/ios/view/CTDefaultImageViewController.h"
#include "tests/shell/ios/runtime/tickapp/TickHook.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/values/numbers/MathClass.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

namespace tick = tolvane::aot::shelltick;

constexpr int kMovieFrames = 3;
constexpr int kMovieRate = 30;
constexpr int64_t kTicks = 90;

std::vector<uint8_t> stubBytes()
{
    std::ifstream in(ZINTH_SHELLTICK_STUB, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> tickMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(kMovieRate << 8);
    b.add(swftest::fileAttributes());
    b.add(swftest::doAbc2(0, "shelltick", stub));
    const swftest::AssetEntry entries[] = {{0, "Ticker"}};
    b.add(swftest::symbolClass(entries));
    for (int i = 0; i < kMovieFrames; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// What one run showed.
struct RunRecord {
    int status = -1;
    bool enteredBeforeFirstTurn = true;
    bool enteredAfterFirstTurn = false;
    std::vector<int32_t> frames;
    int64_t timerActions = 0;
    int32_t doPlayInvocations = -1;
    int64_t filesServed = -1;
    int64_t embeddedServed = -1;
    double framePeriodMs = 0;
    std::vector<std::string> lines;
    // The shell's main screen during the run, as content's Rectangle
    // prints it.
    std::string mainScreen;
    std::string screenBounds;
};

class HeadlessRunTest : public RuntimeBundleTest {
protected:
    void SetUp() override
    {
        RuntimeBundleTest::SetUp();
        const std::vector<uint8_t> stub = stubBytes();
        ASSERT_FALSE(stub.empty());
        entries[0] = &tick::kAbcInfo;
        tolvane::ApplicationDescriptors::install(entries, 1);
        // The movie is read from the bundle's file.
        CTPlayer::setEmbeddedRootMovie({});
        const std::vector<uint8_t> file = tickMovie(stub);
        writeFile(kMovieName, std::string(file.begin(), file.end()));
        tick::trace = {};
    }
    void TearDown() override
    {
        RuntimeBundleTest::TearDown();
        tolvane::ApplicationDescriptors::install(nullptr, 0);
        tolvane::MathClass::setFixedSeed(std::nullopt);
        CTSoundOutput::setWavFile({});
        tick::trace = {};
    }

    // One run of the product's road with the command line's arguments;
    // content asks to exit with the code on the visit of its first frame
    // given (0: never).
    RunRecord run(std::vector<std::string> arguments, int exitAtVisit = 0, int exitCode = 0)
    {
        RunRecord record;
        CTCommandLine line = CTCommandLine::parse(arguments, folder);
        EXPECT_EQ(line.outcome, CTCommandLine::Outcome::Run) << line.error;
        host::FrontendOptions& options = line.options;
        CTCommandLine::applyProcessSettings(options);
        CTAppController::resetProcessState();
        CTRuntimeExitHook::reset();
        tick::trace = {};
        tick::trace.exitAtVisit = exitAtVisit;
        tick::trace.exitCode = exitCode;
        options.onTick = [&](host::Frontend&, int64_t at) {
            if (at == 0)
                record.enteredBeforeFirstTurn = CTAppController::current()->haveEnteredAvm();
        };
        options.onFrame = [&](host::Frontend&, int64_t at) {
            CTAppController* delegate = CTAppController::current();
            if (at == 0)
                record.enteredAfterFirstTurn = delegate->haveEnteredAvm();
            runtime::OXURuntime* r = runtime::OXURuntime::existing();
            CTPlayer* p = r ? r->player() : nullptr;
            ScriptPlayer* root = p ? p->rootMovie() : nullptr;
            record.frames.push_back(root ? root->m_currentFrame : -1);
            record.timerActions = delegate->playerTimerActions();
            if (at == 0) {
                if (std::unique_ptr<ScreenInfo> screen = PlatformScreenManager::describeMainScreen()) {
                    const SRECT& b = screen->bounds;
                    record.mainScreen = "(x=" + std::to_string(b.xmin) + ", y=" + std::to_string(b.ymin) +
                                        ", w=" + std::to_string(int64_t{b.xmax} - b.xmin) +
                                        ", h=" + std::to_string(int64_t{b.ymax} - b.ymin) + ")";
                }
            }
            if (p) {
                record.doPlayInvocations = p->timerGlue()->doPlayInvocations();
                record.framePeriodMs = p->framePeriodMs();
            }
            if (r && r->transport()) {
                record.filesServed = r->transport()->filesServed();
                record.embeddedServed = r->transport()->embeddedServed();
            }
        };
        record.status = ctRunApplication(
            options, {"cosvela"}, [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
            [this](int status) {
                exits.push_back(status);
                // A process would end here.
                if (host::Frontend* frontend = host::Frontend::current())
                    frontend->quit();
            });
        record.lines = tick::trace.lines;
        record.screenBounds = tick::trace.screenBounds;
        return record;
    }
    std::vector<std::string> headless(const char* seed)
    {
        return {"--headless", "--ticks", std::to_string(kTicks), "--bundle", bundlePath(), "--seed", seed};
    }
    std::string writeScript(const std::string& text)
    {
        const std::string path = folder + "/run.txt";
        std::ofstream(path) << text;
        return path;
    }

    const tolvane::AotAbcInfo* entries[1] = {};
};

// The wraps of the timeline: each return to the first frame.
int wrapsOf(const std::vector<int32_t>& frames)
{
    int wraps = 0;
    for (size_t i = 1; i < frames.size(); ++i)
        wraps += frames[i] >= 0 && frames[i] < frames[i - 1] ? 1 : 0;
    return wraps;
}

TEST_F(HeadlessRunTest, NinetyTicksLaunchEnterOnTheNextTurnAndWrapTheTimeline)
{
    const RunRecord first = run(headless("7"));
    EXPECT_EQ(first.status, 0);
    // The front end terminated the application at the end: code 0.
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(first.enteredBeforeFirstTurn) << "the launch itself does not enter the machine";
    EXPECT_TRUE(first.enteredAfterFirstTurn) << "the run loop's first turn enters it";
    ASSERT_EQ(first.frames.size(), static_cast<size_t>(kTicks));
    EXPECT_EQ(first.filesServed, 1);
    EXPECT_EQ(first.embeddedServed, 0);
    ASSERT_DOUBLE_EQ(first.framePeriodMs, 1000.0 / kMovieRate);

    // The player's ticks follow the delegate's timer on the virtual clock,
    // and the front end follows that timer from the moment it starts: the
    // launch tick starts it, and each of the other 89 ticks is one frame
    // period of the movie ending on one timer fire.
    EXPECT_EQ(first.timerActions, kTicks - 1);
    EXPECT_EQ(first.doPlayInvocations, 0) << "headless frames come from the delegate's timer, not the play action";

    // Each tick plays one frame: the first frame, then the rest in turn;
    // the first frame's script runs once per visit, the last frame's too.
    const int visits = tick::trace.firstFrameVisits;
    EXPECT_EQ(wrapsOf(first.frames), visits - 1);
    EXPECT_EQ(static_cast<int64_t>(visits), (first.timerActions + kMovieFrames) / kMovieFrames);
    EXPECT_GE(tick::trace.lastFrameVisits, visits - 1);
    EXPECT_LE(tick::trace.lastFrameVisits, visits);
    ASSERT_GE(visits, 4);
    for (size_t i = 1; i < first.frames.size(); ++i) {
        if (first.frames[i - 1] >= 0 && first.frames[i] > first.frames[i - 1]) {
            EXPECT_EQ(first.frames[i], first.frames[i - 1] + 1) << i;
        }
    }

    // Content's main screen is the shell's.
    EXPECT_FALSE(first.mainScreen.empty());
    EXPECT_EQ(first.screenBounds, first.mainScreen);

    // The same seed draws the same values; another seed others.
    exits.clear();
    const RunRecord second = run(headless("7"));
    EXPECT_EQ(second.lines, first.lines);
    EXPECT_EQ(second.frames, first.frames);
    exits.clear();
    const RunRecord other = run(headless("8"));
    ASSERT_EQ(other.lines.size(), first.lines.size());
    EXPECT_NE(other.lines, first.lines);
    EXPECT_EQ(other.lines[1], first.lines[1]) << "the last frame's lines draw nothing";
}

TEST_F(HeadlessRunTest, AScriptQuitAfterContentsExitEndsWithContentsCode)
{
    // The fixture's performer records the exit request: the code stays with
    // the delegate until the script's quit terminates the application.
    std::vector<std::string> arguments = headless("7");
    arguments.push_back("--script");
    arguments.push_back(writeScript("60 quit\n"));
    const RunRecord quitting = run(arguments, 2, 5);
    EXPECT_EQ(exitRequests, 1);
    EXPECT_EQ(exits, std::vector<int>{5});
    EXPECT_EQ(quitting.frames.size(), 61u) << "the quit's tick is the last";

    // Without content's exit the quit ends with 0.
    exits.clear();
    exitRequests = 0;
    const RunRecord plain = run(arguments);
    EXPECT_EQ(exitRequests, 0);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(plain.frames.size(), 61u) << "the quit's tick is the last";

    // The runtime's own exit request terminates at once, and once.
    runtime::OXURuntime::setExitPerformer(nullptr);
    exits.clear();
    const RunRecord exiting = run(headless("7"), 2, 5);
    // What the run's content did, should the exit not be performed.
    std::string seen;
    for (const std::string& line : exiting.lines)
        seen += line + "\n";
    EXPECT_EQ(exits, std::vector<int>{5}) << "first-frame visits " << tick::trace.firstFrameVisits << "\n" << seen;
    EXPECT_LT(exiting.frames.size(), static_cast<size_t>(kTicks));
}

TEST_F(HeadlessRunTest, TheRunShowsTheBundlesLaunchImageDecoded)
{
    constexpr uint32_t kWidth = 5;
    constexpr uint32_t kHeight = 3;
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(i * 7);
        pixels[i + 1] = static_cast<uint8_t>(255 - i);
        pixels[i + 2] = static_cast<uint8_t>(i * 3 + 1);
        pixels[i + 3] = 0xFF;
    }
    const std::shared_ptr<const host::Image> drawn = host::Image::create(
        kWidth, kHeight, host::PixelLayout::Argb32LittlePremultiplied, kWidth * 4, pixels);
    ASSERT_NE(drawn, nullptr);
    const std::vector<uint8_t> png = host::encodePng(*drawn);
    writeFile("Default.png", std::string(png.begin(), png.end()));
    ASSERT_EQ(host::ImageLoader::installed(), nullptr);

    std::shared_ptr<const host::Image> shown;
    CTCommandLine line = CTCommandLine::parse({"--headless", "--ticks", "2", "--bundle", bundlePath()}, folder);
    ASSERT_EQ(line.outcome, CTCommandLine::Outcome::Run);
    CTCommandLine::applyProcessSettings(line.options);
    line.options.onTick = [&](host::Frontend&, int64_t at) {
        if (at != 0)
            return;
        auto* launch = dynamic_cast<CTDefaultImageLaunch*>(CTAppController::current()->launchImageController());
        ASSERT_NE(launch, nullptr);
        ASSERT_NE(launch->controller()->defaultImageView(), nullptr);
        shown = launch->controller()->defaultImageView()->image();
    };
    ctRunApplication(
        line.options, {"cosvela"}, [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
        [this](int status) { exits.push_back(status); });
    EXPECT_EQ(host::ImageLoader::installed(), nullptr) << "the run puts the loader before it back";
    ASSERT_NE(shown, nullptr) << "no launch image decoded";
    ASSERT_EQ(shown->width(), kWidth);
    ASSERT_EQ(shown->height(), kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x)
            EXPECT_EQ(shown->pixel(x, y), drawn->pixel(x, y)) << x << "," << y;
    }
}

}  // namespace

}  // namespace shellruntime
