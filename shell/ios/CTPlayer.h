// The platform player: the shell's subclass of the core player. It answers
// the core's platform hooks for this device (frame timing, the message pump,
// and so on) and owns the timers of the play and network actions.
//
// Frames. In a window the core's media thread paces frames: it asks for a
// tick with runTickOnMainThread (holding the media lock), which records the
// request and queues, without waiting, the play action on the main run loop.
// Headless the frames follow the run loop's (virtual) clock instead: the
// core then starts and stops the application delegate's player timer
// through startFrameTimer and stopFrameTimer.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "player/core/CorePlayer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CTPlayerTimerGlue;
class Menu;
class MenuItem;
class MenuItemEventManager;
class CTStageView;
class CTViewClient;

namespace host {
class GLContext;
class RunLoop;
class UrlOpener;
}

class CTPlayer : public CorePlayer {
public:
    // How the process's players are paced (set before they are made).
    enum class FramePacing { MediaThread, FrameTimer };
    static void setDefaultFramePacing(FramePacing pacing);
    static FramePacing defaultFramePacing();

    CTPlayer(CoreGlobals* globals, Krgc::GC* gc);
    ~CTPlayer() override;

    CTPlayerTimerGlue* timerGlue() const { return m_timerGlue.get(); }

    // The device's menu model objects on this player's collector: a menu
    // that keeps nothing, an item that answers fixed values (CTMenu.h).
    Menu* createMenu();
    MenuItem* createMenuItem(MenuItemEventManager* manager, bool isSeparator);

    // The launch time, in milliseconds since 1970.
    uint64_t launchStartTime() const { return m_launchStartTime; }
    void setLaunchStartTime(uint64_t milliseconds) { m_launchStartTime = milliseconds; }

    // Whether the stage view was told it loaded (the first play action does).
    bool didLoadSent() const { return m_didLoadSent; }
    void markDidLoadSent() { m_didLoadSent = true; }

    // Pump requests counted and not served yet.
    int32_t pendingPumpRequests() const { return m_requestedPumps.load(std::memory_order_acquire); }
    // Serves the counted pump requests inside the entry protocol's first
    // half (main thread).
    void pumpRequestedMessages();

    // ---- Constants of the platform
    // Touch points and gestures.
    static constexpr int kTouchscreenSupport = 3;
    static constexpr int kMaxTouchPoints = 5;
    static constexpr int kFontCacheSize = 4;
    // The shortest accelerometer update interval, in milliseconds.
    static constexpr int32_t kMinimumAccelerometerInterval = 15;
    // What every security dialog answers.
    static constexpr int32_t kSecurityDialogAnswer = 2;
    // The stack the virtual machine may use below the entry's frame.
    static constexpr uintptr_t kStackAllowance = 512 * 1024;
    // The point that stands for none after a release.
    static constexpr int32_t kNoPoint = 0x7FFFFFF;
    static constexpr const char* kDefaultLanguage = "en";
    // The gestures this device reports, in order (press-and-tap is not one).
    static constexpr const char* kSupportedGestures[] = {"gestureZoom", "gesturePan", "gestureRotate",
                                                         "gestureTwoFingerTap", "gestureSwipe"};

    // 3 with a GL context, else 1.
    int32_t renderingEngineType() const { return m_renderingEngineType; }
    host::GLContext* glContext() const { return m_glContext.get(); }

    // ---- The movie the executable carries
    // The bytes answered for the initial window's content (the product's
    // main gives the application's movie; none: no URL names one).
    static void setEmbeddedRootMovie(std::span<const uint8_t> movie);
    static std::span<const uint8_t> embeddedRootMovieBytes();
    // The embedded movie's bytes, with their count in size, when the URL is
    // an "app:" URL (any letter case) naming the active descriptor's initial
    // window content; else null and size untouched.
    const uint8_t* embeddedRootMovie(const char* url, uint32_t* size) const;
    // The player's URL streams find the embedded movie here.
    const uint8_t* embeddedMovieForUrl(const char* url, uint32_t* size) override
    {
        return embeddedRootMovie(url, size);
    }

