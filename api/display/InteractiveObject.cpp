// InteractiveObject: tab order, focus rectangle, the mouse and soft-keyboard
// switches and the classic booleans of the node.
#include "api/display/InteractiveObject.h"

#include "api/display/SimpleButtonObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptThread.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/StringBuffer.h"

namespace tolvane {

InteractiveObject::InteractiveObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate)
{
    m_accessibilityImplementation = nullptr;
    for (auto& reference : m_further)
        reference = nullptr;
    checkConstructible(kInteractiveObjectClassId);
}

InteractiveObject::~InteractiveObject()
{
    // The bound is a literal while the constructor walks the whole array, so a change in the size
    // of m_further has to be carried over here.
    for (int i = 5; i >= 0; --i)
        m_further[i] = nullptr;
    m_accessibilityImplementation = nullptr;
}

// A missing node counts as enabled, and true is also the default for the property.
// getNodeTrackAsMenu takes the opposite default: no node means false.
bool getNodeEnabled(const SObject* node)
{
    return node ? node->getBooleanProperty("enabled", true) : true;
}

bool getNodeTrackAsMenu(const SObject* node)
{
    return node && node->getTrackAsMenu();
}

bool InteractiveObject::getClassicBoolean(const char* name, bool defaultValue)
{
    SObject* node = this->node();
    return node ? node->getBooleanProperty(name, defaultValue) : defaultValue;
}

void InteractiveObject::setClassicBoolean(int which, bool flag)
{
    // Indexed by which, so the order must match the constants callers pass; kTabEnabled is the
    // upper bound of the check below.
    static constexpr const char* kNames[] = {"useHandCursor", "enabled", "trackAsMenu", "tabEnabled"};
    SObject* node = this->node();
    // The value lives on the classic script object of the node's timeline. Without a node or a
    // timeline the write is dropped silently, and later reads give their default.
    ScriptThread* timeline = node ? node->thread.value() : nullptr;
    if (!timeline || which < 0 || which > kTabEnabled)
        return;
    ::ScriptObject* classic = timeline->ensureScriptObject();
    if (!classic)
        return;
    // A classic object made without a context (its movie's classic object
    // had none to lend) takes the movie's, or failing that the context this
    // object was made in, so that reads of the value find it.
    if (!classic->securityContext()) {
        SecurityContext* context = PlayerAvmCore::movieSecurityContext(timeline->m_movie);
        classic->setSecurityContext(context ? context : creatorSecurityContext());
    }
    classic->setBooleanByCString(kNames[which], flag);
}

int32_t InteractiveObject::editCommandCode(String* command)
{
    static constexpr struct {
        const char* name;
        int32_t code;
    } kEditCommands[] = {
        {"cut", kEditCut}, {"copy", kEditCopy}, {"paste", kEditPaste}, {"clear", kEditClear}, {"selectAll", kEditSelectAll},
    };
    // Null and unknown names both give kNoEditCommand. The match is exact, so "selectall" is not a
    // command.
    if (!command)
        return kNoEditCommand;
    AvmCore* c = core();
    // Interning makes a name built at run time the same string as the
    // constant one, so that identity decides.
    String* name = c->internString(command);
    for (const auto& row : kEditCommands) {
        if (name == c->internConstantCString(row.name))
            return row.code;
    }
    return kNoEditCommand;
}

bool InteractiveObject::performEditCommand(int32_t code)
{
    if (code == kNoEditCommand)
        return false;
    // The command would go to the view of the active native window's stage.
    // The application opens no native windows on this platform (its
    // activeWindow is always null), so no view takes it.
    return false;
}

bool InteractiveObject::_doCommand(String* command)
{
    // The answer is false for any name, since performEditCommand returns false on both of its
    // paths.
    return performEditCommand(editCommandCode(command));
}

