// The native side of the menu classes. This platform shows no native or
// context menus, and the compiled members of the four classes answer fixed
// results without reading their native objects; the objects are event
// dispatchers the class objects create, and the fields that tie a menu to a
// platform menu come with the desktop natives. Included by the compiled
// class library, which sees the generated slot structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane {

class MenuObject : public EventDispatcherObject {
public:
    MenuObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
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
