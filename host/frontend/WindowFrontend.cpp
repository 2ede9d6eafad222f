/*
 * Runs one SDL window as the front end. startPlatform brings up video, clipboard, window,
 * renderer, picker and alerts in that order; takePlatformInput then drains SDL's queue into
 * handle, which turns events into touches, keys, text and device changes, and showFrame uploads a
 * frame to a texture and presents it. Mouse positions are scaled from the window's size to the
 * oriented screen's before they become touches. stopPlatform tests each piece before releasing it,
 * so it also serves after a start that failed half way and when the destructor calls it again.
 */
#include "host/frontend/WindowFrontend.h"

#include "host/found/Bundle.h"
#include "host/frontend/PickerWindow.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Alert.h"
#include "host/ui/Application.h"
#include "host/frontend/SdlClipboard.h"
#include "host/ui/Clipboard.h"
#include "host/ui/Device.h"
#include "host/ui/Orientation.h"
#include "host/ui/Window.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace host {

namespace {

constexpr int32_t kMirroredFinger = 1;

// Device orientations a quarter turn apart, clockwise.
constexpr std::array<int32_t, 4> kClockwise = {kDeviceOrientationPortrait, kDeviceOrientationLandscapeRight,
                                               kDeviceOrientationPortraitUpsideDown, kDeviceOrientationLandscapeLeft};

// The host's name of an SDL key; empty for keys the table does not hold.
std::string sdlKeyName(SDL_Keycode key) {
    // SDL's codes for letters and digits are their ASCII values and F1 to F12 are consecutive, so
    // an offset gives the name: SDLK_F5 is SDLK_F1 + 4, which makes 1 + 4 and "f5".
    if (key >= SDLK_a && key <= SDLK_z) {
        return std::string(1, static_cast<char>('a' + (key - SDLK_a)));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return std::string(1, static_cast<char>('0' + (key - SDLK_0)));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return "f" + std::to_string(1 + (key - SDLK_F1));
    }
    struct Named {
        SDL_Keycode key;
        const char* name;
    };
    // Left and right modifier keys share one name, so a receiver of the name cannot tell the sides
    // apart.
    static constexpr Named kNames[] = {
        {SDLK_SPACE, "space"},         {SDLK_RETURN, "return"},         {SDLK_TAB, "tab"},
        {SDLK_ESCAPE, "escape"},       {SDLK_BACKSPACE, "backspace"},   {SDLK_DELETE, "delete"},
        {SDLK_INSERT, "insert"},       {SDLK_HOME, "home"},             {SDLK_END, "end"},
        {SDLK_PAGEUP, "pageup"},       {SDLK_PAGEDOWN, "pagedown"},     {SDLK_LEFT, "left"},
        {SDLK_RIGHT, "right"},         {SDLK_UP, "up"},                 {SDLK_DOWN, "down"},
        {SDLK_MINUS, "minus"},         {SDLK_EQUALS, "equals"},         {SDLK_LEFTBRACKET, "leftbracket"},
        {SDLK_RIGHTBRACKET, "rightbracket"}, {SDLK_BACKSLASH, "backslash"}, {SDLK_SEMICOLON, "semicolon"},
        {SDLK_QUOTE, "quote"},         {SDLK_COMMA, "comma"},           {SDLK_PERIOD, "period"},
        {SDLK_SLASH, "slash"},         {SDLK_BACKQUOTE, "backquote"},   {SDLK_LSHIFT, "shift"},
        {SDLK_RSHIFT, "shift"},        {SDLK_LCTRL, "control"},         {SDLK_RCTRL, "control"},
        {SDLK_LALT, "alt"},            {SDLK_RALT, "alt"},              {SDLK_CAPSLOCK, "capslock"},
        {SDLK_MENU, "menu"},
    };
    for (const Named& named : kNames) {
        if (named.key == key) {
            return named.name;
        }
    }
    return {};
}

// SDL's masks cover the left and right key together, so either side sets the one host bit. Other
// SDL bits, such as Caps Lock or the GUI keys, are dropped.
uint32_t modifiersOf(uint16_t sdlModifiers) {
    uint32_t modifiers = 0;
    if (sdlModifiers & KMOD_SHIFT) {
        modifiers |= kKeyModifierShift;
    }
    if (sdlModifiers & KMOD_CTRL) {
        modifiers |= kKeyModifierControl;
    }
    if (sdlModifiers & KMOD_ALT) {
        modifiers |= kKeyModifierAlt;
    }
    return modifiers;
}

bool isOffscreenDriver() {
    // SDL answers null while no video driver is running, which counts as not offscreen.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") == 0;
}

// Alerts as SDL message boxes; where none can show (the offscreen driver,
// a failed box) the front end's policy answers. Always on a later run-loop
// turn, never inside the alert's show.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    MessageBoxAlertPresenter(SDL_Window* window, AlertPolicy policy) : m_window(window), m_policy(policy) {}

