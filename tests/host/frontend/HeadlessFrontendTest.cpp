// The headless front end with the demo application on host/ alone: frames
// as PNG files where the square reads blue and then red after a tap,
// identical across runs of the program; the interface turning with the
// device; the application's life from the script, terminated once; keys,
// text and alerts; scripts with bad lines; the frame clock; and the runs
// that cannot start.
#include "host/base/Clock.h"
#include "host/frontend/Frontend.h"
#include "host/gl/GLContext.h"
#include "host/runloop/Timer.h"
#include "host/ui/Alert.h"
#include "host/ui/Application.h"
#include "host/ui/Clipboard.h"
#include "tests/host/PngTestReader.h"
#include "tests/host/frontend/FrontendTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace host {
namespace {

using hosttest::rgbAt;

// The alpha byte is masked off so that the demo's colours can be compared with what rgbAt returns.
constexpr uint32_t kBlueRgb = hostapp::kBlue & 0xFFFFFF;
constexpr uint32_t kRedRgb = hostapp::kRed & 0xFFFFFF;
constexpr uint32_t kGreyRgb = hostapp::kBackgroundColor & 0xFFFFFF;

// Lists the names of the files in a folder, sorted. The frame numbers are padded with zeros, so
// the order by name is also the order by tick.
std::vector<std::string> framesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no specified order, so comparing two folders or a
    // fixed list needs the sort.
    std::sort(names.begin(), names.end());
    return names;
}

// Two ticks are enough: frame 0 is drawn before the tap, and the tap of tick 1 is handled before
// that tick's frame is drawn, so frame 1 is already red.
TEST(HostHeadlessFrontend, ATapTurnsTheSquareRedInTheNextFrame) {
    hosttest::TempFolder folder;
    FrontendOptions options = hosttest::demoOptions(2);
    options.script = hosttest::writeScript(folder, "1 tap 240 160\n");
    options.dumpFolder = folder.file("frames");
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate));
    EXPECT_EQ((std::vector<std::string>{"frame-000000.png", "frame-000001.png"}), framesIn(options.dumpFolder));
    EXPECT_EQ(2u, frontend->framesWritten());
    const auto first = hosttest::readPngFile(folder.file("frames/frame-000000.png"));
    const auto second = hosttest::readPngFile(folder.file("frames/frame-000001.png"));
    ASSERT_TRUE(first && second);
    // The sizes are asserted, not just expected, because the loops below read pixels up to x 279
    // and y 199.
    ASSERT_EQ(480u, first->width);
    ASSERT_EQ(320u, first->height);
    // Every pixel of the square, and the grey around it.
    for (uint32_t y = 120; y < 200; ++y) {
        for (uint32_t x = 200; x < 280; ++x) {
            ASSERT_EQ(kBlueRgb, first->at(x, y) & 0xFFFFFF) << x << "," << y;
            ASSERT_EQ(kRedRgb, second->at(x, y) & 0xFFFFFF) << x << "," << y;
        }
    }
    // The square covers x 200 to 279 and y 120 to 199. The first four points lie one pixel beyond
    // its left, right, top and bottom edges, and the last is the frame's corner.
    for (const auto& [x, y] : {std::pair{199u, 150u}, {280u, 150u}, {240u, 119u}, {240u, 200u}, {0u, 0u}}) {
        EXPECT_EQ(kGreyRgb, first->at(x, y) & 0xFFFFFF) << x << "," << y;
        EXPECT_EQ(kGreyRgb, second->at(x, y) & 0xFFFFFF) << x << "," << y;
    }
    EXPECT_EQ(1, delegate.controller()->squareView()->tapCount());
    EXPECT_EQ((std::vector<std::string>{"launch", "active", "terminate"}), delegate.calls());
    EXPECT_EQ(1, delegate.terminateCount());
    // The run leaves the process's application as it found it.
    EXPECT_FALSE(Application::shared()->isLaunched());
    // The virtual clock belongs to the run as well; left in place, it would reach the tests that
    // follow in this process.
    EXPECT_FALSE(Clock::isVirtual());
}

