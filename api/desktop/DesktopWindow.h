// The platform window of the desktop natives: the player's window base with
// the operations the NativeWindow natives and the application's start-up ask
// of it. The shell derives the device's window from it; tests derive a
// window that records what reached it.
//
// The window keeps its own copy of the options it was created with (the
// WindowInitOptions base): applyOptions copies the six option fields from a
// NativeWindowInitOptions record and then lets the window set itself up.
#pragma once

#include "player/foundation/platform/Window.h"

#include <string>

namespace tolvane {

class DesktopWindow : public coreplayer::Window {
public:
    DesktopWindow(CorePlayerServices* player, Krgc::RCObject* creatorRef, CloseCallback closeCallback)
        : coreplayer::Window(player, creatorRef, closeCallback)
    {
    }
    ~DesktopWindow() override = default;

    // Makes the window visible and the one that takes input.
    virtual void activate() = 0;
    // Whether the window has closed (a closed window stays closed).
    virtual bool isClosed() const = 0;
    // The title in UTF-8; a window without a title bar may ignore it.
    virtual void setTitle(const std::string& title) = 0;
    // Whether a "move" listener (else a "moving" one) would now be reached;
    // the device's window ignores it.
    virtual void moveListenersChanged(bool listening) = 0;

    // Copies type, system chrome, transparency and the three abilities from
    // the record (the owner is not an option of the window), then setUp.
    void applyOptions(const WindowInitOptions& options)
    {
        m_type = options.m_type;
        m_systemChrome = options.m_systemChrome;
        m_transparent = options.m_transparent;
        m_minimizable = options.m_minimizable;
        m_maximizable = options.m_maximizable;
        m_resizable = options.m_resizable;
        setUp();
    }

protected:
    // Runs once the options are in place.
    virtual void setUp() {}
};

}  // namespace tolvane
