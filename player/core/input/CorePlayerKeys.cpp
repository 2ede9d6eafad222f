// The view's key path on the core player: a key down raises "keyDown" on
// the focused object (or the stage) and a key up "keyUp"; the key's built-in
// handling comes after the key down: the clipboard events of a focused
// object that is no text field, focus moves by Tab, the arrows, Enter and
// Space, and typing into the field that has the caret, with its bound
// variable and its "change" event. Edit commands arrive as forced special
// keys.
//
// The classic side of the path: the key clip events go to every timeline,
// and a key-press clip action of a clip that acts as a button takes the
// key before the built-in handling. The classic Key listeners are not
// called yet.
#include "api/events/EventDispatcherObject.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/input/CoreFieldInput.h"
#include "player/core/CorePlayer.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/swf/ClipActions.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "text/classic/RichEdit.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The character code a key event carries.
int32_t keyCharCode(const ZinthKey& key)
{
    if (!key.isSpecial)
        return key.keyValue;
    switch (key.keyValue) {
    case kKeyDelete: return 127;
    case kKeyBackspace:
    case kKeyEnter:
    case kKeySpace: return key.keyValue;
    case kKeyTab: return 9;
    case kKeyEscape: return 27;
    default: return 0;
    }
}

// The special keys of the clipboard, with the events a focused object that
// is no text field gets for them.
const char* clipboardEventOf(const ZinthKey& key)
{
    if (!key.isSpecial)
        return nullptr;
    switch (key.keyValue) {
    case kKeyClear: return "clear";
    case kKeyCut: return "cut";
    case kKeyCopy: return "copy";
    case kKeyPaste: return "paste";
    case kKeySelectAll: return "selectAll";
    default: return nullptr;
    }
}

// Key codes of the special keys (-1: not in the table).
int32_t specialKeyCode(int32_t number)
{
    static constexpr struct {
        int32_t number;
        int32_t code;
    } kSpecialCodes[] = {
        {1, 37},  {2, 39},  {3, 36},  {4, 35},  {5, 45},   {6, 46},   {7, 12},    {8, 8},     {13, 13},  {14, 38},
        {15, 40}, {16, 33}, {17, 34}, {18, 9},  {19, 27},  {22, 19},  {23, 20},   {24, 144},  {25, 145}, {32, 32},
        {56, 91}, {57, 92}, {58, 93}, {101, 16}, {102, 17}, {103, 15}, {104, 18},
    };
    if (number >= 41 && number <= 55)
        return number + 71;
    if ((number >= 59 && number <= 66) || (number >= 68 && number <= 90))
        return 0x1000000 + (number - 59);
    for (const auto& row : kSpecialCodes) {
        if (row.number == number)
            return row.code;
    }
    return -1;
}

// Key codes of the punctuation characters 33 to 126 that are no letter or
// digit (0: a letter or digit, handled before).
int32_t punctuationKeyCode(int32_t c)
{
    static constexpr struct {
        char c;
        int32_t code;
    } kPunctuation[] = {
        {'!', 49},  {'"', 222}, {'#', 51},  {'$', 52},  {'%', 53},  {'&', 55},  {'\'', 222}, {'(', 57},
        {')', 48},  {'*', 56},  {'+', 187}, {',', 188}, {'-', 189}, {'.', 190}, {'/', 191},  {':', 186},
        {';', 186}, {'<', 188}, {'=', 187}, {'>', 190}, {'?', 191}, {'@', 50},  {'[', 219},  {'\\', 220},
        {']', 221}, {'^', 54},  {'_', 189}, {'`', 192}, {'{', 219}, {'|', 220}, {'}', 221},  {'~', 192},
    };
    for (const auto& row : kPunctuation) {
        if (row.c == c)
            return row.code;
    }
    return c;
}