// Both runs are separate processes, so neither can inherit state from the other. The script mixes
// taps, a drag and two rotations, so that input handling and animation both have to be repeatable
// byte for byte.
TEST(HostHeadlessFrontend, TwoRunsOfTheProgramWriteTheSameBytes) {
    hosttest::TempFolder folder;
    const std::string script =
        hosttest::writeScript(folder, "1 tap 240 160\n3 down 0 10 10\n4 move 0 300 200\n5 up 0 300 200\n"
                                      "6 rotate 1\n30 tap 240 160\n40 rotate 3\n");
    std::vector<std::vector<std::string>> names;
    for (const char* run : {"one", "two"}) {
        const std::string dump = folder.file(run);
        const std::string output = folder.file(std::string(run) + ".out");
        ASSERT_EQ(0, hosttest::runProgram({ZINTH_HOSTAPP_DEMO, "--headless", "--ticks", "64", "--script", script,
                                           "--dump", dump, "--dump-every", "3"},
                                          output));
        names.push_back(framesIn(dump));
        const std::vector<uint8_t> printed = hosttest::readFileBytes(output);
        // The program prints the delegate's calls on standard output, one a line, which lets the
        // child's life be checked from outside.
        EXPECT_EQ("launch\nactive\nterminate\n", std::string(printed.begin(), printed.end()));
    }
    // With 64 ticks, numbered 0 to 63, and a frame every 3, the frames are 0, 3 and so on up to
    // 63: 22 files.
    ASSERT_EQ(22u, names[0].size());
    ASSERT_EQ(names[0], names[1]);
    for (const std::string& name : names[0]) {
        EXPECT_EQ(hosttest::readFileBytes(folder.file("one/" + name)), hosttest::readFileBytes(folder.file("two/" + name)))
            << name;
    }
    // Tick 33 is a multiple of 3, so it was dumped, and it comes after the turn begun at tick 6
    // and before the one at tick 40. The frame is therefore in portrait.
    const auto turned = hosttest::readPngFile(folder.file("one/frame-000033.png"));
    ASSERT_TRUE(turned.has_value());
    EXPECT_EQ(320u, turned->width);
    EXPECT_EQ(480u, turned->height);
    EXPECT_EQ(0, hosttest::runProgram({ZINTH_HOSTAPP_DEMO, "--headless", "--ticks", "1"}));
    // An unknown option gives exit status 2, which differs from the -1 that runProgram returns
    // when the child did not start or did not exit normally.
    EXPECT_EQ(2, hosttest::runProgram({ZINTH_HOSTAPP_DEMO, "--bogus"}, folder.file("bogus.out")));
}

TEST(HostHeadlessFrontend, TheInterfaceTurnsWithTheDevice) {
    hosttest::TempFolder folder;
    FrontendOptions options = hosttest::demoOptions(40);
    // Portrait at tick 2; the quarter turn takes 0.3 s (18 ticks at 60 per
    // second); a tap at the square's place in the upright portrait frame.
    options.script = hosttest::writeScript(folder, "2 rotate 1\n25 tap 240 160\n");
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::vector<int> rotations;
    std::vector<uint32_t> squareColours;
    hostapp::DemoDelegate delegate;
    // One entry is added to each list per frame, and a frame is drawn in every tick, so the index
    // into the lists is the tick. The point 240,160 lies inside both the landscape and the
    // portrait frame.
    options.onFrame = [&](Frontend& frontend, int64_t) {
        const auto& frame = frontend.lastFrame();
        sizes.emplace_back(frame->width(), frame->height());
        rotations.push_back(delegate.controller()->rotations());
        squareColours.push_back(rgbAt(*frame, 240, 160));
    };
    ASSERT_EQ(0, Frontend::create(options)->run(delegate));
    ASSERT_EQ(40u, sizes.size());
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{480, 320}), sizes[1]);
    // The frame takes its new size in the very tick of the rotation, while the controller's count,
    // checked below, goes up only when the turn has ended.
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{320, 480}), sizes[2]);
    // The rotation ends 0.3 s after tick 2 began: in the first tick whose
    // end reaches that time.
    const uint64_t period = 16'666'667;
    // Times here count from the start of tick 0. Tick 2 begins at 33333334 ns, so the turn ends at
    // 333333334 ns.
    const uint64_t end = 2 * period + 300'000'000;
    // Rounds up to whole periods and takes the index of the last one. Twenty periods reach
    // 333333340 ns, just past the end, so the result is 19; nineteen periods would fall short.
    const size_t endingTick = static_cast<size_t>((end + period - 1) / period - 1);
    EXPECT_EQ(0, rotations[endingTick - 1]);
    EXPECT_EQ(1, rotations[endingTick]);
    // The tap comes in tick 25, so frame 24 is the last blue one.
    EXPECT_EQ(kBlueRgb, squareColours[24]);
    EXPECT_EQ(kRedRgb, squareColours[25]);
}

