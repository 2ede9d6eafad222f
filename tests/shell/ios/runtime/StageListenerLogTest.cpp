// What content hears of fingers in the product: a built movie with two
// buttons, "one" and "two", runs in the application runtime; listeners on
// its stage (one capturing, so that the non-bubbling roll events of the
// buttons count too, and one for the stage's own) log every MouseEvent and
// TouchEvent as text. A headless script's
// taps and drag give the same log on every run, in the stage view's order
// (press before touch begin, release before touch end); and a person's
// clicks in a window (SDL's offscreen driver, pushed mouse events) reach the
// same objects with the same events as the script's taps at those points.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "tests/shell/ios/runtime/ContentStageListener.h"

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/frontend/Frontend.h"
#include "player/core/script/PlayerAvmCore.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/view/CTTouchInfo.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/strings/StringBuffer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

constexpr uint16_t kSquareId = 1;
constexpr uint16_t kButtonId = 2;
// Where the buttons sit (pixels; 80 x 80 each).
constexpr int32_t kOneX = 40, kTwoX = 240, kTop = 40;
// The tick the listeners are added at (the root movie plays by then).
constexpr int64_t kListenTick = 5;

swftest::SwfTag placeButton(uint16_t depth, int32_t x, const char* name)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = kButtonId;
    p.matrix = swftest::Matrix::translation(x * 20, kTop * 20);
    p.name = name;
    return swftest::placeObject2(p);
}

std::vector<uint8_t> twoButtonsMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.frameRect({0, 480 * 20, 0, 320 * 20, {}});
    b.add(swftest::fileAttributes());
    b.add(swftest::squareShape(kSquareId, 80, swftest::FillStyle::solid({40, 120, 200, 255})));
    swftest::DefineButton2 button;
    button.id = kButtonId;
    button.records = {swftest::ButtonRecord{}};
    button.records[0].characterId = kSquareId;
    button.conditions.clear();
    b.add(swftest::defineButton2(button));
    b.add(placeButton(1, kOneX, "one")).add(placeButton(2, kTwoX, "two"));
    b.add(swftest::showFrame()).add(swftest::end());
    return b.bytes();
}

const char* const kMouseTypes[] = {"mouseDown", "mouseUp", "click", "mouseMove", "mouseOver",
                                   "mouseOut",  "rollOver", "rollOut"};
const char* const kTouchTypes[] = {"touchBegin", "touchEnd", "touchMove", "touchTap", "touchOver",
                                   "touchOut",   "touchRollOver", "touchRollOut"};