// UTF-8 of one code point into out (at least 5 bytes, zero-terminated).
void keyUtf8(uint32_t code, char* out)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        out[1] = 0;
    } else if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        out[2] = 0;
    } else if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        out[3] = 0;
    } else {
        code = code > 0x10FFFF ? 0xFFFD : code;
        out[0] = static_cast<char>(0xF0 | (code >> 18));
        out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (code & 0x3F));
        out[4] = 0;
    }
}

}  // namespace

int32_t CoreInputPart::computeKeyCode(ZinthKey& key)
{
    if (key.scanValue != -1)
        return key.scanValue;
    const int32_t value = key.keyValue;
    int32_t code = 0;
    if (key.isSpecial) {
        code = specialKeyCode(value);
        if (code == -1)
            return -1;
    } else if (key.isKeyPad) {
        if (value >= '0' && value <= '9')
            code = value + 48;
        else if (value >= 42 && value <= 47)
            code = value + 64;
    } else if (value >= 'a' && value <= 'z') {
        code = value - 'a' + 'A';
    } else if ((value >= 'A' && value <= 'Z') || (value >= '0' && value <= '9')) {
        code = value;
    } else if (value >= 33 && value <= 126) {
        code = punctuationKeyCode(value);
    } else {
        code = value;
    }
    key.scanValue = code;
    return code;
}

ZinthKey& CoreInputPart::currentKeyEvent()
{
    return fieldInput().lastKey;
}

bool CoreInputPart::handleKeyDown(const ZinthKey& key, bool* prevented)
{
    FieldInputState& input = fieldInput();
    if (prevented)
        *prevented = true;
    input.keyDownPrevented = false;
    ++input.keysDown;
    DisplayList* list = mainDisplayList();
    if (isQuitting() || !list)
        return false;
    input.lastKey = key;
    // The key carries the trust of the field's movie that receives it.
    if (RichEdit* field = activeTextField(list); field && field->node) {
        ScriptThread* scope = field->node->getVariableScope();
        ScriptObject* timeline = scope ? ensureTimelineScriptObject(scope) : nullptr;
        if (timeline && timeline->securityContext())
            input.lastKey.m_securityContext = timeline->securityContext();
    }
    input.lastKey.isDown = true;
    input.keyLocation = key.keyLocation;
    SObject* focused = list->focusNode.value();
    SObject* target = focused ? focused : list->getRootNode();
    bool handled = false;
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (tolvane::EventDispatcherObject* dispatcher = nodeEventDispatcher(target); dispatcher && core) {
        ZinthKey coded = key;
        bool dispatched = false;
        input.keyFlags |= kKeyDownFlag;
        input.keyDownPrevented =
            dispatcher->dispatchKeyboardEvent(core->internConstantCString("keyDown"), true, true, keyCharCode(key),
                                              computeKeyCode(coded), key.keyLocation, &dispatched);
        handled = dispatched;
        input.keyFlags &= static_cast<uint8_t>(~kKeyDownFlag);
    }
    // The classic key clip event, delivered with the key-down bit set too.
    input.keyFlags |= kKeyDownFlag;
    if (self().broadcastClipEvent(clipevent::kKeyDown, true) != 0)
        handled = true;
    input.keyFlags &= static_cast<uint8_t>(~kKeyDownFlag);
    if (prevented)
        *prevented = input.keyDownPrevented;
    return handled;
}

bool CoreInputPart::handleKeyUp(const ZinthKey& key)
{
    FieldInputState& input = fieldInput();
    // From SWF 8 on a release without a press is ignored.
    if (currentVersion() >= 8 && input.keysDown == 0)
        return false;
    if (input.keysDown > 0)
        --input.keysDown;
    DisplayList* list = mainDisplayList();
    if (isQuitting() || !list)
        return false;
    input.lastKey = key;
    input.lastKey.isDown = false;
    input.lastKey.keyLocation = input.keyLocation;
    SObject* focused = list->focusNode.value();
    SObject* target = focused ? focused : list->getRootNode();
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    tolvane::EventDispatcherObject* dispatcher = nodeEventDispatcher(target);
    bool dispatched = false;
    if (dispatcher && core) {
        ZinthKey coded = key;
        dispatcher->dispatchKeyboardEvent(core->internConstantCString("keyUp"), true, false, keyCharCode(key),
                                          computeKeyCode(coded), input.keyLocation, &dispatched);
    }
    const bool clipHandled = self().broadcastClipEvent(clipevent::kKeyUp, true) != 0;
    return dispatched || clipHandled;
}

