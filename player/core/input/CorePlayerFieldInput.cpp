// The player's side of a classic text field's input: the editing lines of
// its services (the editing state, "textInput", "change", the clipboard),
// the hooks of its pointer and links, the text-field questions of the focus
// paths answered by the node's field, and the pointer's way to a field.
#include "player/core/input/CoreFieldInput.h"

#include "api/events/EventDispatcherObject.h"
#include "host/ui/Clipboard.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/answers/DisplayAnswers.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditCommands.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Pointer phases of a field (RichEdit::handlePointer).
constexpr int kFieldPress = 0;
constexpr int kFieldDrag = 1;
constexpr int kFieldRelease = 2;
constexpr int kFieldIgnored = 3;

// Null for a field without a node, for a node without a script object and for one whose object is
// not an event dispatcher. The callers below read null as "this field has no events to send".
tolvane::EventDispatcherObject* fieldDispatcher(const RichEdit& field)
{
    return nodeEventDispatcher(field.node);
}

// Null for a null node, a node of another kind and an edit-text node without an engine, so callers
// test one pointer for the three cases.
RichEdit* engineOf(SObject* node)
{
    return node && node->kind == SCharacter::kEditText ? node->ext().editText.value() : nullptr;
}

// UTF-8 text as 8-bit Latin-1 for content of SWF 5 and earlier (characters
// past U+00FF become '?'); malformed bytes are taken as they are.
std::string latin1FromUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of trailing bytes: 0xC3 gives 1, 0xE2 gives 2, 0xF0 gives
        // 3. ASCII and stray continuation bytes give 0 and take the byte-for-byte path below.
        const size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        uint32_t value = c;
        // A sequence cut off by the end of the text counts as malformed. The test comes before the
        // loop so that text[i + k] stays inside the string.
        bool wellFormed = extra > 0 && i + extra < text.size();
        if (wellFormed) {
            // The shifted mask strips the length marker from the lead byte: 0x1F, 0x0F or 0x07 for
            // 1, 2 or 3 trailing bytes. For C3 A9 the value starts as 3 and becomes (3 << 6) |
            // 0x29 = 0xE9.
            value = c & (0x3F >> extra);
            for (size_t k = 1; k <= extra; ++k) {
                const auto d = static_cast<unsigned char>(text[i + k]);
                wellFormed = wellFormed && (d & 0xC0) == 0x80;
                value = (value << 6) | (d & 0x3F);
            }
        }
        // Only one byte is consumed here, so decoding resumes at the very next byte and a valid
        // character after a broken one is still found.
        if (!wellFormed) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A whole sequence becomes one output character: C3 A9 becomes the byte E9, while E2 82 AC
        // (U+20AC) becomes a single '?'.
        out.push_back(value <= 0xFF ? static_cast<char>(value) : '?');
        i += extra + 1;
    }
    return out;
}

}  // namespace

tolvane::EventDispatcherObject* nodeEventDispatcher(SObject* node)
{
    tolvane::ScriptObject* object = node ? node->getScriptObject() : nullptr;
    return object ? dynamic_cast<tolvane::EventDispatcherObject*>(object) : nullptr;
}

// ---- The player's record of its fields' input

void CorePlayerState::FieldInputStateDelete::operator()(FieldInputState* state) const
{
    // The delete stands where FieldInputState is a complete type, which it must be for its
    // destructor to run.
    delete state;
}

// The state is created at the first request and kept, so the accessors below can be called in any
// order and share one record of editing state, hooks, clipboard and pressed field.
CorePlayer::FieldInputState& CoreInputPart::fieldInput()
{
    if (!m_fieldInput) {
        m_fieldInput.reset(new FieldInputState(self()));
    }
    return *m_fieldInput;
}

TextEditingState& CoreInputPart::textEditingState()
{
    return fieldInput().editing;
}

void CoreInputPart::setClipboard(host::Clipboard* clipboard)
{
    fieldInput().clipboard = clipboard;
}

// The clipboard set on this player wins; without one, or after setClipboard(nullptr), the
// process-wide clipboard serves.
host::Clipboard& CoreInputPart::clipboard()
{
    host::Clipboard* own = fieldInput().clipboard;
    return own ? *own : host::processClipboard();
}

