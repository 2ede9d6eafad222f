/*
 * Drives an application through a whole run: setUp changes process-wide state, the loop in run()
 * plays ticks, and tearDown puts back what was saved. The options are checked step by step while
 * they are applied, so a refused start can leave some changes made, and run() therefore tears down
 * on that path too. Script lines go through the same public input methods that other callers use;
 * those that can fail answer false with a reason, and playScriptLine turns that into a reported
 * problem. Points arrive in frame coordinates and are turned back to portrait screen points by the
 * inverse of the transform that drawFrame uses, so touches and pictures agree in every
 * orientation.
 */
#include "host/frontend/Frontend.h"

#include "host/base/Clock.h"
#include "host/base/DeviceProfile.h"
#include "host/cg/PngWriter.h"
#include "host/found/Bundle.h"
#include "host/frontend/HeadlessFrontend.h"
#include "host/frontend/LayerCompositor.h"
#include "host/frontend/WindowFrontend.h"
#include "host/gl/GLContext.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Alert.h"
#include "host/ui/Application.h"
#include "host/ui/Device.h"
#include "host/ui/TextInput.h"
#include "host/ui/Orientation.h"
#include "host/ui/Screen.h"
#include "host/ui/Window.h"
#include "host/ui/XdgUrlOpener.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace host {

namespace {

// Not owning. It is set for the length of run(), which allows one run at a time in the process,
// and is cleared on both ways out after setUp.
Frontend* g_currentFrontend = nullptr;

constexpr double kMaximumFramesPerSecond = 1000;
constexpr float kMaximumScale = 8;

// Headless runs open nothing outside the process: a navigation is reported
// and refused.
class ReportingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const std::string& url, const std::string&) override {
        std::fprintf(stderr, "frontend: not opening %s (headless)\n", url.c_str());
        return false;
    }
};

// Lets a caller refuse in one statement, "return refuse(...)". The reason is dropped when the
// caller passed no string for it.
bool refuse(std::string* problem, std::string reason) {
    if (problem) {
        *problem = std::move(reason);
    }
    return false;
}

// Tick 42 gives "frame-000042.png". The zero padding makes names sort in tick order up to tick
// 999999; later names grow longer, and 48 bytes hold even the widest 64-bit number.
std::string frameFileName(int64_t tick) {
    char name[48];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(tick));
    return name;
}

}  // namespace

std::unique_ptr<Frontend> Frontend::create(const FrontendOptions& options) {
    if (options.mode == FrontendMode::Window) {
        return std::make_unique<WindowFrontend>(options);
    }
    return std::make_unique<HeadlessFrontend>(options);
}

Frontend* Frontend::current() { return g_currentFrontend; }

Frontend::Frontend(FrontendOptions options) : m_options(std::move(options)) {}

Frontend::~Frontend() = default;

// Records a problem without stopping anything: whether the run goes on is up to the caller.
void Frontend::report(const std::string& problem) {
    m_problems.push_back(problem);
    std::fprintf(stderr, "frontend: %s\n", problem.c_str());
}

// A rate outside the range is ignored and the old one stays. The test is written as a negated
// "above 0" so that NaN is refused as well. The period is in nanoseconds: 60 frames per second
// give 16,666,667.
void Frontend::setFramesPerSecond(double framesPerSecond) {
    if (!(framesPerSecond > 0) || framesPerSecond > kMaximumFramesPerSecond) {
        return;
    }
    m_options.framesPerSecond = framesPerSecond;
    m_framePeriod = std::max<int64_t>(1, std::llround(1e9 / framesPerSecond));
}

void Frontend::followClockStartedNow(double framesPerSecond) {
    setFramesPerSecond(framesPerSecond);
    // Equality tells whether setFramesPerSecond took the rate; after a refused one the present
    // tick grid is left as it was.
    if (m_options.framesPerSecond == framesPerSecond && m_running) {
        // runOneTick adds a period to the tick's end before its run loop runs.
        m_nextTickAt = Clock::now();
    }
}

