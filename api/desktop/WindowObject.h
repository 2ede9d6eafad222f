// The native side of NativeWindow. The first NativeWindow of a player is
// the initial window: its _init ties the player's main display list, the
// list's Stage and a platform window (made by the desktop host) together and
// makes it the core's initial window. Every NativeWindow constructed after
// it stays inert: no stage, no platform window.
//
// The other operations serve the shell and the stage natives: activation,
// the closed test, the title, the "close" and "closing" events the platform
// window drives, the stage link, and the move-listener notice.
//
// Included by the compiled class library, which sees the generated slot
// structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class DesktopWindow;
class WindowInitOptionsObject;

class WindowObject final : public EventDispatcherObject {
public:
    static constexpr int32_t kNullArgument = 2007;

    WindowObject(VTable* vtable, ScriptObject* delegate);
    ~WindowObject() override;

    // ---- Natives
    // The constructor's call (isMainWindow is always true there).
    void _init(WindowInitOptionsObject* initOptions, bool isMainWindow);

    // ---- Operations of the shell and the stage natives
    // Nothing without a platform window.
    void activate();
    // True without a platform window, else its closed flag.
    bool isClosed() const;
    // Null is the empty title; nothing without a platform window.
    void setTitle(String* title);
    void dispatchClose();
    // Whether a listener prevented "closing" (the window then stays open).
    bool dispatchClosing();
    void setStage(ScriptObject* stage) { m_stage = stage; }
    ScriptObject* getStage() const { return m_stage; }
    DesktopWindow* platformWindow() const;

    // ---- Virtual operations
    // A "move" or "moving" listener change tells the platform window whether
    // one of them would now be reached ("move" first).
    void onListenersChanged(Atom type) override;

private:
    Krgc::WriteBarrierRC<Krgc::RCObject*> m_platformWindow;
    Krgc::WriteBarrierRC<ScriptObject*> m_stage;
};

class WindowClass final : public ClassClosure {
public:
    explicit WindowClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