RichEditPlayerHooks* CoreInputPart::richEditHooks()
{
    return &fieldInput().hooks;
}

tolvane::ScriptObject* CoreInputPart::getImeClient()
{
    return fieldInput().imeClient.value();
}

void CoreInputPart::setImeClient(tolvane::ScriptObject* client)
{
    fieldInput().imeClient = client;
}

// The focus may rest on something other than a text field; engineOf turns that, and no focus at
// all, into null.
RichEdit* CoreInputPart::activeTextField(DisplayList* list)
{
    if (!list)
        return nullptr;
    return engineOf(DisplayListFocus(&self(), list).textFocus());
}

// ---- The editing lines of the field's services

TextEditingState* CoreFieldEditing::textEditingState(RichEdit&)
{
    return &m_editingPlayer.textEditingState();
}

void CoreFieldEditing::passwordKeySeen(RichEdit&, bool)
{
    // The display list's text-input client is the platform's native text
    // editor; this platform has none, so nobody is told.
}

// Passes on the dispatch's own result, unlike dispatchLinkEvent, which reports only that there was
// a target to send to. A null text goes out as an empty string.
bool CoreFieldEditing::dispatchTextInput(RichEdit& field, const char* text)
{
    tolvane::EventDispatcherObject* target = fieldDispatcher(field);
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_editingPlayer.m_avmCore);
    if (!target || !core)
        return false;
    return target->dispatchTextEventFromCString(core->internConstantCString("textInput"), true, true,
                                                text ? text : "");
}

// Goes through the hooks so that a change from the editing side and one from the player side take
// the same route, including the fallback for classic objects.
void CoreFieldEditing::dispatchChange(RichEdit& field)
{
    m_editingPlayer.fieldInput().hooks.dispatchChange(field);
}

// Without the table of script calls, a dispatcher or a place for the result, this returns false
// and leaves out untouched.
bool CoreFieldEditing::callCopyRichText(RichEdit& field, ZinthString* out)
{
    const FieldScriptCalls* calls = fieldScriptCalls();
    tolvane::EventDispatcherObject* object = fieldDispatcher(field);
    return calls && object && out && calls->copy(object, out);
}

bool CoreFieldEditing::callPasteRichText(RichEdit& field, const char* richText)
{
    const FieldScriptCalls* calls = fieldScriptCalls();
    tolvane::EventDispatcherObject* object = fieldDispatcher(field);
    return calls && object && calls->paste(object, richText ? richText : "");
}

// For rich data, text is the rich form only; the plain form is read from the field's current
// selection, so the selection must still stand when this is called.
void CoreFieldEditing::putOnClipboard(RichEdit& field, const char* text, bool rich)
{
    host::Clipboard& clipboard = m_editingPlayer.clipboard();
    if (!rich) {
        clipboard.setText(text ? text : "");
        return;
    }
    // Rich data travels with the selection's plain text, so that a field
    // that pastes plain text still finds it.
    const int low = std::min(field.selStart, field.selEnd);
    // The selection's ends may come in either order: selStart 9 and selEnd 4 give the range 4 to
    // 9.
    const int high = std::max(field.selStart, field.selEnd);
    char* plain = field.getTextRange(low, high, "\r");
    clipboard.setRichText(plain ? plain : "", text ? text : "");
    // The range comes back as an array this function has to free. It is freed only after
    // setRichText has been given it; deleting null does nothing.
    delete[] plain;
}

bool CoreFieldEditing::clipboardHoldsText(RichEdit&)
{
    return m_editingPlayer.clipboard().hasText();
}

// A clipboard without the asked form returns false and leaves out alone. One that holds an empty
// string still counts as a success and yields empty text.
bool CoreFieldEditing::takeFromClipboard(RichEdit&, int version, bool rich, ZinthString* out)
{
    host::Clipboard& clipboard = m_editingPlayer.clipboard();
    const std::optional<std::string> text = rich ? clipboard.richText() : clipboard.text();
    if (!text)
        return false;
    // Content of SWF 5 and earlier reads 8-bit text.
    const std::string bytes = version <= 5 && !rich ? latin1FromUtf8(*text) : *text;
    ZinthString taken(static_cast<int>(bytes.size()));
    for (char c : bytes)
        taken.appendChar(c);
    *out = taken;
    return true;
}