RichEdit* InteractiveObject::focusedEditor()
{
    // Goes from this object's node to its surface's display list and takes the editor of whichever
    // node has the focus there, which need not be this one. Any missing link in the chain gives
    // null.
    SObject* own = node();
    DisplayList* list = own ? own->getSurfaceDisplayList() : nullptr;
    SObject* focused = list ? list->focusNode.value() : nullptr;
    return focused ? focused->ext().editText.value() : nullptr;
}

bool InteractiveObject::focusedEditorAllows(int32_t command)
{
    RichEdit* editor = focusedEditor();
    const TextEditorQueries* queries = textEditorQueries();
    // Both the query table and its entries are optional, so each is tested before the call;
    // without them the answer is false.
    return editor && queries && queries->canEdit && queries->canEdit(editor, command);
}

bool InteractiveObject::_isRichTextEditor()
{
    // Looks at this object's own editor, focused or not, unlike focusedEditorAllows.
    SObject* own = node();
    RichEdit* editor = own ? own->ext().editText.value() : nullptr;
    const TextEditorQueries* queries = textEditorQueries();
    return editor && queries && queries->isRichText && queries->isRichText(editor);
}

String* InteractiveObject::_getTextLinkAtMouse(MouseEventObject* event)
{
    RichEdit* editor = focusedEditor();
    const TextEditorQueries* queries = textEditorQueries();
    if (!editor || !queries || !queries->linkAtPoint || !event)
        return nullptr;
    PlayerToplevel* toplevel = playerToplevel();
    auto* object = reinterpret_cast<ScriptObject*>(event);
    // The position is read from the event by property name and converted to a number, in stage
    // coordinates.
    const double x = core()->atomToNumber(toplevel->getPublicProperty(object, "stageX"));
    const double y = core()->atomToNumber(toplevel->getPublicProperty(object, "stageY"));
    const std::string link = queries->linkAtPoint(editor, x, y);
    // No link under the mouse is reported as null, not as an empty string.
    return link.empty() ? nullptr : core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(link.data()), static_cast<int32_t>(link.size()), false);
}

String* InteractiveObject::_getEditString(String* key)
{
    playerToplevel()->checkNullArgument(key ? key->toAtom() : kNullObjectAtom, "key");
    StringBuffer name(core());
    name.writeString(key);
    const EditStringSource source = editStringSource();
    // Without a string source the result is an empty string, not null.
    const std::string text = source ? source(corePlayer(), name.c_str()) : std::string();
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), false);
}

void InteractiveObject::dispatchChangeEvent(const char* type)
{
    dispatchBasicEvent(playerCore()->internConstantCString(type), true, false);
}

bool InteractiveObject::get_tabEnabled()
{
    // Movie clips and sprites have two sources. A value set on the classic object wins, even when
    // it is false; only while that is undefined does the kSpriteTabEnabled flag decide. Simple
    // buttons keep their own state, and other objects default to false.
    if (isInstanceOfClass(kMovieClipClassId) || isInstanceOfClass(kSpriteClassId)) {
        SObject* node = this->node();
        const ::ScriptAtom value = node ? node->getClassicProperty("tabEnabled") : ::ScriptAtom::undefined();
        if (value.isUndefined())
            return (flags() & kSpriteTabEnabled) != 0;
        return value.boolValue();
    }
    if (isInstanceOfClass(kSimpleButtonClassId))
        return static_cast<SimpleButtonObject*>(this)->getTabEnabled();
    return getClassicBoolean("tabEnabled", false);
}

void InteractiveObject::set_tabEnabled(bool enabled)
{
    // The old value has to be read before the write, which changes what the getter sees. The event
    // follows the write, so a listener reads the state after the change, and setting the same
    // value again sends none.
    const bool old = get_tabEnabled();
    setClassicBoolean(kTabEnabled, enabled);
    if (enabled != old)
        dispatchChangeEvent("tabEnabledChange");
}

int32_t InteractiveObject::get_tabIndex()
{
    SObject* node = this->node();
    return node ? node->ext().tabIndex : SObjectExtension::kNoTabIndex;
}