bool CoreInputPart::handleFocusKey(const ZinthKey& key, int* handled)
{
    if (handled)
        *handled = 0;
    DisplayList* list = mainDisplayList();
    if (!list)
        return false;
    // Script moved the focus while the key went down: the key is spent.
    FieldInputState& input = fieldInput();
    if (input.keyFlags & kScriptFocusFlag) {
        input.keyFlags = 0;
        return true;
    }
    DisplayListFocus focus(&self(), list);
    if (key.isSpecial && key.keyValue == kKeyTab) {
        focus.tabFocus(key.isShifted);
        return list->focusNode.value() != nullptr;
    }
    if (!list->focusNode.value() || focus.textFocus() || !focus.record()->showsRect)
        return false;
    if (key.isSpecial && (key.keyValue == 81 || key.keyValue == 77))
        return false;
    if (!key.isSpecial)
        return true;
    switch (key.keyValue) {
    case kKeyLeft: return focus.arrowFocus(3);
    case kKeyRight: return focus.arrowFocus(2);
    case kKeyUp: return focus.arrowFocus(0);
    case kKeyDown: return focus.arrowFocus(1);
    case kKeyEnter:
    case kKeySpace:
        focus.clickFocus();
        return true;
    default: return false;
    }
}

bool CoreInputPart::keyPressClipAction(DisplayList* list, int32_t keyValue)
{
    // The clips that act as buttons, in tree order, at most kKeyPressButtons.
    std::vector<SObject*> buttons;
    std::vector<SObject*> pending;
    if (SObject* root = list->getRootNode())
        pending.push_back(root);
    while (!pending.empty() && buttons.size() < kKeyPressButtons) {
        SObject* node = pending.back();
        pending.pop_back();
        if (node->actsAsButton())
            buttons.push_back(node);
        const size_t mark = pending.size();
        for (SObject* child = node->firstChild.value(); child; child = child->nextSibling.value())
            pending.push_back(child);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
    // The nodes stay reachable while their actions run.
    CorePlayer::ScopedList held(playerGC());
    for (SObject* node : buttons)
        held.items().push(playerGC(), node);
    for (SObject* node : buttons) {
        ScriptThread* timeline = node->thread.value();
        if (timeline && timeline->dispatchClipEvent(clipevent::kKeyPress, keyValue, false, false, nullptr) != 0) {
            doActions(1);
            self().updateViewScreen(list);
            return true;
        }
    }
    return false;
}

bool CoreInputPart::handleKey(const ZinthKey& key, bool force, int* handled)
{
    FieldInputState& input = fieldInput();
    if (input.keyDownPrevented) {
        input.keyDownPrevented = false;
        if (!force)
            return false;
    }
    // The platform's exit key (Escape) leaves full screen.
    DisplayList* list = mainDisplayList();
    coreplayer::View* view = list ? list->asView() : nullptr;
    if (self().isFullScreenExitKey(key) && self().isFullScreen(view)) {
        self().setFullScreen(view, false, false);
        return true;
    }
    if (handled)
        *handled = 0;
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (isQuitting() || m_paused || !list)
        return false;
    if (keyPressClipAction(list, key.keyValue))
        return true;
    const int version = currentVersion();
    SObject* focused = list->focusNode.value();
    RichEdit* field = activeTextField(list);
    // Clipboard keys of an interactive object that is no text field.
    bool clipboardKey = false;
    if (const char* event = clipboardEventOf(key); event && version >= 10 && focused && focused->kind != SCharacter::kEditText) {
        if (tolvane::EventDispatcherObject* dispatcher = nodeEventDispatcher(focused); dispatcher && core) {
            if (dispatcher->dispatchBasicEvent(core->internConstantCString(event), true, true))
                return true;
        }
        clipboardKey = true;
    }
    if (handleFocusKey(key, handled))
        return true;
    // An input method that is composing takes the key.
    if (self().isIMECompositionPending(view))
        return true;
    if (field) {
        char* before = field->getTextRange(0, field->textLength, "\r");
        bool result = false;
        if (!clipboardKey)
            result = field->handleKey(&key);
        char* after = field->getTextRange(0, field->textLength, "\r");
        const bool changed = (before ? std::strcmp(before, after ? after : "") : (after && *after ? 1 : 0)) != 0;
        delete[] before;
        delete[] after;
        if (changed && field->variableName && field->variableName[0]) {
            field->storeToVariable();
            // The timeline's "<name>_changed" method hears of it.
            ScriptThread* scope = field->node ? field->node->getVariableScope() : nullptr;
            ScriptObject* timeline = scope ? ensureTimelineScriptObject(scope) : nullptr;
            if (timeline && field->recordVariableName) {
                const std::string method = std::string(field->recordVariableName) + "_changed";
                if (callMethodByName(timeline, method.c_str(), 0))
                    doActions(1);
            }
        }
        if (changed || (version >= 9 && key.isSpecial && key.keyValue == kKeyEnter))
            fieldInput().hooks.dispatchChange(*field);
        if (field->node) {
            field->node->setDirty(SObject::Changed);
            refreshFocusRectFor(field->node);
        }
        return result;
    }
    // Without a field, a typed character reaches the focused object as text
    // input (SWF 10 and later).
    const bool typed = (!key.isSpecial && !key.isCmd) ||
                       (key.isSpecial && (key.keyValue == kKeyEnter || key.keyValue == kKeySpace));
    if (focused && version >= 10 && !clipboardKey && typed && core) {
        if (tolvane::EventDispatcherObject* dispatcher = nodeEventDispatcher(focused)) {
            const int32_t code = key.isSpecial && key.keyValue == kKeyTab ? 9 : key.keyValue;
            char text[8] = {};
            keyUtf8(static_cast<uint32_t>(code), text);
            dispatcher->dispatchTextEventFromCString(core->internConstantCString("textInput"), true, true, text);
        }
    }
    return false;
}

bool CoreInputPart::sendEditCommand(DisplayList* list, int32_t command)
{
    if (!list || list != mainDisplayList())
        return false;
    switch (command) {
    case kKeyDelete:
    case kKeyCut:
    case kKeyCopy:
    case kKeyPaste:
    case kKeySelectAll: break;
    default: return false;
    }
    const ZinthKey key(command, true, false, false, false, false, false, false, true, 0);
    int handled = 0;
    return handleKey(key, true, &handled);
}

uint8_t CoreInputPart::keyFlags()
{
    return fieldInput().keyFlags;
}

void CoreInputPart::assignFocus(DisplayList* list, SObject* node)
{
    if (!list)
        return;
    scriptSetFocus(list, node);
    noteScriptFocusChange();
}

bool CoreInputPart::scriptSetFocus(DisplayList* list, SObject* node)
{
    if (!list)
        return false;
    DisplayListFocus(&self(), list).setFocus(node, DisplayListFocus::kReasonRestore, true, 0);
    return focusChangeAccepted();
}

void CoreInputPart::noteScriptFocusChange()
{
    FieldInputState& input = fieldInput();
    if (input.keyFlags & kKeyDownFlag)
        input.keyFlags |= kScriptFocusFlag;
}
