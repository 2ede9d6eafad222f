#include "player/core/classic/ClassicSelectionNative.h"

#include "player/classic/model/EditTextTable.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicArguments.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "text/classic/RichEdit.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

enum SelectionMethod : uintptr_t {
    kGetBeginIndex = 0,
    kGetEndIndex = 1,
    kGetCaretIndex = 2,
    kGetFocus = 3,
    kSetFocus = 4,
    kSetSelection = 5,
};

bool isSpriteKind(const SObject* node)
{
    return node->kind == SCharacter::kSprite || node->kind == SCharacter::kLoadedMovie;
}

// A clip that can hold the focused node: a sprite, or a movie's own root
// (a level's root is of the player-root type, told from the stage's root
// by having a parent).
bool holdsFocus(const SObject* node)
{
    return isSpriteKind(node) || (node->kind == ClassicPlayer::kCharacterPlayerRoot && node->parent.value());
}

int movieVersion(const ScriptThread* timeline)
{
    ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
    return movie ? movie->getVersion() : 0;
}

// The display list that shows the calling timeline.
DisplayList* callerList(const NativeCallInfo* call)
{
    return call->thread ? DisplayList::fromView(call->thread->m_view) : nullptr;
}

// The focused text field of the player's window, when it has an editor.
RichEdit* focusedEditor(CorePlayer* player)
{
    return player->getViewFocusObject();
}

void storePath(CorePlayer* player, NativeCallInfo* call, const ZinthString& path, int version)
{
    call->result.setZinthString(player, path, version);
}

// The dot-form path of a timeline, then "." and a name when one is given.
ZinthString dotPath(CorePlayer* player, ScriptThread* timeline, const char* name)
{
    ZinthString path;
    player->buildTargetPath(path, timeline, '.', false);
    if (name) {
        path.appendChar('.');
        path.append(name);
    }
    return path;
}

void getFocus(CorePlayer* player, NativeCallInfo* call)
{
    call->result.setNull();
    DisplayList* list = callerList(call);
    if (!list)
        return;
    DisplayListFocus focus(player, list);
    if (SObject* field = focus.textFocus()) {
        // A field of later content with an instance name is a timeline of
        // its own.
        ScriptThread* own = field->thread.value();
        if (own && own->rootNode() == field && field->name.atom().kind() == ScriptAtom::kName &&
            movieVersion(own) >= 6) {
            storePath(player, call, dotPath(player, own, nullptr), movieVersion(own));
            return;
        }
        // Otherwise the field is named by its variable.
        RichEdit* editor = field->ext().editText.value();
        ScriptThread* scope = field->getVariableScope();
        if (!editor || !scope)
            return;
        const char* variable = editor->recordVariableName ? editor->recordVariableName : "";
        const char* name = nullptr;
        if (ScriptThread* holder = player->targetPathForVariable(variable, scope, &name))
            storePath(player, call, dotPath(player, holder, name), movieVersion(holder));
        return;
    }
    SObject* focused = list->focusNode.value();
    if (!focused || rectIsEmpty(&list->focusRect))
        return;
    // The clip that holds the focused button or clip (not the focused node
    // itself).
    for (SObject* node = focused->parent.value(); node && node->character; node = node->parent.value()) {
        if (holdsFocus(node)) {
            if (ScriptThread* timeline = node->thread.value())
                storePath(player, call, dotPath(player, timeline, nullptr), node->getVersion());
            return;
        }
    }
}

// Whether a node may take the focus that script gives it by target.
SObject* focusTargetOf(SObject* node, int version)
{
    if (version <= 5)
        return node->kind == SCharacter::kEditText ? node : findFirstButton(node);
    if (isSpriteKind(node))
        return node->actsAsButton() || node->getBooleanProperty("focusEnabled", false) ? node : nullptr;
    if (node->kind == SCharacter::kEditText || node->kind == SCharacter::kButton)
        return node;
    return nullptr;
}

// The node the target text names: a timeline's node, or a text field bound
// to the variable the text names; null when nothing may take the focus.
SObject* resolveFocusTarget(CorePlayer* player, ScriptThread* caller, const char* target)
{
    if (ScriptThread* timeline = player->resolveTargetPath(caller, target, nullptr)) {
        SObject* node = timeline->rootNode();
        return node ? focusTargetOf(node, movieVersion(timeline)) : nullptr;
    }
    char* reference = player->variablePathOf(caller, target);
    if (!reference)
        return nullptr;
    EditTextTable& table = player->editTextTable();
    table.setCaseSensitive(player->rootMovieMatchesNamesExactly());
    RichEdit* field = table.firstRecord(reference);
    Krgc::systemFree(reference);
    return field ? field->node : nullptr;
}

bool setFocus(CorePlayer* player, NativeCallInfo* call, DisplayList* list)
{
    if (call->argc != 1)
        return false;
    const ScriptAtom argument = call->argv[0];
    if (argument.isUndefined() || argument.isNull()) {
        player->scriptSetFocus(list, nullptr);
        return true;
    }
    char* target = player->atomToNewCString(argument);
    if (!target)
        return false;
    SObject* node = resolveFocusTarget(player, call->thread, target);
    Krgc::systemFree(target);
    if (!node)
        return false;
    return player->scriptSetFocus(list, node);
}

}  // namespace

SObject* findFirstButton(SObject* node)
{
    std::vector<SObject*> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        SObject* current = pending.back();
        pending.pop_back();
        if (current->kind == SCharacter::kButton)
            return current;
        // Children pushed last first, so that the first child comes out next.
        const size_t mark = pending.size();
        for (SObject* child = current->firstChild.value(); child; child = child->nextSibling.value())
            pending.push_back(child);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
    return nullptr;
}

void selectionNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (!player)
        return;
    switch (call->methodIndex) {
    case kGetBeginIndex:
    case kGetEndIndex:
    case kGetCaretIndex: {
        RichEdit* editor = focusedEditor(player);
        int32_t value = -1;
        if (editor) {
            const int32_t start = editor->selStart;
            const int32_t end = editor->selEnd;
            value = call->methodIndex == kGetBeginIndex ? std::min(start, end)
                    : call->methodIndex == kGetEndIndex ? std::max(start, end)
                                                        : end;
        }
        call->result.setInt(value, player);
        break;
    }
    case kGetFocus:
        getFocus(player, call);
        break;
    case kSetFocus: {
        DisplayList* list = callerList(call);
        if (!list)
            return;
        const bool moved = setFocus(player, call, list);
        if (moved)
            player->noteScriptFocusChange();
        call->result.setBool(moved);
        break;
    }
    case kSetSelection:
        if (RichEdit* editor = focusedEditor(player); editor && call->argc == 2)
            editor->setSelection(classicIntegerArgument(player, call->argv[0]),
                                 classicIntegerArgument(player, call->argv[1]), false, false, true, false);
        break;
    default:
        break;
    }
}