    void present(const std::shared_ptr<Alert>& alert) override {
        // Window and policy are copied so the later call does not reach into this presenter, which
        // may have been replaced by then. The captured shared pointer keeps the alert alive until
        // the call has run.
        SDL_Window* window = m_window;
        const AlertPolicy policy = m_policy;
        RunLoop::current().performLater([alert, window, policy] {
            // The alert may have been answered or taken down between its show and this turn; it
            // must not be dismissed a second time.
            if (!alert->isVisible()) {
                return;
            }
            // Stays -1 until a box has given a valid button; that value hands the answer to the
            // policy below.
            int chosen = -1;
            if (!isOffscreenDriver() && alert->buttonCount() > 0) {
                std::vector<std::string> titles;
                std::vector<SDL_MessageBoxButtonData> buttons;
                // The titles are gathered in full before a pointer into them is taken: the vector
                // may move its strings as it grows, which would leave earlier c_str() pointers
                // dangling.
                for (int32_t i = 0; i < alert->buttonCount(); ++i) {
                    titles.push_back(alert->buttonTitle(i));
                }
                for (int32_t i = 0; i < alert->buttonCount(); ++i) {
                    // The cancel button is the one Escape presses. Each button's id is its index
                    // in the alert, so the id SDL returns can be passed to dismiss unchanged.
                    const Uint32 flags = i == alert->cancelButtonIndex() ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
                    buttons.push_back({flags, i, titles[static_cast<size_t>(i)].c_str()});
                }
                const SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION,
                                              window,
                                              alert->title().c_str(),
                                              alert->message().c_str(),
                                              static_cast<int>(buttons.size()),
                                              buttons.data(),
                                              nullptr};
                int hit = -1;
                // A failed call, or a box closed without a button, leaves chosen at -1. The range
                // check keeps an id that is no button of this alert from being used as an index.
                if (SDL_ShowMessageBox(&data, &hit) == 0 && hit >= 0 && hit < alert->buttonCount()) {
                    chosen = hit;
                }
            }
            if (policy == AlertPolicy::Wait && chosen < 0) {
                return;  // the script answers
            }
            // With button 1 pressed this dismisses with 1 whatever the policy is; with no answer
            // from a box the policy picks the button.
            alert->dismiss(chosen >= 0 ? chosen : alertPolicyButton(policy, *alert));
        });
    }

private:
    SDL_Window* m_window;
    AlertPolicy m_policy;
};

}  // namespace

WindowFrontend::WindowFrontend(FrontendOptions options) : Frontend(std::move(options)) {}

WindowFrontend::~WindowFrontend() { stopPlatform(); }

// Control is taken from the event's modifiers or from the key tracking in handle, whichever has
// it. Ctrl+Shift+V and Ctrl+Shift+Insert are both refused, because each combination excludes the
// other's modifier.
bool WindowFrontend::isPasteKey(int32_t sym, uint16_t modifiers) const {
    const bool control = m_controlHeld || (modifiers & KMOD_CTRL) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool alt = (modifiers & (KMOD_ALT | KMOD_GUI)) != 0;
    if (alt) {
        return false;
    }
    return (sym == SDLK_v && control && !shift) || (sym == SDLK_INSERT && shift && !control);
}

// Steps through kClockwise with wrap-around. A left turn adds size - 1 instead of subtracting 1,
// as the index is unsigned. From portrait (index 0) left gives (0 + 3) % 4 = 3, landscape left;
// from there right gives (3 + 1) % 4 = 0, portrait again. An orientation outside the table keeps
// index 0.
int32_t WindowFrontend::quarterTurn(int32_t orientation, bool clockwise) {
    size_t at = 0;
    for (size_t i = 0; i < kClockwise.size(); ++i) {
        if (kClockwise[i] == orientation) {
            at = i;
        }
    }
    return kClockwise[(at + (clockwise ? 1 : kClockwise.size() - 1)) % kClockwise.size()];
}