// Needs a non-null error. On false, the changes made so far remain until the caller runs tearDown,
// so anything new that is altered here needs its saved value or flag set beside the change.
bool Frontend::setUp(std::string* error) {
    const auto fail = [error](std::string reason) {
        *error = std::move(reason);
        return false;
    };
    if (!(m_options.framesPerSecond > 0) || m_options.framesPerSecond > kMaximumFramesPerSecond) {
        return fail("frames per second must be above 0 and at most 1000");
    }
    setFramesPerSecond(m_options.framesPerSecond);
    if (m_options.dumpEvery < 1) {
        return fail("frames are dumped every 1 or more ticks");
    }
    // Edits are made on a copy, which becomes current only once both the profile file and the
    // scale were accepted. The saved one is what tearDown restores.
    DeviceProfile profile = DeviceProfile::current();
    m_savedProfile = profile;
    if (!m_options.deviceProfile.empty()) {
        std::string reason;
        const std::optional<DeviceProfile> read = DeviceProfile::read(m_options.deviceProfile, &reason);
        if (!read) {
            return fail("device profile: " + reason);
        }
        profile = *read;
    }
    // A scale of 0 keeps the profile's own; any other value overrides it, even one read from the
    // profile file just above.
    if (m_options.scale != 0) {
        if (!(m_options.scale > 0) || m_options.scale > kMaximumScale) {
            return fail("the scale must be above 0 and at most 8");
        }
        profile.scale = m_options.scale;
    }
    DeviceProfile::setCurrent(profile);
    if (!m_options.bundle.empty()) {
        std::string reason;
        std::shared_ptr<Bundle> bundle = Bundle::open(m_options.bundle, &reason);
        if (!bundle) {
            return fail("bundle: " + reason);
        }
        // The old main bundle is saved only after the new one has opened. The flag records the
        // swap, so tearDown need not guess from a null pointer whether there is something to put
        // back.
        m_savedBundle = Bundle::main();
        m_replacedBundle = true;
        Bundle::setMain(std::move(bundle));
    }
    if (!m_options.script.empty()) {
        std::vector<ScriptProblem> problems;
        std::string reason;
        std::optional<FrontendScript> script = FrontendScript::read(m_options.script, &problems, &reason);
        if (!script) {
            return fail("script: " + reason);
        }
        // Single bad lines are only reported and the run starts without them; a script that cannot
        // be read at all ends the start.
        for (const ScriptProblem& problem : problems) {
            report("script " + m_options.script + ":" + std::to_string(problem.lineNumber) + ": " + problem.message);
        }
        m_script = std::move(*script);
    }
    // With no backend named, a headless run takes "null", while a window run leaves the
    // environment variable as it found it. A backend that is set replaces any value already in the
    // environment.
    std::string audio = m_options.audioBackend;
    if (audio.empty() && m_options.mode == FrontendMode::Headless) {
        audio = "null";
    }
    if (!audio.empty()) {
        if (audio != "null" && audio != "sdl") {
            return fail("audio backend \"" + audio + "\" is neither null nor sdl");
        }
        setenv("ZINTH_AUDIO", audio.c_str(), 1);
    }
    if (!m_options.dumpFolder.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(m_options.dumpFolder, failure);
        if (failure) {
            return fail("dump folder " + m_options.dumpFolder + ": " + failure.message());
        }
    }
    GLContext::setAvailable(m_options.renderMode != RenderMode::Cpu);
    // Unless the options say otherwise, the clock follows the mode: virtual when headless, real
    // with a window.
    const bool virtualClock = m_options.virtualClock.value_or(m_options.mode == FrontendMode::Headless);
    if (virtualClock) {
        Clock::useVirtualTime(kVirtualClockStart);
        m_madeClockVirtual = true;
    }
    // The resets come before the URL opener is installed, so they cannot undo it.
    Application& application = *Application::shared();
    application.reset();
    Device::current().reset();
    if (m_options.mode == FrontendMode::Headless) {
        application.setUrlOpener(std::make_shared<ReportingUrlOpener>());
    } else {
        application.setUrlOpener(std::make_shared<XdgUrlOpener>());
    }
    Alert::setPresenter(std::make_shared<PolicyAlertPresenter>(m_options.alertPolicy));
    // Last, so that the platform starts with the profile, bundle, clock and application already in
    // place.
    return startPlatform(error);
}

