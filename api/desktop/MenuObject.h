// The native side of NativeMenu and NativeMenuItem: a script menu or item
// bound to its model object (Menu.h), model objects turned back into script
// objects, and the menu events ("select", "preparing", "displaying") that
// the platform or other natives dispatch.
//
// Every dispatch answers false and does nothing while the object's core may
// not deliver events (going, without a player, the player shut down or
// quitting). A listener's error is reported as uncaught for the object and
// the dispatch answers false; nothing propagates to the caller.
//
// Included by the compiled class library, which sees the generated slot
// structures; the context-menu classes derive from these.
#pragma once

#include <functional>

#include "api/desktop/CountedReferenceList.h"
#include "api/desktop/Menu.h"
#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane {

class EventObject;
class PlayerAvmCore;
class MenuItemObject;

class MenuObject : public EventDispatcherObject {
public:
    // The class ids that native code constructs.
    static constexpr int32_t kNativeMenuClassId = 350;
    static constexpr int32_t kNativeMenuItemClassId = 375;

    MenuObject(VTable* vtable, ScriptObject* delegate);
    ~MenuObject() override;

    // The core menu, made for the object's platform player on the first
    // call and bound to this object; the same one afterwards. Never null.
    Menu* ensureCoreMenu();
    // Replaces the core menu by the given one and binds it to this object;
    // the old core menu keeps its own back reference.
    void setCoreMenu(Menu* menu);
    // numItems of the core menu (made when missing).
    uint32_t coreItemCount();
    // The script object of the core menu's parent, or none.
    MenuObject* parentScriptMenu();
    // The script menu of a model menu: its bound one, else a new NativeMenu
    // in the toplevel of scope, bound to it. None for no model menu.
    static MenuObject* scriptMenuFor(Menu* menu, ScriptObject* scope);
    // The script item of the core menu's item at the index, or none; a
    // script item made here is kept in the created-items list in item order.
    MenuItemObject* getItemAt(int32_t index);

    // A first "select" listener change tells the submenus of every item,
    // once per menu.
    void onListenersChanged(Atom type) override;
    // The event at this menu (when it listens for the type), then, unless
    // it was stopped, at the parent menus in turn; the answer is this
    // menu's default-prevented flag.
    virtual bool dispatchMenuEvent(EventObject* event);
    virtual bool dispatchPreparing();
    virtual bool dispatchDisplaying();
    // A plain Event of the type (neither bubbling nor cancelable) at this
    // menu, then at each item in order until one stops it.
    virtual bool dispatchLifecycleEvent(String* type);

    bool selectPropagated() const { return m_selectPropagated != 0; }
    const CountedReferenceList<MenuItemObject>& createdItems() const { return m_createdItems; }

    Krgc::WriteBarrierRC<Menu*> coreMenu;

private:
    uint8_t m_selectPropagated = 0;
    CountedReferenceList<MenuItemObject> m_createdItems;
};

class MenuItemObject : public EventDispatcherObject {
public:
    MenuItemObject(VTable* vtable, ScriptObject* delegate);
    ~MenuItemObject() override;

    // Makes the model item: an event manager that names this object, then
    // the platform's item for it with the separator flag, labelled when the
    // object has a label.
    void createCoreItem();
    // The core item, made when missing.
    MenuItem* ensureCoreItem();
    // Stores the core item and, through its event manager, names this
    // object as the item's script item.
    void setCoreItem(MenuItem* item);
    // The script item of a model item: its event manager's, else a new
    // NativeMenuItem in the toplevel of menu, bound to it (created set).
    static MenuItemObject* scriptItemFor(MenuItem* item, ScriptObject* menu, bool* created);
    // The script menu of the core item's submenu (cached), or none.
    MenuObject* submenuScriptObject();
    // The script menu of the menu holding the core item, or none.
    MenuObject* menuScriptObject();

    // The platform picked the item: "select" at the item, then at its menu
    // and each parent menu in turn. An entry from the platform: it enters
    // the player itself. True when a listener prevented the default (never,
    // the event not being cancelable).
    virtual bool dispatchSelect();
    // A plain Event of the type at this item only.
    virtual bool dispatchLifecycleEvent(String* type);

protected:
    // The platform's entry protocol around body (refused while the core
    // is torn down, without a player, after its shut-down or quit, or when
    // the heap may not be entered): the collector and the core entered,
    // this object held. Body's answer, or false when refused or aborted.
    bool runEntered(const std::function<bool(PlayerAvmCore*)>& body);
    // Body in an exception frame: a raised error is reported as uncaught
    // for this object. False when body did not complete.
    bool runContained(PlayerAvmCore* c, const std::function<void()>& body);
    // Whether this item or an ancestor listens for the type.
    bool listensForType(Atom type);
    // "select" at the item, then at its menu and each parent menu; may
    // raise. Whether a listener at the item prevented the default.
    bool dispatchSelectEvents(PlayerAvmCore* c);

public:

    // Read when the core item is made.
    Krgc::WriteBarrierRC<String*> label;
    uint8_t isSeparator = 0;
    Krgc::WriteBarrierRC<MenuItem*> coreItem;

private:
    uint8_t m_pending = 0;
    Atom m_value = 0;
    Krgc::WriteBarrierRC<ScriptObject*> m_reserved;
    Krgc::WriteBarrierRC<MenuObject*> m_submenu;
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

}  // namespace tolvane