// ---- The hooks of the field's pointer, links and changes

int64_t CoreFieldHooks::elapsedMilliseconds()
{
    return getElapsedMilliseconds();
}

// The button counts as down while a press recorded by deliverFieldPointer is held, even if the
// player's own button state does not show it.
bool CoreFieldHooks::mouseButtonDown()
{
    return m_player.fieldInput().fieldButtonDown || m_player.anyMouseButtonDown();
}

bool CoreFieldHooks::dispatchLinkEvent(RichEdit& field, const char* text)
{
    tolvane::EventDispatcherObject* target = fieldDispatcher(field);
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_player.m_avmCore);
    if (!target || !core)
        return false;
    target->dispatchTextEventFromCString(core->internConstantCString("link"), true, false, text ? text : "");
    return true;
}

// An empty or null address starts no request, and a missing target falls back to the field's own
// frame, "_self". The request is handed to addURLRequest and not deleted here.
void CoreFieldHooks::navigateToLink(RichEdit& field, const char* url, const char* target)
{
    if (!url || !*url)
        return;
    auto* request = new coreplayer::URLRequest(&m_player);
    request->setUrl(url);
    request->setTarget(target && *target ? target : "_self");
    // The request carries the trust of the field's movie.
    ScriptThread* scope = field.node ? field.node->getVariableScope() : nullptr;
    ScriptObject* timeline = scope ? m_player.ensureTimelineScriptObject(scope) : nullptr;
    if (timeline && timeline->securityContext())
        request->securityContext = timeline->securityContext();
    m_player.addURLRequest(request);
}

void CoreFieldHooks::markChanged(RichEdit& field)
{
    if (field.node)
        field.node->setDirty(SObject::Changed);
}

// A field with an event dispatcher is told by the "change" event alone: the branch returns even
// when there is no core to send with, so onChanged is kept for fields without a dispatcher.
void CoreFieldHooks::dispatchChange(RichEdit& field)
{
    SObject* node = field.node;
    if (!node)
        return;
    if (tolvane::EventDispatcherObject* target = fieldDispatcher(field)) {
        tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_player.m_avmCore);
        if (core)
            target->dispatchBasicEvent(core->internConstantCString("change"), true, false);
        return;
    }
    // A field of a classic movie tells its classic object.
    if (ScriptObject* object = m_player.classicFocusObject(node)) {
        // The queued actions are run only when the method call reports success.
        if (m_player.callMethodByName(object, "onChanged", 0))
            m_player.doActions(1);
    }
}

bool CoreFieldHooks::dispatchScroll(RichEdit& field)
{
    const FieldScriptCalls* calls = fieldScriptCalls();
    tolvane::EventDispatcherObject* object = fieldDispatcher(field);
    return calls && object && calls->scroll(object);
}

bool CoreFieldHooks::onDisplayList(const RichEdit& field)
{
    return field.node && field.node->getSurfaceDisplayList() != nullptr;
}

bool CoreFieldHooks::hasScriptObject(const RichEdit& field)
{
    return fieldDispatcher(field) != nullptr;
}

// The display list marked a field's node dirty: the field announces a
// changed scroll state; the result byte, when asked for, tells whether the
// scroll event went out.
void CoreDisplayAnswers::richEditChanged(RichEdit* engine, uint32_t bits, uint8_t* outByte, bool skip)
{
    // Cleared before the early return, so a caller that asked for the result reads 0 for a null
    // engine or a skipped notification.
    if (outByte)
        *outByte = 0;
    if (!engine || skip)
        return;
    bool dispatched = false;
    engine->notifyScroll(bits, outByte ? &dispatched : nullptr);
    if (outByte)
        *outByte = dispatched ? 1 : 0;
}

// The rectangle starts as zeros because nodeGlobalBounds is not asked for a field without a node.
SRECT CoreFieldHooks::nodeBounds(const RichEdit& field)
{
    SRECT bounds{0, 0, 0, 0};
    if (field.node)
        m_player.nodeGlobalBounds(field.node, &bounds);
    return bounds;
}