// Also runs after a setUp that failed early, hence the guards on the clock, profile and bundle.
// stopPlatform has no such guard: an override must cope with startPlatform having failed or never
// been called.
void Frontend::tearDown() {
    stopPlatform();
    for (const std::shared_ptr<Alert>& alert : Alert::visibleAlerts()) {
        // The delegate is taken away first, so that closing the leftover alerts does not call back
        // into an application that has already been terminated.
        alert->setDelegate(nullptr);
        alert->dismiss(alertPolicyButton(AlertPolicy::CancelButton, *alert));
    }
    Alert::setPresenter(nullptr);
    Application::shared()->reset();
    Device::current().reset();
    GLContext::setAvailable(true);
    if (m_madeClockVirtual) {
        Clock::useRealTime();
        m_madeClockVirtual = false;
    }
    if (m_savedProfile) {
        DeviceProfile::setCurrent(*m_savedProfile);
        m_savedProfile.reset();
    }
    if (m_replacedBundle) {
        Bundle::setMain(std::move(m_savedBundle));
        m_replacedBundle = false;
    }
}

int Frontend::run(ApplicationDelegate& delegate) {
    if (g_currentFrontend) {
        report("a front end is running already");
        return 2;
    }
    g_currentFrontend = this;
    m_running = true;
    // A stop asked for before run() is forgotten here; one asked for during launch is kept and
    // ends the run with no tick played.
    m_stopRequested = false;
    std::string error;
    if (!setUp(&error)) {
        report(error);
        tearDown();
        m_running = false;
        g_currentFrontend = nullptr;
        return 2;
    }
    Application& application = *Application::shared();
    // Set after setUp, because setUp resets the application.
    application.setDelegate(&delegate);
    application.launch();
    // The device is held as the interface stands at launch.
    Device::current().setOrientation(application.statusBarOrientation());
    // Read after launch, so that the time launching took is not counted against the first tick.
    m_nextTickAt = Clock::now();
    // A limit of 0 or less means no limit. The stop flag is looked at between ticks only, so a
    // tick that asks for the end still finishes and draws its frame.
    for (int64_t tick = 0; !m_stopRequested && (m_options.ticks <= 0 || tick < m_options.ticks); ++tick) {
        m_tick = tick;
        runOneTick();
    }
    application.terminate();
    tearDown();
    m_running = false;
    g_currentFrontend = nullptr;
    return 0;
}

void Frontend::runOneTick() {
    if (m_options.onTick) {
        m_options.onTick(*this, m_tick);
    }
    takePlatformInput();
    m_memoryPressure.poll(Clock::now());
    for (const ScriptLine& line : m_script.linesAt(m_tick)) {
        playScriptLine(line);
    }
    RunLoop& loop = RunLoop::main();
    // Ends are counted from the previous end, not from the present time, so small delays do not
    // add up. At 60 frames per second, a grid at 1,000,000,000 ns moves to 1,016,666,667, and the
    // loop runs for whatever is left until then.
    m_nextTickAt = addSaturating(m_nextTickAt, m_framePeriod);
    const uint64_t now = Clock::now();
    if (m_nextTickAt > now) {
        loop.runUntil(nullptr, static_cast<Nanoseconds>(m_nextTickAt - now));
    } else {
        // The end has already passed, so the loop gets a single turn without waiting. When late by
        // no more than a period the grid stays, and the next tick is shorter to catch up: 10 ms
        // late at 100 ms per tick leaves it 90 ms.
        loop.runOneTurn(0);
        if (now - m_nextTickAt > static_cast<uint64_t>(m_framePeriod)) {
            m_nextTickAt = now;  // far behind (a slow frame): start the grid again
        }
    }
    // The limit on turns keeps work that queues itself again from holding up the frame for good.
    for (int turn = 0; turn < kDrainTurns && loop.pendingPerformCount() > 0; ++turn) {
        loop.runOneTurn(0);
    }
    drawFrame();
    if (m_options.onFrame) {
        m_options.onFrame(*this, m_tick);
    }
}

float Frontend::screenScale() const { return Screen::main().scale(); }

Size Frontend::orientedScreenSize() const {
    const Rect screen = Screen::main().bounds();
    if (isLandscapeOrientation(Application::shared()->statusBarOrientation())) {
        return {screen.height(), screen.width()};
    }
    return {screen.width(), screen.height()};
}

