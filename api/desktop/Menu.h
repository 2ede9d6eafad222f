// The menu model under every script NativeMenu and NativeMenuItem: Menu
// for a menu, MenuItem for an item, and MenuItemEventManager, the channel
// through which a selection made in a platform menu reaches the script item
// again. All are counted, finalised objects of the platform player's
// collector; references between them and to script objects are counted.
//
// The model is abstract: the platform supplies the concrete classes through
// the installed factories. Without a factory the player makes this host's
// own classes (ListMenu, ListMenuItem below), which show nothing but keep
// their items, so that content's menus hold what content put in them.
//
// Ownership: a script menu and its model menu hold each other (a cycle the
// collector resolves); a script item holds its model item, the model item
// its event manager, the event manager the script item.
#pragma once

#include "api/desktop/CountedReferenceList.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>
#include <vector>

class CorePlayer;
class MenuItem;
class MenuItemEventManagerOXU;
class StringRep16;

namespace tolvane {
class MenuItemObject;
class ScriptObject;
class String;
}

class Menu : public Krgc::RCObject {
public:
    using Factory = Menu* (*)(CorePlayer* owner);
    // The platform's menu factory (none: the host's ListMenu).
    static Factory& factory()
    {
        static Factory installed = nullptr;
        return installed;
    }

    explicit Menu(CorePlayer* owner) : m_owner(owner) {}
    ~Menu() override;

    // The menu holding this one as a submenu, or none.
    virtual Menu* parent() const = 0;
    virtual uint32_t numItems() const = 0;
    // addItemAt at the end.
    virtual MenuItem* addItem(MenuItem* item);
    virtual MenuItem* addItemAt(MenuItem* item, int32_t index) = 0;
    // getItemIndex is not -1.
    virtual bool containsItem(MenuItem* item);
    virtual MenuItem* getItemAt(int32_t index) const = 0;
    // The first item whose name has the same characters, or, for no name,
    // the first unnamed item; none when no item matches.
    virtual MenuItem* getItemByName(tolvane::String* name);
    // The index of this very item, or -1.
    virtual int32_t getItemIndex(MenuItem* item);
    // removeItemAt of the item's index; none without calling it for an item
    // that is not here.
    virtual MenuItem* removeItem(MenuItem* item);
    virtual MenuItem* removeItemAt(int32_t index) = 0;
    // Tells a platform that shows the menu to bring it up to date.
    virtual void invalidate() = 0;
    virtual tolvane::ScriptObject* scriptObject() const { return m_scriptObject.value(); }
    virtual void setScriptObject(tolvane::ScriptObject* object);

    CorePlayer* owner() const { return m_owner; }

private:
    Krgc::WriteBarrierRC<tolvane::ScriptObject*> m_scriptObject;
    CorePlayer* m_owner;
};

// Tells the player's script item that the platform picked its model item.
class MenuItemEventManager : public Krgc::RCObject {
public:
    explicit MenuItemEventManager(CorePlayer* player) : m_player(player) {}
    ~MenuItemEventManager() override;

    // The item was picked (userInitiated: by the user); true when a script
    // listener prevented the default.
    virtual bool itemSelected(bool userInitiated) = 0;
    virtual MenuItemEventManagerOXU* asOXU() { return nullptr; }

    CorePlayer* player() const { return m_player; }

protected:
    CorePlayer* m_player;
};

// The event manager of a model item made for a script item.
class MenuItemEventManagerOXU final : public MenuItemEventManager {
public:
    explicit MenuItemEventManagerOXU(CorePlayer* player) : MenuItemEventManager(player) {}
    ~MenuItemEventManagerOXU() override;

    // With userInitiated the player's user-action flag is set for the
    // dispatch and cleared afterwards, whatever the answer; without a core
    // or a script item nothing is dispatched and the answer is false.
    bool itemSelected(bool userInitiated) override;
    MenuItemEventManagerOXU* asOXU() override { return this; }

    tolvane::MenuItemObject* scriptItem() const { return m_scriptItem.value(); }
    void setScriptItem(tolvane::MenuItemObject* item);

private:
    Krgc::WriteBarrierRC<tolvane::MenuItemObject*> m_scriptItem;
};

class MenuItem : public Krgc::RCObject {
public:
    using Factory = MenuItem* (*)(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator);
    // The platform's item factory (none: the host's ListMenuItem).
    static Factory& factory()
    {
        static Factory installed = nullptr;
        return installed;
    }

    MenuItem(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator);
    ~MenuItem() override;

    // The menu holding the item, or none.
    virtual Menu* menu() const = 0;
    virtual tolvane::String* name() const { return m_name.value(); }
    virtual void setName(tolvane::String* name);