// A second "background" in the same tick adds no calls, and "quit" ends the run at tick 4 of a
// possible 100. The memory warning of tick 5 therefore never happens, which is why "memory"
// appears once in the list.
TEST(HostHeadlessFrontend, TheScriptDrivesTheApplicationsLife) {
    hosttest::TempFolder folder;
    FrontendOptions options = hosttest::demoOptions(100);
    options.script = hosttest::writeScript(folder,
                                           "1 background\n1 background\n2 memorywarning\n3 foreground\n"
                                           "4 quit\n5 memorywarning\n");
    // Starts at -1 so that a run without ticks could not be taken for one that ended at tick 0.
    int64_t lastTick = -1;
    options.onTick = [&lastTick](Frontend&, int64_t tick) { lastTick = tick; };
    hostapp::DemoDelegate delegate;
    ASSERT_EQ(0, Frontend::create(options)->run(delegate));
    EXPECT_EQ(4, lastTick);
    EXPECT_EQ((std::vector<std::string>{"launch", "active", "resign", "background", "memory", "foreground", "active",
                                        "terminate"}),
              delegate.calls());
    EXPECT_EQ(1, delegate.terminateCount());
}

// A view that can hold the keyboard focus and writes down what reaches it. Keys are stored as
// name=characters and inserted text with "text " in front, so one list shows both kinds in the
// order they came.
class FieldView : public View {
public:
    using View::View;
    // Without this the becomeFirstResponder call at launch could not be counted on to give the
    // field the script's keys and text.
    bool canBecomeFirstResponder() const override { return true; }
    void keyDown(const KeyEvent& key) override { typed.push_back(key.name + "=" + key.characters); }
    bool insertText(const std::string& text) override {
        typed.push_back("text " + text);
        return true;
    }
    std::vector<std::string> typed;
};

// The demo's delegate with a focused field and an alert added at launch. It is also the alert's
// delegate, and keeps the index of each button that answers.
class FieldDelegate : public hostapp::DemoDelegate, public AlertDelegate {
public:
    void applicationDidFinishLaunching(Application& application) override {
        // The demo's own launch runs first, since the lines after it put the field into the view
        // of the demo's controller.
        hostapp::DemoDelegate::applicationDidFinishLaunching(application);
        field = std::make_shared<FieldView>(Rect(0, 0, 10, 10));
        controller()->view()->addSubview(field);
        field->becomeFirstResponder();
        // Button 0 is the cancel button "No", and the others follow it: "Yes" is 1 and "Later" is
        // 2.
        alert = Alert::make("Question", "Go on?", this, "No", {"Yes", "Later"});
        alert->show();
    }
    void alertClickedButton(Alert&, int32_t index) override { buttons.push_back(index); }
    std::shared_ptr<FieldView> field;
    std::shared_ptr<Alert> alert;
    std::vector<int32_t> buttons;
};