// At least 1 pixel, however small the screen or scale. A 320 by 480 point screen at scale 2 is 640
// wide in portrait and 960 in landscape.
uint32_t Frontend::frameWidth() const {
    return static_cast<uint32_t>(std::max(1L, std::lround(orientedScreenSize().width * screenScale())));
}

uint32_t Frontend::frameHeight() const {
    return static_cast<uint32_t>(std::max(1L, std::lround(orientedScreenSize().height * screenScale())));
}

AffineTransform Frontend::screenToFramePoints() const {
    const Rect screen = Screen::main().bounds();
    const float w = screen.width();
    const float h = screen.height();
    // The screen turned back by the interface's rotation, so that the top of
    // the interface is the top of the frame.
    switch (Application::shared()->statusBarOrientation()) {
    // Maps (x, y) to (y, w - x): on a 320 by 480 screen, (300, 100) lands at (100, 20). Landscape
    // left gives (h - y, x), here (380, 300), and upside down gives (w - x, h - y), here (20,
    // 380).
    case kInterfaceOrientationLandscapeRight: return {0, -1, 1, 0, 0, w};
    case kInterfaceOrientationLandscapeLeft: return {0, 1, -1, 0, h, 0};
    case kInterfaceOrientationPortraitUpsideDown: return {-1, 0, 0, -1, w, h};
    default: return kAffineTransformIdentity;
    }
}

Point Frontend::screenPointFromFrame(Point framePoint) const {
    return pointApplyAffineTransform(framePoint, affineTransformInvert(screenToFramePoints()));
}

void Frontend::drawFrame() {
    Application& application = *Application::shared();
    CompositorInput input;
    for (const std::shared_ptr<Window>& window : application.windows()) {
        // Layout comes before display, since it can still move or resize what is about to be
        // drawn.
        window->layoutIfNeeded();
        window->layer()->displayTreeIfNeeded();
        input.roots.push_back(window->layer());
    }
    const float scale = screenScale();
    // Rotation first, in points, then scaling to pixels; the offsets w and h in the rotation are
    // points and must be scaled too.
    input.screenToFrame = affineTransformConcat(screenToFramePoints(), affineTransformMakeScale(scale, scale));
    input.width = frameWidth();
    input.height = frameHeight();
    if (!application.isStatusBarHidden()) {
        input.overlay = application.statusBarFrame();
        input.overlayColor = Color::fromArgb(kStatusBarColor);
    }
    // The last frame is let go first: unless someone else holds it, the
    // next one is drawn in its buffer.
    m_lastFrame.reset();
    m_lastFrame = m_compositor.compositeFrame(input);
    if (!m_lastFrame) {
        return;
    }
    showFrame(*m_lastFrame);
    // setUp refused a dumpEvery below 1, so the remainder is defined. With 3, ticks 0, 3 and 6 are
    // written. A failed write is reported and the run continues.
    if (!m_options.dumpFolder.empty() && m_tick % m_options.dumpEvery == 0) {
        const std::string path = (std::filesystem::path(m_options.dumpFolder) / frameFileName(m_tick)).string();
        std::string reason;
        if (writePngFile(path, *m_lastFrame, 1, &reason)) {
            ++m_framesWritten;
        } else {
            report(reason);
        }
    }
}

void Frontend::playScriptLine(const ScriptLine& line) {
    std::string problem;
    bool played = true;
    const TouchRouter::Finger at{line.finger, {static_cast<float>(line.x), static_cast<float>(line.y)}};
    switch (line.command) {
    case ScriptCommand::Tap: {
        // A tap uses finger 0 whatever finger the line names, and goes down and up within one
        // tick. If the down is refused, no up is sent and the reason reported is the down's.
        const TouchRouter::Finger first{0, at.point};
        played = fingersDown({first}, &problem) && fingersUp({first}, &problem);
        break;
    }
    case ScriptCommand::Down: played = fingersDown({at}, &problem); break;
    case ScriptCommand::Move: played = fingersMove({at}, &problem); break;
    case ScriptCommand::Up: played = fingersUp({at}, &problem); break;
    case ScriptCommand::Rotate: rotateDevice(line.value); break;
    case ScriptCommand::Background: enterBackground(); break;
    case ScriptCommand::Foreground: enterForeground(); break;
    case ScriptCommand::MemoryWarning: memoryWarning(); break;
    case ScriptCommand::Key: played = key(line.text, static_cast<uint32_t>(line.value), &problem); break;
    case ScriptCommand::Text: played = text(line.text, &problem); break;
    case ScriptCommand::Paste: played = paste(&problem); break;
    case ScriptCommand::Alert: played = chooseAlertButton(line.value, &problem); break;
    case ScriptCommand::Quit: quit(); break;
    }
    if (!played) {
        report("script " + m_options.script + ":" + std::to_string(line.lineNumber) + ": " + problem);
    }
}

