// A front end: what plays the device for the application.
//
// run() starts the application's delegate and drives it tick by tick. Each
// tick the front end, in order: calls the options' onTick; takes the
// platform's input (the window's events); plays the script's lines of the
// tick; runs the main run loop for one frame period of the host clock (the
// virtual clock headless: every run is the same); draws every shown window's
// layer tree (after layout and the layers' pending displays) into a frame in
// the interface's orientation; shows the frame (the window) and writes it as
// a PNG file when asked (tick 0, then every K ticks); and calls onFrame.
// The run ends after the tick limit, or once the application was told to
// quit (the script's "quit", the window closed, requestStop); the
// application is then terminated, once, and the front end puts back what it
// changed of the process: the application (not launched, no windows), the
// device profile, the main bundle, the clock and GL's availability.
//
// Input reaches the application as the platform delivers it: fingers as
// touches through the windows' hit tests, device turns as the device's
// orientation (and the interface's rotation when the root controller
// agrees), background and foreground and memory warnings as the
// application's life, keys and text to the key window's first responder,
// and alert buttons to the showing alert. Points are those of the screen as
// the frame shows it; lines that cannot be played are reported (standard
// error and problems()) and skipped.
#pragma once

#include "host/base/DeviceProfile.h"
#include "host/cg/Image.h"
#include "host/frontend/FrontendOptions.h"
#include "host/frontend/FrontendScript.h"
#include "host/frontend/LayerCompositor.h"
#include "host/ui/ApplicationDelegate.h"
#include "host/ui/MemoryPressure.h"
#include "host/ui/TouchRouter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

class Bundle;

class Frontend {
public:
    // The virtual clock's reading when a run starts (1 s: no time is 0).
    static constexpr uint64_t kVirtualClockStart = 1'000'000'000;
    // Zero-delay work left at the end of a tick runs for at most this many
    // more turns before the frame is drawn.
    static constexpr int kDrainTurns = 64;
    // The status bar's colour in frames.
    static constexpr uint32_t kStatusBarColor = 0xFF1C1C1C;

    // The front end of the options' mode.
    static std::unique_ptr<Frontend> create(const FrontendOptions& options);
    // The front end that is running, or null.
    static Frontend* current();

    virtual ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Runs the application (see above). Answers 0, or 2 when the front end
    // could not start (the reason on standard error and in problems()).
    int run(ApplicationDelegate& delegate);

    const FrontendOptions& options() const { return m_options; }
    int64_t tick() const { return m_tick; }
    bool isRunning() const { return m_running; }
    // Ends the run after the present tick.
    void requestStop() { m_stopRequested = true; }
    void setFramesPerSecond(double framesPerSecond);
    // The ticks follow a clock of that rate started now (an application's
    // frame timer): the running tick keeps its end, the next one ends a
    // period from now and each later one a period after that. A tick then
    // holds one beat of the clock at its end, after the tick's input, as a
    // driver that delivers input and then plays one frame period does.
    void followClockStartedNow(double framesPerSecond);

    // The last frame drawn, none before the first.
    const std::shared_ptr<const Image>& lastFrame() const { return m_lastFrame; }
    // Frames written to the dump folder.
    uint64_t framesWritten() const { return m_framesWritten; }
    // What could not be done, in order (script lines with their numbers).
    const std::vector<std::string>& problems() const { return m_problems; }

    // The screen as the frame shows it, in points, and the map from its
    // points to the screen's (portrait) points.
    Size orientedScreenSize() const;
    Point screenPointFromFrame(Point framePoint) const;

    // Input, as the script and the window play it. Points are frame points.
    bool fingersDown(const std::vector<TouchRouter::Finger>& fingers, std::string* problem = nullptr);
    bool fingersMove(const std::vector<TouchRouter::Finger>& fingers, std::string* problem = nullptr);
    bool fingersUp(const std::vector<TouchRouter::Finger>& fingers, std::string* problem = nullptr);
    void rotateDevice(int32_t orientation);
    void enterBackground();
    void enterForeground();
    void memoryWarning();
    bool key(const std::string& name, uint32_t modifiers, std::string* problem = nullptr);
    bool text(const std::string& text, std::string* problem = nullptr);
    // The edit menu's Paste to the key window's first responder: false when
    // nothing took the clipboard's text (none held, or refused).
    bool paste(std::string* problem = nullptr);
    // The input method's composition (the window's text-editing events):
    // shown by the first responder when it is a text input.
    bool compose(const std::string& text, std::string* problem = nullptr);
    bool chooseAlertButton(int32_t button, std::string* problem = nullptr);
    // Ends the run after this tick, the application terminated.
    void quit() { m_stopRequested = true; }

    TouchRouter& touchRouter() { return m_touches; }
    // Looked at once a tick: low free memory raises the memory warning.
    MemoryPressureMonitor& memoryPressure() { return m_memoryPressure; }

    // ---- The keyboard and the pointer of the platform. Headless there is
    // neither: no toggle key is on and no cursor is shown.
    // Whether a toggle key is on: 20 caps lock, 144 num lock.
    virtual bool isKeyToggled(int32_t keyCode) const
    {
        (void)keyCode;
        return false;
    }
    // A hardware keyboard and a mouse pointer come with a window.
    virtual bool hasHardwareKeyboard() const { return false; }
    virtual bool hasPointer() const { return false; }
    // The pointer's shape (the player's cursor codes: 0 hidden, 1 arrow, 2
    // a button's hand, 3 hand, 4 I-beam). The player asks on every pointer
    // move: the changes are kept in order, the last kCursorHistory of them.
    static constexpr size_t kCursorHistory = 64;
    virtual void setCursor(int32_t cursor)
    {
        if (!m_cursorsSet.empty() && m_cursorsSet.back() == cursor)
            return;
        if (m_cursorsSet.size() == kCursorHistory)
            m_cursorsSet.erase(m_cursorsSet.begin());
        m_cursorsSet.push_back(cursor);
    }
    const std::vector<int32_t>& cursorsSet() const { return m_cursorsSet; }

protected:
    explicit Frontend(FrontendOptions options);

    // The platform's part of a run: before launch, input of a tick, showing a
    // frame, after the run.
    virtual bool startPlatform(std::string* error) = 0;
    virtual void takePlatformInput() {}
    virtual void showFrame(const Image&) {}
    virtual void stopPlatform() {}

    void report(const std::string& problem);
    // The frame's size in pixels.
    uint32_t frameWidth() const;
    uint32_t frameHeight() const;
    float screenScale() const;

private:
    std::vector<int32_t> m_cursorsSet;
    bool setUp(std::string* error);
    void tearDown();
    void playScriptLine(const ScriptLine& line);
    void runOneTick();
    void drawFrame();
    AffineTransform screenToFramePoints() const;

    FrontendOptions m_options;
    FrontendScript m_script;
    TouchRouter m_touches;
    MemoryPressureMonitor m_memoryPressure;
    // Kept for the run: its frame buffers are drawn again tick after tick.
    LayerCompositor m_compositor;
    std::shared_ptr<const Image> m_lastFrame;
    std::vector<std::string> m_problems;
    int64_t m_tick = 0;
    uint64_t m_framesWritten = 0;
    int64_t m_framePeriod = 0;
    uint64_t m_nextTickAt = 0;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_madeClockVirtual = false;
    // What the run changes of the process, put back when it ends.
    std::optional<DeviceProfile> m_savedProfile;
    std::shared_ptr<Bundle> m_savedBundle;
    bool m_replacedBundle = false;
};

}  // namespace host
