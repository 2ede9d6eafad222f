// The platform-neutral base of a native window. The platform shell derives
// its window from it and implements the platform operations; the base keeps
// the window's options, its player, the player's view it shows (in this
// player a view is its display list, known here only by its opaque type)
// and its counted references, and implements the four geometry setters on
// top of getBounds and setBounds.
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/platform/WindowInitOptions.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>

class CorePlayerServices;

namespace coreplayer {

class View;

class Window : public WindowInitOptions {
public:
    // Called by the platform window when it closes.
    using CloseCallback = void (*)(Window* window);

    Window(CorePlayerServices* player, Krgc::RCObject* creatorRef, CloseCallback closeCallback);
    ~Window() override;

    virtual bool firstFlag() const { return m_firstFlag; }
    virtual void setFirstFlag(bool flag) { m_firstFlag = flag; }

    // Move or resize the bounds (xmin, xmax, ymin, ymax) keeping the rest: a
    // move keeps the width or height, a resize keeps the left or top edge.
    virtual void setX(int32_t x);
    virtual void setY(int32_t y);
    virtual void setWidth(int32_t width);
    virtual void setHeight(int32_t height);

    virtual Krgc::RCObject* heldRef() const { return m_heldRef; }
    virtual void setHeldRef(Krgc::RCObject* ref) { m_heldRef = ref; }

    // Platform operations.
    virtual void getBounds(SRECT* bounds) = 0;
    virtual void setBounds(const SRECT* bounds) = 0;

    CorePlayerServices* player() const { return m_player; }
    // The player's view the window shows: bound when the platform attaches
    // its stage view, null before and after.
    View* view() const { return m_view; }
    void setView(View* view) { m_view = view; }
    Krgc::RCObject* creatorRef() const { return m_creatorRef; }
    Krgc::RCObject* scriptWindow() const { return m_scriptWindow; }
    void setScriptWindow(Krgc::RCObject* window) { m_scriptWindow = window; }
    CloseCallback closeCallback() const { return m_closeCallback; }
    bool secondFlag() const { return m_secondFlag; }

private:
    CorePlayerServices* m_player;
    WriteBarrier<View*> m_view;
    WriteBarrierRC<Krgc::RCObject*> m_creatorRef;
    WriteBarrierRC<Krgc::RCObject*> m_scriptWindow;
    CloseCallback m_closeCallback;
    uintptr_t m_reserved = 0;
    WriteBarrierRC<Krgc::RCObject*> m_heldRef;
    bool m_firstFlag = true;
    bool m_secondFlag = true;
};

}  // namespace coreplayer
