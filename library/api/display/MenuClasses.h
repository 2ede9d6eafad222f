// The native side of the menu classes. This platform shows no native or
// context menus, and the compiled members of the four classes answer fixed
// results without reading their native objects; the objects are event
// dispatchers the class objects create, and the fields that tie a menu to a
// platform menu come with the desktop natives. Included by the compiled
// class library, which sees the generated slot structures.
#pragma once

#include "api/desktop/Menu.h"
#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane {

// A script menu and its core menu (the player's side): the core menu is
// made on first use and bound back to the script object, so that each
// holds a counted reference to the other.
class MenuObject : public EventDispatcherObject {
public:
    MenuObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // The core menu, made for the object's player on the first call (and
    // bound to this object); the same one afterwards. Never null.
    Menu* ensureCoreMenu();
    // Replaces the core menu by the given one and binds it to this object;
    // the old core menu keeps its own back reference.
    void bindCoreMenu(Menu* menu);
    // The core menu's item count (the core menu made when missing).
    int32_t coreItemCount();
    // The parent core menu's script object; null without a parent (the core
    // menu made when missing).
    MenuObject* parentMenuObject();

    Krgc::WriteBarrierRC<Menu*> coreMenu;
};

class MenuItemObject : public EventDispatcherObject {
public:
    MenuItemObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
};

class ContextMenuObject final : public MenuObject {
public:
    ContextMenuObject(VTable* vtable, ScriptObject* delegate) : MenuObject(vtable, delegate) {}
};

class ContextMenuItemObject final : public MenuItemObject {
public:
    ContextMenuItemObject(VTable* vtable, ScriptObject* delegate) : MenuItemObject(vtable, delegate) {}
};

// A class object whose instances are Instance objects on a plain prototype.
template <class Instance>
class MenuFamilyClass : public ClassClosure {
public:
    explicit MenuFamilyClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<Instance>(ivtable, prototype);
    }
};

class MenuClass final : public MenuFamilyClass<MenuObject> {
public:
    using MenuFamilyClass::MenuFamilyClass;
};

class MenuItemClass final : public MenuFamilyClass<MenuItemObject> {
public:
    using MenuFamilyClass::MenuFamilyClass;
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
