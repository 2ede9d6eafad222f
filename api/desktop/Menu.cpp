/*
 * Keeps the native tree of menus and items behind script menus and carries a platform selection
 * back to script. The base classes do lookup by linear scan and removal by index through virtual
 * calls, so a platform menu inherits them by supplying the index operations. The list classes hold
 * strong references downwards and weak links upwards, and insertion, removal and submenu changes
 * must update both directions together. A selection passes from the event manager to its script
 * item, whose answer is returned to the platform. The factory functions at the end choose between
 * platform classes and the list classes.
 */
#include "api/desktop/Menu.h"

#include "api/desktop/MenuObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GC.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"

namespace {

constexpr int kModelFlags =
        Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject;

}  // namespace

// ---- Menu

Menu::~Menu()
{
    // The counted field releases its reference as it is destroyed.
    m_owner = nullptr;
}

MenuItem* Menu::addItem(MenuItem* item)
{
    // For an item already last or earlier in a ListMenu, the count is one too high once the item
    // leaves; addItemAt corrects that, so the item still ends up last.
    return addItemAt(item, static_cast<int32_t>(numItems()));
}

bool Menu::containsItem(MenuItem* item)
{
    return getItemIndex(item) != -1;
}

MenuItem* Menu::getItemByName(tolvane::String* name)
{
    for (uint32_t i = 0; i < numItems(); ++i) {
        MenuItem* item = getItemAt(static_cast<int32_t>(i));
        if (!item)
            continue;
        tolvane::String* itemName = item->name();
        // Both absent match as well as the same characters.
        if ((!name && !itemName) || (name && itemName && tolvane::String::equals(name, itemName)))
            return item;
    }
    return nullptr;
}

int32_t Menu::getItemIndex(MenuItem* item)
{
    // Compares pointers, not names: two items with equal names have different indexes.
    for (uint32_t i = 0; i < numItems(); ++i) {
        if (getItemAt(static_cast<int32_t>(i)) == item)
            return static_cast<int32_t>(i);
    }
    return -1;
}

MenuItem* Menu::removeItem(MenuItem* item)
{
    const int32_t index = getItemIndex(item);
    if (index == -1)
        return nullptr;
    return removeItemAt(index);
}

void Menu::setScriptObject(tolvane::ScriptObject* object)
{
    m_scriptObject = object;
}

// ---- Event managers

MenuItemEventManager::~MenuItemEventManager()
{
    m_player = nullptr;
}

MenuItemEventManagerOXU::~MenuItemEventManagerOXU()
{
    m_scriptItem = nullptr;
    m_player = nullptr;
}

void MenuItemEventManagerOXU::setScriptItem(tolvane::MenuItemObject* item)
{
    m_scriptItem = item;
}

bool MenuItemEventManagerOXU::itemSelected(bool userInitiated)
{
    CorePlayer* player = m_player;
    if (!player)
        return false;
    // The flag is set before the dispatch because listeners run inside dispatchSelect and may
    // depend on it.
    if (userInitiated)
        player->m_userActionFlag = 1;
    bool answer = false;
    if (player->deliveryCore() && m_scriptItem.value())
        answer = m_scriptItem.value()->dispatchSelect();
    if (userInitiated)
        player->m_userActionFlag = 0;
    return answer;
}

// ---- Items

MenuItem::MenuItem(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator)
        : m_owner(owner), m_separator(isSeparator ? 1 : 0)
{
    m_eventManager = manager;
}

MenuItem::~MenuItem()
{
    m_name = nullptr;
    m_eventManager = nullptr;
    m_owner = nullptr;
}

void MenuItem::setName(tolvane::String* name)
{
    m_name = name;
}

// ---- The host's list menus

ListMenu::ListMenu(CorePlayer* owner) : Menu(owner), m_items(Krgc::GC::GetGC(this))
{
}

ListMenu::~ListMenu()
{
    // The items' weak links to this menu read none once it is collected.
    m_items.clear(true);
    m_carrier = nullptr;
}

namespace {

template <class T>
T* weakReferent(Krgc::GCWeakRef* link)
{
    // Null covers two cases: no link was ever set, or the linked object has been collected.
    return link ? static_cast<T*>(link->get()) : nullptr;
}

Krgc::GCWeakRef* weakLinkTo(const void* object)
{
    return object ? Krgc::GC::GetGC(object)->weakRefFor(object) : nullptr;
}

}  // namespace