    // The item's properties, in the platform's order.
    virtual bool isSeparatorItem() const = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool value) = 0;
    virtual bool checkable() const = 0;
    virtual void setCheckable(bool value) = 0;
    // The label's UTF-16 units (empty when none).
    virtual const std::vector<uint16_t>& label() const = 0;
    virtual void setLabel(StringRep16* label) = 0;
    virtual int32_t checked() const = 0;
    virtual void setChecked(int32_t value) = 0;
    // The key equivalent's unit (0: none).
    virtual int32_t keyEquivalent() const = 0;
    virtual void setKeyEquivalent(int32_t unit) = 0;
    // Bits of the key equivalent's modifier keys.
    virtual int32_t keyEquivalentModifiers() const = 0;
    virtual void setKeyEquivalentModifiers(int32_t bits) = 0;
    virtual int32_t mnemonicIndex() const = 0;
    virtual void setMnemonicIndex(int32_t index) = 0;
    virtual Menu* submenu() const = 0;
    virtual void setSubmenu(Menu* menu) = 0;
    // Whether the platform can show the item.
    virtual bool isShowable() const = 0;

    CorePlayer* owner() const { return m_owner; }
    MenuItemEventManager* eventManager() const { return m_eventManager.value(); }
    bool separatorFlag() const { return m_separator != 0; }

private:
    CorePlayer* m_owner;
    Krgc::WriteBarrierRC<MenuItemEventManager*> m_eventManager;
    Krgc::WriteBarrierRC<tolvane::String*> m_name;
    uint8_t m_separator;
};

// This host's menus: nothing is shown, but the items are kept in order.
// An item is in at most one menu; adding it elsewhere takes it out of the
// first. A submenu's parent is the menu that holds the item carrying it.
//
// The links back (item to its menu, submenu to the item carrying it) are
// weak: a menu holds its items and an item its submenu, never the other way,
// and a collected menu or item reads as none. No destructor touches another
// object (the collector finalises in no particular order).
class ListMenu final : public Menu {
public:
    explicit ListMenu(CorePlayer* owner);
    ~ListMenu() override;

    Menu* parent() const override;
    uint32_t numItems() const override { return m_items.length(); }
    // None for an index outside 0..numItems (the item stays where it was).
    MenuItem* addItemAt(MenuItem* item, int32_t index) override;
    MenuItem* getItemAt(int32_t index) const override;
    MenuItem* removeItemAt(int32_t index) override;
    void invalidate() override {}

    // The item that carries this menu as its submenu (none: no longer).
    void setCarrier(MenuItem* item);
    MenuItem* carrier() const;

private:
    CountedReferenceList<MenuItem> m_items;
    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_carrier;
};

class ListMenuItem final : public MenuItem {
public:
    ListMenuItem(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator);
    ~ListMenuItem() override;

    Menu* menu() const override;
    bool isSeparatorItem() const override { return separatorFlag(); }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool value) override { m_enabled = value; }
    bool checkable() const override { return m_checkable; }
    void setCheckable(bool value) override { m_checkable = value; }
    const std::vector<uint16_t>& label() const override { return m_label; }
    void setLabel(StringRep16* label) override;
    int32_t checked() const override { return m_checked; }
    void setChecked(int32_t value) override { m_checked = value; }
    int32_t keyEquivalent() const override { return m_keyEquivalent; }
    void setKeyEquivalent(int32_t unit) override { m_keyEquivalent = unit; }
    int32_t keyEquivalentModifiers() const override { return m_modifiers; }
    void setKeyEquivalentModifiers(int32_t bits) override { m_modifiers = bits; }
    int32_t mnemonicIndex() const override { return m_mnemonicIndex; }
    void setMnemonicIndex(int32_t index) override { m_mnemonicIndex = index; }
    Menu* submenu() const override { return m_submenu.value(); }
    void setSubmenu(Menu* menu) override;
    bool isShowable() const override { return false; }

    // The menu that took the item (none: taken out).
    void setMenu(Menu* menu);

private:
    Krgc::WriteBarrier<Krgc::GCWeakRef*> m_menu;
    Krgc::WriteBarrierRC<Menu*> m_submenu;
    std::vector<uint16_t> m_label;
    bool m_enabled = true;
    bool m_checkable = true;
    int32_t m_checked = 0;
    int32_t m_keyEquivalent = 0;
    int32_t m_modifiers = 0;
    int32_t m_mnemonicIndex = -1;
};

// A new model menu of the platform player, with no items and no script
// object: the installed factory's, else a ListMenu on the player's collector.
Menu* createCoreMenu(CorePlayer* platformPlayer);
// A new model item of the platform player for the event manager.
MenuItem* createCoreMenuItem(CorePlayer* platformPlayer, MenuItemEventManager* manager, bool isSeparator);