// Under the Wait policy the alert stays up until the script answers it. Button 9 does not exist,
// so the alert is still there for "alert 2" at tick 3, and "alert 0" at tick 4 then finds none.
TEST(HostHeadlessFrontend, KeysTextAndAlertsFromTheScript) {
    hosttest::TempFolder folder;
    FrontendOptions options = hosttest::demoOptions(6);
    options.alertPolicy = AlertPolicy::Wait;
    options.script = hosttest::writeScript(folder,
                                           "1 key shift+q\n1 text \"caf\\u00e9\"\n2 alert 9\n3 alert 2\n"
                                           "4 alert 0\n5 key nope\n");
    FieldDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate));
    // With shift held the key's name stays "q" while its characters become "Q".
    EXPECT_EQ((std::vector<std::string>{"q=Q", "text café"}), delegate.field->typed);
    EXPECT_EQ((std::vector<int32_t>{2}), delegate.buttons);
    // The bad lines are reported with their numbers; the run went on.
    const auto& problems = frontend->problems();
    ASSERT_EQ(3u, problems.size());
    EXPECT_NE(std::string::npos, problems[0].find(":6: ")) << problems[0];
    EXPECT_NE(std::string::npos, problems[1].find(":3: the alert has no button 9")) << problems[1];
    EXPECT_NE(std::string::npos, problems[2].find(":5: no alert is showing")) << problems[2];

    // Under the default policy the cancel button answers on the first tick.
    FieldDelegate second;
    FrontendOptions plain = hosttest::demoOptions(1);
    ASSERT_EQ(0, Frontend::create(plain)->run(second));
    // No script is given here and the run has a single tick, so the answer can come only from the
    // policy.
    EXPECT_EQ((std::vector<int32_t>{0}), second.buttons);
}

// A script's "paste" is the edit menu's Paste: the process clipboard's text
// reaches the first responder as typed text; over an empty clipboard it is
// reported as nothing pasted, and "paste" takes no argument.
TEST(HostHeadlessFrontend, PasteFromTheScriptTypesTheClipboardsText) {
    hosttest::TempFolder folder;
    FrontendOptions options = hosttest::demoOptions(4);
    options.script = hosttest::writeScript(folder, "1 paste\n2 paste\n3 paste now\n");
    // The clipboard is shared by the whole process and may still hold another test's text, which
    // would make the first paste succeed.
    processClipboard().clear();
    // The callback is called before the script's lines of the same tick, so the text set at tick 2
    // is there for that tick's paste, while the paste of tick 1 finds the clipboard empty.
    options.onTick = [](Frontend&, int64_t tick) {
        if (tick == 2)
            processClipboard().setText("pasted \xC3\xA9");
    };
    FieldDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate));
    processClipboard().clear();
    EXPECT_EQ((std::vector<std::string>{"text pasted \xC3\xA9"}), delegate.field->typed);
    const auto& problems = frontend->problems();
    ASSERT_EQ(2u, problems.size());
    EXPECT_NE(std::string::npos, problems[0].find(":3: ")) << problems[0];
    EXPECT_NE(std::string::npos, problems[1].find(":1: nothing was pasted")) << problems[1];
}

TEST(HostHeadlessFrontend, FramesEveryKTicksAtTheScreensScaleOnTheVirtualClock) {
    hosttest::TempFolder folder;
    FrontendOptions options = hosttest::demoOptions(48);
    options.dumpFolder = folder.file("frames");
    // Frames are written at ticks that are multiples of 12. With 48 ticks the last is 36, since 48
    // would be one past the end.
    options.dumpEvery = 12;
    options.scale = 2;
    options.framesPerSecond = 30;
    std::vector<uint64_t> times;
    bool glDuringRun = true;
    options.renderMode = RenderMode::Cpu;
    options.onTick = [&](Frontend&, int64_t) {
        times.push_back(Clock::now());
        // The value stays true only if a context could be made in every tick, so one refusal is
        // enough to turn it false.
        glDuringRun = glDuringRun && GLContext::create(GLContext::kApiOpenGLES2) != nullptr;
    };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate));
    EXPECT_EQ((std::vector<std::string>{"frame-000000.png", "frame-000012.png", "frame-000024.png",
                                        "frame-000036.png"}),
              framesIn(options.dumpFolder));
    ASSERT_EQ(48u, times.size());
    // The first tick begins exactly at the virtual clock's start, with no time spent on launching.
    EXPECT_EQ(Frontend::kVirtualClockStart, times[0]);
    for (size_t i = 1; i < times.size(); ++i) {
        // A thirtieth of a second in whole nanoseconds. The steps are exactly equal because the
        // clock moves by the tick's length and not by the time the work takes.
        ASSERT_EQ(33'333'333u, times[i] - times[i - 1]) << i;
    }
    EXPECT_FALSE(glDuringRun);
    // Contexts are refused only while the run in Cpu mode lasts; afterwards GL is available again.
    EXPECT_TRUE(GLContext::isAvailable());
    const auto frame = frontend->lastFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(960u, frame->width());
    EXPECT_EQ(640u, frame->height());
    // At scale 2 the square's x 200 to 279 and y 120 to 199 become pixels 400 to 559 and 240 to
    // 399. The two blue points are its first and last pixels, and the two grey ones lie just
    // beyond its right and left edges.
    EXPECT_EQ(kBlueRgb, rgbAt(*frame, 400, 240));
    EXPECT_EQ(kBlueRgb, rgbAt(*frame, 559, 399));
    EXPECT_EQ(kGreyRgb, rgbAt(*frame, 560, 399));
    EXPECT_EQ(kGreyRgb, rgbAt(*frame, 399, 240));
}

