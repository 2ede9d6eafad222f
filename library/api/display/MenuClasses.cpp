// The compiled members of the menu classes. There are no native or context
// menus on this platform: every member accepts its arguments, keeps nothing
// and answers a fixed result (null, false, 0 or -1, nothing); isSupported is
// false. Clones and the item collections of a context menu are new objects
// constructed by class name.
#include "library/api/display/MenuClasses.h"
#include "library/api/events/EventPattern.h"
#include "api/display/DisplayObject.h"
#include "api/display/StageObject.h"
#include "api/events/EventObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/objects/CodeContext.h"

#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"

#include <array>

namespace tolvane::aot::api {

namespace {

// new <the API class of the qualified name>(args...), found as content finds
// it; a missing class raises there.
ScriptObject* constructApiClassNamed(MethodEnv* env, const char* qualifiedName, std::initializer_list<Atom> args)
{
    PlayerToplevel* toplevel = PlayerToplevel::of(env->toplevel());
    // The search runs in the domain of the player's API block, not in that of env, so a class of
    // the same name defined by content is not picked up.
    const Atom found = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                         nameOf(env, qualifiedName));
    if (!isNonNullObject(found))
        throwNullReceiverError(toplevel);
    // Element 0 is the receiver, here the class itself, which leaves room for three arguments.
    std::array<Atom, 4> argv{found};
    int32_t argc = 0;
    for (const Atom value : args) {
        // With three arguments stored, 3 + 1 reaches the size of 4 and the loop stops, so a fourth
        // would be dropped without an error. The callers here pass none or one; raise the array
        // size before passing more than three.
        if (static_cast<size_t>(argc) + 1 >= argv.size())
            break;
        argv[static_cast<size_t>(++argc)] = value;
    }
    // argc leaves out element 0: for the single argument label, argv begins with the class and
    // then label, and argc is 1.
    const Atom made = atomToObject(found)->construct(argc, argv.data());
    // A result that is no object becomes null. Callers static_cast the pointer without a test, so
    // the class named must really produce the type they cast to.
    return isNonNullObject(made) ? atomToObject(made) : nullptr;
}

}  // namespace

}  // namespace tolvane::aot::api

namespace tolvane {

// Creates the clipboard items only for running content of version 10 or later. On every early exit
// the rest of the object is already constructed and m_clipboardItems is simply not assigned.
ContextMenuObject::ContextMenuObject(VTable* vtable, ScriptObject* delegate) : MenuObject(vtable, delegate)
{
    // The running code's version (native code running none: no items).
    CodeContext* code = core()->currentCodeContext();
    SecurityContext* running = code ? static_cast<PlayerCodeContext*>(code)->securityContext() : nullptr;
    // A code context without a security context is treated like no running code. Version 9 returns
    // here, version 10 goes on.
    if (!running || running->contentVersion() < 10)
        return;
    PlayerToplevel* tl = PlayerToplevel::of(toplevel());
    // When the class cannot be had, the member is left alone and construction still succeeds.
    if (ClassClosure* items = tl->apiClass(kClipboardItemsClassId))
        m_clipboardItems = tl->constructWithSignature(items, "");
}

// Finds the nearest interactive object at or above the node the context menu was opened on, or
// null when there is none.
ScriptObject* ContextMenuItemObject::mouseTarget(PlayerAvmCore* c)
{
    // The walk follows the nodes' own parents: the platform's menu code
    // runs no content, so the script getter's access rule (no active
    // context: no parent) does not apply to it.
    CorePlayer* player = c->corePlayer();
    PlayerToplevel* tl = PlayerToplevel::of(toplevel());
    // Without a player or a menu node the loop does not start, and the result is null.
    for (SObject* node = player ? player->contextMenuNode() : nullptr; node; node = node->parent) {
        DisplayObject* object = DisplayObject::ofNode(node);
        // Nodes that have no script object, or one that is not interactive, are passed over. For a
        // Shape inside a Sprite the Shape is skipped and the Sprite is returned.
        if (object && tl->isInstanceOfClassId(object->toAtom(), kInteractiveObjectClassId))
            return object;
    }
    return nullptr;
}

// Sends the select events first and then a menuItemSelect event. The result is true only when the
// whole sequence completed and a listener prevented the default of the second event.
bool ContextMenuItemObject::dispatchSelect()
{
    return runEntered([this](PlayerAvmCore* c) {
        // Lives outside the inner lambda so that its value outlasts it. The early returns below
        // leave it false, and the caller then gets false.
        bool prevented = false;
        const bool completed = runContained(c, [&] {
            dispatchSelectEvents(c);
            PlayerToplevel* tl = PlayerToplevel::of(toplevel());
            ClassClosure* events = tl->apiClass(kContextMenuEventClassId);
            // The select events have already gone out by now; only the menuItemSelect event is
            // given up.
            if (!events)
                return;
            CorePlayer* player = c->corePlayer();
            ScriptObject* owner = player ? player->contextMenuOwner() : nullptr;
            // Looked up after the select listeners have run, so the walk sees the display tree as
            // they left it.
            ScriptObject* target = mouseTarget(c);
            // One signature letter for each argument: S for the type, b for each 0 as false, o for
            // the target and the owner. The dynamic_cast turns a result that is no EventObject
            // into null, which the next test catches.
            auto* event = dynamic_cast<EventObject*>(tl->constructWithSignature(
                events, "Sbboo", c->internConstantCString("menuItemSelect"), 0, 0, target, owner));
            // The event has to exist before its type can be asked for. With no listener for that
            // type the dispatch is skipped and the default counts as not prevented.
            if (!event || !listensForType(event->typeAtom()))
                return;
            dispatchEventInternal(event, nullptr);
            // Read after the dispatch, because the listeners are what set it.
            prevented = event->defaultPrevented;
        });
        // When runContained reports that the sequence did not complete, the answer is false even
        // if a listener had already prevented the default.
        return completed && prevented;
    });
}

}  // namespace tolvane