Menu* ListMenu::parent() const
{
    // Nothing is stored for the parent, so moving the carrying item to another menu changes the
    // answer without touching this menu.
    MenuItem* item = carrier();
    return item ? item->menu() : nullptr;
}

void ListMenu::setCarrier(MenuItem* item)
{
    m_carrier = weakLinkTo(item);
}

MenuItem* ListMenu::carrier() const
{
    return weakReferent<MenuItem>(m_carrier.value());
}

MenuItem* ListMenu::addItemAt(MenuItem* item, int32_t index)
{
    if (!item || index < 0 || static_cast<uint32_t>(index) > numItems())
        return nullptr;
    // An item is in one menu at a time: it leaves the one holding it (this
    // one included) first. The caller's reference keeps it alive meanwhile.
    if (Menu* holder = item->menu()) {
        // Removal shifts later items down by one. With A, B, C and A added at 2, at is 0 and index
        // becomes 1; removing A leaves B, C, and the insert gives B, A, C.
        const int32_t at = holder->getItemIndex(item);
        if (holder == this && at >= 0 && at < index)
            --index;
        holder->removeItem(item);
    }
    m_items.insertAt(static_cast<uint32_t>(index), item);
    // Only ListMenuItem has a back link to set here; items of other classes answer menu() by their
    // own means.
    if (auto* listed = dynamic_cast<ListMenuItem*>(item))
        listed->setMenu(this);
    return item;
}

MenuItem* ListMenu::getItemAt(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= numItems())
        return nullptr;
    return m_items.at(static_cast<uint32_t>(index));
}

MenuItem* ListMenu::removeItemAt(int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= numItems())
        return nullptr;
    // The released count goes to the collector's zero-count table, not at
    // once: the caller's stack still holds the item.
    MenuItem* item = m_items.removeAt(static_cast<uint32_t>(index));
    // Without this, menu() would still name this menu and the next addItemAt would treat it as the
    // holder.
    if (auto* listed = dynamic_cast<ListMenuItem*>(item))
        listed->setMenu(nullptr);
    return item;
}

ListMenuItem::ListMenuItem(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator)
        : MenuItem(owner, manager, isSeparator)
{
}

ListMenuItem::~ListMenuItem()
{
    // The submenu's weak link to this item reads none once it is collected.
    m_submenu = nullptr;
    m_menu = nullptr;
}

Menu* ListMenuItem::menu() const
{
    return weakReferent<Menu>(m_menu.value());
}

void ListMenuItem::setLabel(StringRep16* label)
{
    // Cleared before the null test, so a null label empties the old one.
    m_label.clear();
    if (!label)
        return;
    const uint16_t* units = label->chars();
    if (units)
        m_label.assign(units, units + label->length());
}

void ListMenuItem::setSubmenu(Menu* menu)
{
    // The old submenu may since have been given to another item; its link is cleared only while it
    // still points here. Clearing comes before linking, so setting the same menu again leaves this
    // item as carrier.
    if (auto* old = dynamic_cast<ListMenu*>(m_submenu.value()); old && old->carrier() == this)
        old->setCarrier(nullptr);
    m_submenu = menu;
    if (auto* sub = dynamic_cast<ListMenu*>(menu))
        sub->setCarrier(this);
}

void ListMenuItem::setMenu(Menu* menu)
{
    m_menu = weakLinkTo(menu);
}

// ---- Factories

Menu* createCoreMenu(CorePlayer* platformPlayer)
{
    // The factory is looked up on each call, so installing one affects only menus made afterwards.
    if (Menu::Factory factory = Menu::factory())
        return factory(platformPlayer);
    return new (platformPlayer->playerGC(), kModelFlags) ListMenu(platformPlayer);
}

MenuItem* createCoreMenuItem(CorePlayer* platformPlayer, MenuItemEventManager* manager, bool isSeparator)
{
    if (MenuItem::Factory factory = MenuItem::factory())
        return factory(platformPlayer, manager, isSeparator);
    return new (platformPlayer->playerGC(), kModelFlags) ListMenuItem(platformPlayer, manager, isSeparator);
}