// ---- The text-field questions of the focus and pointer paths

uint32_t CoreInputPart::editTextFlags(SObject* node)
{
    RichEdit* engine = engineOf(node);
    return engine ? engine->flags : 0;
}

bool CoreInputPart::editTextSelectable(SObject* node)
{
    RichEdit* engine = engineOf(node);
    return engine && engine->isSelectable();
}

// False also for a node that has no field, so false alone does not mean that the text can be
// edited.
bool CoreInputPart::editTextReadOnly(SObject* node)
{
    RichEdit* engine = engineOf(node);
    return engine && engine->isReadOnly();
}

void CoreInputPart::editTextSelectAll(SObject* node)
{
    if (RichEdit* engine = engineOf(node))
        engine->setSelection(0, engine->textLength, true, false, true, false);
}

void CoreInputPart::editTextRestoreSelection(SObject* node)
{
    if (RichEdit* engine = engineOf(node))
        engine->restoreSelection();
}

// Turning the display on only redraws the node. Turning it off first stores the selection that
// editTextRestoreSelection brings back later.
void CoreInputPart::editTextSelectionDisplay(SObject* node, bool on)
{
    RichEdit* engine = engineOf(node);
    if (!engine)
        return;
    // A field that loses the caret keeps its selection for a later entry.
    if (!on)
        engine->rememberSelection();
    node->setDirty(SObject::Changed);
}

// A node without a field counts as empty, whereas the yes-or-no questions above answer false for
// it.
bool CoreInputPart::editTextIsEmpty(SObject* node)
{
    RichEdit* engine = engineOf(node);
    return !engine || engine->textLength == 0;
}

bool CoreInputPart::editTextWasStatic(RichEdit* engine)
{
    return engine && (engine->flags & kEditWasStatic) != 0;
}

bool CoreInputPart::editTextHasStyleSheet(RichEdit* engine)
{
    return engine && engine->hasStyleSheet();
}

// The point in the field's text coordinates: the node's twips, taken on
// to device pixels when the field lays its text out there (device fonts).
static SPOINT fieldTextPoint(RichEdit& field, SPOINT local)
{
    if (field.usesEmbeddedFonts())
        return local;
    // The field's matrix carries the node's twips into the space of its device-font layout;
    // without this step a hit test would compare twips with pixels.
    SPOINT device;
    matrixTransformPoint(&field.matrix, &local, &device);
    return device;
}

uint32_t CoreDisplayAnswers::richEditFlags(RichEdit* engine)
{
    return engine ? engine->flags : 0;
}

// The point must already be in the node's own coordinates, unlike the one editTextHover takes,
// which is still on the stage.
bool CoreDisplayAnswers::richEditLinkAtPoint(RichEdit* engine, const SPOINT& local)
{
    if (!engine)
        return false;
    const SPOINT at = fieldTextPoint(*engine, local);
    return engine->isLinkAtPoint(at.x, at.y);
}

void CoreInputPart::editTextHover(RichEdit* engine, const SPOINT& local)
{
    if (!engine)
        return;
    SPOINT inNode = local;
    // The last argument includes the device matrix in the mapping, since the hover point arrives
    // in device pixels. An engine without a node takes the point as it is.
    if (engine->node)
        globalToLocalPoint(engine->node, &inNode, true);
    const SPOINT at = fieldTextPoint(*engine, inNode);
    engine->updateLinkHighlight(at.x, at.y);
}

bool fieldEditorIsRichText(RichEdit* editor)
{
    return editor && (editor->flags & kEditHtml) != 0;
}

bool fieldEditorCanEdit(RichEdit* editor, int32_t command)
{
    if (!editor)
        return false;
    switch (command) {
    case kKeyCut: return editor->canCut();
    case kKeyCopy: return editor->canCopy();
    case kKeyDelete: return editor->canClear();
    case kKeySelectAll: return editor->isSelectable();
    // Paste is offered only for an editable field that is not HTML, and only while the clipboard
    // holds text. The services are tested before they are asked, because a field may have none.
    case kKeyPaste:
        return editor->isEditable() && !fieldEditorIsRichText(editor) && editor->services &&
               editor->services->clipboardHoldsText(*editor);
    default: return false;
    }
}

