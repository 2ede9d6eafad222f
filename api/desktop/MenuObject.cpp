#include "api/desktop/MenuObject.h"

#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/script/PlayerScopeGuard.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/core/AvmCoreAutoEnter.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/RCPtr.h"
#include "vm/gc/SpinLock.h"
#include "vm/values/strings/String.h"

#include <functional>
#include <vector>

namespace tolvane {

namespace {

// The created-items list starts with room for this many script items.
constexpr uint32_t kCreatedItemsCapacity = 8;

constexpr int kModelFlags =
        Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize | Krgc::GC::kRCObject;

PlayerAvmCore* dispatchingCore(ScriptObject* object)
{
    PlayerAvmCore* c = PlayerAvmCore::of(object->core());
    return c && c->isEventDispatchAllowed() ? c : nullptr;
}

// Runs body in an exception frame of the core; a script error that escapes
// is reported as uncaught for the object. False when body did not complete.
template <class Body>
bool contained(PlayerAvmCore* c, ScriptObject* object, Body&& body)
{
    ExceptionFrame frame;
    return frame.run(
            c,
            [&] {
                frame.catchAction = ExceptionFrame::kCatch;
                body();
            },
            [&](Exception* thrown) { c->reportUncaughtError(thrown, object->toplevel()); });
}

// A plain Event of the type: it neither bubbles nor can be cancelled.
EventObject* newPlainEvent(ScriptObject* scope, String* type)
{
    PlayerToplevel* tl = PlayerToplevel::of(scope->toplevel());
    ClassClosure* cls = tl->apiClass(EventDispatcherObject::kEventClassId);
    if (!cls)
        return nullptr;
    return dynamic_cast<EventObject*>(tl->constructWithSignature(cls, "Sbb", type, 0, 0));
}

bool listensFor(EventDispatcherObject* object, Atom type)
{
    PropagationPath path(Krgc::GC::GetGC(object));
    return object->willTriggerInternal(type, false, &path);
}

// Guarded and contained: a plain Event of the type at the object when it
// listens for it, then more(event). The answer is the object's
// default-prevented flag (false when a listener raised).
template <class More>
bool dispatchPlainEvent(EventDispatcherObject* object, String* type, More&& more)
{
    PlayerAvmCore* c = dispatchingCore(object);
    if (!c || !type)
        return false;
    bool answer = false;
    const bool completed = contained(c, object, [&] {
        EventObject* event = newPlainEvent(object, type);
        if (!event)
            return;
        Krgc::RCPtr<EventDispatcherObject*> held(object);
        if (listensFor(object, event->typeAtom())) {
            object->dispatchEventInternal(event, nullptr);
            answer = event->defaultPrevented;
        }
        more(event);
    });
    return completed && answer;
}

CorePlayer* platformPlayerOf(ScriptObject* object)
{
    CorePlayer* corePlayer = PlayerAvmCore::of(object->core())->corePlayer();
    return corePlayer ? corePlayer->getPlatformPlayer() : nullptr;
}

}  // namespace

// ---- MenuObject

MenuObject::MenuObject(VTable* vtable, ScriptObject* delegate)
        : EventDispatcherObject(vtable, delegate), m_createdItems(core()->gc, kCreatedItemsCapacity)
{
}

MenuObject::~MenuObject()
{
    m_createdItems.clear(true);
    coreMenu = nullptr;
}

Menu* MenuObject::ensureCoreMenu()
{
    if (Menu* held = coreMenu.value())
        return held;
    Menu* made = createCoreMenu(platformPlayerOf(this));
    setCoreMenu(made);
    return made;
}

void MenuObject::setCoreMenu(Menu* menu)
{
    coreMenu = menu;
    if (menu)
        menu->setScriptObject(this);
}

uint32_t MenuObject::coreItemCount()
{
    return ensureCoreMenu()->numItems();
}

MenuObject* MenuObject::parentScriptMenu()
{
    Menu* parent = ensureCoreMenu()->parent();
    if (!parent)
        return nullptr;
    return dynamic_cast<MenuObject*>(parent->scriptObject());
}

MenuObject* MenuObject::scriptMenuFor(Menu* menu, ScriptObject* scope)
{
    if (!menu)
        return nullptr;
    if (auto* bound = dynamic_cast<MenuObject*>(menu->scriptObject()))
        return bound;
    PlayerToplevel* tl = PlayerToplevel::of(scope->toplevel());
    ClassClosure* cls = tl->apiClass(kNativeMenuClassId);
    auto* made = cls ? dynamic_cast<MenuObject*>(tl->constructWithSignature(cls, "")) : nullptr;
    if (made)
        made->setCoreMenu(menu);
    return made;
}

MenuItemObject* MenuObject::getItemAt(int32_t index)
{
    MenuItem* item = ensureCoreMenu()->getItemAt(index);
    if (!item)
        return nullptr;
    bool created = false;
    MenuItemObject* scriptItem = MenuItemObject::scriptItemFor(item, this, &created);
    if (created && scriptItem)
        m_createdItems.insertAt(index < 0 ? m_createdItems.length() : static_cast<uint32_t>(index), scriptItem);
    return scriptItem;
}

void MenuObject::onListenersChanged(Atom type)
{
    EventDispatcherObject::onListenersChanged(type);
    if (m_selectPropagated || type != core()->internConstantCString("select")->toAtom())
        return;
    // Set first: a submenu that is its own ancestor stops here.
    m_selectPropagated = 1;
    for (uint32_t i = 0; i < coreItemCount(); ++i) {
        MenuItemObject* item = getItemAt(static_cast<int32_t>(i));
        if (MenuObject* submenu = item ? item->submenuScriptObject() : nullptr)
            submenu->onListenersChanged(type);
    }
}

bool MenuObject::dispatchMenuEvent(EventObject* event)
{
    PlayerAvmCore* c = dispatchingCore(this);
    if (!c || !event)
        return false;
    bool answer = false;
    const bool completed = contained(c, this, [&] {
        // The walk holds a counted reference to each menu it is at, so a
        // listener that takes a submenu out of its parent, or drops every
        // script reference to it, cannot free the menu under the walk.
        Krgc::RCPtr<MenuObject*> at(this);
        bool first = true;
        while (at.value()) {
            MenuObject* menu = at.value();
            bool prevented = false;
            if (listensFor(menu, event->typeAtom())) {
                event->currentTarget = menu;
                menu->invokeListeners(event, c, false);
                prevented = event->defaultPrevented;
            }
            if (first)
                answer = prevented;
            first = false;
            if (event->stopped())
                break;
            at = menu->parentScriptMenu();
        }
    });
    return completed && answer;
}

bool MenuObject::dispatchPreparing()
{
    return dispatchLifecycleEvent(core()->internConstantCString("preparing"));
}

bool MenuObject::dispatchDisplaying()
{
    return dispatchLifecycleEvent(core()->internConstantCString("displaying"));
}

bool MenuObject::dispatchLifecycleEvent(String* type)
{
    return dispatchPlainEvent(this, type, [&](EventObject* event) {
        for (uint32_t i = 0; i < coreItemCount(); ++i) {
            if (event->stopped())
                break;
            if (MenuItemObject* item = getItemAt(static_cast<int32_t>(i)))
                item->dispatchLifecycleEvent(type);
        }
    });
}

// ---- MenuItemObject

MenuItemObject::MenuItemObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

MenuItemObject::~MenuItemObject()
{
    isSeparator = 0;
    m_pending = 0;
    m_submenu = nullptr;
    m_reserved = nullptr;
    m_value = 0;
    label = nullptr;
    coreItem = nullptr;
}

void MenuItemObject::createCoreItem()
{
    CorePlayer* player = PlayerAvmCore::of(core())->corePlayer();
    if (!player)
        return;
    auto* manager = new (core()->gc, kModelFlags) MenuItemEventManagerOXU(player);
    manager->setScriptItem(this);
    CorePlayer* platform = player->getPlatformPlayer();
    coreItem = createCoreMenuItem(platform, manager, isSeparator != 0);
    MenuItem* made = coreItem.value();
    if (made && label.value())
        made->setLabel(StringRep16::createFromString(player, label.value()));
}

MenuItem* MenuItemObject::ensureCoreItem()
{
    if (!coreItem.value())
        createCoreItem();
    return coreItem.value();
}

void MenuItemObject::setCoreItem(MenuItem* item)
{
    coreItem = item;
    MenuItemEventManager* manager = item ? item->eventManager() : nullptr;
    if (MenuItemEventManagerOXU* oxu = manager ? manager->asOXU() : nullptr)
        oxu->setScriptItem(this);
}

MenuItemObject* MenuItemObject::scriptItemFor(MenuItem* item, ScriptObject* menu, bool* created)
{
    *created = false;
    MenuItemEventManager* manager = item ? item->eventManager() : nullptr;
    MenuItemEventManagerOXU* oxu = manager ? manager->asOXU() : nullptr;
    if (oxu && oxu->scriptItem())
        return oxu->scriptItem();
    *created = true;
    PlayerToplevel* tl = PlayerToplevel::of(menu->toplevel());
    ClassClosure* cls = tl->apiClass(MenuObject::kNativeMenuItemClassId);
    auto* made = cls ? dynamic_cast<MenuItemObject*>(tl->constructWithSignature(cls, "Sb", nullptr, 0)) : nullptr;
    if (made)
        made->setCoreItem(item);
    return made;
}

MenuObject* MenuItemObject::submenuScriptObject()
{
    MenuItem* item = ensureCoreItem();
    Menu* submenu = item ? item->submenu() : nullptr;
    if (!submenu)
        return nullptr;
    MenuObject* script = MenuObject::scriptMenuFor(submenu, this);
    if (script != m_submenu.value())
        m_submenu = script;
    return script;
}

MenuObject* MenuItemObject::menuScriptObject()
{
    MenuItem* item = ensureCoreItem();
    return item ? MenuObject::scriptMenuFor(item->menu(), this) : nullptr;
}

bool MenuItemObject::dispatchLifecycleEvent(String* type)
{
    return dispatchPlainEvent(this, type, [](EventObject*) {});
}

bool MenuItemObject::runEntered(const std::function<bool(PlayerAvmCore*)>& body)
{
    PlayerAvmCore* c = dispatchingCore(this);
    CorePlayer* player = c ? c->corePlayer() : nullptr;
    if (!player)
        return false;
    if (player->mustDestroyAfterAbort()) {
        player->destroyAfterAbort();
        return false;
    }
    Krgc::SpinLock& lock = CorePlayer::entryLock();
    lock.lock();
    if (Krgc::GCHeap::mustNotEnter()) {
        lock.unlock();
        return false;
    }
    Krgc::HeapEntryFrame entry;
    lock.unlock();
    bool answer = false;
    // An out-of-memory abort during the dispatch lands at the frame: the
    // answer stays false.
    entry.run([&] {
        Krgc::GCAutoEnter enterCollector(player->playerGC());
        AvmCoreAutoEnter enterCore(c);
        [[maybe_unused]] PlayerScopeGuard guard;
        Krgc::RCPtr<MenuItemObject*> self(this);
        answer = body(c);
    });
    return answer;
}

bool MenuItemObject::runContained(PlayerAvmCore* c, const std::function<void()>& body)
{
    return contained(c, this, body);
}

bool MenuItemObject::listensForType(Atom type)
{
    return listensFor(this, type);
}

bool MenuItemObject::dispatchSelectEvents(PlayerAvmCore* c)
{
    EventObject* event = newPlainEvent(this, c->internConstantCString("select"));
    if (!event)
        return false;
    bool prevented = false;
    if (listensFor(this, event->typeAtom())) {
        dispatchEventInternal(event, nullptr);
        prevented = event->defaultPrevented;
    } else {
        event->target = effectiveTarget();
    }
    MenuObject* menu = menuScriptObject();
    if (menu && !event->stopped())
        menu->dispatchMenuEvent(event);
    return prevented;
}

bool MenuItemObject::dispatchSelect()
{
    return runEntered([this](PlayerAvmCore* c) {
        bool prevented = false;
        const bool completed = runContained(c, [&] { prevented = dispatchSelectEvents(c); });
        return completed && prevented;
    });
}

}  // namespace tolvane
