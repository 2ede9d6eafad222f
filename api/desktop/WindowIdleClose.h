// The closer of a platform window: the shell's window makes one for itself
// and asks it to close the window later (outside the call that decided it).
// The window's destructor unhooks the closer first, so a close that arrives
// afterwards finds no window and does nothing. Only the unhooking lives here;
// the close itself belongs to the shell's window.
#pragma once

namespace tolvane {

class DesktopWindow;

class WindowIdleClose {
public:
    explicit WindowIdleClose(DesktopWindow* window) : m_window(window) {}

    // Stores the window (null: none); the closer never keeps it alive.
    void setWindow(DesktopWindow* window);
    DesktopWindow* window() const { return m_window; }

private:
    DesktopWindow* m_window;
};

}  // namespace tolvane
