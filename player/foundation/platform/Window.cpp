#include "player/foundation/platform/Window.h"

namespace coreplayer {

Window::Window(CorePlayerServices* player, Krgc::RCObject* creatorRef, CloseCallback closeCallback)
    : m_player(player)
    , m_closeCallback(closeCallback)
{
    m_creatorRef = creatorRef;
}

Window::~Window()
{
    m_player = nullptr;
    m_view = nullptr;
    m_reserved = 0;
    m_firstFlag = false;
    m_secondFlag = false;
    // The counted fields release their referents as they go: m_heldRef,
    // m_scriptWindow, then m_creatorRef.
}

namespace {

// Wrapping arithmetic: coordinates are 32-bit fields of the bounds.
int32_t add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Moves the span [low, high] to start at `to`, keeping its extent.
void moveSpan(int32_t& low, int32_t& high, int32_t to)
{
    high = add32(high, add32(to, -low));
    low = to;
}

}  // namespace

void Window::setX(int32_t x)
{
    SRECT bounds;
    getBounds(&bounds);
    moveSpan(bounds.xmin, bounds.xmax, x);
    setBounds(&bounds);
}

void Window::setY(int32_t y)
{
    SRECT bounds;
    getBounds(&bounds);
    moveSpan(bounds.ymin, bounds.ymax, y);
    setBounds(&bounds);
}

void Window::setWidth(int32_t width)
{
    SRECT bounds;
    getBounds(&bounds);
    bounds.xmax = add32(bounds.xmin, width);
    setBounds(&bounds);
}

void Window::setHeight(int32_t height)
{
    SRECT bounds;
    getBounds(&bounds);
    bounds.ymax = add32(bounds.ymin, height);
    setBounds(&bounds);
}

}  // namespace coreplayer