namespace tolvane::aot::api {

// ---- NativeMenu
::tolvane::MenuObject* NativeMenu::get_parent(::tolvane::MenuObject* self, MethodEnv* env)
{
    // The inert members below share this shape: open the frame, check the receiver, give the fixed
    // answer. A null receiver is still an error, while a null item or an index out of range is
    // not.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

// Stays 0 after any number of addItem calls, since nothing is recorded. A loop running up to
// numItems therefore has no passes.
int32_t NativeMenu::get_numItems(::tolvane::MenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return 0;
}

::tolvane::ArrayObject* NativeMenu::get_items(::tolvane::MenuObject* self, MethodEnv* env)
{
    // Null and not an empty array, even though numItems is 0, so a caller that walks the items
    // needs a null test.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

// The array is not kept, and get_items goes on answering null.
void NativeMenu::set_items(::tolvane::MenuObject* self, ::tolvane::ArrayObject* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::MenuItemObject* NativeMenu::addItem(::tolvane::MenuObject* self, ::tolvane::MenuItemObject* /*item*/, MethodEnv* env)
{
    // Answers null and not the added item, so a caller cannot go on working with the result. The
    // item's get_menu stays null as well.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::MenuItemObject* NativeMenu::addItemAt(::tolvane::MenuObject* self, ::tolvane::MenuItemObject* /*item*/, int32_t /*index*/, MethodEnv* env)
{
    // The index is not range-checked: 99 and -1 are answered just like 0.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

// Agrees with the dropped additions: false even for an item just passed to addItem.
bool NativeMenu::containsItem(::tolvane::MenuObject* self, ::tolvane::MenuItemObject* /*item*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

::tolvane::MenuItemObject* NativeMenu::getItemAt(::tolvane::MenuObject* self, int32_t /*index*/, MethodEnv* env)
{
    // Raises no range error for any index, although numItems of 0 means that no index is valid.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::MenuItemObject* NativeMenu::getItemByName(::tolvane::MenuObject* self, ::tolvane::String* /*name*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::MenuItemObject* NativeMenu::removeItem(::tolvane::MenuObject* self, ::tolvane::MenuItemObject* /*item*/, MethodEnv* env)
{
    // Null even for an item that was passed to addItem before, because the menu did not record it.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::MenuItemObject* NativeMenu::removeItemAt(::tolvane::MenuObject* self, int32_t /*index*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void NativeMenu::removeAllItems(::tolvane::MenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// ContextMenu::getItemIndex answers -1 to the same question, so the result depends on which
// class's member runs. Code that tests for a negative index takes the item as present here, while
// containsItem says false.
int32_t NativeMenu::getItemIndex(::tolvane::MenuObject* self, ::tolvane::MenuItemObject* /*item*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // 0, not -1, whatever the item.
    return 0;
}

// Has no effect on getItemIndex, which keeps its fixed answer.
void NativeMenu::setItemIndex(::tolvane::MenuObject* self, ::tolvane::MenuItemObject* /*item*/, int32_t /*index*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::MenuItemObject* NativeMenu::addSubmenuAt(::tolvane::MenuObject* self, ::tolvane::MenuObject* /*submenu*/, int32_t /*index*/, ::tolvane::String* /*label*/, MethodEnv* env)
{
    // The submenu is neither stored nor given a parent; its get_parent still answers null.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::MenuItemObject* NativeMenu::addSubmenu(::tolvane::MenuObject* self, ::tolvane::MenuObject* /*submenu*/, ::tolvane::String* /*label*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

// Returns at once without showing a menu or sending an event, so a caller must not wait for a
// selection to follow.
void NativeMenu::display(::tolvane::MenuObject* self, ::tolvane::StageObject* /*stage*/, double /*stageX*/, double /*stageY*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::MenuObject* NativeMenu::clone(::tolvane::MenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The class name is fixed, so a subclass that inherits this member gets a plain NativeMenu.
    // There is no state to carry over, hence the empty argument list.
    return static_cast<MenuObject*>(constructApiClassNamed(env, "zinth.display.NativeMenu", {}));
}

::tolvane::Atom NativeMenu::dispatchContextMenuSelect(::tolvane::MenuObject* self, ::tolvane::MouseEventObject* /*event*/, MethodEnv* env)
{
    // Does not look at the mouse event and dispatches nothing itself.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// Static, so self is the class object. Content that tests it first can leave out its menu code.
bool NativeMenu::get_isSupported(::tolvane::MenuClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

// ---- NativeMenuItem
::tolvane::Atom NativeMenuItem::iinit(::tolvane::MenuItemObject* self, ::tolvane::String* /*label*/, bool /*isSeparator*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Only the event dispatcher part is set up, which lets the item take listeners. The label and
    // the separator flag are dropped, so an item created as a separator still answers false to
    // isSeparator.
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

::tolvane::MenuObject* NativeMenuItem::get_menu(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    // Null also after the item was passed to a menu's addItem, as neither side records the link.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::String* NativeMenuItem::get_name(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

// The name is not kept: reading it back gives null, and getItemByName does not find the item by
// it.
void NativeMenuItem::set_name(::tolvane::MenuItemObject* self, ::tolvane::String* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool NativeMenuItem::get_isSeparator(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

bool NativeMenuItem::get_checked(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

// The tick is not remembered, so content that toggles with checked = !checked writes true each
// time.
void NativeMenuItem::set_checked(::tolvane::MenuItemObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::String* NativeMenuItem::get_label(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    // ContextMenuItem::clone reads the label property, so unless a subclass overrides this getter
    // the copy is made with null.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void NativeMenuItem::set_label(::tolvane::MenuItemObject* self, ::tolvane::String* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::String* NativeMenuItem::get_keyEquivalent(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void NativeMenuItem::set_keyEquivalent(::tolvane::MenuItemObject* self, ::tolvane::String* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::ArrayObject* NativeMenuItem::get_keyEquivalentModifiers(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    // Null and not an empty array, so it needs a test before it is walked.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void NativeMenuItem::set_keyEquivalentModifiers(::tolvane::MenuItemObject* self, ::tolvane::ArrayObject* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// Answers 0, not -1, even when a different index was set before.
int32_t NativeMenuItem::get_mnemonicIndex(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return 0;
}

void NativeMenuItem::set_mnemonicIndex(::tolvane::MenuItemObject* self, int32_t /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::MenuObject* NativeMenuItem::get_submenu(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    // An item does not report a submenu, not even one returned by content's own call to
    // set_submenu.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void NativeMenuItem::set_submenu(::tolvane::MenuItemObject* self, ::tolvane::MenuObject* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::Atom NativeMenuItem::get_data(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    // Undefined, where the object-typed getters of this class answer null: an Atom can carry
    // undefined and a pointer cannot.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// The value is not stored here, so content that hangs its own state on an item reads undefined
// back and must keep that state elsewhere.
void NativeMenuItem::set_data(::tolvane::MenuItemObject* self, ::tolvane::Atom /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// An item reads as disabled even right after enabled was set to true.
bool NativeMenuItem::get_enabled(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void NativeMenuItem::set_enabled(::tolvane::MenuItemObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::MenuItemObject* NativeMenuItem::clone(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Builds the base class by name with no arguments. ContextMenuItem has a clone of its own, so
    // its copies keep their class.
    return static_cast<MenuItemObject*>(constructApiClassNamed(env, "zinth.display.NativeMenuItem", {}));
}

::tolvane::String* NativeMenuItem::toString(::tolvane::MenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Fixed text that does not consult the getters. Its nulls agree with what get_label,
    // get_keyEquivalent and get_keyEquivalentModifiers answer, so a change to one of those has to
    // be repeated here.
    return nameOf(env, "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]");
}

// ---- ContextMenu
void ContextMenu::hideBuiltInItems(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    // There is nothing to switch off: the built-in items object answers false to every flag
    // already.
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::ScriptObject* ContextMenu::get_builtInItems(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    // Gives an object and not null, so content can write to a flag through it without a null
    // error. Two reads give two objects, so comparing them for identity fails.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A new, equally inert object on every read.
    return constructApiClassNamed(env, "zinth.ui.ContextMenuBuiltInItems", {});
}

void ContextMenu::set_builtInItems(::tolvane::ContextMenuObject* self, ::tolvane::ScriptObject* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::ArrayObject* ContextMenu::get_customItems(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    // Null, in contrast to builtInItems and clipboardItems, which give an object. A caller needs a
    // null test before it uses the array.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void ContextMenu::set_customItems(::tolvane::ContextMenuObject* self, ::tolvane::ArrayObject* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// From here on ContextMenu repeats members of NativeMenu for its own receiver type. The answers
// agree except for getItemIndex and for the class that clone builds, so a change to one set
// usually concerns the other.
int32_t ContextMenu::get_numItems(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return 0;
}

::tolvane::ArrayObject* ContextMenu::get_items(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void ContextMenu::set_items(::tolvane::ContextMenuObject* self, ::tolvane::ArrayObject* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::MenuItemObject* ContextMenu::addItemAt(::tolvane::ContextMenuObject* self, ::tolvane::MenuItemObject* /*item*/, int32_t /*index*/, MethodEnv* env)
{
    // The item is not recorded, and numItems remains 0 afterwards.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

bool ContextMenu::containsItem(::tolvane::ContextMenuObject* self, ::tolvane::MenuItemObject* /*item*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

::tolvane::MenuItemObject* ContextMenu::getItemAt(::tolvane::ContextMenuObject* self, int32_t /*index*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

::tolvane::MenuItemObject* ContextMenu::removeItemAt(::tolvane::ContextMenuObject* self, int32_t /*index*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

// The usual answer for an item that is not found, in agreement with containsItem.
int32_t ContextMenu::getItemIndex(::tolvane::ContextMenuObject* self, ::tolvane::MenuItemObject* /*item*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return -1;
}

void ContextMenu::removeAllItems(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::URLRequestObject* ContextMenu::get_link(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

// The request is neither kept nor opened, and get_link continues to answer null.
void ContextMenu::set_link(::tolvane::ContextMenuObject* self, ::tolvane::URLRequestObject* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// Stays false after it was set to true, independently of the content version that the constructor
// tests.
bool ContextMenu::get_clipboardMenu(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenu::set_clipboardMenu(::tolvane::ContextMenuObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::ScriptObject* ContextMenu::get_clipboardItems(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    // The object made here is separate from the m_clipboardItems that the ContextMenuObject
    // constructor may have set.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A new, equally inert object on every read.
    return constructApiClassNamed(env, "zinth.ui.ContextMenuClipboardItems", {});
}

void ContextMenu::set_clipboardItems(::tolvane::ContextMenuObject* self, ::tolvane::ScriptObject* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void ContextMenu::display(::tolvane::ContextMenuObject* self, ::tolvane::StageObject* /*stage*/, double /*stageX*/, double /*stageY*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::MenuObject* ContextMenu::clone(::tolvane::ContextMenuObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Builds a ContextMenu where the inherited clone would give a NativeMenu. Items, link and
    // clipboard settings are not passed on, as none are held.
    return static_cast<MenuObject*>(constructApiClassNamed(env, "zinth.ui.ContextMenu", {}));
}

// Declared again for ContextMenu because the receiver is that class's own class object.
bool ContextMenu::get_isSupported(::tolvane::ContextMenuClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

// ---- ContextMenuItem
::tolvane::Atom ContextMenuItem::iinit(::tolvane::ContextMenuItemObject* self, ::tolvane::String* /*caption*/, bool /*separatorBefore*/, bool /*enabled*/, bool /*visible*/, MethodEnv* env)
{
    // Construction runs from here through NativeMenuItem::iinit to EventDispatcher::iinit. Leaving
    // out the call would leave the dispatcher part of the item without its constructor.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // NativeMenuItem's constructor with its defaults; the four arguments are
    // dropped.
    NativeMenuItem::iinit(self, nameOf(env, ""), false, apiDirectEnv(NativeMenuItem::kIinit));
    return kUndefinedAtom;
}

::tolvane::String* ContextMenuItem::get_caption(::tolvane::ContextMenuItemObject* self, MethodEnv* env)
{
    // Caption and label are separate getters that both answer null; clone reads the label and not
    // this one.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void ContextMenuItem::set_caption(::tolvane::ContextMenuItemObject* self, ::tolvane::String* /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuItem::get_separatorBefore(::tolvane::ContextMenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuItem::set_separatorBefore(::tolvane::ContextMenuItemObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// False even for an item constructed with visible set to true, since the constructor drops that
// argument.
bool ContextMenuItem::get_visible(::tolvane::ContextMenuItemObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuItem::set_visible(::tolvane::ContextMenuItemObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::MenuItemObject* ContextMenuItem::clone(::tolvane::ContextMenuItemObject* self, MethodEnv* env)
{
    // Only the label is carried over; separatorBefore, enabled and visible are not passed.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The label through the (virtual) getter, as the caption of the copy.
    const Atom label = getProperty(env, self->toAtom(), nameOf(env, "label"));
    // If a subclass's label getter returns "Copy", that text is the one constructor argument.
    // ContextMenuItem::iinit then drops it, so the copy's caption still reads null.
    return static_cast<MenuItemObject*>(constructApiClassNamed(env, "zinth.ui.ContextMenuItem", {label}));
}

// ---- ContextMenuBuiltInItems
bool ContextMenuBuiltInItems::get_save(::tolvane::ScriptObject* self, MethodEnv* env)
{
    // The receiver is a plain ScriptObject, so these flags have no native field behind them. They
    // read false whatever was assigned.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

// The assignment is accepted without an error, so content that switches menu entries off runs on
// unchanged.
void ContextMenuBuiltInItems::set_save(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuBuiltInItems::get_zoom(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuBuiltInItems::set_zoom(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuBuiltInItems::get_quality(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuBuiltInItems::set_quality(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuBuiltInItems::get_play(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuBuiltInItems::set_play(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuBuiltInItems::get_loop(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuBuiltInItems::set_loop(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuBuiltInItems::get_rewind(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuBuiltInItems::set_rewind(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// One flag stands for both directions; there is no separate pair to keep in step.
bool ContextMenuBuiltInItems::get_forwardAndBack(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuBuiltInItems::set_forwardAndBack(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuBuiltInItems::get_print(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuBuiltInItems::set_print(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// ---- ContextMenuClipboardItems
bool ContextMenuClipboardItems::get_cut(::tolvane::ScriptObject* self, MethodEnv* env)
{
    // Follows the same pattern as the built-in items, for the object that get_clipboardItems
    // creates.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

// Setting menu.clipboardItems.cut to true and reading it back gives false for two reasons: the
// value is dropped here, and the second read of clipboardItems yields another object.
void ContextMenuClipboardItems::set_cut(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuClipboardItems::get_copy(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuClipboardItems::set_copy(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

// Says nothing about the clipboard itself, which is not consulted; the answer is fixed.
bool ContextMenuClipboardItems::get_paste(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuClipboardItems::set_paste(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuClipboardItems::get_clear(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void ContextMenuClipboardItems::set_clear(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool ContextMenuClipboardItems::get_selectAll(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

// As with the other setters of this class, self is used for the receiver check alone.
void ContextMenuClipboardItems::set_selectAll(::tolvane::ScriptObject* self, bool /*value*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

}  // namespace tolvane::aot::api
