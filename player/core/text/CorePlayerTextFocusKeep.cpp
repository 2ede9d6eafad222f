// The focused text field across a timeline rewind. A rewind replays the
// timeline's frames into an emptied container, so a field that the replay
// places anew is a new field with a new node: before the replay the display
// list saves the focused field's place, variable name, selection and scroll;
// the field placed again at that depth with that variable name (names
// compared without regard to case) takes them back with the focus.
//
// The saved state is taken back once and then emptied: a field asks for it
// before every measurement, and a state restored again and again would undo
// every later change of the selection until the next rewind.
#include "player/core/input/CoreFieldInput.h"
#include "player/core/CorePlayer.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "text/classic/RichEdit.h"

#include <cstring>
#include <strings.h>

namespace {

// Indexes of the saved values.
enum SavedTextValue { kSavedSelStart, kSavedSelEnd, kSavedScrollH, kSavedScrollV };

}  // namespace

void CoreSwfAnswers::beginRebuild(coreplayer::View* view, SObject* rootNode)
{
    // A rebuild nested in another's replay leaves the outer one's state.
    if (view && rootNode && DisplayList::fromView(view)->rebuildIdle())
        saveFocusedTextField(DisplayList::fromView(view));
    DisplayListServices::beginRebuild(view, rootNode);
}

void CoreSwfAnswers::endRebuild(coreplayer::View* view, SObject* rootNode)
{
    DisplayListServices::endRebuild(view, rootNode);
    // The state served the replay only: a field placed later at that depth
    // never takes it.
    if (view && DisplayList::fromView(view)->rebuildIdle())
        DisplayList::fromView(view)->saveTextFocus(nullptr);
}

void CoreTextPart::saveFocusedTextField(DisplayList* list)
{
    if (!list)
        return;
    // The field with the caret; none empties the saved state.
    SObject* node = DisplayListFocus(&self(), list).textFocus();
    RichEdit* field = node ? node->ext().editText.value() : nullptr;
    list->saveTextFocus(field ? node : nullptr);
    if (!field)
        return;
    DisplayList::SavedTextFocus& saved = list->savedTextFocus;
    const char* name = field->variableName ? field->variableName : "";
    const size_t length = std::strlen(name);
    saved.variableName = new char[length + 1];
    std::memcpy(saved.variableName, name, length + 1);
    saved.values[kSavedSelStart] = field->selStart;
    saved.values[kSavedSelEnd] = field->selEnd;
    saved.values[kSavedScrollH] = field->scrollH;
    saved.values[kSavedScrollV] = field->scrollV;
    saved.flag = field->mouseSelecting ? 1 : 0;
}

void CoreFieldEditing::restoreSavedFocus(RichEdit& field)
{
    SObject* node = field.node;
    DisplayList* list = node ? node->getSurfaceDisplayList() : nullptr;
    if (!list || !list->savedTextFocus.variableName)
        return;
    const DisplayList::SavedTextFocus& saved = list->savedTextFocus;
    if (node->depth != saved.depth || strcasecmp(field.variableName ? field.variableName : "", saved.variableName) != 0)
        return;
    field.selStart = saved.values[kSavedSelStart];
    field.selEnd = saved.values[kSavedSelEnd];
    field.mouseSelecting = saved.flag != 0;
    field.setScrollH(saved.values[kSavedScrollH]);
    field.setScrollV(saved.values[kSavedScrollV]);
    list->saveTextFocus(nullptr);
    // The focused object again, with the caret; its global bounds become
    // the focus rectangle. The focus never left the field from the
    // content's view: no notification is raised.
    list->focusNode = node;
    DisplayListFocus(&m_editingPlayer, list).setTextFocus(node, true);
}
