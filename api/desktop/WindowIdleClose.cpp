/*
 * Replaces the window a closer points to; null unhooks it.
 */
#include "api/desktop/WindowIdleClose.h"

namespace tolvane {

void WindowIdleClose::setWindow(DesktopWindow* window)
{
    m_window = window;
}

}  // namespace tolvane