bool WindowFrontend::startPlatform(std::string* error) {
    // The hint has to be set before SDL_InitSubSystem, which is where SDL picks its driver.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    // The window's surface stays in memory: SDL would otherwise put a GL
    // renderer behind it, whose context becomes current on the main thread
    // behind the player's GL context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // Set as soon as video runs, before the steps that can still fail, so stopPlatform shuts video
    // down and detaches the clipboard even when no window or renderer was made.
    m_videoStarted = true;
    // The desktop's clipboard is the process clipboard while the window runs.
    SdlClipboard::shared().attach();
    m_previousClipboard = installProcessClipboard(&SdlClipboard::shared());
    // A flag of its own records the installation, so that stopPlatform also restores a previous
    // clipboard that was null.
    m_clipboardInstalled = true;
    std::string title = "cosvela";
    if (const std::shared_ptr<Bundle> bundle = Bundle::main()) {
        // The first key with a non-empty string wins. A missing, non-string or empty value moves
        // on to the next key, and the default title stays if neither fits.
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            const PropertyValue* value = bundle->infoValue(key);
            if (value && value->asString() && !value->asString()->empty()) {
                title = *value->asString();
                break;
            }
        }
    }
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                static_cast<int>(frameWidth()), static_cast<int>(frameHeight()), SDL_WINDOW_SHOWN);
    if (!m_window) {
        *error = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    // The software renderer, for the same reason.
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) {
        *error = std::string("SDL renderer: ") + SDL_GetError();
        return false;
    }
    // Asks SDL for the SDL_TEXTINPUT and SDL_TEXTEDITING events that handle passes on as typed and
    // composed text.
    SDL_StartTextInput();
    m_picker = std::make_shared<WindowMediaPicker>();
    // A picker that is already installed keeps its place; m_picker then exists but is not the
    // process's picker, which is why stopPlatform compares before it uninstalls.
    if (!MediaPicker::installed()) {
        MediaPicker::install(m_picker);
    }
    // Comes after the window is made, because the presenter stores the window pointer as the
    // parent of its message boxes.
    Alert::setPresenter(std::make_shared<MessageBoxAlertPresenter>(m_window, options().alertPolicy));
    return true;
}

bool WindowFrontend::isKeyToggled(int32_t keyCode) const {
    if (!m_videoStarted) {
        return false;
    }
    const SDL_Keymod state = SDL_GetModState();
    // Codes 20 and 144 are answered from SDL's Caps Lock and Num Lock bits; other codes count as
    // not toggled.
    switch (keyCode) {
    case 20: return (state & KMOD_CAPS) != 0;
    case 144: return (state & KMOD_NUM) != 0;
    default: return false;
    }
}

void WindowFrontend::setCursor(int32_t cursor) {
    // The base class gets the value first, so it is told of the cursor even while there is no
    // video to show it.
    Frontend::setCursor(cursor);
    if (!m_videoStarted) {
        return;
    }
    if (cursor == 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // A button's hand and the hand are one system cursor.
    const int slot = cursor == 4 ? 2 : (cursor == 2 || cursor == 3) ? 1 : 0;
    // Indexed by slot: cursor 4 gives slot 2, the I-beam; 2 and 3 give slot 1, the hand; other
    // values that reach here give the arrow.
    static constexpr SDL_SystemCursor kSystem[3] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                    SDL_SYSTEM_CURSOR_IBEAM};
    if (!m_systemCursors[slot]) {
        m_systemCursors[slot] = SDL_CreateSystemCursor(kSystem[slot]);
    }
    // If SDL could not make the cursor, the shape shown before stays, and the null slot makes the
    // next call try again.
    if (m_systemCursors[slot]) {
        SDL_SetCursor(m_systemCursors[slot]);
    }
    // Needed on each change of shape, as an earlier cursor 0 may have hidden the pointer.
    SDL_ShowCursor(SDL_ENABLE);
}

