// The text-edit natives' questions answered by the core player's classic
// text field engines.
#include "api/display/InteractiveObject.h"

#include "player/core/input/CoreFieldInput.h"

namespace tolvane {

namespace {

// An edit command is the special key the view is sent for it ("clear" is
// the Delete key).
static_assert(InteractiveObject::kEditClear == kKeyDelete && InteractiveObject::kEditCut == kKeyCut &&
                  InteractiveObject::kEditCopy == kKeyCopy && InteractiveObject::kEditPaste == kKeyPaste &&
                  InteractiveObject::kEditSelectAll == kKeySelectAll,
              "edit commands are the special keys the view is sent");

constexpr InteractiveObject::TextEditorQueries kFieldEditorQueries{&fieldEditorIsRichText, &fieldEditorCanEdit,
                                                                   &fieldEditorLinkAtPoint};

}  // namespace

const InteractiveObject::TextEditorQueries* InteractiveObject::fieldEditorQueries()
{
    return &kFieldEditorQueries;
}

}  // namespace tolvane