    // ---- Hooks of the core player (HookRowsReachTheOverrides in the tests
    // maps each row of the device's hook table, in its order, to the hook
    // that answers it here or in the core)
    // Statistics requests 1 and 2 set the player option to the request less
    // one.
    void setPlayerOption(int kind) override;
    int32_t getMinimumAccelerometerInterval() override { return kMinimumAccelerometerInterval; }
    bool confirmsFocusChange() override { return true; }
    void shutdown() override;
    // The device's virtual globals, owned by the platform globals.
    VirtualGlobals* createVirtualGlobals() override;
    // A platform web view for the player's core and the client: this host
    // has no web engine, so none is made (the stage web view then refuses
    // every live call with 2004), the failure answer of the device's own.
    CoreWebView* createWebView(CoreWebViewClient* client) override;
    // The text focus moved: the view client's native text input hears of it.
    void viewEditingChanged(DisplayList* list, SObject* field, bool editing) override;
    // Mode 1 ("keepAwake") keeps the device from sleeping.
    void setIdleMode(int mode) override;
    int supportedInputModes() override;
    int maxTouchPoints() override { return kMaxTouchPoints; }
    const char* getLocalizedString(int id) override;
    void ensureSupportedGestures() override;
    bool isKeyDown(int32_t keyCode) override
    {
        (void)keyCode;
        return false;
    }
    CorePlayer* platformPlayer() override { return this; }
    // The path text "." (no base URL of its own).
    void setDefaultBaseURL() override;
    int queryPlatformCommandFlag() override { return 1; }
    // No hardware keyboard; a soft keyboard, unless the front end is a
    // window (request 0: whether a soft keyboard is offered).
    bool viewClientQuery(int a, int b) override
    {
        (void)a, (void)b;
        return false;
    }
    bool viewClientRequest(int a, int b) override;
    // The pointer's shape goes to the front end (a window shows it).
    void setCursor(int cursor) override;
    // A finger touch screen; no shared objects of other sites beyond what
    // the user's setting allows.
    int platformAnswerB() override { return 1; }
    int platformAnswerC() override { return 0; }
    // Security dialogs answer 2 (no dialog is shown); the default dialog
    // is the same one.
    void showSecurityDialog(int32_t code, int32_t kind, int32_t first, int32_t second, const char* message,
                            int32_t* result) override;
    void showDefaultSecurityDialog(int32_t code, int32_t kind, int32_t first, int32_t second, const char* message,
                                   int32_t* result) override
    {
        showSecurityDialog(code, kind, first, second, message, result);
    }
    // Open dialogs finish at once without files; save dialogs fail.
    int queryPlatformFileDialogFlag() override { return 1; }
    bool runOpenFileDialog() override { return true; }

    // ---- Host commands and the device description
    // "QXCommand:<name>" (letter case ignored) with its argument; true when
    // the command counts as handled here.
    int handleHostCommand(const char* command, const char* args, bool flag) override;
    // The hardware name: the device profile's, else the kernel's machine;
    // none when neither has one.
    static std::optional<std::string> machine();
    // System name, version and machine joined by blanks (missing parts left
    // out); escaped, every character but letters, digits, '.' and '-' as
    // "%XX".
    static std::string osDescription(bool escape);
    // The platform part of the capabilities query string.
    std::string capabilitiesPlatformPart(int version) override;
    // The platform properties of the classic capabilities object.
    struct PlatformCapabilities {
        int32_t screenResolutionX = 0;
        int32_t screenResolutionY = 0;
        double pixelAspectRatio = 1;
        int32_t screenDPI = 163;
        std::string os;
        std::string screenColor = "color";
        std::string language;
        std::string cpuArchitecture;
        std::string manufacturer;
        std::vector<std::string> languages;
        bool hasIME = false;
        bool supports32BitProcesses = true;
        bool supports64BitProcesses = false;
    };
    PlatformCapabilities platformCapabilities(int version);
    void fillCapabilities(ScriptObject* capabilities, int version) override;

    // ---- Hooks the platform player adds
    // The current frame address less the allowance.
    uintptr_t getStackLimit() const;
    void setActiveAndNotify(bool active);
    bool activeFlag() const { return m_activeFlag; }
    // {0, width, 0, height} in whole pixels of the content size.
    struct ContentBounds {
        int32_t xmin, xmax, ymin, ymax;
    };
    ContentBounds getContentBounds() const;
    ContentBounds getContentRect() const { return getContentBounds(); }
    // Trace output is discarded on this device.
    void writeTraceLine(const char* line) { (void)line; }

    // ---- The stage view
    CTStageView* stageView() const { return m_stageView; }
    // An unchanged value is ignored.
    void setStageView(CTStageView* view);
    // Binds the player to the stage view: the view, the player's platform
    // window over the main display list, and the view client. Null detaches.
    void attachStageView(CTStageView* view);
    // Whether the stage view is in full screen.
    bool isFullScreen() const;
    // The drawing area in pixels: the stage view's bounds in full screen,
    // else the main screen's, times the screen scale (truncated).
    void screenPixelSize(int32_t* width, int32_t* height) const;
    // Loads the URL as the root movie inside the entry protocol, gives the
    // stage view the movie's frame size and starts the network timer;
    // whether the load started.
    bool loadMovieWithURL(const char* url);
    // Stops the timers and unloads every movie.
    void unloadMovie();
    void setRunLoop(host::RunLoop* runLoop) { m_runLoop = runLoop; }
    host::RunLoop* runLoop() const { return m_runLoop; }
    const SRECT& fullScreenSourceRect() const { return m_fullScreenSourceRect; }
    CTViewClient* ctViewClient() const { return m_viewClient.get(); }