// Releases things in the reverse of their dependence: texture, renderer, window, and video last.
// Each pointer or flag is reset once handled, which makes a second call do nothing and lets a
// later start begin afresh.
void WindowFrontend::stopPlatform() {
    if (m_picker) {
        if (MediaPicker::installed() == m_picker) {
            MediaPicker::install(nullptr);
        }
        m_picker->dismiss();
        m_picker.reset();
    }
    // The loop variable is a reference to the pointer, so the slot itself is nulled and not a copy
    // of it.
    for (SDL_Cursor*& cursor : m_systemCursors) {
        if (cursor) {
            SDL_FreeCursor(cursor);
            cursor = nullptr;
        }
    }
    // Must go before the renderer: SDL frees a renderer's textures with it, and m_texture would
    // then point to freed memory.
    if (m_texture) {
        SDL_DestroyTexture(m_texture);
        m_texture = nullptr;
    }
    if (m_renderer) {
        SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
    }
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    // Readers of the process clipboard are moved back to the previous one before the SDL clipboard
    // is detached.
    if (m_clipboardInstalled) {
        installProcessClipboard(m_previousClipboard);
        m_previousClipboard = nullptr;
        m_clipboardInstalled = false;
    }
    if (m_videoStarted) {
        // Has to precede SDL_QuitSubSystem, because detaching on this thread still reads the
        // desktop's text through SDL.
        SdlClipboard::shared().detach();
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_videoStarted = false;
    }
    m_textureWidth = m_textureHeight = 0;
}

// Scales each axis by screen size over window size. With a window 640 wide and a screen 320 wide,
// x = 160 becomes 160 * 320 / 640 = 80. A window without a size gives the origin and so avoids
// dividing by zero.
Point WindowFrontend::framePointOfWindow(int x, int y) const {
    int width = 0, height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    const Size screen = orientedScreenSize();
    if (width <= 0 || height <= 0) {
        return {};
    }
    return {static_cast<float>(x) * screen.width / static_cast<float>(width),
            static_cast<float>(y) * screen.height / static_cast<float>(height)};
}

void WindowFrontend::takePlatformInput() {
    // A copy another thread made reaches the desktop.
    SdlClipboard::shared().flush();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // The picker sees each event first; one it takes does not reach the application, and one
        // it declines is handled as usual.
        if (m_picker && m_picker->handle(event)) {
            continue;
        }
        handle(event);
    }
}

