// A text editor as InteractiveObject's edit-menu queries see it: a block on
// the collector's heap, set on a node as its editor, whose answers the
// installed queries read. The queries also log the edit commands they are
// asked about, in order.
#pragma once

#include "api/display/InteractiveObject.h"
#include "vm/gc/GCObject.h"

#include <string>
#include <vector>

namespace tolvane::fake_text_editor {

struct FakeEditor : Krgc::GCObject {
    bool richText = false;
    bool allowed[16] = {};
    char link[32] = {};
};

inline FakeEditor* fakeOf(RichEdit* editor) { return reinterpret_cast<FakeEditor*>(editor); }

// The commands asked of any fake editor since the test last cleared it.
inline std::vector<int32_t>& askedCommands()
{
    static std::vector<int32_t> asked;
    return asked;
}

inline const InteractiveObject::TextEditorQueries kFakeEditorQueries = {
    [](RichEdit* editor) { return fakeOf(editor)->richText; },
    [](RichEdit* editor, int32_t command) {
        askedCommands().push_back(command);
        return command >= 0 && command < 16 && fakeOf(editor)->allowed[command];
    },
    [](RichEdit* editor, double x, double y) {
        // The link covers the stage point (10, 20) only.
        return x == 10 && y == 20 ? std::string(fakeOf(editor)->link) : std::string();
    },
};

}  // namespace tolvane::fake_text_editor