void pushMouse(Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

class StageListenerLogTest : public RuntimeBundleTest {
protected:
    void SetUp() override
    {
        RuntimeBundleTest::SetUp();
        movie = twoButtonsMovie();
        CTPlayer::setEmbeddedRootMovie(movie);
        writeInfo({{"UIStatusBarHidden", "<true/>"},
                   {"UIInterfaceOrientation", "<string>UIInterfaceOrientationLandscapeRight</string>"}});
    }
    void TearDown() override
    {
        tolvane::TestListener::behaviours().clear();
        RuntimeBundleTest::TearDown();
    }

    static CTPlayer* runningPlayer()
    {
        CTAppController* delegate = CTAppController::current();
        return delegate && delegate->runtime() ? delegate->runtime()->player() : nullptr;
    }
    static std::string utf8(tolvane::PlayerAvmCore* core, tolvane::Atom value)
    {
        tolvane::StringBuffer buffer(core);
        buffer.writeString(core->atomToString(value));
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }

    // One line per event: "type target stageX,stageY" and, for a touch, the
    // point's number within the run and whether it is the primary one. The
    // capturing listener logs the events of objects below the stage, the
    // other one those of the stage itself.
    void logEvent(tolvane::EventObject* e, bool capturing)
    {
        const tolvane::Atom target = e->get_target();
        if (capturing == (target == e->get_currentTarget()))
            return;
        CTPlayer* player = runningPlayer();
        tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::of(player->scriptCore());
        runtime::OXURuntime* r = runtime::OXURuntime::existing();
        tolvane::PlayerToplevel* top = r->toplevel();
        tolvane::MethodFrameGuard running(core, m_listener.content);
        std::string name = "stage";
        if (capturing)
            name = utf8(core, top->getPublicProperty(tolvane::atomToObject(target), "name"));
        const auto number = [&](const char* property) {
            return std::to_string(std::lround(core->atomToNumber(top->getPublicProperty(e, property))));
        };
        std::string line = utf8(core, e->get_type()->toAtom()) + " " + name + " " + number("stageX") + "," +
                           number("stageY");
        if (line.rfind("touch", 0) == 0) {
            const int64_t id = static_cast<int64_t>(core->atomToNumber(top->getPublicProperty(e, "touchPointID")));
            line += " #" + std::to_string(id - firstIdentifier) +
                    (top->getPublicProperty(e, "isPrimaryTouchPoint") == tolvane::kTrueAtom ? " primary" : "");
        }
        log.push_back(line);
        // Content that turns touch-point input on from a press listener.
        if (pressTurnsOnTouchPoints && line.rfind("mouseDown ", 0) == 0) {
            pressTurnsOnTouchPoints = false;
            player->setInputMode(CorePlayer::kInputTouch);
        }
    }
    // The stage's listeners of every mouse and touch type, and touch-point
    // input.
    void listenOnStage()
    {
        CTPlayer* player = runningPlayer();
        m_listener = ContentStageListener{};
        for (const char* const* types : {kMouseTypes, kTouchTypes}) {
            for (size_t i = 0; i < std::size(kMouseTypes); ++i) {
                ASSERT_TRUE(m_listener.add(player, {types[i]}, &m_atStage));
                ASSERT_TRUE(m_listener.add(player, {types[i]}, &m_below, true));
            }
        }
        player->setInputMode(CorePlayer::kInputTouch);
        listening = true;
    }
    // One run of the product in the mode; the log of what the stage heard.
    std::vector<std::string> run(host::FrontendMode mode, const std::string& script,
                                 std::function<void(int64_t tick)> onTick = {})
    {
        log.clear();
        listening = false;
        firstIdentifier = CTTouchInfo::nextIdentifier();
        host::FrontendOptions options;
        options.mode = mode;
        options.ticks = 40;
        options.script = script;
        options.bundle = bundlePath();
        options.virtualClock = true;
        options.scale = 1;
        options.audioBackend = "null";
        options.onTick = [&](host::Frontend&, int64_t tick) {
            if (tick == kListenTick)
                listenOnStage();
            if (onTick)
                onTick(tick);
        };
        EXPECT_EQ(ctRunApplication(
                      options, {"cosvela"},
                      [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
                      [this](int status) { exits.push_back(status); }),
                  0);
        EXPECT_TRUE(listening);
        tolvane::TestListener::behaviours().clear();
        runtime::OXURuntime::destroyInstance();
        CTAppController::resetProcessState();
        CTRuntimeExitHook::reset();
        CTUtilities::resetProcessState();
        return log;
    }
    std::string writeScript(const std::string& text)
    {
        const std::string path = folder + "/fingers.txt";
        std::ofstream(path) << text;
        return path;
    }
    // The lines of the types, in order, without their points ("type target"
    // and the touch's number): the stage point of a finger can be a pixel
    // short of the script's, as the window's quarter turn is computed in
    // floats and the player truncates.
    static std::vector<std::string> only(const std::vector<std::string>& lines, std::vector<std::string> types)
    {
        std::vector<std::string> kept;
        for (const std::string& line : lines) {
            const size_t first = line.find(' ');
            if (std::find(types.begin(), types.end(), line.substr(0, first)) == types.end())
                continue;
            const size_t second = line.find(' ', first + 1);
            const size_t third = line.find(' ', second + 1);
            kept.push_back(line.substr(0, second) + (third == std::string::npos ? "" : line.substr(third)));
        }
        return kept;
    }
    // Whether the press, release and tap lines of the target all lie within
    // a pixel of the point (and there are some).
    static bool near(const std::vector<std::string>& lines, const std::string& target, int x, int y)
    {
        static const std::vector<std::string> kTapTypes{"mouseDown", "mouseUp", "click",
                                                        "touchBegin", "touchEnd", "touchTap"};
        bool any = false;
        for (const std::string& line : lines) {
            const size_t first = line.find(' ');
            const size_t second = line.find(' ', first + 1);
            if (line.substr(first + 1, second - first - 1) != target ||
                std::find(kTapTypes.begin(), kTapTypes.end(), line.substr(0, first)) == kTapTypes.end())
                continue;
            int px = 0, py = 0;
            if (std::sscanf(line.c_str() + second + 1, "%d,%d", &px, &py) != 2)
                return false;
            if (std::abs(px - x) > 1 || std::abs(py - y) > 1)
                return false;
            any = true;
        }
        return any;
    }

    std::vector<std::string> log;
    bool listening = false;
    bool pressTurnsOnTouchPoints = false;
    uint32_t firstIdentifier = 0;

private:
    ContentStageListener m_listener;
    tolvane::TestListener::Behaviour m_atStage = [this](tolvane::EventObject* e) { logEvent(e, false); };
    tolvane::TestListener::Behaviour m_below = [this](tolvane::EventObject* e) { logEvent(e, true); };
};

TEST_F(StageListenerLogTest, AHeadlessScriptGivesTheSameLogOnEveryRunInTheStageViewsOrder)
{
    const std::string script = writeScript("10 tap 60 60\n"
                                           "14 down 0 260 70\n"
                                           "16 move 0 300 90\n"
                                           "18 up 0 300 90\n"
                                           "22 tap 400 250\n");
    const std::vector<std::string> first = run(host::FrontendMode::Headless, script);
    const std::vector<std::string> second = run(host::FrontendMode::Headless, script);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // Each tap: its press before its touch begin, its release before its
    // touch end, the point the mouse's (primary) and numbered in the run.
    EXPECT_EQ(only(first, {"mouseDown", "touchBegin", "mouseUp", "click", "touchEnd", "touchTap"}),
              (std::vector<std::string>{"mouseDown one", "touchBegin one #0 primary", "mouseUp one", "click one",
                                        "touchEnd one #0 primary", "touchTap one #0 primary", "mouseDown two",
                                        "touchBegin two #1 primary", "mouseUp two", "click two",
                                        "touchEnd two #1 primary", "touchTap two #1 primary", "mouseDown stage",
                                        "touchBegin stage #2 primary", "mouseUp stage", "click stage",
                                        "touchEnd stage #2 primary", "touchTap stage #2 primary"}));
    EXPECT_TRUE(near(first, "one", 60, 60));
    EXPECT_TRUE(near(first, "stage", 400, 250));
    // The drag moved the mouse and the touch point together, over "two".
    EXPECT_EQ(only(first, {"touchMove"}), (std::vector<std::string>{"touchMove two #1 primary"}));
    const std::vector<std::string> moves = only(first, {"mouseMove"});
    EXPECT_NE(std::find(moves.begin(), moves.end(), "mouseMove two"), moves.end());
    // A lifted finger leaves every roll-over: the move to nowhere that
    // follows the release takes the mouse out of "two".
    const std::vector<std::string> rolls = only(first, {"rollOver", "rollOut", "mouseUp"});
    const auto over = std::find(rolls.begin(), rolls.end(), "rollOver two");
    const auto up = std::find(rolls.begin(), rolls.end(), "mouseUp two");
    const auto out = std::find(rolls.begin(), rolls.end(), "rollOut two");
    ASSERT_NE(out, rolls.end());
    EXPECT_LT(over, up);
    EXPECT_LT(up, out);
}

TEST_F(StageListenerLogTest, TouchPointsReachContentExactlyWhileItsInputModeTakesThem)
{
    // The stage view makes no touch-point record while the player would
    // refuse it; the mode is asked at each record, so content that turns
    // touch points on while it hears a press hears that finger's touches.
    const std::string script = writeScript("10 tap 60 60\n"
                                           "14 tap 400 250\n"
                                           "18 tap 270 100\n");
    const std::vector<std::string> lines = run(host::FrontendMode::Headless, script, [&](int64_t tick) {
        if (tick == 12)
            runningPlayer()->setInputMode(CorePlayer::kInputGesture);
        if (tick == 16)
            pressTurnsOnTouchPoints = true;
    });
    EXPECT_FALSE(pressTurnsOnTouchPoints) << "the third tap's press was heard";
    EXPECT_EQ(only(lines, {"mouseDown", "touchBegin", "mouseUp", "touchEnd", "touchTap"}),
              (std::vector<std::string>{"mouseDown one", "touchBegin one #0 primary", "mouseUp one",
                                        "touchEnd one #0 primary", "touchTap one #0 primary",
                                        // Gesture input: the mouse alone.
                                        "mouseDown stage", "mouseUp stage",
                                        // Touch points from the press on.
                                        "mouseDown two", "touchBegin two #2 primary", "mouseUp two",
                                        "touchEnd two #2 primary", "touchTap two #2 primary"}));
}

TEST_F(StageListenerLogTest, ClicksInAWindowReachTheSameObjectsAsTheScriptsTaps)
{
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::vector<std::string> tapped =
        run(host::FrontendMode::Headless, writeScript("10 tap 60 60\n12 tap 270 100\n"));
    const std::vector<std::string> clicked = run(host::FrontendMode::Window, "", [](int64_t tick) {
        if (tick == 10) {
            pushMouse(SDL_MOUSEBUTTONDOWN, 60, 60);
            pushMouse(SDL_MOUSEBUTTONUP, 60, 60);
        } else if (tick == 12) {
            pushMouse(SDL_MOUSEBUTTONDOWN, 270, 100);
            pushMouse(SDL_MOUSEBUTTONUP, 270, 100);
        }
    });
    const std::vector<std::string> presses{"mouseDown", "mouseUp", "click", "touchBegin", "touchEnd", "touchTap"};
    ASSERT_EQ(only(tapped, {"click"}), (std::vector<std::string>{"click one", "click two"}));
    EXPECT_EQ(only(clicked, presses), only(tapped, presses));
    EXPECT_TRUE(near(clicked, "one", 60, 60));
    EXPECT_TRUE(near(clicked, "two", 270, 100));
}

}  // namespace

}  // namespace shellruntime