// An application's frame timer started in the middle of a tick: from then on the ticks follow
// it, one beat at the end of each tick, after the tick's input (the next tick starts when the
// beat fires).
TEST(HostHeadlessFrontend, TicksFollowAClockStartedInTheMiddleOfATick) {
    FrontendOptions options = hosttest::demoOptions(12);
    std::vector<uint64_t> tickStarts;
    std::vector<std::pair<int64_t, uint64_t>> beats;  // the tick each beat fired in, and when
    // Both timers are held outside the callbacks that create them, so the repeating one can still
    // be reached and stopped at the end of the test.
    std::shared_ptr<Timer> starter;
    std::shared_ptr<Timer> beat;
    options.onTick = [&](Frontend& frontend, int64_t tick) {
        tickStarts.push_back(Clock::now());
        if (tick != 2) {
            return;
        }
        // Fires once, 5 ms into tick 2, which lasts about 16.7 ms, so the clock starts well inside
        // the tick and not at its edge.
        starter = Timer::schedule(5'000'000, false, [&](Timer&) {
            // The rate is given in beats a second: a period of 42 ms is 1000 / 42, about 23.8. It
            // is announced in the same callback that starts the timer, so both count from the same
            // moment.
            frontend.followClockStartedNow(1000.0 / 42);
            beat = Timer::schedule(42'000'000, true, [&](Timer&) { beats.emplace_back(frontend.tick(), Clock::now()); });
        });
    };
    hostapp::DemoDelegate delegate;
    ASSERT_EQ(0, Frontend::create(options)->run(delegate));
    ASSERT_EQ(12u, tickStarts.size());
    // 60 a second up to the tick the clock started in.
    EXPECT_EQ(16'666'667u, tickStarts[2] - tickStarts[1]);
    // Tick 2 keeps its full length although the new clock started during it; the change shows from
    // tick 3 on.
    EXPECT_EQ(16'666'667u, tickStarts[3] - tickStarts[2]);
    // Tick 3 ends at the first beat; each later tick lasts one beat.
    ASSERT_EQ(9u, beats.size());
    for (size_t i = 0; i < beats.size(); ++i) {
        EXPECT_EQ(static_cast<int64_t>(3 + i), beats[i].first) << i;
        // The first beat comes 47 ms after tick 2 began and the second 89 ms after. Tick 3 begins
        // at about 16.7 ms, so it lasts some 30.3 ms, and the ticks after it last 42 ms.
        EXPECT_EQ(tickStarts[2] + 5'000'000 + 42'000'000 * (i + 1), beats[i].second) << i;
        // The last beat, in tick 11, has no following tick to compare with.
        if (4 + i < tickStarts.size()) {
            EXPECT_EQ(beats[i].second, tickStarts[4 + i]) << "the next tick starts at the beat: " << i;
        }
    }
    // The timer repeats and its callback refers to this test's locals, so it has to be stopped
    // before they go out of scope.
    beat->invalidate();
}