void InteractiveObject::set_tabIndex(int32_t index)
{
    // kNoTabIndex skips the range check, which lets script take the index away again. The check
    // comes before the node test, so it applies to objects without a node as well.
    if (index != SObjectExtension::kNoTabIndex)
        playerToplevel()->checkNonNegative(index, "tabIndex");
    SObject* node = this->node();
    // An unchanged index returns here, so it sends no event.
    if (!node || node->ext().tabIndex == index)
        return;
    node->setTabIndex(index);
    dispatchChangeEvent("tabIndexChange");
}

Atom InteractiveObject::get_focusRect()
{
    SObject* node = this->node();
    // The node keeps three states: negative is unset and read as null, 0 is false, any other value
    // true. Without a node it reads as unset.
    const int value = node ? node->getFocusRect() : -1;
    if (value < 0)
        return kNullObjectAtom;
    return value ? kTrueAtom : kFalseAtom;
}

void InteractiveObject::set_focusRect(Atom value)
{
    SObject* node = this->node();
    if (!node)
        return;
    // null and undefined (atom values up to 4) unset it; only the Boolean
    // true counts as true.
    if (value <= kUndefinedAtom)
        node->setFocusRect(-1);
    else
        node->setFocusRect(value == kTrueAtom ? 1 : 0);
}

void InteractiveObject::set_mouseEnabled(bool enabled)
{
    setMouseFlag(kMouseEnabled, enabled);
}

void InteractiveObject::set_needsSoftKeyboard(bool value)
{
    // A text field's own property of the same name governs it.
    if (isInstanceOfClass(kTextFieldClassId))
        return;
    // Changes this one bit and keeps the other flags. requestSoftKeyboard tests it first.
    setFlags(value ? flags() | kNeedsSoftKeyboard : flags() & ~kNeedsSoftKeyboard);
}

bool InteractiveObject::requestSoftKeyboard()
{
    // The result is false on every path; what the conditions decide is whether the focus moves.
    // That takes the needsSoftKeyboard flag, a node, a broadcast player and a player with a stage
    // view client.
    if (!(flags() & kNeedsSoftKeyboard))
        return false;
    SObject* node = this->node();
    CorePlayer* player = corePlayer();
    if (!node || !getBroadcastPlayer() || !player || !player->stageViewClient())
        return false;
    player->setFocus(node);
    // The view clients of this system offer no soft keyboard: the focus
    // moves, and the request answers false.
    return false;
}

RectangleObject* InteractiveObject::get_softKeyboardInputAreaOfInterest()
{
    // The base keeps the rectangle as a plain ScriptObject. The setter below takes a
    // RectangleObject, which is what makes this cast hold.
    return static_cast<RectangleObject*>(softKeyboardInputAreaOfInterest());
}

void InteractiveObject::set_softKeyboardInputAreaOfInterest(RectangleObject* value)
{
    setSoftKeyboardInputAreaOfInterest(reinterpret_cast<ScriptObject*>(value));
}

void InteractiveObject::_setContextMenuOwner()
{
    if (CorePlayer* player = corePlayer())
        player->setContextMenuOwner(this);
}

void InteractiveObject::_constructInteractiveObject()
{
    PlayerToplevel* toplevel = playerToplevel();
    // Compares the exact traits: an instance of InteractiveObject itself is refused, while one of
    // a subclass has other traits and passes.
    if (traits() == toplevel->resolveTraitsById(kInteractiveObjectClassId))
        throwCannotInstantiate(toplevel, traits());
}

Atom InteractiveObjectClass::construct(int32_t, Atom*)
{
    // Direct construction throws whatever the arguments, and the error names the class through the
    // traits of its instances.
    throwCannotInstantiate(toplevel(), ivtable()->traits);
}

ScriptObject* InteractiveObjectClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<InteractiveObject>(ivtable, prototype);
}

}  // namespace tolvane