namespace {

// Keeps the finger numbers and converts the points with the orientation at the time of the call,
// so a finger held through a rotation is read in the new orientation from its next event on.
std::vector<TouchRouter::Finger> onScreen(const Frontend& frontend, const std::vector<TouchRouter::Finger>& fingers) {
    std::vector<TouchRouter::Finger> converted;
    converted.reserve(fingers.size());
    for (const TouchRouter::Finger& finger : fingers) {
        converted.push_back({finger.finger, frontend.screenPointFromFrame(finger.point)});
    }
    return converted;
}

}  // namespace

bool Frontend::fingersDown(const std::vector<TouchRouter::Finger>& fingers, std::string* problem) {
    return m_touches.down(onScreen(*this, fingers), Clock::now(), problem);
}

bool Frontend::fingersMove(const std::vector<TouchRouter::Finger>& fingers, std::string* problem) {
    return m_touches.move(onScreen(*this, fingers), Clock::now(), problem);
}

bool Frontend::fingersUp(const std::vector<TouchRouter::Finger>& fingers, std::string* problem) {
    return m_touches.up(onScreen(*this, fingers), Clock::now(), problem);
}

void Frontend::rotateDevice(int32_t orientation) { Device::current().setOrientation(orientation); }

void Frontend::enterBackground() { Application::shared()->enterBackground(); }

void Frontend::enterForeground() { Application::shared()->enterForeground(); }

void Frontend::memoryWarning() { Application::shared()->receiveMemoryWarning(); }

// One call is a full stroke, press then release. The name is checked before the window, so an
// unknown name is the reason given even when no window is key.
bool Frontend::key(const std::string& name, uint32_t modifiers, std::string* problem) {
    if (!isKnownKeyName(name)) {
        return refuse(problem, "\"" + name + "\" is not a key name");
    }
    const std::shared_ptr<Window> window = Application::shared()->keyWindow();
    if (!window) {
        return refuse(problem, "no key window takes keys");
    }
    const KeyEvent event = keyEventNamed(name, modifiers);
    window->sendKey(event, true);
    window->sendKey(event, false);
    return true;
}

bool Frontend::text(const std::string& text, std::string* problem) {
    const std::shared_ptr<Window> window = Application::shared()->keyWindow();
    if (!window) {
        return refuse(problem, "no key window takes text");
    }
    window->sendText(text);
    return true;
}

bool Frontend::paste(std::string* problem) {
    const std::shared_ptr<Window> window = Application::shared()->keyWindow();
    if (!window) {
        return refuse(problem, "no key window takes a paste");
    }
    if (!window->sendPaste()) {
        return refuse(problem, "nothing was pasted");
    }
    return true;
}

bool Frontend::compose(const std::string& text, std::string* problem) {
    const std::shared_ptr<Window> window = Application::shared()->keyWindow();
    const std::shared_ptr<Responder> first = window ? window->firstResponder() : nullptr;
    // The cast of a null pointer is null, so the one test below covers no key window, no first
    // responder, and a responder that takes no text.
    auto* input = dynamic_cast<TextInput*>(first.get());
    if (!input) {
        return refuse(problem, "no text input takes a composition");
    }
    input->setMarkedText(text);
    return true;
}

bool Frontend::chooseAlertButton(int32_t button, std::string* problem) {
    const std::vector<std::shared_ptr<Alert>> alerts = Alert::visibleAlerts();
    if (alerts.empty()) {
        return refuse(problem, "no alert is showing");
    }
    // The last alert in the list is the one answered; earlier ones stay as they are until later
    // calls reach them.
    if (!alerts.back()->dismiss(button)) {
        return refuse(problem, "the alert has no button " + std::to_string(button));
    }
    return true;
}

}  // namespace host
