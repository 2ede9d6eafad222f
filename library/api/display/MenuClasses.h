// The native side of the context-menu classes, over the menu natives of
// NativeMenu and NativeMenuItem (api/desktop/MenuObject.h). This platform
// shows no context menus. Included by the compiled class library, which
// sees the generated slot structures.
#pragma once

#include "api/desktop/MenuObject.h"

namespace tolvane {

// A context menu: a native menu with the context menu's own references.
// Content of version 10 and later gets a new ContextMenuClipboardItems at
// construction; older content none.
class ContextMenuObject final : public MenuObject {
public:
    static constexpr int32_t kClipboardItemsClassId = 175;

    ContextMenuObject(VTable* vtable, ScriptObject* delegate);

    ScriptObject* clipboardItemsObject() const { return m_clipboardItems; }

private:
    Krgc::WriteBarrierRC<ScriptObject*> m_references[3];
    uint8_t m_flag = 0;
    Krgc::WriteBarrierRC<ScriptObject*> m_clipboardItems;
};

// A context-menu item: chosen, it dispatches "select" as a native item does,
// then "menuItemSelect" with the pointer's interactive object and the menu's
// owner.
class ContextMenuItemObject final : public MenuItemObject {
public:
    static constexpr int32_t kContextMenuEventClassId = 277;
    static constexpr int32_t kInteractiveObjectClassId = 406;

    ContextMenuItemObject(VTable* vtable, ScriptObject* delegate) : MenuItemObject(vtable, delegate) {}

    // The answer is the "menuItemSelect" event's default-prevented flag
    // (never set: the event is not cancelable); false without a listener
    // for it, or when a listener raised (reported as uncaught).
    bool dispatchSelect() override;

private:
    // The first interactive object on the parent chain of the node that was
    // under the pointer when the menu opened, from the node's own object;
    // null when none was recorded or none is interactive.
    ScriptObject* mouseTarget(PlayerAvmCore* c);
};

class ContextMenuClass final : public MenuFamilyClass<ContextMenuObject> {
public:
    using MenuFamilyClass::MenuFamilyClass;
};

class ContextMenuItemClass final : public MenuFamilyClass<ContextMenuItemObject> {
public:
    using MenuFamilyClass::MenuFamilyClass;
};

}  // namespace tolvane
