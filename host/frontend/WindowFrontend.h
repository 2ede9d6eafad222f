// The window front end: an SDL2 window for a person.
//
// The mouse is finger 0; with Ctrl held, a drag also moves finger 1 at the
// point mirrored through the frame's centre (for pinches and turns). F5 and
// F6 turn the device a quarter left and right, F9 and F10 send the
// application to the background and back, F11 sends a memory warning; other
// keys and typed text go to the key window. Closing the window quits. Alerts
// show as SDL message boxes (the front end's policy answers where no box
// can show). Frames are shown through one streaming texture. The media
// picker is a window of its own (WindowMediaPicker), installed as the
// process's picker while the window runs unless another one is; while it
// is up it takes every input event.
//
// Where no display exists (neither DISPLAY nor WAYLAND_DISPLAY, and no
// SDL_VIDEODRIVER chosen) SDL's offscreen driver is used, which is how tests
// and CI run a window.
#pragma once

#include "host/frontend/Frontend.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace host {

class Clipboard;
class WindowMediaPicker;

class WindowFrontend final : public Frontend {
public:
    explicit WindowFrontend(FrontendOptions options);
    ~WindowFrontend() override;

    // What the window shows now (read back from its renderer); none without
    // a window.
    std::shared_ptr<const Image> windowContents() const;
    SDL_Window* sdlWindow() const { return m_window; }
    // The device orientation a quarter turn from `orientation`, clockwise or
    // not (from face up, face down or unknown: from portrait).
    static int32_t quarterTurn(int32_t orientation, bool clockwise);

    // The keyboard's toggle keys from SDL's modifier state; a window comes
    // with a keyboard and a pointer, whose shape follows setCursor.
    bool isKeyToggled(int32_t keyCode) const override;
    bool hasHardwareKeyboard() const override { return true; }
    bool hasPointer() const override { return true; }
    void setCursor(int32_t cursor) override;
    // The window's media picker (none before the window starts).
    std::shared_ptr<WindowMediaPicker> mediaPicker() const { return m_picker; }

protected:
    bool startPlatform(std::string* error) override;
    void takePlatformInput() override;
    void showFrame(const Image& frame) override;
    void stopPlatform() override;

private:
    void handle(const SDL_Event& event);
    // Ctrl+V and Shift+Insert (SDL key and modifier state), with no other
    // modifier.
    bool isPasteKey(int32_t sym, uint16_t modifiers) const;
    Point framePointOfWindow(int x, int y) const;

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    uint32_t m_textureWidth = 0;
    uint32_t m_textureHeight = 0;
    bool m_videoStarted = false;
    bool m_mirroring = false;
    bool m_controlHeld = false;
    // The process clipboard before the desktop's was installed.
    Clipboard* m_previousClipboard = nullptr;
    bool m_clipboardInstalled = false;
    // The system cursors shown: arrow, hand and I-beam, made on first use.
    SDL_Cursor* m_systemCursors[3] = {nullptr, nullptr, nullptr};
    std::shared_ptr<WindowMediaPicker> m_picker;
};

}  // namespace host