std::string fieldEditorLinkAtPoint(RichEdit* editor, double stageX, double stageY)
{
    if (!editor || !editor->node)
        return {};
    auto* hooks = dynamic_cast<CoreFieldHooks*>(editor->playerHooks);
    if (!hooks)
        return {};
    // Stage pixels become twips, 20 to the pixel: 12.5 becomes 250. The mapping below therefore
    // leaves the device matrix out, where the pointer paths include it.
    SPOINT local{saturatingRoundToInt32(stageX * 20), saturatingRoundToInt32(stageY * 20)};
    hooks->player().globalToLocalPoint(editor->node, &local, false);
    const SPOINT at = fieldTextPoint(*editor, local);
    const char* target = nullptr;
    const char* link = editor->getLinkAtPoint(at.x, at.y, &target, true);
    // The link is copied into a string of the caller's own; no link under the point gives an empty
    // string, as do the early returns.
    return link ? std::string(link) : std::string();
}

// ---- The pointer's way to a field

bool CoreInputPart::editTextPointer(SObject* node, SPOINT point, bool pressed, int32_t clickCount)
{
    RichEdit* engine = engineOf(node);
    if (!engine)
        return false;
    FieldInputState& input = fieldInput();
    const bool down = input.fieldButtonDown;
    // The phase comes from the new button state and the one recorded before it: up to down is a
    // press, down to down a drag, down to up a release, and up to up is ignored. The caller must
    // therefore change fieldButtonDown only around this call, not ahead of it.
    const int phase = pressed ? (down ? kFieldDrag : kFieldPress) : (down ? kFieldRelease : kFieldIgnored);
    SPOINT local = point;
    globalToLocalPoint(node, &local, true);
    const SPOINT at = fieldTextPoint(*engine, local);
    const bool taken = engine->handlePointer(at.x, at.y, phase, clickCount);
    // An ignored phase still reaches the engine but does not make the node redraw.
    if (phase != kFieldIgnored)
        node->setDirty(SObject::Changed);
    return taken;
}

bool CoreInputPart::deliverFieldPointer(DisplayList* list, int kind, int32_t x, int32_t y, int32_t clickCount)
{
    if (!list || m_paused)
        return false;
    FieldInputState& input = fieldInput();
    const SPOINT point{x, y};
    // The pressed field is held by a weak reference, so a press does not keep its node alive. Once
    // the node is collected this is null, and moves and releases are no longer delivered.
    SObject* pressed = input.pressedField ? static_cast<SObject*>(const_cast<void*>(input.pressedField->get())) : nullptr;
    if (kind == kMouseDown) {
        SObject* hit = list->hitTest(point, 0);
        RichEdit* engine = engineOf(hit);
        if (!engine || editTextWasStatic(engine))
            return false;
        // A field that can take the caret takes the focus first (a field
        // that has it keeps its state).
        if ((engine->isSelectable() || engine->isEditable()) && DisplayListFocus(&self(), list).textFocus() != hit)
            DisplayListFocus(&self(), list).setFocus(hit, DisplayListFocus::kReasonPointer, true, 0);
        // Moves and the release go to the field recorded here and not to whatever lies under the
        // pointer, so a selection can be dragged beyond the field's edge.
        input.pressedField = m_gc->weakRefFor(hit);
        // Cleared so that editTextPointer reads this call as a press; were it still set from
        // before, the press would be taken for a drag. It is set right after, which turns the
        // following moves into drags.
        input.fieldButtonDown = false;
        // A press counts as at least one click: a count of 0 is passed on as 1.
        const bool taken = editTextPointer(hit, point, true, clickCount < 1 ? 1 : clickCount);
        input.fieldButtonDown = true;
        return taken;
    }
    if (!pressed)
        return false;
    if (kind == kMouseMove)
        return editTextPointer(pressed, point, true, 0);
    if (kind == kMouseUp) {
        // The release is delivered while fieldButtonDown is still set; cleared first, it would
        // make the phase "ignored" and the field would not see its release.
        const bool taken = editTextPointer(pressed, point, false, clickCount);
        input.fieldButtonDown = false;
        input.pressedField = nullptr;
        return taken;
    }
    return false;
}