// Bad options do not make create fail: there is still a front end to ask, and it is run that
// returns 2 and leaves the reason in problems.
TEST(HostHeadlessFrontend, RunsThatCannotStartSayWhy) {
    hosttest::TempFolder folder;
    struct Case {
        const char* label;
        // Changes one option of an otherwise good set, so that the reason found can come only from
        // that change.
        void (*change)(FrontendOptions&, const hosttest::TempFolder&);
        const char* reason;
    };
    const Case cases[] = {
        {"no bundle", [](FrontendOptions& o, const hosttest::TempFolder& f) { o.bundle = f.file("none"); }, "bundle"},
        {"no profile", [](FrontendOptions& o, const hosttest::TempFolder& f) { o.deviceProfile = f.file("x"); },
         "device profile"},
        {"no script", [](FrontendOptions& o, const hosttest::TempFolder& f) { o.script = f.file("x"); }, "script"},
        {"unknown audio", [](FrontendOptions& o, const hosttest::TempFolder&) { o.audioBackend = "alsa"; }, "audio"},
        {"dump every 0", [](FrontendOptions& o, const hosttest::TempFolder&) { o.dumpEvery = 0; }, "dumped every"},
        {"no frames", [](FrontendOptions& o, const hosttest::TempFolder&) { o.framesPerSecond = 0; }, "frames per"},
        {"a huge scale", [](FrontendOptions& o, const hosttest::TempFolder&) { o.scale = 100; }, "scale"},
        {"a dump folder that is a file",
         [](FrontendOptions& o, const hosttest::TempFolder& f) {
             // The path leads through a plain file, so the folder cannot be created there.
             o.dumpFolder = hosttest::writeScript(f, "x", "plain") + "/frames";
         },
         "dump folder"},
    };
    for (const Case& c : cases) {
        FrontendOptions options = hosttest::demoOptions(3);
        c.change(options, folder);
        hostapp::DemoDelegate delegate;
        const auto frontend = Frontend::create(options);
        EXPECT_EQ(2, frontend->run(delegate)) << c.label;
        ASSERT_FALSE(frontend->problems().empty()) << c.label;
        EXPECT_NE(std::string::npos, frontend->problems().back().find(c.reason)) << c.label;
        // The options are checked before the application is launched, so the delegate hears
        // nothing, not even a terminate.
        EXPECT_TRUE(delegate.calls().empty()) << c.label;
        // A run that was refused must not stay behind as the current front end, or the next case
        // could not run.
        EXPECT_EQ(nullptr, Frontend::current());
    }
    // One front end at a time.
    FrontendOptions options = hosttest::demoOptions(2);
    // Starts at -1, a value run is not expected to return, so the check for 2 also shows that the
    // inner run was really tried.
    int nested = -1;
    options.onTick = [&nested](Frontend&, int64_t tick) {
        if (tick == 0) {
            hostapp::DemoDelegate inner;
            // The inner options are good in themselves; the run is refused with 2 because the
            // outer one is still going. The outer run must carry on unharmed and return 0.
            nested = Frontend::create(hosttest::demoOptions(1))->run(inner);
        }
    };
    hostapp::DemoDelegate delegate;
    EXPECT_EQ(0, Frontend::create(options)->run(delegate));
    EXPECT_EQ(2, nested);
}

TEST(HostHeadlessFrontend, HeadlessRunsOpenNoURLAndPickTheNullAudio) {
    FrontendOptions options = hosttest::demoOptions(1);
    // Starts as true so that the final false must come from openURL itself, which also proves that
    // the callback ran.
    bool opened = true;
    std::string audio;
    options.onTick = [&](Frontend&, int64_t) {
        opened = Application::shared()->openURL("http://example.org/");
        // The variable is read during the run, where the choice of audio is visible. An unset
        // variable gives a null pointer, from which a string may not be built, hence the test
        // before the use.
        audio = std::getenv("ZINTH_AUDIO") ? std::getenv("ZINTH_AUDIO") : "";
    };
    hostapp::DemoDelegate delegate;
    ASSERT_EQ(0, Frontend::create(options)->run(delegate));
    EXPECT_FALSE(opened);
    EXPECT_EQ("null", audio);
}

}  // namespace
}  // namespace host