    // ---- The stage's content size (the stage view keeps it once it exists)
    void setContentSize(int32_t width, int32_t height) override;
    int32_t contentWidth() const { return m_contentWidth; }
    int32_t contentHeight() const { return m_contentHeight; }

    // ---- Input from the stage view, inside the entry protocol
    // kind 0 press, 1 release, 2 move, at a point of the stage view. A point
    // outside the scaled content rectangle (its right and bottom edges
    // inside) leaves the content.
    void handleMouseEvent(int kind, float x, float y);
    // One pointer event of the platform (down, up, move, leave) through the
    // view's pointer operations.
    using CorePlayer::processMouseEvent;
    void processMouseEvent(int kind, int32_t x, int32_t y) override;
    // A touch record, processed only in the touch-point input mode (1);
    // true when it was.
    bool handleTouchEvent(const tolvane::TouchEventData& touch);
    // A recognised gesture, processed only in the gesture input mode (2); it
    // continues the current sequence unless its phase is begin (2) or all
    // (8). True when it was dispatched.
    bool handleGestureEvent(const char* type, const tolvane::GestureEventData& gesture);
    // The same three inside an entry of this player that the caller holds
    // already (the stage view enters once for a whole touch callback, and
    // its streams then need no entry of their own).
    void deliverMouseEvent(int kind, float x, float y);
    bool deliverTouchEvent(const tolvane::TouchEventData& touch);
    bool deliverGestureEvent(const char* type, const tolvane::GestureEventData& gesture);

    // ---- Texts from the stage view
    void setContentText(const char* text);
    const char* contentText() const override { return m_contentText.empty() ? nullptr : m_contentText.c_str(); }
    void clearContentText() override { m_contentText.clear(); }

    // ---- Fixed answers
    bool isKeyToggled(int32_t keyCode) const
    {
        (void)keyCode;
        return false;
    }
    bool isSettingsDialogVisible() const { return false; }
    bool protectsRootLevel() const { return false; }
    const char* defaultLanguage() const { return kDefaultLanguage; }

    // ---- Device fonts, most recently found first (at most four)
    // The font of a family, size and style, moved to the front; null when
    // none is kept.
    std::shared_ptr<void> findFont(const std::string& family, float size, int32_t style);
    // Keeps a font in front (the least recently found goes when all four are
    // kept).
    void addFont(std::shared_ptr<void> font, const std::string& family, float size, int32_t style);
    int32_t getFontValue(const void* font, float size, int32_t style) const;
    void setFontValue(int32_t value, const void* font, float size, int32_t style);
    int32_t fontCacheCount() const { return static_cast<int32_t>(m_fontCache.size()); }
    bool useMediaThread() override { return m_pacing == FramePacing::MediaThread; }
    void runTickOnMainThread() override;
    bool startFrameTimer(int32_t intervalMs, int32_t tolerance) override;
    void stopFrameTimer() override;
    void startFrameClock(int32_t intervalMs) override;
    void notifyMainThread(NetworkASync* receiver) override;

private:
    // The running front end ticks once per frame interval of the clock, so
    // that a tick is one frame of the movie.
    static void frontendTicksEvery(int32_t intervalMs);

    struct CTFontCacheItem {
        std::shared_ptr<void> font;
        std::string family;
        float size;
        int32_t style;
        int32_t value = 0;
    };

    FramePacing m_pacing;
    CTStageView* m_stageView = nullptr;
    std::unique_ptr<CTViewClient> m_viewClient;
    host::RunLoop* m_runLoop = nullptr;
    bool m_activeFlag = false;
    std::string m_contentText;
    int32_t m_contentWidth = 0;
    int32_t m_contentHeight = 0;
    std::vector<CTFontCacheItem> m_fontCache;
    int32_t m_renderingEngineType = 1;
    std::shared_ptr<host::GLContext> m_glContext;
    std::shared_ptr<host::UrlOpener> m_urlOpener;
    std::string m_localizedString;
    std::unique_ptr<CTPlayerTimerGlue> m_timerGlue;
    uint64_t m_launchStartTime = 0;
    bool m_didLoadSent = false;
    // Work queued on the main run loop holds a weak reference: it does
    // nothing once the player is gone.
    std::shared_ptr<CTPlayer*> m_alive;
};
