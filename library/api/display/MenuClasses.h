// The native side of the context-menu classes, over the menu natives of
// NativeMenu and NativeMenuItem (api/desktop/MenuObject.h). This platform
// shows no context menus. Included by the compiled class library, which
// sees the generated slot structures.
#pragma once

#include "api/desktop/MenuObject.h"

namespace tolvane {

class ContextMenuObject final : public MenuObject {
public:
    ContextMenuObject(VTable* vtable, ScriptObject* delegate) : MenuObject(vtable, delegate) {}
};

class ContextMenuItemObject final : public MenuItemObject {
public:
    ContextMenuItemObject(VTable* vtable, ScriptObject* delegate) : MenuItemObject(vtable, delegate) {}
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
