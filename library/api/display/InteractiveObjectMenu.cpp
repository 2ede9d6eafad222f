// The context menu of InteractiveObject: the menu a selectable text field
// builds on its first read (a ContextMenu whose clipboard items follow the
// text's state, or the fixed menu of five edit items where ContextMenu offers
// no clipboard items), and the "contextMenu" handler that refreshes the menu,
// records its owner and shows it. The menus show nothing on this platform;
// the order of the calls matters for the natives they reach.
#include "library/api/display/MenuClasses.h"
#include "library/api/events/EventPattern.h"

#include "api/display/InteractiveObject.h"
#include "vm/compiled/CompiledCreation.h"
#include "vm/objects/ObjectClass.h"
#include "vm/objects/ScopeChain.h"

#include <iterator>

namespace tolvane::aot::api {

namespace {

Traits* editItemSelectedCell;

bool isNullOrUndefinedAtom(Atom value)
{
    return atomIsNull(value) || isUndefinedAtom(value);
}

// The one slot of _defaultZP9ContextMenu's activation.
constexpr uint32_t kEditCommandSlot = 0;

// The fixed edit menu, item by item in building order: the item's slot, the
// key of its label, the command its "select" runs, and the query that
// enables it (none: always enabled).
struct EditMenuRow {
    uint32_t slot;
    const char* labelKey;
    const char* command;
    bool (::tolvane::InteractiveObject::*enabled)();
};

constexpr EditMenuRow kEditMenuRows[] = {
    {InteractiveObject::slot::_cutItem, "EDIT__CUT", "cut", &::tolvane::InteractiveObject::_textCanCut},
    {InteractiveObject::slot::_copyItem, "EDIT__COPY", "copy", &::tolvane::InteractiveObject::_textCanCopy},
    {InteractiveObject::slot::_pasteItem, "EDIT__PASTE", "paste", &::tolvane::InteractiveObject::_textCanPaste},
    {InteractiveObject::slot::_deleteItem, "EDIT__DELETE", "clear", &::tolvane::InteractiveObject::_textCanClear},
    {InteractiveObject::slot::_selectAllItem, "EDIT__SELECT_ALL", "selectAll", nullptr},
};

ScriptObject* constructMenuClass(MethodEnv* env, uint32_t classIndex)
{
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    return top->constructWithSignature(top->resolveClassById(int32_t(classIndex)), "");
}

// Whether the menu has its own "clipboardItems", as hasOwnProperty answers.
bool ownsClipboardItems(ScriptObject* menu, MethodEnv* env)
{
    auto* objects = static_cast<ObjectClass*>(env->toplevel()->objectClass.value());
    return objects->_hasOwnProperty(menu->toAtom(), coreOf(env)->internConstantCString("clipboardItems"));
}

// Whether a new ContextMenu has its own "clipboardItems" (the menu is made
// for the question and dropped).
bool contextMenuOffersClipboardItems(MethodEnv* env)
{
    return ownsClipboardItems(constructMenuClass(env, ContextMenu::kClassIndex), env);
}

// The object's clipboardItems configured from the text's state.
void configureItemsOf(::tolvane::InteractiveObject* self, Atom items)
{
    InteractiveObject::configureClipboardItems(
        self, isNonNullObject(items) ? atomToObject(items) : nullptr,
        apiDirectEnv(InteractiveObject::method::configureClipboardItems));
}

Atom menuOf(::tolvane::InteractiveObject* self)
{
    return self->slots.m_contextMenu ? self->slots.m_contextMenu->toAtom() : kNullObjectAtom;
}

// The item in a slot of the fixed edit menu, null raising 1009.
ScriptObject* editItemIn(::tolvane::InteractiveObject* self, uint32_t slot, MethodEnv* env)
{
    const Atom item = self->getSlotAtom(slot - 1);
    if (!isNonNullObject(item))
        throwNullReceiverError(env->toplevel());
    return atomToObject(item);
}

}  // namespace

// The menu of the object. A selectable text field builds its menu on the
// first read; no other interactive object has one until assigned.
::tolvane::MenuObject* InteractiveObject::get_contextMenu(::tolvane::InteractiveObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (self->_isRichTextEditor() && !self->slots.m_contextMenu) {
        PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
        ScriptObject* menu = constructMenuClass(env, ContextMenu::kClassIndex);
        if (ownsClipboardItems(menu, env)) {
            storeSlot(self, slot::m_contextMenu, menu->toAtom());
            ScriptObject* items = get_clipboardItems(self, apiDirectEnv(method::get_clipboardItems));
            top->setPublicProperty(menu, "clipboardItems", referenceAtom(items));
            top->setPublicProperty(menu, "clipboardMenu", kTrueAtom);
            configureItemsOf(self, top->getPublicProperty(menu, "clipboardItems"));
        } else {
            storeSlot(self, slot::m_contextMenu,
                      referenceAtom(_defaultZP9ContextMenu(self, apiDirectEnv(method::_defaultZP9ContextMenu))));
        }
    }
    return self->slots.m_contextMenu;
}

// The fixed edit menu: five items labelled from the user-interface texts,
// each running its edit command when selected and enabled by the text's
// state (select all always).
::tolvane::MenuObject* InteractiveObject::_defaultZP9ContextMenu(::tolvane::InteractiveObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    AvmCore* core = coreOf(env);
    ScriptObject* menu = constructMenuClass(env, NativeMenu::kClassIndex);
    ClassClosure* itemClass = top->resolveClassById(int32_t(NativeMenuItem::kClassIndex));
    for (const EditMenuRow& row : kEditMenuRows) {
        ::tolvane::String* label = self->_getEditString(core->internConstantCString(row.labelKey));
        ScriptObject* item = top->constructWithSignature(itemClass, "S", label);
        storeSlot(self, row.slot, item->toAtom());
        top->callMethodWithSignature(menu, "addItem", "o", item);
        ScriptObject* activation = aotNewActivation(env);
        activation->storeSlotFromAtom(kEditCommandSlot, core->internConstantCString(row.command)->toAtom());
        const Atom scopes[] = {self->toAtom(), activation->toAtom()};
        FunctionObject* selected =
            builtin::newClosure(env, &editItemSelectedCell, scopes, 2, InteractiveObject::nestedMethod::editItemSelected);
        static_cast<::tolvane::MenuItemObject*>(item)->addEventListener(core->internConstantCString("select"),
                                                                        selected, false, 0, false);
        const bool enabled = row.enabled ? (self->*row.enabled)() : true;
        top->setPublicProperty(editItemIn(self, row.slot, env), "enabled", enabled ? kTrueAtom : kFalseAtom);
    }
    return static_cast<::tolvane::MenuObject*>(menu);
}

// An edit item's "select": the command of the item's activation on the
// interactive object the menu was built for (the scope below it).
void InteractiveObject::nested::editItemSelected(Atom /*thisArg*/, ::tolvane::EventObject* /*event*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    const ScopeChain* scope = env->scope();
    ScriptObject* activation = atomToObject(scope->getScope(scope->getSize() - 1));
    auto* owner = static_cast<::tolvane::InteractiveObject*>(atomToObject(scope->getScope(scope->getSize() - 2)));
    const Atom command = activation->getSlotAtom(kEditCommandSlot);
    owner->_doCommand(isNullOrUndefinedAtom(command) ? nullptr : coreOf(env)->atomToString(command));
}

// Shows the object's menu for the event: the menu of selectable text is
// refreshed first, the owner recorded, the menu told of the selection and
// displayed at the event's stage position, and the event stops there.
void InteractiveObject::onContextMenuEvent(::tolvane::InteractiveObject* self, ::tolvane::MouseEventObject* event,
                                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    requireReceiver(event, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    AvmCore* core = coreOf(env);
    ScriptObject* eventObject = reinterpret_cast<ScriptObject*>(event);
    // A listener that prevented the default keeps the menu from showing.
    if (core->atomToBoolean(top->callMethodWithSignature(eventObject, "isDefaultPrevented", "")))
        return;
    // No menu, nothing to show.
    ::tolvane::MenuObject* menu = get_contextMenu(self, apiDirectEnv(method::get_contextMenu));
    if (!menu)
        return;
    ScriptObject* menuObject = reinterpret_cast<ScriptObject*>(menu);
    // The menu remembers this object as its owner.
    self->_setContextMenuOwner();
    // The clipboard items and the link of a selectable text field's menu,
    // read and written by name on the stored menu.
    if (self->_isRichTextEditor()) {
        if (contextMenuOffersClipboardItems(env)) {
            ScriptObject* stored = atomToObject(menuOf(self));
            if (!stored)
                throwNullReceiverError(env->toplevel());
            const Atom items = top->getPublicProperty(stored, "clipboardItems");
            if (!isNullOrUndefinedAtom(items))
                configureItemsOf(self, items);
            ::tolvane::String* link = self->_getTextLinkAtMouse(event);
            Atom request = kNullObjectAtom;
            if (link && link->length() > 0)
                request = top->constructWithSignature(top->resolveClassById(int32_t(URLRequest::kClassIndex)), "S",
                                                      link)
                              ->toAtom();
            top->setPublicProperty(stored, "link", request);
        } else if (self->slots._cutItem) {
            for (const EditMenuRow& row : kEditMenuRows) {
                const bool enabled = row.enabled ? (self->*row.enabled)() : true;
                top->setPublicProperty(editItemIn(self, row.slot, env), "enabled", enabled ? kTrueAtom : kFalseAtom);
            }
        }
    }
    // The menu's select event, then the menu itself at the pointer's stage
    // position; the event goes no further.
    top->callMethodWithSignature(menuObject, "dispatchContextMenuSelect", "o", eventObject);
    const Atom stage = top->getPublicProperty(self, "stage");
    const double stageX = core->atomToNumber(top->getPublicProperty(eventObject, "stageX"));
    const double stageY = core->atomToNumber(top->getPublicProperty(eventObject, "stageY"));
    top->callMethodWithSignature(menuObject, "display", "ann", stage, stageX, stageY);
    top->callMethodWithSignature(eventObject, "stopPropagation", "");
}

// A new set of clipboard items on every read.
::tolvane::ScriptObject* InteractiveObject::get_clipboardItems(::tolvane::InteractiveObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return constructMenuClass(env, ContextMenuClipboardItems::kClassIndex);
}

// The items' cut, copy, paste and clear from the text's state, select all
// on; cut is asked before the items are first used.
Atom InteractiveObject::configureClipboardItems(::tolvane::InteractiveObject* self, ::tolvane::ScriptObject* items,
                                                MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    static constexpr const char* kItemNames[] = {"cut", "copy", "paste", "clear", "selectAll"};
    static_assert(std::size(kItemNames) == std::size(kEditMenuRows), "one clipboard item per edit row");
    for (size_t i = 0; i < std::size(kEditMenuRows); ++i) {
        const EditMenuRow& row = kEditMenuRows[i];
        const bool enabled = row.enabled ? (self->*row.enabled)() : true;
        requireReceiver(items, env);
        top->setPublicProperty(items, kItemNames[i], enabled ? kTrueAtom : kFalseAtom);
    }
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