void WindowFrontend::handle(const SDL_Event& event) {
    const Size screen = orientedScreenSize();
    // Point reflection through the screen's centre: on a 320 x 480 screen (100, 50) becomes (220,
    // 430).
    const auto mirrored = [&screen](Point p) { return Point{screen.width - p.x, screen.height - p.y}; };
    std::string problem;
    switch (event.type) {
    case SDL_QUIT: quit(); break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            quit();
        }
        break;
    case SDL_MOUSEBUTTONDOWN: {
        // Finger 0 can be down already; a second press is then ignored instead of starting a new
        // touch on top of it.
        if (event.button.button != SDL_BUTTON_LEFT || touchRouter().isDown(0)) {
            break;
        }
        const Point at = framePointOfWindow(event.button.x, event.button.y);
        std::vector<TouchRouter::Finger> fingers{{0, at}};
        // Decided at the press and kept for the whole drag: pressing Ctrl later adds no second
        // finger, and letting go of it does not lift the one that is down.
        m_mirroring = (SDL_GetModState() & KMOD_CTRL) != 0 || m_controlHeld;
        if (m_mirroring) {
            fingers.push_back({kMirroredFinger, mirrored(at)});
        }
        if (!fingersDown(fingers, &problem)) {
            report("mouse: " + problem);
        }
        break;
    }
    case SDL_MOUSEMOTION: {
        if (!touchRouter().isDown(0)) {
            break;
        }
        const Point at = framePointOfWindow(event.motion.x, event.motion.y);
        std::vector<TouchRouter::Finger> fingers{{0, at}};
        // The router is asked as well as the flag, since the press may have been refused and
        // finger 1 then never went down.
        if (m_mirroring && touchRouter().isDown(kMirroredFinger)) {
            fingers.push_back({kMirroredFinger, mirrored(at)});
        }
        fingersMove(fingers, &problem);
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        if (event.button.button != SDL_BUTTON_LEFT || !touchRouter().isDown(0)) {
            break;
        }
        const Point at = framePointOfWindow(event.button.x, event.button.y);
        std::vector<TouchRouter::Finger> fingers{{0, at}};
        // Goes by the router and not by m_mirroring, so a second finger that is down is lifted
        // together with the first.
        if (touchRouter().isDown(kMirroredFinger)) {
            fingers.push_back({kMirroredFinger, mirrored(at)});
        }
        fingersUp(fingers, &problem);
        m_mirroring = false;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Keycode sym = event.key.keysym.sym;
        if (sym == SDLK_LCTRL || sym == SDLK_RCTRL) {
            m_controlHeld = down;
        }
        const bool reserved = sym == SDLK_F5 || sym == SDLK_F6 || sym == SDLK_F9 || sym == SDLK_F10 || sym == SDLK_F11;
        if (reserved) {
            // These keys act once per press. Releases and auto-repeats are swallowed here too, so
            // the key window sees neither half of the key.
            if (!down || event.key.repeat) {
                break;
            }
            switch (sym) {
            // F5 takes one step back through kClockwise and F6 one step forward.
            case SDLK_F5: rotateDevice(quarterTurn(Device::current().orientation(), false)); break;
            case SDLK_F6: rotateDevice(quarterTurn(Device::current().orientation(), true)); break;
            case SDLK_F9: enterBackground(); break;
            case SDLK_F10: enterForeground(); break;
            default: memoryWarning(); break;
            }
            break;
        }
        const std::string name = sdlKeyName(sym);
        const std::shared_ptr<Window> window = Application::shared()->keyWindow();
        // A key without a name, or without a key window to take it, is dropped; the paste check
        // below still runs.
        if (!name.empty() && window) {
            window->sendKey(keyEventNamed(name, modifiersOf(event.key.keysym.mod)), down);
        }
        // The paste keys (Ctrl+V, Shift+Insert) are the edit menu's Paste to
        // the first responder: a text input takes the desktop clipboard's
        // text, the stage pastes into its focused field (the key itself was
        // sent first, as a desktop does).
        if (down && isPasteKey(sym, event.key.keysym.mod)) {
            paste(&problem);
        }
        break;
    }
    // Typed characters arrive as events of their own, apart from the key events above, so keyboard
    // layout and input methods have already been applied.
    case SDL_TEXTINPUT: text(event.text.text, &problem); break;
    case SDL_TEXTEDITING: compose(event.edit.text, &problem); break;
    default: break;
    }
}

void WindowFrontend::showFrame(const Image& frame) {
    if (!m_renderer) {
        return;
    }
    // The texture is reused while the frame keeps its size. A change, such as a turn of the
    // device, makes a new one and resizes the window to match.
    if (!m_texture || m_textureWidth != frame.width() || m_textureHeight != frame.height()) {
        if (m_texture) {
            SDL_DestroyTexture(m_texture);
        }
        SDL_SetWindowSize(m_window, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
        // RGB888 is 32-bit x, R, G, B: in memory B, G, R, x, the frame's bytes.
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      static_cast<int>(frame.width()), static_cast<int>(frame.height()));
        m_textureWidth = frame.width();
        m_textureHeight = frame.height();
        // The new size is already stored at this point, but the null texture alone makes the next
        // frame try again.
        if (!m_texture) {
            report(std::string("SDL texture: ") + SDL_GetError());
            return;
        }
    }
    // The frame's own row length is passed as the pitch, so rows may be longer than width * 4.
    SDL_UpdateTexture(m_texture, nullptr, frame.bytes(), static_cast<int>(frame.rowBytes()));
    SDL_RenderClear(m_renderer);
    // Null rectangles stretch the whole texture over the whole render target.
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
}

std::shared_ptr<const Image> WindowFrontend::windowContents() const {
    if (!m_renderer) {
        return nullptr;
    }
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
        return nullptr;
    }
    // Four bytes a pixel with no padding: a width of 320 gives rows of 1280 bytes.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(height));
    // Reads in the pixel format showFrame uploads, which is the byte order the image below is
    // declared with. The result is what was rendered, at the renderer's output size.
    if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), static_cast<int>(rowBytes)) !=
        0) {
        return nullptr;
    }
    return Image::create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), PixelLayout::Xrgb32Little,
                         rowBytes, std::move(pixels));
}

}  // namespace host
