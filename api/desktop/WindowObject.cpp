#include "api/desktop/WindowObject.h"

#include "api/desktop/DesktopHost.h"
#include "api/desktop/DesktopWindow.h"
#include "api/desktop/WindowInitOptionsObject.h"
#include "api/display/StageObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <string>

namespace tolvane {

WindowObject::WindowObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    m_platformWindow = nullptr;
    m_stage = nullptr;
}

WindowObject::~WindowObject()
{
    m_platformWindow = nullptr;
    m_stage = nullptr;
}

ScriptObject* WindowClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<WindowObject>(ivtable, prototype);
}

DesktopWindow* WindowObject::platformWindow() const
{
    return static_cast<DesktopWindow*>(m_platformWindow.value());
}

void WindowObject::_init(WindowInitOptionsObject* initOptions, bool isMainWindow)
{
    PlayerAvmCore* core = playerCore();
    CorePlayer* player = core->corePlayer();
    // 1. Only the first window of the player binds; the constructor always
    // passes true, and a later window stays inert.
    if (core->initialWindow() && isMainWindow)
        return;
    if (!player)
        return;
    DisplayList* list = player->mainDisplayList();
    // 2-3. The stage of the main display list, made in the running code's
    // context, with this window attached to it.
    PlayerToplevel* top = playerToplevel();
    ScriptObject* stage = core->createStageObject(top, core->currentCodeContext(), list);
    if (auto* stageObject = dynamic_cast<StageObject*>(stage))
        stageObject->setNativeWindow(this);
    // 4-5. The platform window for the list, through the desktop host; the
    // player and the list remember it and this window.
    DesktopWindow* window = nullptr;
    if (DesktopHost* host = DesktopHost::installed())
        window = host->createPlatformWindow(player, list, this);
    if (window) {
        m_platformWindow = window;
        window->setScriptWindow(this);
        window->setView(list->asView());
        player->setWindow(window);
    }
    list->setWindowObject(reinterpret_cast<uintptr_t>(this));
    // 6-7.
    setStage(stage);
    if (!core->initialWindow())
        core->setInitialWindow(this);
    // 8. The window stays made when the options are missing.
    if (!initOptions)
        toplevel()->throwTypeErrorWithName(kNullArgument, "initOptions");
    // 9.
    if (window && initOptions->options())
        window->applyOptions(*initOptions->options());
}

void WindowObject::activate()
{
    if (DesktopWindow* window = platformWindow())
        window->activate();
}

bool WindowObject::isClosed() const
{
    DesktopWindow* window = platformWindow();
    return !window || window->isClosed();
}

void WindowObject::setTitle(String* title)
{
    DesktopWindow* window = platformWindow();
    if (!window)
        return;
    if (!title) {
        window->setTitle(std::string());
        return;
    }
    StringUtf8Buffer text(title);
    window->setTitle(std::string(text.c_str(), static_cast<size_t>(text.length())));
}

void WindowObject::dispatchClose()
{
    dispatchBasicEvent(core()->internConstantCString("close"), false, false);
}

bool WindowObject::dispatchClosing()
{
    return dispatchBasicEvent(core()->internConstantCString("closing"), false, true);
}

void WindowObject::onListenersChanged(Atom type)
{
    EventDispatcherObject::onListenersChanged(type);
    DesktopWindow* window = platformWindow();
    if (!window)
        return;
    AvmCore* c = core();
    const Atom move = c->internConstantCString("move")->toAtom();
    const Atom moving = c->internConstantCString("moving")->toAtom();
    if (type != move && type != moving)
        return;
    // "move" first; the "moving" answer only counts when no "move" listener
    // would be reached.
    const bool listening = willTriggerInternal(move, false, nullptr) || willTriggerInternal(moving, false, nullptr);
    window->moveListenersChanged(listening);
}

}  // namespace tolvane
